#pragma once
// The view settings a scheme file carries at its head: the screen block and
// the font block, held field by field.

#include "substation/view/drawsink.h"

#include <array>
#include <cstdint>

namespace pelta::substation {

struct SchemeScreenBlock {
    static constexpr std::size_t kSize = 80;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t worldWidth2 = 0;
    std::int32_t worldHeight2 = 0;
    std::int32_t currentStep = 0;
    double wrLeft = 0, wrTop = 0, wrWidth = 0, wrHeight = 0;
    std::int32_t originalStep = 0;
    Rgb fore, back, back2, anim, cold, hot;
    bool operator==(const SchemeScreenBlock&) const = default;
};

// The first 60 bytes are the single-byte LOGFONT layout.
struct SchemeFontBlock {
    static constexpr std::size_t kSize = 96;
    static constexpr std::size_t kFaceSize = 32;
    std::int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
    std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0,
                 lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
    // 1251 bytes as read, a zero ending the name.
    std::array<std::uint8_t, kFaceSize> lfFaceName{};
    double scaleX = 0, scaleY = 0, scaleZ = 0;
    Rgb color;
    bool operator==(const SchemeFontBlock&) const = default;
};

} // namespace pelta::substation
