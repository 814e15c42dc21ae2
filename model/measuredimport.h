#pragma once
// The import of measured values: the archive tag of every "*_tag" column of
// "Объекты с измеряемыми параметрами" is read from the process archive for
// each hour of a day from 20:00 (or for one moment) and written into the
// table "TAG" (tag, date, hour, value), which is made afresh. trelk, run with
// -time for the same moments, reads the values back by their date.
//
// Failures: a connection that failed to open asks "Не читается тег %s,
// читать дальше?" (No stops; the rows written so far stay). A database error
// rolls the whole import back, leaves every stored byte as it was and is
// shown once through the prompter; the result then says so.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelta::archive {
class ArchiveSource;
}
namespace pelta::dao {
class Database;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::model {

class CSchemeModel;

inline constexpr const char* kMeasuredObjectsTable = "Объекты с измеряемыми параметрами";
inline constexpr const char* kTagTable = "TAG";

// Whether a column of the measured objects holds a tag: its name ends with
// "_tag" (without regard to case).
bool isTagColumn(const std::string& name);

// One tag of a measured object: the text and the column it came from.
struct MeasuredTag {
    std::string tag;
    std::string column;
};

// The tags of the measured objects, row by row, each row's tag columns in
// column order; empty tags are left out, repeated ones kept. Every "*_tag"
// column counts (compared without regard to case). Empty without the table.
std::vector<MeasuredTag> readMeasuredTags(dao::Database& scheme);

struct MeasuredImportOptions {
    std::int64_t moment = 0; // seconds since 1970
    bool single = false;     // only the moment; otherwise 24 hours from 20:00 of its local date
    // The current time (seconds since 1970); empty: the system clock.
    std::function<std::int64_t()> now;
    // Percent done, per archive read.
    std::function<void(int)> progress;
};

struct MeasuredImportResult {
    bool written = false; // "TAG" was made afresh and committed
    bool stopped = false; // the user stopped at an unreadable tag
    int rows = 0;
    int hours = 0;
    std::vector<std::string> protocol; // lines for the run's protocol
    std::string error;                 // why nothing was written
};

// The import on an open scheme database, in one transaction of its own.
MeasuredImportResult importMeasuredValues(dao::Database& scheme, archive::ArchiveSource& archive,
                                          prompt::Prompter& prompter, const MeasuredImportOptions& options);
// The same as one write of the model (its write lock, one transaction).
MeasuredImportResult importMeasuredValues(CSchemeModel& model, archive::ArchiveSource& archive,
                                          prompt::Prompter& prompter, const MeasuredImportOptions& options);

} // namespace pelta::model
