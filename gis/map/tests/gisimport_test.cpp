// A city's chambers, buildings and pipes placed by hand, imported into a new
// network database; the rows are read back and compared with what the map
// gives by hand.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "gis/map/digitalmap.h"
#include "gis/map/gisimport.h"
#include "gis/map/tests/handmap.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::gismap {
namespace {

using testing::HandLayer;
using testing::handSquare;
using testing::loadHandMap;

// The street alone is cut, so that its letters and the number together make at most twenty
// characters; the space between them is not counted. Nineteen digits leave one letter; twenty
// leave none, and the address then begins with the space. A number of 21 digits still stays whole.
// An empty street gives an empty address even with a number.
TEST(GisImport, TheAddressKeepsTwentyCharactersWithTheNumber) {
    const struct {
        const char* street;
        const char* number;
        const char* address;
    } cases[] = {
        {"Ленина", "7а", "Ленина 7а"},
        {"Ленина", "1234567890123456789", "Л 1234567890123456789"},
        {"Ленина", "12345678901234567890", " 12345678901234567890"},
        {"Ленина", "123456789012345678901", " 123456789012345678901"},
        {"Пролетарская-Набережная", "5", "Пролетарская-Набере 5"}, // 19 of 23 letters
        {"", "5", ""},
    };
    // Lengths are in characters, not bytes: a Cyrillic letter takes two bytes in UTF-8, yet 19 of
    // them stay beside a one-digit number.
    for (const auto& c : cases)
        EXPECT_EQ(gisBuildingAddress(c.street, c.number), c.address) << c.street << " " << c.number;
}

// Chambers K1 (0..100) and K2 (1000..1100), both labelled "ТК-1"; building
// (2000..2100) on Ленина 7а; pipes between them and two free ends.
const std::vector<HandLayer> kCity = {
    {"PAV_TEP",
     3,
     "NAME",
     {"NAME"},
     "",
     {{handSquare(0, 0, 100), {"ТК-1"}}, {handSquare(1000, 0, 100), {"ТК-1"}}}},
    {"Zdaniya", 3, "", {"STREET_NAM", "NUMBER_1"}, "", {{handSquare(2000, 0, 100), {"Ленина", "7а"}}}},
    {"TR_TEP",
     2,
     "",
     {"DIAMETR_UP", "POSITION", "NAME"},
     "",
     {
         {{{50, 50}, {1050, 50}}, {" 150 мм", "надземная", "Т1"}}, // K1 → K2
         {{{10, 10}, {90, 90}}, {"100", "", "Т1"}},                // both ends in K1
         {{{500, 500}}, {"100", "", "Т1"}},                        // one point
         {{{3000, 0}, {3500, 0}}, {"80", "подземная", "Т2"}},      // two free ends
         {{{-200, 50}, {2050, 50}}, {"", "", "Т3"}},               // 200 outside K1 → the building
         {{{5000, 0}, {6000, 0}}, {"50", "", "м-спуск"}},          // a kind "м"
     }},
};

// Opens its own connection for each query, so it reads what the import left in the file. Rows come
// in the order the SQL gives, so a query without ORDER BY suits results of one row.
std::vector<std::vector<std::string>> rows(const std::string& path, const std::string& sql) {
    dao::Database db;
    db.open(path);
    dao::Recordset rs(db);
    rs.open(sql, dao::RecordsetType::Snapshot);
    std::vector<std::vector<std::string>> out;
    for (; !rs.isEOF(); rs.moveNext()) {
        std::vector<std::string> row;
        // A null becomes "<null>", so that it cannot pass for an empty text or for the single
        // space expected in [pr].
        for (int i = 0; i < rs.fieldCount(); ++i)
            row.push_back(rs.value(i).isNullish() ? "<null>" : rs.value(i).toText());
        out.push_back(row);
    }
    return out;
}

using Rows = std::vector<std::vector<std::string>>;

// Of the six pipes, K1 to K2, the one with two free ends and the one to the building become
// sections; the one inside K1, the single point and the kind "м" do not. The equal chamber labels
// must end as distinct node codes, "ТК-1" and "ТК-1(1)".
TEST(GisImport, PipesBecomeSectionsBetweenChamberBuildingAndFreeNodes) {
    QTemporaryDir folder;
    // Declared after the folder, so the map is destroyed before the directory that holds its files
    // is removed.
    CDigitalMap map;
    loadHandMap(map, folder.path().toStdString(), kCity);
    const std::string path = folder.filePath("Новая.mdb").toStdString();
    GisImportCounter counter;
    // The expected rows follow from the drawing: 2250 units give the length 22.5, a hundredth; "
    // 150 мм" gives the diameter 150 and an empty one gives 0; "надземная" gives "Н", while
    // "подземная" and an empty position give "К".
    const GisImportReport report = importGisText(map, path, PELTA_PROGRAM_DIR, counter);
    ASSERT_TRUE(report.written) << report.error;
    EXPECT_EQ(report.sections, 3);
    // K1, K2 and the two free ends; the building is counted as a consumer instead.
    EXPECT_EQ(report.nodes, 4);
    EXPECT_EQ(report.consumers, 1);
    // Three pipes gave no section but two are counted, so one of the drops stays out of this
    // number. The kind "м" is in it, as the message in the last test shows.
    EXPECT_EQ(report.pipesSkipped, 2);
    // K1 drew #1, K2 #2, the free ends #3 and #4, the building #5.
    EXPECT_EQ(rows(path,
                   "SELECT [uzel1], [uzel2], [diametr], [diametr_usl], [name_typ], [dlina], [coord] FROM "
                   "[Участок теплопровода] ORDER BY [nomer]"),
              (Rows{{"ТК-1", "ТК-1(1)", "150", "150", "Н", "10", "50 -50 1050 -50 "},
                    {"#3", "#4", "80", "80", "К", "5", "3000 0 3500 0 "},
                    {"ТК-1", "Ленина 7а", "0", "0", "К", "22.5", "-200 -50 2050 -50 "}}));
    // The pipe starting at x -200 is 200 units outside K1 and still joins it, so it adds no node,
    // while x 3000, 900 units past the building, gets a free one. Sections keep y negated (-50),
    // node rows keep it as in the scheme (50).
    EXPECT_EQ(rows(path, "SELECT [kod], [uzel], [pr], [x], [y] FROM [Узел] ORDER BY [nomer]"),
              (Rows{{"1", "ТК-1", " ", "50", "50"},
                    {"1", "ТК-1(1)", " ", "1050", "50"},
                    {"1", "#3", " ", "3000", "0"},
                    {"1", "#4", " ", "3500", "0"}}));
    // The address serves both as the building's name and as its node code.
    EXPECT_EQ(rows(path, "SELECT [name_building], [uzel], [x], [y] FROM [Потребитель реальный]"),
              (Rows{{"Ленина 7а", "Ленина 7а", "2050", "50"}}));

    // A second import goes on with the numbers: the free ends are #8 and #9.
    const GisImportReport again = importGisText(map, path, PELTA_PROGRAM_DIR, counter);
    ASSERT_TRUE(again.written) << again.error;
    // The first run drew five numbers, so the chambers now take #6 and #7. The single row also
    // shows that the second import replaced the network at the path instead of adding to it.
    EXPECT_EQ(rows(path, "SELECT [uzel1], [uzel2] FROM [Участок теплопровода] WHERE [diametr] = 80"),
              (Rows{{"#8", "#9"}}));
}

// Two failures in turn on the same old file: a map without the layer Zdaniya, then a full map with
// a nonexistent directory in place of the program directory.
TEST(GisImport, AMissingLayerOrTemplateLeavesTheFileAtThePathAsItWas) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("Новая.mdb").toStdString();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the import runs.
    std::ofstream(path, std::ios::binary) << "old";
    {
        CDigitalMap map;
        loadHandMap(map, folder.path().toStdString(), {kCity[0], kCity[2]});
        GisImportCounter counter;
        const GisImportReport report = importGisText(map, path, PELTA_PROGRAM_DIR, counter);
        EXPECT_FALSE(report.written);
        EXPECT_NE(report.error.find("Zdaniya"), std::string::npos) << report.error;
        // A refused import draws no numbers, so the next one can still start at #1.
        EXPECT_EQ(counter.next, 1);
    }
    QTemporaryDir other;
    CDigitalMap map;
    loadHandMap(map, other.path().toStdString(), kCity);
    GisImportCounter counter;
    const GisImportReport report = importGisText(map, path, folder.filePath("нет").toStdString(), counter);
    EXPECT_FALSE(report.written);
    EXPECT_FALSE(report.error.empty());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "old");
    // The second map was written to `other`, so its files stay out of this count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path().toStdString()),
                            std::filesystem::directory_iterator()),
              3); // map.mdb, map.ki2 and the old file: nothing left behind
}

// Labels alike in their first 25 characters still give distinct node codes;
// a map whose pipes all drop out writes no network and keeps the old file.
TEST(GisImport, LongLabelsKeepDistinctCodesAndAnEmptyNetworkIsRefused) {
    // With " 1" and " 2" added, the labels first differ at character 33, so their cut codes
    // collide and the second needs a suffix that fits within the same 25 characters.
    const std::string longLabel = "Камера тепловая на улице Ленина"; // 31 characters
    // Zdaniya is present but holds no building: the layer has to exist, as the test above shows,
    // yet it may be empty.
    const std::vector<HandLayer> city = {
        {"PAV_TEP",
         3,
         "NAME",
         {"NAME"},
         "",
         {{handSquare(0, 0, 100), {longLabel + " 1"}}, {handSquare(1000, 0, 100), {longLabel + " 2"}}}},
        {"Zdaniya", 3, "", {"STREET_NAM", "NUMBER_1"}, "", {}},
        {"TR_TEP",
         2,
         "",
         {"DIAMETR_UP", "POSITION", "NAME"},
         "",
         {{{{50, 50}, {1050, 50}}, {"100", "", "Т1"}}}},
    };
    QTemporaryDir folder;
    CDigitalMap map;
    loadHandMap(map, folder.path().toStdString(), city);
    const std::string path = folder.filePath("Новая.mdb").toStdString();
    GisImportCounter counter;
    const GisImportReport report = importGisText(map, path, PELTA_PROGRAM_DIR, counter);
    ASSERT_TRUE(report.written) << report.error;
    // The first 25 characters, then 22 of them and "(1)".
    EXPECT_EQ(rows(path, "SELECT [uzel1], [uzel2] FROM [Участок теплопровода]"),
              (Rows{{"Камера тепловая на улице ", "Камера тепловая на ули(1)"}}));

    // A new folder, because loadHandMap gives its files the same name each time.
    QTemporaryDir other;
    const std::string kept = other.filePath("Сеть.mdb").toStdString();
    std::ofstream(kept, std::ios::binary) << "old";
    std::vector<HandLayer> dropped = city;
    // Layer 2 is TR_TEP and text 2 is its NAME, so the one pipe becomes the skipped kind and no
    // section is left.
    dropped[2].objects[0].texts[2] = "м";
    CDigitalMap second;
    loadHandMap(second, other.path().toStdString(), dropped);
    const GisImportReport none = importGisText(second, kept, PELTA_PROGRAM_DIR, counter);
    EXPECT_FALSE(none.written);
    EXPECT_NE(none.error.find("пропущено 1"), std::string::npos) << none.error;
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old");
}

} // namespace
} // namespace pelta::gismap
