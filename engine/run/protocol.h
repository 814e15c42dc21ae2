#pragma once
// The engine's protocol: every line a run reports reaches its sink as UTF-8
// text, in the order it was written. Without a sink the text goes to a
// standard stream; pelta reads trelk's standard output line by line, so each
// completed line is pushed out at once.

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace pelta::engine {

class ProtocolOutput {
public:
    using Sink = std::function<void(std::string_view)>;

    // Writes to `stream` (standard output by default) unless a sink is given.
    explicit ProtocolOutput(Sink sink = {}, std::FILE* stream = stdout);
    ProtocolOutput(const ProtocolOutput&) = delete;
    ProtocolOutput& operator=(const ProtocolOutput&) = delete;

    // Passes `text` to the sink; the stream is flushed at every line feed.
    void write(std::string_view text);
    // Flushes the stream (end of run).
    void flush();

private:
    Sink sink_;
    std::FILE* stream_;
};

// The engine's console stream: an ostream over a protocol, in the C locale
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

} // namespace pelta::engine
