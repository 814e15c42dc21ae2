#include "platform/archive/processarchive.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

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
        folder_ = std::filesystem::temp_directory_path() /
                  ("archive_test_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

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
        writer.add("two", kMoment - 50, "7.0");
        writer.add("real", kMoment - 5, "12.5");
        writer.add("int", kMoment - 5, "7", ValueType::Integer);
        writer.add("text", kMoment - 5, "ок", ValueType::Text);
        writer.add(longTag, kMoment - 5, "8.126");
        writer.commit();
    }
    ProcessArchive archive;
    ASSERT_TRUE(archive.Open(folder_.string(), "project.db")) << archive.openError();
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
    EXPECT_EQ(archive.fileOpens(), 1);
}

TEST_F(ArchiveFolder, FailedOpenAnswersEmptyWithoutOpeningAgain) {
    {
        ArchiveWriter writer(folder_ / "project.db");
        writer.add("t", kMoment, "1.0");
        writer.commit();
    }
    ProcessArchive archive;
    EXPECT_FALSE(archive.Open(folder_.string(), "missing.db"));
    EXPECT_NE(archive.openError().find("missing.db"), std::string::npos) << archive.openError();
    EXPECT_TRUE(archive.errorFlag());
    EXPECT_EQ(archive.ReadTagValues(kMoment, "t"), "");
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
    EXPECT_EQ(plain.fileOpens(), 1);
    EXPECT_EQ(plain.ReadTagValues(kMoment, "t"), "");
    EXPECT_EQ(plain.fileOpens(), 1);

    // Cleared flag on a connection that never opened: still nothing, still not opened.
    archive.clearErrorFlag();
    EXPECT_EQ(archive.ReadTagValues(kMoment, "t"), "");
    EXPECT_EQ(archive.fileOpens(), 0);

    ProcessArchive good;
    good.provider = "Prov";
    ASSERT_TRUE(good.Open(folder_.string(), "project.db"));
    EXPECT_EQ(good.connectionText(),
              "Provider=Prov;Catalog=project.db;Data Source=" + folder_.string() + "\\WinCC");
    EXPECT_EQ(good.ReadTagValues(kMoment, "t"), "1.00");
}

// A file whose "archive" is a view, here over an endless recursive query, is
// no archive: it is refused when opened instead of reading for ever.
TEST_F(ArchiveFolder, AViewInPlaceOfTheArchiveTableIsRefused) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder_ / "view.db").c_str(), &db), SQLITE_OK);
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
    auto result = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    std::future<std::pair<bool, std::string>> done = result->get_future();
    const std::string folder = folder_.string();
    std::thread([archive, result, folder] {
        const bool opened = archive->Open(folder, "view.db");
        const std::string value = archive->ReadTagValues(kMoment, "t");
        result->set_value({opened, opened ? value : archive->openError()});
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the read never ended";
    const auto [opened, text] = done.get();
    EXPECT_FALSE(opened);
    EXPECT_NE(text.find("не является архивом"), std::string::npos) << text;
}
