/*
 * Converts null-terminated texts between code page 1251 and UTF-16 into malloc blocks that the
 * caller owns. The way to UTF-16 maps byte by byte, while the way back goes through UTF-8 so that
 * it can use the shared code page encoder. Both clear the output first, so it stays null unless
 * the conversion succeeds.
 */
#include "platform/text/widetext.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace pelta::text {

namespace {

std::size_t wideLength(const char16_t* wide) {
    std::size_t n = 0;
    while (wide[n])
        ++n;
    return n;
}

// UTF-16 to UTF-8; false on an unpaired surrogate.
bool wideToUtf8(const char16_t* wide, std::size_t length, std::string& out) {
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The bound is tested before the next unit is read, so a high surrogate at the end of
            // the text fails.
            if (i + 1 >= length || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF)
                return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra ++i then passes the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, c);
    }
    return true;
}

} // namespace

std::int32_t ansiToWide(const char* ansi, char16_t** wide) {
    *wide = nullptr;
    if (!ansi)
        return 0;
    const std::size_t length = std::strlen(ansi);
    // Every 1251 byte is one UTF-16 unit.
    auto* block = static_cast<char16_t*>(std::malloc(2 * (length + 1)));
    if (!block)
        return kOutOfMemory;
    for (std::size_t i = 0; i < length; ++i)
        block[i] = static_cast<char16_t>(decodeByte(CodePage::Cp1251, static_cast<unsigned char>(ansi[i])));
    block[length] = 0;
    *wide = block;
    return 0;
}

std::int32_t wideToAnsi(const char16_t* wide, char** ansi) {
    *ansi = nullptr;
    if (!wide)
        return 0;
    const std::size_t length = wideLength(wide);
    auto* block = static_cast<char*>(std::malloc(2 * (length + 1)));
    if (!block)
        return kOutOfMemory;
    std::string utf8;
    if (!wideToUtf8(wide, length, utf8)) {
        // The block was taken before the conversion, so this exit has to release it.
        std::free(block);
        return kConversionFailed;
    }
    const std::string bytes = fromUtf8(CodePage::Cp1251, utf8);
    // The extra byte copied is the terminator.
    std::memcpy(block, bytes.c_str(), bytes.size() + 1);
    *ansi = block;
    return 0;
}

void freeConvertedText(void* text) {
    // Pairs with the malloc of both conversions; delete would not match it.
    std::free(text);
}

} // namespace pelta::text
