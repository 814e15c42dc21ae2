#include "gis/raster/rasterconvert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace pelta::raster {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string picture(const std::string& name) {
    return std::string(RASTER_FIXTURES) + "/pictures/" + name;
}

Bytes readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Pillow's RGB decode of a picture with red and blue swapped, as the raster
// file stores pixels.
Bytes bgrOf(const std::string& name) {
    Bytes bgr = readWhole(picture(name + ".raw"));
    for (std::size_t i = 0; i + 2 < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    return bgr;
}

std::string output(const std::string& name) {
    const fs::path folder = fs::path(::testing::TempDir()) / "raster_convert";
    fs::create_directories(folder);
    return (folder / (name + ".grf")).string();
}

std::unique_ptr<BlockRasterFile> convert(const std::string& name) {
    const std::string destination = output(name);
    const ConvertResult result = convertPictureToRaster(picture(name), destination);
    EXPECT_TRUE(result.ok) << result.message;
    std::string error;
    std::unique_ptr<RasterPlan> plan = RasterPlan::open(destination, error);
    EXPECT_TRUE(plan) << error;
    return std::unique_ptr<BlockRasterFile>(dynamic_cast<BlockRasterFile*>(plan.release()));
}

// The picture's rows from the top, (width × bits + 7) / 8 bytes each, taken
// out of the blocks.
Bytes pictureRows(BlockRasterFile& file) {
    const BlockRasterHeader& h = file.header();
    const int width = h.placement.pixelWidth, height = h.placement.pixelHeight;
    const int rowBytes = (width * h.bitsPerPixel + 7) / 8;
    Bytes out;
    std::map<std::pair<int, int>, Bytes> blocks;
    for (int y = 0; y < height; ++y) {
        int gridRow = 0, storedRow = 0;
        if (h.magic == kTopDownMagic) {
            gridRow = h.down - 1 - y / 128;
            storedRow = 127 - y % 128;
        } else {
            gridRow = (height - 1 - y) / 128;
            storedRow = (height - 1 - y) % 128;
        }
        for (int i = 0; i < rowBytes; ++i) {
            const int column = i / h.bytesPerBlockRow;
            Bytes& block = blocks[{column, gridRow}];
            if (block.empty()) {
                EXPECT_TRUE(file.readBlock(column, gridRow, block, nullptr));
            }
            out.push_back(block[storedRow * h.bytesPerBlockRow + i % h.bytesPerBlockRow]);
        }
    }
    return out;
}

TEST(RasterConvert, Bmp130Strips) {
    auto file = convert("p130.bmp");
    ASSERT_TRUE(file);
    const BlockRasterHeader& h = file->header();
    EXPECT_EQ(h.magic, kBottomUpMagic);
    EXPECT_EQ(h.coding, 2);
    EXPECT_EQ(h.across, 2);
    EXPECT_EQ(h.down, 2);
    EXPECT_EQ(h.bytesPerBlockRow, 128);
    EXPECT_EQ(h.paletteEntries, 256);
    EXPECT_EQ(h.fillRows, 0);
    EXPECT_DOUBLE_EQ(h.placement.x0, 40000.0);
    EXPECT_DOUBLE_EQ(h.placement.y0, 40000.0 - 130);
    EXPECT_DOUBLE_EQ(h.placement.width, 130.0);
    // The top strip: picture rows 1 and 0 (from the top) in strip rows 0, 1.
    const Bytes raw = readWhole(picture("p130.bmp.raw"));
    Bytes block;
    ASSERT_TRUE(file->readBlock(0, 1, block, nullptr));
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 128, raw.begin() + 130));
    EXPECT_TRUE(std::equal(block.begin() + 128, block.begin() + 256, raw.begin()));
    EXPECT_TRUE(std::all_of(block.begin() + 256, block.end(), [](auto b) { return b == 0xFF; }));
    EXPECT_EQ(pictureRows(*file), raw);
    // The palette as Pillow made it.
    EXPECT_EQ(file->palette()[3].red, (3 * 37) % 256);
    EXPECT_EQ(file->palette()[3].green, (3 * 91) % 256);
    EXPECT_EQ(file->palette()[3].blue, (3 * 13) % 256);
}

TEST(RasterConvert, Jpeg130Strips) {
    auto file = convert("rgb130.jpg");
    ASSERT_TRUE(file);
    const BlockRasterHeader& h = file->header();
    EXPECT_EQ(h.magic, kTopDownMagic);
    EXPECT_EQ(h.bytesPerBlockRow, 384);
    EXPECT_EQ(h.bitsPerPixel, 24);
    EXPECT_EQ(h.paletteEntries, 0);
    EXPECT_EQ(h.fillRows, 126);
    const Bytes raw = readWhole(picture("rgb130.jpg.raw")); // RGB
    Bytes block;
    ASSERT_TRUE(file->readBlock(0, 0, block, nullptr));
    // Picture rows 128 and 129 in strip rows 127 and 126, blue first.
    const std::size_t row128 = 128 * 130 * 3;
    EXPECT_EQ(block[127 * 384 + 0], raw[row128 + 2]);
    EXPECT_EQ(block[127 * 384 + 2], raw[row128 + 0]);
    EXPECT_EQ(block[126 * 384 + 1], raw[row128 + 130 * 3 + 1]);
    EXPECT_TRUE(std::all_of(block.begin(), block.begin() + 126 * 384, [](auto b) { return b == 0xFF; }));
    EXPECT_EQ(pictureRows(*file), bgrOf("rgb130.jpg"));
}

// A noisy photograph of 6 x 3 blocks (clear codes inside blocks, fill at the
// right and bottom) converts to the very bytes the independent writer packs
// from Pillow's decode, whichever worker codes which block.
TEST(RasterConvert, JpegFileBytes) {
    for (const char* name : {"photo.jpg", "photo-grey.jpg"}) {
        const std::string destination = output(name);
        const ConvertResult result = convertJpegToRaster(picture(name), destination);
        ASSERT_TRUE(result.ok) << result.message;
        const Bytes expected = readWhole(picture(std::string(name) + ".grf"));
        ASSERT_GT(expected.size(), 64u) << name;
        EXPECT_EQ(readWhole(destination), expected) << name;
    }
}

// A writer's file against one put together block by block on this thread:
// 45 strips, the last of 40 rows, rows that leave their tail and the last
// strip's missing rows to the fill, each strip unlike the others. The
// workers code a strip while the next is filled, the thread that codes a
// strip's last block writes it, and each coder fills a block's place again
// behind it; the file is the same as the serial one whichever does what.
TEST(RasterConvert, PipelinedWriterAgreesWithSerialBlocks) {
    constexpr int kWidth = 1000, kHeight = 44 * 128 + 40, kBytes = 3;
    constexpr std::uint8_t kFill = 0xFF;
    const int across = (kWidth + 127) / 128, down = (kHeight + 127) / 128;
    const std::size_t rowBytes = static_cast<std::size_t>(across) * 128 * kBytes;
    // Written bytes of the picture row y: a strip of its own in every row,
    // short of the width by y % 200 bytes.
    auto value = [](int y, std::size_t x) {
        return static_cast<std::uint8_t>((x * 7 + y * 13 + x * y) % 251);
    };
    auto written = [&](int y) { return static_cast<std::size_t>(kWidth) * kBytes - y % 200; };

    const std::string path = output("pipelined");
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        RasterWriter writer(file, kTopDownMagic, kWidth, kHeight, 8 * kBytes, 0, kFill);
        int r = 127;
        for (int y = 0; y < kHeight; ++y) {
            for (std::size_t x = 0; x < written(y); ++x)
                writer.stripRow(r)[x] = value(y, x);
            if (--r < 0) {
                writer.writeStrip();
                r = 127;
            }
        }
        writer.writeStrip();
        writer.finish({});
        std::fclose(file);
    }

    // The serial file: the strips as the picture gives them, each block
    // coded in turn by one encoder, then the table.
    Bytes blocks;
    std::vector<std::int32_t> table;
    const std::int32_t tableBytes = (across * down + 1) * 4;
    LzwEncoder encoder;
    for (int strip = 0; strip < down; ++strip) {
        std::vector<Bytes> rows(128, Bytes(rowBytes, kFill)); // rows[r]: strip row r
        for (int k = 0; k < 128 && strip * 128 + k < kHeight; ++k) {
            const int y = strip * 128 + k;
            for (std::size_t x = 0; x < written(y); ++x)
                rows[127 - k][x] = value(y, x);
        }
        for (int column = 0; column < across; ++column) {
            Bytes block;
            for (int r = 0; r < 128; ++r)
                block.insert(block.end(), rows[r].begin() + column * 128 * kBytes,
                             rows[r].begin() + (column + 1) * 128 * kBytes);
            table.push_back(tableBytes + static_cast<std::int32_t>(blocks.size()));
            encoder.compress(block, blocks);
        }
    }
    table.push_back(tableBytes + static_cast<std::int32_t>(blocks.size()));
    BlockRasterHeader header;
    header.magic = kTopDownMagic;
    header.bytesPerBlockRow = 128 * kBytes;
    header.across = across;
    header.down = down;
    header.fillRows = down * 128 - kHeight;
    header.bitsPerPixel = 8 * kBytes;
    header.placement = {40000.0, 40000.0 - kHeight, kWidth, kHeight, kWidth, kHeight};
    Bytes expected(64 + table.size() * 4);
    header.write(expected.data());
    for (std::size_t i = 0; i < table.size(); ++i)
        writeI32(expected.data() + 64 + 4 * i, table[i]);
    expected.insert(expected.end(), blocks.begin(), blocks.end());

    const Bytes got = readWhole(path);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// The writer's failures come back to the caller, and a writer dropped with a
// strip still being coded stops its workers (no hang, no use after free under
// ASan).
TEST(RasterConvert, WriterFailures) {
    const auto fillStrips = [](RasterWriter& writer, int strips) {
        for (int s = 0; s < strips; ++s) {
            for (int r = 0; r < 128; ++r)
                for (std::size_t x = 0; x < writer.stripRowBytes(); ++x)
                    writer.stripRow(r)[x] = static_cast<std::uint8_t>(x * 7 + r * s);
            writer.writeStrip();
        }
    };
    const std::string path = output("writer");
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        {
            RasterWriter writer(file, kTopDownMagic, 1000, 300, 24, 0, 0xFF);
            fillStrips(writer, 2); // the second is still pending when dropped
        }
        std::fclose(file);
    }
    {
        // Three strips into a picture of two. The writer goes before the
        // file: its coders may still be writing the second strip.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        {
            RasterWriter writer(file, kTopDownMagic, 300, 200, 8, 256, 0);
            EXPECT_THROW(fillStrips(writer, 3), std::runtime_error);
        }
        std::fclose(file);
    }
    if (std::FILE* full = std::fopen("/dev/full", "wb")) {
        // A full disk: the blocks do not get written.
        EXPECT_THROW(
            {
                RasterWriter writer(full, kTopDownMagic, 1000, 1000, 24, 0, 0xFF);
                fillStrips(writer, 8);
                writer.finish({});
            },
            std::runtime_error);
        std::fclose(full);
    }
}

// A picture's header says how much memory its conversion takes: one that
// asks for more than its file holds, or for more than a picture may take, is
// refused with the reason before anything is sized by it (a 54-byte header
// used to take gigabytes).
TEST(RasterConvert, HeadersThatAskTooMuchAreRefusedBeforeAnythingIsSized) {
    const fs::path folder = fs::path(::testing::TempDir()) / "raster_convert_headers";
    fs::create_directories(folder);
    // An uncompressed BMP: file and information headers, a palette of
    // `paletteEntries`, then `dataBytes` of rows.
    const auto bmp = [&](const char* name, std::int32_t width, std::int32_t height, int bits,
                         std::uint32_t imageSize, int paletteEntries, std::size_t dataBytes) {
        Bytes b(54 + 4 * static_cast<std::size_t>(paletteEntries) + dataBytes, 0);
        const auto put = [&](std::size_t at, std::uint32_t v, int size) {
            for (int i = 0; i < size; ++i)
                b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        b[0] = 'B', b[1] = 'M';
        put(2, static_cast<std::uint32_t>(b.size()), 4);
        put(10, 54 + 4 * static_cast<std::uint32_t>(paletteEntries), 4);
        put(14, 40, 4);
        put(18, static_cast<std::uint32_t>(width), 4);
        put(22, static_cast<std::uint32_t>(height), 4);
        put(26, 1, 2);
        put(28, static_cast<std::uint32_t>(bits), 2);
        put(34, imageSize, 4);
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return path.string();
    };
    struct Case {
        std::string source;
        std::string reason;
    };
    const Case cases[] = {
        {bmp("wide.bmp", 2097152, 1, 24, 0, 0, 0), "за концом файла в 54 байт"},
        {bmp("wider.bmp", 8388480, 1, 24, 0, 0, 0), "за концом файла в 54 байт"},
        {bmp("huge.bmp", 8388480, 8388480, 1, 0, 2, 0), "за концом файла в 62 байт"},
        {bmp("size.bmp", 1, 1, 24, 0xFFFFFFFFu, 0, 4), "за концом файла в 58 байт"},
        // Its row is there, but 128 such rows would take 768 MB.
        {bmp("long.bmp", 2097152, 1, 24, 0, 0, 2097152 * 3), "полосами по 768 МБ"},
    };
    for (const Case& c : cases) {
        const std::string destination = (folder / "out.grf").string();
        const ConvertResult result = convertPictureToRaster(c.source, destination);
        EXPECT_FALSE(result.ok) << c.source;
        EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
        EXPECT_EQ(result.message.find("памяти"), std::string::npos) << result.message;
        EXPECT_FALSE(fs::exists(destination)) << c.source;
    }
    // The writer takes what any format's header gives it the same way.
    std::FILE* file = std::fopen(output("budget").c_str(), "wb");
    ASSERT_TRUE(file);
    const auto refusal = [&](int width, int height, int bits) {
        try {
            RasterWriter writer(file, kTopDownMagic, width, height, bits, 0, 0);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(refusal(9000000, 1, 8).find("шире или выше"), std::string::npos);
    EXPECT_NE(refusal(8388480, 8388480, 1).find("больше допустимых 4294967296 точек"), std::string::npos);
    EXPECT_NE(refusal(1000000, 1, 24).find("полосами по 366 МБ"), std::string::npos);
    EXPECT_EQ(refusal(65536, 65536, 1), ""); // the largest picture, 1 MB strips
    std::fclose(file);
}

TEST(RasterConvert, GreyPictures) {
    for (const char* name : {"grey.jpg", "grey.tif"}) {
        auto file = convert(name);
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(file->header().bitsPerPixel, 8) << name;
        ASSERT_EQ(file->palette().size(), 256u) << name;
        EXPECT_EQ(file->palette()[100].red, 100) << name;
        EXPECT_EQ(file->palette()[100].blue, 100) << name;
        EXPECT_EQ(pictureRows(*file), readWhole(picture(std::string(name) + ".raw"))) << name;
    }
}

// Colours of a 1-bit file's rows through its palette, one grey byte a pixel.
Bytes monoColours(BlockRasterFile& file) {
    const int width = file.header().placement.pixelWidth;
    const Bytes rows = pictureRows(file);
    const int rowBytes = (width + 7) / 8;
    Bytes out;
    for (std::size_t y = 0; y < rows.size() / rowBytes; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(file.palette()[rows[y * rowBytes + x / 8] >> (7 - x % 8) & 1].red);
    return out;
}

TEST(RasterConvert, OneBitTiffs) {
    // Written byte by byte with photometric 0: palette white, black.
    auto white0 = convert("white0.tif");
    ASSERT_TRUE(white0);
    EXPECT_EQ(white0->header().bitsPerPixel, 1);
    EXPECT_EQ(white0->header().bytesPerBlockRow, 16);
    ASSERT_EQ(white0->palette().size(), 2u);
    EXPECT_EQ(white0->palette()[0].red, 255);
    EXPECT_EQ(white0->palette()[1].red, 0);
    Bytes expected;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 20; ++x)
            expected.push_back((x + y) % 3 == 0 ? 0 : 255);
    EXPECT_EQ(monoColours(*white0), expected);
    // Pillow's 1-bit TIFF (0 is black) shows as Pillow shows it.
    auto mono = convert("mono.tif");
    ASSERT_TRUE(mono);
    EXPECT_EQ(monoColours(*mono), readWhole(picture("mono.tif.raw")));
}

TEST(RasterConvert, RgbTiff) {
    auto file = convert("rgb.tif");
    ASSERT_TRUE(file);
    EXPECT_EQ(pictureRows(*file), bgrOf("rgb.tif"));
}

TEST(RasterConvert, GifPictures) {
    auto two = convert("two9.gif");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->header().bitsPerPixel, 1);
    EXPECT_EQ(two->header().paletteEntries, 2);
    EXPECT_EQ(two->header().fillRows, 128 - 5);
    const Bytes rows = pictureRows(*two);
    const Bytes raw = readWhole(picture("two9.gif.raw"));
    ASSERT_EQ(rows.size(), 5u * 2);
    for (int y = 0; y < 5; ++y) {
        std::uint8_t packed = 0;
        for (int x = 0; x < 8; ++x)
            packed |= raw[y * 9 + x] ? 0x80 >> x : 0;
        EXPECT_EQ(rows[y * 2], packed) << y;
        EXPECT_EQ(rows[y * 2 + 1], raw[y * 9 + 8] ? 0x80 : 0x00) << y;
    }
    EXPECT_EQ(two->palette()[0].red, 255);
    EXPECT_EQ(two->palette()[1].red, 0);
    // Index bytes as Pillow decodes them, interlaced or not, whatever the
    // size of the colour table.
    for (const char* name : {"p256.gif", "p256i.gif", "p16.gif", "lines.gif"}) {
        auto file = convert(name);
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(file->header().bitsPerPixel, 8) << name;
        EXPECT_EQ(file->header().paletteEntries, 256) << name;
        EXPECT_EQ(pictureRows(*file), readWhole(picture(std::string(name) + ".raw"))) << name;
    }
    auto p16 = convert("p16.gif");
    EXPECT_EQ(p16->palette()[5].green, (5 * 91) % 256);
}

TEST(RasterConvert, Bmp24Bits) {
    auto file = convert("lines.bmp");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->header().bitsPerPixel, 24);
    EXPECT_EQ(pictureRows(*file), bgrOf("lines.bmp"));
}

// Each failure names the file and the reason and leaves no output.
TEST(RasterConvert, FailuresLeaveNoFile) {
    const fs::path folder = fs::path(::testing::TempDir()) / "raster_convert_bad";
    fs::create_directories(folder);
    {
        const Bytes bmp = readWhole(picture("p130.bmp"));
        std::ofstream(folder / "cut.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), 2000);
        std::ofstream(folder / "damaged.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0 not a jpeg";
        // Headers of an 8-bit BMP 9 000 000 pixels wide without its row.
        Bytes wide(bmp.begin(), bmp.begin() + 54);
        const std::uint32_t width = 9000000;
        for (int i = 0; i < 4; ++i) {
            wide[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
            wide[34 + i] = 0; // no image size: rows as long as the width asks
        }
        std::ofstream(folder / "wide.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(wide.data()), 54);
    }
    struct Case {
        std::string source;
        std::string reason;
    };
    const Case cases[] = {
        {picture("trailer.gif"), "ошибка GIF 5"},
        {picture("gix.gif"), "ошибка GIF 4"},
        {picture("notable.gif"), "нет таблицы цветов"},
        {picture("cut.gif"), "ошибка GIF 1"},
        {picture("rgba.tif"), "не поддерживается"},
        {(folder / "cut.bmp").string(), "за концом файла"},
        {(folder / "damaged.jpg").string(), "JPEG"},
        {picture("cmyk.jpg"), "4 компонент"},
        {(folder / "wide.bmp").string(), "за концом файла"},
        {picture("missing.gif"), "не открывается"},
    };
    for (const Case& c : cases) {
        const std::string destination = (folder / "out.grf").string();
        const ConvertResult result = convertPictureToRaster(c.source, destination);
        EXPECT_FALSE(result.ok) << c.source;
        EXPECT_NE(result.message.find(fs::path(c.source).filename().string()), std::string::npos)
            << result.message;
        EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
        EXPECT_FALSE(fs::exists(destination)) << c.source;
    }
}

} // namespace
} // namespace pelta::raster
