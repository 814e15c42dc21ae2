/*
 * Writes symbol fonts and pictograms into a temporary folder and reads them back, comparing raw
 * bytes as well as parsed values. Saves go to the user folder, while reads look in both folders
 * and let the user's copy win over the program's. Later tests feed the readers cut, overlong and
 * misnamed files, then follow the same files into the application's symbol cache. That cache is
 * shared by the whole process, so the test that fills it also empties it.
 */
#include "app/shell/drawingresourcefiles.h"
#include "platform/fs/fserror.h"
#include "platform/fs/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace pelta::app {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// result instead of an error, so a comparison with expected bytes fails rather than throws.
Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DrawingFiles : public ::testing::Test {
protected:
    // Must stay declared before folders, whose initialiser already uses its path.
    fs::TempFolder folder{"pelta-drawing-files"};
    ResourceFolders folders{folder.path() / "user", folder.path() / "program"};
    // Only the program folder is made here; the user folder has to come into being through a save
    // or through the test itself.
    DrawingFiles() { std::filesystem::create_directories(folders.program); }
};

TEST_F(DrawingFiles, SymbolLibraryIsWrittenAndReadBackByteForByte) {
    RasterSymbolFont font;
    // Each record: header (code, 16), a diagonal and the code's bits in row 15.
    for (int code = 0; code < 256; ++code) {
        SymbolRecord& record = font.records[code];
        record.header = {static_cast<std::uint8_t>(code), 16};
        for (int i = 0; i < 16; ++i)
            record.setBit(i, i, true);
        // Spreads the code over columns 8 to 15, highest bit first. For 0x41 = 0100 0001 that sets
        // columns 9 and 15, so the second byte of the row is 0x41.
        for (int bit = 0; bit < 8; ++bit)
            record.setBit(8 + bit, 15, (code >> (7 - bit)) & 1);
    }
    const std::filesystem::path path = saveRasterFont(folders, font);
    EXPECT_EQ(path, folders.userData / "flibrt.ras");
    // 256 records of 34 bytes each: 2 header bytes and 16 rows of 2 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 8704u);
    const Bytes written = fileBytes(path);
    // Record 0x41 at 0x41 * 34: header 41 10, row 0 = 80 00, row 15 = 01 41 (diagonal bit 15, code bits).
    const std::size_t at = 0x41 * 34;
    EXPECT_EQ(written[at], 0x41);
    EXPECT_EQ(written[at + 1], 16);
    // Column 0 is the top bit of a row's first byte, so the diagonal's first point reads 0x80.
    EXPECT_EQ(written[at + 2], 0x80);
    EXPECT_EQ(written[at + 3], 0x00);
    // Row 15 starts 15 * 2 = 30 bytes into the bitmap, which itself follows the 2 header bytes.
    EXPECT_EQ(written[at + 2 + 30], 0x00);
    EXPECT_EQ(written[at + 2 + 31], 0x41 | 0x01);
    const auto read = loadRasterFont(folders);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->serialize(), written);
    EXPECT_EQ(read->records, font.records);
    // Nothing else is left beside it (no temporary files).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders.userData), {}), 1);
}

TEST_F(DrawingFiles, UserCopyWinsOverTheShippedOneAndMissingGivesNothing) {
    EXPECT_FALSE(loadRasterFont(folders));
    RasterSymbolFont shipped;
    shipped.records[1].header = {1, 1};
    // The temporary stream closes at the end of this statement, so the data is on disk before the
    // load below. The upper-case name also has to be found where file names are case-sensitive,
    // although saves use lower case.
    std::ofstream(folders.program / "FLIBRT.RAS", std::ios::binary)
        .write(reinterpret_cast<const char*>(shipped.serialize().data()), 8704);
    EXPECT_EQ(loadRasterFont(folders)->records[1].header[0], 1);
    RasterSymbolFont user;
    user.records[1].header = {2, 2};
    saveRasterFont(folders, user);
    EXPECT_EQ(loadRasterFont(folders)->records[1].header[0], 2);
}

TEST_F(DrawingFiles, ShortFontReadsItsWholeRecords) {
    // Three whole records and 10 bytes of a fourth. The last byte of record 2 is taken, but record
    // 3 stays zero even though 8 of its bitmap bytes are present: a partial record is dropped as a
    // whole.
    Bytes bytes(34 * 3 + 10, 0xff);
    const RasterSymbolFont font = RasterSymbolFont::parse(bytes);
    EXPECT_EQ(font.records[2].bitmap[31], 0xff);
    EXPECT_EQ(font.records[3].bitmap[0], 0x00);
}

TEST_F(DrawingFiles, FailedReplaceLeavesWhatWasThereAndNoTemporaryFile) {
    // A folder in the way of the pictogram: the rename fails, the folder and its file stay.
    const std::filesystem::path blocked = folders.userData / "pics" / "qq009.pic";
    std::filesystem::create_directories(blocked);
    std::ofstream(blocked / "keep") << "old";
    // 256 values are an allowed length, so the exception comes from replacing the file and not
    // from the length check.
    EXPECT_THROW(writePictogram(folders, 9, std::vector<std::int32_t>(256, 1)), fs::FsError);
    EXPECT_EQ(fileBytes(blocked / "keep"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders.userData / "pics"), {}), 1);
}

TEST_F(DrawingFiles, PictogramsAreWrittenToTheUserFolderAndScannedWithoutChangingDirectory) {
    std::vector<std::int32_t> values(256);
    // The factor gives the four bytes of a value different contents, so a wrong byte order shows.
    // The product is wider than 32 bits for the last values, and the cast keeps the low 32.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int32_t>(i * 0x01070307);
    const auto path = writePictogram(folders, 5, values);
    EXPECT_EQ(path, folders.userData / "pics" / "qq005.pic");
    EXPECT_EQ(std::filesystem::file_size(path), 1024u);
    const auto read = readPictogram(folders, 5);
    ASSERT_TRUE(read);
    // The buffer is larger than the 1024 byte file; what follows the file's bytes is zero, as the
    // check of byte 1024 shows.
    EXPECT_EQ(read->size(), 4096u);
    EXPECT_TRUE(std::equal(read->begin(), read->begin() + 1024, fileBytes(path).begin()));
    EXPECT_EQ((*read)[4], 0x07); // value 1 = 0x01070307, little-endian
    EXPECT_EQ((*read)[7], 0x01);
    EXPECT_EQ((*read)[1024], 0);
    EXPECT_FALSE(readPictogram(folders, 6));

    std::filesystem::create_directories(folders.program / "pics");
    // Only two numbers may come out of these five names. Number 5 is also in the user folder,
    // which wins, and QQ012.PIC counts despite its case; qq7.pic lacks the three digits, and the
    // other two have no number.
    for (const char* name : {"qq005.pic", "QQ012.PIC", "qq7.pic", "notes.txt", "qqabc.pic"})
        std::ofstream(folders.program / "pics" / name) << "x";
    const std::filesystem::path before = std::filesystem::current_path();
    const auto found = scanPictograms(folders);
    EXPECT_EQ(std::filesystem::current_path(), before);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(5), folders.userData / "pics" / "qq005.pic");
    EXPECT_EQ(found.at(12), folders.program / "pics" / "QQ012.PIC");
    EXPECT_EQ(pictogramFileName(12), "pics/qq012.pic");
}

// Stores the values as raw 32-bit numbers, creating the folder if needed. The last cut bytes are
// left off to imitate a damaged file, so cut must not exceed four times the number of values.
void writeValues(const std::filesystem::path& path, const std::vector<std::int32_t>& values,
                 std::size_t cut = 0) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * 4 - cut)); // the test host is little-endian
}

TEST_F(DrawingFiles, EditorDiscIsWrittenAsItsGoldenBytes) {
    const std::vector<std::int32_t> disc{99, 99, 99, 107, 9998000, 9996000, 2, 113};
    const auto path = writePictogram(folders, 7, disc);
    EXPECT_EQ(path.filename(), "qq007.pic");
    // 9998000 = 0x00988EB0, 9996000 = 0x009886E0.
    const Bytes golden{99,   0,    0,    0,    99,   0,    0,    0,    99, 0, 0, 0, 107, 0, 0, 0,
                       0xB0, 0x8E, 0x98, 0x00, 0xE0, 0x86, 0x98, 0x00, 2,  0, 0, 0, 113, 0, 0, 0};
    EXPECT_EQ(fileBytes(path), golden);
    EXPECT_EQ(readPictogramProgram(path)->values(), disc);
}

TEST_F(DrawingFiles, ProgramsTooLongForTheFileAreRefusedAndNothingIsWritten) {
    // 256 values are the most a file may hold; one more is refused before a file appears.
    EXPECT_NO_THROW(writePictogram(folders, 3, std::vector<std::int32_t>(256, 113)));
    EXPECT_THROW(writePictogram(folders, 4, std::vector<std::int32_t>(257, 113)), std::length_error);
    EXPECT_FALSE(std::filesystem::exists(folders.userData / "pics" / "qq004.pic"));
}

TEST_F(DrawingFiles, ReadersTakeTheFirst256ValuesAndCutFilesDrawWhatTheyHold) {
    // 300 values: a polyline whose points go on past value 256; the reader ends it there.
    std::vector<std::int32_t> long_{108};
    // Each value equals its own index, so an operand read back tells its position in the file. The
    // loop stops at 299 values and the closing 113 makes 300.
    while (long_.size() < 299)
        long_.push_back(static_cast<std::int32_t>(long_.size()));
    long_.push_back(113);
    writeValues(folders.program / "pics" / "qq010.pic", long_);
    const auto program = readPictogramProgram(folders.program / "pics" / "qq010.pic");
    ASSERT_TRUE(program);
    ASSERT_EQ(program->operations().size(), 1u);
    EXPECT_EQ(program->operations()[0].count, 254u); // values 1..254; the 255th is a dangling x
    EXPECT_EQ(program->operands(program->operations()[0]).back(), 254);
    // Cut files: 0 bytes, 3 bytes, a disc without 113, a list without 9999 cut inside a value.
    struct Case {
        const char* name;
        std::vector<std::int32_t> values;
        std::size_t cut;
        std::vector<std::int32_t> parsed;
    };
    // Only whole values count, and missing ends are added. In the last case 24 - 2 = 22 bytes hold
    // five values, so 108 keeps its points 1,2 and 3,4 and then gets 9999 and 113.
    const Case cases[] = {{"empty", {}, 0, {113}},
                          {"3 bytes", {107}, 1, {113}},
                          {"no 113", {107, 1, 2, 3}, 0, {107, 1, 2, 3, 113}},
                          {"list without 9999", {108, 1, 2, 3, 4, 5}, 2, {108, 1, 2, 3, 4, 9999, 113}}};
    for (const Case& c : cases) {
        writeValues(folders.program / "pics" / "qq011.pic", c.values, c.cut);
        EXPECT_EQ(readPictogramProgram(folders.program / "pics" / "qq011.pic")->values(), c.parsed) << c.name;
    }
    // A missing file gives no program at all, unlike the empty one above, which gives a lone 113.
    EXPECT_FALSE(readPictogramProgram(folders.program / "pics" / "qq012.pic"));
}

TEST_F(DrawingFiles, SymbolCacheIsFilledFromBothFoldersAndRefreshedByNumber) {
    writeValues(folders.program / "pics" / "qq004.pic", {107, 9998000, 9996000, 2, 113});
    writeValues(folders.program / "pics" / "qq020.pic", {108, 1, 1, 2, 2, 9999, 113});
    writeValues(folders.userData / "pics" / "qq020.pic", {114, 0, 0, 5, 113});
    writeValues(folders.program / "pics" / "qqabc.pic", {107, 0, 0, 1, 113});
    writeValues(folders.program / "pics" / "qq5.pic", {107, 0, 0, 1, 113});
    // An entry without a file. The size of 2 after loading shows that the load replaces the cache
    // instead of adding to it.
    view::applicationSymbols().set(99, {});
    EXPECT_EQ(loadPictograms(folders), 2u);
    EXPECT_EQ(view::applicationSymbols().size(), 2u);
    EXPECT_EQ(view::findSymbolBlock(4)->values(), (std::vector<std::int32_t>{107, 9998000, 9996000, 2, 113}));
    EXPECT_EQ(view::findSymbolBlock(20)->values(), (std::vector<std::int32_t>{114, 0, 0, 5, 113}));
    EXPECT_EQ(view::findSymbolBlock(5), nullptr);
    // A save and a refresh of its number.
    writePictogram(folders, 4, std::vector<std::int32_t>{107, 0, 0, 9, 113});
    cacheSymbolBlock(folders, 4);
    EXPECT_EQ(view::findSymbolBlock(4)->values(), (std::vector<std::int32_t>{107, 0, 0, 9, 113}));
    cacheSymbolBlock(folders, 30); // no file: nothing
    EXPECT_EQ(view::findSymbolBlock(30), nullptr);
    // The cache outlives the fixture, so entries left here would reach later tests.
    view::applicationSymbols().clear();
}

TEST_F(DrawingFiles, UnreadablePictogramFolderGivesNothing) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    writeValues(folders.program / "pics" / "qq004.pic", {107, 0, 0, 2, 113});
    // Listing the folder now fails, and both functions must answer with an empty result rather
    // than an exception.
    std::filesystem::permissions(folders.program / "pics", std::filesystem::perms::none);
    EXPECT_TRUE(scanPictograms(folders).empty());
    EXPECT_EQ(loadPictograms(folders), 0u);
    // Access has to be given back, or the temporary folder's contents could not be removed.
    std::filesystem::permissions(folders.program / "pics", std::filesystem::perms::owner_all);
}

} // namespace
} // namespace pelta::app
