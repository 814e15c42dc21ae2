// The windows of the reference rows, of the make-up node and of the generic
// object page on real pixels, grabbed to PNG.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/elementkinds.h"
#include "dialogs/pages/declaredpage.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

using ReferenceWindowPictures = PagesTest;

// Windows are built over rows the tests insert, shown, given time to paint and grabbed to PNG. The
// event loop is not running in these tests, so settle passes the pending events by hand, and it
// has to come after show or a tab change and before grabTo. Captions and tabs are checked as text,
// while the picture is only checked for having enough colours.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

QImage grabTo(QWidget& window, const char* name) {
    const QImage picture = window.grab().toImage();
    // The folder is made first because saving an image does not create it; an existing folder is
    // no error. PICTURE_DIR must be a string literal macro, as it is joined to "/" at compile
    // time.
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(name)));
    return picture;
}

TEST_F(ReferenceWindowPictures, ConsumptionAndMakeUpWindowsShowTheirRows) {
    execute(
        {"INSERT INTO [Удельные расходы] (nomer, kodur, otoplz, ventil) VALUES (9, 'У1', 21.5, 3.2)",
         "INSERT INTO [Узел подпитки] (nomer, kod, uzel, pr, diam, prz_r) VALUES (1, '1', 'A5', 'П', 6.5, "
         "'З')"});
    CPagedElementWindow consumption(*findWindowLayout("CUdRashMain"), &set(), 9);
    consumption.show();
    settle();
    EXPECT_EQ(consumption.windowTitle(), "Удельные расходы ( У1 ) : Свойства");
    // A blank or unpainted window would have few colours; more than 20 means that text and
    // controls were drawn.
    EXPECT_GT(distinctColours(grabTo(consumption, "consumption-window.png")), 20);

    CPagedElementWindow makeUp(*findWindowLayout("CUselPodpMain"), &set(), 1);
    makeUp.show();
    // The second tab is chosen before settle, so the picture shows the tank page and not the first
    // one.
    makeUp.tabs()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(makeUp.tabs()->tabText(1), "Бака аккумулятора");
    EXPECT_GT(distinctColours(grabTo(makeUp, "makeup-node-tank.png")), 20);
}

TEST_F(ReferenceWindowPictures, DesignTemperaturesAndTheGenericObjectPage) {
    registerElementWindows(windowClasses());
    execute({"INSERT INTO [Расчетные температуры] (nomer, kodtr, Tx, Tn_r) VALUES (9, 'Т1', 5, -26)",
             "INSERT INTO [Организация] (nomer_owner, name, tip_owner) VALUES (9, 'Теплосеть', 'ЭН')"});
    CKindElementWindow temperatures(*findKindWindowLayout("CRasTempMain"), "Расчетные температуры", &set(),
                                    9);
    temperatures.show();
    settle();
    EXPECT_GT(distinctColours(grabTo(temperatures, "design-temperatures.png")), 20);

    CKindElementWindow owner(*findKindWindowLayout(kGenericWindow), "Организация", &set(), 9);
    owner.resize(owner.width() + 200, owner.height());
    owner.show();
    settle();
    // The generic layout gives a single tab, and the caption is the kind's name alone, without a
    // code.
    ASSERT_EQ(owner.tabs()->count(), 1);
    EXPECT_EQ(owner.windowTitle(), "Организация");
    EXPECT_GT(distinctColours(grabTo(owner, "generic-object-page.png")), 20);
}

} // namespace
} // namespace pelta::dialogs::testing
