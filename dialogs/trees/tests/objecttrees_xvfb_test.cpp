// The window of objects not drawn on the map and the pump's window on real
// pixels, grabbed to PNG.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "dialogs/trees/objecttrees.h"
#include "dialogs/trees/treepages.h"

namespace pelta::dialogs::testing {
namespace {

using TreePictures = PagesTest;

void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

QImage grabTo(QWidget& window, const char* name) {
    const QImage picture = window.grab().toImage();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(name)));
    return picture;
}

TEST_F(TreePictures, TheWindowOfObjectsNotOnTheMapShowsItsTrees) {
    execute({"DELETE FROM [Система теплоснабжения]", "DELETE FROM [Организация]",
             "INSERT INTO [Система теплоснабжения] (nomer_sys, name_sys) VALUES (1, 'Городская система')",
             "INSERT INTO [Система теплоснабжения] (nomer_sys, name_sys) VALUES (2, 'Заречная система')",
             "INSERT INTO [Организация] (nomer_owner, name) VALUES (1, 'Теплосеть')",
             "INSERT INTO [Организация] (nomer_owner, name) VALUES (2, 'Водоканал')"});
    UnvisualStandInWindow window(&set(), 0);
    window.resize(CMainPageDialog::templateSize());
    window.show();
    CNodesTree& tree = *window.systemPage()->GetTree();
    tree.topLevelItem(0)->setExpanded(true);
    tree.setCurrentItem(tree.topLevelItem(0)->child(1));
    settle();
    EXPECT_TRUE(tree.isVisible());
    EXPECT_GT(tree.width(), 200);
    const QImage picture = grabTo(window, "unvisual-window.png");
    // The tree's own background shows.
    const QPoint inside = tree.mapTo(&window, QPoint(tree.width() - 20, tree.height() - 20));
    EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()), QColor(0xC8, 0xB8, 0x9F));
    window.tabs()->setCurrentIndex(1);
    window.ownerPage()->GetTree()->topLevelItem(0)->setExpanded(true);
    settle();
    grabTo(window, "unvisual-window-owners.png");
}

TEST_F(TreePictures, ThePumpWindowShowsItsFourTabs) {
    execute({"INSERT INTO [Насосный агрегат] (nomer, kod_p, uzel_p, pr_p) VALUES (1, '1', 'Н1', ' ')"});
    CKindElementWindow window(*findKindWindowLayout("CNasosMain"), "Насосный агрегат", &set(), 1);
    window.show();
    settle();
    ASSERT_EQ(window.tabs()->count(), 4);
    EXPECT_EQ(window.tabs()->tabText(3), "Архив");
    grabTo(window, "pump-window.png");
}

} // namespace
} // namespace pelta::dialogs::testing
