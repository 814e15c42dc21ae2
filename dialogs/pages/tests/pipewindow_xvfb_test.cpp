// The pipe-section window on a fixture section and the roughness dialog
// after a computation, on real pixels: grabbed to PNGs and looked at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/pages/bypasspage.h"
#include "dialogs/pages/mixingratiodialog.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/passportpages.h"
#include "dialogs/pages/pipepages.h"
#include "dialogs/pages/pipesectionpages.h"
#include "dialogs/pages/roughnessdialog.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

using PipeWindowPicture = PagesTest;

// Handling one batch of events can post further ones, such as layout requests followed by
// repaints. Several rounds let the window reach its final look before it is read or grabbed.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

TEST_F(PipeWindowPicture, TheSectionWindowShowsItsNineteenRows) {
    execute(
        {"INSERT INTO [Участок теплопровода] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, kod_p, uzel_p, "
         "pr_p, "
         "key_ut_p, key_ut_o, standard, diametr, tol, diametr_usl, truba, dlina, scher, mestnoe, dolja, "
         "sopr, "
         "opc) VALUES (1, '1', 'a', ' ', '1', 'b', ' ', '1', 'c', ' ', ' ', '*', 'ГОСТ 10704-91', 150, 4.5, "
         "150, 1, 250, 0.5, 2, 0.3, 0.001, 'Сеть.Участок1.Расход')"});
    CPagedElementWindow window(*findWindowLayout("CUTP_Main"), &set(), 1);
    window.resize(760, 560);
    window.show();
    settle();
    auto* page = qobject_cast<CMainDlg_UTP*>(window.mainPage());
    ASSERT_NE(page, nullptr);
    // The header and 19 field rows. The loop below relies on this count, so a mismatch stops the
    // test.
    ASSERT_EQ(page->grid()->Rows(), 20);
    // Names and units from the help table.
    EXPECT_EQ(page->grid()->GetCellText(page->rowOf("dlina"), 1), "Длина, м");
    // Column 1 holds the name and column 3 the unit, while the value itself is in column 2.
    EXPECT_EQ(page->grid()->GetCellText(page->rowOf("dlina"), 3), "м");
    EXPECT_EQ(page->grid()->GetCellText(page->rowOf("scher"), 3), "мм");
    for (int row = 1; row < 20; ++row)
        EXPECT_FALSE(page->grid()->GetCellText(row, 1).empty()) << row;
    // The row above stores '*' in key_ut_o; the grid must show its meaning and not the sign.
    EXPECT_EQ(page->grid()->GetCellText(page->rowOf("key_ut_o"), 2), "Закрыто");
    const QImage picture = window.grab().toImage();
    // QImage::save() does not create folders, so without this step the save would fail on a fresh
    // build tree.
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/pipe-section-window.png")));
    // An unpainted window has very few colours. The threshold catches an empty picture without
    // tying the test to fonts or theme.
    EXPECT_GT(distinctColours(picture), 20);
}

TEST_F(PipeWindowPicture, EachTabOfTheSectionWindow) {
    execute(
        {"INSERT INTO [Организация] (nomer_owner, name) VALUES (5, 'Теплосеть')",
         "INSERT INTO [Участок теплопровода] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, diametr, tol, "
         "diametr_usl, dlina, name_typ, name_calctpr, kolwork, kti, dateend, thickizol, k_izol, depth, "
         "tpground, chanwidth, chanheight, f_kol_let, f_elektropotenz, f_nar_korroz, f_doroga, kod_owner, "
         "registr, dateNew) VALUES (1, '1', 'a', ' ', '1', 'b', ' ', 150, 4.5, 150, 250, 'К', 'И', '1', 1.1, "
         "'1987-06-15', 60, 1.2, 1.5, 1.7, 0.9, 0.6, 30, 'О', '2', 'К', 5, 'Р-17', '1990-01-02')"});
    CPagedElementWindow window(*findWindowLayout("CUTP_Main"), &set(), 1);
    window.resize(760, 620);
    window.show();
    settle();
    // File names in tab order. The count check that follows keeps the index within these four
    // names, and a reordered tab would put a picture under the wrong name.
    const char* const names[] = {"main", "construction", "risk-factors", "passport"};
    ASSERT_EQ(window.tabs()->count(), 4);
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    for (int tab = 0; tab < 4; ++tab) {
        window.tabs()->setCurrentIndex(tab);
        // The new page has to be laid out and painted first, or the grab could show it half
        // finished.
        settle();
        const QImage picture = window.grab().toImage();
        EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/pipe-section-%1.png").arg(names[tab])));
        EXPECT_GT(distinctColours(picture), 20) << names[tab];
    }
    auto* construction = window.findChild<CIzolDlg_UTP*>();
    ASSERT_NE(construction, nullptr);
    // Column 2 must show the text for the stored code 'И'.
    EXPECT_EQ(construction->grid()->GetCellText(construction->rowOf("name_calctpr"), 2), "Изоляция");
    auto* passport = window.findChild<CArchivePage*>();
    ASSERT_NE(passport, nullptr);
    // The section stores only owner number 5; the name comes from the organisation row inserted
    // above.
    EXPECT_EQ(passport->grid()->GetCellText(1, 2), "Теплосеть");
}

TEST_F(PipeWindowPicture, TheRoughnessDialogAfterAComputation) {
    CSherDial dialog(SectionValues{100, 100, 0, 0});
    dialog.show();
    settle();
    for (const auto& [id, text] :
         {std::pair{CSherDial::kHead, "21.0792"}, std::pair{CSherDial::kFlow, "100"}}) {
        // Selecting first makes the typed digits replace the present content instead of being
        // added to it.
        dialog.edit(id)->selectAll();
        QTest::keyClicks(dialog.edit(id), QString::fromUtf8(text));
    }
    settle();
    // No button is pressed: typing head and flow alone must bring up the results. Both fields have
    // to be filled before the expected numbers appear.
    EXPECT_EQ(dialog.edit(CSherDial::kRoughness)->text(), QStringLiteral("0.500002"));
    EXPECT_EQ(dialog.edit(CSherDial::kRatio)->text(), QStringLiteral("100"));
    const QImage picture = dialog.grab().toImage();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/roughness-dialog.png")));
    EXPECT_GT(distinctColours(picture), 10);
}

TEST_F(PipeWindowPicture, TheBypassWindowUnderFlowControlAndTheMixingRatioDialog) {
    execute(
        {"INSERT INTO [Байпас] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, sost, uzu_pr, uzu_k, uzu, h, q, "
         "delta_q, standard, diam, dln, scher, sum_m_s) VALUES (1, '1', 'a', 'П', '1', 'b', 'П', 'У', 0, "
         "'1', "
         "'c', 40, 12, 0.5, 'ГОСТ 10704-91', 100, 3, 0.5, 1.5)"});
    // The same window class serves sections and bypasses; the layout name decides which pages it
    // builds.
    CPagedElementWindow window(*findWindowLayout("CBaypasMain"), &set(), 1);
    window.resize(760, 520);
    window.show();
    settle();
    auto* page = qobject_cast<CManDlg_BAYPAS*>(window.mainPage());
    ASSERT_NE(page, nullptr);
    // For this stored row q can be edited and h cannot, so the picture shows one locked and one
    // open row.
    EXPECT_TRUE(page->grid()->IsCellLocked(2, page->rowOf("h")));
    EXPECT_FALSE(page->grid()->IsCellLocked(2, page->rowOf("q")));
    const QImage picture = window.grab().toImage();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/bypass-window.png")));
    EXPECT_GT(distinctColours(picture), 20);

    CUf mixing;
    mixing.show();
    settle();
    // The mode is chosen before typing, so that the two flows are entered into the fields as this
    // mode presents them.
    mixing.setMode(MixingMode::Flows);
    mixing.edit(CUf::kFlow)->selectAll();
    QTest::keyClicks(mixing.edit(CUf::kFlow), QStringLiteral("10"));
    mixing.edit(CUf::kOwnFlow)->selectAll();
    QTest::keyClicks(mixing.edit(CUf::kOwnFlow), QStringLiteral("4"));
    settle();
    const QImage dialog = mixing.grab().toImage();
    EXPECT_TRUE(dialog.save(QStringLiteral(PICTURE_DIR "/mixing-ratio-dialog.png")));
    // The mixing results are not compared with numbers here; the check only tells a painted dialog
    // from a blank one.
    EXPECT_GT(distinctColours(dialog), 10);
}

} // namespace
} // namespace pelta::dialogs::testing
