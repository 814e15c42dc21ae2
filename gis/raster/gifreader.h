#pragma once
// Reads a GIF file's first image row by row from the top: the screen and image
// descriptors, the colour table (a local one replaces the global one) and the
// LZW-coded pixels, interlaced or not. Damaged pixel data end in pixels of 0;
// a damaged file structure raises a GifError with its code.

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelta::raster {

class GifError : public std::runtime_error {
public:
    // 1 end of file or a short block, 4 not a GIF, 5 the trailer before any
    // image, 6 an LZW code size out of range, 7 an interlaced image larger
    // than kLargestInterlacedPicture.
    GifError(int code, const std::string& reason);
    int code() const { return code_; }

private:
    int code_;
};

// Bytes an interlaced image may take: its rows come in four passes, so it is
// decoded whole before its first row is given.
inline constexpr std::size_t kLargestInterlacedPicture = std::size_t{256} << 20;

class GifReader {
public:
    explicit GifReader(std::FILE* file) : file_(file) {}
    // Reads up to the first image's pixel data.
    void open();

    int width() const { return width_; }
    int height() const { return height_; }
    bool interlaced() const { return interlaced_; }
    // Entries of the colour table in use (0 when the file has none) and their
    // red, green, blue triples.
    int colourCount() const { return colourCount_; }
    const std::array<std::uint8_t, 768>& colours() const { return colours_; }

    // The next row from the top, one index byte per pixel.
    const std::uint8_t* nextRow();

private:
    int readByte();
    void readExact(std::uint8_t* bytes, std::size_t size, const char* what);
    void readColourTable(int entries);
    void skipSubBlocks();
    int nextDataByte();
    int readCode();
    void resetCodes();
    void decode(std::uint8_t* out, std::size_t count);

    std::FILE* file_;
    int width_ = 0, height_ = 0;
    bool interlaced_ = false;
    int colourCount_ = 0;
    std::array<std::uint8_t, 768> colours_{};

    // LZW state.
    int codeSize_ = 0, clear_ = 0, end_ = 0, width_bits_ = 0, next_ = 0, limit_ = 0;
    int previous_ = -1;
    std::uint8_t first_ = 0;
    std::uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    int blockLeft_ = 0;
    bool dataEnded_ = false;
    std::vector<std::uint16_t> prefix_;
    std::vector<std::uint8_t> suffix_;
    std::vector<std::uint8_t> stack_;
    int stackTop_ = 0;

    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> image_; // an interlaced image, in file order
    int rowsReturned_ = 0;
};

} // namespace pelta::raster
