/*
 * Builds, edits and takes apart the fixed-width UTF-8 texts that name network nodes, measuring in
 * characters rather than bytes. One formatter lays out a 31-character part, and a parent's part
 * may stand in front of it, so the splitting code counts back from the end to find the node's own
 * part. The display functions build on that split and pad the trimmed fields again. No state is
 * kept between calls, so they may come in any order.
 */
#include "engine/input/nodekey.h"

#include "platform/text/utf8.h"

namespace pelta::engine {

namespace {

// The pipe character of a key: none is a blank.
void appendPipe(std::string& out, char32_t pipe) {
    text::appendUtf8(out, pipe == 0 ? U' ' : pipe);
}

std::string pipeText(char32_t pipe) {
    std::string out;
    appendPipe(out, pipe);
    return out;
}

std::string trimmedPart(std::string_view key, std::size_t first, std::size_t count) {
    return std::string(text::trimRight(text::midChars(key, first, count)));
}

} // namespace

std::string formatNodeName(std::string_view kod, std::string_view uzel, char32_t pipe) {
    // One buffer for the whole key: the load and the writers make one for
    // nearly every row they read or write.
    std::string key;
    // Room for the worst case, both fields padded from nothing plus a pipe character of up to four
    // UTF-8 bytes, so the appends never reallocate.
    key.reserve(kod.size() + uzel.size() + kKodWidth + kUzelWidth + 4);
    const auto appendPadded = [&key](std::string_view part, std::size_t width) {
        key += part;
        const std::size_t length = text::charLength(part);
        // The subtraction is unsigned, so this test also keeps an over-wide part from wrapping
        // round to a huge blank count. A three-letter Cyrillic kod is 6 bytes but 3 characters and
        // still gets 2 blanks.
        if (length < width)
            key.append(width - length, ' ');
    };
    appendPadded(kod, kKodWidth);
    appendPadded(uzel, kUzelWidth);
    appendPipe(key, pipe);
    return key;
}

std::string formatNodeName(std::string_view kod, std::string_view uzel, std::string_view pipe) {
    char32_t c = U' ';
    if (!pipe.empty()) {
        std::size_t pos = 0;
        c = text::decodeUtf8(pipe, pos);
    }
    return formatNodeName(kod, uzel, c);
}

char32_t pipeOfKey(std::string_view key) {
    if (key.empty())
        return U' ';
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = key.size() - 1;
    // "О" is the bytes D0 9E: 9E is skipped and D0 stops the walk. The start > 0 test ends it at
    // the front of malformed text.
    while (start > 0 && (static_cast<unsigned char>(key[start]) & 0xC0) == 0x80)
        --start;
    return text::decodeUtf8(key, start);
}

std::string keyWithPipe(std::string_view key, char32_t pipe) {
    const std::size_t length = text::charLength(key);
    if (length == 0)
        return {};
    std::string out(key.substr(0, text::byteOffsetOfChar(key, length - 1)));
    out += pipeText(pipe);
    return out;
}

std::string keyWithBlankPipe(std::string_view key) {
    // One walk to character 30: a key that ends before it is shorter than a key.
    const std::size_t at = text::byteOffsetOfChar(key, kNodeKeyLength - 1);
    if (at >= key.size())
        return std::string(key);
    // The replaced character may take more bytes than the blank: a "П" there makes the result one
    // byte shorter, though the character count stays the same.
    const std::size_t after = at + text::byteOffsetOfChar(key.substr(at), 1);
    std::string out(key.substr(0, at));
    out += ' ';
    out += key.substr(after);
    return out;
}

NodeKeyParts splitNodeKey(std::string_view key) {
    return splitNodeKey(key, text::charLength(key));
}

NodeKeyParts splitNodeKey(std::string_view key, std::size_t length) {
    NodeKeyParts parts;
    // A shorter key leaves kod and uzel empty, while its last character is still returned as the
    // pipe. With 62 characters the own part starts at character offset 31, past the parent.
    if (length >= kNodeKeyLength) {
        // The own part's kod and uzel follow each other: one walk to each end.
        const std::size_t kodAt = text::byteOffsetOfChar(key, length - kNodeKeyLength);
        const std::size_t uzelAt = kodAt + text::byteOffsetOfChar(key.substr(kodAt), kKodWidth);
        const std::size_t uzelEnd = uzelAt + text::byteOffsetOfChar(key.substr(uzelAt), kUzelWidth);
        parts.kod = std::string(text::trimRight(key.substr(kodAt, uzelAt - kodAt)));
        parts.uzel = std::string(text::trimRight(key.substr(uzelAt, uzelEnd - uzelAt)));
    }
    parts.pipe = pipeOfKey(key);
    return parts;
}

std::string parentElementKey(std::string_view kodP, std::string_view uzelP, std::string_view prP) {
    // A pipe text alone names no parent. The empty result adds nothing when joined in front of an
    // own key, which then stays at 31 characters.
    if (kodP.empty() && uzelP.empty())
        return {};
    return formatNodeName(kodP, uzelP, prP);
}

std::string nodeKeyInnerText(std::string_view key) {
    const NodeKeyParts own = splitNodeKey(key);
    const std::string pipe = pipeText(own.pipe);
    if (text::charLength(key) > kNodeKeyLength) {
        const std::string parentKod = trimmedPart(key, 0, kKodWidth);
        const std::string parentUzel = trimmedPart(key, kKodWidth, kUzelWidth);
        // A blank parent uzel falls through to the plain form, which shows the own kod and drops
        // the parent; the bracketed form shows the parent's kod instead of the own one.
        if (!parentUzel.empty()) {
            return "(" + text::padChars(parentKod, kKodWidth) + " " + text::padChars(parentUzel, kUzelWidth) +
                   ") " + text::padChars(own.uzel, kUzelWidth) + " " + pipe;
        }
    }
    return text::padChars(own.kod, kKodWidth) + " " + text::padChars(own.uzel, kUzelWidth) + " " + pipe;
}

std::string nodeKeyDisplayName(std::string_view key) {
    return "[" + nodeKeyInnerText(key) + "]";
}

std::string bracketNodeName(std::string_view kod, std::string_view uzel) {
    return "[" + text::padChars(kod, kKodWidth) + " " + text::padChars(uzel, kUzelWidth) + "]";
}

} // namespace pelta::engine
