#include <gtest/gtest.h>

#include <fstream>

#include "app/shell/rasterimagefile.h"
#include "fixtures.h"

namespace pelta::app {
namespace {

void put32(std::vector<unsigned char>& bytes, std::size_t at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(u >> (8 * i));
}

// The two headers of a 24-bit bitmap, written byte by byte as the format lays them out.
std::vector<unsigned char> bitmapHeaders(std::int32_t width, std::int32_t height) {
    std::vector<unsigned char> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 10, 54);     // offset of the pixels
    put32(bytes, 14, 40);     // information header size
    put32(bytes, 18, width);  // second field
    put32(bytes, 22, height); // third field
    bytes[26] = 1;            // planes
    bytes[28] = 24;           // bits per pixel
    return bytes;
}

std::string writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
}

TEST(RasterImageFile, SizeComesFromTheHeadersWithoutThePixels) {
    testing::ShellFixtureFolder folder;
    // 640 × 480 headers without any pixel data behind them.
    const RasterImageFile image(writeFile(folder.path() / "plan.bmp", bitmapHeaders(640, 480)));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(image.state, 0);
    EXPECT_EQ(image.cornerX, 300000.0);
    EXPECT_EQ(image.cornerY, 300000.0);
    EXPECT_EQ(image.maxX, 0.0);

    const RasterImageFile topDown(writeFile(folder.path() / "down.bmp", bitmapHeaders(640, -480)));
    EXPECT_EQ(topDown.height, -480);
}

TEST(RasterImageFile, DamagedFilesAreRefused) {
    testing::ShellFixtureFolder folder;
    auto shortFile = bitmapHeaders(640, 480);
    shortFile.resize(30);
    auto notBitmap = bitmapHeaders(640, 480);
    notBitmap[0] = 'P';
    auto oldHeader = bitmapHeaders(640, 480);
    oldHeader[14] = 12; // a 12-byte core header has no 32-bit sizes
    for (const auto& [name, bytes] : {std::pair{"short.bmp", shortFile}, std::pair{"png.bmp", notBitmap},
                                      std::pair{"core.bmp", oldHeader}}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(RasterImageFile(writeFile(folder.path() / name, bytes)), RasterImageError);
    }
    EXPECT_THROW(RasterImageFile((folder.path() / "missing.bmp").string()), RasterImageError);
}

TEST(RasterImageFile, PlacementSpansTheLargerExtentOrdered) {
    testing::ShellFixtureFolder folder;
    RasterImageFile image(writeFile(folder.path() / "plan.bmp", bitmapHeaders(640, 480)));
    image.place(100.0, 200.0, 50.0, 80.0);
    EXPECT_EQ(image.minX, 100.0);
    EXPECT_EQ(image.maxX, 180.0);
    EXPECT_EQ(image.minY, 200.0);
    EXPECT_EQ(image.maxY, 280.0);
    image.place(100.0, 200.0, -50.0, -80.0); // max(a, b) = −50: minimum and maximum swap
    EXPECT_EQ(image.minX, 50.0);
    EXPECT_EQ(image.maxX, 100.0);
}

} // namespace
} // namespace pelta::app
