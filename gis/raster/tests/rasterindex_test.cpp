#include "gis/raster/rasterconvert.h"
#include "gis/raster/rasterindex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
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

// After a while, opens `fifo` for writing now and then until the test is
// done: a reader that waits for a writer then gets one, so a test that would
// block measures the wait instead of hanging.
class FifoRescue {
public:
    explicit FifoRescue(std::string fifo)
        : thread_([this, fifo = std::move(fifo)] {
              std::unique_lock lock(mutex_);
              auto wait = std::chrono::milliseconds(3000);
              while (!done_.wait_for(lock, wait, [this] { return finished_; })) {
                  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0)
                      ::close(fd);
                  wait = std::chrono::milliseconds(50);
              }
          }) {}
    ~FifoRescue() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// The index names only files inside its own folder (subfolders included):
// a name leading out of it and a FIFO (whose open would wait for a writer
// for ever) are skipped with a line each; a FIFO chosen as a picture or a
// plan is refused at once.
TEST(RasterIndex, AnIndexTakesOnlyRegularFilesOfItsFolder) {
    const fs::path folder = freshFolder("raster_index_names");
    RasterIndex written;
    written.load(folder.string());
    ASSERT_EQ(written.entries().size(), 3u);
    ASSERT_EQ(::mkfifo((folder / "pipe.grf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe.bmp").c_str(), 0600), 0);
    {
        std::ofstream(folder.parent_path() / "secret.grf", std::ios::binary)
            << std::ifstream(fixture("down300x200.grf"), std::ios::binary).rdbuf();
        const std::string record(kIndexRecordSize, '\0');
        std::ofstream index(folder / "filelist.lst", std::ios::binary | std::ios::app);
        for (const char* name :
             {"../secret.grf", "/etc/passwd", "pipe.grf", "sub/../../secret.grf", "sub/gone.grf"})
            index << record << name << '\n';
    }
    const FifoRescue rescue((folder / "pipe.grf").string());
    const auto start = std::chrono::steady_clock::now();
    RasterIndex index;
    const std::vector<std::string> skipped = index.load(folder.string());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The three plans, and one of a subfolder that is not there now.
    EXPECT_EQ(index.entries().size(), 4u);
    EXPECT_TRUE(index.entries().count(folder.string() + "/sub/gone.grf"));
    for (const auto& [path, record] : index.entries())
        EXPECT_EQ(fs::weakly_canonical(path).string().rfind(folder.string() + "/", 0), 0u) << path;
    ASSERT_EQ(skipped.size(), 4u);
    for (const std::size_t outside : {0u, 1u, 3u})
        EXPECT_NE(skipped[outside].find("ведёт из папки"), std::string::npos) << skipped[outside];
    EXPECT_NE(skipped[0].find("Имя ../secret.grf в"), std::string::npos) << skipped[0];
    EXPECT_NE(skipped[1].find("Имя /etc/passwd в"), std::string::npos) << skipped[1];
    EXPECT_NE(skipped[2].find("pipe.grf не обычный файл"), std::string::npos) << skipped[2];
    EXPECT_NE(skipped[3].find("Имя sub/../../secret.grf в"), std::string::npos) << skipped[3];

    std::string error;
    EXPECT_FALSE(RasterPlan::open((folder / "pipe.grf").string(), error));
    EXPECT_NE(error.find("не обычный файл"), std::string::npos) << error;
    const FifoRescue pictureRescue((folder / "pipe.bmp").string());
    const ConvertResult picture =
        convertPictureToRaster((folder / "pipe.bmp").string(), (folder / "out.grf").string());
    EXPECT_FALSE(picture.ok);
    EXPECT_NE(picture.message.find("не обычный файл"), std::string::npos) << picture.message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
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
