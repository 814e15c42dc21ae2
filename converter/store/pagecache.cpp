/*
 * Keeps file pages in a fixed set of buffers ordered by recent use, and undoes a failed operation
 * from saved page images. Both fetch and create get their buffer from takeVictim, which writes a
 * changed page out before reusing its place. Pages of an unfinished operation can therefore reach
 * the file early, which is why a rollback marks restored pages as modified and also cuts the file
 * back.
 */
#include "converter/store/pagecache.h"

#include "converter/store/storeerror.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace pelta::store {

namespace {

// Reads or writes a whole page at its place in the file; false on a short transfer.
bool transferPage(BufferedFile* file, std::int32_t page, std::uint8_t* data, bool write) {
    const long long offset = static_cast<long long>(page) * StorePage::Size;
    if (bufferedSeek(file, offset, 0) != offset)
        return false;
    int done = 0;
    // A transfer may come back short, so it goes on until the page is complete; a count of zero or
    // less ends it as a failure.
    while (done < StorePage::Size) {
        const int n = write ? bufferedWrite(data + done, StorePage::Size - done, file)
                            : bufferedRead(data + done, StorePage::Size - done, file);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

// The ring only orders pointers. The buffers themselves stay where they are, so references to them
// remain valid while the order changes.
PageCache::PageCache(int bufferCount) {
    for (int i = 0; i < bufferCount; ++i) {
        storage_.push_back(std::make_unique<CacheBuffer>());
        ring_.push_back(storage_.back().get());
    }
}

CacheBuffer* PageCache::find(BufferedFile* file, std::int32_t page) {
    for (CacheBuffer* b : ring_)
        if (b->file == file && b->page == page)
            return b;
    return nullptr;
}

void PageCache::moveToFront(CacheBuffer* buffer) {
    auto it = std::find(ring_.begin(), ring_.end(), buffer);
    ring_.splice(ring_.begin(), ring_, it);
}

// Searches from the least recently used end, past pinned buffers. The buffer comes back without
// file or page, so when the load in fetch fails it is not found under its old name.
CacheBuffer& PageCache::takeVictim() {
    for (auto it = ring_.rbegin(); it != ring_.rend(); ++it) {
        CacheBuffer* b = *it;
        if (b->pins > 0)
            continue;
        if (b->page >= 0 && (b->flags & (CacheBuffer::Modified | CacheBuffer::NewPage)))
            writeBuffer(*b);
        b->page = -1;
        b->file = nullptr;
        b->flags = 0;
        return *b;
    }
    raise(ErrAllPinned, "every cache buffer is pinned");
}

void PageCache::writeBuffer(CacheBuffer& buffer) {
    // Writing a new page can lengthen the file, so its size is noted first for a rollback.
    if (buffer.flags & CacheBuffer::NewPage)
        noteFileSize(buffer.file);
    if (!transferPage(buffer.file, buffer.page, buffer.data.data(), true))
        raise(ErrFileIo, "cannot write page " + std::to_string(buffer.page) + " of " + buffer.file->path);
    buffer.flags &= static_cast<std::uint16_t>(~(CacheBuffer::Modified | CacheBuffer::NewPage));
}

CacheBuffer& PageCache::fetch(BufferedFile* file, std::int32_t page, const std::string& where) {
    if (CacheBuffer* hit = find(file, page)) {
        moveToFront(hit);
        return *hit;
    }
    CacheBuffer& b = takeVictim();
    if (!transferPage(file, page, b.data.data(), false))
        raise(ErrPageBeyondEnd, "page " + where + " cannot be read (file truncated)");
    StorePage(std::span<std::uint8_t, StorePage::Size>(b.data)).verifyGeometry(where);
    b.file = file;
    b.page = page;
    b.flags = 0;
    moveToFront(&b);
    return b;
}

CacheBuffer& PageCache::create(BufferedFile* file, std::int32_t page) {
    CacheBuffer& b = takeVictim();
    // The insert succeeds only at the first change of a page, so the journal holds its state
    // before the operation; a page made here has no image to keep.
    if (journalActive_ && journaled_.insert({file, page}).second) {
        noteFileSize(file);
        journal_.push_back(JournalEntry{file, page, false, {}});
    }
    StorePage(std::span<std::uint8_t, StorePage::Size>(b.data)).format();
    b.file = file;
    b.page = page;
    b.flags = CacheBuffer::Modified | CacheBuffer::NewPage;
    moveToFront(&b);
    return b;
}

// Must run before the bytes change, because it copies them as they are now.
void PageCache::markModified(CacheBuffer& buffer) {
    if (journalActive_ && journaled_.insert({buffer.file, buffer.page}).second)
        journal_.push_back(JournalEntry{buffer.file, buffer.page, true, buffer.data});
    buffer.flags |= CacheBuffer::Modified;
}

void PageCache::flushFile(BufferedFile* file) {
    for (CacheBuffer* b : ring_)
        if (b->file == file && b->page >= 0 && (b->flags & CacheBuffer::NewPage))
            writeBuffer(*b);
    // writeBuffer clears both flags, so this loop meets only pages that the first one did not
    // write.
    for (CacheBuffer* b : ring_)
        if (b->file == file && b->page >= 0 && (b->flags & CacheBuffer::Modified))
            writeBuffer(*b);
}

void PageCache::dropFile(BufferedFile* file) {
    for (CacheBuffer* b : ring_) {
        if (b->file == file) {
            b->file = nullptr;
            b->page = -1;
            b->flags = 0;
        }
    }
}

void PageCache::writeAll() {
    for (CacheBuffer* b : ring_)
        if (b->page >= 0 && (b->flags & (CacheBuffer::Modified | CacheBuffer::NewPage)))
            writeBuffer(*b);
}

void PageCache::noteFileSize(BufferedFile* file) {
    if (!journalActive_ || sizeBefore_.count(file))
        return;
    struct stat st {};
    // When the size cannot be read nothing is noted, and a rollback leaves the file's length
    // alone.
    if (::fstat(file->descriptor, &st) == 0)
        sizeBefore_[file] = static_cast<long long>(st.st_size);
}

void PageCache::beginJournal() {
    journalActive_ = true;
    journal_.clear();
    journaled_.clear();
    sizeBefore_.clear();
    keepSize_.clear();
    undo_.clear();
}

// Writes nothing: changed pages stay in their buffers until a flush or until the buffer is needed.
void PageCache::commitJournal() {
    journalActive_ = false;
    journal_.clear();
    journaled_.clear();
    sizeBefore_.clear();
    keepSize_.clear();
    undo_.clear();
}

void PageCache::rollbackJournal() {
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
        CacheBuffer* b = find(it->file, it->page);
        // A page made by the operation is simply forgotten here; if it was already written, the
        // cut below shortens the file again.
        if (!it->existed) {
            if (b) {
                b->page = -1;
                b->file = nullptr;
                b->flags = 0;
            }
            continue;
        }
        if (!b) {
            try {
                b = &takeVictim();
            } catch (const StoreError&) {
                continue;
            }
            b->file = it->file;
            b->page = it->page;
        }
        b->data = it->before;
        // The page may have been written during the operation: write it again.
        b->flags = CacheBuffer::Modified;
    }
    for (const auto& [file, size] : sizeBefore_) {
        struct stat st {};
        // Pages of earlier operations may have been only in the cache when the size was noted.
        // With 8 pages on disk and 10 counted at the start, the noted size is 16384, but the file
        // is cut to 20480.
        const long long keep = std::max(size, keepSize_.count(file) ? keepSize_[file] : 0LL);
        if (isLiveObject(file) && ::fstat(file->descriptor, &st) == 0 && st.st_size > keep)
            (void)::ftruncate(file->descriptor, static_cast<off_t>(keep));
    }
    journalActive_ = false;
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
        (*it)();
    journal_.clear();
    journaled_.clear();
    sizeBefore_.clear();
    keepSize_.clear();
    undo_.clear();
}

} // namespace pelta::store
