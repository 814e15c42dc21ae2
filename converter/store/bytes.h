/*
 * Converts integers to and from a fixed byte order one byte at a time, so neither the host's byte
 * order nor the alignment of a field matters. The unsigned functions check and shift; the signed
 * ones delegate to them and keep the bit pattern. The check precedes the first byte touched, so a
 * refused write leaves the block unchanged.
 */
#pragma once
// Little-endian fields inside a byte block. Every access is checked against the
// block's size; a field outside it raises ErrBadSlot, so a damaged length read
// from a file can never reach memory outside the block.

#include "converter/store/storeerror.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pelta::store {

inline void checkField(std::size_t size, std::size_t offset, std::size_t width) {
    // Subtracting after the first test avoids offset + width, which could wrap round for a huge
    // offset. In a block of 10 bytes, offset 8 with width 4 fails as 4 > 2, while offset 10 with
    // width 0 passes.
    if (offset > size || width > size - offset)
        raise(ErrBadSlot, "field at " + std::to_string(offset) + " (" + std::to_string(width) +
                              " bytes) outside a block of " + std::to_string(size) + " bytes");
}

inline std::uint16_t getU16(std::span<const std::uint8_t> b, std::size_t offset) {
    checkField(b.size(), offset, 2);
    return static_cast<std::uint16_t>(b[offset] | (b[offset + 1] << 8));
}

inline std::int16_t getI16(std::span<const std::uint8_t> b, std::size_t offset) {
    // The bytes FE FF give 0xFFFE, which becomes -2.
    return static_cast<std::int16_t>(getU16(b, offset));
}

inline std::uint32_t getU32(std::span<const std::uint8_t> b, std::size_t offset) {
    checkField(b.size(), offset, 4);
    // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<std::uint32_t>(b[offset]) | (static_cast<std::uint32_t>(b[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(b[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

inline std::int32_t getI32(std::span<const std::uint8_t> b, std::size_t offset) {
    return static_cast<std::int32_t>(getU32(b, offset));
}

inline void putU16(std::span<std::uint8_t> b, std::size_t offset, std::uint16_t v) {
    checkField(b.size(), offset, 2);
    b[offset] = static_cast<std::uint8_t>(v & 0xFF);
    b[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putI16(std::span<std::uint8_t> b, std::size_t offset, std::int16_t v) {
    putU16(b, offset, static_cast<std::uint16_t>(v));
}

inline void putU32(std::span<std::uint8_t> b, std::size_t offset, std::uint32_t v) {
    checkField(b.size(), offset, 4);
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

inline void putI32(std::span<std::uint8_t> b, std::size_t offset, std::int32_t v) {
    putU32(b, offset, static_cast<std::uint32_t>(v));
}

// Checked sub-block [offset, offset + width).
inline std::span<const std::uint8_t> subBlock(std::span<const std::uint8_t> b, std::size_t offset,
                                              std::size_t width) {
    checkField(b.size(), offset, width);
    return b.subspan(offset, width);
}

// The result is a view, not a copy: writing through it changes the block, and it is valid only as
// long as the block's storage.
inline std::span<std::uint8_t> subBlock(std::span<std::uint8_t> b, std::size_t offset, std::size_t width) {
    checkField(b.size(), offset, width);
    return b.subspan(offset, width);
}

} // namespace pelta::store
