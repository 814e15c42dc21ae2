// The node window on the demo network, on real pixels: grabbed to a PNG,
// with its three tabs and a filled grid.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <filesystem>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/pages/declaredpage.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::dialogs::testing {
namespace {

namespace stdfs = std::filesystem;

using NodeWindowPicture = PagesTest;

// Opens the window on the first named node of a private copy of the demo database, checks the tabs
// and some cells, then saves a picture of the first and the second tab.
TEST_F(NodeWindowPicture, TheDemoNodeWindowShowsThreeTabsAndAFilledGrid) {
    const std::string demo = folder_ + "/demo.mdb";
    stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / "demo.mdb", demo);
    // The copy can take over a read-only mode from the program folder, and the window set needs to
    // write to the file.
    stdfs::permissions(demo, stdfs::perms::owner_write, stdfs::perm_options::add);
    int key = 0;
    std::string uzel;
    {
        // The block ends the recordset and the connection before the window set opens the same
        // file.
        dao::Database db;
        db.open(demo);
        dao::Recordset rs(db);
        // Nodes without a name are skipped, so that the comparison with the `uzel` cell below is
        // made on real text.
        rs.open("SELECT nomer, uzel FROM [Узел] WHERE uzel <> '' ORDER BY nomer");
        ASSERT_FALSE(rs.isEOF());
        key = static_cast<int>(rs.value(0).toLong());
        uzel = rs.value(1).toText();
    }
    setLibraryPaths("Узел", base_, demo);
    CDatabaseSet databases;
    databases.Open("Узел", base_, demo);
    CPagedElementWindow window(*findWindowLayout("CUselMain"), &databases, key);
    window.show();
    // show() only queues the layout and paint work, and handling one event can queue others. A few
    // rounds let them run before the cells are read and the window is grabbed.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    // An ASSERT, because the lines below use tab 1 and would mean nothing with fewer tabs.
    ASSERT_EQ(window.tabs()->count(), 3);
    EXPECT_EQ(window.tabs()->tabText(1), QStringLiteral("Дополнительные"));
    auto* page = qobject_cast<CDeclaredPage*>(window.mainPage());
    ASSERT_NE(page, nullptr);
    // Column 2 holds the value of a row and column 1 its caption; rowOf turns the field name into
    // the grid row.
    EXPECT_EQ(page->grid()->GetCellText(page->rowOf("uzel"), 2), uzel);
    EXPECT_FALSE(page->grid()->GetCellText(page->rowOf("kod"), 2).empty());
    EXPECT_FALSE(page->grid()->GetCellText(page->rowOf("h"), 1).empty()); // caption from the help table

    const QImage picture = window.grab().toImage();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/node-window.png")));
    // A window that painted nothing has only a few colours, so more than 20 among the sampled
    // pixels shows that there is real content.
    EXPECT_GT(distinctColours(picture), 20);
    // The second page becomes visible only now and needs its own rounds of events before the next
    // grab.
    window.tabs()->setCurrentIndex(1);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(window.grab().toImage().save(QStringLiteral(PICTURE_DIR "/node-window-extra.png")));
    databases.Close();
}

// The other windows of these pages on the demo network, each on its first
// row (a new one where the demo has none), the page of the given tab shown.
TEST_F(NodeWindowPicture, TheOtherPagesOnTheDemoNetwork) {
    // The folder carries the name of the running test, so this copy does not collide with the one
    // the test above makes.
    const std::string demo = folder_ + "/demo.mdb";
    stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / "demo.mdb", demo);
    stdfs::permissions(demo, stdfs::perms::owner_write, stdfs::perm_options::add);
    setLibraryPaths("Узел", base_, demo);
    CDatabaseSet databases;
    databases.Open("Узел", base_, demo);
    // `tab` is 0 for the main page and 1 for the page after it.
    const struct {
        const char* windowClass;
        const char* table;
        int tab;
        const char* picture;
    } cases[] = {
        {"CNasstanMain", "Насосная станция", 0, "pumping-station-window.png"},
        {"CRadiatorMain", "Радиаторы системы отопления", 0, "radiator-window.png"},
        {"CZadvMain", "Задвижка", 1, "gate-valve-extra.png"},
        {"CObrkMain", "Обратный клапан", 1, "check-valve-extra.png"},
    };
    for (const auto& c : cases) {
        // -1 asks the window for a new row and stays in place when the table is empty; otherwise
        // the lowest nomer replaces it.
        int key = -1;
        {
            dao::Database db;
            db.open(demo);
            dao::Recordset rs(db);
            rs.open(std::string("SELECT nomer FROM [") + c.table + "] ORDER BY nomer");
            if (!rs.isEOF())
                key = static_cast<int>(rs.value(0).toLong());
        }
        CPagedElementWindow window(*findWindowLayout(c.windowClass), &databases, key);
        window.show();
        window.tabs()->setCurrentIndex(c.tab);
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        // The page is taken from the current tab and not from mainPage(), because for tab 1 it is
        // another page.
        auto* page = qobject_cast<CDeclaredPage*>(window.tabs()->currentWidget());
        ASSERT_NE(page, nullptr) << c.windowClass;
        // Row 0 is the heading, so Rows() - 1 is the last row. A field name there means that the
        // grid was filled to its end.
        EXPECT_FALSE(page->grid()->GetCellFieldName(2, page->grid()->Rows() - 1).empty()) << c.windowClass;
        const QImage picture = window.grab().toImage();
        EXPECT_GT(distinctColours(picture), 20) << c.windowClass;
        EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(c.picture)));
    }
    databases.Close();
}

} // namespace
} // namespace pelta::dialogs::testing
