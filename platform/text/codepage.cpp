#include "platform/text/codepage.h"

#include "platform/text/utf8.h"

#include <array>

namespace pelta::text {

namespace {
#include "platform/text/codepagetables.inc"

// Reverse map of one code page, built once. Every character of 1251 and 866
// lies below U+2600, so a flat array answers without hashing.
class ReverseTable {
public:
    static constexpr char32_t kSize = 0x2600;
    explicit ReverseTable(const char32_t (&forward)[256]) {
        map_.fill(-1);
        for (int b = 255; b >= 0; --b) // lower bytes win where two share a character
            map_[forward[b]] = static_cast<short>(b);
    }
    int find(char32_t c) const { return c < kSize ? map_[c] : -1; }

private:
    std::array<short, kSize> map_;
};

const char32_t (&forwardTable(CodePage cp))[256] {
    return cp == CodePage::Cp1251 ? kCp1251ToUnicode : kCp866ToUnicode;
}

const ReverseTable& reverseTable(CodePage cp) {
    static const ReverseTable r1251(kCp1251ToUnicode);
    static const ReverseTable r866(kCp866ToUnicode);
    return cp == CodePage::Cp1251 ? r1251 : r866;
}
} // namespace

char32_t decodeByte(CodePage cp, unsigned char b) {
    return forwardTable(cp)[b];
}

int encodeChar(CodePage cp, char32_t c) {
    return reverseTable(cp).find(c);
}

std::string toUtf8(CodePage cp, std::string_view bytes) {
    const auto& table = forwardTable(cp);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes)
        appendUtf8(out, table[static_cast<unsigned char>(ch)]);
    return out;
}

std::string fromUtf8(CodePage cp, std::string_view utf8, char replacement) {
    const auto& table = reverseTable(cp);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const int b = table.find(decodeUtf8(utf8, pos));
        out.push_back(b < 0 ? replacement : static_cast<char>(b));
    }
    return out;
}

unsigned cp1251Rank(char32_t c) {
    const int b = encodeChar(CodePage::Cp1251, c);
    return b < 0 ? 256u + static_cast<unsigned>(c) : static_cast<unsigned>(b);
}

int compareCp1251(std::string_view a, std::string_view b) {
    // Plain ASCII ranks as itself: the common case needs no lookup.
    return compareByCharacterKey(a, b,
                                 [](char32_t c) -> std::uint32_t { return c < 0x80 ? c : cp1251Rank(c); });
}

} // namespace pelta::text
