/*
 * Exercises the range lock between two descriptors of one process and between a parent and a
 * forked child. The fixture gives each test a new lock file in its own temporary folder, and the
 * tests open it anew for each contender, since locks conflict only between separate open file
 * descriptions. Pipes carry the child's results back and set the order of events. Time limits and
 * attempt counts show whether acquire() waited, gave up or failed at once.
 */
#include "platform/fs/rangelock.h"
#include "platform/fs/tempfolder.h"
#include "platform/fs/uniquefd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace pelta::fs;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Short pauses keep the tests fast; the programs use the defaults.
constexpr LockOptions quick{3, 20ms, true};

// The folder member outlives the descriptors and locks local to a test body, so its files are
// removed only after those are gone.
class RangeLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        lockPath = (folder.path() / "Сеть.mdb.lck").string();
        UniqueFd create(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(create.valid());
        ASSERT_EQ(::ftruncate(create.get(), 256), 0);
    }
    UniqueFd openLockFile(int flags = O_RDWR) const {
        return UniqueFd(::open(lockPath.c_str(), flags | O_CLOEXEC));
    }

    TempFolder folder;
    std::string lockPath;
};

} // namespace

TEST_F(RangeLockTest, TwoHandlesInOneProcessExcludeEachOtherOnOverlappingRanges) {
    struct Case {
        const char* name;
        off_t firstStart, firstLength;
        bool firstExclusive;
        off_t secondStart, secondLength;
        bool secondExclusive;
        bool secondGetsIt;
    };
    // The first lock covers bytes 0–255, so a second one at 255 collides and one at 256 does not.
    // That range lies past the end of the 256-byte file, which fcntl allows.
    const Case cases[] = {
        {"same range", 0, 256, true, 0, 256, true, false},
        {"last byte overlaps", 0, 256, true, 255, 1, true, false},
        {"next range", 0, 256, true, 256, 10, true, true},
        {"two readers", 0, 256, false, 0, 256, false, true},
        {"writer after reader", 0, 256, false, 0, 256, true, false},
    };
    for (const Case& c : cases) {
        // Opened anew for each case, so no lock carries over. The locks are declared after the
        // descriptors and so are destroyed first, while the descriptors are still open.
        UniqueFd first = openLockFile();
        UniqueFd second = openLockFile();
        RangeLock held =
            RangeLock::acquire(first.get(), c.firstStart, c.firstLength, {1, 0ms, c.firstExclusive});
        ASSERT_TRUE(held.held()) << c.name << ": " << held.error();
        RangeLock other = RangeLock::acquire(second.get(), c.secondStart, c.secondLength,
                                             {quick.attempts, quick.pause, c.secondExclusive});
        EXPECT_EQ(other.held(), c.secondGetsIt) << c.name;
        // A granted lock succeeds on its first try; a refused one uses up all 3.
        EXPECT_EQ(other.attemptsMade(), c.secondGetsIt ? 1 : quick.attempts) << c.name;
    }
}

TEST_F(RangeLockTest, SecondHandleWaitsThenFailsWithAMessageAndGetsTheLockAfterRelease) {
    UniqueFd first = openLockFile();
    UniqueFd second = openLockFile();
    {
        // The default one-second pause costs nothing here, as nobody else holds the range and the
        // first try succeeds.
        RangeLock held = RangeLock::acquire(first.get(), 0, 256);
        ASSERT_TRUE(held) << held.error();

        const auto started = Clock::now();
        RangeLock refused = RangeLock::acquire(second.get(), 0, 256, quick);
        const auto waited = Clock::now() - started;
        EXPECT_FALSE(refused);
        // Three tries have two pauses between them, so at least 40 ms must pass.
        EXPECT_GE(waited, (quick.attempts - 1) * quick.pause);
        EXPECT_THAT(refused.error(), HasSubstr(lockPath));
        EXPECT_THAT(refused.error(), HasSubstr("занят"));
        EXPECT_THAT(refused.error(), HasSubstr("0–255"));
        EXPECT_THAT(refused.error(), HasSubstr("попыток: 3"));
    }
    // The end of the block has released the first lock, so a single try without waiting must
    // succeed.
    RangeLock after = RangeLock::acquire(second.get(), 0, 256, {1, 0ms, true});
    EXPECT_TRUE(after) << after.error();
    EXPECT_EQ(after.error(), "");
}

TEST_F(RangeLockTest, FailuresOtherThanAConflictAreReportedAtOnce) {
    UniqueFd readOnly = openLockFile(O_RDONLY);
    // Retrying would take nine pauses of a second each; the 900 ms limit below is shorter than
    // even one.
    const LockOptions slow{10, 1000ms, true};
    const auto started = Clock::now();
    // An exclusive lock on a read-only descriptor fails with EBADF, which is not a conflict and so
    // is not retried.
    RangeLock notWritable = RangeLock::acquire(readOnly.get(), 0, 256, slow);
    RangeLock badRange = RangeLock::acquire(readOnly.get(), 0, 0, slow);
    EXPECT_LT(Clock::now() - started, 900ms);
    EXPECT_FALSE(notWritable);
    EXPECT_EQ(notWritable.attemptsMade(), 1);
    EXPECT_THAT(notWritable.error(), HasSubstr(lockPath));
    EXPECT_FALSE(badRange);
    EXPECT_NE(badRange.error(), "");
}

TEST_F(RangeLockTest, AnotherProcessWaitsThenFailsWhileTheLockIsHeld) {
    UniqueFd mine = openLockFile();
    RangeLock held = RangeLock::acquire(mine.get(), 0, 256);
    ASSERT_TRUE(held) << held.error();

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Taken before the fork, so the measured time contains the child's whole wait and the lower
    // bound below holds.
    const auto started = Clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The child opens the file itself: the descriptor inherited from the parent shares the
        // parent's file description and would not conflict with its lock. It leaves through _exit,
        // so the inherited objects' destructors do not run; they would unlock the parent's range
        // and delete its folder.
        UniqueFd theirs(::open(lockPath.c_str(), O_RDWR | O_CLOEXEC));
        RangeLock lock = RangeLock::acquire(theirs.get(), 0, 256, quick);
        const std::string& message = lock.error();
        [[maybe_unused]] auto written = ::write(pipeFds[1], message.data(), message.size());
        ::_exit(lock ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    // read returns 0 only when no write end is left open, which is why the parent closes its own
    // copy first.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const auto waited = Clock::now() - started;

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the other process got the lock";
    EXPECT_GE(waited, (quick.attempts - 1) * quick.pause);
    EXPECT_THAT(message, HasSubstr("занят"));
    EXPECT_THAT(message, HasSubstr(lockPath));
}

TEST_F(RangeLockTest, WaitingEndsAsSoonAsAnotherProcessReleases) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        UniqueFd theirs(::open(lockPath.c_str(), O_RDWR | O_CLOEXEC));
        RangeLock lock = RangeLock::acquire(theirs.get(), 0, 256, {1, 0ms, true});
        const char flag = lock ? '1' : '0';
        // Sent only after the lock attempt, so once the parent has read '1' the range is taken,
        // and it stays so for about 100 ms.
        [[maybe_unused]] auto written = ::write(ready[1], &flag, 1);
        ::usleep(100 * 1000);
        ::_exit(0); // the lock goes with the process
    }
    ::close(ready[1]);
    char flag = 0;
    ASSERT_EQ(::read(ready[0], &flag, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(flag, '1');

    UniqueFd mine = openLockFile();
    // 100 tries 10 ms apart allow about a second, well beyond the child's hold.
    RangeLock lock = RangeLock::acquire(mine.get(), 0, 256, {100, 10ms, true});
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(lock) << lock.error();
    // More than one try proves that the parent met the child's lock and waited, rather than
    // finding the range free.
    EXPECT_GT(lock.attemptsMade(), 1);
}
