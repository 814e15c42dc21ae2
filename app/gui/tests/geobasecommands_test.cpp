// The commands of the scheme view over the scheme's geobase: objects drawn
// into a layer with tool 14059.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/gui/geobasemap.h"
#include "app/gui/mainframe.h"
#include "app/gui/mdiclientarea.h"
#include "app/gui/peltaview.h"
#include "app/gui/schemedocument.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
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

// A layer table of the scheme geobase: ID, COORD and the extent columns.
void createLayerTable(dao::Database& db, const std::string& name) {
    dao::TableDef table(name);
    table.addField(dao::FieldDef::counter("ID"));
    table.addField(dao::FieldDef::memo("COORD"));
    for (const char* column : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
        table.addField(column, dao::DataType::Long);
    table.addIndex(dao::IndexDef::primaryKey("ID"));
    db.createTable(table);
}

// The rows of a layer table as the points of their COORD text ("x y " pairs,
// y up), read straight from the file.
std::vector<std::vector<std::pair<long, long>>> storedShapes(const std::string& path,
                                                             const std::string& table) {
    dao::Database db;
    db.open(path);
    dao::Recordset rows(db);
    rows.open("SELECT [COORD] FROM [" + table + "] ORDER BY [ID]", dao::RecordsetType::Snapshot);
    std::vector<std::vector<std::pair<long, long>>> shapes;
    for (; !rows.isEOF(); rows.moveNext()) {
        std::istringstream text(rows.value(0).toText());
        std::vector<std::pair<long, long>> points;
        long x = 0, y = 0;
        while (text >> x >> y)
            points.emplace_back(x, y);
        shapes.push_back(points);
    }
    return shapes;
}

// The demo scheme with a geobase of its own: an area, a line and an oriented-symbol layer.
struct OwnGeobaseDemo {
    GuiFixture fixture;
    std::filesystem::path scheme = fixture.copyOfBuilt("demo.mdb");
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;

    OwnGeobaseDemo() {
        {
            dao::Database db;
            db.open(scheme.string());
            for (const char* layer : {"Здания", "Трасса", "Колодцы"})
                createLayerTable(db, layer);
        }
        const std::filesystem::path data = fs::userDataFolder("pelta");
        std::filesystem::create_directories(data);
        std::ofstream(data / "geo.kls", std::ios::binary)
            << text::fromUtf8(text::CodePage::Cp1251, "WIN32\n*,3,1,255,0,1,0,0,\"Здания\",\"\",\"\",0\n"
                                                      "*,2,1,255,0,1,0,0,\"Трасса\",\"\",\"\",0\n"
                                                      "*,6,1,255,0,1,0,0,\"Колодцы\",\"\",\"\",0\n");
        frame = fixture.makeFrame();
        EXPECT_TRUE(frame->openDocument(QString::fromStdString(scheme.string())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        view->resize(800, 600);
        view->SetMenuMode(1);
        // No grid: the points put down are the points clicked.
        for (QAction* action : view->findChildren<QAction*>())
            if (action->text() == QStringLiteral("Сетка") && view->settings().gridStep != 0)
                action->trigger();
        EXPECT_EQ(view->settings().gridStep, 0);
        view->SetScale(10, 0, 0);
    }

    // "Создать дополнительный объект..." with the layer chosen in its list.
    bool chooseLayer(const QString& layer) {
        auto listed = std::make_shared<QStringList>();
        QTimer::singleShot(0, [listed, layer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* list = dialog->findChild<QListWidget*>();
            for (int i = 0; list && i < list->count(); ++i) {
                *listed << list->item(i)->text();
                if (list->item(i)->text() == layer)
                    list->setCurrentRow(i);
            }
            *listed << dialog->windowTitle();
            dialog->accept();
        });
        view->runCommand(command::additionalObject);
        testing::settle();
        return listed->contains(layer) && listed->contains(QStringLiteral("Выберите создаваемый объект"));
    }

    void mouse(QEvent::Type type, view::Pixel at) {
        const QPointF local(at.x, at.y);
        QMouseEvent event(type, local, view->viewport()->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void click(view::Pixel at) {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
    }
    // A double click as the system delivers it: press, release, double click, release.
    void doubleClick(view::Pixel at) {
        click(at);
        mouse(QEvent::MouseButtonDblClick, at);
        mouse(QEvent::MouseButtonRelease, at);
    }
    // The stored point of a pixel: x = (px + origin x) × scale, y likewise and stored upward.
    std::pair<long, long> stored(view::Pixel at) const {
        const double scale = view->transform().scale();
        return {std::lround((at.x + view->transform().originX()) * scale),
                std::lround(-(at.y + view->transform().originY()) * scale)};
    }
};

TEST(AdditionalObjects, ShapesDrawnIntoTheSchemeGeobaseKeepTheirPointsWithoutTheRepeatedLast) {
    OwnGeobaseDemo demo;
    CPeltaView* view = demo.view;
    ASSERT_NE(view, nullptr);
    ASSERT_NE(SchemeGeobase::of(view), nullptr);
    ASSERT_DOUBLE_EQ(view->transform().scale(), 10.0);

    const view::Pixel a{100, 100}, b{300, 120}, c{250, 300}, near{251, 301};
    struct Case {
        const char* name;
        const char* layer;
        std::vector<view::Pixel> clicks;    // single clicks
        std::optional<view::Pixel> closing; // the double click
        std::vector<view::Pixel> stored;    // empty: refused
    };
    const Case cases[] = {
        {"area closed on its last vertex", "Здания", {a, b}, c, {a, b, c}},
        {"area whose last vertex is clicked again", "Здания", {a, b, c}, c, {a, b, c}},
        {"a double click a pixel off the last vertex", "Здания", {a, b, c}, near, {a, b, c}},
        {"line", "Трасса", {a}, b, {a, b}},
        {"oriented symbol: two clicks", "Колодцы", {a, b}, std::nullopt, {a, b}},
        {"area of two points", "Здания", {a}, b, {}},
        {"line of one point", "Трасса", {a, a}, a, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(demo.chooseLayer(QString::fromUtf8(test.layer)));
        EXPECT_EQ(view->pendingLayer(), test.layer);
        EXPECT_EQ(view->tools().currentTool(), view::tool::additionalObject);
        EXPECT_TRUE(demo.frame->action(command::additionalObject)->isChecked());
        const auto before = storedShapes(demo.scheme.string(), test.layer);
        if (test.stored.empty())
            demo.fixture.prompter().expectMessageBox(prompt::Answer::Ok, "объект не добавлен");
        for (const view::Pixel& p : test.clicks)
            demo.click(p);
        if (test.closing)
            demo.doubleClick(*test.closing);
        testing::settle();
        EXPECT_EQ(view->tools().state().mouseState, view::MouseState::Idle);
        EXPECT_TRUE(view->tools().state().enteredPoints.empty());
        auto after = storedShapes(demo.scheme.string(), test.layer);
        if (test.stored.empty()) {
            EXPECT_EQ(after, before);
        } else {
            ASSERT_EQ(after.size(), before.size() + 1);
            std::vector<std::pair<long, long>> expected;
            for (const view::Pixel& p : test.stored)
                expected.push_back(demo.stored(p));
            EXPECT_EQ(after.back(), expected);
            EXPECT_TRUE(view->document().document().isModified());
        }
        EXPECT_TRUE(demo.fixture.prompter().finished());
    }
    // The pixels as world points by hand at scale 10 with the origin at 0: (100, 100) → (1000, −1000) stored.
    if (view->transform().originX() == 0 && view->transform().originY() == 0)
        EXPECT_EQ(demo.stored(a), (std::pair<long, long>{1000, -1000}));
}

// Without the right to change the scheme the command is off; cancelling its list keeps the tool.
TEST(AdditionalObjects, TheCommandNeedsTheRightAndACancelledListChangesNothing) {
    OwnGeobaseDemo demo;
    CPeltaView* view = demo.view;
    ASSERT_NE(view, nullptr);
    const int tool = view->tools().currentTool();
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    view->runCommand(command::additionalObject);
    testing::settle();
    EXPECT_EQ(view->tools().currentTool(), tool);
    EXPECT_TRUE(view->pendingLayer().empty());
    view->SetMenuMode(2);
    EXPECT_EQ(view->CanEdit(), false);
    EXPECT_FALSE(view->commandEnabled(command::additionalObject));
}

// "Таблицы геобазы" in the reference menu: the layer chosen in its list opens
// its table of the scheme database in a read-only table window.
TEST(GeobaseLayerTables, TheChosenLayersTableOpensFromTheReferenceMenu) {
    OwnGeobaseDemo demo;
    ASSERT_NE(demo.view, nullptr);
    {
        dao::Database db;
        db.open(demo.scheme.string());
        for (const char* coord : {"0 0 100 100 ", "5 5 50 50 "})
            db.execute("INSERT INTO [Трасса] ([COORD]) VALUES (?)", dao::Params{std::string(coord)});
    }
    QAction* command = demo.frame->action(command::geobaseLayerTables);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("Таблицы геобазы"));
    QStringList menu;
    for (QAction* top : demo.frame->menuBar()->actions())
        if (top->text() == QStringLiteral("Спр&авочники") && top->menu())
            for (QAction* item : top->menu()->actions())
                menu << item->text();
    EXPECT_EQ(menu.indexOf(QStringLiteral("Таблицы геобазы")),
              menu.indexOf(QStringLiteral("Справочные таблицы объектов геобазы")) + 1)
        << menu.join(" | ").toStdString();
    emit demo.view->commandStatesChanged();
    ASSERT_TRUE(command->isEnabled())
        << demo.frame->disabledReason(command::geobaseLayerTables).toStdString();

    auto title = std::make_shared<QString>();
    QTimer::singleShot(0, [title] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *title = dialog->windowTitle();
        auto* list = dialog->findChild<QListWidget*>();
        for (int i = 0; list && i < list->count(); ++i)
            if (list->item(i)->text() == QStringLiteral("Трасса"))
                list->setCurrentRow(i);
        dialog->accept();
    });
    command->trigger();
    testing::settle();
    EXPECT_EQ(*title, QStringLiteral("Выберите таблицу объектов геобазы с исходной информацией"));
    auto* window = qobject_cast<results::TableWindow*>(demo.frame->mdiArea()->currentSubWindow()->widget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->tableName(), "Трасса");
    EXPECT_EQ(window->model(0)->rowCount(), 2);
    EXPECT_TRUE(window->request().m_bReadOnly);
}

// The commands over the geobase follow the scheme drawn in detail: a mean
// section span above 10, or none at all with the scheme's geobase loaded, or
// the map shown, or fewer than five nodes. The file list and the switch do not.
TEST(GeobaseLayerTables, TheGeobaseCommandsNeedTheSchemeDrawnInDetail) {
    OwnGeobaseDemo demo;
    CPeltaView* view = demo.view;
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(SchemeGeobase::of(view)->map.loaded());
    ASSERT_GE(view->graph()->nodes().size(), 5u);
    model::CSchemeModel& model = *view->model();
    struct Case {
        double span;
        int mapShown;
        bool detailed;
    };
    const Case cases[] = {{5.0, 0, false}, {10.0, 0, false}, {10.5, 0, true}, {5.0, 1, true}, {0.0, 0, true}};
    const int ruled[] = {command::geobaseSearch, command::geobaseSearchNext, command::geobaseLayerTables,
                         command::mapLayerList};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.span);
        SCOPED_TRACE(test.mapShown);
        model.averageSpan = test.span;
        model.mapShown = test.mapShown;
        emit view->commandStatesChanged();
        EXPECT_EQ(view->drawsInDetail(), test.detailed);
        for (int id : ruled) {
            EXPECT_EQ(demo.frame->action(id)->isEnabled(), test.detailed) << id;
            EXPECT_EQ(demo.frame->disabledReason(id).isEmpty(), test.detailed) << id;
        }
        QString why;
        view->commandEnabled(command::rasterPlanSearch, &why);
        EXPECT_EQ(why.contains(QStringLiteral("без подробностей")), !test.detailed) << why.toStdString();
        EXPECT_TRUE(demo.frame->action(command::geobaseFiles)->isEnabled());
        EXPECT_TRUE(demo.frame->action(command::showGeobase)->isEnabled());
    }
}

} // namespace
} // namespace pelta::app
