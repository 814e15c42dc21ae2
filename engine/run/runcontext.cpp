/*
 * Wires up a run's outputs: console and message log are both built over the one protocol, so
 * protocol_ must stay declared before them.
 */
#include "engine/run/runcontext.h"

namespace pelta::engine {

RunContext::RunContext() : RunContext({}, {}) {}

RunContext::RunContext(ProtocolOutput::Sink protocolSink, ProtocolOutput::Sink errorSink)
    : protocol_(std::move(protocolSink), stdout), errors_(std::move(errorSink), stderr), console_(protocol_),
      messageLog_(protocol_) {}

void RunContext::setFatalError() {
    if (flags.fatalErrorFlag == 0)
        protocol_.write("Фатальная ошибка\n");
    flags.fatalErrorFlag = 1;
}

} // namespace pelta::engine
