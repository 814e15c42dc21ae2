#pragma once
// The process archive in place of the SCADA archive connection: an SQLite
// file "<server>/<project>" (Settings/server names the folder, Settings/project
// the file) with the table "archive" (tag, time "yyyy-MM-dd HH:mm:ss", value
// as text). Tags are looked up as bound values.

#include <QDateTime>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelta::app {

// The archive cannot be read; the text says why, for the user.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProcessArchive {
public:
    // Opens the archive read-only. Throws ArchiveError when the file is
    // missing or is no archive; never waits.
    ProcessArchive(const std::string& server, const std::string& project);
    ~ProcessArchive();

    // The archived text of `tag` at `time`; empty when there is none.
    std::string readTagValue(const QDateTime& time, const std::string& tag);

    // Creates an archive file with the rows (tag, time, value) for tests and tools.
    struct Row {
        std::string tag;
        QDateTime time;
        std::string value;
    };
    static void create(const std::string& path, const std::vector<Row>& rows);
    static std::string filePath(const std::string& server, const std::string& project);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The 24 outdoor temperatures of the deviations dialog: the tag `tag` from
// 20:00 of `day`, hour by hour, each converted as atof converts (0 for an
// empty or bad value).
std::vector<double> fetchHourlyTemperatures(ProcessArchive& archive, const QDate& day,
                                            const std::string& tag);

} // namespace pelta::app
