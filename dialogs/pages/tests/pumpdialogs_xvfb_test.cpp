// The pump catalogue dialog, the characteristic dialog and the pump window's
// motor and coefficient pages on real pixels, over the shipped catalogue.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSet>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/pumpcharacteristicdialog.h"
#include "dialogs/pages/standardpumpdialog.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

using PumpDialogPicture = PagesTest;

// Runs the event loop a fixed ten times, since handling one event can post others, as showing a
// window leads to layout and paint events.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// Renders the widget off its own paint code into a PNG under PICTURE_DIR, which must be a string
// literal because it is joined to "/" at compile time.
void save(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const QImage picture = widget.grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(name)));
    // Guards against a blank render: a window filled with one colour counts 1 and fails, and 21 is
    // the lowest count that passes.
    EXPECT_GT(distinctColours(picture), 20) << name;
}

TEST_F(PumpDialogPicture, CatalogueAndCharacteristicDialogs) {
    CStandard_NASOS catalogue(&set(), "СЭ 800-100");
    catalogue.show();
    settle();
    // The type given to the constructor must come up as the selected entry.
    EXPECT_EQ(catalogue.typeList()->currentText(), "СЭ 800-100");
    save(catalogue, "pump-catalogue-dialog.png");

    PumpCharacteristic input;
    input.type = "СЭ 800-100";
    input.pumps = 2;
    input.speed = 3000;
    input.unregulatedDrive = true;
    input.nominalImpeller = true;
    CNasChar characteristic(&set(), input);
    characteristic.show();
    settle();
    // The numeric speed from the input must reach its edit field as plain text, 3000 becoming
    // "3000".
    EXPECT_EQ(characteristic.edit(CNasChar::kNominalSpeed)->text(), "3000");
    save(characteristic, "pump-characteristic-dialog.png");
}

TEST_F(PumpDialogPicture, MotorAndCoefficientPages) {
    // The row goes in before the window is built, and its nomer 1 matches the number passed to the
    // window below.
    execute(
        {"INSERT INTO [Насосный агрегат] (nomer, tip_el, n_el_nomin, k_el_nomin, r0, r1, r2, r0_z) VALUES "
         "(1, 'АИР80А2', 1.5, 81.3, 125, 0, -1e-05, 120)"});
    registerElementWindows(windowClasses());
    const KindWindowLayout* layout = findKindWindowLayout("CNasosMain");
    CKindElementWindow pump(*layout, layout->kind, &set(), 1);
    pump.resize(640, 420);
    pump.show();
    pump.tabs()->setCurrentIndex(1);
    settle();
    save(pump, "pump-motor-page.png");
    // Tab indexes count from zero, so this is the third page; settling again handles the events of
    // the switch before the grab.
    pump.tabs()->setCurrentIndex(2);
    settle();
    save(pump, "pump-coefficient-page.png");
}

} // namespace
} // namespace pelta::dialogs::testing
