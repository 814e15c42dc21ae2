#include "engine/entry/engineentry.h"

#include "dbaccess/databaseopen.h"
#include "engine/entry/commandline.h"
#include "engine/entry/stagedriver.h"
#include "engine/run/engineexit.h"
#include "engine/run/runcontext.h"
#include "model/lockholder.h"
#include "model/schemelockfile.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/fs/rangelock.h"

#include <exception>
#include <filesystem>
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
        if (!scan.refusedOption.empty())
            out << "Неверное значение параметра " << scan.refusedOption << ": " << scan.refusedValue << "\n";
        else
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

namespace {

// A write that failed on a full disk leaves the file's journal hot: SQLite
// rolls it back only when the file is next read. Read it once here, so the
// file alone is whole again when the run ends.
void rollBackHotJournal(RunContext& run, const std::string& databasePath) {
    std::error_code ec;
    if (!std::filesystem::exists(databasePath + "-journal", ec))
        return;
    dao::Database& db = run.schemeDatabase();
    const dbaccess::DatabaseOpenResult reopened =
        dbaccess::openDatabase(db, databasePath, dbaccess::programPolicy(), run.options.schemePassword);
    try {
        if (reopened.opened)
            db.userVersion();
    } catch (const dao::DaoException& e) {
        run.console() << "Журнал базы данных " << databasePath << " не откатан: " << e.description() << "\n";
    }
    db.close();
}

} // namespace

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
    // The scheme's write lock, as every writer of the scheme takes it, for
    // the whole run: a second run or an edit waits for this one to end.
    model::SchemeLockFile lockFile;
    fs::RangeLock lock;
    if (!lockFile.Open(databasePath)) {
        out << "Файл блокировки \"" << lockFile.path() << "\" не открывается: расчет не производится\n";
    } else {
        lock = lockFile.Lock({}, model::lockHolderText());
        if (!lock) {
            const std::string holder = lockFile.Holder();
            out << "Схему \"" << databasePath << "\" сейчас изменяет "
                << (holder.empty() ? std::string("другая копия программы") : holder)
                << ". Расчет не производится, повторите его позже.\n";
        }
    }
    if (!lock) {
        run.schemeDatabase().close();
        return kExitNotStarted;
    }
    lockFile.Sync();
    const int code = mode == RunMode::HeatLoss
                         ? runStage(run, mode, runHeatLossMode)
                         : runStage(run, mode, [](RunContext& r) { runCalculation(r); });
    // Whatever the run left uncommitted rolls back here, before the lock goes.
    run.schemeDatabase().close();
    rollBackHotJournal(run, databasePath);
    return code;
}

} // namespace pelta::engine
