#include "model/sectionlink.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace pelta::model {

namespace {

// A graph of 10^5 consumers holds some 4 * 10^5 links: one heap block each
// costs 16 bytes over the link. They are cut here from blocks of many, and a
// freed link's room is taken by the next link made.
class LinkPool {
public:
    void* take() {
        const std::lock_guard lock(mutex_);
        if (free_) {
            Room* room = free_;
            free_ = room->next;
            ++live_;
            return room;
        }
        if (blocks_.empty() || used_ == kLinksPerBlock) {
            // Counted only once made: a failed block leaves the count right.
            std::unique_ptr<Slot[]> block(new Slot[kLinksPerBlock]); // pages touched as links come
            blocks_.push_back(std::move(block));
            used_ = 0;
        }
        ++live_;
        return &blocks_.back()[used_++];
    }

    void give(void* link) noexcept {
        const std::lock_guard lock(mutex_);
        if (--live_ == 0) {
            // The last link gone: every block goes back, and with it the list of free rooms.
            blocks_.clear();
            blocks_.shrink_to_fit();
            free_ = nullptr;
            used_ = kLinksPerBlock;
            return;
        }
        Room* room = static_cast<Room*>(link);
        room->next = free_;
        free_ = room;
    }

private:
    static constexpr std::size_t kLinksPerBlock = 2048;
    struct alignas(SectionLink) Slot {
        std::byte bytes[sizeof(SectionLink)];
    };
    struct Room {
        Room* next;
    };

    std::mutex mutex_;
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::size_t used_ = kLinksPerBlock; // links cut from the last block
    Room* free_ = nullptr;
    std::size_t live_ = 0;
};

// Never destroyed: a graph held by a static may free its links after the
// statics of this file are gone.
LinkPool& linkPool() {
    static LinkPool* pool = new LinkPool;
    return *pool;
}

} // namespace

void* SectionLink::operator new(std::size_t size) {
    if (size != sizeof(SectionLink))
        return ::operator new(size);
    return linkPool().take();
}

void SectionLink::operator delete(void* link, std::size_t size) noexcept {
    if (!link)
        return;
    if (size != sizeof(SectionLink)) {
        ::operator delete(link);
        return;
    }
    linkPool().give(link);
}

} // namespace pelta::model
