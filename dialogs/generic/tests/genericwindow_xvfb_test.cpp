// The window of a kind with a form description of two tabs, each tab
// grabbed to a picture on an X server.

#include "dialogs/generic/genericwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/generic/generictablepage.h"

namespace pelta::dialogs::generic {
namespace {

namespace stdfs = std::filesystem;

// Writes a one-row scheme database and a tab description beside it, opens the window on that row
// and checks the tab titles and two texts of the described tab. It then brings each tab to the
// front and saves it as a picture. The steps depend on their order: the files must exist before
// the database set and the window are made, and the window is closed before the transaction is
// rolled back.
TEST(GenericWindowPictures, TwoTabsOfAFormDescription) {
    // QApplication keeps references to argc and argv, so both are static and outlive it; argc must
    // be at least 1.
    static int argc = 1;
    static char name[] = "dialogs_generic_xvfb_tests";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const stdfs::path base = stdfs::path(testing::privateHome()) / "pictures";
    stdfs::create_directories(base / "tabs");
    const std::string scheme = (base / "scheme.mdb").string();
    testing::makeDatabase(
        scheme, {"CREATE TABLE [Компенсатор] (nomer LONG, kod1 TEXT(5), pr1 TEXT(1), "
                 "name_typ TEXT(10), sost TEXT(1), diametr DOUBLE, dzeta DOUBLE, "
                 "datenew DATETIME, registr TEXT(50))",
                 "INSERT INTO [Компенсатор] VALUES (3, \"01\", \"П\", \"С\", \"*\", 0.219, 0.5, "
                 "#6/15/2019#, \"К-17\")",
                 "CREATE TABLE [Узел] (nomer LONG, kod TEXT(5))", "INSERT INTO [Узел] VALUES (1, \"01\")"});
    // The file carries the table's name and lies in the tabs folder under the base path given to
    // Open. An unindented line starts a tab, an indented one names a column, and Combo is followed
    // by pairs of stored code and shown text. The temporary stream closes at the end of this
    // statement, so the file is complete before the window is built.
    std::ofstream(base / "tabs" / "Компенсатор.txt")
        << "Основные\n"
           " name_typ  Combo  С  сальниковый  П  П-образный  Л  линзовый\n"
           " sost  Combo  @  Открыто  *  Закрыто\n"
           " diametr\n"
           " dzeta  Dialog_Call\n"
           " datenew\n"
           "Все поля\n";
    CDatabaseSet databases;
    databases.Open("Компенсатор", base.string() + "/", scheme);
    databases.BeginTrans();
    CAny2Main window("Компенсатор", &databases, 3);
    window.resize(760, 420);
    window.show();
    QApplication::processEvents();
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pages"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Основные"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Все поля"));
    auto* described = qobject_cast<CMainDlg_ANY2*>(pages->widget(0));
    ASSERT_NE(described, nullptr);
    // Row 0 is the header, so rows 1 and 2 are name_typ and sost in the order of the description.
    // The stored С is shown as its paired text, and the stored * as Закрыто.
    EXPECT_EQ(described->grid()->GetCellText(1, CEditGrid::kValueColumn), "сальниковый");
    EXPECT_EQ(described->grid()->GetCellText(2, CEditGrid::kValueColumn), "Закрыто");
    stdfs::create_directories(PICTURE_DIR);
    const char* names[] = {"strova-generic-described.png", "strova-generic-plain.png"};
    for (int tab = 0; tab < 2; ++tab) {
        pages->setCurrentIndex(tab);
        // Lets Qt handle the pending layout and paint events of the newly selected tab before it
        // is grabbed.
        QApplication::processEvents();
        const QImage picture = window.grab().toImage();
        EXPECT_FALSE(picture.isNull());
        picture.save(QString::fromStdString(std::string(PICTURE_DIR) + "/" + names[tab]));
    }
    window.close();
    databases.Rollback();
}

} // namespace
} // namespace pelta::dialogs::generic
