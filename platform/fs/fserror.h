#pragma once
// The failure of a file-system call of the platform kit: the message names the
// file and the reason.

#include <stdexcept>

namespace pelta::fs {

class FsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pelta::fs
