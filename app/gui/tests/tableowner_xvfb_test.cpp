// Pictures: a table window over the demo scheme whose row was selected on
// the scheme (the section drawn as the current object, the scheme's window
// in front), and the menus that reach the scheme-file commands.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"

namespace pelta::app {
namespace {

TEST(TableOwnerPictures, ARowSelectedOnTheSchemeAndTheMenusOfTheSchemeFileCommands) {
    testing::GuiFixture fixture;
    auto frame = fixture.makeFrame();
    frame->resize(1280, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    auto* window = qobject_cast<results::TableWindow*>(
        view->OpenTableWindow("Участок теплопровода", "", -1, 0, 0, false, true));
    ASSERT_NE(window, nullptr);
    frame->mdiArea()->tileSubWindows();
    results::TableRecordModel* rows = window->model(0);
    ASSERT_GT(rows->rowCount(), 10);
    window->grid(0)->setCurrentIndex(rows->index(10, 1));
    window->action(results::tablecommand::selectOnScheme)->trigger();
    testing::settle();
    ASSERT_NE(view->currentLink(), nullptr);
    // The current window, not the active one: without focus (no window
    // manager) the area has none active, though it keeps its current one.
    QMdiSubWindow* current = frame->mdiArea()->currentSubWindow();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->widget(), view);
    const QImage picture = frame->grab().toImage();
    EXPECT_GT(testing::distinctColours(picture), 8);
    testing::savePicture(*frame, "table-select-on-scheme");

    // The menus holding "Объединить расчетные схемы...", "Сохранить расчет..." and "Анализ...".
    for (const auto& [title, id, name] :
         {std::tuple{"&Схема", command::mergeSchemes, "menu-scheme"},
          std::tuple{"&Расчет", command::saveResult, "menu-runs"},
          std::tuple{"&Анализ режима", command::modeAnalysis, "menu-analysis"}}) {
        QMenu* menu = nullptr;
        for (QAction* top : frame->menuBar()->actions())
            if (top->text() == QString::fromUtf8(title))
                menu = top->menu();
        ASSERT_NE(menu, nullptr) << title;
        EXPECT_TRUE(menu->actions().contains(frame->action(id))) << title;
        menu->popup(frame->mapToGlobal(QPoint(40, 40)));
        testing::settle();
        menu->grab().save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromUtf8(name)));
        menu->hide();
    }
}

} // namespace
} // namespace pelta::app
