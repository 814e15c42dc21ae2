#include "app/shell/rasterimagefile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace pelta::app {

namespace {
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

std::int32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}
} // namespace

RasterImageFile::RasterImageFile(std::string filePath) : path(std::move(filePath)) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw RasterImageError("Файл " + path + " не открывается");
    std::array<unsigned char, kFileHeaderSize + kInfoHeaderSize> headers{};
    file.read(reinterpret_cast<char*>(headers.data()), headers.size());
    if (static_cast<std::size_t>(file.gcount()) != headers.size())
        throw RasterImageError("Файл " + path + " короче заголовков точечного рисунка");
    if (headers[0] != 'B' || headers[1] != 'M')
        throw RasterImageError("Файл " + path + " не точечный рисунок (BMP)");
    const unsigned char* info = headers.data() + kFileHeaderSize;
    if (littleEndian32(info) < static_cast<std::int32_t>(kInfoHeaderSize))
        throw RasterImageError("Файл " + path + ": заголовок рисунка неизвестного вида");
    width = littleEndian32(info + 4);
    height = littleEndian32(info + 8);
}

void RasterImageFile::place(double x, double y, double a, double b) {
    cornerX = x;
    cornerY = y;
    extentA = a;
    extentB = b;
    const double side = std::max(a, b);
    minX = std::min(x, x + side);
    maxX = std::max(x, x + side);
    minY = std::min(y, y + side);
    maxY = std::max(y, y + side);
}

} // namespace pelta::app
