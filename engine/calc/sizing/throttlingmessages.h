#pragma once
// Messages of one consumer's throttling sizing: printf-style texts through
// the run's message log, with "[%-*s %-*s]" standing for the consumer's kod
// in a field of 5 and uzel in a field of 25 characters. Degenerate numbers
// (no head to absorb, a root of a negative value) go to the protocol with the
// run's error flag.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/run/messagelog.h"

#include <string>
#include <string_view>

namespace pelta::engine {

class ThrottlingMessages {
public:
    ThrottlingMessages(MessageLog& log, CharacteristicLog& errors, std::string_view kod,
                       std::string_view uzel);

    // One message; "[%-*s %-*s]" in the format shows the consumer.
    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // One message without conversions but the consumer placeholder.
    void line(std::string_view text);
    // A protocol line naming the consumer and the device, and the error flag.
    void reportUnsized(std::string_view device, std::string_view reason);

    const std::string& kod() const { return kod_; }
    const std::string& uzel() const { return uzel_; }

private:
    MessageLog& log_;
    CharacteristicLog& errors_;
    std::string kod_, uzel_;
    std::string consumerField_;        // "[kod uzel]" at the widths
    std::string escapedConsumerField_; // the same with '%' doubled, for formats
};

} // namespace pelta::engine
