/*
 * Moves bytes between callers and POSIX descriptors, either directly or through a buffer held in
 * the file object. The choice is made at opening, and from then on an empty buffer vector is what
 * marks a file as unbuffered for reading, writing and seeking. One position field serves both
 * directions, which works because a buffered file is opened for reading or for writing, not both.
 * Written bytes may wait in the buffer until it overflows or the file is flushed, committed or
 * closed, so a writer has to end with bufferedClose. Reaching the end sets a flag that stops
 * further reads until a seek clears it.
 */
#include "converter/store/bufferedfile.h"

#include "converter/store/storeerror.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace pelta::store {

namespace {

// A signal that arrives before any data makes read fail with EINTR, which is no real error, so the
// call is repeated. The result may still be shorter than count; 0 means end of file and a negative
// value another error.
ssize_t readRetrying(int fd, void* buffer, std::size_t count) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

// The system may accept only part of a block, so the loop goes on from where it stopped: of 2048
// bytes with 1500 taken, the next call offers 548. On an error it returns the bytes written so
// far, never a negative number.
ssize_t writeAll(int fd, const std::uint8_t* data, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, data + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// The new object is handed over to registerObject and the caller gets a plain pointer, to be ended
// with bufferedClose. When the buffer cannot be allocated the file still works, only unbuffered.
BufferedFile* makeFile(int fd, std::int16_t access, bool buffered, const std::string& path) {
    auto file = std::make_unique<BufferedFile>();
    file->descriptor = fd;
    file->access = access;
    file->path = path;
    if (buffered) {
        try {
            file->buffer.assign(BufferedFile::BufferBytes, 0);
            file->bufferSize = BufferedFile::BufferBytes;
        } catch (const std::bad_alloc&) {
            file->buffer.clear(); // stays unbuffered
        }
    }
    return registerObject(std::move(file));
}

} // namespace

// Closes the descriptor but does not write bytes waiting in the buffer; bufferedClose flushes
// before it destroys the object.
BufferedFile::~BufferedFile() {
    if (descriptor >= 0 && !(flags & StandardDevice))
        ::close(descriptor);
}

BufferedFile* bufferedOpen(const std::string& path, const std::string& mode) {
    if (path.empty())
        return nullptr;
    static const char* const devices[] = {"stdin", "stdout", "stderr"};
    // The index in the table is also the descriptor number: 0 is opened for reading, 1 and 2 for
    // writing. They are unbuffered, so each write goes straight to the descriptor.
    for (int fd = 0; fd < 3; ++fd) {
        if (path == devices[fd]) {
            BufferedFile* file = makeFile(fd, fd == 0 ? 0 : 1, false, path);
            file->flags |= BufferedFile::StandardDevice;
            return file;
        }
    }
    // Other devices of the older platform do not exist here.
    if (path == "stdaux" || path == "stdprt")
        return nullptr;

    std::string lower = mode;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool update = lower.find('+') != std::string::npos;
    // An empty mode means reading, and so does any first letter other than "w" or "a", through the
    // last branch below.
    const char first = lower.empty() ? 'r' : lower[0];

    int oflags = O_CLOEXEC;
    std::int16_t access = 0;
    if (first == 'w') {
        oflags |= O_CREAT | O_TRUNC | (update ? O_RDWR : O_WRONLY);
        access = update ? 2 : 1;
    } else if (first == 'a') {
        oflags |= O_CREAT | (update ? O_RDWR : O_WRONLY);
        access = update ? 2 : 1;
    } else {
        oflags |= update ? O_RDWR : O_RDONLY;
        access = update ? 2 : 0;
    }
    // The permission bits apply only when the file is created: it is then open to its owner alone.
    // An existing file keeps its own.
    const int fd = ::open(path.c_str(), oflags, 0600);
    if (fd < 0)
        return nullptr;
    // The position is moved to the end once, without O_APPEND, so in an "a+" file a later
    // bufferedSeek also moves the place where writes land.
    if (first == 'a')
        ::lseek(fd, 0, SEEK_END);
    return makeFile(fd, access, !update, path);
}

BufferedFile* bufferedOpenReadOnlySeekable(const std::string& path) {
    if (path.empty())
        return nullptr;
    // Non-blocking, so that a FIFO put in the file's place cannot hold the
    // open; anything but a regular file is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so it describes the very file
    // that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may change errno itself.
        errno = EINVAL;
        return nullptr;
    }
    return makeFile(fd, 0, false, path);
}

void bufferedClose(BufferedFile* file) {
    checkTag(file, TagBufferedFile);
    // Has to precede freeObject, since the destructor drops whatever is still in the buffer.
    bufferedFlush(file);
    freeObject(file); // the destructor closes the descriptor unless it is a standard device
}

int bufferedRead(void* buffer, int count, BufferedFile* file) {
    checkTag(file, TagBufferedFile);
    if (file->access == 1)
        raise(ErrReadWriteOnly, "read from a file opened write only: " + file->path);
    // Tested before the count, so even a request for zero bytes gives -1 once the end was met. A
    // buffered file cannot leave this state, because bufferedSeek refuses it.
    if (file->flags & BufferedFile::EndOfFile)
        return -1;
    if (count <= 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (file->buffer.empty()) {
        // One system read only, so fewer bytes than asked for may come back before the end of the
        // file; callers have to look at the result.
        const ssize_t n = readRetrying(file->descriptor, out, static_cast<std::size_t>(count));
        if (n <= 0) {
            file->flags |= BufferedFile::EndOfFile;
            return -1;
        }
        return static_cast<int>(n);
    }
    int total = 0;
    while (count > 0) {
        // A new file has position 0 and fill -1, so the first read loads the buffer. Asking for
        // 4000 bytes of a 3000-byte file copies 2048, then 952; the next load finds nothing, sets
        // the flag and returns 3000. The call after that returns -1.
        if (file->position >= file->fill) {
            const ssize_t n = readRetrying(file->descriptor, file->buffer.data(), file->buffer.size());
            if (n <= 0) {
                file->flags |= BufferedFile::EndOfFile;
                return total > 0 ? total : -1;
            }
            file->position = 0;
            file->fill = static_cast<std::int16_t>(n);
        }
        const int take = std::min(count, static_cast<int>(file->fill - file->position));
        std::memcpy(out + total, file->buffer.data() + file->position, static_cast<std::size_t>(take));
        file->position = static_cast<std::int16_t>(file->position + take);
        total += take;
        count -= take;
    }
    return total;
}

int bufferedWrite(const void* buffer, int count, BufferedFile* file) {
    checkTag(file, TagBufferedFile);
    if (file->access == 0)
        raise(ErrWriteReadOnly, "write to a file opened read only: " + file->path);
    if (count <= 0)
        return 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    if (file->buffer.empty())
        return static_cast<int>(writeAll(file->descriptor, in, static_cast<std::size_t>(count)));
    int total = 0;
    while (count > 0) {
        // A full buffer is written out only when more bytes arrive. Writing 3000 bytes to an empty
        // buffer copies 2048, writes them out, and leaves 952 waiting; exactly 2048 bytes would
        // all stay in memory until a flush.
        if (file->position >= static_cast<int>(file->buffer.size())) {
            writeAll(file->descriptor, file->buffer.data(), file->buffer.size());
            file->position = 0;
        }
        const int room = static_cast<int>(file->buffer.size()) - file->position;
        const int take = std::min(count, room);
        std::memcpy(file->buffer.data() + file->position, in + total, static_cast<std::size_t>(take));
        file->position = static_cast<std::int16_t>(file->position + take);
        total += take;
        count -= take;
    }
    return total;
}

long long bufferedSeek(BufferedFile* file, long long offset, int origin) {
    checkTag(file, TagBufferedFile);
    if (!file->buffer.empty())
        raise(ErrSeekBuffered, "seek on a buffered file: " + file->path);
    // Cleared before lseek, so the flag is gone even if the seek fails and returns -1.
    file->flags &= static_cast<std::uint16_t>(~BufferedFile::EndOfFile);
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return static_cast<long long>(::lseek(file->descriptor, static_cast<off_t>(offset), whence));
}

void bufferedFlush(BufferedFile* file) {
    checkTag(file, TagBufferedFile);
    // In a file opened for reading, position counts bytes already consumed, so without the access
    // test they would be written out. Resetting position keeps a second flush from writing the
    // same bytes twice.
    if (file->access == 1 && !file->buffer.empty() && file->position > 0) {
        writeAll(file->descriptor, file->buffer.data(), static_cast<std::size_t>(file->position));
        file->position = 0;
    }
}

void bufferedCommit(BufferedFile* file) {
    // Comes first because fsync covers only data already passed to the system, not bytes still in
    // this buffer.
    bufferedFlush(file);
    if (!(file->flags & BufferedFile::StandardDevice))
        ::fsync(file->descriptor);
}

std::vector<std::uint8_t> storeAlloc(std::size_t size) {
    try {
        return std::vector<std::uint8_t>(size, 0);
    } catch (const std::bad_alloc&) {
        raise(ErrNoMemory, "memory exhausted allocating " + std::to_string(size) + " bytes");
    }
}

} // namespace pelta::store
