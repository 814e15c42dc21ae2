/*
 * Counts the characters of a UTF-8 text and works out where its box lies relative to its anchor,
 * from the arguments alone.
 */
#include "view/core/drawingbackend.h"

namespace pelta::view {

int characterCount(const std::string& utf8) {
    int count = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped: D0 9F counts as one.
    for (const char byte : utf8)
        if ((static_cast<unsigned char>(byte) & 0xC0u) != 0x80u)
            ++count;
    return count;
}

Pixel textAlignOffset(TextAlign align, int width, int height, int ascent) {
    switch (align) {
    case TextAlign::TopLeft:
        return {0, 0};
    case TextAlign::BottomLeft:
        return {0, -height};
    case TextAlign::BaselineCentre:
        return {-width / 2, -ascent};
    case TextAlign::TopCentre:
        return {-width / 2, 0};
    }
    return {0, 0};
}

} // namespace pelta::view
