/*
 * Keeps variable-length records in 2048-byte pages and finds them by handles made of a page and a
 * slot. A read goes from handle to page, slot and chunk, and follows a forward when the record has
 * moved. A new record gets its page from findSpace, which searches the space maps, and placing it
 * updates the page trailer, the map entry and the sums in f.space together. Public calls that
 * change records wrap this in an Operation, whose commit must be reached for the changes to stay.
 * Open files share one page cache and are listed once per file on disk.
 */
#include "converter/store/storefile.h"

#include "converter/store/bufferedfile.h"
#include "converter/store/bytes.h"
#include "converter/store/longrecordstream.h"
#include "converter/store/pagecache.h"
#include "converter/store/storeerror.h"
#include "converter/store/storehandles.h"
#include "converter/store/storeindex.h"
#include "platform/text/codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace pelta::store {

namespace {

constexpr std::uint16_t HeaderMagic = 0x8001;
constexpr std::uint16_t SpaceMapMagic = 0x8002;
constexpr int HeaderLength = 34;
constexpr int SpaceMapLength = 2018;
// The entries take two bytes each and run to the end of the record: (2018 - 18) / 2 = 1000 pages
// for one map.
constexpr int SpaceMapEntries = 18; // offset of entry 0 in a space-map record
// The sum of free bytes an earlier map must exceed before findSpace scans it, equal to 100 whole
// pages.
constexpr long long EarlierMapThreshold = 204800;
// Free bytes counted in a map's freeSum for a page that does not exist yet.
constexpr int MissingPageFree = 2018;
// The number of forwards followed from one handle; the limit also ends a chain that runs in a
// circle.
constexpr int MaxForwardDepth = 2;

struct Library {
    std::unique_ptr<PageCache> cache;
    // Pointers to the open files without ownership; releaseFile takes a file out before freeing
    // it.
    std::vector<StoreFile*> files;
};

Library& library() {
    static Library lib;
    return lib;
}

std::string where(const StoreFile& f, std::int32_t page) {
    return f.path + " page " + std::to_string(page);
}

// The limit is the page count in memory, not the length on disk, because a page just appended may
// exist only in the cache. So appendPage has to raise pageCount before it uses a new page.
CacheBuffer& fetchPage(StoreFile& f, std::int32_t page) {
    if (page < 0 || page >= f.space.pageCount)
        raise(ErrPageBeyondEnd, "page " + std::to_string(page) + " beyond the end of " + f.path + " (" +
                                    std::to_string(f.space.pageCount) + " pages)");
    return detail::cache().fetch(f.file, page, where(f, page));
}

// Apart from the long record bit, the top byte must be clear. Handle 0 passes here, so callers
// that treat it specially test for it themselves.
void checkHandle(const StoreFile& f, RecordHandle h) {
    const RecordHandle base = h & ~LongRecordBit;
    if (h < 0 || (base >> 24) != 0)
        raise(ErrBadSlot, "invalid record handle " + std::to_string(h) + " in " + f.path);
}

// The chunk of a slot: offset of its header, data length and forward bit.
struct Chunk {
    // Position of the two-byte header; the data starts two bytes further on.
    int offset;
    int length;
    bool forward;
};

Chunk slotChunk(const StoreFile& f, const PagePin& pin, int slot) {
    const StorePage page = pin.view();
    const StorePage::Trailer t = page.trailer();
    if (slot < 1 || slot > t.slots)
        raise(ErrBadSlot, "slot " + std::to_string(slot) + " outside 1.." + std::to_string(t.slots) + " on " +
                              where(f, pin.page()));
    // An entry can also be a link in the free-slot list or mark a slot without a chunk. Neither
    // leads to data, so both are refused.
    const std::uint16_t v = page.slotEntry(slot);
    if (!StorePage::isChunkEntry(v))
        raise(ErrBadSlot,
              "slot " + std::to_string(slot) + " on " + where(f, pin.page()) + " holds no record");
    const std::uint16_t header = getU16(page.bytes(), v);
    const int length = header & StorePage::ChunkLength;
    checkField(t.chunkEnd, v + 2u, static_cast<std::size_t>(length));
    return Chunk{v, length, (header & StorePage::ChunkForward) != 0};
}

// Returns a copy, so the data stays usable after the pin is gone and the buffer is reused.
std::vector<std::uint8_t> chunkData(const PagePin& pin, const Chunk& c) {
    auto block = subBlock(std::span<const std::uint8_t>(pin.view().bytes()), c.offset + 2u,
                          static_cast<std::size_t>(c.length));
    return std::vector<std::uint8_t>(block.begin(), block.end());
}

std::vector<std::uint8_t> readRecordData(StoreFile& f, RecordHandle h) {
    // Each pass pins one page and lets it go before the next. Forwards met at depths 0 and 1 are
    // followed, and a third one raises.
    for (int depth = 0;; ++depth) {
        checkHandle(f, h);
        const RecordHandle base = h & ~LongRecordBit;
        PagePin pin(detail::cache(), fetchPage(f, handlePage(base)));
        const Chunk c = slotChunk(f, pin, handleSlot(base));
        if (!c.forward)
            return chunkData(pin, c);
        if (depth >= MaxForwardDepth)
            raise(ErrBadSlot, "forward chain too long at handle " + std::to_string(h) + " in " + f.path);
        h = getI32(pin.view().bytes(), c.offset + 2u);
        if (h == 0)
            raise(ErrBadSlot, "forward to handle 0 in " + f.path);
    }
}

// The header and the space maps are records like others, so freeing or rewriting them by handle
// has to be refused explicitly.
bool isStructural(const StoreFile& f, RecordHandle h) {
    const RecordHandle base = h & ~LongRecordBit;
    if (base == HeaderHandle)
        return true;
    for (const SpaceTable::Map& m : f.space.maps)
        if (m.handle == base)
            return true;
    return false;
}

// ---- space maps ----

struct MapPlace {
    int map;
    int entry;
};

// With 1000 pages to a map, page 2345 is entry 345 of map 2.
MapPlace mapPlace(const StoreFile& f, std::int32_t page) {
    const MapPlace p{page / PagesPerSpaceMap, page % PagesPerSpaceMap};
    if (p.map >= static_cast<int>(f.space.maps.size()))
        raise(ErrPageBeyondEnd, "page " + std::to_string(page) + " has no space map in " + f.path);
    return p;
}

// Data offset (inside the page) of the map record of `map`.
int mapDataOffset(StoreFile& f, const PagePin& pin, int map) {
    // Map records are patched in place, so they must have their fixed length and must not have
    // been forwarded.
    const Chunk c = slotChunk(f, pin, handleSlot(f.space.maps[map].handle));
    if (c.forward || c.length != SpaceMapLength)
        raise(ErrBadSlot, "space map record of " + f.path + " damaged");
    return c.offset + 2;
}

void setMapEntry(StoreFile& f, std::int32_t page, int value) {
    const MapPlace p = mapPlace(f, page);
    SpaceTable::Map& m = f.space.maps[p.map];
    PagePin pin(detail::cache(), fetchPage(f, handlePage(m.handle)));
    const int data = mapDataOffset(f, pin, p.map);
    const std::size_t at = static_cast<std::size_t>(data + SpaceMapEntries + 2 * p.entry);
    StorePage pg = pin.edit();
    const int old = getU16(pg.bytes(), at) & 0x0FFF;
    // freeSum changes by the difference between the new value and what was counted before: an
    // entry going from 1500 to 1200 lowers it by 300. An entry past lastIndex was counted as a
    // missing page, whatever its bytes say.
    const int counted = p.entry <= m.lastIndex ? old : MissingPageFree;
    putU16(pg.bytes(), at, static_cast<std::uint16_t>(value));
    m.freeSum += (value & 0x0FFF) - counted;
}

// Writes the last index and the next map's handle on the page and mirrors the index in memory. It
// leaves freeSum alone; setMapEntry adjusts that.
void setMapLinks(StoreFile& f, int map, std::int16_t lastIndex, RecordHandle next) {
    SpaceTable::Map& m = f.space.maps[map];
    PagePin pin(detail::cache(), fetchPage(f, handlePage(m.handle)));
    const int data = mapDataOffset(f, pin, map);
    StorePage pg = pin.edit();
    putI16(pg.bytes(), data + 4u, lastIndex);
    putI32(pg.bytes(), data + 6u, next);
    m.lastIndex = lastIndex;
}

// Gives the first page of the map with at least `need` free bytes, or -1. A map just added has
// last index -1, so its loop does not run.
std::int32_t scanMap(StoreFile& f, int map, int need) {
    const SpaceTable::Map& m = f.space.maps[map];
    PagePin pin(detail::cache(), fetchPage(f, handlePage(m.handle)));
    const int data = mapDataOffset(f, pin, map);
    const auto bytes = std::span<const std::uint8_t>(pin.view().bytes());
    for (int i = 0; i <= m.lastIndex; ++i)
        if ((getU16(bytes, static_cast<std::size_t>(data + SpaceMapEntries + 2 * i)) & 0x0FFF) >= need)
            return map * PagesPerSpaceMap + i;
    return -1;
}

// ---- placing chunks ----

void placeChunk(StoreFile& f, PagePin& pin, int slot, const void* data, int length, bool forward) {
    // The slot must already exist, since its directory bytes are not counted here. Null data
    // stores zero bytes.
    StorePage pg = pin.edit();
    StorePage::Trailer t = pg.trailer();
    const int stored = StorePage::storedSize(length);
    const int directoryStart = StorePage::DirectoryEnd - 2 * t.slots;
    if (t.freeBytes < stored)
        raise(ErrChunkTooBig,
              "chunk of " + std::to_string(length) + " bytes does not fit " + where(f, pin.page()));
    // freeBytes also counts holes left by released chunks, so there can be enough room in total
    // but not in one piece. Compacting gathers it, and the trailer must be read again because the
    // chunks have moved.
    if (t.chunkEnd + stored > directoryStart) {
        pg.compact(where(f, pin.page()));
        t = pg.trailer();
        if (t.chunkEnd + stored > directoryStart)
            raise(ErrChunkTooBig,
                  "chunk of " + std::to_string(length) + " bytes does not fit " + where(f, pin.page()));
    }
    const int offset = t.chunkEnd;
    putU16(pg.bytes(), static_cast<std::size_t>(offset),
           static_cast<std::uint16_t>(length | (forward ? StorePage::ChunkForward : 0)));
    auto target =
        subBlock(std::span<std::uint8_t>(pg.bytes()), offset + 2u, static_cast<std::size_t>(length));
    if (data)
        std::memcpy(target.data(), data, static_cast<std::size_t>(length));
    else
        std::fill(target.begin(), target.end(), 0);
    pg.setSlotEntry(slot, static_cast<std::uint16_t>(offset));
    t.chunkEnd = static_cast<std::uint16_t>(t.chunkEnd + stored);
    t.freeBytes = static_cast<std::uint16_t>(t.freeBytes - stored);
    pg.setTrailer(t);
    // The map entry is set from the same trailer value, so later searches see what the page really
    // has left.
    setMapEntry(f, pin.page(), t.freeBytes);
}

RecordHandle allocateInPage(StoreFile& f, std::int32_t page, const void* data, int length,
                            bool forward = false) {
    PagePin pin(detail::cache(), fetchPage(f, page));
    StorePage pg = pin.edit();
    StorePage::Trailer t = pg.trailer();
    const int stored = StorePage::storedSize(length);
    int slot;
    // With no free slot to reuse, the directory grows down by one entry, which costs two bytes
    // besides the chunk. A reused slot has its two bytes already taken off, and placeChunk checks
    // the room for its chunk.
    if (t.firstFree == 0) {
        if (t.slots >= StorePage::MaxSlots)
            raise(ErrChunkTooBig, "no slot left on " + where(f, page));
        const int directoryAfter = StorePage::DirectoryEnd - 2 * (t.slots + 1);
        if (t.freeBytes < stored + 2)
            raise(ErrChunkTooBig,
                  "record of " + std::to_string(length) + " bytes does not fit " + where(f, page));
        if (t.chunkEnd + stored > directoryAfter) {
            pg.compact(where(f, page));
            t = pg.trailer();
            if (t.chunkEnd + stored > directoryAfter)
                raise(ErrChunkTooBig,
                      "record of " + std::to_string(length) + " bytes does not fit " + where(f, page));
        }
        slot = t.slots + 1;
        t.slots = static_cast<std::uint16_t>(slot);
        t.freeBytes = static_cast<std::uint16_t>(t.freeBytes - 2);
    } else {
        slot = t.firstFree;
        const std::uint16_t v = pg.slotEntry(slot);
        // Free slots form a list: the low 12 bits of each entry name the next one and 0 ends it. A
        // link to a slot outside the directory would spoil the page, so it is refused.
        if (!StorePage::isFreeEntry(v) || (v & 0x0FFF) > t.slots)
            raise(ErrBadSlot,
                  "free-slot list of " + where(f, page) + " damaged at slot " + std::to_string(slot));
        t.firstFree = v & 0x0FFF;
    }
    // The slot and trailer are stored before placeChunk, which reads the trailer again and would
    // otherwise work with the old slot count.
    pg.setSlotEntry(slot, StorePage::SlotNoChunk);
    t.live = static_cast<std::uint16_t>(t.live + 1);
    pg.setTrailer(t);
    placeChunk(f, pin, slot, data, length, forward);
    return makeHandle(page, slot);
}

std::int32_t appendPage(StoreFile& f) {
    SpaceTable& s = f.space;
    int last = static_cast<int>(s.maps.size()) - 1;
    // The last entry of each range is kept for the page of the next map. Once page 998 is in use,
    // page 999 takes map 1, and the page returned is 1000.
    if (s.maps[last].lastIndex >= PagesPerSpaceMap - 2) {
        // The last page of the range takes the next space map.
        const std::int32_t mapPage = last * PagesPerSpaceMap + PagesPerSpaceMap - 1;
        if (mapPage >= MaxPages || static_cast<int>(s.maps.size()) >= MaxSpaceMaps)
            raise(ErrNoSpace, f.path + " has reached its largest size");
        // A freshly created page has no slots, so its first record gets slot 1 and the handle is
        // known before the record is stored.
        const RecordHandle mapHandle = makeHandle(mapPage, 1);
        // The old map must cover index 999 before allocateInPage runs, since placing the record
        // sets the entry of that page in the old map.
        setMapLinks(f, last, PagesPerSpaceMap - 1, mapHandle);
        detail::cache().create(f.file, mapPage);
        s.pageCount = mapPage + 1;
        std::vector<std::uint8_t> record(SpaceMapLength, 0);
        putU16(record, 0, SpaceMapMagic);
        putU16(record, 2, PagesPerSpaceMap);
        putI16(record, 4, -1);
        for (int i = 0; i < PagesPerSpaceMap; ++i)
            putU16(record, static_cast<std::size_t>(SpaceMapEntries + 2 * i), StorePage::DirectoryEnd);
        allocateInPage(f, mapPage, record.data(), SpaceMapLength);
        // Entering 0 free bytes keeps findSpace from putting ordinary records beside the map.
        setMapEntry(f, mapPage, 0);
        s.maps.push_back(
            SpaceTable::Map{mapHandle, -1, static_cast<long long>(PagesPerSpaceMap) * MissingPageFree});
        f.flags |= StoreFile::CommitPending;
        ++last;
    }
    const std::int32_t page = last * PagesPerSpaceMap + s.maps[last].lastIndex + 1;
    if (page >= MaxPages)
        raise(ErrNoSpace, f.path + " has reached its largest size");
    // The index is raised before setMapEntry, so that the entry counts as an existing page. The
    // next handle is 0 because this is the last map.
    setMapLinks(f, last, static_cast<std::int16_t>(s.maps[last].lastIndex + 1), 0);
    detail::cache().create(f.file, page);
    s.pageCount = page + 1;
    setMapEntry(f, page, StorePage::DirectoryEnd);
    // The file has grown, so the next flushFile also calls bufferedCommit.
    f.flags |= StoreFile::CommitPending;
    return page;
}

std::int32_t findSpace(StoreFile& f, int length) {
    // The extra two bytes allow for a new directory entry, even where a free slot could be reused.
    const int need = StorePage::storedSize(length) + 2;
    const int last = static_cast<int>(f.space.maps.size()) - 1;
    std::int32_t page = scanMap(f, last, need);
    // The last map has been searched without a condition. Earlier ones follow from newest to
    // oldest, and only those with much free space are worth a scan; if none has a fitting page,
    // the file grows.
    for (int m = last - 1; page < 0 && m >= 0; --m)
        if (f.space.maps[m].freeSum > EarlierMapThreshold)
            page = scanMap(f, m, need);
    if (page < 0)
        page = appendPage(f);
    return page;
}

RecordHandle addRecord(StoreFile& f, const void* data, int length) {
    return allocateInPage(f, findSpace(f, length), data, length);
}

// Releases the chunk of a slot: its bytes return to the page's free bytes and
// the slot stays in use without a chunk.
void releaseChunk(StoreFile& f, PagePin& pin, int slot, const Chunk& c) {
    StorePage pg = pin.edit();
    StorePage::Trailer t = pg.trailer();
    // chunkEnd stays as it is: the bytes count as free, but a chunk in the middle leaves a hole
    // that becomes usable when the page is compacted.
    t.freeBytes = static_cast<std::uint16_t>(t.freeBytes + StorePage::storedSize(c.length));
    pg.setSlotEntry(slot, StorePage::SlotNoChunk);
    pg.setTrailer(t);
    setMapEntry(f, pin.page(), t.freeBytes);
}

// Frees the record and, if it was moved, the copies its forwards lead to.
void freeRecordAt(StoreFile& f, RecordHandle h, int depth) {
    checkHandle(f, h);
    if (h == 0)
        raise(ErrBadSlot, "record handle 0 in " + f.path);
    if (isStructural(f, h))
        raise(ErrBadSlot, "record " + std::to_string(h) + " is part of the structure of " + f.path);
    const RecordHandle base = h & ~LongRecordBit;
    RecordHandle target = 0;
    {
        PagePin pin(detail::cache(), fetchPage(f, handlePage(base)));
        const int slot = handleSlot(base);
        const Chunk c = slotChunk(f, pin, slot);
        // The target is read while the chunk is still in place; once released, its bytes may be
        // moved over.
        if (c.forward)
            target = getI32(pin.view().bytes(), c.offset + 2u);
        releaseChunk(f, pin, slot, c);
        StorePage pg = pin.edit();
        StorePage::Trailer t = pg.trailer();
        if (t.live > 0)
            --t.live;
        // The slot becomes the head of the free list. With 5 as the first free slot, freeing slot
        // 3 stores a link to 5 in it and makes 3 the first.
        pg.setSlotEntry(slot, static_cast<std::uint16_t>(StorePage::SlotFree | t.firstFree));
        t.firstFree = static_cast<std::uint16_t>(slot);
        pg.setTrailer(t);
    }
    // The block above has dropped its pin, so following a chain does not hold several record pages
    // at once.
    if (target != 0) {
        if (depth >= MaxForwardDepth)
            raise(ErrBadSlot, "forward chain too long at handle " + std::to_string(h) + " in " + f.path);
        freeRecordAt(f, target, depth + 1);
    }
}

// Keeps the handle valid whatever the new length is: the same length is overwritten in place,
// another that fits is placed anew in the same slot, and one that does not fit moves to another
// page behind a forward.
void writeRecord(StoreFile& f, RecordHandle h, const void* data, int length) {
    checkHandle(f, h);
    if (isStructural(f, h))
        raise(ErrBadSlot, "record " + std::to_string(h) + " is part of the structure of " + f.path);
    const RecordHandle base = h & ~LongRecordBit;
    const std::int32_t page = handlePage(base);
    const int slot = handleSlot(base);
    PagePin pin(detail::cache(), fetchPage(f, page));
    Chunk c = slotChunk(f, pin, slot);
    if (c.forward) {
        const RecordHandle target = getI32(pin.view().bytes(), c.offset + 2u);
        // The moved copy is freed first and the data is placed afresh, so rewriting a record does
        // not lengthen its chain.
        if (target != 0)
            freeRecordAt(f, target, 1);
        StorePage pg = pin.edit();
        // Writing the bare length clears the forward bit. Without this, a new record as long as
        // the forward would be overwritten in place and its data then read as a handle.
        putU16(pg.bytes(), static_cast<std::size_t>(c.offset), static_cast<std::uint16_t>(c.length));
        c.forward = false;
    }
    if (c.length == length) {
        StorePage pg = pin.edit();
        auto target =
            subBlock(std::span<std::uint8_t>(pg.bytes()), c.offset + 2u, static_cast<std::size_t>(length));
        if (length > 0)
            std::memcpy(target.data(), data, static_cast<std::size_t>(length));
        return;
    }
    // The old chunk is released before the room is measured, so its bytes count for the new one.
    releaseChunk(f, pin, slot, c);
    if (pin.view().trailer().freeBytes < StorePage::storedSize(length)) {
        const std::uint8_t none[4] = {0, 0, 0, 0};
        // The forward is placed with a zero handle, as the new one is not known yet. It is looked
        // up again afterwards because placeChunk does not tell where it put the chunk.
        placeChunk(f, pin, slot, none, 4, true);
        const RecordHandle moved = addRecord(f, data, length);
        const Chunk stub = slotChunk(f, pin, slot);
        putI32(pin.edit().bytes(), stub.offset + 2u, moved);
    } else {
        placeChunk(f, pin, slot, data, length, false);
    }
}

// ---- opening ----

void loadSpaceTable(StoreFile& f) {
    // Until the maps are read, the page count comes from the file's size, and fetchPage uses it as
    // the limit. The maps are put into f.space only after the whole chain has passed.
    auto damaged = [&](const std::string& what) {
        raise(ErrBadSlot, f.path + " is not a sound store file: " + what);
    };
    const std::vector<std::uint8_t> header = readRecordData(f, HeaderHandle);
    if (header.size() != HeaderLength || getU16(header, 0) != HeaderMagic ||
        getU16(header, 16) != StorePage::Size)
        damaged("bad header record");
    if (getI32(header, 8) != FirstSpaceMapHandle)
        damaged("bad space map handle");
    RecordHandle h = FirstSpaceMapHandle;
    std::vector<SpaceTable::Map> maps;
    while (h != 0) {
        const int k = static_cast<int>(maps.size());
        // Map 0 lies on page 1, map 1 on page 999 and map 2 on page 1999. Since each handle must
        // match its place, a chain that loops back is refused too.
        const std::int32_t expectedPage = k == 0 ? 1 : k * PagesPerSpaceMap - 1;
        if (k >= MaxSpaceMaps || h != makeHandle(expectedPage, 1))
            damaged("space map " + std::to_string(k) + " out of place");
        PagePin pin(detail::cache(), fetchPage(f, expectedPage));
        const Chunk c = slotChunk(f, pin, 1);
        if (c.forward || c.length != SpaceMapLength)
            damaged("space map " + std::to_string(k) + " has a wrong length");
        const auto data =
            subBlock(std::span<const std::uint8_t>(pin.view().bytes()), c.offset + 2u, SpaceMapLength);
        const std::int16_t lastIndex = getI16(data, 4);
        const RecordHandle next = getI32(data, 6);
        if (getU16(data, 0) != SpaceMapMagic || getU16(data, 2) != PagesPerSpaceMap)
            damaged("space map " + std::to_string(k) + " has a wrong header");
        // A map with a successor must be full to index 999. The last map may reach 998 at most;
        // map 0 covers at least pages 0 and 1, while a later one may still be empty with -1.
        if (next != 0 ? lastIndex != PagesPerSpaceMap - 1
                      : (lastIndex < (k == 0 ? 1 : -1) || lastIndex > 998))
            damaged("space map " + std::to_string(k) + " has last index " + std::to_string(lastIndex));
        SpaceTable::Map m{h, lastIndex, 0};
        for (int i = 0; i < PagesPerSpaceMap; ++i)
            m.freeSum += i <= lastIndex
                             ? (getU16(data, static_cast<std::size_t>(SpaceMapEntries + 2 * i)) & 0x0FFF)
                             : MissingPageFree;
        maps.push_back(m);
        h = next;
    }
    // Two maps, the second with last index 4, give 1 * 1000 + 4 + 1 = 1005 pages. A longer file is
    // accepted and its surplus pages are not counted; a shorter one is refused.
    const std::int32_t pages =
        (static_cast<std::int32_t>(maps.size()) - 1) * PagesPerSpaceMap + maps.back().lastIndex + 1;
    if (pages > f.space.pageCount)
        raise(ErrPageBeyondEnd, f.path + " is truncated: " + std::to_string(pages) + " pages expected, " +
                                    std::to_string(f.space.pageCount) + " present");
    f.space.maps = std::move(maps);
    f.space.pageCount = pages;
}

// Compares device and inode, so different paths or links to one file find the same StoreFile.
StoreFile* openFileByIdentity(const struct stat& st) {
    for (StoreFile* f : library().files)
        if (f->device == static_cast<unsigned long long>(st.st_dev) &&
            f->inode == static_cast<unsigned long long>(st.st_ino))
            return f;
    return nullptr;
}

// Writes nothing, so what should be kept must be flushed before. Also serves a failed open, when
// the file is not in the list yet.
void releaseFile(StoreFile* f) {
    auto& files = library().files;
    files.erase(std::remove(files.begin(), files.end(), f), files.end());
    // Streams are freed directly, because longRecordClose would erase from the list this loop
    // walks through.
    for (LongRecordStream* s : f->streams)
        freeObject(s);
    f->streams.clear();
    if (library().cache)
        library().cache->dropFile(f->file);
    if (isLiveObject(f->file))
        freeObject(f->file); // closes the descriptor
    freeObject(f);
}

std::vector<std::uint8_t>
buildPage(std::initializer_list<std::pair<int, std::vector<std::uint8_t>>> records) {
    // Builds a page in plain memory, without the cache, for storeCreate, which has no open store
    // file at that point. Records take slots 1, 2 and so on; the caller must see that they fit.
    std::vector<std::uint8_t> bytes(StorePage::Size, 0);
    StorePage pg(std::span<std::uint8_t, StorePage::Size>(bytes.data(), StorePage::Size));
    StorePage::Trailer t;
    int slot = 0;
    int used = 0;
    for (const auto& [flags, data] : records) {
        ++slot;
        putU16(bytes, static_cast<std::size_t>(t.chunkEnd), static_cast<std::uint16_t>(data.size() | flags));
        std::copy(data.begin(), data.end(), bytes.begin() + t.chunkEnd + 2);
        pg.setSlotEntry(slot, t.chunkEnd);
        const int stored = StorePage::storedSize(static_cast<int>(data.size()));
        t.chunkEnd = static_cast<std::uint16_t>(t.chunkEnd + stored);
        used += stored;
    }
    t.live = t.slots = static_cast<std::uint16_t>(slot);
    t.freeBytes = static_cast<std::uint16_t>(StorePage::DirectoryEnd - 2 * slot - used);
    pg.setTrailer(t);
    return bytes;
}

} // namespace

// ---- detail ----

namespace detail {

PageCache& cache() {
    // A program that has not called storeInit gets 10 buffers at the first use.
    if (!library().cache)
        storeInit(10);
    return *library().cache;
}

void checkWritable(StoreFile* file) {
    checkTag(file, TagStoreFile);
    if (file->readOnly)
        raise(ErrWriteReadOnly, file->path + " is open read only");
}

void freeRecordChecked(StoreFile& file, RecordHandle handle) {
    freeRecordAt(file, handle, 0);
}

void flushFile(StoreFile& file) {
    // Pages go out first, so that bufferedCommit comes after the data it is meant to cover.
    cache().flushFile(file.file);
    if (file.flags & StoreFile::CommitPending) {
        bufferedCommit(file.file);
        file.flags &= static_cast<std::uint16_t>(~StoreFile::CommitPending);
    }
}

// Operations nest: storeAddRecord called from longRecordWrite joins the one already open, and only
// the outermost commits or rolls back.
Operation::Operation(StoreFile& file) : outermost_(!cache().journalActive()) {
    if (!outermost_)
        return;
    cache().beginJournal();
    cache().keepFileSize(file.file, static_cast<long long>(file.space.pageCount) * StorePage::Size);
    StoreFile* f = &file;
    // The space table and flags live outside the pages, so the journal cannot restore them. They
    // are copied by value here and put back by the rollback.
    cache().addUndo([f, space = file.space, flags = file.flags] {
        if (isLiveObject(f)) {
            f->space = space;
            f->flags = flags;
        }
    });
}

// Leaving the scope without commit undoes the changes. Exceptions stop here because the destructor
// may run while another one is on its way, and a second would end the program.
Operation::~Operation() {
    if (outermost_ && !committed_) {
        try {
            cache().rollbackJournal();
        } catch (...) {
        }
    }
}

// Ends the journal only; the changed pages are written later, by a flush or when their buffers are
// reused.
void Operation::commit() {
    if (outermost_ && !committed_)
        cache().commitJournal();
    committed_ = true;
}

// Earlier changes are written before the update starts. While InUpdate is set, the last storeClose
// skips its flush and drops the pages still in the cache.
Update::Update(StoreFile& file) : file_(file) {
    flushFile(file_);
    file_.flags |= StoreFile::InUpdate;
}

Update::~Update() {
    if (!finished_)
        file_.flags &= static_cast<std::uint16_t>(~StoreFile::InUpdate);
}

// The flag is cleared before the flush, so a close after a failed flush tries to write the pages
// again.
void Update::finish() {
    file_.flags &= static_cast<std::uint16_t>(~StoreFile::InUpdate);
    finished_ = true;
    flushFile(file_);
}

} // namespace detail

// ---- library ----

int storeInit(int bufferCount) {
    // The buffer count takes effect only while there is no cache; later calls change nothing until
    // storeShutdown.
    if (library().cache)
        return 0;
    try {
        // At least 4 buffers are made, because moving a record pins three pages at once: its old
        // page, its new page and a space map.
        library().cache = std::make_unique<PageCache>(std::max(bufferCount, 4));
    } catch (const std::bad_alloc&) {
        library().cache = std::make_unique<PageCache>(4);
    }
    return 0;
}

int storeShutdown() {
    storeCloseAll();
    if (library().cache) {
        try {
            library().cache->writeAll();
        } catch (...) {
            // The cache is given up even when writing fails, so a later storeInit starts anew.
            library().cache.reset();
            throw;
        }
        library().cache.reset();
    }
    return 0;
}

// ---- files ----

int storeCreate(const std::string& path, int overwrite) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // An existing file is replaced only on request, and not while it is open here, as its
        // cached pages would no longer match.
        if (!overwrite || openFileByIdentity(st))
            return -1;
    }
    std::vector<std::uint8_t> header(HeaderLength, 0);
    putU16(header, 0, HeaderMagic);
    putI32(header, 8, FirstSpaceMapHandle);
    putU16(header, 12, 1);
    putU16(header, 16, StorePage::Size);
    std::vector<std::uint8_t> map(SpaceMapLength, 0);
    putU16(map, 0, SpaceMapMagic);
    putU16(map, 2, PagesPerSpaceMap);
    // Pages 0 and 1 exist from the start, so the last index is 1.
    putI16(map, 4, 1);
    for (int i = 0; i < PagesPerSpaceMap; ++i)
        putU16(map, static_cast<std::size_t>(SpaceMapEntries + 2 * i), StorePage::DirectoryEnd);
    const std::vector<std::uint8_t> page0 = buildPage({{0, header}});
    // The map needs the free bytes of page 0, so that page is built first. Page 1 holds the map
    // itself and is entered as full.
    putU16(map, SpaceMapEntries, getU16(page0, StorePage::TrailerOffset + 8));
    putU16(map, SpaceMapEntries + 2, 0);
    const std::vector<std::uint8_t> page1 = buildPage({{0, map}});

    BufferedFile* out = bufferedOpen(path, "w+");
    if (!out)
        return -1;
    const bool written = bufferedWrite(page0.data(), StorePage::Size, out) == StorePage::Size &&
                         bufferedWrite(page1.data(), StorePage::Size, out) == StorePage::Size;
    bufferedClose(out);
    if (!written)
        return -1;

    // From here the file is used like any other store, so the first records go through the usual
    // allocation.
    StoreFileHandle f(storeOpen(path));
    if (!f)
        return -1;
    const std::string text =
        pelta::text::fromUtf8(pelta::text::CodePage::Cp866, "набор данных создан в рамках АРМ 'Лозвин' 1990");
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    storeAddRecord(f.get(), bytes.data(), static_cast<int>(bytes.size()));
    for (int i = 0; i < 3; ++i)
        storeAddRecord(f.get(), nullptr, 0);
    closeStoreFile(f);
    return 0;
}

namespace {

StoreFile* openStore(const std::string& path, bool readOnlyWanted) {
    detail::cache();
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // An open file is shared as it is, whichever access was asked for; each open needs its own
    // storeClose.
    if (StoreFile* open = openFileByIdentity(st)) {
        ++open->referenceCount;
        return open;
    }
    bool readOnly = readOnlyWanted;
    BufferedFile* bf = readOnly ? bufferedOpenReadOnlySeekable(path) : bufferedOpen(path, "r+");
    // A file that may not be written is opened for reading instead, and later writes raise
    // ErrWriteReadOnly.
    if (!bf && !readOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        bf = bufferedOpenReadOnlySeekable(path);
        readOnly = true;
    }
    if (!bf)
        return nullptr;
    auto owned = std::make_unique<StoreFile>();
    owned->file = bf;
    owned->path = path;
    owned->readOnly = readOnly;
    owned->device = static_cast<unsigned long long>(st.st_dev);
    owned->inode = static_cast<unsigned long long>(st.st_ino);
    // A provisional count from the file's size, leaving out a partial last page; loadSpaceTable
    // replaces it.
    owned->space.pageCount = static_cast<std::int32_t>(
        std::min<long long>(static_cast<long long>(st.st_size) / StorePage::Size, MaxPages));
    StoreFile* f = registerObject(std::move(owned));
    bool loaded = false;
    // When loadSpaceTable raises, this closes the file and forgets its pages.
    const AtScopeExit releaseUnloaded([&] {
        if (!loaded)
            releaseFile(f);
    });
    loadSpaceTable(*f);
    loaded = true;
    f->referenceCount = 1;
    // Listed only after a successful load, so a later open cannot find a half-loaded file.
    library().files.push_back(f);
    return f;
}

} // namespace

StoreFile* storeOpen(const std::string& path) {
    return openStore(path, false);
}

StoreFile* storeOpenReadOnly(const std::string& path) {
    return openStore(path, true);
}

int storeClose(StoreFile* file) {
    if (file == nullptr)
        return 0;
    checkTag(file, TagStoreFile);
    // While others still use the file, its changes are written but the object and its cursors
    // stay.
    if (--file->referenceCount > 0) {
        detail::writeIndexStates(*file);
        detail::flushFile(*file);
        return 0;
    }
    // The file is released even when its last pages cannot be written.
    const AtScopeExit release([file] { releaseFile(file); });
    detail::closeCursorsOf(*file);
    if (!(file->flags & StoreFile::InUpdate))
        detail::flushFile(*file);
    return 0;
}

void storeCloseAll() {
    while (!library().files.empty()) {
        StoreFile* f = library().files.front();
        // With the count set to 1, one storeClose releases the file. That also holds when writing
        // raises a StoreError, so the loop moves on to the next file.
        f->referenceCount = 1;
        try {
            storeClose(f);
        } catch (const StoreError&) {
            // the file is released even when its last pages cannot be written
        }
    }
}

RecordHandle storeGetRoot(StoreFile* file) {
    checkTag(file, TagStoreFile);
    return getI32(readRecordData(*file, HeaderHandle), 4);
}

// Patches the root handle at offset 4 of the header record in place, because storeWriteRecord
// refuses that record.
void storeSetRoot(StoreFile* file, RecordHandle handle) {
    detail::checkWritable(file);
    detail::Operation op(*file);
    PagePin pin(detail::cache(), fetchPage(*file, 0));
    const Chunk c = slotChunk(*file, pin, handleSlot(HeaderHandle));
    checkField(static_cast<std::size_t>(c.length), 4, 4);
    putI32(pin.edit().bytes(), c.offset + 2u + 4u, handle);
    op.commit();
}

// ---- records ----

RecordHandle storeAddRecord(StoreFile* file, const void* data, int length) {
    detail::checkWritable(file);
    // Longer data is cut to MaxData without an error, and a negative length becomes 0.
    length = std::clamp(length, 0, StorePage::MaxData);
    detail::Operation op(*file);
    const RecordHandle h = addRecord(*file, data, length);
    op.commit();
    return h;
}

std::optional<std::vector<std::uint8_t>> storeReadRecord(StoreFile* file, RecordHandle handle) {
    checkTag(file, TagStoreFile);
    // Only handle 0 gives an empty result; a handle that leads to no record raises.
    if (handle == 0)
        return std::nullopt;
    return readRecordData(*file, handle);
}

int storeWriteRecord(StoreFile* file, RecordHandle handle, const void* data, int length) {
    detail::checkWritable(file);
    if (handle == 0)
        return -1;
    length = std::clamp(length, 0, StorePage::MaxData);
    // Null data with a positive length thus writes zero bytes, as it does in storeAddRecord.
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(length), 0);
    if (data && length > 0)
        std::memcpy(copy.data(), data, static_cast<std::size_t>(length));
    detail::Operation op(*file);
    writeRecord(*file, handle, copy.data(), length);
    op.commit();
    return 0;
}

int storeFreeRecord(StoreFile* file, RecordHandle handle) {
    detail::checkWritable(file);
    if (handle == 0)
        return -1;
    // Store errors become -1 here. The operation ends before the handler runs, so a partly freed
    // chain is already rolled back, while the checks above still raise.
    try {
        detail::Operation op(*file);
        freeRecordAt(*file, handle, 0);
        op.commit();
    } catch (const StoreError&) {
        return -1;
    }
    return 0;
}

} // namespace pelta::store
