/*
 * Exercises loading digital map files into the application frame and what follows from it: the
 * layer list, the explorer pages, the profile keys and the enabled state of the geobase commands.
 * The frame tests replace the file dialog with a chooser callback and queue the expected message
 * boxes in the fixture's prompter, then call the frame or trigger its action and compare the
 * results. Files, classifier and profile are shared state within a test, so the order of its steps
 * matters. The last two tests skip the frame and load a map directly, to check saved layer
 * visibility and the search for a layer under a point.
 */
#include "app/gui/map/geobasemap.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <fstream>

#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/explorerpages.h"
#include "app/gui/frame/explorersheet.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/tests/addressfixture.h"
#include "app/gui/tests/guifixture.h"
#include "app/shell/commandtable.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "platform/dao/database.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// The chooser hands over one good and one absent file, so the return value 1 counts the files that
// loaded, not those chosen. The bad file costs one message box and does not stop the good one from
// reaching the classifier and the tree.
TEST(GeobaseFiles, TheCommandLoadsTheMapsListsTheirLayersAndNamesAFileThatDoesNotLoad) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->hasHandler(command::geobaseFiles));
    EXPECT_TRUE(frame->action(command::geobaseFiles)->isEnabled());
    const QString city = QStringLiteral(MAP_FIXTURES "/CITY.SHP");
    const QString missing = QString::fromStdString((fixture.folder() / "нет.mdb").string());
    frame->setMapFilesChooser([&] { return std::optional<QStringList>({city, missing}); });
    // Queued before the load, because the box comes up inside loadGeobaseFiles and the prompter
    // has to hold its answer by then.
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

// Three copies of the two-object shapefile, each in its own folder (a layer each).
QStringList shapefileCopies(const std::filesystem::path& folder) {
    QStringList files;
    for (const char* name : {"a", "b", "c"}) {
        // The copies share the base name CITY, so they need separate folders; in one folder they
        // would collide.
        const std::filesystem::path dir = folder / name;
        std::filesystem::create_directories(dir);
        // A shapefile is a set of files with one base name: shapes, their index and the attribute
        // table. The three are copied together so that the copy can be opened by its .SHP path.
        for (const char* ext : {".SHP", ".SHX", ".DBF"})
            std::filesystem::copy_file(std::string(MAP_FIXTURES "/CITY") + ext,
                                       dir / (std::string("CITY") + ext));
        files << QString::fromStdString((dir / "CITY.SHP").string());
    }
    return files;
}

// The edited list: files kept stay loaded, a new one is loaded alone, one
// taken off reloads the rest, one that does not load is named and dropped;
// the profile holds the list each time, a cancel changes nothing.
TEST(GeobaseFiles, TheListOfFilesIsEditedAndKeptInTheProfile) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    const QStringList f = shapefileCopies(fixture.folder());
    const QString missing = QString::fromStdString((fixture.folder() / "нет.mdb").string());
    // The chooser reads this variable by reference at each call, so a step sets its answer just by
    // assigning. An empty optional stands for a cancelled dialog, while an optional holding an
    // empty list means that the files were all taken off.
    std::optional<QStringList> answer;
    frame->setMapFilesChooser([&] { return answer; });
    profile::Profile& profile = fixture.profile();
    // Reads the list back from the profile itself, not from the frame: NGeobaza gives the count,
    // and the paths are under "Geobaza 0", "Geobaza 1" and so on. With no count stored the default
    // -1 makes the loop run zero times.
    const auto listed = [&] {
        QStringList files;
        for (int i = 0; i < profile.getInt("Settings", "NGeobaza", -1); ++i)
            files << QString::fromStdString(
                profile.getString("Settings", "Geobaza " + std::to_string(i), ""));
        return files;
    };
    // A frame without a loaded map counts as zero layers, so the classifier is asked only when
    // loadedApplicationMap gives a map.
    const auto layers = [&] {
        return frame->loadedApplicationMap() ? frame->applicationMap().classifier()->GetLayerCount() : 0u;
    };
    // The field loads is the expected return value of loadGeobaseFiles, that is, the files read in
    // this step and not the length of the list. The field kept is the list expected afterwards
    // both in the frame and in the profile.
    struct Step {
        const char* what;
        std::optional<QStringList> list;
        int loads;
        QStringList kept;
    };
    // The steps run in order on one frame, and each starts from the list the one before it left,
    // so they cannot be reordered or dropped singly. For example, adding f[2] to {f[0], f[1]}
    // loads 1 file, but then removing f[0] loads 2, f[1] and f[2]. With the missing file added to
    // those two the count is 0, since they stay loaded and the new one fails.
    const Step steps[] = {
        {"two new files", QStringList{f[0], f[1]}, 2, {f[0], f[1]}},
        {"a third added: only it loads", QStringList{f[0], f[1], f[2]}, 1, {f[0], f[1], f[2]}},
        {"the first removed: the other two load again", QStringList{f[1], f[2]}, 2, {f[1], f[2]}},
        {"cancelled", std::nullopt, 0, {f[1], f[2]}},
        {"a file that does not open", QStringList{f[1], f[2], missing}, 0, {f[1], f[2]}},
        {"all removed", QStringList{}, 0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        answer = step.list;
        // Only the step with the absent file may show a box. The finished() check after the load
        // then proves that the box did appear.
        if (step.list && step.list->contains(missing))
            fixture.prompter().expectMessageBox(prompt::Answer::Ok,
                                                "Не могу открыть файл " + missing.toStdString() + " !");
        EXPECT_EQ(frame->loadGeobaseFiles(), step.loads);
        EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
        EXPECT_EQ(frame->geobaseFileList(), step.kept);
        // Each copy brings one layer, so the layer count must equal the number of files kept; a
        // layer left over from a removed file would show up here.
        EXPECT_EQ(layers(), static_cast<std::size_t>(step.kept.size()));
        EXPECT_EQ(listed(), step.kept);
        // The flag follows the list: 1 while it holds a file, 0 once it is empty. The default -1
        // keeps a flag that was never written from passing as 0.
        EXPECT_EQ(profile.getInt("Settings", "IsGeobaza", -1), step.kept.isEmpty() ? 0 : 1);
    }
}

// Restored with the scheme at start, the geobase's own commands are offered
// at once, not only after another command refreshed the states.
TEST(GeobaseFiles, TheCommandsOfARestoredGeobaseAreEnabledAtOnce) {
    GuiFixture fixture;
    const QStringList f = shapefileCopies(fixture.folder());
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    profile::Profile& profile = fixture.profile();
    // The list and the flag are written before the frame is made and the scheme opened, because
    // opening the scheme is what reads them here.
    profile.writeInt("Settings", "NGeobaza", 1);
    profile.writeString("Settings", "Geobaza 0", f[0].toStdString());
    profile.writeInt("Settings", "IsGeobaza", 1);
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    ASSERT_NE(frame->loadedApplicationMap(), nullptr);
    // Nothing is triggered or refreshed between opening the scheme and this loop, so the actions
    // must already have been updated by the opening itself.
    for (int id : {command::copyBuilding, command::geobaseInfo, command::addressSearch})
        EXPECT_TRUE(frame->action(id)->isEnabled()) << id;
}

// The profile's list loads when a scheme opens with the geobase shown, not
// with it switched off (until it is switched on); inside an inner scheme the
// geobase commands are disabled.
TEST(GeobaseFiles, TheProfileListLoadsWithTheViewWhileTheGeobaseIsShown) {
    GuiFixture fixture;
    const QStringList f = shapefileCopies(fixture.folder());
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    profile::Profile& profile = fixture.profile();
    profile.writeInt("Settings", "NGeobaza", 2);
    profile.writeString("Settings", "Geobaza 0", f[0].toStdString());
    profile.writeString("Settings", "Geobaza 1", f[2].toStdString());
    // The list is present but the flag is off, which separates the two: the stored paths alone
    // must not load anything. f[1] is left out of the list so that the frame's list can be matched
    // exactly against the profile.
    profile.writeInt("Settings", "IsGeobaza", 0);
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->switches().isGeobaza, 0);
    EXPECT_EQ(frame->loadedApplicationMap(), nullptr);
    EXPECT_TRUE(frame->geobaseFileList().isEmpty());
    // Switching the geobase on takes the deferred list from the profile; no chooser is set, so the
    // paths can have come only from there.
    frame->action(command::showGeobase)->trigger();
    EXPECT_EQ(view->switches().isGeobaza, 1);
    EXPECT_EQ(frame->geobaseFileList(), (QStringList{f[0], f[2]}));
    ASSERT_NE(frame->loadedApplicationMap(), nullptr);
    EXPECT_EQ(frame->applicationMap().classifier()->GetLayerCount(), 2u);

    // A second window with the geobase shown loads nothing more.
    const std::filesystem::path second = fixture.folder() / "second.mdb";
    // The second scheme is a copy under another name, so that it opens as a document of its own.
    // Both windows use the frame's one map: loading the two files again on top would give 4 layers
    // instead of 2.
    std::filesystem::copy_file(demo, second);
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(second.string())));
    EXPECT_EQ(frame->applicationMap().classifier()->GetLayerCount(), 2u);

    // The second document is now the active one, so the view has to be fetched again; the old
    // pointer belongs to the first window.
    view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    const model::ElementRecord* consumer = nullptr;
    for (const auto& [key, node] : view->graph()->nodes())
        if (node.nodeClass == model::RealConsumer) {
            consumer = &node;
            break;
        }
    ASSERT_NE(consumer, nullptr);
    const std::vector<int> geobaseCommands = {command::geobaseFiles,        command::showGeobase,
                                              command::geobaseSearch,       command::geobaseSearchNext,
                                              command::backgroundCatalogue, command::rasterPlanSearch,
                                              command::geobaseLayerTables,  command::mapLayerList};
    EXPECT_TRUE(frame->action(command::geobaseFiles)->isEnabled());
    // The inner scheme is entered by a direct call on the view, so the signal is emitted by hand
    // to make the frame bring its actions up to date.
    view->ShowScheme(consumer);
    emit view->commandStatesChanged();
    // Checks both ends: the view refuses the command and gives a reason, and the frame's action is
    // disabled to match.
    for (int id : geobaseCommands) {
        QString why;
        EXPECT_FALSE(view->commandEnabled(id, &why)) << id;
        EXPECT_FALSE(why.isEmpty()) << id;
        EXPECT_FALSE(frame->action(id)->isEnabled()) << id;
    }
    // Run anyway, the list command asks nothing and changes nothing.
    int asked = 0;
    // The answer is an empty list on purpose. Had the chooser been used, the files would have been
    // taken off, so the unchanged list below means something.
    frame->setMapFilesChooser([&] {
        ++asked;
        return std::optional<QStringList>(QStringList{});
    });
    EXPECT_EQ(frame->loadGeobaseFiles(), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(frame->geobaseFileList(), (QStringList{f[0], f[2]}));
    view->ReturnToNetwork();
    emit view->commandStatesChanged();
    EXPECT_TRUE(frame->action(command::geobaseFiles)->isEnabled());
}

TEST(GeobaseFiles, TheSearchPagesShowWhileTheirLayersExist) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    ExplorerSheet* sheet = frame->findChild<ExplorerSheet*>();
    ASSERT_NE(sheet, nullptr);
    // Counts only visible tabs, in tab order, since a page without its layer is hidden and still
    // has its place in the tab widget.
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
        // The inner block closes the database before the frame opens the same file as a map.
        dao::Database db;
        db.open(path);
        // The rows get no SHAPE value: the search page needs the names only, so complexes without
        // geometry are still listed.
        db.execute("CREATE TABLE [Жилые_комплексы] ([ID] LONG, [Название_ЖК] TEXT(50), [SHAPE] LONGBINARY)");
        db.execute(
            "INSERT INTO [Жилые_комплексы] ([ID], [Название_ЖК]) VALUES (1, 'Солнечный'), (2, 'Речной')");
    }
    // Names both layers for the map in the folder of the database. The text is converted to Cp1251
    // and written in binary mode, so the bytes stay as given; the temporary stream closes the file
    // at the end of the statement, before the load.
    std::ofstream(folder / "city.ki2", std::ios::binary)
        << text::fromUtf8(text::CodePage::Cp1251, "WIN32\n*,3,1,255,0,1,0,0,\"Здания\",\"\",\"\",0\n"
                                                  "*,3,1,255,0,1,0,0,\"Жилые_комплексы\",\"\",\"\",0\n");
    // The new answer leaves out the shapefile, so this load replaces it instead of adding to it.
    frame->setMapFilesChooser(
        [&] { return std::optional<QStringList>(QStringList{QString::fromStdString(path)}); });
    ASSERT_EQ(frame->loadGeobaseFiles(), 1);
    EXPECT_EQ(tabs(), (QStringList{"Геобаза", "Схема", "Адрес", "Жилые комплексы"}));
    ComplexSearchPage* complexes = sheet->complexPage();
    EXPECT_TRUE(complexes->filled());
    ASSERT_EQ(complexes->list()->count(), 2);
    // "Речной" has ID 2 and was inserted second, yet it is expected first: the list goes by name,
    // not by ID.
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
    // The card is a callback installed in the frame, which hands it the frame as parent and the
    // loaded map. The counter shows that it does not run while there is no map and runs once after
    // the load.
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

// The export has two conditions, a loaded map and a layer of heat chambers, and each refusal has
// its own message. Both are checked before the file name is asked for, so the chooser's counter
// stays at 0 and no file appears.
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
    // The two folders lie inside the fixture's own folder, so saving leaves the shared map
    // fixtures alone. The second map below must get the same pair, or it would not find what this
    // one saved.
    gismap::CDigitalMap map({(fixture.folder() / "program").string(), (fixture.folder() / "user").string()});
    ASSERT_TRUE(map.LoadMap(MAP_FIXTURES "/CITY.SHP"));
    MapLayers layers(map);
    layers.refresh();
    ASSERT_EQ(layers.layers().size(), 1u);
    // The name is given in lower case although the file was loaded as CITY.SHP, so the lookup has
    // to ignore case.
    MapLayerEntry* entry = layers.findLayer(MAP_FIXTURES "/city.shp");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, 2);
    entry->visible = false;
    // Carries the changed entry over to the map's classifier and to disk. The check on the same
    // map covers the first, the freshly loaded map the second.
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
    // The point moves 30 units along y only. In scheme units the line runs from (1000, -2000) to
    // (3000, -5000), so the distance straight to it is 30 × 2000 / 3606, about 16.6, which is
    // still more than the 10 allowed.
    EXPECT_EQ(layerAt(map, 2000, -3530, 10, gismap::KindLine), std::nullopt); // 30 off, across the line
    // The same point that hit the line above finds nothing when areas are asked for: the kind
    // filters the layers.
    EXPECT_EQ(layerAt(map, 2000, -3500, 10, gismap::KindArea), std::nullopt);
    // A map without a buildings layer gives an empty name, not an error.
    EXPECT_EQ(buildingLayer(map), "");
}

} // namespace
} // namespace pelta::app
