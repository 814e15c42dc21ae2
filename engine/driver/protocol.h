#pragma once
// The engine's protocol: every line trelk reports reaches standard output as
// UTF-8 text, in the order it was written, through one sink. pelta reads it
// line by line, so each completed line is pushed out at once.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace pelta::engine {

class ProtocolOutput {
public:
    using Sink = std::function<void(std::string_view)>;

    // Writes to standard output until another sink is set.
    ProtocolOutput();

    // Passes `text` to the sink; standard output is flushed at every line feed.
    void write(std::string_view text);
    // Flushes standard output (end of run).
    void flush();

    // Replaces the sink and returns the previous one (an empty sink means
    // standard output).
    Sink setSink(Sink sink);

private:
    Sink sink_;
};

// The process-wide protocol.
ProtocolOutput& protocol();

// The engine's console stream: an ostream over the protocol, in the C locale
// whatever the process locale is, so numbers print with a point and the
// stream's default six significant digits.
class ConsoleStream : public std::ostream {
public:
    explicit ConsoleStream(ProtocolOutput& output);

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(ProtocolOutput& output) : output_(output) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        ProtocolOutput& output_;
    };
    Buffer buffer_;
};

// Kept under the name the rest of the engine knows; the text is UTF-8 here.
using OemConsoleStream = ConsoleStream;

// The process-wide console stream over `protocol()`.
ConsoleStream& console();

// Captures the protocol into a string for as long as it lives (tests).
class ProtocolCapture {
public:
    ProtocolCapture();
    ~ProtocolCapture();
    ProtocolCapture(const ProtocolCapture&) = delete;
    ProtocolCapture& operator=(const ProtocolCapture&) = delete;

    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
    ProtocolOutput::Sink previous_;
};

} // namespace pelta::engine
