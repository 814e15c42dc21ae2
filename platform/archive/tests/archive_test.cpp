/*
 * Checks the archive end to end: ArchiveWriter or plain SQLite makes a file in a folder of the
 * test's own, and ProcessArchive opens it and is asked through ReadTagValues. The cases cover the
 * edges of the two-minute window, failed opens, the two stored forms of the hour and a view posing
 * as the table. fileOpens serves as the witness that reads do not open the file again. Expected
 * moments come from utc, so the results do not depend on the machine's time zone.
 */
#include "platform/archive/processarchive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pelta::archive;

namespace {

std::int64_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

class ArchiveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs that go on side by side out of each other's
        // files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("archive_test_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An aborted run may have left a folder under the same name, since TearDown did not get to
        // it.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

// A full hour, so the window of a read at this moment runs from 13:58:00 to 14:00:00.
const std::int64_t kMoment = utc(2011, 3, 5, 14, 0, 0);

} // namespace

TEST(ArchiveTimeTest, UtcTextsOfTheWindow) {
    EXPECT_EQ(formatArchiveTime(kMoment - kReadWindowSeconds), "2011-03-05 13:58:00.000");
    EXPECT_EQ(formatArchiveTime(kMoment), "2011-03-05 14:00:00.000");
}

TEST_F(ArchiveFolder, ReadsTheLastValueOfTheWindow) {
    const std::string longTag(400, 'x'); // longer than a 255-character query text
    {
        ArchiveWriter writer(folder_ / "project.db");
        writer.add("early", kMoment - 121, "1.0"); // 13:57:59: outside
        writer.add("start", kMoment - 120, "2.0"); // 13:58:00: inside
        writer.add("late", kMoment + 1, "3.0");    // 14:00:01: outside
        writer.add("end", kMoment, "4.0");         // 14:00:00: inside
        writer.add("two", kMoment - 100, "5.0");   // the earlier of two
        writer.add("two", kMoment - 10, "6.0");    // the last in time wins
        // Added last but archived before the 6.0 row: a read that went by insertion order would
        // answer 7.00.
        writer.add("two", kMoment - 50, "7.0");
        writer.add("real", kMoment - 5, "12.5");
        writer.add("int", kMoment - 5, "7", ValueType::Integer);
        writer.add("text", kMoment - 5, "ок", ValueType::Text);
        writer.add(longTag, kMoment - 5, "8.126");
        // Without this the writer's destructor would drop the temporary file and project.db would
        // not exist.
        writer.commit();
    }
    ProcessArchive archive;
    ASSERT_TRUE(archive.Open(folder_.string(), "project.db")) << archive.openError();
    // Reals come back with two decimals, so "8.126" is expected as "8.13", while the integer and
    // the text keep their form. The tag "none" was not written at all.
    const struct {
        std::string tag;
        std::string value;
    } cases[] = {
        {"early", ""},     {"start", "2.00"}, {"late", ""},   {"end", "4.00"},   {"two", "6.00"},
        {"real", "12.50"}, {"int", "7"},      {"text", "ок"}, {longTag, "8.13"}, {"none", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag.substr(0, 20));
        EXPECT_EQ(archive.ReadTagValues(kMoment, c.tag), c.value);
        if (c.value.empty())
            EXPECT_FALSE(archive.lastError().empty());
    }
    // Ten reads, one open: they share the connection and its prepared statement.
    EXPECT_EQ(archive.fileOpens(), 1);
}

TEST_F(ArchiveFolder, FailedOpenAnswersEmptyWithoutOpeningAgain) {
    {
        ArchiveWriter writer(folder_ / "project.db");
        writer.add("t", kMoment, "1.0");
        writer.commit();
    }
    ProcessArchive archive;
    // The folder is given, so the file is looked for there and nowhere else.
    EXPECT_FALSE(archive.Open(folder_.string(), "missing.db"));
    EXPECT_NE(archive.openError().find("missing.db"), std::string::npos) << archive.openError();
    EXPECT_TRUE(archive.errorFlag());
    // project.db does hold a value for this tag and moment, so the empty answer comes from the
    // failed Open and not from a lack of data.
    EXPECT_EQ(archive.ReadTagValues(kMoment, "t"), "");
    // The missing file is turned away before SQLite is asked to open it, which is where the count
    // goes up.
    EXPECT_EQ(archive.fileOpens(), 0);

    // A file that is not an archive.
    {
        std::FILE* f = std::fopen((folder_ / "plain.txt").c_str(), "w");
        std::fputs("no archive", f);
        std::fclose(f);
    }
    ProcessArchive plain;
    EXPECT_FALSE(plain.Open(folder_.string(), "plain.txt"));
    EXPECT_NE(plain.openError().find("plain.txt"), std::string::npos) << plain.openError();
    // Here the file exists and SQLite did open it; it was refused afterwards, when its content was
    // looked at.
    EXPECT_EQ(plain.fileOpens(), 1);
    EXPECT_EQ(plain.ReadTagValues(kMoment, "t"), "");
    EXPECT_EQ(plain.fileOpens(), 1);

    // Cleared flag on a connection that never opened: still nothing, still not opened.
    archive.clearErrorFlag();
    // Clearing the flag removes one of the two gates; the connection was not made, so the read
    // still stops at the other.
    EXPECT_EQ(archive.ReadTagValues(kMoment, "t"), "");
    EXPECT_EQ(archive.fileOpens(), 0);

    ProcessArchive good;
    // The provider goes into connectionText alone, so an invented name does not keep the file from
    // opening.
    good.provider = "Prov";
    ASSERT_TRUE(good.Open(folder_.string(), "project.db"));
    EXPECT_EQ(good.connectionText(),
              "Provider=Prov;Catalog=project.db;Data Source=" + folder_.string() + "\\WinCC");
    EXPECT_EQ(good.ReadTagValues(kMoment, "t"), "1.00");
}

TEST(ArchiveTimeTest, StoredTimesReadWithOrWithoutTheHoursZero) {
    EXPECT_EQ(formatArchiveStamp(utc(2025, 1, 15, 9, 5, 7)), "2025-01-15 09:05:07.000");
    EXPECT_EQ(formatArchiveTime(utc(2025, 1, 15, 9, 5, 7)), "2025-01-15 9:05:07.000");
    // The first four are accepted: both hour forms, a fraction that is dropped and a text without
    // one. The rest fail on hour 24, month 13, a "T" where the space belongs, missing seconds and
    // an empty text.
    const struct {
        const char* text;
        std::optional<std::int64_t> moment;
    } cases[] = {
        {"2025-01-15 09:05:07.000", utc(2025, 1, 15, 9, 5, 7)},
        {"2025-01-15 9:05:07.000", utc(2025, 1, 15, 9, 5, 7)},
        {"2025-01-15 23:59:59.997", utc(2025, 1, 15, 23, 59, 59)},
        {"2025-01-15 0:00:00", utc(2025, 1, 15, 0, 0, 0)},
        {"2025-01-15 24:00:00.000", std::nullopt},
        {"2025-13-15 10:00:00.000", std::nullopt},
        {"2025-01-15T10:00:00.000", std::nullopt},
        {"2025-01-15 10:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing the optionals checks both whether a moment was found and which one.
        EXPECT_EQ(parseArchiveTime(c.text), c.moment);
    }
}

namespace {

// A value a minute of tag "minute" from 14 January 2025 23:00 to 15 January
// 23:59 (UTC), the value being the minute as day·10000 + hour·100 + minute;
// tag "gap" the same without 09:59 to 10:01 and 19:58 to 20:00 of the 15th.
struct MinuteRow {
    std::string tag;
    std::int64_t moment;
    std::string value;
};

// Gives 1500 rows of "minute", 60 from the 14th and 1440 from the 15th, and 1494 of "gap", which
// lacks two runs of three minutes.
std::vector<MinuteRow> minuteRows() {
    std::vector<MinuteRow> rows;
    const std::int64_t first = utc(2025, 1, 14, 23, 0, 0);
    for (std::int64_t m = first; m <= utc(2025, 1, 15, 23, 59, 0); m += 60) {
        const std::time_t t = static_cast<std::time_t>(m);
        std::tm tm{};
        gmtime_r(&t, &tm);
        // 09:59 on the 15th gives 150000 + 900 + 59 = 150959. The values differ from minute to
        // minute, so a wrong answer shows which row was picked.
        const std::string value = std::to_string(tm.tm_mday * 10000 + tm.tm_hour * 100 + tm.tm_min);
        rows.push_back({"minute", m, value});
        const int hhmm = tm.tm_hour * 100 + tm.tm_min;
        // hhmm jumps from 959 to 1000, so the first range covers just 09:59, 10:00 and 10:01.
        const bool gap =
            tm.tm_mday == 15 && ((hhmm >= 959 && hhmm <= 1001) || (hhmm >= 1958 && hhmm <= 2000));
        if (!gap)
            rows.push_back({"gap", m, value});
    }
    return rows;
}

// The same rows as an older writer stored them: the hour without its zero.
void writeOldFormArchive(const std::filesystem::path& path, const std::vector<MinuteRow>& rows) {
    // Written with SQLite directly because ArchiveWriter stores the hour with two digits.
    // formatArchiveTime supplies the one-digit form.
    sqlite3* db = nullptr;
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE archive (tag TEXT NOT NULL, time TEXT NOT NULL, type TEXT NOT NULL, "
                      "value TEXT); CREATE INDEX archive_tag_time ON archive (tag, time); BEGIN;";
    for (const MinuteRow& row : rows)
        sql += "INSERT INTO archive VALUES ('" + row.tag + "', '" + formatArchiveTime(row.moment) +
               "', 'real', '" + row.value + "');";
    sql += "COMMIT;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Fetches the raw time text of a row, past the parsing in ProcessArchive; empty when no row
// matches.
std::string storedTime(const std::filesystem::path& path, const std::string& tag, const std::string& value) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT time FROM archive WHERE tag = ?1 AND value = ?2", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, tag.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    std::string time;
    if (sqlite3_step(s) == SQLITE_ROW)
        time = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return time;
}

} // namespace

// Moments around midnight and the hours whose text grows a digit: the value
// is the last one archived in the two minutes up to the moment, whichever
// form the file stores its times in.
TEST_F(ArchiveFolder, MomentsAroundHourBoundariesInBothTimeForms) {
    const std::vector<MinuteRow> rows = minuteRows();
    {
        ArchiveWriter writer(folder_ / "new.db");
        for (const MinuteRow& row : rows)
            writer.add(row.tag, row.moment, row.value);
        writer.commit();
    }
    writeOldFormArchive(folder_ / "old.db", rows);
    // Makes sure the two files really differ in form; otherwise the loop below would test one form
    // twice.
    EXPECT_EQ(storedTime(folder_ / "new.db", "minute", "150959"), "2025-01-15 09:59:00.000");
    EXPECT_EQ(storedTime(folder_ / "old.db", "minute", "150959"), "2025-01-15 9:59:00.000");

    // At 10:00:00 the window of "gap" starts at 09:58:00, exactly on a row, and answers 150958; at
    // 10:00:59 it starts at 09:58:59 and holds nothing. At 20:00:00 "gap" is empty too, but in
    // old.db the text "1:59" sorts between "19:58" and "20:00", so a single text range over the
    // window would have answered with the row of 01:59.
    const struct {
        int day, hour, minute, second;
        const char* tag;
        const char* value; // "" when the two minutes hold none
    } cases[] = {
        {14, 23, 59, 30, "minute", "142359.00"},
        {15, 0, 0, 0, "minute", "150000.00"},
        {15, 0, 1, 10, "minute", "150001.00"},
        {15, 1, 59, 0, "minute", "150159.00"},
        {15, 9, 59, 0, "minute", "150959.00"},
        {15, 9, 59, 59, "minute", "150959.00"},
        {15, 10, 0, 0, "minute", "151000.00"},
        {15, 10, 0, 30, "minute", "151000.00"},
        {15, 10, 1, 0, "minute", "151001.00"},
        {15, 10, 1, 59, "minute", "151001.00"},
        {15, 10, 2, 0, "minute", "151002.00"},
        {15, 19, 59, 0, "minute", "151959.00"},
        {15, 19, 59, 59, "minute", "151959.00"},
        {15, 20, 0, 0, "minute", "152000.00"},
        {15, 23, 59, 0, "minute", "152359.00"},
        {16, 0, 0, 30, "minute", "152359.00"}, // the window reaches back over midnight
        {16, 0, 1, 1, "minute", ""},
        {15, 10, 0, 0, "gap", "150958.00"},
        {15, 10, 0, 59, "gap", ""},
        {15, 10, 1, 30, "gap", ""},
        {15, 10, 2, 0, "gap", "151002.00"},
        {15, 20, 0, 0, "gap", ""}, // not the value of 01:59
        {15, 20, 1, 0, "gap", "152001.00"},
    };
    // The expected values are the same for both files, as the stored form must not show in the
    // answers.
    for (const char* file : {"new.db", "old.db"}) {
        ProcessArchive archive;
        ASSERT_TRUE(archive.Open(folder_.string(), file)) << archive.openError();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(file) + " " + c.tag + " " + std::to_string(c.day) + " " +
                         std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" +
                         std::to_string(c.second));
            EXPECT_EQ(archive.ReadTagValues(utc(2025, 1, c.day, c.hour, c.minute, c.second), c.tag), c.value);
        }
    }
}

// A file whose "archive" is a view, here over an endless recursive query, is
// no archive: it is refused when opened instead of reading for ever.
TEST_F(ArchiveFolder, AViewInPlaceOfTheArchiveTableIsRefused) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder_ / "view.db").c_str(), &db), SQLITE_OK);
    // The view has the four columns of an archive, and its rows match tag "t" inside the window of
    // kMoment. Picking the last one would mean going through them all, and they do not end.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE VIEW archive AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                           "FROM r) SELECT 't' AS tag, '2011-03-05 13:59:00.000' AS time, 'real' AS type, n "
                           "AS value FROM r",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The read runs on a thread of its own: a read that never ends fails the
    // test instead of hanging it.
    auto archive = std::make_shared<ProcessArchive>();
    // The thread holds its own shares of the archive and the promise, and a copy of the folder
    // name, because it may outlive the test body when the wait below runs out.
    auto result = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    std::future<std::pair<bool, std::string>> done = result->get_future();
    const std::string folder = folder_.string();
    // Detached, since joining a read that does not return would hang the test after all.
    std::thread([archive, result, folder] {
        const bool opened = archive->Open(folder, "view.db");
        const std::string value = archive->ReadTagValues(kMoment, "t");
        // The second field holds the reason after a refusal, or the value read if the view was
        // accepted, so a failure message shows what happened.
        result->set_value({opened, opened ? value : archive->openError()});
    }).detach();
    // Has to stop the test on a timeout: done.get() below would block until the thread delivers a
    // result.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the read never ended";
    const auto [opened, text] = done.get();
    EXPECT_FALSE(opened);
    // This phrase is part of the message connect gives when "archive" is not a table, so the
    // refusal has the intended cause and is not, say, a missing file.
    EXPECT_NE(text.find("не является архивом"), std::string::npos) << text;
}
