/*
 * Tells UTF-8 from code page 1251 by the lead and continuation byte patterns alone, and converts
 * to UTF-8 when the pattern fails.
 */
#include "platform/text/utf8validity.h"

#include "platform/text/codepage.h"

namespace pelta::text {

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the sequence length; 0 marks a byte that cannot lead.
        const std::size_t length = c < 0x80           ? 1
                                   : (c >> 5) == 0x6  ? 2
                                   : (c >> 4) == 0xE  ? 3
                                   : (c >> 3) == 0x1E ? 4
                                                      : 0;
        if (length == 0 || i + length > s.size())
            return false;
        // The 1251 bytes C4 E0 fail here: C4 announces two bytes, but E0 is no continuation.
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::string utf8OrCp1251(std::string_view bytes) {
    return isValidUtf8(bytes) ? std::string(bytes) : toUtf8(CodePage::Cp1251, bytes);
}

} // namespace pelta::text
