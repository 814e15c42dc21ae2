#include "model/nodekey.h"

#include <cstdint>

#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace pelta::model {

namespace {

std::string fitField(std::string_view text, std::size_t width) {
    return std::string(text::trimRight(text::cutChars(text::trimRight(text), width)));
}

// The kind's 1251 byte read as a signed char; characters outside 1251 sort
// after every byte.
int kindRank(char32_t kind) {
    const unsigned rank = text::cp1251Rank(kind);
    if (rank > 255)
        return static_cast<int>(rank);
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(rank));
}

} // namespace

char32_t pipeOfText(std::string_view pr) {
    if (pr.empty())
        return kCommonPipe;
    std::size_t pos = 0;
    const char32_t c = text::decodeUtf8(pr, pos);
    return c == 0 ? kCommonPipe : c;
}

std::string pipeText(char32_t kind) {
    std::string out;
    text::appendUtf8(out, kind == 0 ? kCommonPipe : kind);
    return out;
}

NodeKey makeNodeKey(std::string_view kod, std::string_view uzel, char32_t kind) {
    return NodeKey{fitField(kod, kKodChars), fitField(uzel, kUzelChars), kind == 0 ? kCommonPipe : kind};
}

NodeKey makeNodeKey(std::string_view kod, std::string_view uzel, std::string_view pr) {
    return makeNodeKey(kod, uzel, pipeOfText(pr));
}

bool nodeKeyLess(const NodeKey& a, const NodeKey& b) {
    if (const int c = text::compareCp1251(a.kod, b.kod); c != 0)
        return c < 0;
    if (const int c = text::compareCp1251(a.uzel, b.uzel); c != 0)
        return c < 0;
    return kindRank(a.kind) < kindRank(b.kind);
}

bool operator==(const NodeKey& a, const NodeKey& b) {
    return a.kind == b.kind && a.kod == b.kod && a.uzel == b.uzel;
}

std::string describeNodeKey(const NodeKey& key) {
    return key.kod + " " + key.uzel + " " + pipeText(key.kind);
}

} // namespace pelta::model
