// The windows of the property pages: their tabs in order, the page a window
// asks for by class, and the row a main page creates for a new element with
// the key the caller receives after every end of the window.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <set>
#include <stdexcept>

#include "data/schemacatalogue.h"
#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/pages/bypasspage.h"
#include "dialogs/pages/declaredpage.h"
#include "dialogs/pages/extrapages.h"
#include "dialogs/pages/heatsourcepages.h"
#include "dialogs/pages/makeupnodepages.h"
#include "dialogs/pages/nodemainpage.h"
#include "dialogs/pages/orificepages.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/pageregistry.h"
#include "dialogs/pages/passportpages.h"
#include "dialogs/pages/pipepages.h"
#include "dialogs/pages/referencepages.h"
#include "dialogs/pages/schemepages.h"
#include "dialogs/pages/stationpages.h"
#include "dialogs/pages/systempages.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "dialogs/pages/valvepages.h"

namespace pelta::dialogs::testing {
namespace {

QStringList tabsOf(const CPagedElementWindow& window) {
    QStringList tabs;
    for (int index = 0; index < window.tabs()->count(); ++index)
        tabs << window.tabs()->tabText(index);
    return tabs;
}

using PagedWindows = PagesTest;

// Builds each window of the layout list on the same database set and compares its tabs, in order,
// and the object names of its pages with the table below.
TEST_F(PagedWindows, EveryWindowShowsItsTabsInOrder) {
    const QStringList main = {"Основные"};
    const QStringList mainPassport = {"Основные", "Архив"};
    const QStringList three = {"Основные", "Дополнительные", "Архив"};
    struct Case {
        const char* windowClass;
        QStringList tabs;
        const char* mainPage; // object name of the main page
        const char* extraPage;
    };
    // One line for each window class. A null extraPage only means that the extra page is not
    // checked for that class.
    const Case cases[] = {
        {"CBaypasMain", mainPassport, "CManDlg_BAYPAS", nullptr},
        {"CUselMain", three, "CMainDlg_USEL", "CDopoln_USEL"},
        {"CZadvMain", three, "CMainDlg_ZADV", "CDopoln_ZADV"},
        {"CZadv2Main", three, "CMainDlg_ZADV2", "CDopoln_ZADV2"},
        {"CDiafrMain", mainPassport, "CMainDlg_DIAFR", nullptr},
        {"CKanalMain", mainPassport, "CMainDlg_KANAL", nullptr},
        {"CElevatorMain", mainPassport, "CMainDlg_ELEVATOR", nullptr},
        {"CFlowMain", mainPassport, "CMainDlg_FLOW", nullptr},
        {"CKaloriferMain", mainPassport, "CMainDlg_KALORIFER", nullptr},
        {"CHeatChangeMain", mainPassport, "CMainDlg_HEATCHANGE", nullptr},
        {"CHeatChangeTrMain", main, "CMainDlg_HEATCHANGETR", nullptr},
        {"CHeatChangePLMain", main, "CMainDlg_HEATCHANGEPL", nullptr},
        {"CUselPodpMain", {"Основные", "Бака аккумулятора"}, "CMainDlg_USELPODP", nullptr},
        {"CUselRashMain", main, "CMainDlg_USELRASH", nullptr},
        {"CKoefVarMain", main, "CMainDlg_KOEFVAR", nullptr},
        {"CUdRashMain", main, "CMainDlg_UDRASH", nullptr},
        {"CExRegionMain", main, "CMainDlg_EXREGION", nullptr},
        {"CCalcShemeMain", main, "CMainDlg_CALCSHEME", nullptr},
        {"CObrkMain", three, "CMainDlg_OBRK", "CDopoln_OBRK"},
        {"CNasstanMain", mainPassport, "CMainDlg_NASSTAN", nullptr},
        {"CRadiatorMain", mainPassport, "CMainDlg_RADIATOR", nullptr},
        {"CUTP_Main", {"Основные", "Конструкция", "Факторы риска", "Архив"}, "CMainDlg_UTP", nullptr},
    };
    // Equal sizes, together with the lookup of each class below, make a layout added without a
    // case fail here.
    ASSERT_EQ(pagedWindowLayouts().size(), std::size(cases));
    for (const Case& c : cases) {
        const WindowLayout* layout = findWindowLayout(c.windowClass);
        ASSERT_NE(layout, nullptr) << c.windowClass;
        // The set is shared by all the windows; each window lives for one pass of the loop.
        CPagedElementWindow window(*layout, &set(), 1);
        EXPECT_EQ(window.objectName(), QString::fromUtf8(c.windowClass));
        EXPECT_EQ(tabsOf(window), c.tabs) << c.windowClass;
        ASSERT_NE(window.mainPage(), nullptr) << c.windowClass;
        EXPECT_EQ(window.mainPage()->objectName(), QString::fromUtf8(c.mainPage)) << c.windowClass;
        if (c.extraPage) {
            ASSERT_NE(window.extraPage(), nullptr);
            EXPECT_EQ(window.extraPage()->objectName(), QString::fromUtf8(c.extraPage));
            EXPECT_NE(qobject_cast<CDeclaredPage*>(window.extraPage()), nullptr) << c.windowClass;
        }
        // The passport page is the kind's own.
        if (window.passportPage()) {
            // The passport page must have the common passport type but carry the object name its
            // layout gives, so a page of another element kind would be noticed.
            EXPECT_NE(qobject_cast<CArchivePage*>(window.passportPage()), nullptr) << c.windowClass;
            EXPECT_EQ(window.passportPage()->objectName(), QString::fromUtf8(layout->passport));
        }
    }
}

// Every declared row names a column of its table in the shipped template.
TEST(PageDeclarations, RowsNameColumnsOfTheirTables) {
    // The declarations are plain data and can be checked without a window or a scheme file, so
    // this test does without the fixture.
    const PageDeclaration declarations[] = {
        CMainDlg_USEL::Declaration(),
        CDopoln_USEL::Declaration(),
        CDopolnValvePage::Declaration("Задвижка"),
        CDopolnValvePage::Declaration("Регулирующая арматура"),
        CDopoln_OBRK::Declaration(),
        CMainDlg_NASSTAN::Declaration(),
        CMainDlg_RADIATOR::Declaration(),
        CMainDlg_UTP::Declaration(),
        CManDlg_BAYPAS::Declaration(),
        CMainDlg_ZADV::Declaration(),
        CMainDlg_ZADV2::Declaration(),
        CMainDlg_OBRK::Declaration(),
        CMainDlg_DIAFR::Declaration(),
        CMainDlg_ELEVATOR::Declaration(),
        CMainDlg_KALORIFER::Declaration(),
        CMainDlg_KANAL::Declaration(),
        CReferencePage::Declaration(CMainDlg_UDRASH::kKind),
        CReferencePage::Declaration(CMainDlg_KOEFVAR::kKind),
        CReferencePage::Declaration(CMainDlg_RASTEMP::kKind),
        CMainDlg_USELPODP::Declaration(),
        CVault_USELPODP::Declaration(),
        CMainDlg_USELRASH::Declaration(),
        CMainDlg_SYSTEMT::Declaration(),
        CMainDlg_CALCSHEME::Declaration(),
        CMainDlg_EXREGION::Declaration(),
        CMainDlg_HEATSOURCE::Declaration(),
    };
    // Rows of the pipe-section page whose columns the template does not have yet.
    // The district's manager has no column of the template either.
    const std::set<std::string> absent = {"Участок теплопровода.magistral", "Участок теплопровода.nach_mag",
                                          "Район эксплуатации.manager"};
    // Each field is looked up in the catalogue of the template's tables. A misspelt name gives a
    // column index below 0 and fails with "table.field" in the message.
    for (const PageDeclaration& page : declarations) {
        const data::TableInfo* table = data::findTable("Основная.mdb", page.table);
        ASSERT_NE(table, nullptr) << page.table;
        for (const DeclaredRow& row : page.rows) {
            if (!absent.count(page.table + "." + row.field))
                EXPECT_GE(table->columnIndex(row.field), 0) << page.table << '.' << row.field;
            // `codes` and `texts` are indexes into the page's lists and must stay below listCount.
            // kSameList in `texts` means that the codes list also gives the texts: with two lists,
            // codes 1 and kSameList, both checks compare 1 with 2 and pass.
            if (row.editor == EditorCombo) {
                EXPECT_LT(row.codes, page.listCount) << row.field;
                EXPECT_LT(row.texts == kSameList ? row.codes : row.texts, page.listCount) << row.field;
            }
        }
        // The flag ties the page to the columns pr1 and pr2, so a table without either of them
        // must not be declared with it.
        if (page.pipeSignTitle) {
            EXPECT_GE(table->columnIndex("pr1"), 0);
            EXPECT_GE(table->columnIndex("pr2"), 0);
        }
    }
}

// The registry keeps one maker for a page class, and the last registration wins. The test replaces
// the page of "CMainDlg_KANAL" twice: first by its own maker, then by an empty one.
TEST_F(PagedWindows, ThePageRegisteredLastMakesTheTab) {
    int made = 0;
    pageRegistry().registerPage("CMainDlg_KANAL", [&made](CDatabaseSet* databases, int& key) {
        ++made;
        // The maker gets the key by reference. Writing 77 over the requested 3 imitates a main
        // page that settles on another row.
        key = 77;
        PageDeclaration declaration;
        declaration.table = "Канал";
        declaration.mainPage = false;
        return std::make_unique<CDeclaredPage>(databases, key, declaration);
    });
    CPagedElementWindow window(*findWindowLayout("CKanalMain"), &set(), 3);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(window.GetResultKey(), 77); // the window takes the key after its main page
    EXPECT_NE(qobject_cast<CDeclaredPage*>(window.mainPage()), nullptr);
    // A window whose page class nobody registers is a fault of the library, not an empty tab.
    pageRegistry().registerPage("CMainDlg_KANAL", {});
    // The exception has to come out of the constructor, so the window is a temporary and no object
    // remains.
    EXPECT_THROW(CPagedElementWindow(*findWindowLayout("CKanalMain"), &set(), 3), std::logic_error);
}

// The commands registered for a window class are on its "Окно" menu and run
// on the window's row.
TEST_F(PagedWindows, TheClassCommandsAreOnTheWindowMenu) {
    // Static, because the command stays registered after the test body ends and its lambda
    // captures nothing.
    static int ranOn = 0;
    // The initialiser of a static runs once in a process, so repeating the test does not add the
    // command a second time.
    static const bool registered = [] {
        addWindowCommand("CKanalMain", QStringLiteral("Команда канала…"),
                         [](QWidget*, const WindowRequest& request) { ranOn = request.key; });
        return true;
    }();
    EXPECT_TRUE(registered);
    CPagedElementWindow window(*findWindowLayout("CKanalMain"), &set(), 3);
    QAction* command = nullptr;
    // The menu holds other actions too, so the command is found by its text. A missing one leaves
    // the pointer null for the ASSERT.
    for (QAction* action : window.windowMenu()->actions())
        if (action->text() == QStringLiteral("Команда канала…"))
            command = action;
    ASSERT_NE(command, nullptr);
    command->trigger();
    // Compared with the window's result key and not with the 3 asked for, because a main page may
    // put the key of a new row in its place.
    EXPECT_EQ(ranOn, window.GetResultKey());
}

// Each case opens the node window with a key, ends it with a code, and checks three things: the
// key handed back, the row the extra page shows, and whether that row is still stored.
TEST_F(PagedWindows, FindOrCreateKeepsTheRowOnlyAfterOkAndReturnsTheNewKeyAlways) {
    struct Case {
        bool filled; // rows 3 and 7 exist
        int key;
        int end;
        int expectedKey;
        bool rowAfter; // the expected key's row exists afterwards
    };
    // A new key is one above the highest: 1 in an empty table, 8 after rows 3 and 7. Key 42 names
    // no row, so it is treated like -1 and also gives 8. Of the four end codes only kEndOk keeps
    // the new row; an existing row, such as 7, stays after a cancel.
    const Case cases[] = {
        {false, -1, kEndOk, 1, true},     {false, -1, kEndCancel, 1, false}, {true, -1, kEndOk, 8, true},
        {true, -1, kEndCancel, 8, false}, {true, 42, kEndOk, 8, true},       {true, 42, kEndTable, 8, false},
        {true, 42, kEndReport, 8, false}, {true, 42, kEndCancel, 8, false},  {true, 3, kEndOk, 3, true},
        {true, 7, kEndCancel, 7, true},
    };
    for (const Case& c : cases) {
        // Emptying the table first makes the cases independent of each other, since a row kept by
        // an earlier OK would shift the next new key.
        execute({"DELETE FROM [Узел]"});
        if (c.filled)
            execute({"INSERT INTO [Узел] (nomer, kod, uzel, pr) VALUES (3, '1', 'a', ' ')",
                     "INSERT INTO [Узел] (nomer, kod, uzel, pr) VALUES (7, '1', 'b', ' ')"});
        const std::string before = dump();
        // Guards the setup. A dump line is the table name followed by the column values, so row 7
        // begins with "Узел|7|".
        ASSERT_EQ(before.find("Узел|7|") != std::string::npos, c.filled);
        int key = c.key;
        // No case expects -100, so the value shows up if the callback never ran.
        int pageKey = -100;
        EXPECT_EQ(show("Узел", key, c.end,
                       [&](CPagedElementWindow& window) {
                           pageKey = qobject_cast<CDeclaredPage*>(window.extraPage())->recordNumber();
                       }),
                  c.end);
        const std::string label = std::to_string(c.key) + " -> " + std::to_string(c.end);
        EXPECT_EQ(key, c.expectedKey) << label;
        EXPECT_EQ(pageKey, c.expectedKey) << label; // the extra page shows the same row
        EXPECT_EQ(stored("Узел", "nomer", c.expectedKey) != "<none>", c.rowAfter) << label;
        // Two situations must leave the whole database as it was: a new row that was taken back,
        // and an existing row that was opened without an edit. Only a new row kept by OK is left
        // out, as with -1 and OK giving 8.
        if (!c.rowAfter || c.key == c.expectedKey) {
            EXPECT_EQ(dump(), before) << label;
        }
    }
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

} // namespace
} // namespace pelta::dialogs::testing
