#pragma once
// Layout of one 2048-byte page of a store file: chunks packed upward from
// offset 0, the slot directory growing down from offset 2024, 14 unused bytes
// and a 10-byte trailer at 2038. All fields little-endian.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pelta::store {

class StorePage {
public:
    static constexpr int Size = 2048;
    static constexpr int DirectoryEnd = 2024; // slot i's entry is the u16 at 2024 - 2i
    static constexpr int TrailerOffset = 2038;
    static constexpr int MaxSlots = 511;
    static constexpr int MaxData = 2018;                  // largest record a page can hold
    static constexpr std::uint16_t SlotNoChunk = 0xFFF0;  // slot in use while a record is placed
    static constexpr std::uint16_t SlotFree = 0xF000;     // | next free slot
    static constexpr std::uint16_t ChunkForward = 0x8000; // data hold the handle of the moved record
    static constexpr std::uint16_t ChunkMark = 0x4000;    // compaction mark, never in a file
    static constexpr std::uint16_t ChunkLength = 0x0FFF;

    struct Trailer {
        std::uint16_t live = 0;      // live records
        std::uint16_t slots = 0;     // slot count n
        std::uint16_t firstFree = 0; // head of the free-slot list, 0 none
        std::uint16_t chunkEnd = 0;  // first free byte of the chunk area
        std::uint16_t freeBytes = 0;
    };

    explicit StorePage(std::span<std::uint8_t, Size> data) : data_(data) {}

    // Stored size of a chunk with `length` data bytes: even, at least 4, plus the header.
    static int storedSize(int length);

    // Empty page: trailer zero except free bytes 2024; every other byte zero.
    void format();

    Trailer trailer() const;
    void setTrailer(const Trailer& t);

    std::uint16_t slotEntry(int slot) const;
    void setSlotEntry(int slot, std::uint16_t value);
    static bool isFreeEntry(std::uint16_t v) { return v != SlotNoChunk && (v & 0xF000) == SlotFree; }
    static bool isChunkEntry(std::uint16_t v) { return v < Size; }

    // Raises ErrBadSlot unless the trailer, the directory and every chunk lie
    // inside their areas without overlapping. `where` names the page in messages.
    void verifyGeometry(const std::string& where) const;

    // Slides the live chunks down over the holes, recomputes the free bytes
    // (ErrFreeMismatch when they differ from the trailer) and rebuilds the
    // free-slot list in ascending order, so it starts with the highest free slot.
    void compact(const std::string& where);

    std::span<std::uint8_t, Size> bytes() const { return data_; }

private:
    std::span<std::uint8_t, Size> data_;
};

} // namespace pelta::store
