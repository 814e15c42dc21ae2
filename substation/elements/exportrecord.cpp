/*
 * Reads and writes the integers and texts of the record at byte offsets. Offsets are not checked,
 * so callers must pass those of the record's fields.
 */
#include "substation/elements/exportrecord.h"

#include "platform/text/codepage.h"

#include <algorithm>
#include <cstring>

namespace pelta::substation {

std::int32_t ElementExportRecord::readInt(std::size_t offset) const {
    std::uint32_t v = 0;
    // Starts at the highest byte, so the result does not depend on the machine's byte order: 2C 01
    // 00 00 gives 300.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | bytes[offset + i];
    return static_cast<std::int32_t>(v);
}

void ElementExportRecord::writeInt(std::size_t offset, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i, v >>= 8)
        bytes[offset + i] = static_cast<unsigned char>(v & 0xFF);
}

std::optional<std::string> ElementExportRecord::readText(std::size_t offset, std::size_t size) const {
    const auto* begin = reinterpret_cast<const char*>(bytes.data() + offset);
    // The search stops at the field's end, so a text without a zero does not run on into the next
    // field.
    const auto* zero = static_cast<const char*>(std::memchr(begin, 0, size));
    if (!zero)
        return std::nullopt;
    return text::toUtf8(text::CodePage::Cp1251, std::string_view(begin, zero - begin));
}

void ElementExportRecord::writeText(std::size_t offset, std::size_t size, std::string_view utf8) {
    std::string cp = text::fromUtf8(text::CodePage::Cp1251, utf8);
    // Keeps one byte for the ending zero, so size must be at least 1.
    cp.resize(std::min(cp.size(), size - 1));
    std::fill_n(bytes.begin() + offset, size, 0);
    std::copy(cp.begin(), cp.end(), bytes.begin() + offset);
}

// Cuts in code page 1251, where a character is one byte, so no UTF-8 sequence is split; the result
// can still be longer than limit bytes.
std::string limitCp1251(std::string_view utf8, std::size_t limit) {
    std::string cp = text::fromUtf8(text::CodePage::Cp1251, utf8);
    if (cp.size() > limit)
        cp.resize(limit);
    return text::toUtf8(text::CodePage::Cp1251, cp);
}

} // namespace pelta::substation
