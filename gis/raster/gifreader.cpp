/*
 * Turns the first image of a GIF stream into rows of colour indices. open() walks the blocks up to
 * the image data and prepares the LZW tables, so it must run before nextRow(). Pixels are then
 * pulled on demand: nextRow() asks decode(), which takes codes from readCode(), which takes bytes
 * from nextDataByte(). The decoder's state stays in the members between calls, so a row may end in
 * the middle of a string.
 */
#include "gis/raster/gifreader.h"

#include <algorithm>
#include <cstring>

namespace pelta::raster {

GifError::GifError(int code, const std::string& reason) : std::runtime_error(reason), code_(code) {}

int GifReader::readByte() {
    const int c = std::fgetc(file_);
    if (c == EOF)
        throw GifError(1, "файл кончился раньше рисунка");
    return c;
}

void GifReader::readExact(std::uint8_t* bytes, std::size_t size, const char* what) {
    if (std::fread(bytes, 1, size, file_) != size)
        throw GifError(1, what);
}

void GifReader::readColourTable(int entries) {
    readExact(colours_.data(), static_cast<std::size_t>(entries) * 3, "короткая таблица цветов");
    colourCount_ = entries;
}

void GifReader::skipSubBlocks() {
    // Seeking past the end of a file can succeed; a cut block then shows at the next size byte.
    for (int size = readByte(); size != 0; size = readByte())
        if (std::fseek(file_, size, SEEK_CUR) != 0)
            throw GifError(1, "короткий блок данных");
}

void GifReader::open() {
    std::uint8_t signature[6];
    if (std::fread(signature, 1, 6, file_) != 6 || std::memcmp(signature, "GIF", 3) != 0)
        throw GifError(4, "файл не GIF");
    std::uint8_t screen[7];
    readExact(screen, 7, "короткий дескриптор экрана");
    // The largest size field, 7, gives 2 << 7 = 256 entries, whose 768 bytes just fill colours_.
    if (screen[4] & 0x80)
        readColourTable(2 << (screen[4] & 7));
    for (;;) {
        const int block = readByte();
        if (block == ';')
            throw GifError(5, "в файле нет рисунка");
        if (block == '!') {
            readByte();
            skipSubBlocks();
            continue;
        }
        if (block != ',')
            continue;
        std::uint8_t image[9];
        readExact(image, 9, "короткий дескриптор рисунка");
        width_ = image[4] | image[5] << 8;
        height_ = image[6] | image[7] << 8;
        interlaced_ = (image[8] & 0x40) != 0;
        if (image[8] & 0x80)
            readColourTable(2 << (image[8] & 7));
        codeSize_ = readByte();
        // Codes start one bit wider than this, so 11 is the most that keeps them within 12 bits
        // and the 4096 table entries.
        if (codeSize_ <= 1 || codeSize_ >= 12)
            throw GifError(6, "неверная ширина кода LZW");
        break;
    }
    prefix_.assign(4096, 0);
    suffix_.assign(4096, 0);
    stack_.assign(4097, 0);
    clear_ = 1 << codeSize_;
    end_ = clear_ + 1;
    resetCodes();
    row_.assign(static_cast<std::size_t>(width_) + 1, 0);
}

void GifReader::resetCodes() {
    width_bits_ = codeSize_ + 1;
    // Old entries stay in the tables but are not followed, as decode() looks up only codes below
    // next_.
    next_ = clear_ + 2;
    limit_ = 1 << width_bits_;
    previous_ = -1;
}

int GifReader::nextDataByte() {
    if (dataEnded_)
        return -1;
    if (blockLeft_ == 0) {
        blockLeft_ = readByte();
        if (blockLeft_ == 0) {
            dataEnded_ = true;
            return -1;
        }
    }
    --blockLeft_;
    const int c = std::fgetc(file_);
    if (c == EOF)
        throw GifError(1, "короткий блок данных");
    return c;
}

int GifReader::readCode() {
    while (bitCount_ < width_bits_) {
        const int byte = nextDataByte();
        if (byte < 0)
            return -1;
        bitBuffer_ |= static_cast<std::uint32_t>(byte) << bitCount_;
        bitCount_ += 8;
    }
    // Codes are packed from the low bit: at 9 bits, bytes 0x00 0x03 give 0x300 & 0x1FF = 256 and
    // leave 7 bits holding 1.
    const int code = static_cast<int>(bitBuffer_ & ((1u << width_bits_) - 1));
    bitBuffer_ >>= width_bits_;
    bitCount_ -= width_bits_;
    return code;
}

void GifReader::decode(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // Pending bytes go out before the end of data is looked at, so the last string is not
        // lost.
        if (stackTop_ > 0) {
            out[done++] = stack_[--stackTop_];
            continue;
        }
        if (dataEnded_) {
            std::fill(out + done, out + count, 0);
            return;
        }
        int code = readCode();
        if (code < 0 || code == end_) {
            if (!dataEnded_) {
                // The rest of the data is skipped; every further pixel is 0.
                if (blockLeft_ > 0 && std::fseek(file_, blockLeft_, SEEK_CUR) != 0)
                    throw GifError(1, "короткий блок данных");
                blockLeft_ = 0;
                skipSubBlocks();
                dataEnded_ = true;
            }
            continue;
        }
        if (code == clear_) {
            resetCodes();
            continue;
        }
        // The first code after a reset has no predecessor, so it adds no table entry and must be a
        // plain index.
        if (previous_ < 0) {
            if (code > clear_)
                code = 0;
            first_ = static_cast<std::uint8_t>(code);
            stack_[stackTop_++] = first_;
            previous_ = code;
            continue;
        }
        const int incoming = code;
        if (code >= next_) {
            // The previous string followed by its own first byte.
            stack_[stackTop_++] = first_;
            code = previous_;
        }
        // The chain runs from the last byte to the first, and the stack turns it round. Each
        // prefix is smaller than its entry, so the walk ends.
        while (code > end_) {
            stack_[stackTop_++] = suffix_[code];
            code = prefix_[code];
        }
        first_ = static_cast<std::uint8_t>(code);
        stack_[stackTop_++] = first_;
        if (next_ < 4096) {
            prefix_[next_] = static_cast<std::uint16_t>(previous_);
            suffix_[next_] = first_;
            ++next_;
            // At 9 bits, adding entry 511 makes next_ 512, and the next code is read with 10 bits.
            if (next_ >= limit_ && width_bits_ < 12) {
                ++width_bits_;
                limit_ <<= 1;
            }
        }
        // With next_ 258 before the addition, code 258 now names a real entry and is kept; 300
        // names none and becomes 0.
        previous_ = incoming > next_ - 1 ? 0 : incoming;
    }
}

// The pointer is to row_, which the next call overwrites.
const std::uint8_t* GifReader::nextRow() {
    if (!interlaced_) {
        decode(row_.data(), static_cast<std::size_t>(width_));
        return row_.data();
    }
    const std::size_t w = static_cast<std::size_t>(width_);
    const int h = height_;
    if (w == 0 || h <= 0)
        return row_.data();
    if (image_.empty()) {
        // Interlaced rows come in four passes: the whole picture is decoded at once.
        if (w * static_cast<std::size_t>(h) > kLargestInterlacedPicture)
            throw GifError(7, "чередующийся рисунок " + std::to_string(w) + " × " + std::to_string(h) +
                                  " точек больше " + std::to_string(kLargestInterlacedPicture >> 20) + " МБ");
        image_.resize(w * static_cast<std::size_t>(h));
        decode(image_.data(), image_.size());
    }
    // Calls past the last row give that row again.
    const int k = std::min(rowsReturned_++, h - 1);
    int stored = 0;
    // Each pass is stored after the rows of the earlier ones: with h = 10 the passes hold 2, 1, 2
    // and 5 rows, so row 5 is stored at 2 + 2 + 1 + 2 = 7.
    if (k % 8 == 0)
        stored = k / 8;
    else if (k % 8 == 4)
        stored = k / 8 + (h + 7) / 8;
    else if (k % 4 == 2)
        stored = k / 4 + (h + 7) / 8 + (h + 3) / 8;
    else
        stored = k / 2 + (h + 7) / 8 + (h + 3) / 8 + (h + 1) / 4;
    std::memcpy(row_.data(), image_.data() + static_cast<std::size_t>(stored) * w, w);
    return row_.data();
}

} // namespace pelta::raster
