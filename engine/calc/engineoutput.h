#pragma once
// The one sink through which the calculation writes its texts: protocol lines
// (the engine's standard output) and the reports meant for the standard error
// stream. The driver installs the sink that routes protocol lines through the
// run's message log; until then texts go to the process's streams.

#include <string>
#include <string_view>

namespace pelta::engine {

class EngineOutput {
public:
    virtual ~EngineOutput() = default;
    // A protocol text, written as given (line ends included).
    virtual void protocol(std::string_view text) = 0;
    // A text for the standard error stream (numeric reports, step lines).
    virtual void errorStream(std::string_view text) = 0;
    // Sets the run's fatal-error flag (printing "Фатальная ошибка\n" the first time).
    virtual void setFatalError() = 0;
    // Clears the fatal-error flag; the driver calls it after each fragment.
    virtual void clearFatalError() = 0;
};

// Writes protocol texts to stdout and reports to stderr; keeps the fatal flag.
class StdEngineOutput : public EngineOutput {
public:
    void protocol(std::string_view text) override;
    void errorStream(std::string_view text) override;
    void setFatalError() override;
    void clearFatalError() override { fatal_ = false; }
    bool fatalError() const { return fatal_; }

private:
    bool fatal_ = false;
};

// Keeps every text in memory (tests, and callers that route texts later).
class BufferedEngineOutput : public EngineOutput {
public:
    void protocol(std::string_view text) override { protocolText += text; }
    void errorStream(std::string_view text) override { errorText += text; }
    void setFatalError() override;
    void clearFatalError() override { fatal = false; }

    std::string protocolText;
    std::string errorText;
    bool fatal = false;
};

// The process-wide sink (a StdEngineOutput until another is installed).
EngineOutput& engineOutput();
// Installs `sink` (not owned) and returns the previous one; null restores the default.
EngineOutput* setEngineOutput(EngineOutput* sink);

// The run's fatal-error flag through the installed sink.
inline void clearFatalError() {
    engineOutput().clearFatalError();
}

// Thrown where the engine must end the process with `exitCode` after a
// message; the driver catches it, closes what it has open and exits.
struct EngineExit {
    int exitCode;
};

} // namespace pelta::engine
