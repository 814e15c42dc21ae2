#include "engine/entry/engineentry.h"

#include "dbaccess/databaseopen.h"
#include "engine/entry/commandline.h"
#include "engine/entry/stagedriver.h"
#include "engine/run/engineexit.h"
#include "engine/run/runcontext.h"

#include <exception>
#include <iostream>

namespace pelta::engine {

int runStage(RunContext& run, RunMode mode, const std::function<void(RunContext&)>& stage) {
    try {
        stage(run);
    } catch (const EngineExit& e) {
        run.console() << e.message;
        if (!e.message.empty() && e.message.back() != '\n')
            run.console() << "\n";
        return e.exitCode;
    } catch (const std::exception& e) {
        run.console() << "Ошибка: " << e.what() << "\n";
        if (mode == RunMode::HeatLoss)
            run.setThermalError();
        else
            run.setFatalError();
    }
    return mode == RunMode::HeatLoss ? run.flags.heatLossExitCode() : run.flags.regimeExitCode();
}

int engineMain(const std::vector<std::string>& args, RunContext& run) {
    ConsoleStream& out = run.console();
    if (args.size() < 2) {
        out << "Не заданы параметры\n";
        return kExitNotStarted;
    }
    const CommandLineScan scan = scanCommandLine(args, run.options, out);
    if (!scan.complete) {
        // Running with a default in place of the value meant would write
        // results the user did not ask for.
        out << "Не задано значение параметра " << scan.optionMissingValue << "\n";
        return kExitNotStarted;
    }
    if (run.options.passwordOnStandardInput) {
        std::string password;
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        run.options.schemePassword = std::move(password);
    }
    echoRunSettings(run.options, out);
    return runEngine(run, args[1]);
}

int runEngine(RunContext& run, const std::string& databasePath) {
    ConsoleStream& out = run.console();
    const RunMode mode = run.options.heatLossSource ? RunMode::HeatLoss : RunMode::Regime;
    run.setSchemePath(databasePath);
    const dbaccess::DatabaseOpenResult opened = dbaccess::openDatabase(
        run.schemeDatabase(), databasePath, dbaccess::programPolicy(), run.options.schemePassword);
    if (!opened.opened) {
        out << "Не открывается база данных " << databasePath;
        if (!opened.description.empty())
            out << ": " << opened.description;
        out << "\n";
        return kExitNotStarted;
    }
    if (mode == RunMode::HeatLoss)
        return runStage(run, mode, runHeatLossMode);
    return runStage(run, mode, [](RunContext& r) { runCalculation(r); });
}

} // namespace pelta::engine
