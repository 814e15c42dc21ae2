// libFuzzer target of the raster readers: the first byte chooses the run-length
// or LZW decoder, the block or plane raster file reader, or the GIF reader;
// the rest is their input.
#include "gis/raster/gifreader.h"
#include "gis/raster/rastercodec.h"
#include "gis/raster/rasterfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace pelta::raster;

namespace {

// The bytes as a file the readers open by path.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) {
        fd_ = memfd_create("raster_fuzz", 0);
        if (fd_ >= 0 && size > 0 && write(fd_, data, size) != static_cast<ssize_t>(size)) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0)
            close(fd_);
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

void readPlan(const std::uint8_t* data, std::size_t size, int t) {
    MemoryFile file(data, size);
    if (!file.ok())
        return;
    std::string error;
    auto plan = RasterPlan::open(file.path(), error);
    if (!plan)
        return;
    int cells = 0;
    for (int row = -1; row <= plan->down() && cells < 64; ++row)
        for (int column = -1; column <= plan->across() && cells < 64; ++column, ++cells) {
            std::string status;
            const PixelBlock cell = plan->readCell(column, row, t, &status);
            if (cell.data.size() < static_cast<std::size_t>(cell.rowBytes) * cell.pixels)
                __builtin_trap();
            // The words of the same cell, into a buffer the cell fills.
            static const std::vector<std::uint32_t> colours(256, 0xFF000000u);
            const auto side = static_cast<std::size_t>(plan->cellPixels() / t);
            std::vector<std::uint32_t> pixels(side * side);
            plan->readCellPixels(column, row, t, &status, colours.data(), pixels.data(), side);
        }
}

void readGif(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file)
        return;
    try {
        GifReader gif(file);
        gif.open();
        if (static_cast<long long>(gif.width()) * gif.height() <= (1 << 22))
            for (int y = 0; y < gif.height(); ++y)
                gif.nextRow();
    } catch (const GifError&) {
    }
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int choice = data[0] % 8;
    const std::uint8_t* input = data + 1;
    const std::size_t length = size - 1;
    std::vector<std::uint8_t> out(128 * 384);
    std::size_t produced = 0;
    switch (choice) {
    case 0:
        rleDecode({input, length}, out, produced);
        break;
    case 1: {
        // The faster decoder writes at most its slack past the block (the
        // buffer ends there) and agrees with the careful one, on all the
        // bytes or on those it is asked to write at least.
        const CodecStatus status = lzwDecode({input, length}, out, produced);
        std::vector<std::uint8_t> slack(out.size() + kLzwSlack);
        const std::size_t needed = data[0] / 8 % 2 == 0 ? SIZE_MAX : (data[0] / 16) * out.size() / 16;
        std::size_t fastProduced = 0;
        if (lzwDecodeWithSlack({input, length}, std::span(slack.data(), out.size()), fastProduced, needed) !=
                status ||
            fastProduced != produced ||
            !std::equal(out.begin(), out.begin() + std::min(produced, needed), slack.begin()))
            __builtin_trap();
        break;
    }
    case 2:
    case 3: {
        // A block raster file: the magic is forced, the rest as given.
        std::vector<std::uint8_t> bytes(input, input + length);
        if (bytes.size() >= 2) {
            bytes[0] = choice == 2 ? 0xD4 : 0xD5;
            bytes[1] = 0xB8;
        }
        readPlan(bytes.data(), bytes.size(), 1 << (data[0] / 8 % 4));
        break;
    }
    case 4:
    case 5:
        // A plane raster file (any other magic).
        if (length >= 2 && input[1] == 0xB8 && (input[0] == 0xD4 || input[0] == 0xD5))
            break;
        readPlan(input, length, 1 << (data[0] / 8 % 4));
        break;
    default:
        readGif(input, length);
        break;
    }
    if (produced > out.size())
        __builtin_trap();
    return 0;
}

#ifdef RASTER_FUZZ_SEEDS
// Writes seeds for each reader into the folder given: codec streams, the
// converters' output of a small picture and a small GIF.
#include "gis/raster/rasterconvert.h"

#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2)
        return 1;
    const std::string folder = argv[1];
    auto save = [&](const std::string& name, std::uint8_t selector, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.put(static_cast<char>(selector));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    std::vector<std::uint8_t> block(128 * 128);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i % 131 < 5 ? i : 255);
    std::vector<std::uint8_t> coded;
    rleEncode(block, coded);
    save("rle", 0, coded);
    coded.clear();
    LzwEncoder encoder;
    encoder.compress(block, coded);
    save("lzw", 1, coded);
    const std::string grf = folder + "/picture.tmp";
    std::FILE* file = std::fopen(grf.c_str(), "wb");
    RasterWriter writer(file, kTopDownMagic, 200, 150, 8, 256, 0);
    for (int r = 0; r < 128; ++r)
        for (std::size_t x = 0; x < writer.stripRowBytes(); ++x)
            writer.stripRow(r)[x] = static_cast<std::uint8_t>(x * r);
    writer.writeStrip();
    writer.writeStrip();
    writer.finish({});
    std::fclose(file);
    std::ifstream in(grf, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(grf.c_str());
    save("grf", 3, bytes);
    for (int i = 2; i < argc; ++i) {
        std::ifstream extra(argv[i], std::ios::binary);
        std::vector<std::uint8_t> content((std::istreambuf_iterator<char>(extra)), {});
        const std::string name = argv[i];
        const bool gif = name.size() > 4 && name.substr(name.size() - 4) == ".gif";
        save("extra" + std::to_string(i), gif ? 6 : 4, content);
    }
    return 0;
}
#endif
