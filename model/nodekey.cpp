#include "model/nodekey.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace pelta::model {

namespace {

std::string fitField(std::string_view text, std::size_t width) {
    return std::string(fitKeyText(text, width));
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

std::string_view fitKeyText(std::string_view text, std::size_t width) {
    text = text::trimRight(text);
    // A text of at most `width` bytes has at most `width` characters.
    if (text.size() > width)
        text = text::trimRight(text.substr(0, text::byteOffsetOfChar(text, width)));
    return text;
}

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

// compareCp1251 with a shortcut: texts that differ first in an ASCII byte (or
// where one ends) are ordered by that byte; only a difference inside a
// non-ASCII character needs the ranks, from that character on.
static int compareKeyText(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    if (i == common)
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca < 0x80 && cb < 0x80)
        return ca < cb ? -1 : 1;
    // Back to the first byte of the character the difference lies in.
    std::size_t start = i;
    while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80)
        --start;
    // Two letters А..я (two bytes each) rank in 1251 in the order of their
    // code points, which is the order of their bytes.
    const auto basicCyrillic = [start](std::string_view s) -> int {
        if (start + 1 >= s.size())
            return -1;
        const auto lead = static_cast<unsigned char>(s[start]);
        const auto next = static_cast<unsigned char>(s[start + 1]);
        if ((lead != 0xD0 && lead != 0xD1) || (next & 0xC0) != 0x80)
            return -1;
        const int c = ((lead & 0x1F) << 6) | (next & 0x3F);
        return c >= 0x410 && c <= 0x44F ? c : -1;
    };
    if (const int x = basicCyrillic(a), y = basicCyrillic(b); x >= 0 && y >= 0 && x != y)
        return x < y ? -1 : 1;
    if (const int c = text::compareCp1251(a.substr(start), b.substr(start)); c != 0)
        return c;
    // Broken sequences can decode to the same characters: equal keys are equal bytes.
    return ca < cb ? -1 : 1;
}

bool nodeKeyLess(const NodeKey& a, const NodeKey& b) {
    if (const int c = compareKeyText(a.kod, b.kod); c != 0)
        return c < 0;
    if (const int c = compareKeyText(a.uzel, b.uzel); c != 0)
        return c < 0;
    return kindRank(a.kind) < kindRank(b.kind);
}

bool operator==(const NodeKey& a, const NodeKey& b) {
    return a.kind == b.kind && a.kod == b.kod && a.uzel == b.uzel;
}

bool nodeKeysEquivalent(const NodeKey& a, const NodeKey& b) {
    return a.kod == b.kod && a.uzel == b.uzel && kindRank(a.kind) == kindRank(b.kind);
}

bool nodeKindsEquivalent(char32_t a, char32_t b) {
    return a == b || kindRank(a) == kindRank(b);
}

std::uint64_t nodeKeyHash(const NodeKey& key) {
    return nodeKeyHashOfKind(nodeKeyTextHash(key.kod, key.uzel), key.kind);
}

std::uint64_t nodeKeyTextHash(std::string_view kod, std::string_view uzel) {
    const std::hash<std::string_view> bytes;
    std::uint64_t h = bytes(kod) * 0x9E3779B97F4A7C15ull;
    h ^= bytes(uzel) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    // A finishing mix: the index places keys by the low bits.
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

std::uint64_t nodeKeyHashOfKind(std::uint64_t textHash, char32_t kind) {
    // The kind goes in the high bits only: the keys of one node on every
    // pipe share their low bits, so a look-up on one pipe after another
    // finds them in memory already read.
    const auto rank = static_cast<std::uint32_t>(kindRank(kind)) & 0xFFFFFFu;
    return textHash ^ (static_cast<std::uint64_t>(rank) << 40);
}

std::string describeNodeKey(const NodeKey& key) {
    return key.kod + " " + key.uzel + " " + pipeText(key.kind);
}

} // namespace pelta::model
