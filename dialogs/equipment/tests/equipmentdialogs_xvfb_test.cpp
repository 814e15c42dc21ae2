// The pipe-section calculators on real pixels: each dialog after a worked
// case, grabbed to a PNG and looked at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/equipment/diameterdialog.h"
#include "dialogs/equipment/heattestdialog.h"
#include "dialogs/equipment/localresistancedialog.h"
#include "dialogs/equipment/resistancecountdialog.h"
#include "dialogs/equipment/resistancedialog.h"
#include "dialogs/equipment/standardtubedialog.h"
#include "dialogs/equipment/tests/heattestfixture.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/tests/gridfixture.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/tests/pipepagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

// Renders each dialog with a worked case filled in and writes the picture to a PNG, checking a few
// shown values on the way. save() lets pending events run through settle(), grabs the widget and
// requires more than a given number of distinct colours, so a blank picture fails. The dialogs
// must be shown and filled before save() is called.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

void save(QWidget& widget, const char* name, int colours) {
    // Layout and repaint requests wait in the event queue; without handling them first the grab
    // could miss the texts just set.
    settle();
    const QImage picture = widget.grab().toImage();
    // QImage::save() does not create folders, so the target folder is made first.
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(name)));
    EXPECT_GT(distinctColours(picture), colours) << name;
}

using EquipmentDialogPictures = PipePagesTest;

TEST_F(EquipmentDialogPictures, TheDiameterResistanceAndStandardPipeDialogs) {
    CUTP_diam_rasch diameter(&set());
    diameter.show();
    diameter.edit(CUTP_diam_rasch::kFlow)->setText(QStringLiteral("10"));
    diameter.edit(CUTP_diam_rasch::kDrop)->setText(QStringLiteral("100"));
    diameter.edit(CUTP_diam_rasch::kRoughness)->setText(QStringLiteral("0.0005"));
    // Checked before the picture is taken, so that it shows a finished calculation and not the
    // error text.
    EXPECT_EQ(diameter.edit(CUTP_diam_rasch::kDiameter)->text(), QStringLiteral("117"));
    save(diameter, "pipe-diameter-dialog.png", 10);

    CUTP_Dav_Resist resistance("0.001");
    resistance.show();
    // With this head and a flow of 2 the picture shows 10 / 2² = 2.5.
    resistance.edit(CUTP_Dav_Resist::kHead)->setText(QStringLiteral("10"));
    resistance.edit(CUTP_Dav_Resist::kFlow)->setText(QStringLiteral("2"));
    save(resistance, "pipe-resistance-dialog.png", 10);

    CUTP_Tube_Sandard tube(&set(), "ГОСТ А", "100");
    tube.show();
    save(tube, "standard-pipe-dialog.png", 10);
}

TEST_F(EquipmentDialogPictures, TheLocalResistanceDialogWithTwoInstalledRows) {
    // Both rows belong to the same section and are inserted before the dialog reads them. Each sum
    // is value times count, 0.5·3 = 1.5 and 0.25·2 = 0.5, which gives the 2 expected below.
    execute(
        {"INSERT INTO [Местные сопротивления участка трубопровода] (kod1, uzel1, pr1, kod2, uzel2, pr2, "
         "name_mest, s_mest, k_mest, sum_mest) VALUES ('1', 'a', ' ', '1', 'b', ' ', 'Внезапное расширение', "
         "0.5, 3, 1.5)",
         "INSERT INTO [Местные сопротивления участка трубопровода] (kod1, uzel1, pr1, kod2, uzel2, pr2, "
         "name_mest, s_mest, k_mest, sum_mest) VALUES ('1', 'a', ' ', '1', 'b', ' ', 'Задвижка открытая', "
         "0.25, 2, 0.5)"});
    // Declared before the dialog, which is given a pointer to its page, so the window is destroyed
    // after it.
    CPagedElementWindow section(*findWindowLayout("CUTP_Main"), &set(), 1);
    CUTP_MSoprot dialog(&set(), qobject_cast<CPageDialog*>(section.mainPage()));
    dialog.show();
    // The heading and the two inserted rows.
    EXPECT_EQ(dialog.installed()->Rows(), 3);
    EXPECT_EQ(dialog.sumEdit()->text(), QStringLiteral("2"));
    save(dialog, "local-resistance-dialog.png", 10);

    CUTP_MSoprAdd add("Грязевик", "4", "10", "", "");
    add.show();
    add.edit(CUTP_MSoprAdd::kCount)->setText(QStringLiteral("2"));
    save(add, "local-resistance-count-dialog.png", 10);
}

using HeatTestPicture = HeatTestTables;

TEST_F(HeatTestPicture, TheThermalTestDialogAboveGround) {
    // Must come before the dialog: a QWidget cannot be constructed without a QApplication.
    gridApplication();
    CKti dialog(nullptr, nullptr, 1000, 150, 150, 5, 1995, "Надземная", false, -10, 3, 48.75, 65, 2.5, 1.2,
                75, 50);
    dialog.show();
    // The exact factor is 2.5: the supply pipe cools 1.3·1000·37.5·10⁻³ / 48.75 = 1 °C per unit
    // and 2.5 °C were measured. The search stops close to it, and the text shows that last
    // midpoint.
    EXPECT_EQ(dialog.edit(CKti::kAboveSupply)->text(), QStringLiteral("2.50001")); // the bisection, "%g"
    save(dialog, "thermal-test-dialog.png", 10);
}

} // namespace
} // namespace pelta::dialogs::testing
