#include "engine/driver/engineentry.h"

#include "engine/driver/commandline.h"
#include "engine/driver/engineoptions.h"
#include "engine/driver/messagelog.h"
#include "engine/driver/protocol.h"
#include "engine/driver/resulttables.h"
#include "engine/driver/runflags.h"
#include "engine/driver/schemedatabase.h"
#include "engine/driver/stagedriver.h"
#include "platform/dao/database.h"

#include <exception>

namespace pelta::engine {

namespace {
// A failure that escapes the stages ends the run as a fatal error (in the
// heat-loss mode as a thermal one) with its reason on the protocol, never as
// a crash that pelta could only guess at.
void runStagesGuarded(const StageRun& run) {
    try {
        runStageDriver(run);
    } catch (const std::exception& e) {
        console() << "Ошибка: " << e.what() << "\n";
        if (run.mode == RunMode::HeatLoss)
            setThermalError();
        else
            setFatalError();
    }
}
} // namespace

int engineMain(const std::vector<std::string>& args) {
    ConsoleStream& out = console();
    if (args.size() < 2) {
        out << "Не заданы параметры\n";
        return kExitNotStarted;
    }
    EngineOptions& options = engineOptions();
    const CommandLineScan scan = scanCommandLine(args, options, out);
    if (!scan.complete) {
        // Running with a default in place of the value meant would write
        // results the user did not ask for.
        out << "Не задано значение параметра " << scan.optionMissingValue << "\n";
        return kExitNotStarted;
    }
    echoRunSettings(options, out);
    return runEngine(args[1], options.outdoorTemperature);
}

int runEngine(const std::string& databasePath, double outdoorTemperature) {
    ConsoleStream& out = console();
    const bool heatLoss = engineOptions().heatLossSource.has_value();
    dao::Database db;
    std::string reason;
    if (!openSchemeDatabase(db, databasePath, reason)) {
        out << "Не открывается база данных " << databasePath;
        if (!reason.empty())
            out << ": " << reason;
        out << "\n";
        return kExitNotStarted;
    }
    if (!hasStageDriver()) {
        // Without the stages nothing is calculated: say so, and leave the
        // results of the last run as they are.
        out << (heatLoss ? "Расчет тепловых потерь не производится" : "Расчет режима не производится")
            << ": расчетная часть программы не подключена\n";
        if (heatLoss) {
            setThermalError();
            return heatLossExitCode();
        }
        setFatalError();
        return regimeExitCode();
    }
    if (heatLoss) {
        runStagesGuarded(StageRun{RunMode::HeatLoss, databasePath, outdoorTemperature, &db});
        return heatLossExitCode();
    }
    if (!recreateResultTables(db, engineOptions().regimeFlag == 0)) {
        setFatalError();
        return regimeExitCode();
    }
    runStagesGuarded(StageRun{RunMode::Regime, databasePath, outdoorTemperature, &db});
    return regimeExitCode();
}

void resetEngineState() {
    resetEngineOptions();
    resetRunFlags();
    resetMessageLog();
}

} // namespace pelta::engine
