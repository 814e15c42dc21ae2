#include "app/gui/map/schememapeditor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/frame/registrysheets.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/elementwindowhost.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/shell/schemeviewsettings.h"
#include "dbaccess/geometryblob.h"
#include "gis/gui/objectpickdialog.h"
#include "gis/map/digitalmap.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/peltadoc.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/fs/folders.h"
#include "platform/text/codepage.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"
#include "view/tools/toolids.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;
namespace mc = menucommand;
using dbaccess::MapPoint;

// A map layer table: ID, COORD (x y pairs, y up) and the extent columns, with
// `extra` columns after them.
void createLayerTable(dao::Database& db, const std::string& name,
                      const std::vector<std::pair<std::string, dao::DataType>>& extra = {}) {
    dao::TableDef table(name);
    table.addField(dao::FieldDef::counter("ID"));
    table.addField(dao::FieldDef::memo("COORD"));
    for (const char* column : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
        table.addField(column, dao::DataType::Long);
    for (const auto& [column, type] : extra)
        if (type == dao::DataType::Text)
            table.addField(dao::FieldDef::text(column, 50));
        else
            table.addField(column, type);
    table.addIndex(dao::IndexDef::primaryKey("ID"));
    db.createTable(table);
}

// Adds an object given in scheme units (y down); returns its ID.
std::int32_t addRow(dao::Database& db, const std::string& table, const std::vector<MapPoint>& points) {
    std::string coord;
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (const MapPoint& p : points) {
        coord += std::to_string(static_cast<long long>(p.x)) + " " +
                 std::to_string(static_cast<long long>(-p.y)) + " ";
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, -p.y);
        maxY = std::max(maxY, -p.y);
    }
    db.execute("INSERT INTO [" + table +
                   "] ([COORD], [EMinX], [EMinY], [EMaxX], [EMaxY]) VALUES (?, ?, ?, ?, ?)",
               dao::Params{coord, static_cast<std::int32_t>(minX), static_cast<std::int32_t>(minY),
                           static_cast<std::int32_t>(maxX), static_cast<std::int32_t>(maxY)});
    dao::Recordset rows(db);
    rows.open("SELECT MAX([ID]) FROM [" + table + "]", dao::RecordsetType::Snapshot);
    return rows.value(0).toLong();
}

// Every row of a table as one text, in key order.
std::string dump(const std::string& path, const std::string& table) {
    dao::Database db;
    db.open(path);
    dao::Recordset rows(db);
    rows.open("SELECT * FROM [" + table + "] ORDER BY [ID]", dao::RecordsetType::Snapshot);
    std::string text;
    for (; !rows.isEOF(); rows.moveNext()) {
        for (int i = 0; i < rows.fieldCount(); ++i)
            text += (rows.value(i).isNullish() ? std::string("null") : rows.value(i).toText()) + "|";
        text += "\n";
    }
    return text;
}

std::string coordOf(const std::string& path, const std::string& table, std::int32_t id) {
    dao::Database db;
    db.open(path);
    dao::Recordset rows(db);
    rows.open("SELECT [COORD] FROM [" + table + "] WHERE [ID]=?", dao::Params{id},
              dao::RecordsetType::Snapshot);
    return rows.isEOF() ? std::string("none") : rows.value(0).toText();
}

// The geobase file: buildings (areas with label columns), valves (oriented
// symbols), a route line, technical conditions and acts, far west of the demo
// network (x about −9·10^5).
struct MapFile {
    std::string path;
    std::int32_t building = 0, valve = 0, secondValve = 0, act = 0, route = 0;
    static constexpr double west = -900000;

    explicit MapFile(const std::filesystem::path& folder, const std::string& title = "city") {
        std::filesystem::create_directories(folder);
        path = (folder / (title + ".mdb")).string();
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);
        createLayerTable(db, "Здания",
                         {{"NAME_STREE", dao::DataType::Text},
                          {"X_TEXT", dao::DataType::Double},
                          {"Y_TEXT", dao::DataType::Double},
                          {"A_TEXT", dao::DataType::Double},
                          {"COEF_TEXT", dao::DataType::Double}});
        createLayerTable(db, "Запорная_арматура");
        createLayerTable(db, "TEH_USL_Техническое_условие");
        createLayerTable(db, "АКТ", {{"NOMER", dao::DataType::Text}, {"SUMMA", dao::DataType::Double}});
        createLayerTable(db, "Трасса");
        building = addRow(
            db, "Здания",
            {{west, 0, 0}, {west + 2000, 0, 0}, {west + 2000, 1000, 0}, {west, 1000, 0}, {west, 0, 0}});
        db.execute("UPDATE [Здания] SET [NAME_STREE]='O''Брайена \"7\"', [X_TEXT]=0, [Y_TEXT]=0, "
                   "[A_TEXT]=0, [COEF_TEXT]=1");
        valve = addRow(db, "Запорная_арматура", {{west, 5000, 0}, {west + 300, 5400, 0}});
        secondValve = addRow(db, "Запорная_арматура", {{west + 1000, 5000, 0}, {west + 1000, 5500, 0}});
        act = addRow(db, "АКТ", {{west, 9000, 0}});
        db.execute("UPDATE [АКТ] SET [NOMER]='A-1''7', [SUMMA]=12.5");
        std::ofstream(folder / (title + ".ki2"), std::ios::binary) << text::fromUtf8(
            text::CodePage::Cp1251, "WIN32\n*,3,1,255,0,1,0,0,\"Здания\",\"\",\"NAME_STREE\",0\n"
                                    "*,6,1,255,0,1,0,0,\"Запорная_арматура\",\"\",\"\",0\n"
                                    "*,3,1,255,0,1,0,0,\"TEH_USL_Техническое_условие\",\"\",\"\",0\n"
                                    "*,1,1,255,0,1,0,0,\"АКТ\",\"\",\"\",0\n"
                                    "*,2,1,255,0,1,0,0,\"Трасса\",\"\",\"\",0\n");
    }
};

TEST(DigitalMapEditor, FindsReadsAndWritesObjectsOfAMapFile) {
    GuiFixture fixture;
    MapFile file(fixture.folder() / "geo");
    gismap::CDigitalMap map({(fixture.folder() / "program").string(), (fixture.folder() / "user").string()});
    ASSERT_TRUE(map.LoadMap(file.path)) << map.lastError();
    DigitalMapEditor editor({{}, [&map] { return &map; }});
    const double west = MapFile::west;

    // Inside the building, and on the valve's anchor.
    const auto house = editor.objectAt(west + 1000, 500, 8, 3);
    ASSERT_TRUE(house);
    EXPECT_EQ(house->layer, "Здания");
    EXPECT_EQ(house->id, file.building);
    EXPECT_EQ(house->layerKind, maplayerkind::area);
    EXPECT_FALSE(house->own);
    ASSERT_TRUE(editor.currentLayer());
    EXPECT_EQ(editor.currentLayer()->name, "Здания");
    EXPECT_TRUE(editor.currentLayer()->hasLabelCode);
    const auto valve = editor.objectAt(west + 2, 5001, 8, 2);
    ASSERT_TRUE(valve);
    EXPECT_EQ(valve->layerKind, maplayerkind::orientedPoint);
    EXPECT_FALSE(editor.objectAt(west - 50000, 0, 8, 2));
    EXPECT_FALSE(editor.currentLayer());                      // nothing found: no current layer
    EXPECT_FALSE(editor.ownObjectAt(west + 1000, 500, 8, 3)); // no own geobase

    // The shape as stored: COORD "x y" with y up comes back with y down.
    const auto shape = editor.readShape(*valve);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->points.size(), 2u);
    EXPECT_DOUBLE_EQ(shape->points[1].x, west + 300);
    EXPECT_DOUBLE_EQ(shape->points[1].y, 5400);

    // Two symbols written in one go; one of them missing leaves both as they were.
    dbaccess::MapShape turned = *turnedSymbol(*shape); // (west − 300, 4600)
    dbaccess::MapShape other;
    other.points = {{west + 1000, 5000, 0}, {west + 1500, 5000, 0}};
    ASSERT_TRUE(
        editor.writeShapes("Запорная_арматура", false, {{file.valve, turned}, {file.secondValve, other}}));
    EXPECT_EQ(coordOf(file.path, "Запорная_арматура", file.valve), "-900000 -5000 -900300 -4600 ");
    EXPECT_EQ(coordOf(file.path, "Запорная_арматура", file.secondValve), "-899000 -5000 -898500 -5000 ");
    const std::string before = dump(file.path, "Запорная_арматура");
    EXPECT_FALSE(editor.writeShapes("Запорная_арматура", false, {{file.valve, *shape}, {999, other}}));
    EXPECT_FALSE(editor.lastError().empty());
    EXPECT_EQ(dump(file.path, "Запорная_арматура"), before);
    // The index still finds the turned symbol at its new direction point.
    const auto again = editor.readShape(*valve);
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->points[1].x, west - 300);

    // A new object: its id is the row's key; an act's fields copied onto it, quotes and all.
    dbaccess::MapShape outline = *editor.readShape(*house);
    const std::int32_t condition = editor.addObject("TEH_USL_Техническое_условие", outline);
    ASSERT_GT(condition, 0);
    EXPECT_EQ(coordOf(file.path, "TEH_USL_Техническое_условие", condition),
              coordOf(file.path, "Здания", file.building));
    EXPECT_EQ(editor.addObject("Нет_такого_слоя", outline), -1);
    dbaccess::MapShape at;
    at.points = {{west + 500, 9000, 0}};
    const std::int32_t copy = editor.addObject("АКТ", at);
    ASSERT_GT(copy, 0);
    ASSERT_TRUE(editor.copyRecord("АКТ", file.act, copy));
    {
        dao::Database db;
        db.open(file.path);
        dao::Recordset rows(db);
        rows.open("SELECT [NOMER], [SUMMA], [COORD] FROM [АКТ] WHERE [ID]=?", dao::Params{copy},
                  dao::RecordsetType::Snapshot);
        ASSERT_FALSE(rows.isEOF());
        EXPECT_EQ(rows.value(0).toText(), "A-1'7");
        EXPECT_DOUBLE_EQ(rows.value(1).toDouble(), 12.5);
        EXPECT_EQ(rows.value(2).toText(), "-899500 -9000 "); // the copy keeps its own place
    }

    // Labels: read, placed, and the layer's switch saved in the classifier file.
    const auto label = editor.objectLabel(*house);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "O'Брайена \"7\"");
    ASSERT_TRUE(editor.setObjectLabel(*house, {"", 120.5, -40.25, 30, 2}));
    {
        dao::Database db;
        db.open(file.path);
        dao::Recordset rows(db);
        rows.open("SELECT [X_TEXT], [Y_TEXT], [A_TEXT], [COEF_TEXT] FROM [Здания] WHERE [ID]=?",
                  dao::Params{file.building}, dao::RecordsetType::Snapshot);
        EXPECT_DOUBLE_EQ(rows.value(0).toDouble(), 120.5);
        EXPECT_DOUBLE_EQ(rows.value(1).toDouble(), -40.25);
        EXPECT_DOUBLE_EQ(rows.value(2).toDouble(), 30);
        EXPECT_DOUBLE_EQ(rows.value(3).toDouble(), 2);
    }
    ASSERT_TRUE(editor.setLabelsShown("Здания", true));
    EXPECT_TRUE(editor.layer("Здания")->labelsShown);
    gismap::CDigitalMap reloaded(
        {(fixture.folder() / "program").string(), (fixture.folder() / "user").string()});
    ASSERT_TRUE(reloaded.LoadMap(file.path));
    EXPECT_EQ(reloaded.classifier()->FindLayer("Здания")->labelOn, 1);

    // Deleting: the row goes; a second time nothing is there.
    ASSERT_TRUE(editor.deleteObject(*valve));
    EXPECT_EQ(coordOf(file.path, "Запорная_арматура", file.valve), "none");
    EXPECT_FALSE(editor.deleteObject(*valve));
    EXPECT_EQ(editor.objectIds("Запорная_арматура"), std::vector<std::int32_t>{file.secondValve});

    // The map vertex nearest a point: the building's corner (west + 2000, 1000) for a point 30 units off.
    const auto corner = editor.pointOnObjectAt(west + 2030, 1000, 8);
    ASSERT_TRUE(corner);
    EXPECT_DOUBLE_EQ(corner->x, west + 2000);
    EXPECT_DOUBLE_EQ(corner->y, 1000);
    EXPECT_FALSE(editor.pointOnObjectAt(west - 500000, 0, 8));
}

TEST(SelectionExtents, SelectedNodesAndTheDrawnPointsOfSelectedLinks) {
    model::CNetworkGraph graph;
    const auto node = [&](const char* name, double x, double y, bool selected) {
        model::ElementRecord record;
        record.key = model::makeNodeKey("K", name, U' ');
        record.position = {x, y, 0};
        record.selected = selected ? 1 : 0;
        graph.InsertNode(record);
    };
    node("A", 100, 200, true);
    node("B", 400, -50, true);
    node("C", 0, 999, true); // not placed: left out
    node("D", 5000, 5000, false);
    model::ElementRecord* a = graph.FindNode(model::makeNodeKey("K", "A", U' '));
    model::ElementRecord* b = graph.FindNode(model::makeNodeKey("K", "B", U' '));
    model::ElementRecord* d = graph.FindNode(model::makeNodeKey("K", "D", U' '));
    dbaccess::MapShape bend;
    bend.points = {{100, 200, 0}, {250, -300, 0}, {400, -50, 0}};
    model::SectionLink* ab = graph.GetOrAddLink(a, b, bend, true);
    ASSERT_NE(ab, nullptr);
    ab->selected = 1;
    dbaccess::MapShape far;
    far.points = {{400, -50, 0}, {9000, 9000, 0}, {5000, 5000, 0}};
    graph.GetOrAddLink(b, d, far, true); // not selected: its points are left out
    // x from 100 to 400, y from −300 (the bend) to 200 (A).
    const std::optional<dbaccess::MapBounds> box = getGraphSelectionExtents(graph);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (dbaccess::MapBounds{100, -300, 400, 200}));
    for (auto& [key, record] : graph.nodes())
        record.selected = 0;
    EXPECT_FALSE(getGraphSelectionExtents(graph));
}

TEST(SelectionExtents, TheRegistryPagesZoomTheViewOntoTheSelection) {
    GuiFixture fixture;
    const std::filesystem::path scheme = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.string())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    view->resize(800, 600);
    // The two placed nodes farthest apart in x, selected; the view zoomed far into a third place.
    model::ElementRecord *west = nullptr, *east = nullptr;
    for (auto& [key, record] : view->graph()->nodes()) {
        record.selected = 0;
        if (record.position.x == 0)
            continue;
        if (!west || record.position.x < west->position.x)
            west = &record;
        if (!east || record.position.x > east->position.x)
            east = &record;
    }
    ASSERT_TRUE(west && east && west != east);
    west->selected = east->selected = 1;
    view->ZoomToPoint(west->position.x - 1e5, west->position.y);
    SchemeRegistryView registry;
    registry.bind(view);
    registry.showSelection();
    const int width = view->viewport()->width(), height = view->viewport()->height();
    for (const model::ElementRecord* node : {west, east}) {
        const view::Pixel p = view->transform().WorldToClient(node->position.x, node->position.y);
        EXPECT_TRUE(p.x >= 0 && p.x <= width && p.y >= 0 && p.y <= height) << p.x << " " << p.y;
    }
    // Nothing selected: the view stays where it is.
    west->selected = east->selected = 0;
    const double scale = view->scale();
    EXPECT_FALSE(view->ShowSelectionExtents());
    EXPECT_DOUBLE_EQ(view->scale(), scale);
}

TEST(SchemeContextMenu, LabelBoxCornersGiveTheLabelBack) {
    // A 40 × 10 box of a label of size 2 about the anchor (0, 0): corners (−20, 5) and (20, −5).
    // Dragging the second corner to (60, −15) doubles the diagonal: size 4, centre (20, −5), angle 0.
    const MapObjectLabel moved = labelFromCorners({-20, 5, 0}, {60, -15, 0}, {0, 0, 0}, 2, 40, 10);
    EXPECT_NEAR(moved.size, 4, 1e-12);
    EXPECT_NEAR(moved.dx, 20, 1e-12);
    EXPECT_NEAR(moved.dy, -5, 1e-12);
    EXPECT_NEAR(moved.angle, 0, 1e-12);
    // Every box built from a label gives that label back.
    struct Case {
        double dx, dy, angle, size;
    };
    for (const Case c :
         {Case{0, 0, 0, 1}, Case{7, -3, 30, 1.5}, Case{-12, 40, -75, 0.5}, Case{3, 3, 135, 3}}) {
        const MapPoint anchor{100, 200, 0};
        const auto [c1, c2] = labelBoxCorners({anchor.x + c.dx, anchor.y + c.dy, 0}, 40, 10, c.angle);
        const MapObjectLabel back = labelFromCorners(c1, c2, anchor, c.size, 40, 10);
        EXPECT_NEAR(back.dx, c.dx, 1e-9) << c.angle;
        EXPECT_NEAR(back.dy, c.dy, 1e-9) << c.angle;
        EXPECT_NEAR(back.angle, c.angle, 1e-9);
        EXPECT_NEAR(back.size, c.size, 1e-9);
    }
    // A point layer's box stands on top of its point (y down): the anchor is h above it.
    dbaccess::MapShape point;
    point.points = {{10, 20, 0}};
    const MapPoint anchor = labelAnchor(point, maplayerkind::point, 7);
    EXPECT_DOUBLE_EQ(anchor.x, 10);
    EXPECT_DOUBLE_EQ(anchor.y, 13);
}

// The demo scheme in pelta with the geobase file loaded and an own geobase in the scheme database.
struct MappedDemo {
    GuiFixture fixture;
    std::filesystem::path scheme = fixture.demoWithoutItsMap();
    MapFile file;
    std::int32_t ownBuilding = 0, ownWell = 0;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;

    // A map file titled other than "city" keeps the classifier the map saves beside the program to itself.
    // `buildingLayer` makes the scheme's table "Здание" a layer of the own geobase.
    // `ownProgramFolder`: the frame works on a program folder of the fixture's own (the map writes there).
    explicit MappedDemo(const std::string& title = "city", bool buildingLayer = false,
                        bool ownProgramFolder = false)
        : file(fixture.folder() / "geo", title) {
        std::string ownClassifier = "WIN32\n*,3,1,255,0,1,0,0,\"Здания\",\"\",\"\",0\n"
                                    "*,6,1,255,0,1,0,0,\"Колодцы\",\"\",\"\",0\n";
        {
            dao::Database db;
            db.open(scheme.string());
            createLayerTable(db, "Здания");
            createLayerTable(db, "Колодцы");
            // The demo's building table (SHAPE records, key nomer_building) as an area layer.
            if (buildingLayer)
                ownClassifier += "*,3,1,255,0,1,0,0,\"Здание\",\"\",\"\",0\n";
            ownBuilding = addRow(db, "Здания",
                                 {{MapFile::west, -20000, 0},
                                  {MapFile::west + 2000, -20000, 0},
                                  {MapFile::west + 2000, -19000, 0},
                                  {MapFile::west, -19000, 0}});
            ownWell = addRow(db, "Колодцы", {{MapFile::west, -30000, 0}, {MapFile::west + 400, -30300, 0}});
        }
        const std::filesystem::path data = fs::userDataFolder("pelta");
        std::filesystem::create_directories(data);
        std::ofstream(data / "geo.kls", std::ios::binary)
            << text::fromUtf8(text::CodePage::Cp1251, ownClassifier);
        frame = ownProgramFolder ? fixture.makeFrameInOwnProgramFolder() : fixture.makeFrame();
        EXPECT_TRUE(frame->openDocument(QString::fromStdString(scheme.string())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        view->SetScale(0.1, 0, 0);
        view->SetMenuMode(1);
        // No grid: the points the mouse puts down are the points clicked.
        for (QAction* action : view->findChildren<QAction*>())
            if (action->text() == QStringLiteral("Сетка") && view->settings().gridStep != 0)
                action->trigger();
        EXPECT_EQ(view->settings().gridStep, 0);
    }
    // "Файлы геобазы..." with the map file.
    void loadMap() {
        frame->setMapFilesChooser(
            [this] { return std::optional<QStringList>(QStringList{QString::fromStdString(file.path)}); });
        EXPECT_EQ(frame->loadGeobaseFiles(), 1);
    }
    // The far end of a link's first segment: its first drawn point off its node, else its other node.
    static MapPoint firstBend(model::LinkRef ref) {
        const MapPoint a = ref.node()->position;
        for (const MapPoint& p : ref.link->shape.points)
            if (!dbaccess::isBreakMarker(p) && std::hypot(p.x - a.x, p.y - a.y) > 1)
                return p;
        return ref.other()->position;
    }
    // A pipe between two placed nodes whose first segment is longer than 200 units.
    model::LinkRef longPipe() {
        for (auto& [key, record] : view->graph()->nodes())
            for (model::LinkRef ref : model::linksOf(&record))
                if (ref.end == 0 && ref.link->elementIndex == model::PipeSection && ref.other() &&
                    record.position.x != 0 && ref.other()->position.x != 0 &&
                    std::hypot(firstBend(ref).x - record.position.x, firstBend(ref).y - record.position.y) >
                        200)
                    return ref;
        return {};
    }
    bool modified() { return view->document().document().isModified(); }
};

QString texts(const ContextMenu& menu) {
    QStringList lines;
    for (const ContextMenuItem& item : menu.items)
        lines << (item.separator() ? QStringLiteral("—") : item.text);
    return lines.join(QStringLiteral(" | "));
}

TEST(SchemeMapMenus, ARealViewOverAMapShowsTheMapMenusAndEditsTheFiles) {
    MappedDemo demo;
    demo.loadMap();
    CPeltaView* view = demo.view;
    ASSERT_NE(view, nullptr);
    ASSERT_NE(SchemeGeobase::of(view), nullptr);
    const double west = MapFile::west;

    // A symbol of the geobase file: menu M; turned twice through the file.
    ContextMenu menu = view->contextMenuAt({west, 5000, 0});
    ASSERT_EQ(menu.kind, ContextMenuKind::MapObject) << texts(menu).toStdString();
    EXPECT_EQ(texts(menu), "Свойства объекта | Удалить объект | Передвинуть объект | Развернуть объект");
    ASSERT_TRUE(view->runContextCommand(mc::turnMapObject));
    EXPECT_EQ(coordOf(demo.file.path, "Запорная_арматура", demo.file.valve), "-900000 -5000 -900300 -4600 ");
    ASSERT_TRUE(view->runContextCommand(mc::turnMapObject));
    EXPECT_EQ(coordOf(demo.file.path, "Запорная_арматура", demo.file.valve), "-900000 -5000 -899700 -5400 ");

    // A building of the file, on its outline: the area's items.
    menu = view->contextMenuAt({west + 1000, 0, 0});
    ASSERT_EQ(menu.kind, ContextMenuKind::MapObject);
    EXPECT_EQ(texts(menu), "Свойства объекта | Удалить объект | Передвинуть объект | Передвинуть надпись | "
                           "Надпись | Создать Техническое условие | Выделить объект");
    // The card of the object: editable with the layer's right, read-only without it.
    std::vector<std::string> cards;
    demo.frame->setMapRecordCard(
        [&](QWidget*, gismap::CDigitalMap&, const std::string& layer, std::int32_t id, bool editable) {
            cards.push_back(layer + "|" + std::to_string(id) + (editable ? "|edit" : "|read"));
        });
    menu = view->contextMenuAt({west + 1000, 0, 0});
    ASSERT_TRUE(menu.items.front().enabled);
    ASSERT_TRUE(view->runContextCommand(command::mapObjectCard));
    demo.fixture.session().logIn(demo.fixture.session().userName(), 4);
    view->contextMenuAt({west + 1000, 0, 0});
    ASSERT_TRUE(view->runContextCommand(command::mapObjectCard));
    demo.fixture.session().logIn(demo.fixture.session().userName(), 0);
    const std::string building = "Здания|" + std::to_string(demo.file.building);
    EXPECT_EQ(cards, (std::vector<std::string>{building + "|edit", building + "|read"}));

    ASSERT_TRUE(view->runContextCommand(mc::technicalCondition));
    EXPECT_NE(dump(demo.file.path, "TEH_USL_Техническое_условие"), "");

    // The own geobase: a symbol gives G1 and turns in the scheme database; a building gives G2.
    menu = view->contextMenuAt({west, -30000, 0});
    ASSERT_EQ(menu.kind, ContextMenuKind::OwnOriented) << texts(menu).toStdString();
    EXPECT_EQ(texts(menu), "Свойства объекта | Развернуть | Удалить");
    ASSERT_TRUE(view->runContextCommand(mc::turnOwnObject));
    EXPECT_EQ(coordOf(demo.scheme.string(), "Колодцы", demo.ownWell), "-900000 30000 -900400 29700 ");
    EXPECT_TRUE(demo.modified());
    menu = view->contextMenuAt({west + 1000, -19500, 0});
    ASSERT_EQ(menu.kind, ContextMenuKind::OwnObject) << texts(menu).toStdString();
    EXPECT_EQ(texts(menu), "Свойства объекта | Удалить | Передвинуть");
    demo.fixture.prompter().expectMessageBox(prompt::Answer::No, "Удалить Здания?");
    EXPECT_FALSE(view->runContextCommand(mc::deleteAtPoint));
    EXPECT_NE(coordOf(demo.scheme.string(), "Здания", demo.ownBuilding), "none");
    view->contextMenuAt({west + 1000, -19500, 0});
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Удалить Здания?");
    EXPECT_TRUE(view->runContextCommand(mc::deleteAtPoint));
    EXPECT_EQ(coordOf(demo.scheme.string(), "Здания", demo.ownBuilding), "none");
    EXPECT_EQ(view->contextMenuAt({west + 1000, -19500, 0}).kind, ContextMenuKind::Empty);

    // Without the geobase shown the file's objects give no menu of their own.
    view->runCommand(command::showGeobase);
    EXPECT_EQ(view->contextMenuAt({west, 5000, 0}).kind, ContextMenuKind::Empty);
    view->runCommand(command::showGeobase);
    EXPECT_TRUE(demo.fixture.prompter().finished());
}

TEST(SchemeMapMenus, AHighlightedObjectOfTheMapComesBackWithTheScheme) {
    MappedDemo demo;
    demo.loadMap();
    ASSERT_EQ(demo.view->contextMenuAt({MapFile::west + 1000, 0, 0}).kind, ContextMenuKind::MapObject);
    ASSERT_TRUE(demo.view->runContextCommand(mc::highlightObject));
    EXPECT_EQ(demo.view->highlightedOutline().points.size(), 5u);
    const std::string section = databaseSection(demo.scheme.string());
    EXPECT_EQ(demo.fixture.profile().getString(section, "hide_tn", ""), "Здания");
    EXPECT_EQ(demo.fixture.profile().getInt(section, "hide_num", -1), demo.file.building);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    demo.frame->mdiArea()->closeAllSubWindows();
    testing::settle();
    // Opened again with the map still loaded: the outline is read from the map file.
    ASSERT_TRUE(demo.frame->openDocument(QString::fromStdString(demo.scheme.string())));
    auto* again = qobject_cast<CPeltaView*>(demo.frame->activeSchemeView());
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->highlightedOutline().points.size(), 5u);
    EXPECT_DOUBLE_EQ(again->highlightedOutline().points[1].x, MapFile::west + 2000);
}

TEST(SchemeMapMenus, TheMouseMovesAMapObjectAndItsLabel) {
    MappedDemo demo;
    demo.loadMap();
    CPeltaView* view = demo.view;
    const double west = MapFile::west;
    // The symbol's anchor picked and put down 1000 units east; a double click writes it.
    ASSERT_EQ(view->contextMenuAt({west, 5000, 0}).kind, ContextMenuKind::MapObject);
    ASSERT_TRUE(view->runContextCommand(mc::moveMapObject));
    EXPECT_EQ(view->tools().currentTool(), view::tool::moveMapObject);
    view->tools().OnToolPoint({west, 5000, 0});
    EXPECT_EQ(view->tools().state().vertex, 0);
    view->tools().OnToolPoint({west + 1000, 6000, 0});
    view->tools().OnDoubleClick({west + 1000, 6000, 0});
    EXPECT_EQ(coordOf(demo.file.path, "Запорная_арматура", demo.file.valve), "-899000 -6000 -899700 -5400 ");
    EXPECT_EQ(view->tools().currentTool(), view::tool::moveObject);

    // The label box: both corners moved by (300, −200) move the label by as much, same angle and size.
    ASSERT_EQ(view->contextMenuAt({west + 1000, 0, 0}).kind, ContextMenuKind::MapObject);
    ASSERT_TRUE(view->runContextCommand(mc::moveMapLabel));
    const std::vector<MapPoint> corners = view->tools().state().enteredPoints;
    ASSERT_EQ(corners.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        view->tools().OnToolPoint(corners[i]);
        view->tools().OnToolPoint({corners[i].x + 300, corners[i].y - 200, 0});
    }
    view->tools().OnToolPolygonDone();
    dao::Database db;
    db.open(demo.file.path);
    dao::Recordset rows(db);
    rows.open("SELECT [X_TEXT], [Y_TEXT], [A_TEXT], [COEF_TEXT] FROM [Здания] WHERE [ID]=?",
              dao::Params{demo.file.building}, dao::RecordsetType::Snapshot);
    EXPECT_NEAR(rows.value(0).toDouble(), 300, 1e-6);
    EXPECT_NEAR(rows.value(1).toDouble(), -200, 1e-6);
    EXPECT_NEAR(rows.value(2).toDouble(), 0, 1e-6);
    EXPECT_NEAR(rows.value(3).toDouble(), 1, 1e-6);

    // Esc leaves an edit without writing.
    ASSERT_EQ(view->contextMenuAt({west + 1000, 0, 0}).kind, ContextMenuKind::MapObject);
    ASSERT_TRUE(view->runContextCommand(mc::moveMapObject));
    const std::string before = dump(demo.file.path, "Здания");
    view->tools().cancelEntry();
    EXPECT_EQ(dump(demo.file.path, "Здания"), before);
    EXPECT_EQ(view->tools().currentTool(), view::tool::moveObject);
}

TEST(SchemeMapMenus, AClickBesideASegmentInsertsAPointThatTheNextClickPlaces) {
    MappedDemo demo;
    const double west = MapFile::west;
    std::int32_t area = 0, line = 0, triangle = 0;
    {
        dao::Database db;
        db.open(demo.file.path);
        // An area without its first point repeated, and a bent line; y down.
        area = addRow(db, "Здания",
                      {{west + 10000, 20000, 0},
                       {west + 12000, 20000, 0},
                       {west + 12000, 21000, 0},
                       {west + 10000, 21000, 0}});
        line = addRow(db, "Трасса",
                      {{west + 20000, 12000, 0}, {west + 21000, 12000, 0}, {west + 21000, 13000, 0}});
        triangle = addRow(db, "Здания",
                          {{west + 30000, 20000, 0}, {west + 32000, 20000, 0}, {west + 31000, 21000, 0}});
    }
    demo.loadMap();
    CPeltaView* view = demo.view;
    struct Case {
        const char* what;
        std::string table;
        std::int32_t id;
        MapPoint rightClick, click, placed;
        int inserted;       // index of the new point; -1: none
        std::string stored; // COORD afterwards (y up), worked out by hand
    };
    const Case cases[] = {
        {"the area's top side",
         "Здания",
         area,
         {west + 10000, 20000, 0},
         {west + 11000, 20000, 0},
         {west + 11000, 19000, 0},
         1,
         "-890000 -20000 -889000 -19000 -888000 -20000 -888000 -21000 -890000 -21000 "},
        // The area as the first case left it, five points.
        {"the area's closing side, last point to first",
         "Здания",
         area,
         {west + 10000, 20000, 0},
         {west + 10000, 20500, 0},
         {west + 9500, 20500, 0},
         5,
         "-890000 -20000 -889000 -19000 -888000 -20000 -888000 -21000 -890000 -21000 -890500 -20500 "},
        {"the line's second segment",
         "Трасса",
         line,
         {west + 20000, 12000, 0},
         {west + 21000, 12500, 0},
         {west + 21500, 12500, 0},
         2,
         "-880000 -12000 -879000 -12000 -878500 -12500 -879000 -13000 "},
        // A line is not closed: the point on its chord from the last point to the first is beside nothing.
        {"the line's missing closing side",
         "Трасса",
         line,
         {west + 20000, 12000, 0},
         {west + 20500, 12500, 0},
         {},
         -1,
         ""},
        // An oriented symbol keeps its two points.
        {"the symbol's segment",
         "Запорная_арматура",
         demo.file.valve,
         {west, 5000, 0},
         {west + 150, 5200, 0},
         {},
         -1,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(view->contextMenuAt(c.rightClick).kind, ContextMenuKind::MapObject);
        ASSERT_TRUE(view->runContextCommand(mc::moveMapObject));
        const std::size_t before = view->tools().state().enteredPoints.size();
        const std::string stored = coordOf(demo.file.path, c.table, c.id);
        view->tools().OnToolPoint(c.click);
        EXPECT_EQ(view->tools().state().vertex, c.inserted);
        if (c.inserted < 0) {
            EXPECT_EQ(view->tools().state().enteredPoints.size(), before);
            view->tools().cancelEntry();
            EXPECT_EQ(coordOf(demo.file.path, c.table, c.id), stored);
            continue;
        }
        ASSERT_EQ(view->tools().state().enteredPoints.size(), before + 1);
        view->tools().OnToolPoint(c.placed);
        view->tools().OnDoubleClick(c.placed);
        EXPECT_EQ(coordOf(demo.file.path, c.table, c.id), c.stored);
        // The map shown finds the object at its new point.
        EXPECT_EQ(view->contextMenuAt(c.placed).kind, ContextMenuKind::MapObject);
    }

    // Delete takes the picked point away while more than two remain: the line's inserted point goes,
    // the symbol keeps both of its points.
    const auto pressDelete = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(view, &key);
    };
    ASSERT_EQ(view->contextMenuAt({west + 20000, 12000, 0}).kind, ContextMenuKind::MapObject);
    ASSERT_TRUE(view->runContextCommand(mc::moveMapObject));
    view->tools().OnToolPoint({west + 21500, 12500, 0});
    ASSERT_EQ(view->tools().state().vertex, 2);
    pressDelete();
    EXPECT_EQ(view->tools().state().enteredPoints.size(), 3u);
    view->tools().OnDoubleClick({west + 21000, 13000, 0});
    EXPECT_EQ(coordOf(demo.file.path, "Трасса", line), "-880000 -12000 -879000 -12000 -879000 -13000 ");
    ASSERT_EQ(view->contextMenuAt({west, 5000, 0}).kind, ContextMenuKind::MapObject);
    ASSERT_TRUE(view->runContextCommand(mc::moveMapObject));
    view->tools().OnToolPoint({west, 5000, 0});
    ASSERT_EQ(view->tools().state().vertex, 0);
    pressDelete();
    EXPECT_EQ(view->tools().state().enteredPoints.size(), 2u);
    view->tools().cancelEntry();
    // An area keeps three points (regression: it went down to two and was stored flat).
    const std::string storedTriangle = coordOf(demo.file.path, "Здания", triangle);
    ASSERT_EQ(view->contextMenuAt({west + 30000, 20000, 0}).kind, ContextMenuKind::MapObject);
    ASSERT_TRUE(view->runContextCommand(mc::moveMapObject));
    view->tools().OnToolPoint({west + 32000, 20000, 0});
    ASSERT_EQ(view->tools().state().vertex, 1);
    pressDelete();
    EXPECT_EQ(view->tools().state().enteredPoints.size(), 3u);
    view->tools().cancelEntry();
    EXPECT_EQ(coordOf(demo.file.path, "Здания", triangle), storedTriangle);
    EXPECT_TRUE(demo.fixture.prompter().finished());
}

TEST(SchemeMapMenus, ThePickersLabelBoxSwitchesTheLabelsOfTheObjectsLayer) {
    // The map saves its classifier beside the program when it may: a program folder of this test's own.
    MappedDemo demo("labels58", false, true);
    ASSERT_EQ(demo.frame->programFolder(), demo.fixture.ownProgramFolder());
    demo.loadMap();
    CPeltaView* view = demo.view;
    const double west = MapFile::west;
    const auto savedLabelOn = [&] {
        // A map of its own over the same file and folders reads the saved classifier.
        gismap::CDigitalMap reloaded(
            {demo.frame->programFolder().string(), fs::userDataFolder("pelta").string()});
        EXPECT_TRUE(reloaded.LoadMap(demo.file.path));
        return reloaded.classifier()->FindLayer("Здания")->labelOn;
    };
    ASSERT_EQ(savedLabelOn(), 0);

    // Called directly: an object id below 0, an unknown layer and a missing right change nothing.
    struct Case {
        const char* what;
        std::string layer;
        std::int32_t id;
        bool value;
        int level; // the user's access level; 4 holds no geobase right
        bool done;
        int saved; // the layer's label switch in the classifier file afterwards
    };
    const Case cases[] = {
        {"labels on", "Здания", demo.file.building, true, 0, true, 1},
        {"on again: nothing to change", "Здания", demo.file.building, true, 0, true, 1},
        {"a negative id", "Здания", -1, false, 0, false, 1},
        {"no such layer", "Нет_слоя", demo.file.building, false, 0, false, 1},
        {"without the right", "Здания", demo.file.building, false, 4, false, 1},
        {"labels off", "Здания", 0, false, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        demo.fixture.session().logIn(demo.fixture.session().userName(), c.level);
        EXPECT_EQ(view->SetGeobaseObjectValue(c.layer, c.id, c.value), c.done);
        EXPECT_EQ(savedLabelOn(), c.saved);
    }
    demo.fixture.session().logIn(demo.fixture.session().userName(), 0);

    // Reached from the picker of a double click: the box shows the layer's switch and sets it; the label
    // move follows. Without the right the box goes back.
    std::vector<std::string> log;
    const auto pick = [&](bool on) {
        log.clear();
        QTimer::singleShot(0, view, [&log, on] {
            auto* picker = qobject_cast<gisgui::ObjectPickDialog*>(QApplication::activeModalWidget());
            if (!picker) {
                log.push_back("no picker");
                return;
            }
            picker->choose(0);
            QCheckBox* box = picker->labelCheck();
            log.push_back(std::string(box->isVisibleTo(picker) ? "shown " : "hidden ") +
                          (box->isChecked() ? "on" : "off"));
            box->setChecked(on);
            log.push_back(
                std::string(box->isChecked() ? "on" : "off") +
                (picker->button(gisgui::ObjectPickDialog::Label)->isEnabled() ? " move" : " no move"));
            picker->done(QDialog::Rejected);
        });
        const view::Pixel p = view->transform().WorldToClient(west + 1000, 500);
        const QPointF local(p.x, p.y);
        QMouseEvent event(QEvent::MouseButtonDblClick, local, view->viewport()->mapToGlobal(local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
        QApplication::processEvents();
    };
    view->ZoomToPoint(west + 1000, 500);
    pick(true);
    EXPECT_EQ(log, (std::vector<std::string>{"shown off", "on move"}));
    EXPECT_EQ(savedLabelOn(), 1);
    demo.fixture.session().logIn(demo.fixture.session().userName(), 4);
    pick(false);
    EXPECT_EQ(log, (std::vector<std::string>{"shown on", "on move"}));
    EXPECT_EQ(savedLabelOn(), 1);
    demo.fixture.session().logIn(demo.fixture.session().userName(), 0);
    pick(false);
    EXPECT_EQ(log, (std::vector<std::string>{"shown on", "off no move"}));
    EXPECT_EQ(savedLabelOn(), 0);
}

// The rows of a map table as "ID: COORD" lines.
std::vector<std::string> coords(const std::string& path, const std::string& table) {
    dao::Database db;
    db.open(path);
    dao::Recordset rows(db);
    rows.open("SELECT [ID], [COORD] FROM [" + table + "] ORDER BY [ID]", dao::RecordsetType::Snapshot);
    std::vector<std::string> lines;
    for (; !rows.isEOF(); rows.moveNext())
        lines.push_back(rows.value(0).toText() + ": " + rows.value(1).toText());
    return lines;
}

TEST(SchemeMapMenus, TheBoundaryActCommandPlacesActsWhereTheUserClicks) {
    MappedDemo demo;
    CPeltaView* view = demo.view;
    QAction* command = demo.frame->action(command::boundaryAct);
    ASSERT_NE(command, nullptr);
    QString why;
    // Only the scheme's own geobase is shown, and it has no acts.
    EXPECT_FALSE(view->commandEnabled(command::boundaryAct, &why));
    EXPECT_EQ(why, QStringLiteral("в классификаторе карты нет слоя АКТ"));
    demo.loadMap();
    ASSERT_TRUE(view->commandEnabled(command::boundaryAct));
    bool enabled = false, checked = false;
    ASSERT_TRUE(view->switchCommandState(command::boundaryAct, enabled, checked, nullptr));
    EXPECT_TRUE(checked); // the geobase is shown
    gismap::CMapLayer* acts = demo.frame->applicationMap().classifier()->FindLayer("АКТ");
    ASSERT_NE(acts, nullptr);
    acts->visible = 0;
    EXPECT_FALSE(view->commandEnabled(command::boundaryAct, &why));
    EXPECT_EQ(why, QStringLiteral("слой АКТ скрыт"));
    acts->visible = 1;

    const std::vector<std::string> before = coords(demo.file.path, "АКТ");
    const auto session = [&](int rightsWord) {
        demo.fixture.session().logIn(demo.fixture.session().userName(), rightsWord);
    };
    // Without the geobase right (bit 4) the tool is not armed.
    session(4);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Нет права изменять геобазу");
    command->trigger();
    EXPECT_NE(view->tools().currentTool(), view::tool::mapObject);
    // With it but without the section-acts right (bit 8) a click adds nothing.
    session(8);
    command->trigger();
    ASSERT_EQ(view->tools().currentTool(), view::tool::mapObject);
    EXPECT_EQ(view->pendingPickLayer(), "АКТ");
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Нет права изменять таблицу АКТ");
    view->tools().OnToolPoint({MapFile::west + 5000, 9000, 0});
    EXPECT_EQ(coords(demo.file.path, "АКТ"), before);
    // With both: each click is a new act at its point (y up in the file); the tool stays.
    session(0);
    view->tools().OnToolPoint({MapFile::west + 5000, 9000, 0});
    view->tools().OnToolPoint({MapFile::west + 6000, -7000, 0});
    const std::vector<std::string> after = coords(demo.file.path, "АКТ");
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after[after.size() - 2].substr(after[after.size() - 2].find(':')), ": -895000 -9000 ");
    EXPECT_EQ(after.back().substr(after.back().find(':')), ": -894000 7000 ");
    EXPECT_EQ(view->tools().currentTool(), view::tool::mapObject);
    EXPECT_TRUE(demo.fixture.prompter().finished());
}

TEST(SchemeMapMenus, ThePickToolPutsAnOrientedSymbolAlongTheLinkClicked) {
    MappedDemo demo;
    demo.loadMap();
    CPeltaView* view = demo.view;
    const model::LinkRef link = demo.longPipe();
    ASSERT_TRUE(link);
    const model::SectionLink& line = *link.link;
    const MapPoint a = line.end[0]->position, b = line.end[1]->position;
    const MapPoint s = MappedDemo::firstBend(link);
    // A click on the first segment, a third of the way along: the symbol starts there and runs 500 units
    // in the direction from the link's first end to its second.
    const MapPoint at{a.x + (s.x - a.x) / 3, a.y + (s.y - a.y) / 3, 0};
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    const MapPoint tip{at.x + (b.x - a.x) * 500 / l, at.y + (b.y - a.y) * 500 / l, 0};
    ASSERT_TRUE(view->SetPickTool(std::string("Запорная_арматура")));
    const std::vector<std::string> before = coords(demo.file.path, "Запорная_арматура");
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Не выбран участок");
    view->tools().OnToolPoint({MapFile::west - 40000, 0, 0});
    EXPECT_EQ(coords(demo.file.path, "Запорная_арматура"), before);
    view->tools().OnToolPoint(at);
    const std::vector<std::string> after = coords(demo.file.path, "Запорная_арматура");
    ASSERT_EQ(after.size(), before.size() + 1);
    dbaccess::MapShape stored;
    stored.ParsePoints(after.back().substr(after.back().find(':') + 2), {});
    stored.NegateY();
    ASSERT_EQ(stored.points.size(), 2u);
    // The file keeps whole units.
    EXPECT_NEAR(stored.points[0].x, at.x, 0.51);
    EXPECT_NEAR(stored.points[0].y, at.y, 0.51);
    EXPECT_NEAR(stored.points[1].x, tip.x, 0.51);
    EXPECT_NEAR(stored.points[1].y, tip.y, 0.51);
    EXPECT_TRUE(demo.fixture.prompter().finished());
}

// The pick tool on a line layer of the digital map takes clicks up to a double
// click; the object keeps the clicked points (the double click's own repeat dropped).
TEST(SchemeMapMenus, ThePickToolDrawsALineOfTheMapWithClicks) {
    MappedDemo demo;
    demo.loadMap();
    CPeltaView* view = demo.view;
    const double west = MapFile::west;
    ASSERT_TRUE(view->SetPickTool(std::string("Трасса")));
    const std::vector<std::string> before = coords(demo.file.path, "Трасса");
    view->tools().OnToolPoint({west + 40000, 1000, 0});
    EXPECT_EQ(view->tools().state().mouseState, view::MouseState::LineEntry);
    view->tools().OnToolPoint({west + 41000, 1000, 0});
    view->tools().OnToolPoint({west + 41000, 3000, 0});
    view->tools().OnDoubleClick({west + 41000, 3000, 0});
    const std::vector<std::string> after = coords(demo.file.path, "Трасса");
    ASSERT_EQ(after.size(), before.size() + 1);
    // y up in the file: (west + 40000, 1000) is "-860000 -1000".
    EXPECT_EQ(after.back().substr(after.back().find(':')), ": -860000 -1000 -859000 -1000 -859000 -3000 ");
    EXPECT_EQ(view->tools().state().mouseState, view::MouseState::Idle);
    EXPECT_EQ(view->tools().currentTool(), view::tool::mapObject);
    // Without the right on the layer's table nothing starts.
    demo.fixture.session().logIn(demo.fixture.session().userName(), 4); // no geobase right
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Нет права изменять таблицу Трасса");
    view->tools().OnToolPoint({west + 42000, 1000, 0});
    EXPECT_EQ(view->tools().state().mouseState, view::MouseState::Idle);
    EXPECT_EQ(coords(demo.file.path, "Трасса").size(), after.size());
    EXPECT_TRUE(demo.fixture.prompter().finished());
}

TEST(SchemeMapMenus, ALinkSnappedToTheMapFollowsItsLine) {
    MappedDemo demo;
    CPeltaView* view = demo.view;
    const model::LinkRef link = demo.longPipe();
    ASSERT_TRUE(link);
    const MapPoint a = link.node()->position, b = link.other()->position, s = MappedDemo::firstBend(link);
    // A map line from 3, 4 off A (5 units) over a bend 1500 units aside to 3 units off B.
    const MapPoint p0{std::round(a.x) + 3, std::round(a.y) + 4, 0};
    const MapPoint p1{std::round((a.x + b.x) / 2), std::round((a.y + b.y) / 2) + 1500, 0};
    const MapPoint p2{std::round(b.x) - 3, std::round(b.y), 0};
    {
        dao::Database db;
        db.open(demo.file.path);
        addRow(db, "Трасса", {p0, p1, p2});
    }
    demo.loadMap();
    view->contextMenuAt({(a.x + s.x) / 2, (a.y + s.y) / 2, 0});
    ASSERT_EQ(view->currentLink(), link.link);
    ASSERT_TRUE(view->runContextCommand(mc::snapToMap));
    EXPECT_DOUBLE_EQ(link.node()->position.x, p0.x);
    EXPECT_DOUBLE_EQ(link.node()->position.y, p0.y);
    EXPECT_DOUBLE_EQ(link.other()->position.x, p2.x);
    // The line runs p0, p1, p2.
    ASSERT_EQ(link.link->shape.points.size(), 3u);
    EXPECT_DOUBLE_EQ(link.link->shape.points[0].x, p0.x);
    EXPECT_DOUBLE_EQ(link.link->shape.points[1].x, p1.x);
    EXPECT_DOUBLE_EQ(link.link->shape.points[1].y, p1.y);
    EXPECT_DOUBLE_EQ(link.link->shape.points[2].y, p2.y);
    // The line's row holds the bend.
    dao::Database db;
    db.open(demo.scheme.string());
    dao::Recordset rows(db);
    rows.open("SELECT [coord] FROM [Участок теплопровода] WHERE [nomer]=?", dao::Params{link.link->supplyRow},
              dao::RecordsetType::Snapshot);
    ASSERT_FALSE(rows.isEOF());
    dbaccess::MapShape stored;
    stored.ParsePoints(rows.value(0).toText(), view->model()->rotation);
    ASSERT_EQ(stored.points.size(), 3u);
    EXPECT_NEAR(stored.points[1].x, p1.x, 0.01);
    EXPECT_NEAR(stored.points[1].y, p1.y, 0.01);
}

TEST(SchemeMapMenus, AligningValvesAsksFirstThenTurnsTheSymbolsAlongTheLinks) {
    MappedDemo demo;
    CPeltaView* view = demo.view;
    const model::LinkRef link = demo.longPipe();
    ASSERT_TRUE(link);
    const MapPoint a = link.node()->position, b = link.other()->position, s = MappedDemo::firstBend(link);
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    // A symbol 20 units beside the first segment, a third of the way along it (whole units, as the file keeps
    // them).
    const double first = std::hypot(s.x - a.x, s.y - a.y);
    const double sx = (s.x - a.x) / first, sy = (s.y - a.y) / first;
    const MapPoint p{std::round(a.x + (s.x - a.x) / 3 - 20 * sy), std::round(a.y + (s.y - a.y) / 3 + 20 * sx),
                     0};
    std::int32_t near = 0;
    {
        dao::Database db;
        db.open(demo.file.path);
        near = addRow(db, "Запорная_арматура", {p, {p.x + 100, p.y, 0}});
    }
    demo.loadMap();
    ASSERT_TRUE(demo.frame->action(command::alignValves));
    ASSERT_TRUE(view->commandEnabled(command::alignValves));
    const std::string before = dump(demo.file.path, "Запорная_арматура");
    const std::string question =
        "Повернуть условные знаки арматуры цифровой карты вдоль ближайших участков схемы? Слои без права на "
        "изменение пропускаются.";
    demo.fixture.prompter().expectMessageBox(prompt::Answer::No, question);
    EXPECT_EQ(view->OnAlignValves(), -1);
    EXPECT_EQ(dump(demo.file.path, "Запорная_арматура"), before);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, question);
    EXPECT_EQ(view->OnAlignValves(), 1); // the two symbols far west have no link within 50
    // The foot of the perpendicular from p on the first segment, and 500 units along A → B from it.
    const double t = (p.x - a.x) * sx + (p.y - a.y) * sy;
    const MapPoint foot{a.x + t * sx, a.y + t * sy, 0};
    dao::Database db;
    db.open(demo.file.path);
    dao::Recordset rows(db);
    rows.open("SELECT [COORD] FROM [Запорная_арматура] WHERE [ID]=?", dao::Params{near},
              dao::RecordsetType::Snapshot);
    dbaccess::MapShape stored;
    stored.ParsePoints(rows.value(0).toText(), {});
    stored.NegateY();
    ASSERT_EQ(stored.points.size(), 2u);
    // The file keeps whole units.
    EXPECT_NEAR(stored.points[0].x, foot.x, 0.51);
    EXPECT_NEAR(stored.points[0].y, foot.y, 0.51);
    const double dx = stored.points[1].x - stored.points[0].x, dy = stored.points[1].y - stored.points[0].y;
    EXPECT_NEAR(std::hypot(dx, dy), 500, 1.0);
    EXPECT_NEAR(std::abs(dx * ux + dy * uy), 500, 1.0); // along the pipe, one way or the other
    EXPECT_TRUE(demo.fixture.prompter().finished());
}

// The explorer's "open table" on a layer of the map file: the layer's rows
// in a read-only table window; a shapefile-like layer without a table opens none.
TEST(SchemeMapMenus, TheLayersTableOpensInATableWindow) {
    MappedDemo demo;
    demo.loadMap();
    MapLayers layers(demo.frame->applicationMap());
    layers.refresh();
    MapLayerEntry* valves = layers.findLayer("Запорная_арматура");
    ASSERT_NE(valves, nullptr);
    const auto windows = [&] {
        std::vector<results::TableWindow*> found;
        for (QMdiSubWindow* sub : demo.frame->mdiArea()->subWindowList())
            if (auto* window = qobject_cast<results::TableWindow*>(sub->widget()))
                found.push_back(window);
        return found;
    };
    demo.view->openGeobaseTable(*valves);
    ASSERT_EQ(windows().size(), 1u);
    results::TableWindow* table = windows().front();
    EXPECT_EQ(table->tableName(), "Запорная_арматура");
    EXPECT_EQ(table->model(0)->rowCount(), 2); // the two valves of the file
    EXPECT_TRUE(table->request().m_bReadOnly);
    MapLayerEntry none{"Без таблицы", "", true, 2, "", ""};
    demo.view->openGeobaseTable(none);
    EXPECT_EQ(windows().size(), 1u);
}

// The card chosen in the picker ends with its "Таблица" button: the layer's
// table window opens on the object's row; another end opens nothing.
TEST(SchemeMapMenus, ACardEndingWithItsTableButtonOpensTheLayersTableOnTheObject) {
    MappedDemo demo;
    demo.loadMap();
    CPeltaView* view = demo.view;
    int end = 2;
    ElementLibraryCalls calls;
    calls.showOut = [](const char*, int, int) { return 0; };
    calls.showCxema = [](void*, void*) { return 0; };
    calls.setIsEdit = [](int) { return 0; };
    calls.setHelp = [](int) { return 0; };
    calls.showObjectFromName = [&](const char*, const char*, const char*, int*, int, void*) { return end; };
    installElementWindowHost(std::make_unique<ElementWindowHost>(calls, demo.fixture.folder()));
    struct Uninstall {
        ~Uninstall() { installElementWindowHost(nullptr); }
    } uninstall;
    const auto tables = [&] {
        std::vector<results::TableWindow*> found;
        for (QMdiSubWindow* sub : demo.frame->mdiArea()->subWindowList())
            if (auto* window = qobject_cast<results::TableWindow*>(sub->widget()))
                found.push_back(window);
        return found;
    };
    const auto editInPicker = [&] {
        QTimer::singleShot(0, view, [] {
            if (auto* picker = qobject_cast<gisgui::ObjectPickDialog*>(QApplication::activeModalWidget())) {
                picker->choose(0);
                picker->done(QDialog::Accepted);
            }
        });
        view->ZoomToPoint(MapFile::west + 1000, 500);
        const view::Pixel p = view->transform().WorldToClient(MapFile::west + 1000, 500);
        const QPointF local(p.x, p.y);
        QMouseEvent event(QEvent::MouseButtonDblClick, local, view->viewport()->mapToGlobal(local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
        QApplication::processEvents();
    };
    editInPicker(); // "Отменить" in the card
    EXPECT_TRUE(tables().empty());
    end = 2005;
    editInPicker();
    ASSERT_EQ(tables().size(), 1u);
    EXPECT_EQ(tables().front()->tableName(), "Здания");
    EXPECT_EQ(tables().front()->request().m_nRecord, demo.file.building);
    EXPECT_TRUE(tables().front()->request().m_bReadOnly);
}

// The double click on a node lying on a building of the map file: the node's
// window first, then the picker with the building. Without the layer's right
// the picker's four editing actions change nothing; with it they move, copy
// and delete. Where nothing lies no window and no picker show.
TEST(SchemeMapMenus, ADoubleClickOpensTheNodeWindowThenThePickerOfTheMapObjects) {
    MappedDemo demo;
    CPeltaView* view = demo.view;
    model::ElementRecord* node = nullptr;
    for (auto& [key, record] : view->graph()->nodes())
        if (record.position.x != 0 && record.position.y != 0) {
            node = &record;
            break;
        }
    ASSERT_NE(node, nullptr);
    const MapPoint at = node->position;
    std::int32_t house = 0;
    {
        dao::Database db;
        db.open(demo.file.path);
        house = addRow(db, "Здания",
                       {{at.x - 500, at.y - 500, 0},
                        {at.x + 500, at.y - 500, 0},
                        {at.x + 500, at.y + 500, 0},
                        {at.x - 500, at.y + 500, 0},
                        {at.x - 500, at.y - 500, 0}});
    }
    demo.loadMap();

    std::vector<std::string> log;
    ElementLibraryCalls calls;
    calls.showOut = [](const char*, int, int) { return 0; };
    calls.showCxema = [](void*, void*) { return 0; };
    int editable = -1;
    calls.setIsEdit = [&](int edit) {
        editable = edit;
        return 0;
    };
    calls.setHelp = [](int) { return 0; };
    calls.showObjectFromName = [&](const char* table, const char*, const char*, int*, int, void*) {
        log.push_back(std::string("window ") + table);
        if (std::string(table) == "Здания")
            log.back() += editable == 1 ? " edit" : " read";
        return 2;
    };
    installElementWindowHost(std::make_unique<ElementWindowHost>(calls, demo.fixture.folder()));
    struct Uninstall {
        ~Uninstall() { installElementWindowHost(nullptr); }
    } uninstall;

    // The picker, when it shows, lists its lines into the log and ends with `code` on the building.
    const auto doubleClick = [&](MapPoint world, int code) {
        log.clear();
        QTimer::singleShot(0, view, [&log, code] {
            auto* picker = qobject_cast<gisgui::ObjectPickDialog*>(QApplication::activeModalWidget());
            if (!picker) {
                log.push_back("no picker");
                return;
            }
            QStringList lines;
            int row = -1;
            for (int i = 0; i < picker->list()->count(); ++i) {
                lines << picker->list()->item(i)->text();
                if (picker->list()->item(i)->text().contains(QStringLiteral("Здания")))
                    row = i;
            }
            log.push_back("picker " + lines.join(QStringLiteral(", ")).toStdString());
            picker->choose(row);
            picker->done(code);
        });
        const view::Pixel p = view->transform().WorldToClient(world.x, world.y);
        const QPointF local(p.x, p.y);
        QMouseEvent event(QEvent::MouseButtonDblClick, local, view->viewport()->mapToGlobal(local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
        QApplication::processEvents();
    };

    // "Отменить": the node's window, then the picker with the one building under the point.
    doubleClick(at, QDialog::Rejected);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("window ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "picker Здания");

    // "Редактировать": the building's card, editable with the right on its table.
    doubleClick(at, QDialog::Accepted);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "window Здания edit");

    // A user without the right on the layer's tables: the card is read-only...
    demo.fixture.session().logIn(demo.fixture.session().userName(), 4);
    doubleClick(at, QDialog::Accepted);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "window Здания read");
    demo.fixture.session().logIn(demo.fixture.session().userName(), 0);

    // ...and the four actions leave files and tool alone.
    const std::string houses = dump(demo.file.path, "Здания");
    const std::string conditions = dump(demo.file.path, "TEH_USL_Техническое_условие");
    const int tool = view->tools().currentTool();
    demo.fixture.session().logIn(demo.fixture.session().userName(), 4);
    for (int code :
         {int(gisgui::ObjectPickDialog::Delete), int(gisgui::ObjectPickDialog::Move),
          int(gisgui::ObjectPickDialog::Label), int(gisgui::ObjectPickDialog::TechnicalCondition)}) {
        doubleClick(at, code);
        EXPECT_EQ(log.back(), "picker Здания") << code;
        EXPECT_EQ(dump(demo.file.path, "Здания"), houses) << code;
        EXPECT_EQ(dump(demo.file.path, "TEH_USL_Техническое_условие"), conditions) << code;
        EXPECT_EQ(view->tools().currentTool(), tool) << code;
        EXPECT_EQ(view->tools().state().mouseState, view::MouseState::Idle) << code;
    }

    // With the right: "Передвинуть" and "Надпись" start the map object's and the label's move...
    demo.fixture.session().logIn(demo.fixture.session().userName(), 0);
    doubleClick(at, gisgui::ObjectPickDialog::Move);
    EXPECT_EQ(view->tools().currentTool(), view::tool::moveMapObject);
    EXPECT_EQ(view->tools().state().enteredPoints.size(), 5u);
    view->tools().cancelEntry();
    doubleClick(at, gisgui::ObjectPickDialog::Label);
    EXPECT_EQ(view->tools().currentTool(), view::tool::moveMapLabel);
    view->tools().cancelEntry();
    // ...the technical condition is a copy of the building's outline...
    doubleClick(at, gisgui::ObjectPickDialog::TechnicalCondition);
    {
        dao::Database db;
        db.open(demo.file.path);
        dao::Recordset rows(db);
        rows.open("SELECT [COORD] FROM [TEH_USL_Техническое_условие]", dao::RecordsetType::Snapshot);
        ASSERT_FALSE(rows.isEOF());
        EXPECT_EQ(rows.value(0).toText(), coordOf(demo.file.path, "Здания", house));
    }
    // ...and "Удалить" deletes the building once the user agrees.
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Удалить Здания?");
    doubleClick(at, gisgui::ObjectPickDialog::Delete);
    EXPECT_TRUE(demo.fixture.prompter().finished()) << demo.fixture.prompter().problems().front();
    EXPECT_EQ(coordOf(demo.file.path, "Здания", house), "none");

    // Nothing there: no window and no picker.
    doubleClick({at.x + 200000, at.y + 200000, 0}, QDialog::Rejected);
    EXPECT_EQ(log, std::vector<std::string>{"no picker"});
}

long buildingRows(const std::string& path) {
    dao::Database db;
    db.open(path);
    dao::Recordset rows(db);
    rows.open("SELECT COUNT(*) FROM [Здание]", dao::RecordsetType::Snapshot);
    return rows.value(0).toLong();
}

// The last row of "Здание": its outline and "street|house_numer|kol_etag|h|name_building".
struct NewBuilding {
    std::vector<MapPoint> points;
    std::string fields;
};
NewBuilding lastBuilding(const std::string& path) {
    dao::Database db;
    db.open(path);
    dao::Recordset rows(db);
    rows.open("SELECT [SHAPE], [street], [house_numer], [kol_etag], [h], [name_building] FROM [Здание] "
              "ORDER BY [nomer_building] DESC",
              dao::RecordsetType::Snapshot);
    NewBuilding building;
    dbaccess::MapShape shape;
    std::string error;
    EXPECT_TRUE(dbaccess::decodeShapeRecord(rows.value(0), shape, error)) << error;
    building.points = shape.points;
    for (int i = 1; i <= 5; ++i)
        building.fields +=
            (i > 1 ? "|" : "") + (rows.value(i).isNullish() ? std::string("null") : rows.value(i).toText());
    return building;
}

// The building tool: the map's outline lands in the own layer "Здание" at the
// same place; every refusal says why and writes nothing.
TEST(GeobaseTools, TheBuildingToolCopiesAnAreaOfTheMapIntoTheOwnBuildingLayer) {
    MappedDemo demo("city", true);
    const double west = MapFile::west;
    std::int32_t route = 0;
    {
        dao::Database db;
        db.open(demo.file.path);
        // A four-cornered building, y down, and a line.
        addRow(db, "Здания",
               {{west + 40000, 30000, 0},
                {west + 43000, 30000, 0},
                {west + 43000, 32000, 0},
                {west + 41000, 33000, 0}});
        route = addRow(db, "Трасса", {{west + 20000, 12000, 0}, {west + 21000, 12000, 0}});
    }
    ASSERT_GT(route, 0);
    CPeltaView* view = demo.view;
    QString why;
    // Only the own geobase is loaded: the tools need the map.
    for (int id : {command::copyBuilding, command::geobaseInfo}) {
        EXPECT_FALSE(view->commandEnabled(id, &why)) << id;
        EXPECT_EQ(why, QStringLiteral("цифровая карта не загружена: сначала выберите её файлы "
                                      "(\"Файлы геобазы...\")"));
    }
    demo.loadMap();
    EXPECT_TRUE(view->commandEnabled(command::copyBuilding, &why)) << why.toStdString();
    EXPECT_TRUE(view->commandEnabled(command::geobaseInfo, &why)) << why.toStdString();
    // Registry mode cannot edit the scheme: no copy, but the card still opens.
    view->SetMenuMode(2);
    EXPECT_FALSE(view->commandEnabled(command::copyBuilding, &why));
    EXPECT_EQ(why, QStringLiteral("нет права изменять схему в этом режиме"));
    EXPECT_TRUE(view->commandEnabled(command::geobaseInfo));
    view->SetMenuMode(1);
    // The geobase switched off: both wait for it, as the other geobase commands do.
    view->switches().isGeobaza = 0;
    for (int id : {command::copyBuilding, command::geobaseInfo}) {
        EXPECT_FALSE(view->commandEnabled(id, &why)) << id;
        EXPECT_TRUE(why.contains(QStringLiteral("Показать геобазу"))) << why.toStdString();
    }
    view->switches().isGeobaza = 1;

    demo.frame->action(command::copyBuilding)->trigger();
    ASSERT_EQ(view->tools().currentTool(), view::tool::copyBuilding);
    EXPECT_TRUE(demo.frame->action(command::copyBuilding)->isChecked());
    const std::string fileBefore = dump(demo.file.path, "Здания");
    const long rowsBefore = buildingRows(demo.scheme.string());
    ASSERT_GT(rowsBefore, 0);
    const auto session = [&](int rightsWord) {
        demo.fixture.session().logIn(demo.fixture.session().userName(), rightsWord);
    };
    struct Refusal {
        const char* what;
        int rightsWord;
        MapPoint click;
        std::string message;
    };
    const Refusal refusals[] = {
        {"nothing there",
         0,
         {west + 60000, 60000, 0},
         "Здание не скопировано: в этой точке нет объекта цифровой карты"},
        {"a valve", 0, {west, 5000, 0}, "Здание не скопировано: объект слоя Запорная_арматура не площадной"},
        {"a line", 0, {west + 20500, 12000, 0}, "Здание не скопировано: объект слоя Трасса не площадной"},
        {"no geobase right",
         4,
         {west + 41500, 30000, 0},
         "Здание не скопировано: нет права на таблицу Здания"},
    };
    for (const Refusal& refusal : refusals) {
        session(refusal.rightsWord);
        demo.fixture.prompter().expectMessageBox(prompt::Answer::Ok, refusal.message);
        view->tools().OnToolPoint(refusal.click);
        EXPECT_TRUE(demo.fixture.prompter().finished()) << refusal.what;
        EXPECT_EQ(buildingRows(demo.scheme.string()), rowsBefore) << refusal.what;
        EXPECT_FALSE(demo.modified()) << refusal.what;
    }
    session(0);

    // A click inside, 1000 units from every side (the tolerance is 0.8): a new row
    // with the outline where the map has it.
    view->tools().OnToolPoint({west + 41500, 31000, 0});
    EXPECT_TRUE(demo.fixture.prompter().finished());
    EXPECT_EQ(buildingRows(demo.scheme.string()), rowsBefore + 1);
    const NewBuilding added = lastBuilding(demo.scheme.string());
    // The map gives y down (30000 … 33000); negated for the hand-over and back
    // on writing, the record holds the same points, the outline closed.
    const std::vector<MapPoint> expected = {{west + 40000, 30000, 0},
                                            {west + 43000, 30000, 0},
                                            {west + 43000, 32000, 0},
                                            {west + 41000, 33000, 0},
                                            {west + 40000, 30000, 0}};
    ASSERT_EQ(added.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(added.points[i].x, expected[i].x, 1e-6) << i;
        EXPECT_NEAR(added.points[i].y, expected[i].y, 1e-6) << i;
    }
    // No address, no floors, no name.
    EXPECT_EQ(added.fields, "||0|0|null");
    EXPECT_TRUE(demo.modified());
    EXPECT_TRUE(view->tools().state().enteredPoints.empty());
    EXPECT_EQ(view->tools().currentTool(), view::tool::copyBuilding);
    EXPECT_EQ(dump(demo.file.path, "Здания"), fileBefore);
    // The own geobase holds it last, with the extent of those points.
    ASSERT_NE(SchemeGeobase::of(view), nullptr);
    const gismap::CMapLayer* own = SchemeGeobase::of(view)->map.classifier()->FindLayer("Здание");
    ASSERT_NE(own, nullptr);
    ASSERT_FALSE(own->objects.empty());
    EXPECT_EQ(own->objects.back().extent, (dbaccess::MapBounds{west + 40000, 30000, west + 43000, 33000}));
}

TEST(GeobaseTools, WithoutTheOwnBuildingLayerTheCopyIsRefused) {
    MappedDemo demo;
    demo.loadMap();
    demo.frame->action(command::copyBuilding)->trigger();
    ASSERT_EQ(demo.view->tools().currentTool(), view::tool::copyBuilding);
    const std::string before = dump(demo.scheme.string(), "Здания");
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Ok,
                                             "Здание не скопировано: в геобазе схемы нет слоя \"Здание\"");
    demo.view->tools().OnToolPoint({MapFile::west + 1000, 0, 0});
    EXPECT_TRUE(demo.fixture.prompter().finished());
    EXPECT_EQ(dump(demo.scheme.string(), "Здания"), before);
    EXPECT_FALSE(demo.modified());
}

// The information tool: the card of the area holding the point, else of the
// line near it, highlighted; editable exactly with the layer's right.
TEST(GeobaseTools, TheInformationToolOpensTheCardOfTheAreaOrLineHighlighted) {
    MappedDemo demo;
    const double west = MapFile::west;
    std::int32_t route = 0;
    {
        dao::Database db;
        db.open(demo.file.path);
        route = addRow(db, "Трасса", {{west + 20000, 12000, 0}, {west + 21000, 12000, 0}});
    }
    demo.loadMap();
    CPeltaView* view = demo.view;
    std::vector<std::string> cards;
    demo.frame->setMapRecordCard(
        [&](QWidget*, gismap::CDigitalMap&, const std::string& layer, std::int32_t id, bool editable) {
            cards.push_back(layer + "|" + std::to_string(id) + (editable ? "|edit" : "|read"));
        });
    demo.frame->action(command::geobaseInfo)->trigger();
    ASSERT_EQ(view->tools().currentTool(), view::tool::geobaseInfo);
    struct Case {
        const char* what;
        int rightsWord;
        MapPoint click;
        std::string card;
        std::size_t outlinePoints;
    };
    const std::string building = "Здания|" + std::to_string(demo.file.building);
    const Case cases[] = {
        {"inside the building, away from its sides", 0, {west + 1000, 500, 0}, building + "|edit", 5},
        {"the same without the geobase right", 4, {west + 1000, 500, 0}, building + "|read", 5},
        {"on the line", 0, {west + 20500, 12000, 0}, "Трасса|" + std::to_string(route) + "|edit", 2},
    };
    for (const Case& c : cases) {
        cards.clear();
        view->DropHighlight();
        demo.fixture.session().logIn(demo.fixture.session().userName(), c.rightsWord);
        view->tools().OnToolPoint(c.click);
        EXPECT_EQ(cards, std::vector<std::string>{c.card}) << c.what;
        EXPECT_EQ(view->highlightedOutline().points.size(), c.outlinePoints) << c.what;
    }
    demo.fixture.session().logIn(demo.fixture.session().userName(), 0);
    // Nothing there: said, no card, no highlight.
    cards.clear();
    view->DropHighlight();
    demo.fixture.prompter().expectMessageBox(
        prompt::Answer::Ok, "В этой точке нет площадного или линейного объекта цифровой карты");
    view->tools().OnToolPoint({west + 60000, 60000, 0});
    EXPECT_TRUE(demo.fixture.prompter().finished());
    EXPECT_TRUE(cards.empty());
    EXPECT_TRUE(view->highlightedOutline().points.empty());
    EXPECT_FALSE(demo.modified());
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

// The element library's windows as texts "table:key:edit|read[:card]"; each
// window ends with `end`.
struct RecordingWindows {
    std::vector<std::string> shown;
    int end = 2;
    RecordingWindows() {
        ElementLibraryCalls calls;
        calls.showOut = [](const char*, int, int) { return 1; };
        calls.showCxema = [](void*, void*) { return 1; };
        calls.setIsEdit = [this](int on) {
            edit_ = on != 0;
            return 1;
        };
        calls.setHelp = [this](int help) {
            help_ = help;
            return 1;
        };
        calls.showObjectFromName = [this](const char* table, const char*, const char*, int* key, int, void*) {
            shown.push_back(std::string(table) + ":" + std::to_string(*key) + (edit_ ? ":edit" : ":read") +
                            (help_ == kMapHelpDatabase ? ":card" : ""));
            help_ = 0;
            return end;
        };
        installElementWindowHost(std::make_unique<ElementWindowHost>(calls, "/nonexistent"));
    }
    ~RecordingWindows() { installElementWindowHost(nullptr); }

private:
    bool edit_ = true;
    int help_ = 0;
};

// The properties tool over the geobase: a point or symbol of the own geobase
// opens its row's card at once; the network's node before an own area; a
// symbol of the digital map hides the line under it and its card opens when
// nothing else is there; a line of the map does not.
TEST(GeobaseTools, ThePropertiesToolFindsGeobaseObjectsInTheirOrder) {
    MappedDemo demo;
    const double west = MapFile::west;
    const model::LinkRef pipe = demo.longPipe();
    ASSERT_TRUE(pipe);
    const MapPoint a = pipe.node()->position;
    const MapPoint b = MappedDemo::firstBend(pipe);
    const MapPoint quarter{a.x + (b.x - a.x) / 4, a.y + (b.y - a.y) / 4, 0};
    const MapPoint threeQuarters{a.x + 3 * (b.x - a.x) / 4, a.y + 3 * (b.y - a.y) / 4, 0};
    std::int32_t symbol = 0, line = 0;
    {
        dao::Database db;
        db.open(demo.file.path);
        symbol = addRow(db, "Запорная_арматура", {quarter, {quarter.x + 30, quarter.y + 40, 0}});
        line = addRow(db, "Трасса",
                      {{threeQuarters.x - 3, threeQuarters.y - 3, 0}, {threeQuarters.x + 3, threeQuarters.y + 3, 0}});
    }
    demo.loadMap();
    CPeltaView* view = demo.view;
    view->switches().isGeobaza = 1;
    view->SetScale(1.0, 0, 0);
    std::vector<std::string> cards;
    demo.frame->setMapRecordCard(
        [&](QWidget*, gismap::CDigitalMap&, const std::string& layer, std::int32_t id, bool editable) {
            cards.push_back(layer + "|" + std::to_string(id) + (editable ? "|edit" : "|read"));
        });
    RecordingWindows windows;
    const std::string pipeTable(model::elementTableEntry(pipe.link->elementIndex)->table);
    const std::string pipeWindow = pipeTable + ":" + std::to_string(pipe.link->supplyRow) + ":edit";
    const std::string well = "Колодцы:" + std::to_string(demo.ownWell);
    const std::string building = "Здания:" + std::to_string(demo.ownBuilding);
    struct Case {
        const char* what;
        MapPoint at;
        int rightsWord;
        int end;
        std::vector<std::string> shown;
        std::vector<std::string> cards;
        bool modified;
    };
    const Case cases[] = {
        {"the own symbol", {west, -30000, 0}, 0, 1, {well + ":edit:card"}, {}, true},
        {"the own symbol, cancelled", {west, -30000, 0}, 0, 2, {well + ":edit:card"}, {}, false},
        {"the own symbol without the geobase right", {west, -30000, 0}, 4, 1, {well + ":read:card"}, {}, false},
        {"inside the own building", {west + 1000, -19500, 0}, 0, 1, {building + ":edit:card"}, {}, true},
        {"the map's symbol on the pipe", quarter, 0, 1, {}, {"Запорная_арматура|" + std::to_string(symbol) + "|edit"},
         false},
        {"the map's line over the pipe", threeQuarters, 0, 2, {pipeWindow}, {}, false},
        {"inside the map's building", {west + 1000, 500, 0}, 0, 1, {}, {"Здания|" + std::to_string(demo.file.building) + "|edit"},
         false},
        {"nothing", {west + 60000, 60000, 0}, 0, 1, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        demo.fixture.session().logIn(demo.fixture.session().userName(), c.rightsWord);
        view->document().document().setModified(false);
        windows.shown.clear();
        windows.end = c.end;
        cards.clear();
        view->ShowObjectProperties(c.at);
        EXPECT_EQ(windows.shown, c.shown);
        EXPECT_EQ(cards, c.cards);
        EXPECT_EQ(demo.modified(), c.modified);
    }
    demo.fixture.session().logIn(demo.fixture.session().userName(), 0);
    ASSERT_GT(line, 0);

    // The table tool on the own building: its layer's table, read-only, on the building's row.
    view->OpenObjectTableAt({west + 1000, -19500, 0});
    testing::settle();
    QMdiSubWindow* sub = demo.frame->mdiArea()->currentSubWindow();
    auto* table = sub ? qobject_cast<results::TableWindow*>(sub->widget()) : nullptr;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->tableName(), "Здания");
    EXPECT_EQ(table->request().m_nRecord, demo.ownBuilding);
    EXPECT_TRUE(table->request().m_bReadOnly);

    // The card's "Таблица": the card has written, and the layer's table opens on the object's row.
    windows.end = 2005;
    view->document().document().setModified(false);
    view->ShowObjectProperties({west, -30000, 0});
    testing::settle();
    sub = demo.frame->mdiArea()->currentSubWindow();
    table = sub ? qobject_cast<results::TableWindow*>(sub->widget()) : nullptr;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->tableName(), "Колодцы");
    EXPECT_EQ(table->request().m_nRecord, demo.ownWell);
    EXPECT_TRUE(demo.modified());

    // A node lying in the own building opens the node's window, not the building's.
    model::ElementRecord* node = pipe.node();
    node->position = {west + 1000, -19500, 0};
    view->graph()->InvalidateSpatialIndex();
    windows.shown.clear();
    view->ShowObjectProperties(node->position);
    ASSERT_EQ(windows.shown.size(), 1u);
    EXPECT_EQ(windows.shown[0].rfind(std::string(model::nodeTableEntry(node->nodeClass)->table) + ":", 0), 0u)
        << windows.shown[0];
    EXPECT_TRUE(demo.fixture.prompter().problems().empty());
}

} // namespace
} // namespace pelta::app
