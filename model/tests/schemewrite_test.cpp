/*
 * Tests how scheme writes behave around the write lock, a read-only database, the change flags and
 * owner keys. The lock tests fork a child that takes the lock on the fixture's database path, then
 * rename a node through the model in the parent and compare database dumps, prompts and the graph.
 * The fixture loads the network before each test body, since the renames look nodes up in the
 * loaded graph.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "model/schememodel.h"
#include "model/tests/schemefixture.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using namespace std::chrono_literals;

// A second process that takes the scheme's write lock, says so on a pipe,
// holds it until release() (or for `hold` at most) and exits.
class LockHolderProcess {
public:
    // poll() takes a negative timeout as no limit, so a child given this value ends only when the
    // pipe is closed.
    static constexpr std::chrono::milliseconds kUntilReleased{-1};

    LockHolderProcess(const std::string& databasePath, std::chrono::milliseconds hold) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0)
            throw std::runtime_error("pipe");
        // After the fork each side closes the pipe ends it does not use. If the child kept its
        // copy of release_[1], the parent's close would never show up as a hang-up in poll().
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            SchemeLockFile lockFile;
            lockFile.Open(databasePath);
            fs::RangeLock lock = lockFile.Lock({1, 0ms, true}, "пользователь Другой (процесс 1)");
            const char held = lock ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &held, 1);
            // The parent's release closes the pipe's other end.
            pollfd released{release_[0], POLLIN, 0};
            // Returns 0 when the hold runs out and 1 on the hang-up, and both end the loop. Only
            // an interrupting signal repeats the call, and the hold then starts over.
            while (::poll(&released, 1, static_cast<int>(hold.count())) < 0 && errno == EINTR) {
            }
            ::_exit(lock ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        // Stays 'n' if the child dies before writing: the parent has closed its own write end, so
        // read() meets end of file instead of blocking.
        char held = 'n';
        [[maybe_unused]] const ssize_t got = ::read(ready[0], &held, 1);
        ::close(ready[0]);
        held_ = held == 'y';
    }
    // Reaps the child even when a failed ASSERT leaves the test early.
    ~LockHolderProcess() { wait(); }
    bool held() const { return held_; }
    void release() {
        if (release_[1] >= 0)
            ::close(release_[1]);
        release_[1] = -1;
    }
    // Releases before waiting, since a child held with kUntilReleased would otherwise never exit.
    // Returns the raw waitpid status, 0 for a child that got the lock; a repeated call finds pid_
    // at -1 and returns 0.
    int wait() {
        release();
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
            pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

class SchemeWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.addNode("Узел", "1", "A", " ", 1, 1);
        f.addNode("Узел", "1", "B", " ", 2, 2);
        f.addElement("Участок теплопровода", "1", "A", " ", "B", " ");
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
        ASSERT_TRUE(model.LoadNetwork(nullptr));
    }
    bool renameA() {
        const NodeKey from = makeNodeKey("1", "A", kCommonPipe);
        return model.RenameNode(model.graph->FindNode(from), from, makeNodeKey("1", "A2", kCommonPipe));
    }

    SchemeFixture f;
    RecordingPrompter prompter;
    CSchemeModel model;
};

TEST_F(SchemeWriteTest, WaitsAtMostTenSecondsByDefault) {
    EXPECT_EQ(model.writeLockOptions.attempts, 10);
    EXPECT_EQ(model.writeLockOptions.pause, 1000ms);
}

TEST_F(SchemeWriteTest, SecondProcessGivesUpAfterTheBoundAndSaysWhoHoldsTheLock) {
    // Three attempts 50 ms apart keep the refusal quick; the defaults would stretch it to about
    // ten seconds.
    model.writeLockOptions = {3, 50ms, true};
    LockHolderProcess other(f.path(), LockHolderProcess::kUntilReleased);
    ASSERT_TRUE(other.held());
    const std::string before = f.dump();
    EXPECT_FALSE(renameA());
    EXPECT_EQ(f.dump(), before);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("пользователь Другой (процесс 1)"), std::string::npos)
        << prompter.messages[0];
    // The graph is as it was too.
    EXPECT_NE(model.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)), nullptr);
}

TEST_F(SchemeWriteTest, SecondProcessWaitsAndWritesOnceTheLockIsFree) {
    // The bound (20 s) is far above the hold: a loaded machine only makes the wait longer.
    model.writeLockOptions = {400, 50ms, true};
    // Nobody calls release() before the rename, so the lock comes free only when the child's 300
    // ms run out.
    LockHolderProcess other(f.path(), 300ms);
    ASSERT_TRUE(other.held());
    EXPECT_TRUE(renameA());
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A2", "B"}));
    EXPECT_EQ(other.wait(), 0);
    // This instance said who it is while it wrote.
    EXPECT_NE(model.lockFile().Holder().find(std::to_string(::getpid())), std::string::npos);
}

TEST_F(SchemeWriteTest, ReadOnlyDatabaseRefusesEveryWrite) {
    f.cursor().SetReadOnly(true);
    const std::string before = f.dump();
    EXPECT_FALSE(renameA());
    EXPECT_FALSE(model.RenameSchemeCode("1", "2"));
    EXPECT_EQ(f.dump(), before);
    // One message for each of the two refused renames.
    EXPECT_EQ(prompter.messages.size(), 2u);
}

TEST_F(SchemeWriteTest, TheLockedBytesAreReadAndAMissingLockFileFailsAtOnce) {
    EXPECT_TRUE(model.SyncLockFile()); // opened by the load: 256 bytes
    // LoadNetwork is never called on this model, so it has no open lock file to read.
    CSchemeModel unloaded;
    EXPECT_FALSE(unloaded.SyncLockFile());
}

TEST_F(SchemeWriteTest, ChangeKindAndUndoFlag) {
    model.SetChangeKind(ChangeKind::DeleteLink);
    EXPECT_EQ(model.lastLinkDeleted, 1);
    // Clearing lowers only the flag; the kind of the last change stays readable.
    model.ClearChangeFlag();
    EXPECT_EQ(model.lastLinkDeleted, 0);
    EXPECT_EQ(model.changeKind, ChangeKind::DeleteLink);
    model.SetChangeKind(ChangeKind::MoveNode);
    EXPECT_EQ(model.lastLinkDeleted, 0);
}

TEST(OwnerKeyTest, EmptyKeyIsTheTopLevel) {
    // With no owner, a key matches only if its code and name are empty and its pipe is the common
    // one; with an owner, all three parts must agree.
    EXPECT_TRUE(isOwnerKey(nullptr, makeNodeKey("", "", kCommonPipe)));
    EXPECT_FALSE(isOwnerKey(nullptr, makeNodeKey("", "", kSupplyPipe)));
    const ElementRecord owner(makeNodeKey("1", "ТК", kCommonPipe));
    EXPECT_TRUE(isOwnerKey(&owner, makeNodeKey("1", "ТК", kCommonPipe)));
    EXPECT_FALSE(isOwnerKey(&owner, makeNodeKey("1", "ТК", kReturnPipe)));
    EXPECT_FALSE(isOwnerKey(&owner, makeNodeKey("1", "ТК2", kCommonPipe)));
}

} // namespace
} // namespace pelta::model
