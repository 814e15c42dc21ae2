#pragma once
// One run of the engine: its options, flags, protocol, message log, error
// stream, open databases and network registries. The entry creates it and passes it down every
// stage; nothing of a run lives in a global, so two runs (a trelk process, a
// calculation job inside pelta) never share state.

#include "engine/input/runregistry.h"
#include "engine/run/engineoptions.h"
#include "engine/run/messagelog.h"
#include "engine/run/phasetimes.h"
#include "engine/run/protocol.h"
#include "engine/run/runflags.h"
#include "platform/dao/database.h"

#include <string>
#include <string_view>

namespace pelta::engine {

class WorkerPool;

class RunContext {
public:
    // Protocol to standard output, reports to the standard error stream.
    RunContext();
    // Protocol and reports to the given sinks.
    RunContext(ProtocolOutput::Sink protocolSink, ProtocolOutput::Sink errorSink);
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    EngineOptions options;
    RunFlags flags;
    // The run's network, sub-networks and consumer keys.
    RunRegistry registry;
    // Where the phases of the run are timed; null: not timed.
    PhaseTimes* phaseTimes = nullptr;
    // The worker threads of the calculation; null: all on the calling thread.
    WorkerPool* workers = nullptr;
    // The process exits when the run ends (trelk): what the run built is left
    // to the exit instead of being freed piece by piece.
    bool processEndsWithRun = false;

    ProtocolOutput& protocol() { return protocol_; }
    // The console stream over the protocol.
    ConsoleStream& console() { return console_; }
    MessageLog& messageLog() { return messageLog_; }
    // A text for the standard error stream (numeric reports, step lines).
    void errorStream(std::string_view text) { errors_.write(text); }

    // Prints "Фатальная ошибка\n" on the protocol the first time, then sets the flag.
    void setFatalError();
    // The driver clears it after each fragment, so every fragment starts without it.
    void clearFatalError() { flags.fatalErrorFlag = 0; }
    bool isFatalError() const { return flags.fatalErrorFlag == 1; }
    void setThermalError() { flags.thermalErrorFlag = 1; }
    bool hasThermalError() const { return flags.thermalErrorFlag == 1; }
    // A fragment's thermal calculation was skipped for missing inputs.
    void setThermalSkipped() { flags.thermalSkippedFlag = 2; }
    // Part of the network was left without a calculation.
    void setPartlyComputed() { flags.partlyComputedFlag = 8; }

    // The scheme database of the run, open from the entry to the end of the run.
    dao::Database& schemeDatabase() { return schemeDatabase_; }
    const std::string& schemePath() const { return schemePath_; }
    void setSchemePath(std::string path) { schemePath_ = std::move(path); }

private:
    ProtocolOutput protocol_;
    ProtocolOutput errors_;
    ConsoleStream console_;
    MessageLog messageLog_;
    std::string schemePath_;
    dao::Database schemeDatabase_;
};

// A run whose texts are kept in memory (tests, and callers that route them later).
class CapturedRun : public RunContext {
public:
    CapturedRun()
        : RunContext([this](std::string_view t) { protocolText.append(t); },
                     [this](std::string_view t) { errorText.append(t); }) {}

    std::string protocolText;
    std::string errorText;
};

} // namespace pelta::engine
