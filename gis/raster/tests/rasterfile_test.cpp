#include "gis/raster/rasterconvert.h"
#include "gis/raster/rasterfile.h"
#include "gis/raster/rasterlayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace pelta::raster {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string fixture(const std::string& name) {
    return std::string(RASTER_FIXTURES) + "/" + name;
}

// The picture the fixture writer draws (make_fixtures.py), y from the top.
int pixel(int x, int y) {
    return (x * 7 + y * 3) % 251;
}

std::unique_ptr<BlockRasterFile> openBlockFile(const std::string& name) {
    std::string error;
    std::unique_ptr<RasterPlan> plan = RasterPlan::open(fixture(name), error);
    EXPECT_TRUE(plan) << error;
    EXPECT_TRUE(plan && plan->isBlockFile());
    return std::unique_ptr<BlockRasterFile>(dynamic_cast<BlockRasterFile*>(plan.release()));
}

TEST(RasterFile, BottomUpPicture) {
    auto file = openBlockFile("up300x200.grf");
    ASSERT_TRUE(file);
    const BlockRasterHeader& h = file->header();
    EXPECT_EQ(h.magic, kBottomUpMagic);
    EXPECT_EQ(h.across, 3);
    EXPECT_EQ(h.down, 2);
    EXPECT_EQ(file->palette().size(), 256u);
    EXPECT_EQ(file->palette()[7].red, 7);
    Bytes block;
    // Block row 1 (from the bottom) holds picture rows 71 … 0 from the top in
    // its rows 0 … 71; its upper 56 rows are fill.
    for (int column = 0; column < 3; ++column) {
        ASSERT_TRUE(file->readBlock(column, 1, block, nullptr));
        for (int r = 0; r < 128; ++r) {
            for (int x = 0; x < 128; ++x) {
                const int px = column * 128 + x;
                const int expected = r < 72 && px < 300 ? pixel(px, 71 - r) : 0xFF;
                ASSERT_EQ(block[r * 128 + x], expected) << column << " " << r << " " << x;
            }
        }
        ASSERT_TRUE(file->readBlock(column, 0, block, nullptr));
        EXPECT_EQ(block[0], column * 128 < 300 ? pixel(column * 128, 199) : 0xFF);
        EXPECT_EQ(block[127 * 128], pixel(column * 128, 72));
    }
    // Drawn, the picture's top row lies on the plan's top edge: the grid
    // reaches 56 fill rows above it (cut off by the plan's clip).
    const ViewMapping view{0.0, -260.0, 1.0, 1.0}; // world (x, -y) = pixel + origin
    const PixelRect visible{0, 0, 1000, 1000};
    PlanOnScreen plan = planOnScreen(file->placement(), view, visible);
    ASSERT_TRUE(plan.meets);
    EXPECT_DOUBLE_EQ(plan.m, 1.0);
    EXPECT_EQ(plan.frame.top, 10); // -(50 + 200) + 260
    EXPECT_EQ(plan.frame.left, 100);
    EXPECT_EQ(file->rowsAboveTop(), 56);
    placeGrid(plan, file->rowsAboveTop());
    EXPECT_EQ(cellRect(plan, 128.0, 0, 0).top, plan.frame.top - 56);
    EXPECT_EQ(cellRect(plan, 128.0, 0, 1).bottom, plan.frame.bottom);
    const PixelBlock top = file->readCell(0, 0, 1, nullptr);
    EXPECT_EQ(top.data[0], 0xFF);                   // the grid's top row: fill
    EXPECT_EQ(top.data[56 * 128 + 5], pixel(5, 0)); // the picture's top row
}

TEST(RasterFile, TopDownPicture) {
    auto file = openBlockFile("down300x200.grf");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->header().fillRows, 56);
    Bytes block;
    // The lowest strip holds picture rows 128 … 199 in rows 127 … 56.
    ASSERT_TRUE(file->readBlock(1, 0, block, nullptr));
    for (int r = 0; r < 128; ++r) {
        const int expected = r >= 56 ? pixel(128 + 3, 128 + 127 - r) : 0xFF;
        ASSERT_EQ(block[r * 128 + 3], expected) << r;
    }
    ASSERT_TRUE(file->readBlock(2, 1, block, nullptr));
    EXPECT_EQ(block[127 * 128 + 43], pixel(299, 0));
    EXPECT_EQ(block[127 * 128 + 44], 0xFF);
    // Top down, the picture starts at the grid's top, on the plan's top edge.
    const PixelBlock top = file->readCell(0, 0, 1, nullptr);
    EXPECT_EQ(top.data[5], pixel(5, 0));
    EXPECT_EQ(file->rowsAboveTop(), 0);
    PlanOnScreen plan = planOnScreen(file->placement(), {0.0, -260.0, 1.0, 1.0}, {0, 0, 1000, 1000});
    placeGrid(plan, file->rowsAboveTop());
    EXPECT_EQ(cellRect(plan, 128.0, 0, 0).top, plan.frame.top);
}

// A block file whose coding word is 1 is read and drawn as a block file.
TEST(RasterFile, RunLengthBlockFileIsABlockFile) {
    auto file = openBlockFile("rle130.grf");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->header().coding, 1);
    std::string status;
    const PixelBlock cell = file->readCell(1, 1, 1, &status);
    EXPECT_TRUE(status.empty()) << status;
    EXPECT_EQ(cell.data[0], pixel(128, 128));
    EXPECT_EQ(cell.data[1], pixel(129, 128));
    EXPECT_EQ(cell.data[2], 0xFF);
}

int planeBit(int plane, int x, int y) {
    return plane == 0 ? (x + 2 * y) % 5 == 0 : (x / 3 + y) % 4 == 1;
}

TEST(RasterFile, PlaneFiles) {
    for (int planes : {1, 2}) {
        std::string error;
        auto plan = RasterPlan::open(fixture(planes == 1 ? "one.ggg" : "two.ggg"), error);
        ASSERT_TRUE(plan) << error;
        EXPECT_FALSE(plan->isBlockFile());
        EXPECT_EQ(plan->cellPixels(), 16);
        EXPECT_EQ(plan->across(), 3);
        EXPECT_EQ(plan->down(), 2);
        EXPECT_EQ(plan->placement().pixelWidth, 40);
        EXPECT_DOUBLE_EQ(plan->placement().y0, 20.0);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 3; ++column) {
                const PixelBlock cell = plan->readCell(column, row, 1, nullptr);
                for (int y = 0; y < 16; ++y) {
                    for (int x = 0; x < 16; ++x) {
                        const int px = column * 16 + x, py = row * 16 + y;
                        const bool inside = px < 40 && py < 20;
                        const std::uint8_t* line = cell.data.data() + y * cell.rowBytes;
                        if (planes == 1) {
                            const int bit = line[x / 8] >> (7 - x % 8) & 1;
                            ASSERT_EQ(bit, inside && planeBit(0, px, py)) << px << "," << py;
                        } else {
                            const int value = line[x / 2] >> (x % 2 == 0 ? 4 : 0) & 0x0F;
                            const int expected =
                                inside ? 8 * planeBit(0, px, py) + 4 * planeBit(1, px, py) : 0;
                            ASSERT_EQ(value, expected) << px << "," << py;
                        }
                    }
                }
            }
        }
        if (planes == 2) {
            ASSERT_EQ(plan->palette().size(), 16u);
            EXPECT_EQ(plan->palette()[8].red, 0);
            EXPECT_EQ(plan->palette()[4].red, 128);
            EXPECT_EQ(plan->palette()[0].red, 255);
        }
    }
}

TEST(RasterFile, ReductionFactors) {
    const std::pair<double, int> cases[] = {{2.0, 1}, {1.0, 1}, {0.6, 1},    {0.5, 2},  {0.3, 2}, {0.25, 4},
                                            {0.2, 4}, {0.1, 8}, {0.0625, 8}, {0.05, 0}, {0.0, 0}};
    for (const auto& [m, t] : cases)
        EXPECT_EQ(reductionFactor(m), t) << m;
}

// 4- and 1-bit rows reduced by hand: 4 bits keep the low nibble of bytes
// s and s + t/2, 1 bit keeps every t-th bit, or at 1/8 a bit per non-zero byte.
TEST(RasterFile, ReductionOfSubBytePixels) {
    // Four rows of 8 bytes; t = 2 keeps rows 0 and 2, t = 4 row 0.
    Bytes four(4 * 8, 0);
    const Bytes first = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    std::copy(first.begin(), first.end(), four.begin());
    four[16] = 0x0F;
    four[17] = 0x03;
    const Bytes half = reduceBlockRows(four, 4, 8, 4, 2);
    EXPECT_EQ(half, (Bytes{0x24, 0x68, 0xAC, 0xE0, 0xF3, 0x00, 0x00, 0x00}));
    EXPECT_EQ(reduceBlockRows(four, 4, 8, 4, 4), (Bytes{0x26, 0xAE}));

    Bytes one(8 * 8, 0);
    const Bytes row = {0b10110010, 0b01000001, 0, 0xFF, 0x01, 0, 0x80, 0};
    std::copy(row.begin(), row.end(), one.begin());
    // t = 2: bits 0, 2, 4, 6 … of the row, packed from the top bit.
    const Bytes two = reduceBlockRows(one, 8, 8, 1, 2);
    ASSERT_EQ(two.size(), 4u * 4);
    EXPECT_EQ(two[0], 0b11010000); // bits 0, 2, 4, 6 of 10110010 and of 01000001
    EXPECT_EQ(two[1], 0b00001111); // of 0x00 and 0xFF
    EXPECT_EQ(two[2], 0b00000000); // of 0x01 and 0x00
    EXPECT_EQ(two[3], 0b10000000); // of 0x80 and 0x00
    // t = 8: one bit per source byte, set when the byte is not zero.
    const Bytes eight = reduceBlockRows(one, 8, 8, 1, 8);
    ASSERT_EQ(eight.size(), 1u);
    EXPECT_EQ(eight[0], 0b11011010);
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Files shorter than their header, counts past the end, a palette past the
// end and damaged blocks: a message or 0xFF blocks, never a read past the data.
TEST(RasterFile, BadFiles) {
    const std::string dir = ::testing::TempDir() + "/raster_bad";
    std::filesystem::create_directories(dir);
    const Bytes good = readWhole(fixture("down300x200.grf"));
    std::string error;

    writeFile(dir + "/short.grf", Bytes(good.begin(), good.begin() + 40));
    EXPECT_FALSE(RasterPlan::open(dir + "/short.grf", error));
    EXPECT_NE(error.find("short.grf"), std::string::npos) << error;

    Bytes counts = good;
    counts[8] = 0xFF; // blocks across 255: the table passes the end
    counts[9] = 0x00;
    writeFile(dir + "/counts.grf", Bytes(counts.begin(), counts.begin() + 1000));
    EXPECT_FALSE(RasterPlan::open(dir + "/counts.grf", error));
    EXPECT_NE(error.find("таблица"), std::string::npos) << error;

    writeFile(dir + "/nopalette.grf", Bytes(good.begin(), good.end() - 100));
    EXPECT_FALSE(RasterPlan::open(dir + "/nopalette.grf", error));
    EXPECT_NE(error.find("палитра"), std::string::npos) << error;

    // Block 0's offset beyond the file, block 1 cut to one byte of stored data.
    Bytes blocks = good;
    blocks[64] = 0xF0;
    blocks[65] = 0xFF;
    blocks[66] = 0x7F;
    writeFile(dir + "/blocks.grf", blocks);
    std::unique_ptr<RasterPlan> plan = RasterPlan::open(dir + "/blocks.grf", error);
    ASSERT_TRUE(plan) << error;
    std::string status;
    const PixelBlock cell = plan->readCell(0, 0, 1, &status);
    EXPECT_FALSE(status.empty());
    EXPECT_TRUE(std::all_of(cell.data.begin(), cell.data.end(), [](auto b) { return b == 0xFF; }));
    status.clear();
    plan->readCell(5, 0, 1, &status);
    EXPECT_FALSE(status.empty()) << "a block outside the grid";

    // Block 1 cut to its first 100 stored bytes, read after the full block 0
    // into the same buffer: the rest of it is fill, nothing of block 0.
    Bytes shortBlock = good;
    const std::int32_t start = readI32(shortBlock.data() + 64 + 4);
    writeI32(shortBlock.data() + 64 + 8, start + 100);
    writeFile(dir + "/shortblock.grf", shortBlock);
    std::unique_ptr<RasterPlan> cut = RasterPlan::open(dir + "/shortblock.grf", error);
    ASSERT_TRUE(cut) << error;
    auto* file = dynamic_cast<BlockRasterFile*>(cut.get());
    ASSERT_TRUE(file);
    Bytes block;
    ASSERT_TRUE(file->readBlock(0, 1, block, nullptr));
    ASSERT_NE(block[200], 0xFF);
    ASSERT_TRUE(file->readBlock(1, 1, block, nullptr));
    ASSERT_EQ(block.size(), 128u * 128u);
    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(block[i], i < 100 ? good[64 + start + i] : 0xFF) << i;
    // The same through cells: the stored rows come out flipped, row 127 of
    // the cell holding the 100 bytes.
    cut->readCell(0, 0, 1, nullptr);
    const PixelBlock shortCell = cut->readCell(1, 0, 1, nullptr);
    for (std::size_t i = 0; i < shortCell.data.size(); ++i) {
        const std::size_t stored = (127 - i / 128) * 128 + i % 128;
        ASSERT_EQ(shortCell.data[i], stored < 100 ? good[64 + start + stored] : 0xFF) << i;
    }
}

// Blocks come out of the bytes read ahead with the blocks before them as they
// do when each is read alone: in the file's order, backwards and at random,
// also when the table makes a block begin inside the one before, end past
// the file or leaves a gap.
TEST(RasterFile, BlocksReadInAnyOrderAreTheBlocksReadAlone) {
    const std::string dir = ::testing::TempDir() + "/raster_order";
    std::filesystem::create_directories(dir);
    const Bytes good = readWhole(fixture("down300x200.grf"));
    const int blocks = 3 * 2;
    auto at = [&](const Bytes& file, int i) { return readI32(file.data() + 64 + 4 * i); };
    Bytes overlap = good; // block 2 begins 50 bytes inside block 1
    writeI32(overlap.data() + 64 + 8, at(good, 2) - 50);
    Bytes gap = good; // block 3 begins 10 bytes after block 2 ends
    writeI32(gap.data() + 64 + 12, at(good, 3) + 10);
    Bytes past = good; // block 4 ends past the file
    writeI32(past.data() + 64 + 20, static_cast<std::int32_t>(good.size()) + 100);
    const std::pair<const char*, Bytes> files[] = {
        {"good", good}, {"overlap", overlap}, {"gap", gap}, {"past", past}};
    for (const auto& [name, bytes] : files) {
        const std::string path = dir + "/" + name + ".grf";
        writeFile(path, bytes);
        auto read = [&](BlockRasterFile& file, int number) {
            Bytes block;
            std::string status;
            file.readBlock(number % 3, number / 3, block, &status);
            block.insert(block.end(), status.begin(), status.end());
            return block;
        };
        std::vector<Bytes> alone;
        for (int i = 0; i < blocks; ++i) {
            std::string error;
            auto plan = RasterPlan::open(path, error);
            ASSERT_TRUE(plan) << name << ": " << error;
            alone.push_back(read(dynamic_cast<BlockRasterFile&>(*plan), i));
        }
        const std::vector<int> orders[] = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {1, 4, 0, 5, 3, 2, 2, 0}};
        for (const auto& order : orders) {
            std::string error;
            auto plan = RasterPlan::open(path, error);
            ASSERT_TRUE(plan) << name << ": " << error;
            for (int i : order)
                EXPECT_EQ(read(dynamic_cast<BlockRasterFile&>(*plan), i), alone[i]) << name << " block " << i;
        }
    }
}

// A 300 × 200 top-down plan of LZW blocks from the raster writer, 8 or 24
// bits, the fill 0xFF: `bytes` gives a pixel's bytes (x, y from the top) as
// stored, the index or blue, green, red. Rows of 16 pixels in one colour
// give long strings to the coder.
std::string writtenPlan(const std::string& path, int bits, const std::function<Bytes(int, int)>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    RasterWriter writer(file, kTopDownMagic, 300, 200, bits, bits == 8 ? 256 : 0, 0xFF);
    for (int strip = 0; strip < 2; ++strip) {
        for (int r = 0; r < 128; ++r) {
            const int y = strip * 128 + 127 - r;
            if (y >= 200)
                continue;
            for (int x = 0; x < 300; ++x) {
                const Bytes b = bytes(x, y);
                std::copy(b.begin(), b.end(), writer.stripRow(r) + static_cast<std::size_t>(x) * b.size());
            }
        }
        writer.writeStrip();
    }
    std::vector<PaletteEntry> palette(bits == 8 ? 256 : 0);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {static_cast<std::uint8_t>(i), 0, 0, 0};
    writer.finish(palette);
    std::fclose(file);
    return path;
}

Bytes planBytes(int bits, int x, int y) {
    if (y % 16 == 5)
        return Bytes(static_cast<std::size_t>(bits / 8), 0x40);
    if (bits == 8)
        return {static_cast<std::uint8_t>(x * 7 + y * 3)};
    return {static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(x ^ y),
            static_cast<std::uint8_t>((x + 2 * y) % 251)};
}

// The words of a cell at every reduction are those of the file pixels the
// reduction keeps, every t-th from the block's lowest row and its left
// column, (column · 128 + x · t, row · 128 + y · t + t - 1): 8-bit pixels
// through the colours given, 24-bit ones as 0xffRRGGBB, and the fill (0xFF
// bytes) past the picture and the grid; rows lie `stride` words apart and
// the words between them stay. Plane files give the words of their cells.
TEST(RasterFile, CellPixelsAreTheWordsOfTheFilePixelsKept) {
    std::uint32_t colours[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (i * 0x010305u & 0xFFFFFFu);
    const std::string dir = ::testing::TempDir();
    for (int bits : {8, 24}) {
        const std::string path = writtenPlan(dir + "/raster_words" + std::to_string(bits) + "_" +
                                                 std::to_string(::getpid()) + ".grf",
                                             bits, [bits](int x, int y) { return planBytes(bits, x, y); });
        std::string error;
        auto plan = RasterPlan::open(path, error);
        ASSERT_TRUE(plan) << error;
        auto word = [&](int px, int py) {
            const bool inside = px >= 0 && px < 300 && py >= 0 && py < 200;
            const Bytes b = inside ? planBytes(bits, px, py) : Bytes(3, 0xFF);
            return bits == 8 ? colours[b[0]]
                             : 0xFF000000u | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
        };
        for (int t : {1, 2, 4, 8}) {
            const int side = 128 / t;
            const std::size_t stride = static_cast<std::size_t>(side) + 3;
            for (int row = -1; row <= 2; ++row) {
                for (int column = -1; column <= 3; ++column) {
                    std::vector<std::uint32_t> pixels(stride * side, 0x12345678u);
                    plan->readCellPixels(column, row, t, nullptr, colours, pixels.data(), stride);
                    const bool grid = column >= 0 && column < 3 && row >= 0 && row < 2;
                    for (int y = 0; y < side; ++y) {
                        for (std::size_t x = 0; x < stride; ++x) {
                            const std::uint32_t expected =
                                x >= static_cast<std::size_t>(side) ? 0x12345678u
                                : grid
                                    ? word(column * 128 + static_cast<int>(x) * t, row * 128 + y * t + t - 1)
                                    : word(-1, -1);
                            ASSERT_EQ(pixels[static_cast<std::size_t>(y) * stride + x], expected)
                                << bits << " bits, t " << t << ", cell " << column << "," << row << ", " << x
                                << "," << y;
                        }
                    }
                }
            }
        }
        plan.reset();
        std::filesystem::remove(path);
    }
    std::uint32_t grey[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        grey[i] = 0xFF000000u | i * 0x00010101u;
    for (const char* name : {"one.ggg", "two.ggg"}) {
        std::string error;
        auto plan = RasterPlan::open(fixture(name), error);
        ASSERT_TRUE(plan) << error;
        const int planes = std::string(name) == "one.ggg" ? 1 : 2;
        std::vector<std::uint32_t> pixels(16 * 16);
        plan->readCellPixels(1, 0, 1, nullptr, grey, pixels.data(), 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int px = 16 + x, py = y;
                const int index = px >= 40 || py >= 20 ? 0
                                  : planes == 1        ? planeBit(0, px, py)
                                                       : 8 * planeBit(0, px, py) + 4 * planeBit(1, px, py);
                ASSERT_EQ(pixels[y * 16 + x], grey[index]) << name << " " << x << "," << y;
            }
    }
}

// An LZW block cut short past the last row a reduction keeps is damaged all
// the same: the cell comes back as fill with a message.
TEST(RasterFile, BlockCutPastTheRowsKeptIsDamaged) {
    const std::string dir = ::testing::TempDir();
    const std::string id = std::to_string(::getpid());
    const std::string path =
        writtenPlan(dir + "/raster_cut_" + id + ".grf", 24, [](int x, int y) { return planBytes(24, x, y); });
    const std::string damagedPath = dir + "/raster_cut_damaged_" + id + ".grf";
    const Bytes good = readWhole(path);
    const int last = 5; // the lowest row's last column: its data end the file's blocks
    const std::int32_t start = readI32(good.data() + 64 + 4 * last);
    const std::int32_t end = readI32(good.data() + 64 + 4 * (last + 1));
    for (const std::int32_t cut : {4, 9, 60, (end - start) / 3}) {
        Bytes damaged = good;
        writeI32(damaged.data() + 64 + 4 * (last + 1), end - cut);
        writeFile(damagedPath, damaged);
        std::string error;
        auto plan = RasterPlan::open(damagedPath, error);
        ASSERT_TRUE(plan) << error;
        for (int t : {1, 8}) {
            std::string status;
            const PixelBlock cell = plan->readCell(2, 1, t, &status);
            EXPECT_FALSE(status.empty()) << cut << ", t " << t;
            EXPECT_TRUE(std::all_of(cell.data.begin(), cell.data.end(), [](auto b) { return b == 0xFF; }))
                << cut << ", t " << t;
            std::uint32_t colours[256] = {};
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(128 / t) * (128 / t));
            status.clear();
            plan->readCellPixels(2, 1, t, &status, colours, pixels.data(), static_cast<std::size_t>(128 / t));
            EXPECT_FALSE(status.empty()) << cut << ", t " << t;
            EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](auto w) { return w == 0xFFFFFFFFu; }))
                << cut << ", t " << t;
        }
    }
    std::filesystem::remove(path);
    std::filesystem::remove(damagedPath);
}

} // namespace
} // namespace pelta::raster
