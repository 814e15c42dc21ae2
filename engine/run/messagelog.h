#pragma once
// The message log of the throttling-device pass: every message is kept, and
// printed on the protocol until the run has printed 20000 of them; from then
// on the console gets no more. The pass empties the log per consumer and
// stores its text as that consumer's comment, so the comments stay whole
// whatever the console cap. One log belongs to one run.

#include <cstdarg>
#include <cstddef>
#include <string>

namespace pelta::engine {

class ProtocolOutput;

class MessageLog {
public:
    // Messages a run prints; the counter is never reset.
    static constexpr int kMessageLimit = 20000;
    // Longest message in characters; a longer one is cut.
    static constexpr std::size_t kMaxMessageChars = 2551;

    explicit MessageLog(ProtocolOutput& output);

    // Formats printf-style in the C locale, keeps the text and prints it.
    // Returns the number of characters printed, 0 once the limit is passed.
    int log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int logV(const char* format, va_list args);

    void clear() { text_.clear(); }
    // The kept text with every line feed replaced by a blank.
    std::string textForComment() const;
    const std::string& text() const { return text_; }
    int messageCount() const { return counter_; }

private:
    ProtocolOutput& output_;
    std::string text_;
    int counter_ = 0;
};

} // namespace pelta::engine
