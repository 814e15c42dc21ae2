// libFuzzer target of the store's readers: the input is taken as a store
// file; it is opened, every record of its first pages read, the index named
// by its root walked and sought, its long record read, and a few writes tried.
// Damaged input must end in StoreError, never in a crash or a read outside a
// buffer.
//
// Built with -DSTORE_FUZZ_SEEDS it instead writes sound seed files into the
// folder given as its argument.

#include "converter/store/store.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace pelta::store;

namespace {

void walkIndex(StoreFile* f, RecordHandle descriptor) {
    // A cursor left open by a failure is closed with its file.
    StoreCursor* c = storeOpenIndex(f, descriptor);
    std::vector<std::uint8_t> key(16);
    RecordHandle h = 0;
    storeSeek(c, -1, &h, key);
    for (int i = 0; i < 5000 && storeStep(c, 1, &h, key) == 0; ++i)
        storeReadRecord(f, h);
    storeSeek(c, 1, &h, key);
    for (int i = 0; i < 5000 && storeStep(c, -1, &h, key) == 0; ++i) {
    }
    std::vector<std::uint8_t> probe = {0, 3, 0, 0};
    storeSeek(c, -2, &h, probe);
    storeStep(c, 0, &h, key);
    storeSeek(c, 2, &h, probe);
    storeStep(c, 1, &h, key);
    if (storeInsertKey(c, 77, probe) == 0)
        storeDeleteKey(c, 77, probe);
    storeCloseCursor(c);
}

void exercise(const std::string& path) {
    StoreFile* f = storeOpen(path);
    if (!f)
        return;
    const RecordHandle root = storeGetRoot(f);
    const std::int32_t pages = f->space.pageCount;
    for (std::int32_t page = 0; page < pages && page < 4; ++page)
        for (int slot = 1; slot < 12; ++slot) {
            try {
                storeReadRecord(f, makeHandle(page, slot));
            } catch (const StoreError&) {
            }
        }
    try {
        walkIndex(f, root);
    } catch (const StoreError&) {
    }
    try {
        if (LongRecordStream* s = longRecordOpen(f, root | LongRecordBit, "r")) {
            std::vector<std::uint8_t> buffer(40000);
            try {
                longRecordRead(buffer.data(), static_cast<int>(buffer.size()), s);
            } catch (const StoreError&) {
            }
            longRecordClose(s);
        }
    } catch (const StoreError&) {
    }
    try {
        const std::uint8_t data[2018] = {1, 2, 3};
        const RecordHandle h = storeAddRecord(f, data, 300);
        storeWriteRecord(f, h, data, 7);
        storeFreeRecord(f, h);
        storeWriteRecord(f, makeHandle(2, 1), data, 1900);
    } catch (const StoreError&) {
    }
    storeClose(f);
}

} // namespace

#ifndef STORE_FUZZ_SEEDS

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("store", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    storeInit(10);
    try {
        exercise(path);
    } catch (const StoreError&) {
    }
    storeShutdown();
    ::close(fd);
    return 0;
}

#else

int main(int argc, char** argv) {
    if (argc < 2)
        return 1;
    const std::string dir = argv[1];
    storeInit(10);
    for (int variant = 0; variant < 4; ++variant) {
        const std::string path = dir + "/seed" + std::to_string(variant) + ".mag";
        storeCreate(path, 1);
        StoreFile* f = storeOpen(path);
        RecordHandle root = 0;
        if (variant == 1 || variant == 3) {
            root = storeCreateIndex(f, variant == 1 ? 4 : 0, 1, 4, 2);
            StoreCursor* c = storeOpenIndex(f, root);
            for (int i = 0; i < 40 * variant; ++i) {
                std::vector<std::uint8_t> data(static_cast<std::size_t>(i % 7) * 100 + 1,
                                               static_cast<std::uint8_t>(i));
                const RecordHandle h = storeAddRecord(f, data.data(), static_cast<int>(data.size()));
                const std::uint8_t key[2] = {0, static_cast<std::uint8_t>(i % 9)};
                storeInsertKey(c, h, key);
            }
            storeCloseCursor(c);
        } else if (variant == 2) {
            root = storeCreateLongRecord(f) & ~LongRecordBit;
            LongRecordStream* s = longRecordOpen(f, root | LongRecordBit, "w");
            std::vector<std::uint8_t> data(5000, 0x33);
            longRecordWrite(data.data(), static_cast<int>(data.size()), s);
            longRecordClose(s);
        }
        storeSetRoot(f, root);
        storeClose(f);
    }
    storeShutdown();
    return 0;
}

#endif
