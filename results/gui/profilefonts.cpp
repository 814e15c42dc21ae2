/*
 * Converts between the profile's Windows font descriptions and QFont, carrying the size in pixels
 * both ways; the face is substituted only on the way to Qt, so a replaced name is not turned back.
 */
#include "results/gui/profilefonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pelta::results {

QFont toQFont(const dbaccess::FontDescription& font) {
    QString face = QString::fromStdString(font.faceName);
    if (face.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0 ||
        face.compare(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        face = QStringLiteral("Liberation Sans");
    QFont result(face);
    // A negative height is the character height in pixels, a positive one the cell height.
    result.setPixelSize(std::max(1, std::abs(font.height)));
    // A weight of 0 or less leaves the QFont's own weight; others are held to 1 to 1000, the range
    // setWeight() takes.
    if (font.weight > 0)
        result.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
    result.setItalic(font.italic != 0);
    result.setUnderline(font.underline != 0);
    result.setStrikeOut(font.strikeOut != 0);
    return result;
}

dbaccess::FontDescription toFontDescription(const QFont& font) {
    dbaccess::FontDescription description;
    description.faceName = font.family().toStdString();
    // A font set in points has a pixelSize() of -1, so its size is converted at 96 dots per inch:
    // 9 points give 9 * 96 / 72 = 12 pixels, stored below as height -12.
    const int pixels =
        font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(std::lround(font.pointSizeF() * 96 / 72));
    description.height = -pixels;
    description.weight = font.weight();
    description.italic = font.italic() ? 1 : 0;
    description.underline = font.underline() ? 1 : 0;
    description.strikeOut = font.strikeOut() ? 1 : 0;
    description.charSet = 1;
    return description;
}

} // namespace pelta::results
