// The real consumer's main page and its building page, in the consumer's
// window, on real pixels: each grabbed to a picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/buildingpages.h"
#include "dialogs/pages/consumerpages.h"
#include "dialogs/pages/designloaddialog.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/generalconsumerpage.h"
#include "dialogs/pages/realconsumerwindow.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "platform/fs/folders.h"

#include <QTest>
#include <QTreeWidget>
#include <filesystem>

namespace pelta::dialogs::testing {
namespace {

using RealConsumerPicture = PagesTest;

// Ten passes over the queue, since handling a show or resize event can post further layout and
// paint events that a single pass may leave waiting.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

TEST_F(RealConsumerPicture, MainAndBuildingPages) {
    // The blank sost is the stored code that the main page shows as "Открыто"; name_building and
    // otoplz are read back below from the building and loads pages, so one row serves the checks
    // of three pages.
    execute(
        {"INSERT INTO [Потребитель реальный] (nomer, kod, uzel, pr, cxema, sost, name_building, h, k_akkuml, "
         "geodz, kodur, a24, a25, Tr_tv_co, pr_avar_TP, gszpr, uf, otoplz, gvs_max) VALUES (1, '1', 'П1', ' "
         "', '1', ' ', "
         "'Школа № 5', 12.5, 30, 140, '1', 19.5, 7, 18, 'Ш', 'С', 2.2, 0.35, 2.4)"});
    CRealPotrebMain window(&set(), 1);
    window.resize(760, 560);
    window.show();
    settle();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const std::pair<QWidget*, const char*> pages[] = {{window.consumerMainPage(), "real-consumer-main.png"},
                                                      {window.buildingPage(), "real-consumer-building.png"},
                                                      {window.orificePage(), "real-consumer-orifices.png"},
                                                      {window.loadsPage(), "real-consumer-loads.png"}};
    // A grab holds just the tab in front, so each page is made current and given time to paint
    // before the window is grabbed.
    for (const auto& [page, file] : pages) {
        window.tabs()->setCurrentWidget(page);
        settle();
        const QImage picture = window.grab().toImage();
        EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(file)));
        // A blank picture would be saved without error too; the count of colours is what tells a
        // painted page from an empty one.
        EXPECT_GT(distinctColours(picture), 20) << file;
    }
    // The grids are read by field name in column 2, the value column, and keep their texts
    // whichever tab is in front.
    EXPECT_EQ(window.buildingPage()->grid()->GetTextByName("name_building", 2), "Школа № 5");
    EXPECT_EQ(window.consumerMainPage()->grid()->GetTextByName("sost", 2), "Открыто");
    EXPECT_EQ(window.loadsPage()->grid()->GetTextByName("otoplz", 2), "0.35");
    window.reject();
}

TEST_F(RealConsumerPicture, DesignLoadDialogAfterAComputation) {
    CNagruz dialog(1, &set());
    dialog.purpose = "Жилое";
    dialog.year = 1959;
    dialog.volume = 8000;
    dialog.characteristic = 0.4;
    dialog.outdoor = -30;
    dialog.indoor = 18;
    dialog.show();
    // QLineEdit::setText emits textChanged but not textEdited, so what the dialog does with the
    // new volume must hang on the former. The preset volume was 8000.
    dialog.edit(CNagruz::kVolume)->setText(QStringLiteral("10000"));
    settle();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const QImage picture = dialog.grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/design-load-dialog.png")));
    EXPECT_GT(distinctColours(picture), 20);
    EXPECT_EQ(dialog.edit(CNagruz::kCorrection)->text(), QStringLiteral("1"));
    EXPECT_FALSE(dialog.edit(CNagruz::kLoad)->text().isEmpty());
    // The load is checked both as text in its edit and as the public number, and just for being
    // positive, so a changed coefficient does not break this test.
    EXPECT_GT(dialog.load, 0);
    dialog.reject();
}

TEST_F(RealConsumerPicture, GeneralConsumerOnItsDependentTab) {
    execute(
        {"INSERT INTO [Потребитель обобщенный] (nomer, kod, uzel, pr, sost, otopl_zco, Tr_tv_co_zco, cx_zco, "
         "uf_zco) VALUES (1, '1', 'П1', ' ', ' ', 1.5, 18, 'У', 2.2)"});
    // The page is registered before the layout is looked up by class name. The lookup gives a
    // pointer that is dereferenced for the window, hence the ASSERT after it.
    registerGeneralConsumerPage();
    const KindWindowLayout* layout = findKindWindowLayout("CObobPotrebMain");
    ASSERT_NE(layout, nullptr);
    CObobPotrebMain window(*layout, "Потребитель обобщенный", &set(), 1);
    window.resize(760, 560);
    window.show();
    window.tabs()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(window.tabs()->tabText(1), QStringLiteral("Зависимое"));
    // qobject_cast gives null when the second page is of another class, and the ASSERT stops the
    // test before the grid is touched.
    auto* page = qobject_cast<CPageDialog*>(window.pages()[1]);
    ASSERT_NE(page, nullptr);
    EXPECT_GT(page->grid()->rowCount(), 1);
    EXPECT_EQ(page->grid()->GetTextByName("otopl_zco", 2), "1.5");
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const QImage picture = window.grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/general-consumer-dependent.png")));
    EXPECT_GT(distinctColours(picture), 20);
    window.reject();
}

// The window on a consumer of scheme 1 with the shipped scheme file: the
// drawing, the equipment tree and the icon list are filled.
TEST_F(RealConsumerPicture, RealConsumerWindowWithItsSubstation) {
    execute(
        {"INSERT INTO [Потребитель реальный] (nomer, kod, uzel, pr, cxema, sost, pr_avtomat, otoplz, gvpr) "
         "VALUES (1, '1', 'П1', ' ', '1', ' ', 'А', 0.35, 0.12)"});
    // The shipped scheme 1 as the program's own file (the tests run beside no "Схемы" folder).
    const std::filesystem::path schemes = fs::makeUserDataFolder("Strova") / "Схемы";
    std::filesystem::create_directories(schemes);
    // Without overwrite_existing the copy would throw when an earlier run has already left 1.con
    // in the user data folder.
    std::filesystem::copy_file(std::filesystem::path(SCHEME_DIR) / "1.con", schemes / "1.con",
                               std::filesystem::copy_options::overwrite_existing);
    CRealPotrebMain window(&set(), 1);
    window.resize(1000, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.tabs()->setCurrentWidget(window.equipmentPage());
    settle();
    // settle() handles what is already queued; these 300 ms keep the event loop running, so that
    // timers and later repaints get their turn before the drawing is examined.
    QTest::qWait(300);
    ASSERT_NE(window.view(), nullptr);
    EXPECT_TRUE(window.view()->loadedWhole());
    // Only lower bounds are checked for the first root's children and for the icon list, so
    // additions to the shipped scheme or icons do not fail the test.
    EXPECT_GT(window.equipmentPage()->treeWidget()->topLevelItem(0)->childCount(), 2);
    EXPECT_GT(window.equipmentPage()->typeList()->count(), 5);
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const QImage picture = window.grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/real-consumer-window.png")));
    EXPECT_GT(distinctColours(picture), 50);
    // The drawing itself is not blank.
    const QImage drawing = window.view()->grabFramebuffer();
    // The widgets around the drawing could reach the count of 50 by themselves, so the view's own
    // framebuffer is counted apart, with a lower bar.
    EXPECT_GT(distinctColours(drawing), 5);
    window.reject();
}

} // namespace
} // namespace pelta::dialogs::testing
