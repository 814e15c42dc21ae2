/*
 * Reads, checks and repacks a page directly in the caller's 2048 bytes; no state is kept beside
 * them, so each call decodes the trailer and directory anew. A page from disk should pass
 * verifyGeometry before compact, which follows slot offsets and chunk lengths without checking
 * them first. Trailer changes are made on a copy and reach the page only through setTrailer.
 */
#include "converter/store/storepage.h"

#include "converter/store/bytes.h"
#include "converter/store/storeerror.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pelta::store {

namespace {

struct LiveChunk {
    int slot;
    int offset;
    int stored;
};

} // namespace

// Length 5 rounds to 6 and takes 8 bytes with its header; length 0 still takes 6. The minimum of 4
// data bytes lets any chunk be turned into a forward, whose handle needs four, without growing.
int StorePage::storedSize(int length) {
    int even = (length + 1) & ~1;
    if (even < 4)
        even = 4;
    return even + 2;
}

void StorePage::format() {
    std::fill(data_.begin(), data_.end(), 0);
    Trailer t;
    t.freeBytes = DirectoryEnd;
    setTrailer(t);
}

StorePage::Trailer StorePage::trailer() const {
    Trailer t;
    t.live = getU16(data_, TrailerOffset);
    t.slots = getU16(data_, TrailerOffset + 2);
    t.firstFree = getU16(data_, TrailerOffset + 4);
    t.chunkEnd = getU16(data_, TrailerOffset + 6);
    t.freeBytes = getU16(data_, TrailerOffset + 8);
    return t;
}

void StorePage::setTrailer(const Trailer& t) {
    putU16(data_, TrailerOffset, t.live);
    putU16(data_, TrailerOffset + 2, t.slots);
    putU16(data_, TrailerOffset + 4, t.firstFree);
    putU16(data_, TrailerOffset + 6, t.chunkEnd);
    putU16(data_, TrailerOffset + 8, t.freeBytes);
}

// Slots count from 1: slot 1 is at 2022, slot 511 at 1002. The range check keeps the computed
// offset inside the page.
std::uint16_t StorePage::slotEntry(int slot) const {
    if (slot < 1 || slot > MaxSlots)
        raise(ErrBadSlot, "slot " + std::to_string(slot) + " outside the directory");
    return getU16(data_, static_cast<std::size_t>(DirectoryEnd - 2 * slot));
}

void StorePage::setSlotEntry(int slot, std::uint16_t value) {
    if (slot < 1 || slot > MaxSlots)
        raise(ErrBadSlot, "slot " + std::to_string(slot) + " outside the directory");
    putU16(data_, static_cast<std::size_t>(DirectoryEnd - 2 * slot), value);
}

void StorePage::verifyGeometry(const std::string& where) const {
    const Trailer t = trailer();
    auto fail = [&](const std::string& what) { raise(ErrBadSlot, "damaged page " + where + ": " + what); };
    if (t.slots > MaxSlots)
        fail("slot count " + std::to_string(t.slots));
    // Three slots put the directory start at 2018; neither the chunk area nor the free byte count
    // may exceed it.
    const int directoryStart = DirectoryEnd - 2 * t.slots;
    if (t.chunkEnd > directoryStart || (t.chunkEnd & 1))
        fail("chunk area end " + std::to_string(t.chunkEnd) + " with " + std::to_string(t.slots) + " slots");
    if (t.freeBytes > directoryStart)
        fail("free bytes " + std::to_string(t.freeBytes));
    if (t.firstFree > t.slots)
        fail("first free slot " + std::to_string(t.firstFree));
    std::vector<LiveChunk> chunks;
    for (int s = 1; s <= t.slots; ++s) {
        const std::uint16_t v = slotEntry(s);
        if (isChunkEntry(v)) {
            // The two header bytes must lie inside the chunk area before they are read on the next
            // step.
            if ((v & 1) || v + 2 > t.chunkEnd)
                fail("slot " + std::to_string(s) + " chunk offset " + std::to_string(v));
            const std::uint16_t header = getU16(data_, v);
            const int length = header & ChunkLength;
            if (length > MaxData || (header & ChunkMark) || ((header & ChunkForward) && length < 4))
                fail("slot " + std::to_string(s) + " chunk header " + std::to_string(header));
            const int stored = storedSize(length);
            if (v + stored > t.chunkEnd)
                fail("slot " + std::to_string(s) + " chunk runs past the chunk area");
            chunks.push_back({s, v, stored});
        } else if (v == SlotNoChunk) {
            // A reserved slot is valid without a chunk, so there is nothing to measure.
            continue;
        } else if (isFreeEntry(v)) {
            if ((v & 0x0FFF) > t.slots)
                fail("slot " + std::to_string(s) + " free-list link " + std::to_string(v & 0x0FFF));
        } else {
            fail("slot " + std::to_string(s) + " entry " + std::to_string(v));
        }
    }
    // Once sorted by offset, comparing neighbours is enough to prove all chunks disjoint. Two
    // slots naming the same offset fail too, as a chunk takes at least 6 bytes.
    std::sort(chunks.begin(), chunks.end(),
              [](const LiveChunk& a, const LiveChunk& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < chunks.size(); ++i)
        if (chunks[i - 1].offset + chunks[i - 1].stored > chunks[i].offset)
            fail("chunks of slots " + std::to_string(chunks[i - 1].slot) + " and " +
                 std::to_string(chunks[i].slot) + " overlap");
}

void StorePage::compact(const std::string& where) {
    Trailer t = trailer();
    std::vector<LiveChunk> chunks;
    for (int s = 1; s <= t.slots; ++s) {
        const std::uint16_t v = slotEntry(s);
        if (isChunkEntry(v)) {
            const int length = getU16(data_, v) & ChunkLength;
            chunks.push_back({s, v, storedSize(length)});
        }
    }
    // Chunks must move in offset order: each then lands at or below its old place and cannot cover
    // one that has yet to move.
    std::sort(chunks.begin(), chunks.end(),
              [](const LiveChunk& a, const LiveChunk& b) { return a.offset < b.offset; });
    const int directoryStart = DirectoryEnd - 2 * t.slots;
    int end = 0;
    int sum = 0;
    for (const LiveChunk& c : chunks) {
        if (c.offset < end || c.offset + c.stored > directoryStart)
            raise(ErrFreeMismatch, "page " + where + ": chunks overlap or run into the directory");
        // A chunk may slide by less than its own size, so source and target can overlap, which
        // memmove allows.
        if (c.offset != end)
            std::memmove(data_.data() + end, data_.data() + c.offset, static_cast<std::size_t>(c.stored));
        setSlotEntry(c.slot, static_cast<std::uint16_t>(end));
        end += c.stored;
        sum += c.stored;
    }
    // Two slots with chunks of 8 and 6 stored bytes leave 2020 - 14 = 2006. The comparison comes
    // after the chunks have moved, so when it raises, the page bytes may already differ from
    // before the call.
    const int recomputed = directoryStart - sum;
    if (recomputed != t.freeBytes)
        raise(ErrFreeMismatch, "page " + where + ": free bytes " + std::to_string(t.freeBytes) +
                                   ", contents leave " + std::to_string(recomputed));
    t.chunkEnd = static_cast<std::uint16_t>(end);
    std::uint16_t head = 0;
    for (int s = 1; s <= t.slots; ++s) {
        // Each free slot links to the free one below it: with 2 and 5 free, slot 2 gets 0xF000,
        // slot 5 gets 0xF002 and the head becomes 5. Reserved slots are not free entries and stay
        // out of the list.
        if (isFreeEntry(slotEntry(s))) {
            setSlotEntry(s, static_cast<std::uint16_t>(SlotFree | head));
            head = static_cast<std::uint16_t>(s);
        }
    }
    t.firstFree = head;
    setTrailer(t);
}

} // namespace pelta::store
