#pragma once
// The reading side of the scheme tag text: searches over the lines after the
// current position, in the order the reader asks for them. Close lines and
// nesting are never looked at.

#include "platform/text/numtext.h"
#include "substation/view/drawsink.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::substation {

// The reading side: the lines after the current position.
class TagReader {
public:
    explicit TagReader(std::string_view text) : text_(text) {}

    // Skips lines up to and including the one that is exactly the open line of name.
    bool findBlockLine(std::string_view name) {
        const std::string open = "<" + std::string(name) + ">";
        std::string_view line;
        while (nextLine(line))
            if (line == open)
                return true;
        return false;
    }
    // The value of the next line that holds the open tag of name anywhere:
    // the line before its first close tag, less the open tag's length of
    // leading characters; empty without a close tag. Cut to `limit` bytes.
    bool readTextTag(std::string_view name, std::string& value, std::size_t limit = std::string::npos) {
        const std::string open = "<" + std::string(name) + ">";
        const std::string close = "</" + std::string(name) + ">";
        std::string_view line;
        while (nextLine(line)) {
            if (line.find(open) == std::string_view::npos)
                continue;
            const std::size_t end = line.find(close);
            const std::string_view before =
                end == std::string_view::npos ? std::string_view() : line.substr(0, end);
            value = before.size() > open.size() ? std::string(before.substr(open.size())) : std::string();
            if (value.size() > limit)
                value.resize(limit);
            return true;
        }
        return false;
    }
    bool readIntTag(std::string_view name, std::int32_t& value) {
        std::string text;
        if (!readTextTag(name, text))
            return false;
        const long v = text::parseLong(text);
        value = static_cast<std::int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
        return true;
    }
    // The low byte of the integer.
    bool readByteTag(std::string_view name, std::uint8_t& value) {
        std::int32_t v = 0;
        if (!readIntTag(name, v))
            return false;
        value = static_cast<std::uint8_t>(v & 0xFF);
        return true;
    }
    // 1 for any integer but 0.
    bool readFlagTag(std::string_view name, std::uint8_t& value) {
        std::int32_t v = 0;
        if (!readIntTag(name, v))
            return false;
        value = v != 0 ? 1 : 0;
        return true;
    }
    bool readRealTag(std::string_view name, double& value) {
        std::string text;
        if (!readTextTag(name, text))
            return false;
        value = text::atofC(text);
        return true;
    }
    bool readColourTags(std::string_view name, Rgb& c) {
        return findBlockLine(name) && readByteTag("R", c.r) && readByteTag("G", c.g) && readByteTag("B", c.b);
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    int lineNumber() const { return line_; }

private:
    bool nextLine(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos_ = end + 1;
        ++line_;
        return true;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 0;
};

} // namespace pelta::substation
