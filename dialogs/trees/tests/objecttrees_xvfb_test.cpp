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

// Ten passes rather than one, because handling one event can post others, such as a layout change
// that asks for a repaint. A grab taken after a single pass could show the window half laid out.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// Renders the widget itself, so nothing else on the screen gets into the picture. The image is in
// device pixels, so callers must scale widget coordinates before reading a pixel. A failed save is
// only an EXPECT: the caller still gets the image and can go on with its checks.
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
    CUnvisualMain window(&set(), 0);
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
    // mapTo gives logical coordinates, so the point is scaled to the picture: at a ratio of 2,
    // (300, 200) is read at (600, 400). It lies 20 pixels in from the tree's bottom right corner,
    // well away from the few rows at the top.
    EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()), QColor(0xC8, 0xB8, 0x9F));
    // CUnvisualMain adds the pages for systems, nodes and consumption first, so index 3 is the
    // owner page.
    window.tabs()->setCurrentIndex(3);
    window.ownerPage()->GetTree()->topLevelItem(0)->setExpanded(true);
    settle();
    grabTo(window, "unvisual-window-owners.png");
}

TEST_F(TreePictures, TheNodesTabShowsBothLevelsWithTheirRowsAndIcons) {
    // Two rows in each table, because the loop below looks at child(0) and child(1) of both levels
    // and stops at a null item.
    execute({"INSERT INTO [Узел с заданным напором] (nomer, kod, uzel) VALUES (1, '1', 'Котельная')",
             "INSERT INTO [Узел с заданным напором] (nomer, kod, uzel) VALUES (2, '2', 'ЦТП-4')",
             "INSERT INTO [Узел подпитки] (nomer, kod, uzel) VALUES (1, '1', 'A5')",
             "INSERT INTO [Узел подпитки] (nomer, kod, uzel) VALUES (2, '1', 'Б12')"});
    CUnvisualMain window(&set(), 0);
    window.resize(CMainPageDialog::templateSize());
    window.show();
    window.tabs()->setCurrentIndex(1);
    EXPECT_EQ(window.tabs()->tabText(1), "Узлов");
    CNodesTree& tree = *window.nodesPage()->GetTree();
    // Both levels open at once: the tree itself keeps one branch open at a time.
    tree.blockSignals(true);
    tree.topLevelItem(0)->setExpanded(true);
    tree.topLevelItem(1)->setExpanded(true);
    // Signals are restored before the current item changes, so whatever listens to the selection
    // still hears of it.
    tree.blockSignals(false);
    tree.setCurrentItem(tree.topLevelItem(1)->child(0));
    settle();
    ASSERT_TRUE(tree.isVisible());
    const QImage picture = grabTo(window, "unvisual-window-nodes.png");
    EXPECT_GT(distinctColours(picture), 20);
    // Every item has its icon, and each level's rows show their level's picture.
    const QColor background(0xC8, 0xB8, 0x9F);
    for (QTreeWidgetItem* level : {tree.topLevelItem(0), tree.topLevelItem(1)}) {
        for (QTreeWidgetItem* item : {level, level->child(0), level->child(1)}) {
            ASSERT_NE(item, nullptr);
            // An item inside a closed branch has no valid rectangle, which is why both levels had
            // to be open before the grab.
            const QRect rect = tree.visualItemRect(item);
            ASSERT_TRUE(rect.isValid()) << item->text(0).toStdString();
            const QImage icon = item->icon(0).pixmap(16, 16).toImage();
            // A blank or evenly filled icon would give a single colour, so more than two means
            // that a picture was drawn.
            EXPECT_GT(distinctColours(icon), 2) << item->text(0).toStdString();
        }
    }
    EXPECT_NE(tree.topLevelItem(0)->child(0)->icon(0).pixmap(16, 16).toImage(),
              tree.topLevelItem(1)->child(0)->icon(0).pixmap(16, 16).toImage());
    // The first row's icon shows on the picture, not the tree's background.
    const QRect first = tree.visualItemRect(tree.topLevelItem(0)->child(0));
    int coloured = 0;
    // Walks along the middle of the row from its left edge. The rectangle is in viewport
    // coordinates, so the mapping starts from the viewport and not from the tree. Counting over a
    // stretch, instead of testing one point, allows for icon pixels that let the background
    // through.
    for (int x = first.left(); x < first.left() + 60; ++x) {
        const QPoint at = tree.viewport()->mapTo(&window, QPoint(x, first.center().y()));
        if (picture.pixelColor(at * picture.devicePixelRatio()) != background)
            ++coloured;
    }
    EXPECT_GT(coloured, 4);
    (void)background;
}

TEST_F(TreePictures, ThePumpWindowShowsItsFourTabs) {
    execute({"INSERT INTO [Насосный агрегат] (nomer, kod_p, uzel_p, pr_p) VALUES (1, '1', 'Н1', ' ')"});
    CKindElementWindow window(*findKindWindowLayout("CNasosMain"), "Насосный агрегат", &set(), 1);
    window.show();
    settle();
    // An ASSERT, since the caption at index 3 means something only when there are four tabs.
    ASSERT_EQ(window.tabs()->count(), 4);
    EXPECT_EQ(window.tabs()->tabText(3), "Архив");
    grabTo(window, "pump-window.png");
}

} // namespace
} // namespace pelta::dialogs::testing
