#pragma once
// The store's lowest layer: a file over the system's descriptor calls with an
// optional 2048-byte buffer. Buffered files read or write sequentially; files
// opened with "+" are unbuffered and seekable, which is how the store opens its
// own files.

#include "converter/store/storeobject.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelta::store {

class BufferedFile : public StoreObject {
public:
    static constexpr std::uint16_t EndOfFile = 0x0001;      // flags: a read found nothing
    static constexpr std::uint16_t StandardDevice = 0x0002; // flags: never closed
    static constexpr int BufferBytes = 2048;

    BufferedFile() : StoreObject(TagBufferedFile) {}
    ~BufferedFile() override;

    int descriptor = -1;
    std::int16_t access = 0; // 0 read only, 1 write only, 2 read and write
    std::uint16_t flags = 0;
    std::uint16_t reserved = 0;
    std::int16_t position = 0; // next byte in the buffer
    std::int16_t fill = -1;    // bytes held in the buffer when reading
    std::uint16_t bufferSize = 0;
    std::string path;
    std::vector<std::uint8_t> buffer;
};

// Opens `path` by `mode` ("r", "w", "a", with "+" for read and write,
// case-insensitive). Returns null when the file cannot be opened or created.
BufferedFile* bufferedOpen(const std::string& path, const std::string& mode);

// Opens an existing file for reading only, unbuffered so that it can seek.
BufferedFile* bufferedOpenReadOnlySeekable(const std::string& path);

void bufferedClose(BufferedFile* file);

// Bytes read, or -1 (end-of-file flag set) when nothing could be read.
int bufferedRead(void* buffer, int count, BufferedFile* file);

// Bytes written (short writes are not detected here).
int bufferedWrite(const void* buffer, int count, BufferedFile* file);

// New position; refuses buffered files with ErrSeekBuffered. Clears the
// end-of-file flag. Origin 0 start, 1 current, 2 end.
long long bufferedSeek(BufferedFile* file, long long offset, int origin);

// Writes the bytes held by a buffered write-only file.
void bufferedFlush(BufferedFile* file);

// Flushes and makes the system write the file's data out.
void bufferedCommit(BufferedFile* file);

// Zero-filled block of `size` bytes; raises ErrNoMemory when memory is exhausted.
std::vector<std::uint8_t> storeAlloc(std::size_t size);

} // namespace pelta::store
