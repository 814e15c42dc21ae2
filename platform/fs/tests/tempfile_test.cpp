/*
 * Checks on real files that a temporary file or folder is private, and that its life on disk
 * follows the object that owns it. Each test makes its objects in an inner scope, notes their
 * paths, and looks at the disk once the scope has ended.
 */
#include "platform/fs/fserror.h"
#include "platform/fs/tempfile.h"
#include "platform/fs/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelta::fs;
namespace stdfs = std::filesystem;

namespace {

mode_t modeOf(const stdfs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask takes in the setuid, setgid and sticky bits, so one of these set by mistake also
    // fails the comparisons.
    return st.st_mode & 07777;
}

} // namespace

TEST(TempFile, PrivateNewFileRemovedUnlessKept) {
    TempFolder parent("fs-test");
    EXPECT_EQ(modeOf(parent.path()), 0700u);

    stdfs::path removed, kept;
    {
        TempFile file("mag", ".mdb", parent.path());
        removed = file.path();
        EXPECT_EQ(removed.parent_path(), parent.path());
        EXPECT_EQ(removed.extension(), ".mdb");
        EXPECT_EQ(removed.filename().string().rfind("mag", 0), 0u);
        EXPECT_EQ(modeOf(removed), 0600u);
        // Written through the descriptor and measured through the path, which shows that both name
        // the same file.
        ASSERT_EQ(::write(file.fd(), "abc", 3), 3);
        EXPECT_EQ(stdfs::file_size(removed), 3u);

        // Moving hands the file over; the moved-from object removes nothing.
        TempFile moved = std::move(file);
        TempFile other("mag", ".mdb", parent.path());
        EXPECT_NE(other.path(), moved.path());
        kept = other.keep();
        other.closeHandle();
        EXPECT_EQ(other.fd(), -1);
        EXPECT_TRUE(stdfs::exists(moved.path()));
    }
    EXPECT_FALSE(stdfs::exists(removed));
    EXPECT_TRUE(stdfs::exists(kept));

    EXPECT_THROW(TempFile("../x", "", parent.path()), std::invalid_argument);
    EXPECT_THROW(TempFile("x", "", parent.path() / "no such folder"), FsError);
}

TEST(TempFolder, RemovedWithWhatItHoldsUnlessKept) {
    stdfs::path removed, kept;
    {
        TempFolder folder("fs-test");
        removed = folder.path();
        stdfs::create_directories(removed / "pics");
        std::ofstream(removed / "pics" / "Узел.png") << "x";
        TempFolder other("fs-test");
        kept = other.keep();
    }
    EXPECT_FALSE(stdfs::exists(removed));
    EXPECT_TRUE(stdfs::exists(kept));
    // This folder has no temporary parent that would take it along, unlike the kept file above, so
    // the test deletes it.
    stdfs::remove_all(kept);
    EXPECT_THROW(TempFolder("a/b"), std::invalid_argument);
}
