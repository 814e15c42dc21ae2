// libFuzzer target of the DXF reader: any bytes as a DXF file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "exchange/dxfreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // An empty input still opens: a length of 1 covers the string's terminating zero, so the
    // reader gets one zero byte instead of a zero-length buffer, which fmemopen may refuse.
    std::FILE* file = fmemopen(bytes.data(), bytes.size() ? bytes.size() : 1, "rb");
    if (!file)
        return 0;
    pelta::exchange::DxfDrawing drawing;
    drawing.poolLimit = 1 << 16;
    std::string error;
    pelta::exchange::dxfReadFile(file, "fuzz.dxf", drawing, error);
    std::fclose(file);
    double a, b, c, d;
    // The view and the text decoding run whatever the read returned.
    pelta::exchange::dxfSetView(drawing, a, b, c, d);
    for (const pelta::exchange::DxfEntity& e : drawing.entities)
        if (!e.text.empty())
            (void)pelta::exchange::dxfDecodeText(drawing, e.text);
    return 0;
}
