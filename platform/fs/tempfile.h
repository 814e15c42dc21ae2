#pragma once
// A private temporary file: created new (never an existing one), readable and
// writable by the user only, removed when the object goes unless kept.

#include "platform/fs/uniquefd.h"

#include <filesystem>
#include <string>

namespace pelta::fs {

class TempFile {
public:
    // Creates "<prefix>XXXXXX<suffix>" in `folder` (the temporary folder of the
    // environment, $TMPDIR, when empty), mode 0600, open for reading and
    // writing. Throws FsError when it cannot be created, std::invalid_argument
    // for a prefix or suffix with a "/".
    explicit TempFile(const std::string& prefix = "pelta", const std::string& suffix = {},
                      const std::filesystem::path& folder = {});
    ~TempFile();
    TempFile(TempFile&&) noexcept;
    TempFile& operator=(TempFile&&) noexcept;

    const std::filesystem::path& path() const { return path_; }
    // The open descriptor; -1 after closeHandle().
    int fd() const { return fd_.get(); }
    // Closes the descriptor, so that other code can open the file by name; the
    // file itself stays until the object goes.
    void closeHandle() { fd_.reset(); }
    // The file outlives the object; returns its path.
    std::filesystem::path keep();

private:
    void remove();

    std::filesystem::path path_;
    UniqueFd fd_;
    bool keep_ = false;
};

} // namespace pelta::fs
