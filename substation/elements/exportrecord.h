#pragma once
// The 1432-byte record through which every scheme element is built, copied,
// saved and read. Integers are little-endian; texts are code-page-1251 bytes
// ending in a zero.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::substation {

struct ElementExportRecord {
    static constexpr std::size_t kSize = 1432;
    // Field offsets and text field sizes.
    static constexpr std::size_t Type = 0, TypeString = 4, UserNumber = 104, UserString = 108, X0 = 1108,
                                 Y0 = 1112, Radius = 1116, Angle = 1120, Height = 1124, Animate = 1128,
                                 Pribor = 1129, Right = 1130, Text = 1131, Kol = 1388, Opening = 1392,
                                 Radius1 = 1396, OwnedData = 1400, Bounds = 1408, Group = 1424,
                                 GroupOn = 1428;
    static constexpr std::size_t kTypeStringSize = 100, kUserStringSize = 1000, kTextSize = 257;
    // The common data: Type, TypeString, UserNumber, UserString.
    static constexpr std::size_t kCommonSize = 1108;

    std::array<unsigned char, kSize> bytes{};

    std::int32_t readInt(std::size_t offset) const;
    void writeInt(std::size_t offset, std::int32_t value);
    std::uint8_t readByte(std::size_t offset) const { return bytes[offset]; }
    void writeByte(std::size_t offset, std::uint8_t value) { bytes[offset] = value; }

    // The UTF-8 text of a zero-ended 1251 field, or nullopt when the field
    // holds no zero.
    std::optional<std::string> readText(std::size_t offset, std::size_t size) const;
    // Writes a UTF-8 text as 1251 bytes, cut to size - 1 characters, zero-filled.
    void writeText(std::size_t offset, std::size_t size, std::string_view utf8);
};

// A UTF-8 text cut to at most `limit` characters of code page 1251.
std::string limitCp1251(std::string_view utf8, std::size_t limit);

} // namespace pelta::substation
