// The gate-valve window and its open standard-valve picker on real pixels,
// over the shipped catalogue.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/heatexchangerpages.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/pumppage.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

using EquipmentWindowPicture = PagesTest;

// A cheap test that something was really painted: a blank or barely drawn window has few distinct
// colours. Every second pixel in each direction is sampled, a quarter of the image, which is
// enough to compare with a low threshold.
int colourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Handling one event may post others, such as layout and then paint, so a single round could leave
// the window half drawn when it is grabbed.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// Needs the shipped catalogue to hold valve number 3, as both the name cell and the picker's
// selection depend on it.
TEST_F(EquipmentWindowPicture, GateValveWindowAndItsOpenPicker) {
    execute({"INSERT INTO [Задвижка] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, sost, name_zc, diametr) "
             "VALUES (1, '1', 'ТК-1', 'П', '1', 'ТК-2', 'П', 'Ч', '3', 100)"});
    CPagedElementWindow window(*findWindowLayout("CZadvMain"), &set(), 1);
    // A fixed size keeps the pictures comparable from run to run.
    window.resize(640, 420);
    window.show();
    settle();
    auto* page = qobject_cast<CCataloguePage*>(window.mainPage());
    ASSERT_NE(page, nullptr);
    // GetCellText takes the row first, while GetCellFieldName and GetCellEditor take the column
    // first.
    EXPECT_FALSE(page->grid()->GetCellText(page->rowOf("name_zc"), 2).empty());
    EXPECT_NE(page->grid()->GetCellText(page->rowOf("name_zc"), 2), "3"); // shown by its catalogue name
    const QImage picture = window.grab().toImage();
    // Saving does not create directories, so the folder has to exist before the first picture.
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/gate-valve-window.png")));
    EXPECT_GT(colourCount(picture), 20);

    bool grabbed = false;
    // Calling the handler opens the picker modally and blocks, so the second lambda does its
    // checks while the dialog is open.
    whileModal([&] { page->OnCellAction(kCellActionCode, 1); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   // A failed assertion here leaves only the lambda. The flag then stays false,
                   // and the check after the call fails as well.
                   ASSERT_NE(picker, nullptr);
                   picker->resize(900, 400);
                   settle();
                   auto* grid = picker->findChild<CEditGrid*>();
                   EXPECT_GT(grid->Rows(), 2);
                   const auto selected = grid->selectionModel()->selectedRows();
                   ASSERT_EQ(selected.size(), 1);
                   // Column 0 of a picker row carries the record's number as its field name. The
                   // selected row is counted without the header, hence the plus one. The picker
                   // thus opens on the valve already stored in the element.
                   EXPECT_EQ(grid->GetCellFieldName(0, selected.front().row() + 1), "3");
                   const QImage shot = picker->grab().toImage();
                   EXPECT_TRUE(shot.save(QStringLiteral(PICTURE_DIR "/gate-valve-picker.png")));
                   EXPECT_GT(colourCount(shot), 20);
                   grabbed = true;
               });
    EXPECT_TRUE(grabbed);
}

// Both windows are built from rows inserted here, one through the kind layouts and one through the
// paged layouts.
TEST_F(EquipmentWindowPicture, PumpAndHeatExchangerWindows) {
    execute({"INSERT INTO [Насосный агрегат] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, sost, pr_otkl, "
             "tip_nas, k_nas, pr_privod, pr_diametr, d_nomin, d_zad) VALUES (1, '1', 'Н-1', 'П', '1', 'Н-2', "
             "'П', '*', '1', 'Д 320-50', 2, 'Нерегулируемый', 'Номинальный', 405, 405)",
             "INSERT INTO [Теплообменник] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, mesto, tip_to, kod_to) "
             "VALUES (1, '1', 'ТП-1', 'П', '1', 'ТП-2', 'П', 'А', 'P', 12)"});
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const KindWindowLayout* layout = findKindWindowLayout("CNasosMain");
    CKindElementWindow pump(*layout, layout->kind, &set(), 1);
    pump.resize(640, 620);
    pump.show();
    settle();
    auto* pumpPage = qobject_cast<CMainDlg_NASOS*>(pump.pages().front());
    ASSERT_NE(pumpPage, nullptr);
    EXPECT_EQ(pumpPage->grid()->Rows(), 22); // the header and 21 rows
    QStringList tabs;
    // Only the first four tabs are read, the pump's own, so tabs added by the session would not
    // matter.
    for (int index = 0; index < 4; ++index)
        tabs << pump.tabs()->tabText(index);
    EXPECT_EQ(tabs, (QStringList{"Основные", "Электродвигатель", "Коэффициенты аппроксимации", "Архив"}));
    const QImage pumpPicture = pump.grab().toImage();
    EXPECT_TRUE(pumpPicture.save(QStringLiteral(PICTURE_DIR "/pump-window.png")));
    EXPECT_GT(colourCount(pumpPicture), 20);

    CPagedElementWindow exchanger(*findWindowLayout("CHeatChangeMain"), &set(), 1);
    exchanger.resize(640, 360);
    exchanger.show();
    settle();
    auto* exchangerPage = qobject_cast<CMainDlg_HEATCHANGE*>(exchanger.mainPage());
    ASSERT_NE(exchangerPage, nullptr);
    // The cell shows dots and not the stored number 12.
    EXPECT_EQ(exchangerPage->grid()->GetTextByName("kod_to", 2), "...");
    const QImage exchangerPicture = exchanger.grab().toImage();
    EXPECT_TRUE(exchangerPicture.save(QStringLiteral(PICTURE_DIR "/heat-exchanger-window.png")));
    EXPECT_GT(colourCount(exchangerPicture), 20);
}

} // namespace
} // namespace pelta::dialogs::testing
