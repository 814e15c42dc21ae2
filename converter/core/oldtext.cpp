/*
 * Converts old texts byte by byte between code pages 866 and 1251 through two 128-entry tables,
 * and hands 1251 bytes to the code page library for UTF-8. Bytes below 0x80 need no table. The
 * table conversions stop at the first NUL, so fixed-width fields can be passed with their padding.
 * Look-alike replacement works on 866 bytes and therefore belongs before the conversion.
 */
#include "converter/core/oldtext.h"

#include "platform/text/codepage.h"

#include <array>
#include <cstdint>
#include <utility>

namespace pelta::converter {

namespace {

// The older product's table for 0x80..0xFF of code page 866.
constexpr std::array<std::uint8_t, 128> makeOemToAnsi() {
    // The Cyrillic letters move by fixed offsets, in two runs because 866 splits the small letters
    // around its pseudo-graphics: 0x80..0xAF go up by 0x40 (0x8F to 0xCF), 0xE0..0xEF by 0x10. The
    // two lists fill the rest, so each of the 128 entries gets a value.
    std::array<std::uint8_t, 128> t{};
    for (int b = 0x80; b <= 0xAF; ++b)
        t[b - 0x80] = static_cast<std::uint8_t>(b + 0x40);
    for (int b = 0xE0; b <= 0xEF; ++b)
        t[b - 0x80] = static_cast<std::uint8_t>(b + 0x10);
    constexpr std::uint8_t rest[] = {
        // B0..BF
        0x88,
        0x89,
        0x8A,
        0x8B,
        0x8C,
        0x8D,
        0x8E,
        0x8F,
        0x90,
        0x91,
        0x92,
        0x93,
        0x94,
        0x95,
        0x96,
        0x97,
        // C0..CF
        0x98,
        0x99,
        0x9A,
        0x81,
        0x9C,
        0x9D,
        0x9E,
        0x9F,
        0xA0,
        0xA1,
        0xA2,
        0xA3,
        0xA4,
        0xA5,
        0xA6,
        0xA7,
        // D0..DF
        0xA8,
        0xA9,
        0xAA,
        0xAB,
        0xAC,
        0xAD,
        0xAE,
        0xAF,
        0xB0,
        0xB1,
        0xB2,
        0xB3,
        0xB4,
        0xB5,
        0xB6,
        0xB7,
    };
    // Index 0x30 is byte 0xB0. The count must match the list: at compile time a read past its end
    // stops the build, but surplus entries would be ignored silently.
    for (int i = 0; i < 48; ++i)
        t[0x30 + i] = rest[i];
    constexpr std::uint8_t tail[] = {0xA8, 0xB8, 0x87, 0x86, 0x80, 0x85, 0x83, 0x9B,
                                     0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};
    for (int i = 0; i < 16; ++i)
        t[0x70 + i] = tail[i];
    return t;
}

// The letter offsets are reversed here, and the list covers 0x80..0xBF. A round trip need not
// restore the input: 866 byte 0xD0 becomes 0xA8, which goes back as 0xF0.
constexpr std::array<std::uint8_t, 128> makeAnsiToOem() {
    std::array<std::uint8_t, 128> t{};
    for (int b = 0xC0; b <= 0xEF; ++b)
        t[b - 0x80] = static_cast<std::uint8_t>(b - 0x40);
    for (int b = 0xF0; b <= 0xFF; ++b)
        t[b - 0x80] = static_cast<std::uint8_t>(b - 0x10);
    constexpr std::uint8_t low[] = {
        // 80..8F
        0xF4,
        0xC3,
        0xF0,
        0xF6,
        0xF1,
        0xF5,
        0xF3,
        0xF2,
        0xB0,
        0xB1,
        0xB2,
        0xB3,
        0xB4,
        0xB5,
        0xB6,
        0xB7,
        // 90..9F
        0xB8,
        0xB9,
        0xBA,
        0xBB,
        0xBC,
        0xBD,
        0xBE,
        0xBF,
        0xC0,
        0xC1,
        0xC2,
        0xF7,
        0xC4,
        0xC5,
        0xC6,
        0xC7,
        // A0..AF
        0xC8,
        0xC9,
        0xCA,
        0xCB,
        0xCC,
        0xCD,
        0xCE,
        0xCF,
        0xF0,
        0xD1,
        0xD2,
        0xD3,
        0xD4,
        0xD5,
        0xD6,
        0xD7,
        // B0..BF
        0xD8,
        0xD9,
        0xDA,
        0xDB,
        0xDC,
        0xDD,
        0xDE,
        0xDF,
        0xF1,
        0xF9,
        0xFA,
        0xFB,
        0xFC,
        0xFD,
        0xFE,
        0xFF,
    };
    for (int i = 0; i < 64; ++i)
        t[i] = low[i];
    return t;
}

constexpr auto kOemToAnsi = makeOemToAnsi();
constexpr auto kAnsiToOem = makeAnsiToOem();

std::string mapBytes(std::string_view in, const std::array<std::uint8_t, 128>& table) {
    std::string out;
    out.reserve(in.size());
    for (char ch : in) {
        // Where char is signed, a byte from 0x80 up would be negative and index before the table,
        // hence the unsigned copy.
        const auto b = static_cast<std::uint8_t>(ch);
        if (b == 0)
            break;
        out.push_back(static_cast<char>(b < 0x80 ? b : table[b - 0x80]));
    }
    return out;
}

} // namespace

std::string oemToAnsiText(std::string_view oem) {
    return mapBytes(oem, kOemToAnsi);
}

std::string ansiToOemText(std::string_view ansi) {
    return mapBytes(ansi, kAnsiToOem);
}

std::string ansiToUtf8(std::string_view ansi) {
    std::string bytes(ansi);
    for (char& ch : bytes)
        if (static_cast<std::uint8_t>(ch) == 0x98)
            ch = '?';
    return text::toUtf8(text::CodePage::Cp1251, bytes);
}

std::string oemToUtf8(std::string_view oem) {
    return ansiToUtf8(oemToAnsiText(oem));
}

std::string latinToCyrillicLookalikes(std::string_view oem) {
    static constexpr std::pair<char, unsigned char> kLookalikes[] = {
        {'A', 0x80}, {'B', 0x82}, {'C', 0x91}, {'E', 0x85}, {'H', 0x8D}, {'K', 0x8A},
        {'M', 0x8C}, {'O', 0x8E}, {'P', 0x90}, {'T', 0x92}, {'X', 0x95}, {'a', 0xA0},
        {'c', 0xE1}, {'e', 0xA5}, {'o', 0xAE}, {'p', 0xE0}, {'x', 0xE5},
    };
    std::string out(oem);
    // Replacements are all 0x80 or above and the searched letters all below, so a replaced byte
    // cannot match a later pair.
    for (char& ch : out)
        for (const auto& [latin, cyrillic] : kLookalikes)
            if (ch == latin)
                ch = static_cast<char>(cyrillic);
    return out;
}

// Only the blank 0x20 is removed, not tabs or NULs; a text of blanks alone becomes empty.
std::string trimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return std::string(text.substr(0, n));
}

std::string oldColumnText(std::string_view oem) {
    std::string ansi = oemToAnsiText(oem);
    // The length is taken after conversion, when a NUL has already ended the text. A single blank
    // thus stays a blank, while two blanks become empty.
    if (ansi.size() != 1)
        ansi = trimRight(ansi);
    return ansiToUtf8(ansi);
}

} // namespace pelta::converter
