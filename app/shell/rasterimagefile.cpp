/*
 * Takes a bitmap's pixel size from its first 54 bytes and works out the square of world
 * coordinates it covers. The constructor either fills width and height or throws, so an object
 * that exists has parsed headers; its extent stays zero until place is called.
 */
#include "app/shell/rasterimagefile.h"

#include "gis/raster/bmpheader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace pelta::app {

RasterImageFile::RasterImageFile(std::string filePath) : path(std::move(filePath)) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw RasterImageError("Файл " + path + " не открывается");
    std::array<std::uint8_t, raster::kBmpFileHeaderSize + raster::kBmpInfoHeaderSize> headers{};
    file.read(reinterpret_cast<char*>(headers.data()), headers.size());
    // A short read must stop here, since the parser would otherwise take the zero filler for
    // header data.
    if (static_cast<std::size_t>(file.gcount()) != headers.size())
        throw RasterImageError("Файл " + path + " короче заголовков точечного рисунка");
    raster::BmpHeaders bmp;
    switch (raster::parseBmpHeaders(headers.data(), bmp)) {
    case raster::BmpHeaderStatus::NotBitmap:
        throw RasterImageError("Файл " + path + " не точечный рисунок (BMP)");
    case raster::BmpHeaderStatus::UnknownInfoHeader:
        throw RasterImageError("Файл " + path + ": заголовок рисунка неизвестного вида");
    case raster::BmpHeaderStatus::Ok:
        break;
    }
    width = bmp.width;
    height = bmp.height;
}

void RasterImageFile::place(double x, double y, double a, double b) {
    cornerX = x;
    cornerY = y;
    extentA = a;
    extentB = b;
    // The larger signed extent is used on both axes: x = 10, y = 20, a = 3, b = 5 gives 10..15 and
    // 20..25. With a = -2 and b = -5 the side is -2, and min and max keep x ordered as 8..10.
    const double side = std::max(a, b);
    minX = std::min(x, x + side);
    maxX = std::max(x, x + side);
    minY = std::min(y, y + side);
    maxY = std::max(y, y + side);
}

} // namespace pelta::app
