/*
 * Gives the engine one process-wide place to write its texts, which a caller can swap, with the
 * standard streams as the fallback. Both sinks write the fatal-error text only when the flag goes
 * from clear to set, so clearing the flag lets it appear again.
 */
#include "engine/calc/engineoutput.h"

#include <cstdio>

namespace pelta::engine {

namespace {

const char* const kFatalText = "Фатальная ошибка\n";

StdEngineOutput& defaultOutput() {
    static StdEngineOutput sink;
    return sink;
}

// Null stands for the default sink.
EngineOutput* currentOutput = nullptr;

} // namespace

void StdEngineOutput::protocol(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void StdEngineOutput::errorStream(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void StdEngineOutput::setFatalError() {
    if (!fatal_)
        protocol(kFatalText);
    fatal_ = true;
}

void BufferedEngineOutput::setFatalError() {
    if (!fatal)
        protocolText += kFatalText;
    fatal = true;
}

EngineOutput& engineOutput() {
    return currentOutput != nullptr ? *currentOutput : defaultOutput();
}

EngineOutput* setEngineOutput(EngineOutput* sink) {
    EngineOutput* previous = currentOutput;
    currentOutput = sink;
    return previous;
}

} // namespace pelta::engine
