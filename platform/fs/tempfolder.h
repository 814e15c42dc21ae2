#pragma once
// A private temporary folder: created new with mode 0700, removed with all it
// holds when the object goes unless kept.

#include <filesystem>
#include <string>

namespace pelta::fs {

class TempFolder {
public:
    // Creates "<prefix>XXXXXX" in `parent` (the temporary folder of the
    // environment, $TMPDIR, when empty). Throws FsError when it cannot be
    // created, std::invalid_argument for a prefix with a "/".
    explicit TempFolder(const std::string& prefix = "pelta", const std::filesystem::path& parent = {});
    ~TempFolder();
    TempFolder(TempFolder&&) noexcept;
    TempFolder& operator=(TempFolder&&) noexcept;

    const std::filesystem::path& path() const { return path_; }
    // The folder outlives the object; returns its path.
    std::filesystem::path keep();

private:
    void remove();

    std::filesystem::path path_;
    bool keep_ = false;
};

} // namespace pelta::fs
