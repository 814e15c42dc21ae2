/*
 * Exercises buffered files through real files on disk: what each open mode allows, how reads and
 * writes behave across the end or the buffer, and which error code a misuse raises. Results of
 * writing are compared only after the close, when the whole content has to be on disk. The last
 * test also passes closed and foreign objects to check the registry's tag test.
 */
#include "converter/store/bufferedfile.h"

#include "converter/store/tests/storetestsupport.h"

#include <fcntl.h>
#include <unistd.h>

using namespace pelta::store;
using namespace pelta::store::testing;

using BufferedFileTest = StoreTest;

// The name selects descriptor 1 instead of a path, so no file called stdout may appear. Asking for
// the descriptor's flags after the close fails with -1 if the close had reached the descriptor
// itself.
TEST_F(BufferedFileTest, StandardDeviceIsNotCreatedNorClosed) {
    BufferedFile* out = bufferedOpen("stdout", "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->descriptor, 1);
    EXPECT_EQ(out->access, 1);
    EXPECT_TRUE(out->flags & BufferedFile::StandardDevice);
    EXPECT_EQ(out->bufferSize, 0);
    bufferedClose(out);
    EXPECT_NE(::fcntl(1, F_GETFD), -1) << "descriptor 1 must stay open";
    EXPECT_FALSE(std::filesystem::exists("stdout"));
}

// Mode letters work in either case. Reading a missing file and opening an empty name give null
// rather than an error, while append creates the file.
TEST_F(BufferedFileTest, OpenModes) {
    const std::string missing = path("missing.bin");
    EXPECT_EQ(bufferedOpen(missing, "r"), nullptr);
    EXPECT_EQ(bufferedOpen(missing, "R+"), nullptr);
    EXPECT_EQ(bufferedOpen("", "w"), nullptr);

    BufferedFile* a = bufferedOpen(path("a.bin"), "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->access, 1);
    EXPECT_EQ(bufferedWrite("xy", 2, a), 2);
    bufferedClose(a);
    a = bufferedOpen(path("a.bin"), "a");
    EXPECT_EQ(bufferedWrite("z", 1, a), 1);
    bufferedClose(a);
    EXPECT_EQ(readFile(path("a.bin")), bytesOf("xyz"));

    // Opening for writing empties the file even when nothing is written. The r+ open that follows
    // reports a buffer size of 0, which is what makes it seekable.
    BufferedFile* w = bufferedOpen(path("a.bin"), "W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->bufferSize, 2048);
    bufferedClose(w);
    EXPECT_TRUE(readFile(path("a.bin")).empty());

    BufferedFile* rw = bufferedOpen(path("a.bin"), "r+");
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(rw->access, 2);
    EXPECT_EQ(rw->bufferSize, 0);
    bufferedClose(rw);
}

TEST_F(BufferedFileTest, BufferedReadStopsAtTheEnd) {
    Bytes content(2500);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7);
    writeFile(path("f.bin"), content);
    BufferedFile* f = bufferedOpen(path("f.bin"), "r");
    Bytes buffer(3000);
    // A request past the end returns the 2500 bytes there are; only the next read, with nothing
    // left, returns -1.
    EXPECT_EQ(bufferedRead(buffer.data(), 3000, f), 2500);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()));
    EXPECT_EQ(bufferedRead(buffer.data(), 10, f), -1);
    EXPECT_TRUE(f->flags & BufferedFile::EndOfFile);
    bufferedClose(f);
}

// The first write passes the 2048-byte buffer once and the second ends beyond 4096, so both must
// flush in the middle of a call. The close has to write the remainder.
TEST_F(BufferedFileTest, BufferedWriteCrossesTheBuffer) {
    Bytes content(5000);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 13);
    BufferedFile* f = bufferedOpen(path("w.bin"), "w");
    EXPECT_EQ(bufferedWrite(content.data(), 3000, f), 3000);
    EXPECT_EQ(bufferedWrite(content.data() + 3000, 2000, f), 2000);
    bufferedClose(f);
    EXPECT_EQ(readFile(path("w.bin")), content);
}

TEST_F(BufferedFileTest, SeekOnlyOnUnbufferedFiles) {
    writeFile(path("s.bin"), bytesOf("abcdef"));
    for (const char* mode : {"r", "w"}) {
        BufferedFile* f = bufferedOpen(path("s.bin"), mode);
        EXPECT_EQ(errorOf([&] { bufferedSeek(f, 0, 0); }), ErrSeekBuffered) << mode;
        bufferedClose(f);
    }
    // The "w" round of the loop emptied the file, so its content is written again.
    writeFile(path("s.bin"), bytesOf("abcdef"));
    BufferedFile* f = bufferedOpen(path("s.bin"), "r+");
    char c[8];
    EXPECT_EQ(bufferedRead(c, 8, f), 6);
    EXPECT_EQ(bufferedRead(c, 8, f), -1);
    // Seeking must clear the end-of-file flag left by the failed read, or the read of 'c' at
    // offset 2 could not succeed.
    EXPECT_EQ(bufferedSeek(f, 2, 0), 2);
    EXPECT_FALSE(f->flags & BufferedFile::EndOfFile);
    EXPECT_EQ(bufferedRead(c, 1, f), 1);
    EXPECT_EQ(c[0], 'c');
    bufferedClose(f);
}

TEST_F(BufferedFileTest, AccessAndTagErrors) {
    writeFile(path("x.bin"), bytesOf("abc"));
    BufferedFile* r = bufferedOpen(path("x.bin"), "r");
    BufferedFile* w = bufferedOpen(path("y.bin"), "w");
    char c[4] = {};
    EXPECT_EQ(errorOf([&] { bufferedWrite(c, 1, r); }), ErrWriteReadOnly);
    EXPECT_EQ(errorOf([&] { bufferedRead(c, 1, w); }), ErrReadWriteOnly);
    EXPECT_EQ(errorOf([&] { bufferedRead(c, 1, nullptr); }), ErrBadObject);
    bufferedClose(r);
    EXPECT_EQ(errorOf([&] { bufferedRead(c, 1, r); }), ErrBadObject) << "closed file";
    bufferedClose(w);
    EXPECT_EQ(errorOf([&] { bufferedClose(w); }), ErrBadObject);

    // An object of another kind.
    ASSERT_EQ(storeCreate(path("s.mag"), 1), 0);
    StoreFile* s = storeOpen(path("s.mag"));
    // The cast hides the real type from the compiler, so only the tag can refuse it: a store file
    // carries 0xDB01, not 0x7801. The same object passes the family check, whose low byte is 0,
    // but not the exact cursor tag.
    EXPECT_EQ(errorOf([&] { bufferedRead(c, 1, reinterpret_cast<BufferedFile*>(s)); }), ErrBadObject);
    EXPECT_EQ(errorOf([&] { checkTag(s, 0xDB00); }), 0) << "family check";
    EXPECT_EQ(errorOf([&] { checkTag(s, TagStoreCursor); }), ErrBadObject);
    storeClose(s);
    EXPECT_EQ(errorOf([&] { storeGetRoot(s); }), ErrBadObject);
}
