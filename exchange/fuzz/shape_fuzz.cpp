// libFuzzer target of the shapefile reader: the input is split into the
// .shp, .shx and .dbf of one triple (two 16-bit little-endian lengths first),
// written to a private folder and read record by record.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "exchange/shapefile.h"

namespace {

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    static const std::string folder = [] {
        char pattern[] = "/tmp/shape_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    const std::size_t shpSize = std::min<std::size_t>(size - 4, data[0] | (data[1] << 8));
    const std::size_t shxSize = std::min<std::size_t>(size - 4 - shpSize, data[2] | (data[3] << 8));
    const std::uint8_t* at = data + 4;
    const std::string base = folder + "/f";
    writeFile(base + ".shp", at, shpSize);
    writeFile(base + ".shx", at + shpSize, shxSize);
    writeFile(base + ".dbf", at + shpSize + shxSize, size - 4 - shpSize - shxSize);
    try {
        pelta::exchange::CShapeReader reader(base + ".shp");
        for (bool more = reader.ReadFirst(); more; more = reader.ReadCurrent()) {
            pelta::dbaccess::MapShape shape;
            double a, b, c, d;
            reader.GetPolyline(a, b, c, d, shape);
            reader.GetPoint(a, b, c, d);
        }
    } catch (const pelta::exchange::ShapeFileError&) {
    }
    return 0;
}
