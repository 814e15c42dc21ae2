// The 24-hour import of measured values against the same reads and inserts
// done with the SQLite C API, measured in the same run.
//
//   archive_bench [--tags N] [--days D]   (defaults 1000 tags, 30 days of one value a minute)

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include "bench/support/benchsupport.h"
#include "model/measuredimport.h"
#include "platform/archive/processarchive.h"
#include "platform/dao/database.h"
#include "platform/prompt/scriptedprompter.h"
#include "platform/text/localtime.h"
#include "platform/text/numtext.h"

using namespace pelta;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The archive, the scheme rows and the direct select all take their tags from here; differing
// names would make the selects find nothing.
std::string tagName(int i) {
    return "object" + std::to_string(i) + ".pP";
}

// The same reads and inserts through the C API: one prepared select and one prepared insert.
double directImport(const std::filesystem::path& archivePath, const std::filesystem::path& schemePath,
                    int tags, std::int64_t start) {
    sqlite3* archive = nullptr;
    sqlite3* scheme = nullptr;
    sqlite3_open_v2(archivePath.c_str(), &archive, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(schemePath.c_str(), &scheme, SQLITE_OPEN_READWRITE, nullptr);
    // Both files are open by now, so opening is left out of the time, as it is for the import in
    // main.
    const auto began = Clock::now();
    // The table must exist before the insert below is prepared, since SQLite resolves table names
    // at that point.
    sqlite3_exec(
        scheme,
        "DROP TABLE IF EXISTS direct; CREATE TABLE direct (tag TEXT, date TEXT, hour INTEGER, value REAL)",
        nullptr, nullptr, nullptr);
    // One transaction spans all the inserts; without it each would commit by itself and the
    // commits would dominate the time.
    sqlite3_exec(scheme, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;
    // Takes the newest value in the window; among equal times the higher rowid, normally the later
    // written row, wins. The times are compared as texts.
    sqlite3_prepare_v2(archive,
                       "SELECT value, type FROM archive WHERE tag = ?1 AND time >= ?2 AND time <= ?3 "
                       "ORDER BY time DESC, rowid DESC LIMIT 1",
                       -1, &select, nullptr);
    sqlite3_prepare_v2(scheme, "INSERT INTO direct VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    for (int hour = 0; hour < 24; ++hour) {
        // Each hour looks back 120 seconds with both ends included. For 20:00 the values of 19:58,
        // 19:59 and 20:00 qualify, and the descending order picks 20:00.
        const std::int64_t moment = start + 3600LL * hour;
        // The archive writer's own time texts, whose order is that of the moments.
        const std::string from = archive::formatArchiveStamp(moment - 120);
        const std::string to = archive::formatArchiveStamp(moment);
        const std::string date = text::formatMeasureTime(moment);
        for (int t = 0; t < tags; ++t) {
            const std::string tag = tagName(t);
            // A statement that has returned a row must be reset before new values can be bound to
            // it; the bindings would otherwise fail with SQLITE_MISUSE.
            sqlite3_reset(select);
            sqlite3_bind_text(select, 1, tag.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(select, 2, from.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(select, 3, to.c_str(), -1, SQLITE_TRANSIENT);
            // Stays 0 when the window holds no value; the row is inserted all the same, so the
            // number of inserts is 24 times the tags.
            double value = 0;
            if (sqlite3_step(select) == SQLITE_ROW)
                value = text::atofC(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
            sqlite3_reset(insert);
            sqlite3_bind_text(insert, 1, tag.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, hour);
            sqlite3_bind_double(insert, 4, value);
            sqlite3_step(insert);
        }
    }
    sqlite3_exec(scheme, "COMMIT", nullptr, nullptr, nullptr);
    // Read after COMMIT, so the writing to disk counts, but before the clean-up below.
    const double took = seconds(began);
    // The statements go first, because sqlite3_close refuses a connection that still has
    // unfinalized ones.
    sqlite3_finalize(select);
    sqlite3_finalize(insert);
    sqlite3_close(archive);
    sqlite3_close(scheme);
    return took;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: archive_bench [--tags N] [--days D]\n"
    "  the 24-hour import of measured values against the same work through the SQLite C API\n"
    "  --tags N    tags of the archive (1000)\n"
    "  --days D    days of one value a minute (30)\n";

// Writes an archive, links its tags to a copy of a scheme, times the import and then the direct
// way on the same two files. The exit code tells whether the import wrote the expected rows; the
// speed does not affect it.
int main(int argc, char** argv) {
    const benchsupport::BenchArguments arguments(argc, argv, kUsage, {"--tags", "--days"}, {},
                                                 benchsupport::BenchArguments::Sizes::None);
    const int tags = arguments.integer("--tags", 1000);
    const int days = arguments.integer("--days", 30);
    // The process id keeps runs at the same time in separate folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("archive_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::int64_t first = *text::localMoment({2025, 1, 1, 0, 0, 0});

    auto began = Clock::now();
    {
        // The block ends the writer's life before the archive is opened for reading.
        archive::ArchiveWriter writer(folder / "archive.db");
        // The defaults give 30 x 1440 = 43200 minutes and, with 1000 tags, 43.2 million values.
        // They cycle from 50.00 to 59.90: minute 70 of tag 50 gives 120 % 100 = 20, so 52.00.
        for (int m = 0; m < days * 1440; ++m)
            for (int t = 0; t < tags; ++t)
                writer.add(tagName(t), first + 60LL * m, text::formatC("%.2f", 50.0 + (m + t) % 100 * 0.1));
        writer.commit();
    }
    std::printf("archive: %d tags x %d days, one value a minute: %.1f s to write\n", tags, days,
                seconds(began));

    const std::filesystem::path scheme = folder / "scheme.mdb";
    // The bench writes only to this copy, so the program's own database stays as it is.
    std::filesystem::copy_file(std::string(PELTA_PROGRAM_DIR) + "/Основная.mdb", scheme);
    {
        dao::Database db;
        db.open(scheme.string());
        dao::DatabaseTransaction transaction(db);
        // One row for each tag, which ties a node to the archive tag its measured value comes
        // from.
        for (int t = 0; t < tags; ++t)
            db.execute("INSERT INTO [Объекты с измеряемыми параметрами] ([kod], [uzel], [pP_fakt_tag]) "
                       "VALUES (?, ?, ?)",
                       {dao::Variant("1"), dao::Variant("У" + std::to_string(t)), dao::Variant(tagName(t))});
        transaction.commit();
    }

    // The day from 20:00 of the archive's middle day.
    const std::int64_t moment = first + 86400LL * (days / 2) + 12 * 3600;
    // With 30 days, days / 2 is 15, so the direct reads start on 16 January at 20:00 and the last
    // of the 24 hours is 19:00 on the 17th.
    const std::int64_t start = *text::localMoment({2025, 1, 1 + days / 2, 20, 0, 0});

    archive::ProcessArchive source;
    source.Open(folder.string(), "archive.db");
    prompt::ScriptedPrompter prompter;
    dao::Database db;
    db.open(scheme.string());
    model::MeasuredImportOptions options;
    options.moment = moment;
    // A fixed current time in place of the system clock gives the import the same input whenever
    // the bench runs.
    options.now = [] { return std::int64_t{4102444800}; };
    began = Clock::now();
    const model::MeasuredImportResult result = model::importMeasuredValues(db, source, prompter, options);
    const double importTime = seconds(began);
    // Closed before directImport opens the same file for writing through a connection of its own.
    db.close();

    const double directTime = directImport(folder / "archive.db", scheme, tags, start);
    std::printf("import: %d rows in %.3f s\n", result.rows, importTime);
    std::printf("C API, same %d reads and inserts: %.3f s\n", tags * 24, directTime);
    // Above 1 the import is the slower one: 0.6 s against 0.4 s prints 1.50.
    std::printf("ratio import / C API: %.2f\n", importTime / directTime);
    std::filesystem::remove_all(folder);
    // One row for each tag and hour: 1000 tags must give 24000 rows.
    return result.written && result.rows == tags * 24 ? 0 : 1;
}
