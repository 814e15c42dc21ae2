#pragma once
// Errors of the keyed-record store: a negative integer code and a message.
// The store prints nothing; its callers decide how to report.

#include <stdexcept>
#include <string>

namespace pelta::store {

// Codes the store raises.
enum StoreErrorCode : int {
    ErrBadObject = -257,        // null object, or an object of another kind
    ErrNoMemory = -258,         // memory exhausted
    ErrWriteReadOnly = -321,    // write to a file opened read only
    ErrReadWriteOnly = -322,    // read from a file opened write only
    ErrSeekBuffered = -323,     // seek on a buffered file
    ErrFileIo = -324,           // the operating system refused a page read or write
    ErrPageBeyondEnd = -385,    // page number beyond the end of the file
    ErrBadSlot = -386,          // slot or chunk outside its page, or a damaged record layout
    ErrAllPinned = -387,        // every cache buffer is pinned
    ErrFreeMismatch = -388,     // a page's free-byte count does not match its contents
    ErrNoSpace = -389,          // no page can take the record
    ErrChunkTooBig = -390,      // a chunk does not fit in the page chosen for it
    ErrCachePageSize = -391,    // page cache made with another page size
    ErrKeyType = -449,          // key type other than 1 to 4
    ErrChildNotInParent = -450, // a child node is not referenced by its parent; damaged index node
    ErrNoRoot = -451,           // the index has no root node, or no valid descriptor
};

class StoreError : public std::runtime_error {
public:
    StoreError(int code, const std::string& message);
    int code() const { return code_; }

private:
    int code_;
};

// What a code means, in the programs' language, for messages to the user.
std::string storeErrorText(int code);

// Raises StoreError(code, message).
[[noreturn]] void raise(int code, const std::string& message);

} // namespace pelta::store
