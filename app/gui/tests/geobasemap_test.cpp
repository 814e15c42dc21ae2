#include "app/gui/geobasemap.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <fstream>

#include "app/gui/dockingbar.h"
#include "app/gui/explorerpages.h"
#include "app/gui/explorersheet.h"
#include "app/gui/tests/addressfixture.h"
#include "app/gui/tests/guifixture.h"
#include "app/shell/commandtable.h"
#include "platform/dao/database.h"
#include "platform/text/codepage.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

TEST(GeobaseFiles, TheCommandLoadsTheMapsListsTheirLayersAndNamesAFileThatDoesNotLoad) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->hasHandler(command::geobaseFiles));
    EXPECT_TRUE(frame->action(command::geobaseFiles)->isEnabled());
    const QString city = QStringLiteral(MAP_FIXTURES "/CITY.SHP");
    const QString missing = QString::fromStdString((fixture.folder() / "нет.mdb").string());
    frame->setMapFilesChooser([&] { return std::optional<QStringList>({city, missing}); });
    fixture.prompter().expectMessageBox(prompt::Answer::Ok,
                                        "Не могу открыть файл " + missing.toStdString() + " !");
    EXPECT_EQ(frame->loadGeobaseFiles(), 1);

    const gismap::CDigitalMap& map = frame->applicationMap();
    ASSERT_EQ(map.classifier()->GetLayerCount(), 1u);
    EXPECT_EQ(map.classifier()->GetLayer(0)->objects.size(), 2u);
    QTreeWidget* tree = frame->findChild<ExplorerSheet*>()->geobasePage()->tree();
    // The shapefile's folder, and under it the file's title.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral(MAP_FIXTURES));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("CITY"));
    EXPECT_EQ(frame->pane(0)->text(), QStringLiteral("Цифровая карта: слоёв: 1, объектов: 2"));
    testing::savePicture(*frame, "geobase_files");
}

TEST(GeobaseFiles, TheSearchPagesShowWhileTheirLayersExist) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    ExplorerSheet* sheet = frame->findChild<ExplorerSheet*>();
    ASSERT_NE(sheet, nullptr);
    const auto tabs = [&] {
        QStringList texts;
        for (int i = 0; i < sheet->tabs()->count(); ++i)
            if (sheet->tabs()->isTabVisible(i))
                texts << sheet->tabs()->tabText(i);
        return texts;
    };
    EXPECT_EQ(tabs(), QStringList{"Схема"});

    // A shapefile alone: the geobase page, no search page.
    frame->setMapFilesChooser(
        [] { return std::optional<QStringList>(QStringList{QStringLiteral(MAP_FIXTURES "/CITY.SHP")}); });
    ASSERT_EQ(frame->loadGeobaseFiles(), 1);
    EXPECT_EQ(tabs(), (QStringList{"Геобаза", "Схема"}));

    // A geobase with buildings and residential complexes: both search pages.
    const std::filesystem::path folder = fixture.folder() / "geo";
    std::filesystem::create_directories(folder);
    const std::string path = testing::writeBuildingMap(folder);
    {
        dao::Database db;
        db.open(path);
        db.execute("CREATE TABLE [Жилые_комплексы] ([ID] LONG, [Название_ЖК] TEXT(50), [SHAPE] LONGBINARY)");
        db.execute(
            "INSERT INTO [Жилые_комплексы] ([ID], [Название_ЖК]) VALUES (1, 'Солнечный'), (2, 'Речной')");
    }
    std::ofstream(folder / "city.ki2", std::ios::binary)
        << text::fromUtf8(text::CodePage::Cp1251, "WIN32\n*,3,1,255,0,1,0,0,\"Здания\",\"\",\"\",0\n"
                                                  "*,3,1,255,0,1,0,0,\"Жилые_комплексы\",\"\",\"\",0\n");
    frame->setMapFilesChooser(
        [&] { return std::optional<QStringList>(QStringList{QString::fromStdString(path)}); });
    ASSERT_EQ(frame->loadGeobaseFiles(), 1);
    EXPECT_EQ(tabs(), (QStringList{"Геобаза", "Схема", "Адрес", "Жилые комплексы"}));
    ComplexSearchPage* complexes = sheet->complexPage();
    EXPECT_TRUE(complexes->filled());
    ASSERT_EQ(complexes->list()->count(), 2);
    EXPECT_EQ(complexes->list()->item(0)->text(), QStringLiteral("Речной"));
    sheet->tabs()->setCurrentWidget(complexes);
    frame->explorerBar()->show();
    testing::savePicture(*sheet, "explorer-search-pages");
}

TEST(GeobaseFiles, ObjectPropertiesNeedALoadedMapThenOpenTheInstalledCard) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->hasHandler(command::mapObjectCard));
    int cards = 0;
    frame->setMapObjectCard([&](QWidget* parent, gismap::CDigitalMap& map) {
        EXPECT_EQ(parent, frame.get());
        EXPECT_EQ(map.classifier()->GetLayerCount(), 1u);
        ++cards;
    });
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Цифровая карта не загружена");
    frame->action(command::mapObjectCard)->trigger();
    EXPECT_EQ(cards, 0);
    frame->setMapFilesChooser(
        [] { return std::optional<QStringList>(QStringList{QStringLiteral(MAP_FIXTURES "/CITY.SHP")}); });
    ASSERT_EQ(frame->loadGeobaseFiles(), 1);
    frame->action(command::mapObjectCard)->trigger();
    EXPECT_EQ(cards, 1);
}

TEST(GeobaseFiles, HeatChambersNeedALoadedMapWithTheirLayer) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->hasHandler(command::heatChambers));
    int asked = 0;
    frame->setTxt2Chooser([&] {
        ++asked;
        return std::optional<QString>(QString::fromStdString((fixture.folder() / "k.txt2").string()));
    });
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Цифровая карта не загружена");
    EXPECT_FALSE(frame->exportHeatChambers());
    EXPECT_EQ(asked, 0);
    frame->setMapFilesChooser(
        [] { return std::optional<QStringList>(QStringList{QStringLiteral(MAP_FIXTURES "/CITY.SHP")}); });
    ASSERT_EQ(frame->loadGeobaseFiles(), 1);
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "В карте нет слоя тепловых камер");
    frame->action(command::heatChambers)->trigger();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(std::filesystem::exists(fixture.folder() / "k.txt2"));
}

TEST(GeobaseFiles, TheLayerListSavesVisibilityIntoTheClassifierFile) {
    GuiFixture fixture;
    gismap::CDigitalMap map({(fixture.folder() / "program").string(), (fixture.folder() / "user").string()});
    ASSERT_TRUE(map.LoadMap(MAP_FIXTURES "/CITY.SHP"));
    MapLayers layers(map);
    layers.refresh();
    ASSERT_EQ(layers.layers().size(), 1u);
    MapLayerEntry* entry = layers.findLayer(MAP_FIXTURES "/city.shp");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, 2);
    entry->visible = false;
    layers.save();
    EXPECT_EQ(map.classifier()->GetLayer(0)->visible, 0);
    gismap::CDigitalMap again(
        {(fixture.folder() / "program").string(), (fixture.folder() / "user").string()});
    ASSERT_TRUE(again.LoadMap(MAP_FIXTURES "/CITY.SHP"));
    EXPECT_EQ(again.classifier()->GetLayer(0)->visible, 0);
}

TEST(GeobaseFiles, TheGeobaseFindsTheLayerUnderAPoint) {
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(MAP_FIXTURES "/CITY.SHP"));
    // The first line runs (10, 20)-(30, 50) m: its middle is (2000, -3500) in scheme units.
    EXPECT_EQ(layerAt(map, 2000, -3500, 10, gismap::KindLine), std::string(MAP_FIXTURES "/CITY.SHP"));
    EXPECT_EQ(layerAt(map, 2000, -3530, 10, gismap::KindLine), std::nullopt); // 30 off, across the line
    EXPECT_EQ(layerAt(map, 2000, -3500, 10, gismap::KindArea), std::nullopt);
    EXPECT_EQ(buildingLayer(map), "");
}

} // namespace
} // namespace pelta::app
