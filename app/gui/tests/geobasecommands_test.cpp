// The commands of the scheme view over the scheme's geobase: objects drawn
// into a layer with tool 14059.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <filesystem>

#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "owngeobasedemo.h"
#include "platform/dao/database.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"
#include "view/tools/toolids.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

using testing::OwnGeobaseDemo;
using testing::storedShapes;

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

// Placing an oriented symbol, the symbol itself follows the pointer from the first click.
TEST(AdditionalObjects, TheOrientedSymbolBeingPlacedFollowsThePointer) {
    OwnGeobaseDemo demo;
    CPeltaView* view = demo.view;
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(demo.chooseLayer(QStringLiteral("Колодцы")));
    const view::Pixel a{200, 300}, b{400, 300};
    demo.click(a);
    ASSERT_EQ(view->tools().state().mouseState, view::MouseState::SecondPoint);
    demo.mouse(QEvent::MouseMove, b);
    testing::settle();
    const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage before = [&] {
        // The same window without the entry: Esc leaves it.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(view, &esc);
        testing::settle();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }();
    ASSERT_EQ(view->tools().state().mouseState, view::MouseState::Idle);
    ASSERT_EQ(shown.size(), before.size());
    // The pixels the entry changed: a bare rubber line would change only the row y = 300
    // (and the first point's 7-pixel mark); the symbol spreads across the line between a and b.
    int across = 0, beyond = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) == before.pixel(x, y))
                continue;
            const bool nearA = std::abs(x - a.x) <= 4 && std::abs(y - a.y) <= 4;
            if (!nearA && std::abs(y - a.y) > 2 && x >= a.x && x <= b.x)
                ++across;
            if (x < a.x - 4 || x > b.x + 4)
                ++beyond;
        }
    EXPECT_GT(across, 20);
    EXPECT_EQ(beyond, 0);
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
                         command::mapLayerList, command::addressSearch};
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
    // Drawn in detail, but the geobase switched off: the same commands wait for it.
    view->switches().isGeobaza = 0;
    emit view->commandStatesChanged();
    for (int id : ruled) {
        EXPECT_FALSE(demo.frame->action(id)->isEnabled()) << id;
        EXPECT_TRUE(demo.frame->disabledReason(id).contains(QStringLiteral("Показать геобазу"))) << id;
    }
    // The raster plans are drawn under their own switch, not the geobase's.
    QString rasterWhy;
    view->commandEnabled(command::rasterPlanSearch, &rasterWhy);
    EXPECT_FALSE(rasterWhy.contains(QStringLiteral("Показать геобазу"))) << rasterWhy.toStdString();
    view->switches().isGeobaza = 1;
    emit view->commandStatesChanged();
    EXPECT_TRUE(demo.frame->action(command::addressSearch)->isEnabled());
}

} // namespace
} // namespace pelta::app
