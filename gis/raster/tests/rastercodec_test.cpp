#include "gis/raster/rastercodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace pelta::raster {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes repeated(std::size_t n, std::uint8_t value) {
    return Bytes(n, value);
}

Bytes rle(const Bytes& input) {
    Bytes out;
    rleEncode(input, out);
    return out;
}

Bytes lzw(const Bytes& input) {
    LzwEncoder encoder;
    Bytes out;
    encoder.compress(input, out);
    return out;
}

Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(generator());
    return out;
}

// The byte table of both codings.
TEST(RasterCodec, BytesOfTheTable) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
    };
    const Case rleCases[] = {
        {"63 x 41", repeated(63, 0x41), {0xFF, 0x41}},
        {"64 x 41", repeated(64, 0x41), {0xFF, 0x41, 0x41}},
        {"130 x 41", repeated(130, 0x41), {0xFF, 0x41, 0xFF, 0x41, 0xC4, 0x41}},
        {"C5", {0xC5}, {0xC1, 0xC5}},
        {"10", {0x10}, {0x10}},
        {"10 10", {0x10, 0x10}, {0xC2, 0x10}},
    };
    for (const Case& c : rleCases)
        EXPECT_EQ(rle(c.input), c.expected) << c.name;

    Bytes out(4);
    std::size_t produced = 0;
    const Bytes items = {0xC3, 0x07, 0x41};
    EXPECT_EQ(rleDecode(items, out, produced), CodecStatus::Ok);
    EXPECT_EQ(out, (Bytes{0x07, 0x07, 0x07, 0x41}));
    EXPECT_EQ(produced, 4u);

    // 0x41, 257 and 0 in 9 bits each; the last three bits are not written.
    EXPECT_EQ(lzw({0x41}), (Bytes{0x41, 0x02, 0x02}));
}

// Reads codes least significant bit first, as a check apart from the decoder.
class BitReader {
public:
    explicit BitReader(const Bytes& bytes) : bytes_(bytes) {}
    int read(int width) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++position_)
            if (bytes_[position_ / 8] >> (position_ % 8) & 1)
                code |= 1 << i;
        return code;
    }

private:
    const Bytes& bytes_;
    std::size_t position_ = 0;
};

// Every code but the last defines one table entry, so code i is written with
// the width that entry 258 + i needs; the clear code after entry 4095 comes in
// 13 bits and the code after it in 9 again.
TEST(RasterCodec, ClearCodeAfterEntry4095) {
    const Bytes input = randomBytes(20000, 7);
    const Bytes stream = lzw(input);
    BitReader reader(stream);
    for (int i = 0; i < 4095 - 258 + 1; ++i) {
        const int next = 258 + i;
        const int width = next < 512 ? 9 : next < 1024 ? 10 : next < 2048 ? 11 : 12;
        ASSERT_LT(reader.read(width), next) << "code " << i;
    }
    EXPECT_EQ(reader.read(13), 256);
    EXPECT_LT(reader.read(9), 256); // a fresh table: a single byte
}

// A plain coder of the same format, a map for its table and one bit at a
// time for its packing, as a check apart from the encoder.
Bytes referenceLzw(const Bytes& input) {
    Bytes out;
    std::size_t bit = 0;
    auto put = [&](int code, int width) {
        for (int i = 0; i < width; ++i, ++bit) {
            if (bit % 8 == 0)
                out.push_back(0);
            if (code >> i & 1)
                out.back() |= static_cast<std::uint8_t>(1 << bit % 8);
        }
    };
    std::map<std::pair<int, int>, int> table;
    int next = 258, width = 9;
    int p = input[0];
    for (std::size_t i = 1; i < input.size(); ++i) {
        const int c = input[i];
        if (const auto found = table.find({p, c}); found != table.end()) {
            p = found->second;
            continue;
        }
        put(p, width);
        table[{p, c}] = next;
        if (next == 4095) {
            put(256, 13);
            table.clear();
            next = 258;
            width = 9;
        } else if (++next == 1 << width) {
            ++width;
        }
        p = c;
    }
    put(p, width);
    put(257, width);
    put(0, width);
    if (bit % 8 != 0)
        out.pop_back(); // the last partial byte is not written
    return out;
}

// One encoder codes block after block, as a conversion does: each stream is
// the reference's, whatever the blocks before it left in the table.
TEST(RasterCodec, OneEncoderForManyBlocksCodesEachAsTheReference) {
    Bytes structured(16384);
    for (std::size_t i = 0; i < structured.size(); ++i)
        structured[i] = static_cast<std::uint8_t>(i % 384 < 6 ? 0 : (i / 384) % 3 == 0 ? 0xFF : i % 7);
    const std::pair<const char*, Bytes> blocks[] = {
        {"random, past a clear code", randomBytes(20000, 5)},
        {"structured", structured},
        {"equal", repeated(49152, 0x5A)},
        {"random again", randomBytes(30000, 6)},
        {"structured again", structured},
        {"short", Bytes{1, 2, 1, 2, 1, 2}},
    };
    LzwEncoder encoder;
    for (const auto& [name, input] : blocks) {
        Bytes coded = {0xAB}; // appended after what the output holds
        encoder.compress(input, coded);
        const Bytes expected = referenceLzw(input);
        ASSERT_EQ(coded.size(), expected.size() + 1) << name;
        EXPECT_EQ(coded[0], 0xAB) << name;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), coded.begin() + 1)) << name;
    }
}

TEST(RasterCodec, RoundTrips) {
    // Blocks as the drawings hold them: 128 rows of 16, 64, 128 and 384 bytes.
    std::vector<std::pair<const char*, Bytes>> inputs;
    for (int rowBytes : {16, 64, 128, 384}) {
        Bytes block(128 * static_cast<std::size_t>(rowBytes), 0xFF);
        for (int r = 0; r < 128; ++r)
            for (int x = 0; x < rowBytes; ++x)
                if ((x * 3 + r) % 17 < 3 || r == 64)
                    block[r * rowBytes + x] = static_cast<std::uint8_t>(x ^ r);
        inputs.emplace_back("block", block);
    }
    inputs.emplace_back("49152 equal", repeated(49152, 0x5A));
    inputs.emplace_back("random", randomBytes(49152, 3));
    inputs.emplace_back("one byte", Bytes{0xC0});
    for (const auto& [name, input] : inputs) {
        const Bytes coded = lzw(input);
        Bytes out(input.size());
        std::size_t produced = 0;
        EXPECT_EQ(lzwDecode(coded, out, produced), CodecStatus::Ok) << name;
        EXPECT_EQ(produced, input.size()) << name;
        EXPECT_EQ(out, input) << name;
        EXPECT_LE(coded.size(), 2 * input.size() + 4) << name;

        const Bytes items = rle(input);
        Bytes back(input.size());
        EXPECT_EQ(rleDecode(items, back, produced), CodecStatus::Ok) << name;
        EXPECT_EQ(produced, input.size()) << name;
        EXPECT_EQ(back, input) << name;
        EXPECT_LE(items.size(), 2 * input.size()) << name;
    }
}

// Every truncation of a valid stream gives an error or the exact prefix of the
// data, never a byte more or a different one.
TEST(RasterCodec, TruncationsGiveErrorOrPrefix) {
    Bytes input = randomBytes(3000, 11);
    for (std::size_t i = 0; i < 1500; ++i)
        input.push_back(static_cast<std::uint8_t>(i / 100));
    const Bytes coded = lzw(input);
    const Bytes items = rle(input);
    for (int coding = 0; coding < 2; ++coding) {
        const Bytes& stream = coding == 0 ? coded : items;
        for (std::size_t cut = 0; cut < stream.size(); ++cut) {
            const Bytes part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
            Bytes out(input.size() + 64, 0xEE);
            std::size_t produced = 0;
            const CodecStatus status =
                coding == 0 ? lzwDecode(part, out, produced) : rleDecode(part, out, produced);
            ASSERT_LE(produced, input.size()) << coding << " cut " << cut;
            ASSERT_TRUE(
                std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced), input.begin()))
                << coding << " cut " << cut;
            ASSERT_EQ(out[produced], 0xEE) << coding << " cut " << cut;
            if (coding == 0 && status == CodecStatus::Ok) {
                ASSERT_EQ(produced, input.size()) << "an LZW stream ends only at its end code";
            }
        }
    }
}

// The decoder that copies whole pieces into the slack after the output gives
// the careful decoder's status and bytes on valid, cut and damaged streams,
// and writes nothing past the slack.
TEST(RasterCodec, DecoderWithSlackAgreesWithTheCarefulOne) {
    std::vector<std::pair<std::string, Bytes>> streams;
    Bytes runs;
    for (int i = 0; i < 300; ++i)
        runs.insert(runs.end(), static_cast<std::size_t>(i % 97 + 1), static_cast<std::uint8_t>(i % 5));
    const Bytes inputs[] = {randomBytes(20000, 9), runs, repeated(49152, 0xF5), Bytes{7}};
    for (const Bytes& input : inputs)
        streams.emplace_back("valid " + std::to_string(input.size()), lzw(input));
    const Bytes cutFrom = lzw(runs);
    for (std::size_t cut = 0; cut < cutFrom.size(); cut += 3)
        streams.emplace_back("cut at " + std::to_string(cut),
                             Bytes(cutFrom.begin(), cutFrom.begin() + static_cast<std::ptrdiff_t>(cut)));
    for (unsigned seed = 0; seed < 50; ++seed) {
        Bytes damaged = cutFrom;
        std::mt19937 generator(seed);
        for (int k = 0; k < 3; ++k)
            damaged[generator() % damaged.size()] ^= static_cast<std::uint8_t>(1 + generator() % 255);
        streams.emplace_back("damaged " + std::to_string(seed), damaged);
    }
    constexpr std::size_t kGuard = 16;
    for (const auto& [name, stream] : streams) {
        for (std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{20000}, std::size_t{49152}}) {
            Bytes careful(size, 0xEE);
            std::size_t carefulProduced = 0;
            const CodecStatus expected = lzwDecode(stream, careful, carefulProduced);
            // Only the bytes needed are sure to be written, but the stream
            // is checked to its end all the same.
            for (std::size_t needed : {std::size_t{0}, std::size_t{1}, std::size_t{99}, size / 2, size - 1,
                                       size, std::size_t{SIZE_MAX}}) {
                const std::string what =
                    name + ", " + std::to_string(size) + " bytes, " + std::to_string(needed) + " needed";
                Bytes fast(size + kLzwSlack + kGuard, 0xEE);
                std::size_t fastProduced = 0;
                const CodecStatus status =
                    lzwDecodeWithSlack(stream, std::span(fast.data(), size), fastProduced, needed);
                ASSERT_EQ(status, expected) << what;
                ASSERT_EQ(fastProduced, carefulProduced) << what;
                const auto sure = static_cast<std::ptrdiff_t>(std::min(needed, carefulProduced));
                ASSERT_TRUE(std::equal(careful.begin(), careful.begin() + sure, fast.begin())) << what;
                ASSERT_TRUE(std::all_of(fast.end() - kGuard, fast.end(), [](std::uint8_t b) {
                    return b == 0xEE;
                })) << what;
            }
        }
    }
}

// Codes that name the entry they make themselves (a run of one byte), placed
// by random bytes before them at and around each entry where the codes take
// a bit more and the one after which the table starts again: both decoders
// give back the input, and so do streams of runs and random bytes by turns
// over several tables.
TEST(RasterCodec, CodesNamingTheirOwnEntryAcrossWidthChangesAndClearCodes) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    // Random bytes make about one entry each while the table is young.
    for (int boundary : {511, 1023, 2047, 4095}) {
        for (int before = boundary - 258 - 48; before <= boundary - 258 + 8; before += 2) {
            Bytes input = randomBytes(static_cast<std::size_t>(before), static_cast<unsigned>(before));
            input.insert(input.end(), 300, static_cast<std::uint8_t>(before));
            const Bytes tail = randomBytes(40, 1);
            input.insert(input.end(), tail.begin(), tail.end());
            inputs.emplace_back("run after " + std::to_string(before) + " random bytes", input);
        }
    }
    Bytes turns;
    for (unsigned k = 0; turns.size() < 60000; ++k) {
        const Bytes noise = randomBytes(700 + 37 * (k % 11), k);
        turns.insert(turns.end(), noise.begin(), noise.end());
        turns.insert(turns.end(), 200 + 91 * (k % 7), static_cast<std::uint8_t>(k));
    }
    inputs.emplace_back("runs and random bytes by turns", turns);
    for (const auto& [name, input] : inputs) {
        const Bytes coded = lzw(input);
        Bytes careful(input.size());
        Bytes fast(input.size() + kLzwSlack);
        std::size_t carefulProduced = 0, fastProduced = 0;
        ASSERT_EQ(lzwDecode(coded, careful, carefulProduced), CodecStatus::Ok) << name;
        ASSERT_EQ(lzwDecodeWithSlack(coded, std::span(fast.data(), input.size()), fastProduced),
                  CodecStatus::Ok)
            << name;
        ASSERT_EQ(carefulProduced, input.size()) << name;
        ASSERT_EQ(fastProduced, input.size()) << name;
        ASSERT_EQ(careful, input) << name;
        ASSERT_TRUE(std::equal(input.begin(), input.end(), fast.begin())) << name;
    }
}

TEST(RasterCodec, DamagedInputIsAnError) {
    std::size_t produced = 0;
    Bytes out(8);
    // A count item cut off at the end, and more bytes than the output holds.
    EXPECT_EQ(rleDecode(Bytes{0x41, 0xC3}, out, produced), CodecStatus::TruncatedItem);
    EXPECT_EQ(rleDecode(Bytes{0xC9, 0x41}, out, produced), CodecStatus::OutputOverrun);
    // Code 300 before any entry is defined (0x41, then 300, 9 bits each).
    const Bytes bad = {0x41, 0x58, 0x02, 0x04, 0x08};
    EXPECT_EQ(lzwDecode(bad, out, produced), CodecStatus::BadCode);
    // A stream of 64 bytes into 8.
    const Bytes big = lzw(repeated(64, 1));
    EXPECT_EQ(lzwDecode(big, out, produced), CodecStatus::OutputOverrun);
    EXPECT_LE(produced, out.size());
    EXPECT_EQ(lzwDecode(Bytes{}, out, produced), CodecStatus::NoEndCode);
}

} // namespace
} // namespace pelta::raster
