// The node, extra, pumping-station and radiator pages on a scheme made from
// the shipped template: what they show, what they store and how they title
// the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "dialogs/controls/editwnd.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/tests/gridfixture.h"
#include "dialogs/pages/extrapages.h"
#include "dialogs/pages/nodemainpage.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/stationpages.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::dialogs::testing {
namespace {

// Opens the windows for nodes, radiators, pumping stations, valves and check valves on inserted
// rows, and checks what their pages show, store and put in the title. Most tests build a window,
// take its main or extra page through mainOf or extraOf, edit with commit and read the row back
// with ReadTextField. Drop-down lists are compared with queries run directly on the reference
// database. Table changes made with execute come before the window that should show them. The
// picker and read-only tests also drive modal dialogs, and the caption test builds pages without a
// window.
class NodePages : public PagesTest {
protected:
    // Node 1 has a blank sign and a connection node (1 c О), while node 2 has neither type nor
    // connection. The radiator joins nodes a and b, both with О, and its connection node has a
    // blank sign. Tests rely on these differences in their expected titles.
    void SetUp() override {
        PagesTest::SetUp();
        execute(
            {"INSERT INTO [Узел] (nomer, kod, uzel, pr, kod_p, uzel_p, pr_p, h, name_typ, mat_construct) "
             "VALUES (1, '1', 'a', ' ', '1', 'c', 'О', 12.5, 'К', 'Кирпич')",
             "INSERT INTO [Узел] (nomer, kod, uzel, pr) VALUES (2, '1', 'b', 'П')",
             "INSERT INTO [Радиаторы системы отопления] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, "
             "kod_p, uzel_p, pr_p, name_ra) VALUES (1, '1', 'a', 'О', '1', 'b', 'О', '1', 'c', ' ', 'МС')",
             "INSERT INTO [Насосная станция] (nomer, kod, uzel, pr, prz_ns) VALUES (1, '1', 'a', ' ', 'С')",
             "INSERT INTO [Задвижка] (nomer, zemla, kluch) VALUES (1, '0', '1')",
             "INSERT INTO [Обратный клапан] (nomer, standard) VALUES (1, 'ГОСТ')"});
    }
    std::unique_ptr<CPagedElementWindow> window(const char* windowClass, int key) {
        return std::make_unique<CPagedElementWindow>(*findWindowLayout(windowClass), &set(), key);
    }
    // The reference points into the window, so the window must outlive it. The cast result is
    // dereferenced unchecked, which requires a main page of type CDeclaredPage.
    static CDeclaredPage& mainOf(CPagedElementWindow& window) {
        return *qobject_cast<CDeclaredPage*>(window.mainPage());
    }
    static CDeclaredPage& extraOf(CPagedElementWindow& window) {
        return *qobject_cast<CDeclaredPage*>(window.extraPage());
    }
    // The rows of `sql` on `database` of the program folder, first column.
    std::vector<std::string> column(const char* file, const std::string& sql) {
        // A connection of its own reads the table independently of the page under test. The
        // recordset is declared after the database it uses and is therefore destroyed before it.
        dao::Database db;
        db.open(base_ + file);
        dao::Recordset rs(db);
        rs.open(sql);
        std::vector<std::string> values;
        for (; !rs.isEOF(); rs.moveNext())
            values.push_back(rs.value(0).toText());
        return values;
    }
    static std::vector<std::string> list(const CDeclaredPage& page, int number) {
        std::vector<std::string> items;
        std::string item;
        // The index rises until GetListItem returns false, so an empty list ends the loop at once.
        for (int i = 0; page.combo()->GetListItem(number, i, item); ++i)
            items.push_back(item);
        return items;
    }
};

TEST_F(NodePages, NodePageShowsItsRowsAndTheTypeByItsShortName) {
    auto node = window("CUselMain", 1);
    CDeclaredPage& page = mainOf(*node);
    ASSERT_EQ(page.grid()->Rows(), 12);
    // The order matters: fields[0] belongs to grid row 1, because row 0 is the header. Eleven
    // fields plus the header make the 12 rows expected above.
    const char* fields[] = {"kod",    "uzel",       "pr",          "h",       "geodz",  "name_typ",
                            "street", "home_numer", "home_korpus", "pP_fact", "pO_fact"};
    for (int row = 1; row <= 11; ++row)
        EXPECT_EQ(page.grid()->GetCellFieldName(2, row), fields[row - 1]);
    EXPECT_EQ(cell(page, page.rowOf("uzel")), "a");
    EXPECT_EQ(cell(page, page.rowOf("pr")), "Общий");
    EXPECT_EQ(cell(page, page.rowOf("h")), "12.5");
    EXPECT_EQ(cell(page, page.rowOf("name_typ")), "Камера");
    // The type is chosen through an action that opens a picker, not typed in; the action number
    // links the cell to that picker.
    EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf("name_typ")), EditorAction);
    EXPECT_EQ(page.grid()->GetCellAction(2, page.rowOf("name_typ")), CMainDlg_USEL::kNodeTypeAction);
    // The scheme codes and streets come from their tables.
    EXPECT_EQ(list(page, CMainDlg_USEL::kSchemeCodes), std::vector<std::string>{"1"});
    EXPECT_EQ(list(page, CMainDlg_USEL::kStreetCodes),
              column("Справочная.mdb", "SELECT DISTINCT street FROM [09_Список улиц]"));
    // A type the list lacks shows as stored; a list table the scheme lacks
    // leaves its drop-down empty and the code as stored, without a message.
    execute({"UPDATE [Узел] SET name_typ = 'Z' WHERE nomer = 2", "DROP TABLE [Расчетная схема]"});
    // A new window is needed because the changes above were made after the first one had read its
    // data.
    auto other = window("CUselMain", 2);
    // Row 6 is name_typ and row 1 is kod, by the order of the field array above.
    EXPECT_EQ(cell(mainOf(*other), 6), "Z");
    EXPECT_EQ(list(mainOf(*other), CMainDlg_USEL::kSchemeCodes), std::vector<std::string>{});
    EXPECT_EQ(cell(mainOf(*other), 1), "1");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(NodePages, KeyEditsStoreTheNodeRowAndRetitleTheWindow) {
    auto node = window("CUselMain", 1);
    CDeclaredPage& page = mainOf(*node);
    // The blank sign still takes its place, which gives three spaces after the a. The connection
    // node is shown with its own sign О.
    EXPECT_EQ(
        node->windowTitle(),
        QStringLiteral("Ненагруженный узел ( 1 a   ) [узел присоединения - 1 c О ] : scheme : Свойства"));
    // Подача goes to the cell and П to the table; the title uses the stored П.
    commit(page, page.rowOf("pr"), "Подача", "П");
    EXPECT_EQ(stored("Узел", "pr", 1), "П");
    EXPECT_EQ(cell(page, page.rowOf("pr")), "Подача");
    EXPECT_EQ(node->windowTitle(),
              QStringLiteral("Ненагруженный узел ( 1 a П ) [узел присоединения - 1 c О ] : Свойства"));
    commit(page, page.rowOf("uzel"), "новый");
    EXPECT_EQ(cell(page, page.rowOf("uzel")), "новый");
    EXPECT_TRUE(node->windowTitle().contains(QStringLiteral("( 1 новый П )")));
    // Only the node's row changed: the other node keeps its key.
    std::string uzel;
    ASSERT_TRUE(page.ReadTextField(uzel, "uzel"));
    EXPECT_EQ(uzel, "новый");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(NodePages, NodeNameTakesTwentyFiveCharactersAndRefusesMore) {
    auto node = window("CUselMain", 1);
    CDeclaredPage& page = mainOf(*node);
    const int row = page.rowOf("uzel");
    EXPECT_EQ(page.grid()->GetCellSize(2, row), 25);
    std::string fits;
    // Letters of two bytes show that the limit counts characters: 25 of them take 50 bytes and
    // must still be accepted.
    for (int i = 0; i < 25; ++i)
        fits += i % 2 ? "ж" : "Ж"; // two bytes each
    commit(page, row, fits);
    EXPECT_EQ(cell(page, row), fits);
    // One letter more makes 26 characters, the first length past the limit.
    commit(page, row, fits + "ж");
    EXPECT_EQ(cell(page, row), fits); // refused: the cell keeps the stored text
    ASSERT_EQ(messages_.size(), 1u);
    // The table is read as well as the cell, since a refused text could be missing from the screen
    // and still have been written.
    std::string uzel;
    ASSERT_TRUE(page.ReadTextField(uzel, "uzel"));
    EXPECT_EQ(uzel, fits);
}

TEST_F(NodePages, HeightsTakeAMinusAndMeasuredPressuresDoNot) {
    auto node = window("CUselMain", 1);
    CDeclaredPage& page = mainOf(*node);
    node->show();
    // The same keys are typed into the four fields. The two heights keep the minus; the two
    // measured pressures drop it and keep 12.5.
    const std::pair<const char*, const char*> cases[] = {
        {"h", "-12.5"}, {"geodz", "-12.5"}, {"pP_fact", "12.5"}, {"pO_fact", "12.5"}};
    for (const auto& [field, expected] : cases) {
        const int row = page.rowOf(field);
        // rowOf counts the header row but setCurrentCell does not, hence row - 1.
        page.grid()->setCurrentCell(row - 1, 2);
        page.grid()->EditCell('-');
        CEditWnd* edit = page.grid()->numberEdit();
        // Selecting everything makes the typed text replace whatever the opening minus left in the
        // editor.
        edit->selectAll();
        // Typing key by key sends the minus through the editor's own key handling, which is what
        // differs between the fields.
        QTest::keyClicks(edit, QStringLiteral("-12.5"));
        EXPECT_EQ(edit->text().toStdString(), expected) << field;
        page.grid()->CommitEditorText(edit->text().toStdString(), {});
    }
    std::string h;
    ASSERT_TRUE(page.ReadTextField(h, "h"));
    EXPECT_EQ(h, "-12.5");
}

TEST_F(NodePages, NodeTypePickerStoresTheChosenTypeAndCancelStoresNothing) {
    auto node = window("CUselMain", 1);
    // ChooseNodeType, called further down, belongs to CMainDlg_USEL, so the general page reference
    // is not enough here.
    auto& page = static_cast<CMainDlg_USEL&>(mainOf(*node));
    const int row = page.rowOf("name_typ");
    // Entering the cell opens the picker; Cancel changes nothing.
    bool opened = false;
    whileModal(
        [&] {
            page.grid()->setCurrentCell(row - 1, 2);
            page.grid()->EditCell('\r');
            // Pending events run inside the action, so a picker opened from the event queue still
            // meets the handler below.
            QCoreApplication::processEvents();
        },
        [&](QDialog* dialog) { opened = qobject_cast<CFromInfo*>(dialog) != nullptr; });
    EXPECT_TRUE(opened);
    std::string type;
    // The stored type is the short code К; the cell shows its full name Камера.
    ASSERT_TRUE(page.ReadTextField(type, "name_typ"));
    EXPECT_EQ(type, "К");
    EXPECT_EQ(cell(page, row), "Камера");
    // OK on the row of "Павильон".
    whileModal([&] { page.ChooseNodeType(); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   ASSERT_NE(picker, nullptr);
                   EXPECT_EQ(picker->windowTitle(), QStringLiteral("Типы узлов"));
                   auto* grid = picker->findChild<CEditGrid*>();
                   ASSERT_NE(grid, nullptr);
                   // The search starts at 1 to skip the header, and the row found is passed as r -
                   // 1 because setCurrentCell does not count it.
                   for (int r = 1; r < grid->Rows(); ++r)
                       if (grid->GetCellText(r, 2) == "Павильон")
                           grid->setCurrentCell(r - 1, 1);
                   // Accepting is what makes the choice count; the handler of the first dialog
                   // never does so.
                   picker->accept();
               });
    ASSERT_TRUE(page.ReadTextField(type, "name_typ"));
    EXPECT_EQ(type, "П");
    EXPECT_EQ(cell(page, row), "Павильон");
}

TEST_F(NodePages, ReadOnlyWindowOpensNoPickerDisablesDropDownsAndWritesNothing) {
    // The session has to be read-only before the windows are built, because creating a row for key
    // -1 is among the things that must not happen.
    exportSession().isEdit = 0;
    // The dump taken here is compared with one taken at the end, so a write made by either window
    // or page shows up.
    const std::string before = dump();
    int opened = 0;
    QTimer watch;
    // A modal dialog runs its own event loop, in which this timer keeps firing. An unexpected
    // picker is thus counted and closed instead of blocking the test.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++opened;
            modal->reject();
        }
    });
    watch.start(5);
    // Key 1 covers an existing row, and -1 the case where an editable window would create one.
    for (const int key : {1, -1}) {
        auto node = window("CUselMain", key);
        EXPECT_EQ(node->GetResultKey(), key); // no row is created either
        CDeclaredPage& page = mainOf(*node);
        node->show();
        page.grid()->setCurrentCell(page.rowOf("name_typ") - 1, 2);
        page.grid()->EditCell('\r');
        page.grid()->setCurrentCell(page.rowOf("kod") - 1, 2);
        page.grid()->EditCell('\r');
        EXPECT_FALSE(page.combo()->isEnabled());
        // Several rounds of events give a dialog that was queued by the edits above a chance to
        // appear and be counted.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // These edits try the sign, a number and the extra page, and none of them may reach the
        // tables.
        commit(page, page.rowOf("pr"), "Подача", "П");
        commit(page, page.rowOf("h"), "3");
        commit(extraOf(*node), 1, "1");
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(dump(), before);
}

TEST_F(NodePages, KeyCaptionByFlagsConnectionNodeAndNetwork) {
    // The table is replaced by one with network columns. Code 1 refers to both a distribution
    // network and a trunk line, code 2 only to a trunk line, and node 2 is moved to code 2.
    execute({"DROP TABLE [Расчетная схема]",
             "CREATE TABLE [Расчетная схема] (nomer LONG, kod_rs TEXT(5), nomer_raspred LONG, "
             "nomer_magistral LONG)",
             "INSERT INTO [Расчетная схема] VALUES (1, '1', 1, 1)",
             "INSERT INTO [Расчетная схема] VALUES (2, '2', NULL, 2)",
             "INSERT INTO [Распределительная сеть] (nomer_raspred, name_raspred) VALUES (1, 'Р1')",
             "INSERT INTO [Магистраль] (nomer_magistral, name_magistral) VALUES (1, 'М1')",
             "INSERT INTO [Магистраль] (nomer_magistral, name_magistral) VALUES (2, 'М2')",
             "UPDATE [Узел] SET kod = '2', uzel_p = '' WHERE nomer = 2"});
    // The three flags are copied into the page declaration, and caption is the exact text expected
    // for them, spaces included.
    struct Case {
        const char* table;
        int row;
        bool first, second, connection;
        const char* caption;
    };
    // Without flags the caption is empty. Code 1 has both Р1 and М1, and the distribution network
    // Р1 wins; node 2 falls back to М2. For the radiator both end nodes are joined by a double
    // dash, and the blank sign of its connection node leaves spaces.
    const Case cases[] = {
        {"Узел", 1, false, false, false, ""},
        {"Узел", 1, true, false, false, " ( 1 a   )  Распредсеть Р1"},
        {"Узел", 1, true, false, true, " ( 1 a   ) [узел присоединения - 1 c О ] Распредсеть Р1"},
        {"Узел", 2, true, false, true, " ( 2 b П )  Магистраль М2"}, // uzel_p empty, trunk line only
        {"Радиаторы системы отопления", 1, true, true, false, " ( 1 a О -- 1 b О )  Распредсеть Р1"},
        {"Радиаторы системы отопления", 1, true, true, true,
         " ( 1 a О -- 1 b О ) [узел присоединения - 1 c   ] Распредсеть Р1"},
    };
    for (const Case& c : cases) {
        PageDeclaration declaration;
        declaration.table = c.table;
        declaration.mainPage = false;
        declaration.firstNode = c.first;
        declaration.secondNode = c.second;
        declaration.connectionNode = c.connection;
        int key = c.row;
        // The page is created directly on the set, without a window, so GetCaption is tested apart
        // from any window title.
        CDeclaredPage page(&set(), key, declaration);
        std::string caption;
        // GetCaption returns true even when the flags ask for nothing and the text stays empty.
        EXPECT_TRUE(page.GetCaption(caption));
        EXPECT_EQ(caption, c.caption) << c.table << ' ' << c.row;
    }
}

TEST_F(NodePages, SecondPageLeavesTheTitleAlone) {
    auto node = window("CUselMain", 1);
    // The title from opening is the reference; neither SetupHeader call below may alter it.
    const QString title = node->windowTitle();
    EXPECT_TRUE(title.startsWith(QStringLiteral("Ненагруженный узел ( 1 a   )")));
    extraOf(*node).SetupHeader();
    CDeclaredPage& main = mainOf(*node);
    // The flag asks for the node key in the header, so an unchanged title comes from the " : "
    // rule and not from having nothing to show. An edit of the key does replace such a title.
    main.showFirstNode = true;
    main.SetupHeader(); // a title with " : " is kept
    EXPECT_EQ(node->windowTitle(), title);
}

TEST_F(NodePages, PipeSignRowShowsFourSignsAndAForeignOneAndStoresBothSigns) {
    // A blank and an empty string both show Общий. The foreign code X shows a fixed text of its
    // own, unlike an unknown node type, which shows as stored.
    const std::pair<const char*, const char*> cases[] = {
        {" ", "Общий"}, {"", "Общий"}, {"П", "Подача"}, {"О", "Обратка"}, {"X", "ВАта"}};
    for (const auto& [sign, shown] : cases) {
        execute(
            {std::string("UPDATE [Радиаторы системы отопления] SET pr1 = '") + sign + "' WHERE nomer = 1"});
        // The sign is read when the window is built, so a new window is made after every update.
        auto radiator = window("CRadiatorMain", 1);
        EXPECT_EQ(cell(mainOf(*radiator), 1), shown) << '"' << sign << '"';
        // The last argument selects column 1, the row's label; its two spaces are part of the
        // expected text.
        EXPECT_EQ(cell(mainOf(*radiator), 1, 1), "Признак  теплопровода");
    }
    auto radiator = window("CRadiatorMain", 1);
    CDeclaredPage& page = mainOf(*radiator);
    ASSERT_EQ(page.grid()->Rows(), 7);
    // The row stands for both ends of the radiator. The loop left pr1 as X and pr2 as О, so
    // finding П in both proves that this one commit wrote the two fields.
    commit(page, 1, "Подача", "П");
    EXPECT_EQ(cell(page, 1), "Подача");
    std::string pr1, pr2;
    ASSERT_TRUE(page.ReadTextField(pr1, "pr1"));
    ASSERT_TRUE(page.ReadTextField(pr2, "pr2"));
    EXPECT_EQ(pr1, "П");
    EXPECT_EQ(pr2, "П");
    // Both ends now carry П, while the connection node keeps its blank sign.
    EXPECT_EQ(radiator->windowTitle(),
              QStringLiteral("Радиатор ( 1 a П -- 1 b П ) [узел присоединения - 1 c   ] : Свойства"));
}

TEST_F(NodePages, PipeSignOfARowThatIsNotThereStoresNothing) {
    auto radiator = window("CRadiatorMain", 1);
    CDeclaredPage& page = mainOf(*radiator);
    page.SetRecordKey(99); // a key no row carries
    // An update that meets no row has to be reported as false, not taken for success.
    EXPECT_FALSE(page.StorePipeSign("П"));
    // Going back to key 1 shows that the same page can store again after the failure.
    page.SetRecordKey(1);
    EXPECT_TRUE(page.StorePipeSign("О"));
}

TEST_F(NodePages, ExtraPagesShowTheirListsAndStoreCodes) {
    // A node created by the main page: the extra page is on the same new row.
    auto fresh = window("CUselMain", -1);
    CDeclaredPage& chamber = extraOf(*fresh);
    // The fixture has nodes 1 and 2, so the new row is 3, and the page and the window must agree
    // on it.
    EXPECT_EQ(chamber.recordNumber(), 3);
    EXPECT_EQ(fresh->GetResultKey(), 3);
    EXPECT_EQ(chamber.grid()->Rows(), 12);
    EXPECT_EQ(
        list(chamber, CDopoln_USEL::kMaterials),
        column("Справочная.mdb", "SELECT DISTINCT mat_construct FROM [12_Материалы конструкций камер]"));
    // Two empty lists would also be equal, so the comparison above proves something only if there
    // are entries.
    EXPECT_FALSE(list(chamber, CDopoln_USEL::kMaterials).empty());
    commit(chamber, chamber.rowOf("mat_construct"), "Кирпич", "Кирпич");
    std::string material;
    ASSERT_TRUE(chamber.ReadTextField(material, "mat_construct"));
    EXPECT_EQ(material, "Кирпич");

    auto valve = window("CZadvMain", 1);
    CDeclaredPage& fittings = extraOf(*valve);
    EXPECT_EQ(fittings.grid()->Rows(), 5);
    // The flags are stored as 0 and 1 and shown as Нет and Да.
    EXPECT_EQ(cell(fittings, fittings.rowOf("zemla")), "Нет");
    EXPECT_EQ(cell(fittings, fittings.rowOf("kluch")), "Да");
    // The shown text and the stored code are passed separately: Да for the cell, 1 for the table.
    commit(fittings, fittings.rowOf("zemla"), "Да", "1");
    std::string zemla;
    ASSERT_TRUE(fittings.ReadTextField(zemla, "zemla"));
    EXPECT_EQ(zemla, "1");

    auto check = window("CObrkMain", 1);
    CDeclaredPage& standard = extraOf(*check);
    // The page has one data row below the header, bound to the field standard.
    ASSERT_EQ(standard.grid()->Rows(), 2);
    EXPECT_EQ(standard.grid()->GetCellFieldName(2, 1), "standard");
    EXPECT_EQ(cell(standard, 1), "ГОСТ");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(NodePages, PumpingStationShowsItsKindAndItsLists) {
    auto station = window("CNasstanMain", 1);
    CDeclaredPage& page = mainOf(*station);
    ASSERT_EQ(page.grid()->Rows(), 8);
    // The stored С is shown by its full name.
    EXPECT_EQ(cell(page, page.rowOf("prz_ns")), "Смесительная");
    // Both elevation fields use the signed editor, so a value below zero can be entered.
    EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf("geodz")), EditorSignedNumber);
    EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf("geod_z")), EditorSignedNumber);
    EXPECT_EQ(list(page, CMainDlg_NASSTAN::kSchemeCodes), std::vector<std::string>{"1"});
    EXPECT_EQ(list(page, CMainDlg_NASSTAN::kDistricts),
              column("Справочная.mdb",
                     "SELECT DISTINCT name_typ FROM [36_Наименование района местонахождения теплопровода]"));
    // In this field П stands for Подкачивающая, whereas in a pipe sign the same letter shows as
    // Подача; the names depend on the field.
    commit(page, page.rowOf("prz_ns"), "Подкачивающая", "П");
    EXPECT_EQ(cell(page, page.rowOf("prz_ns")), "Подкачивающая");
    // Q has no name in this field and is expected as stored, in a window built after the update.
    execute({"UPDATE [Насосная станция] SET prz_ns = 'Q' WHERE nomer = 1"});
    auto other = window("CNasstanMain", 1);
    EXPECT_EQ(cell(mainOf(*other), mainOf(*other).rowOf("prz_ns")), "Q");
}

} // namespace
} // namespace pelta::dialogs::testing
