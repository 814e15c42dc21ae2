// The private run folder: made with its lock, removed with its files, and
// the folders of ended runs removed by the next run while live ones stay.

#include "platform/fs/runfolder.h"
#include "platform/fs/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace pelta::fs {
namespace {

namespace stdfs = std::filesystem;

class RunFolderTest : public ::testing::Test {
protected:
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : stdfs::directory_iterator(parent_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    TempFolder folder_{"runfolder-"};
    const stdfs::path parent_ = folder_.path();
};

TEST_F(RunFolderTest, HoldsItsFilesUntilItGoes) {
    stdfs::path file;
    {
        RunFolder run("prog", parent_);
        EXPECT_EQ(run.path().parent_path(), parent_);
        EXPECT_EQ(run.path().filename().string().rfind(".prog-", 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(run.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(stdfs::exists(run.path() / ".lock"));
        file = run.file("data.mdb");
        EXPECT_EQ(file.parent_path(), run.path());
        std::ofstream(file) << "x";
    }
    EXPECT_FALSE(stdfs::exists(file));
    EXPECT_TRUE(names().empty());
}

TEST_F(RunFolderTest, TheNextRunRemovesOnlyEndedRuns) {
    // An ended run: its lock file is there but nobody holds it.
    stdfs::create_directory(parent_ / ".prog-ended1");
    std::ofstream(parent_ / ".prog-ended1" / ".lock").close();
    std::ofstream(parent_ / ".prog-ended1" / "data.mdb") << "left";
    // A run still making its folder (no lock file yet, just created).
    stdfs::create_directory(parent_ / ".prog-making");
    // Another program's folder and a file of the same name stay.
    stdfs::create_directory(parent_ / ".other-ended1");
    std::ofstream(parent_ / ".other-ended1" / ".lock").close();
    std::ofstream(parent_ / ".prog-notdir").close();

    RunFolder live("prog", parent_);
    EXPECT_EQ(RunFolder::removeAbandoned("prog", parent_), 0) << "the live run and the young folder stay";
    const std::vector<std::string> left = names();
    EXPECT_EQ(std::count(left.begin(), left.end(), ".prog-ended1"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".prog-making"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".other-ended1"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".prog-notdir"), 1);
    EXPECT_TRUE(stdfs::exists(live.path()));
}

TEST(SystemErrorText, AFullDiskSaysSo) {
    EXPECT_EQ(systemErrorText(ENOSPC), "Нет места на диске");
    EXPECT_EQ(systemErrorText(ENOENT), std::strerror(ENOENT));
}

} // namespace
} // namespace pelta::fs
