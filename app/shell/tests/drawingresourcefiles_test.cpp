#include "app/shell/drawingresourcefiles.h"
#include "platform/fs/fserror.h"
#include "platform/fs/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelta::app {
namespace {

Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DrawingFiles : public ::testing::Test {
protected:
    fs::TempFolder folder{"pelta-drawing-files"};
    ResourceFolders folders{folder.path() / "user", folder.path() / "program"};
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
        for (int bit = 0; bit < 8; ++bit)
            record.setBit(8 + bit, 15, (code >> (7 - bit)) & 1);
    }
    const std::filesystem::path path = saveRasterFont(folders, font);
    EXPECT_EQ(path, folders.userData / "flibrt.ras");
    EXPECT_EQ(std::filesystem::file_size(path), 8704u);
    const Bytes written = fileBytes(path);
    // Record 0x41 at 0x41 * 34: header 41 10, row 0 = 80 00, row 15 = 01 41 (diagonal bit 15, code bits).
    const std::size_t at = 0x41 * 34;
    EXPECT_EQ(written[at], 0x41);
    EXPECT_EQ(written[at + 1], 16);
    EXPECT_EQ(written[at + 2], 0x80);
    EXPECT_EQ(written[at + 3], 0x00);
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
    std::ofstream(folders.program / "FLIBRT.RAS", std::ios::binary)
        .write(reinterpret_cast<const char*>(shipped.serialize().data()), 8704);
    EXPECT_EQ(loadRasterFont(folders)->records[1].header[0], 1);
    RasterSymbolFont user;
    user.records[1].header = {2, 2};
    saveRasterFont(folders, user);
    EXPECT_EQ(loadRasterFont(folders)->records[1].header[0], 2);
}

TEST_F(DrawingFiles, ShortFontReadsItsWholeRecords) {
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
    EXPECT_THROW(writePictogram(folders, 9, Bytes(1024, 1)), fs::FsError);
    EXPECT_EQ(fileBytes(blocked / "keep"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders.userData / "pics"), {}), 1);
}

TEST_F(DrawingFiles, PictogramsAreWrittenToTheUserFolderAndScannedWithoutChangingDirectory) {
    Bytes buffer(4096, 0);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(i * 7);
    const auto path = writePictogram(folders, 5, buffer);
    EXPECT_EQ(path, folders.userData / "pics" / "qq005.pic");
    EXPECT_EQ(std::filesystem::file_size(path), 1024u);
    const auto read = readPictogram(folders, 5);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 4096u);
    EXPECT_TRUE(std::equal(read->begin(), read->begin() + 1024, buffer.begin()));
    EXPECT_EQ((*read)[1024], 0);
    EXPECT_FALSE(readPictogram(folders, 6));

    std::filesystem::create_directories(folders.program / "pics");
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

} // namespace
} // namespace pelta::app
