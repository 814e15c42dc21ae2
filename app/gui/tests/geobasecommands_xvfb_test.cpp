// The geobase commands on screen: the reference menu with "Таблицы геобазы",
// the layer list of tool 14059, an area being drawn and drawn, and the
// layer chooser of the geobase tables.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include "app/gui/frame/mdiclientarea.h"
#include "app/shell/commandtable.h"
#include "owngeobasedemo.h"
#include "results/gui/tablewindow.h"

namespace pelta::app {
namespace {

void grabScreen(const char* name) {
    QDir().mkpath(PICTURE_DIR);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(PICTURE_DIR "/%1.png").arg(name));
}

TEST(GeobaseCommandsOnScreen, TheReferenceMenuTheLayerListsAndAnAreaBeingDrawn) {
    testing::OwnGeobaseDemo demo;
    ASSERT_NE(demo.view, nullptr);
    demo.frame->resize(1200, 850);
    demo.frame->show();
    testing::settle();

    // The reference menu holds the new command with its own picture.
    QMenu* reference = nullptr;
    for (QAction* top : demo.frame->menuBar()->actions())
        if (top->text() == QStringLiteral("Спр&авочники"))
            reference = top->menu();
    ASSERT_NE(reference, nullptr);
    reference->popup(demo.frame->mapToGlobal(QPoint(300, 30)));
    testing::settle();
    grabScreen("pelta_reference_menu");
    EXPECT_TRUE(demo.frame->action(command::geobaseLayerTables)->isVisible());
    EXPECT_FALSE(demo.frame->action(command::geobaseLayerTables)->icon().isNull());
    reference->hide();

    // The layer list of "Создать дополнительный объект...".
    ASSERT_TRUE(demo.chooseLayer(QStringLiteral("Здания"), [](QDialog& dialog) {
        dialog.resize(360, 240);
        testing::settle();
        grabScreen("pelta_additional_object_layers");
        testing::savePicture(dialog, "pelta_additional_object_layers_dialog");
    }));
    const view::Pixel a{200, 150}, b{520, 170}, c{450, 420};
    demo.click(a);
    demo.click(b);
    demo.mouse(QEvent::MouseMove, c);
    testing::settle();
    testing::savePicture(*demo.view, "pelta_additional_object_entry");
    demo.doubleClick(c);
    testing::settle();
    testing::savePicture(*demo.view, "pelta_additional_object_done");
    const auto shapes = testing::storedShapes(demo.scheme.string(), "Здания");
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes.front().size(), 3u);

    // "Таблицы геобазы": its layer chooser, then the table window of the layer chosen.
    auto title = std::make_shared<QString>();
    QTimer::singleShot(300, [title] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *title = dialog->windowTitle();
        dialog->resize(420, 240);
        testing::settle();
        grabScreen("pelta_geobase_layer_tables");
        dialog->accept(); // the first row, "Здания"
    });
    demo.frame->action(command::geobaseLayerTables)->trigger();
    testing::settle();
    EXPECT_EQ(*title, QStringLiteral("Выберите таблицу объектов геобазы с исходной информацией"));
    auto* window = qobject_cast<results::TableWindow*>(demo.frame->mdiArea()->currentSubWindow()->widget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->tableName(), "Здания");
    grabScreen("pelta_geobase_layer_table_window");
}

// The scheme menu with the two geobase tools beside the geobase commands; without
// the geobase files both are disabled and say so.
TEST(GeobaseCommandsOnScreen, TheSchemeMenuHoldsTheGeobaseTools) {
    testing::OwnGeobaseDemo demo;
    ASSERT_NE(demo.view, nullptr);
    demo.frame->resize(1200, 850);
    demo.frame->show();
    testing::settle();
    QMenu* scheme = nullptr;
    for (QAction* top : demo.frame->menuBar()->actions())
        if (top->text() == QStringLiteral("&Схема"))
            scheme = top->menu();
    ASSERT_NE(scheme, nullptr);
    const QList<QAction*> items = scheme->actions();
    const QAction* copy = demo.frame->action(command::copyBuilding);
    const QAction* info = demo.frame->action(command::geobaseInfo);
    const qsizetype at = items.indexOf(const_cast<QAction*>(copy));
    ASSERT_GE(at, 1);
    EXPECT_EQ(items[at - 1], demo.frame->action(command::showGeobase));
    EXPECT_EQ(items.value(at + 1), info);
    EXPECT_EQ(copy->text(), QStringLiteral("Копировать Здания"));
    EXPECT_EQ(info->text(), QStringLiteral("Информация из Геобазы"));
    EXPECT_FALSE(copy->icon().isNull());
    EXPECT_FALSE(info->icon().isNull());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(
        info->statusTip().startsWith(QStringLiteral("Показать информацию по объекту Геобазы (недоступно: "
                                                    "цифровая карта не загружена")))
        << info->statusTip().toStdString();
    scheme->popup(demo.frame->mapToGlobal(QPoint(120, 30)));
    testing::settle();
    grabScreen("pelta_scheme_menu_geobase_tools");
    scheme->hide();
}

} // namespace
} // namespace pelta::app
