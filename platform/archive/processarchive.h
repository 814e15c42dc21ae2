#pragma once
// The process archive: an SQLite file in place of the archive server of a
// process project. The machine names a folder (local or mounted; empty: the
// user's data folder of pelta, then the program folder), the project names
// the file in it. Its table "archive" holds one row per archived value:
// tag, time (UTC, "YYYY-MM-DD HH:MM:SS.000"; files of older writers hold the
// hour without its leading zero, and read the same), type ("real",
// "integer", "text") and the value as text, indexed on (tag, time). Reads go
// through one prepared statement with the tag and a piece of the window bound,
// and compare the moments, not the texts.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/archivesource.h"

namespace pelta::archive {

class ProcessArchive : public ArchiveSource {
public:
    ProcessArchive();
    ~ProcessArchive() override;

    // The archive file of a machine and a project.
    static std::filesystem::path filePath(const std::string& server, const std::string& project);
    // How many times this object opened an archive file.
    int fileOpens() const { return fileOpens_; }

protected:
    std::optional<std::string> connect(const std::string& server, const std::string& project) override;
    void disconnect() override;
    std::optional<ArchivedValue> lastValue(const std::string& tag, std::int64_t from,
                                           std::int64_t to) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int fileOpens_ = 0;
};

// Writes a new archive file (an existing one is replaced when the writer
// commits): rows are added in one transaction. Throws std::runtime_error
// naming the file when it cannot be written.
class ArchiveWriter {
public:
    explicit ArchiveWriter(const std::filesystem::path& path);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // One value at a moment (seconds since 1970).
    void add(const std::string& tag, std::int64_t moment, const std::string& value,
             ValueType type = ValueType::Real);
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pelta::archive
