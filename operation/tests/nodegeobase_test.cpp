// The geobase number and address of registry rows, looked up on a small
// digital map whose objects are placed by hand around the fixture's nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "gis/map/digitalmap.h"
#include "operation/nodegeobase.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "registryfixture.h"

namespace pelta::operation {
namespace {

using Points = std::vector<std::pair<double, double>>;

struct MapObject {
    Points points; // scheme points (y down)
    std::string street, house, owner;
};

struct MapLayer {
    std::string name;
    int kind;
    std::vector<MapObject> objects;
};

Points square(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

// A map of COORD layers with extent and address columns in `folder`, loaded into `map`.
void loadMap(gismap::CDigitalMap& map, const std::string& folder, const std::vector<MapLayer>& layers) {
    const std::string path = folder + "/map.mdb";
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    std::string ki2 = "WIN32\n";
    for (const MapLayer& layer : layers) {
        dao::TableDef t(layer.name);
        t.addField(dao::FieldDef::counter("ID"));
        t.addField(dao::FieldDef::memo("COORD"));
        for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
            t.addField(c, dao::DataType::Long);
        for (const char* c : {"NAME_STREE", "NUMBER_1", "OWNER"})
            t.addField(dao::FieldDef::text(c, 50));
        t.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(t);
        for (const MapObject& object : layer.objects) {
            std::string coord;
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (const auto& [x, y] : object.points) {
                coord += text::formatC("%.0f %.0f ", x, -y);
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, -y), y1 = std::max(y1, -y);
            }
            db.execute("INSERT INTO [" + layer.name +
                           "] (COORD, EMinX, EMinY, EMaxX, EMaxY, NAME_STREE, NUMBER_1, OWNER) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?)",
                       {dao::Variant(coord), static_cast<int>(std::floor(x0)),
                        static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
                        static_cast<int>(std::ceil(y1)), dao::Variant(object.street),
                        dao::Variant(object.house), dao::Variant(object.owner)});
        }
        ki2 += text::formatC("*,%d,0,0,16777215,0,0,0,\"%s\",\"\",\"\",0\n", layer.kind, layer.name.c_str());
    }
    db.close();
    std::ofstream(folder + "/map.ki2", std::ios::binary) << text::fromUtf8(text::CodePage::Cp1251, ki2);
    ASSERT_TRUE(map.LoadMap(path)) << map.lastError();
}

TEST(NodeGeobase, RegistryRowsTakeTheBuildingsNumberAndAddress) {
    testing::RegistryFixture fixture;
    QTemporaryDir folder;
    gismap::CDigitalMap map;
    // УТ-1 (10, 10) and УТ-2 (20, 10) lie in the second building; УТ-4 (40, 10) in none.
    loadMap(map, folder.path().toStdString(),
            {{"Здания",
              gismap::KindArea,
              {{square(1000, 1000, 50), "Мира", "1", "Школа"},
               {square(0, 0, 25), "Ленина", "5", "ООО \"Тепло'\""}}}});
    const GeobaseObject found = geobaseObjectOfNode(map, *fixture.node("УТ-1"), 9);
    EXPECT_EQ(found.number, 2);
    EXPECT_EQ(found.street, "Ленина");
    EXPECT_EQ(found.house, "5");
    EXPECT_EQ(found.organisation, "ООО \"Тепло'\"");
    EXPECT_EQ(geobaseObjectOfNode(map, *fixture.node("УТ-4"), 9).number, 0);

    const GeobaseLookup lookup = geobaseLookupOn(&map);
    const NodeWriteResult result = writeNodeRegistryRecords(
        fixture.psPath(), {fixture.node("УТ-1"), fixture.node("УТ-2"), fixture.node("УТ-4")}, 9, nullptr,
        nullptr, nullptr, false, lookup);
    ASSERT_EQ(result.status, NodeWrite::Written) << result.problem;
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел] WHERE uzel='УТ-1' AND nomer_geo=2 AND "
                            "Улица='Ленина' AND [Номер дома]='5' AND Организация=?",
                            {"ООО \"Тепло'\""}),
              1);
    // The building's number is taken: the second node of it gets the counter's, with the address.
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел] WHERE uzel='УТ-2' AND nomer_geo<>2 AND "
                            "Улица='Ленина'"),
              1);
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел] WHERE uzel='УТ-4' AND nomer_geo<>2 AND "
                            "(Улица IS NULL OR Улица='') AND ([Номер дома] IS NULL OR [Номер дома]='')"),
              1);
    // Written again, the node keeps its building's number: its own old row goes first.
    ASSERT_EQ(writeNodeRegistryRecords(fixture.psPath(), {fixture.node("УТ-1")}, 9, nullptr, nullptr, nullptr,
                                       false, lookup)
                  .status,
              NodeWrite::Written);
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел] WHERE uzel='УТ-1' AND nomer_geo=2"), 1);
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел]"), 3);
}

TEST(NodeGeobase, WithoutBuildingsTheKindsLayerGivesTheNumberAndNoAddress) {
    testing::RegistryFixture fixture;
    QTemporaryDir folder;
    gismap::CDigitalMap map;
    loadMap(map, folder.path().toStdString(),
            {{"Тепловые_камеры__павильоны",
              gismap::KindPoint,
              {{{{500, 500}}, "Мира", "1", ""}, {{{31, 10}}, "Мира", "2", ""}}}});
    // УТ-3 (30, 10) is 1 unit from the second chamber; a chamber is not a building: no address.
    const GeobaseObject chamber = geobaseObjectOfNode(map, *fixture.node("УТ-3"), 4);
    EXPECT_EQ(chamber.number, 2);
    EXPECT_EQ(chamber.street, "");
    // The layer of kind 9 ("Здания") is not on this map.
    EXPECT_EQ(geobaseObjectOfNode(map, *fixture.node("УТ-3"), 9).number, 0);
    // A map without a classifier gives nothing.
    gismap::CDigitalMap empty;
    EXPECT_EQ(geobaseObjectOfNode(empty, *fixture.node("УТ-3"), 4).number, 0);
    EXPECT_FALSE(geobaseLookupOn(nullptr));
}

} // namespace
} // namespace pelta::operation
