#include "gis/raster/rasterindex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelta::raster {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
    return std::string(RASTER_FIXTURES) + "/" + name;
}

// The index written by make_fixtures.py: two plans named plan.grf in the
// folders z/ and a/, a name of 304 characters, then an empty line and a
// record that is not read.
TEST(RasterIndex, ReadsUpToTheEmptyLine) {
    RasterIndex index;
    const std::string folder = fixture("index");
    EXPECT_TRUE(index.load(folder).empty());
    ASSERT_EQ(index.entries().size(), 3u);
    const std::string longName = std::string(300, 'p') + ".grf";
    ASSERT_TRUE(index.entries().count(folder + "/" + longName));
    EXPECT_EQ(index.entries().at(folder + "/" + longName).kind, 1);
    EXPECT_DOUBLE_EQ(index.entries().at(folder + "/" + longName).placement.height, 8.0);
    EXPECT_FALSE(index.entries().count(folder + "/after.grf"));

    // In path order a/plan.grf comes first: its centre (x0 + w/2, -y0 - h/2).
    const std::vector<std::string> names = index.planNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "plan.grf");
    const auto centre = index.planCentre("plan.grf");
    ASSERT_TRUE(centre);
    EXPECT_DOUBLE_EQ(centre->first, 10.0 + 40.0 / 2);
    EXPECT_DOUBLE_EQ(centre->second, -20.0 - 60.0 / 2);
    EXPECT_FALSE(index.planCentre("none.grf"));
}

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(::testing::TempDir()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fixture("down300x200.grf"), folder / "b.grf");
    fs::copy_file(fixture("up300x200.grf"), folder / "a.GRF");
    fs::copy_file(fixture("one.ggg"), folder / "c.ggg");
    std::ofstream(folder / "short.grf") << "too short";
    std::ofstream(folder / "notes.txt") << "not a plan";
    return folder;
}

TEST(RasterIndex, MissingIndexIsRebuiltAndWritten) {
    const fs::path folder = freshFolder("raster_index_rebuilt");
    const std::string cwd = fs::current_path();
    RasterIndex index;
    const std::vector<std::string> skipped = index.load(folder.string());
    EXPECT_EQ(fs::current_path(), cwd);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].find("short.grf"), std::string::npos);
    ASSERT_EQ(index.entries().size(), 3u);
    const auto& grf = index.entries().at(folder.string() + "/b.grf");
    EXPECT_EQ(grf.kind, 2);
    EXPECT_DOUBLE_EQ(grf.placement.x0, 100.0);
    EXPECT_EQ(grf.placement.pixelHeight, 200);
    const auto& ggg = index.entries().at(folder.string() + "/c.ggg");
    EXPECT_EQ(ggg.kind, 1);
    EXPECT_EQ(ggg.placement.pixelWidth, 40);
    EXPECT_DOUBLE_EQ(ggg.placement.y0, 20.0);

    // The written file: 44-byte records, names in the order grf, ggg.
    ASSERT_TRUE(fs::exists(folder / "filelist.lst"));
    EXPECT_EQ(fs::file_size(folder / "filelist.lst"), 3u * 44 + 6 + 6 + 6);
    RasterIndex again;
    again.load(folder.string());
    EXPECT_EQ(again.entries().size(), 3u);
    EXPECT_DOUBLE_EQ(again.entries().at(folder.string() + "/a.GRF").placement.height, 200.0);
}

TEST(RasterIndex, ReadOnlyFolderKeepsTheIndexInMemory) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const fs::path folder = freshFolder("raster_index_readonly");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    RasterIndex index;
    index.load(folder.string());
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(index.entries().size(), 3u);
    EXPECT_FALSE(fs::exists(folder / "filelist.lst"));
}

// A folder whose index cannot be written even by root: writes fail past a
// file-size limit of 0 bytes. The index stays in memory and no part of the
// file is left behind.
TEST(RasterIndex, FailedWriteKeepsTheIndexInMemory) {
    const fs::path folder = freshFolder("raster_index_nowrite");
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    RasterIndex index;
    index.load(folder.string());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(index.entries().size(), 3u);
    EXPECT_FALSE(fs::exists(folder / "filelist.lst"));
}

TEST(RasterIndex, OpenTakesOnePlan) {
    RasterIndex index;
    index.load(fixture("index"));
    std::string message;
    ASSERT_TRUE(index.open(fixture("rle130.grf"), message)) << message;
    ASSERT_EQ(index.entries().size(), 1u);
    EXPECT_EQ(index.entries().begin()->second.placement.pixelWidth, 130);
    EXPECT_FALSE(index.open(fixture("missing.grf"), message));
    EXPECT_NE(message.find("missing.grf"), std::string::npos);
}

} // namespace
} // namespace pelta::raster
