// Masters' districts and buildings of a small hand-placed map carried into a
// scheme: which rows each command writes, what it leaves, and the consumer list.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "gis/map/digitalmap.h"
#include "gis/map/tests/handmap.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "operation/gisdistricts.h"
#include "platform/dao/database.h"
#include "testsupport/olderschema.h"

namespace pelta::operation {
namespace {

using model::testing::RecordingPrompter;
using model::testing::SchemeFixture;

using gismap::testing::HandLayer;
using gismap::testing::handSquare;
using gismap::testing::loadHandMap;

// Districts 1 (0..100), 2 (200..300, no quarter) and 3 (400..500); building 1 (400..450).
const HandLayer kDistricts{kMasterDistrictsLayer,
                           3,
                           "NAME",
                           {"НОМЕР_КВАРТАЛА", "NAME"},
                           "ID_МАСТЕРА",
                           {{handSquare(0, 0, 100), {"Кв-7", "12 Северный"}, 4},
                            {handSquare(200, 0, 100), {"", "Северный"}, 5},
                            {handSquare(400, 0, 100), {"Кв-9", " 5"}, 6}}};
// The square covers x 400..450 of district 3, so a point at (410,10) lies in the building while D
// at (450,50) is on its corner. The quotes in the owner's name reach the consumer list, where they
// have to be doubled.
const HandLayer kBuildings{kBuildingsLayer,
                           3,
                           "NAME_STREE",
                           {"Owner", "NAME_STREE", "NUMBER_1"},
                           "",
                           {{handSquare(400, 0, 50), {"ООО \"Тепло\"", "Ленина", "7а"}}}};

// Holds a scheme with five nodes and four sections, a model bound to it and an empty map. A test
// loads the map layers it needs and adds its own rows before calling load(), so that the network
// the model reads includes them.
class GisDistricts : public ::testing::Test {
protected:
    // Sections are named by their two end nodes, start first. The start decides the district: ab
    // and ea both touch A in district 1, but ea begins at E, outside every district.
    void SetUp() override {
        // A (50,50) in district 1, C (250,50) in 2, D (450,50) in 3; B and E outside.
        for (const auto& [name, x, y] :
             {std::tuple{"A", 50, 50}, {"B", 150, 50}, {"C", 250, 50}, {"D", 450, 50}, {"E", 150, 150}})
            f.addNode("Узел", "1", name, " ", x, y);
        // addElement returns the section number, which the tests later use as [nomer] in their
        // queries.
        ab = f.addElement("Участок теплопровода", "1", "A", " ", "B", " ");
        ea = f.addElement("Участок теплопровода", "1", "E", " ", "A", " "); // only ends in district 1
        cb = f.addElement("Участок теплопровода", "1", "C", " ", "B", " ");
        db = f.addElement("Участок теплопровода", "1", "D", " ", "B", " ");
        model.prompter = &prompter;
    }
    // Reads the scheme through the fixture's own cursor, so rows changed earlier in the test are
    // in the loaded network.
    void load() {
        model.schemeDb = &f.cursor();
        ASSERT_TRUE(model.LoadNetwork(nullptr));
    }
    // Reads the value back from the table rather than from the model. A NULL arrives as the text
    // "<null>", and at(0) throws if no row has that number.
    std::string masterOf(int nomer) {
        return f.column("Участок теплопровода", "master", "[nomer] = ?", {dao::Variant(nomer)}).at(0);
    }

    // The model holds pointers to the prompter and to the fixture's cursor. Members are destroyed
    // in reverse order, so it must stay declared after both.
    QTemporaryDir folder;
    gismap::CDigitalMap map;
    SchemeFixture f;
    RecordingPrompter prompter;
    model::CSchemeModel model;
    int ab = 0, ea = 0, cb = 0, db = 0;
};

TEST_F(GisDistricts, SectionsStartingInADistrictWithAQuarterGetIt) {
    loadHandMap(map, folder.path().toStdString(), {kDistricts});
    load();
    const std::optional<MasterDistricts> districts = loadMasterDistricts(map);
    ASSERT_TRUE(districts);
    // The keys 1, 2, 3 follow the order of the shapes, not the trailing 4, 5, 6 of the layer rows.
    // District 2 keeps an entry although its quarter is empty.
    EXPECT_EQ(*districts, (MasterDistricts{{1, "Кв-7"}, {2, ""}, {3, "Кв-9"}}));
    // An unknown district gives the same empty text as a known one without a quarter, so a caller
    // can't tell them apart by this result.
    EXPECT_EQ(quarterOfDistrict(*districts, 9), "");

    const GisWriteReport report = writeSectionMasters(map, model);
    EXPECT_TRUE(report.written) << report.error;
    // Counts ab and db, the sections that received a value. The section starting in district 2 is
    // not counted.
    EXPECT_EQ(report.rows, 2);
    EXPECT_EQ(masterOf(ab), "Кв-7");
    EXPECT_EQ(masterOf(ea), "<null>"); // ends there only
    EXPECT_EQ(masterOf(cb), "<null>"); // a district without a quarter
    EXPECT_EQ(masterOf(db), "Кв-9");
}

// The map has buildings but no districts, and both commands must refuse before touching the
// scheme.
TEST_F(GisDistricts, WithoutTheLayerNothingIsWrittenAndTheReasonNamesIt) {
    loadHandMap(map, folder.path().toStdString(), {kBuildings});
    load();
    const std::string before = f.dump();
    for (const GisWriteReport& report :
         {writeSectionMasters(map, model), writeConsumerDistricts(map, model)}) {
        EXPECT_FALSE(report.applies);
        EXPECT_NE(report.error.find(kMasterDistrictsLayer), std::string::npos) << report.error;
    }
    // The dumps are compared as a whole, so a change to a row or table unrelated to districts
    // would show as well.
    EXPECT_EQ(f.dump(), before);
}

// The number is taken from the front of the label, with leading blanks passed over: "12 Северный"
// gives 12 and " 5" gives 5. A label without a leading number leaves the column NULL.
TEST_F(GisDistricts, ConsumersTakeTheNumberTheirDistrictsLabelBeginsWith) {
    f.addNode("Потребитель обобщенный", "1", "G1", " ", 60, 60);   // district 1: "12 Северный"
    f.addNode("Потребитель обобщенный", "1", "G2", " ", 260, 60);  // district 2: "Северный"
    f.addNode("Потребитель обобщенный", "1", "G3", " ", 460, 60);  // district 3: " 5"
    f.addNode("Потребитель обобщенный", "1", "G4", " ", 160, 160); // none
    loadHandMap(map, folder.path().toStdString(), {kDistricts});
    load();
    // The template has "kvartal".
    GisWriteReport report = writeConsumerDistricts(map, model);
    EXPECT_TRUE(report.written) << report.error;
    EXPECT_EQ(f.column("Потребитель обобщенный", "kvartal", "[uzel] IN ('G1', 'G2', 'G3', 'G4')"),
              (std::vector<std::string>{"12", "<null>", "5", "<null>"}));
    // G2 is reported because its district exists but its label gives no number. G4 also stays
    // NULL, yet lying in no district is not reported.
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_NE(report.skipped[0].find("G2"), std::string::npos) << report.skipped[0];

    // A scheme made before the column: refused as a whole.
    pelta::testing::dropColumns(f.db(), "Потребитель обобщенный", {"kvartal"});
    // Taken after the column is dropped, so the comparison below covers just what the refused
    // command did.
    const std::string before = f.dump();
    report = writeConsumerDistricts(map, model);
    EXPECT_FALSE(report.written);
    EXPECT_NE(report.error.find("нет поля kvartal"), std::string::npos) << report.error;
    EXPECT_EQ(f.dump(), before);
}

// Here the value comes from the scheme code's row, not from the map, so no map is loaded.
TEST_F(GisDistricts, SectionsOfASchemeCodeTakeItsMasterComparedExactly) {
    // Clears the rows already there, leaving the three codes inserted next as the whole table.
    f.exec("DELETE FROM [Расчетная схема]");
    f.exec(
        "INSERT INTO [Расчетная схема] ([kod_rs], [master]) VALUES ('1', '4'), ('2', 'Иванов'), ('3', '8')");
    f.exec("UPDATE [Участок теплопровода] SET [kod1] = '2' WHERE [nomer] = ?", {dao::Variant(cb)});
    f.exec("UPDATE [Участок теплопровода] SET [kod1] = '1 ' WHERE [nomer] = ?", {dao::Variant(db)});
    // A value that no code would give: a section still showing 77 afterwards was left alone,
    // neither overwritten nor cleared.
    f.exec("UPDATE [Участок теплопровода] SET [nach_mag] = 77");
    load();
    const GisWriteReport report = writeMainsMasters(model);
    EXPECT_TRUE(report.written) << report.error;
    auto nachMag = [&](int nomer) {
        return f.column("Участок теплопровода", "nach_mag", "[nomer] = ?", {dao::Variant(nomer)}).at(0);
    };
    EXPECT_EQ(nachMag(ab), "4");
    EXPECT_EQ(nachMag(ea), "4");
    EXPECT_EQ(nachMag(cb), "77"); // the master of "2" is no number
    EXPECT_EQ(nachMag(db), "77"); // "1 " is not "1"
    // One entry, although two sections kept their 77.
    ASSERT_EQ(report.skipped.size(), 1u);
}

// R3 has x = 0 and counts as not placed even with y = 70, so it gets no line. R2 is placed but
// lies in no building, so it does get one.
TEST_F(GisDistricts, TheConsumerListHasALinePerPlacedConsumer) {
    f.addNode("Потребитель реальный", "1", "R1", " ", 410, 10);  // in building 1
    f.addNode("Потребитель реальный", "1", "R2", " ", 600, 600); // no building
    f.addNode("Потребитель реальный", "1", "R3", " ", 0, 70);    // not placed
    f.exec("UPDATE [Потребитель реальный] SET [name_building] = 'Школа' WHERE [uzel] = 'R1'");
    loadHandMap(map, folder.path().toStdString(), {kDistricts, kBuildings});
    load();
    const std::filesystem::path file = folder.filePath("Потребители.txt").toStdString();
    std::vector<int> percents;
    const ConsumerListReport report =
        writeConsumerList(map, {&model}, file, [&](int percent) { percents.push_back(percent); });
    ASSERT_TRUE(report.written) << report.error;
    EXPECT_EQ(report.lines, 2);
    // Progress is reported ahead of the work on a consumer: 0 of 2, then 1 of 2, which is 50. No
    // closing 100 is sent.
    EXPECT_EQ(percents, (std::vector<int>{0, 50}));
    // Binary mode keeps line ends untranslated, so the comparison is byte for byte.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Code, node and building name come first, then the building's number and its three
    // attributes. Without a building the line stops after the comma where the number would stand.
    // A quote inside a field is doubled.
    EXPECT_EQ(text.str(), "\"1\",\"R1\",\"Школа\",1,\"ООО \"\"Тепло\"\"\",\"Ленина\",\"7а\"\n"
                          "\"1\",\"R2\",\"\",\n");
    // No partial file may remain beside the finished list.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
}

} // namespace
} // namespace pelta::operation
