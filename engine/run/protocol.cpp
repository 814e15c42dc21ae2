/*
 * Sends protocol text either to a sink, if one is set, or to a C stream, and lets code that writes
 * to a std::ostream reach the same output through ConsoleStream's buffer.
 */
#include "engine/run/protocol.h"

#include <locale>

namespace pelta::engine {

ProtocolOutput::ProtocolOutput(Sink sink, std::FILE* stream) : sink_(std::move(sink)), stream_(stream) {}

void ProtocolOutput::write(std::string_view text) {
    if (text.empty())
        return;
    if (sink_) {
        sink_(text);
        return;
    }
    // Flushed once a text holds a line feed; an unfinished line may wait in the stream until
    // flush().
    std::fwrite(text.data(), 1, text.size(), stream_);
    if (text.find('\n') != std::string_view::npos)
        std::fflush(stream_);
}

void ProtocolOutput::flush() {
    if (!sink_)
        std::fflush(stream_);
}

ConsoleStream::Buffer::int_type ConsoleStream::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    output_.write(std::string_view(&ch, 1));
    return c;
}

std::streamsize ConsoleStream::Buffer::xsputn(const char* s, std::streamsize n) {
    if (n > 0)
        output_.write(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
}

ConsoleStream::ConsoleStream(ProtocolOutput& output) : std::ostream(nullptr), buffer_(output) {
    // The base is built before buffer_ exists, so it starts with null; setting the buffer here
    // also clears the error state that null caused.
    rdbuf(&buffer_);
    imbue(std::locale::classic());
}

} // namespace pelta::engine
