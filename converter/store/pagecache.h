#pragma once
// The process-wide page cache of the store: a ring of 2048-byte buffers, most
// recently used first, reused least recently used first, pinned while an
// operation works on them. It also keeps the journal of the operation under
// way: the image of every page before the operation first changed it, so a
// failed operation puts every page back as it was.

#include "converter/store/bufferedfile.h"
#include "converter/store/storepage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace pelta::store {

struct CacheBuffer {
    static constexpr std::uint16_t Modified = 0x0001;
    static constexpr std::uint16_t NewPage = 0x0002;

    std::int32_t page = -1;       // -1 none
    BufferedFile* file = nullptr; // owner
    std::uint16_t flags = 0;
    int pins = 0; // > 0 while an operation works on the page
    std::array<std::uint8_t, StorePage::Size> data{};
};

class PageCache {
public:
    explicit PageCache(int bufferCount);

    int bufferCount() const { return static_cast<int>(storage_.size()); }

    // The buffer of (file, page), loaded from the file on a miss and moved to
    // the front of the ring. `where` names the page in error messages.
    CacheBuffer& fetch(BufferedFile* file, std::int32_t page, const std::string& where);

    // A buffer for a page that does not exist in the file yet, formatted empty
    // and marked new and modified.
    CacheBuffer& create(BufferedFile* file, std::int32_t page);

    // Records the page's image in the journal (first change in the operation)
    // and sets its modified bit.
    void markModified(CacheBuffer& buffer);

    // Writes the file's buffers: new pages first, then the modified ones.
    void flushFile(BufferedFile* file);

    // Forgets the file's pages (after they were written).
    void dropFile(BufferedFile* file);

    // Writes every modified buffer of every file.
    void writeAll();

    // Journal of one operation.
    bool journalActive() const { return journalActive_; }
    void beginJournal();
    void commitJournal();
    void rollbackJournal();
    void addUndo(std::function<void()> undo) { undo_.push_back(std::move(undo)); }
    // Bytes of the file's pages when the operation began: a rollback never cuts the file below them.
    void keepFileSize(BufferedFile* file, long long bytes) { keepSize_[file] = bytes; }

private:
    struct JournalEntry {
        BufferedFile* file;
        std::int32_t page;
        bool existed;
        std::array<std::uint8_t, StorePage::Size> before;
    };

    CacheBuffer* find(BufferedFile* file, std::int32_t page);
    CacheBuffer& takeVictim();
    void moveToFront(CacheBuffer* buffer);
    void writeBuffer(CacheBuffer& buffer);
    void noteFileSize(BufferedFile* file);

    std::vector<std::unique_ptr<CacheBuffer>> storage_;
    std::list<CacheBuffer*> ring_;

    bool journalActive_ = false;
    std::vector<JournalEntry> journal_;
    std::set<std::pair<BufferedFile*, std::int32_t>> journaled_;
    std::map<BufferedFile*, long long> sizeBefore_;
    std::map<BufferedFile*, long long> keepSize_;
    std::vector<std::function<void()>> undo_;
};

// Holds a cache buffer pinned for its lifetime.
class PagePin {
public:
    PagePin(PageCache& cache, CacheBuffer& buffer) : cache_(&cache), buffer_(&buffer) { ++buffer_->pins; }
    ~PagePin() { --buffer_->pins; }
    PagePin(const PagePin&) = delete;
    PagePin& operator=(const PagePin&) = delete;

    std::int32_t page() const { return buffer_->page; }
    // Read access.
    StorePage view() const { return StorePage(std::span<std::uint8_t, StorePage::Size>(buffer_->data)); }
    // Write access: journals the page and marks it modified.
    StorePage edit() {
        cache_->markModified(*buffer_);
        return view();
    }

private:
    PageCache* cache_;
    CacheBuffer* buffer_;
};

} // namespace pelta::store
