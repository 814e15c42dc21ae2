// The element window, the property page base and the two-key page on small
// fixture databases: what a page reads into its grid and stores from it, the
// window's tabs, buttons and sizes, and a window run through the show worker.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/duopagedialog.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/peltaimports.h"
#include "dialogs/framework/resultpage.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/tests/gridfixture.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/reference/referencedata.h"
#include "platform/fs/folders.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

using testing::onNextModal;

// Grid rows of the fixture page.
constexpr int kHeightRow = 1;
// Rows count from 1 in the grid's own calls, because row 0 is the header there. Qt's
// setCurrentCell counts from 0 without the header, so the tests pass the row less 1; column
// numbers are the same in both.
constexpr int kKodRow = 2;
constexpr int kOwnRow = 3;
constexpr int kPipeRow = 4;
constexpr int kGhostRow = 5; // bound to a field the table lacks

// A page of "Узел": h, kod, a row of its own, the pipe-sign row and a row
// bound to a missing field.
class FixturePage : public CPageDialog {
public:
    // With `header` false the page is left without its captions and values, so a test can put it
    // into a window first and call SetupHeader itself. `columns` other than 4 is for the test of a
    // grid that is too narrow to be filled.
    explicit FixturePage(CDatabaseSet* databases, int key, int columns = 4, bool header = true)
        : CPageDialog(databases, key) {
        // The table, help table and key field are named before SetupHeader runs at the end, since
        // the page reads its row and captions by these names.
        tableName = "Узел";
        helpTableName = "Help_Узел";
        keyFieldName = "nomer";
        // The grid gets its size before any row is described. Column 0 holds the row number, 1 the
        // caption, 2 the value and 3 the unit.
        grid()->SetupGrid(columns, 6, combo(), &strovaApp().gridColours(), 1, nullptr);
        grid()->SetColumnHeader(1, "Параметр");
        grid()->AddFieldRow(2, kHeightRow, EditorSignedNumber, "h", 0);
        grid()->AddFieldRow(2, kKodRow, EditorCallFirst, "kod", 0);
        // This row is set as plain cells without a field name, so nothing from the database may
        // overwrite it.
        grid()->SetCell(1, kOwnRow, "свой", 0);
        grid()->SetCell(2, kOwnRow, "оставить", 0);
        grid()->AddFieldRow(2, kGhostRow, EditorSignedNumber, "nothere", 0);
        SetPipeSignRow(0, 1, kPipeRow, 0);
        if (header)
            SetupHeader();
    }
    std::string cell(int row, int column = 2) const { return grid()->GetCellText(row, column); }
    // Commits `text` (the code `code` of a drop-down) in the value cell of `row`.
    void commit(int row, const std::string& text, const std::string& code = {}) {
        // CommitEditorText takes no position and works on the current cell, so the value cell must
        // be made current first.
        grid()->setCurrentCell(row - 1, 2);
        grid()->CommitEditorText(text, code);
    }
};

// Builds the help, units and scheme databases anew for each test and opens them in set_, from
// which the pages read. The tests compare the grid with known rows, or the dump of the scheme
// database before and after an action.
class PropertyPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::gridApplication();
        strovaApp().createSharedResources();
        // The export session, the library tables and the library's folder of user data outlive a
        // single test. They are cleared here so that no setting of an earlier test changes what a
        // page shows.
        exportSession().reset();
        resetLibraryTables();
        stdfs::remove_all(fs::userDataFolder(kLibraryProgram));
        base_ = stdfs::path(testing::privateHome()) / "elementwindow";
        stdfs::remove_all(base_);
        stdfs::create_directories(base_);
        // In the help table h has a quantity but no unit of its own, so its unit has to come from
        // the user's units. kod has a fixed unit and no quantity, so its unit cannot be changed.
        testing::makeDatabase(
            file("Help_Основная.mdb"),
            {"CREATE TABLE [Help_Узел] (English TEXT(50), Help TEXT(130), HelpShiftF1 MEMO, Velichina "
             "TEXT(50), "
             "Stand_Razmer TEXT(15))",
             "INSERT INTO [Help_Узел] VALUES ('h', 'Отметка', 'Отметка земли в узле', 'Длина', NULL)",
             "INSERT INTO [Help_Узел] VALUES ('kod', 'Код района', 'Код района сети', NULL, 'шт')",
             "CREATE TABLE [Help_PT_OUT] (English TEXT(50), Help TEXT(130), HelpShiftF1 MEMO, "
             "Velichina TEXT(50), Stand_Razmer TEXT(15))",
             "INSERT INTO [Help_PT_OUT] VALUES ('a4', 'Длина участка', 'Длина по оси', 'Длина', 'м')"});
        // The first table gives the user's unit for a quantity, here "м" for "Длина". The second
        // gives the help topic for a table name.
        testing::makeDatabase(file("Единицы.mdb"),
                              {"CREATE TABLE [ЕдиницыПользователя] (Velichina TEXT(50), KodVelichini LONG, "
                               "Stand_Razmer TEXT(15))",
                               "INSERT INTO [ЕдиницыПользователя] VALUES ('Длина', 1, 'м')",
                               "CREATE TABLE [ПереченьСтрок] (stroka TEXT(100), help TEXT(255))",
                               "INSERT INTO [ПереченьСтрок] VALUES ('Узел', 'uzel.htm')"});
        // Rows 1 and 2 of "Узел" make 3 the next free number. In "График" the first key is empty
        // in one row and Null in another, which a plain comparison in SQL would not treat alike.
        testing::makeDatabase(
            file("scheme.mdb"),
            {"CREATE TABLE [Узел] (nomer LONG, kod TEXT(20), uzel TEXT(25), pr TEXT(1), pr1 TEXT(4), "
             "pr2 TEXT(4), h DOUBLE)",
             "INSERT INTO [Узел] VALUES (1, 'к1', 'у1', 'П', ' ', ' ', 12.5)",
             "INSERT INTO [Узел] VALUES (2, 'к2', 'у2', ' ', 'П', 'П', 3)",
             "CREATE TABLE [PT_OUT] (nomer LONG, a4 DOUBLE)", "INSERT INTO [PT_OUT] VALUES (1, 2.5)",
             "CREATE TABLE [График] (n LONG, kod TEXT(10), name TEXT(20), t DOUBLE)",
             "INSERT INTO [График] VALUES (1, '', 'A', 1)", "INSERT INTO [График] VALUES (2, NULL, 'B', 2)",
             "INSERT INTO [График] VALUES (3, 'k', 'A', 3)"});
        // All three calls take the same table, folder and scheme file, so the library tables, the
        // stored paths and the open databases agree.
        loadLibraryTables("Узел", base(), file("scheme.mdb"));
        setLibraryPaths("Узел", base(), file("scheme.mdb"));
        set_.Open("Узел", base(), file("scheme.mdb"));
        // The sink refers to this fixture and is replaced in TearDown before the fixture goes
        // away.
        setMessageSink([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        set_.Close();
        setMessageSink({});
        exportSession().reset();
        resetLibraryTables();
        // The import table is shared by the whole process. A scheme page function set by one test
        // must not be called by the windows of the next.
        peltaImports().getPeltaDlg = nullptr;
        windowClasses().clear();
    }
    std::string file(const char* name) const { return (base_ / name).string(); }
    std::string base() const { return base_.string() + "/"; }
    // The whole scheme database as text, one line per row with fields parted by "|". Comparing two
    // dumps also catches changes to rows and tables that a test does not look at.
    std::string dump() const { return testing::dumpDatabase(file("scheme.mdb")); }
    // Runs through the connection of set_, so set_ must still be open.
    void execute(const std::string& sql) { set_.database(SchemeDatabase).execute(sql); }

    stdfs::path base_;
    CDatabaseSet set_;
    std::vector<std::string> messages_;
};

// Follows one page through its filling: values from the row with nomer 1, captions and fixed units
// from the help table, and other units from the user's table by quantity.
TEST_F(PropertyPageTest, PageFillsValuesCaptionsUnitsAndLeavesOwnRows) {
    FixturePage page(&set_, 1);
    EXPECT_EQ(page.cell(kHeightRow), "12.5");
    EXPECT_EQ(page.cell(kHeightRow, 1), "Отметка"); // the help table's caption
    EXPECT_EQ(page.cell(kHeightRow, 3), "м");       // the user's unit of its quantity
    // Besides its text the value cell carries a record with the value, its unit and the field
    // type, which must agree with what the cells show.
    EXPECT_EQ(page.grid()->GetCellExtra(2, kHeightRow), (UnitValueRecord{"12.5", "м", 1.0, FieldDouble}));
    EXPECT_EQ(page.cell(kKodRow), "к1");
    EXPECT_EQ(page.cell(kKodRow, 3), "шт");
    // A row without a field name and one bound to a missing field are left as they were.
    EXPECT_EQ(page.cell(kOwnRow), "оставить");
    EXPECT_EQ(page.cell(kOwnRow, 1), "свой");
    EXPECT_EQ(page.cell(kGhostRow), "");
    EXPECT_EQ(page.cell(kPipeRow, 1), kPipeSignCaption);
    // Row numbers; the header the page set keeps its text, the others get the library's.
    EXPECT_EQ(page.cell(kGhostRow, 0), "5");
    EXPECT_EQ(page.grid()->horizontalHeaderItem(1)->text(), QStringLiteral("Параметр"));
    EXPECT_TRUE(page.grid()->horizontalHeaderItem(2)->text().startsWith(QStringLiteral("Значение")));
    EXPECT_EQ(page.grid()->horizontalHeaderItem(0)->text(), QStringLiteral("№  "));
}

// With three columns there is no place for the unit, and the page then fills nothing at all:
// values and captions both stay empty.
TEST_F(PropertyPageTest, GridOfThreeColumnsIsNotFilled) {
    FixturePage page(&set_, 1, 3);
    EXPECT_EQ(page.cell(kHeightRow), "");
    EXPECT_EQ(page.cell(kKodRow), "");
    EXPECT_EQ(page.cell(kHeightRow, 1), "");
}

// A blank and an empty sign both show "Общий", "П" and "О" have their own words, and another
// letter such as X shows "ВАта".
TEST_F(PropertyPageTest, PipeSignRowShowsAndStoresTheSign) {
    const std::pair<const char*, const char*> cases[] = {
        {" ", "Общий"}, {"", "Общий"}, {"П", "Подача"}, {"О", "Обратка"}, {"X", "ВАта"}};
    for (const auto& [stored, shown] : cases) {
        // The update comes before the page is made, because the page reads the sign while it is
        // being built.
        execute(std::string("UPDATE [Узел] SET pr1 = '") + stored + "' WHERE nomer = 1");
        FixturePage page(&set_, 1);
        EXPECT_EQ(page.cell(kPipeRow), shown) << '"' << stored << '"';
    }
    FixturePage page(&set_, 1);
    // The drop-down hands over the shown text and the code separately. The cell keeps the text and
    // the table gets the code.
    page.commit(kPipeRow, "Обратка", "О");
    EXPECT_EQ(page.cell(kPipeRow), "Обратка");
    std::string pr1, pr2;
    ASSERT_TRUE(page.ReadTextField(pr1, "pr1"));
    ASSERT_TRUE(page.ReadTextField(pr2, "pr2"));
    EXPECT_EQ(pr1, "О");
    // One choice sets both fields: pr1 and pr2 were blank in this row and now both hold "О".
    EXPECT_EQ(pr2, "О");
}

TEST_F(PropertyPageTest, EditedCellIsStoredAndBadTextKeepsTheOld) {
    FixturePage page(&set_, 1);
    page.commit(kHeightRow, "7.25");
    // The text is no number, so it is refused with one message, and both the cell and the table
    // keep the 7.25 stored just before.
    page.commit(kHeightRow, "abc");
    EXPECT_EQ(page.cell(kHeightRow), "7.25");
    EXPECT_EQ(messages_.size(), 1u);
    std::string h;
    ASSERT_TRUE(page.ReadTextField(h, "h"));
    EXPECT_EQ(h, "7.25");
    // Name and unit cells are never stored.
    GridCellInfo name;
    // The cell has a valid field name and a number as text, so the column alone is the reason for
    // the result 0.
    name.column = 1;
    name.row = kHeightRow;
    name.fieldName = "h";
    name.text = "1";
    EXPECT_EQ(page.CommitCell(name), 0);
}

TEST_F(PropertyPageTest, ReadOnlyWindowStoresNothing) {
    const std::string before = dump();
    // The flag is set before the page is built, so the page is read-only from the start.
    exportSession().isEdit = 0;
    FixturePage page(&set_, 1);
    page.commit(kHeightRow, "99");
    page.commit(kKodRow, "новый");
    page.commit(kPipeRow, "Обратка", "О");
    // This calls the page directly, past the grid's editor. The page itself must refuse, not only
    // the grid in front of it.
    EXPECT_EQ(page.CommitCell(GridCellInfo{2, kHeightRow, 0, 0, 0, 0, 0, 0, "h", "1", {}}), 0);
    EXPECT_FALSE(page.CanChangeUnits());
    EXPECT_EQ(page.cell(kHeightRow), "12.5");
    // The whole dump is compared, so a write to another field or a new row would be noticed too.
    EXPECT_EQ(dump(), before);
}

TEST_F(PropertyPageTest, HelpAndUnitsOfTheUnitColumnReferToTheValueCell) {
    FixturePage page(&set_, 1);
    // The current cell is in the unit column. Help text, quantity and the right to change units
    // must still be those of h, whose name belongs to the value cell of the row.
    page.grid()->setCurrentCell(kHeightRow - 1, 3);
    std::string help = kNoHelp;
    std::string topic = kNoHelp;
    EXPECT_TRUE(page.GetRowHelp(help, topic));
    EXPECT_EQ(help, "Отметка земли в узле");
    EXPECT_EQ(topic, "uzel.htm");
    EXPECT_EQ(page.unitQuantity(), "Длина");
    EXPECT_TRUE(page.CanChangeUnits());
    // kod has a fixed unit: it may not be changed.
    page.grid()->setCurrentCell(kKodRow - 1, 0);
    EXPECT_FALSE(page.CanChangeUnits());
    // A row without a field has no help, but the topic of its table.
    page.grid()->setCurrentCell(kOwnRow - 1, 2);
    // Both texts are set back first, because GetRowHelp leaves the help text alone when it finds
    // none. The checks below would otherwise see the text of the previous row.
    help = topic = kNoHelp;
    EXPECT_FALSE(page.GetRowHelp(help, topic));
    EXPECT_EQ(help, kNoHelp);
    EXPECT_EQ(topic, "uzel.htm");
}

// One call adds two lines, the field name and then the position. Column 2 and row 1 are shown as
// they are given, without a shift.
TEST_F(PropertyPageTest, CellCoordinatesGoToTheMessageList) {
    FixturePage page(&set_, 1);
    page.ShowCellCoordinates(GridCellInfo{2, 1, 0, 0, 0, 0, 0, 0, "h", "", {}});
    ASSERT_EQ(page.messageList()->count(), 2);
    EXPECT_EQ(page.messageList()->item(0)->text(), QStringLiteral("h"));
    EXPECT_EQ(page.messageList()->item(1)->text(),
              QStringLiteral("Координаты параметра : колонка = 2 , Строка = 1"));
}

TEST_F(PropertyPageTest, KeyCaptionExtendsATitleOnce) {
    struct Case {
        const char* before;
        const char* after;
    };
    // The first title gets kod, uzel and pr of the row and the scheme file's name without its
    // extension. The second already has a part after a colon and must stay unchanged.
    const Case cases[] = {
        {"Узел", "Узел ( к1 у1 П )  : scheme : Свойства"},
        {"Узел : старый", "Узел : старый"},
    };
    for (const Case& c : cases) {
        CMainPageDialog window(&set_, 1);
        window.setWindowTitle(QString::fromUtf8(c.before));
        // The header is set up only after AddPages, since the caption is written into the title of
        // the window that holds the page.
        auto* page = new FixturePage(&set_, 1, 4, false);
        page->showFirstNode = true;
        window.AddPages(page, nullptr, nullptr);
        page->SetupHeader();
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.after));
    }
    // An empty title becomes the element table's name when the page is added.
    CMainPageDialog window(&set_, 1);
    window.AddPages(new FixturePage(&set_, 1, 4, false), nullptr, nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Узел"));
}

TEST_F(PropertyPageTest, KeyOfNoRowIsAppendedOnce) {
    FixturePage page(&set_, 40);
    // The number goes in and out. No row has 40, so a row is appended and the variable and the
    // page both receive its real number, 2 + 1 = 3.
    int number = 40;
    EXPECT_TRUE(page.FindOrCreateRecord(number));
    EXPECT_EQ(number, 3); // one above the largest
    EXPECT_EQ(page.recordNumber(), 3);
    // The number now belongs to a row, so it is found, nothing is added and the result is false.
    EXPECT_FALSE(page.FindOrCreateRecord(number));
    EXPECT_EQ(number, 3);
}

TEST_F(PropertyPageTest, DefaultHelpTopicIsTransliterated) {
    EXPECT_EQ(transliterateForHelp("Узел подпитки"), "Uzel_podpitki");
    // Several letters share one Latin letter: Ч, Ш and Щ give C, while Ъ, Ы and Ь give Y. Я gives
    // two letters, a space becomes "_", and Ё and digits pass through unchanged.
    EXPECT_EQ(transliterateForHelp("ЖЧШЩЪЫЬЭЮЯ жя Ё1"), "GCCCYYYEUYA_gya_Ё1");
    // "Zadwigka" has exactly 8 characters and so is just short enough to stay whole.
    EXPECT_EQ(defaultHelpTopic("/p/", "Задвижка", "d"), "/p/maghelp.chm::Zadwigka_d.htm>Win2");
    // Regulyator_dawleniya cut to 8 characters.
    EXPECT_EQ(defaultHelpTopic("/p/", "Регулятор давления", "g"), "/p/maghelp.chm::Regulyat_g.htm>Win2");
}

// A page whose row is found by two fields: kod, named here as the key field, and a second field
// that each test names through setSecondKey.
class TwoKeyPage : public CDuoPageDialog {
public:
    explicit TwoKeyPage(CDatabaseSet* databases) : CDuoPageDialog(databases) {
        tableName = "График";
        keyFieldName = "kod";
    }
};

TEST_F(PropertyPageTest, EmptyFirstKeyMatchesEmptyAndNull) {
    TwoKeyPage page(&set_);
    std::string t;
    // The empty key has to match the row with '' and the row with Null. The name then decides: A
    // finds the row with t = 1 and B the one with t = 2.
    page.setFirstKey("");
    page.setSecondKey("name", "A");
    ASSERT_TRUE(page.ReadTextField(t, "t"));
    EXPECT_EQ(t, "1");
    page.setSecondKey("name", "B");
    ASSERT_TRUE(page.ReadTextField(t, "t"));
    EXPECT_EQ(t, "2"); // kod is Null
    // Writing must use the same matching as reading. A condition that missed Null would change no
    // row, and the next read would still give 2.
    EXPECT_TRUE(page.StoreField("5", "t"));
    ASSERT_TRUE(page.ReadTextField(t, "t"));
    EXPECT_EQ(t, "5");
    int type = 0, size = 0;
    std::string rule;
    ASSERT_TRUE(page.SelectFieldInfo(type, size, t, rule, "t"));
    EXPECT_EQ(type, FieldDouble);
    EXPECT_FALSE(page.FindOrInsertRow("", "B")); // found: the Null row
    EXPECT_FALSE(page.FindOrInsertRow("", "A")); // found: the empty row
    page.setFirstKey("k");
    // The second key is A at this point, because the FindOrInsertRow just above left its keys in
    // the page. The pair k and A is the row with t = 3.
    ASSERT_TRUE(page.ReadTextField(t, "t"));
    EXPECT_EQ(t, "3");
}

TEST_F(PropertyPageTest, FindingTwoKeysSetsThePageAndInsertsOnlyTheKeys) {
    TwoKeyPage page(&set_);
    // This call supplies the name of the second field. Its value is still empty and is set by
    // FindOrInsertRow.
    page.setSecondKey("name", "");
    EXPECT_FALSE(page.FindOrInsertRow("k", "A"));
    EXPECT_EQ(page.firstKey(), "k");
    EXPECT_EQ(page.secondKey(), "A");
    std::string t;
    ASSERT_TRUE(page.ReadTextField(t, "t"));
    EXPECT_EQ(t, "3");
    // The pair does not exist, so a row is inserted and the result is true. The name has both
    // kinds of quotation mark and must arrive unchanged.
    EXPECT_TRUE(page.FindOrInsertRow("m", "C\"'"));
    EXPECT_EQ(page.firstKey(), "m");
    const std::string dumped = dump();
    // The fields n and t are Null in the new row, which shows that only the two keys were written.
    EXPECT_NE(dumped.find("График|NULL|m|C\"'|NULL\n"), std::string::npos) << dumped;
    // The same pair again finds the new row, so the quotation marks must be handled in the search
    // as well as in the insert.
    EXPECT_FALSE(page.FindOrInsertRow("m", "C\"'"));
}

// An element window of two pages of "Узел" for the show worker.
class TwoPageWindow : public CMainPageDialog {
public:
    explicit TwoPageWindow(const WindowRequest& request)
        : CMainPageDialog(request.databases, request.key, kTemplate, static_cast<QWidget*>(request.parent)) {
        // The property carries the same name under which ElementWindowRun registers this class.
        setProperty("windowClass", QStringLiteral("CUselMain"));
        first_ = new FixturePage(request.databases, request.key);
        first_->setObjectName(QStringLiteral("first"));
        second_ = new FixturePage(request.databases, request.key);
        // The middle place stays empty. The page in the last place gets the tab "Архив", at index
        // 1 because an empty place makes no tab.
        AddPages(first_, nullptr, second_);
    }
    FixturePage* first_;
    FixturePage* second_;
};

// Runs the window the way a host does, through showObjectFromName, instead of building it directly
// on set_.
class ElementWindowRun : public PropertyPageTest {
protected:
    void SetUp() override {
        PropertyPageTest::SetUp();
        // The window works with the databases of its request. The fixture's own connections to the
        // same files are closed first, so set_ and execute() cannot be used in these tests.
        set_.Close();
        windowClasses().clear();
        windowClasses().registerClass("CUselMain", [](const WindowRequest& r) {
            return std::make_unique<DialogWindowRun<TwoPageWindow>>(r);
        });
    }
    int show(int& key) {
        return showObjectFromName("Узел", base().c_str(), file("scheme.mdb").c_str(), &key, 0, nullptr);
    }
};

TEST_F(ElementWindowRun, EditedCellCommitsWithOkAndCancelLeavesTheDump) {
    const std::string before = dump();
    // Cancel comes first, while the dump can still be compared with the untouched state. The OK
    // run then makes the same edit on the same database.
    for (const int end : {kEndCancel, kEndOk}) {
        // The function is queued before show() blocks and runs inside the window's modal loop.
        QTimer::singleShot(0, [end] {
            auto* window = dynamic_cast<TwoPageWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            ASSERT_EQ(window->tabs()->count(), 2);
            EXPECT_EQ(window->tabs()->tabText(1), QStringLiteral("Архив"));
            window->first_->commit(kHeightRow, "8.5");
            // Button 1 is OK and button 2 is Cancel. A click goes through the window's own
            // handlers, unlike a direct call of done().
            window->button(end == kEndOk ? 1 : 2)->click();
        });
        int key = 1;
        EXPECT_EQ(show(key), end);
        if (end == kEndCancel) {
            EXPECT_EQ(dump(), before);
        }
    }
    EXPECT_NE(dump().find("Узел|1|к1|у1|П| | |8.5"), std::string::npos) << dump();
}

TEST_F(ElementWindowRun, ResultPageShowsTheElementsRowAndHelpTheRowsHelp) {
    // The result context is set before the window is made, because AddPages decides from it
    // whether there is a result tab.
    exportSession().result = ResultContext{"PT_OUT", 1, -1};
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* window = dynamic_cast<TwoPageWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->resultPage(), nullptr);
        EXPECT_EQ(window->tabs()->tabText(2), QStringLiteral("Результат расчета"));
        EXPECT_EQ(window->resultPage()->grid()->GetCellText(1, 2), "2.5");
        window->first_->grid()->setCurrentCell(kHeightRow - 1, 2);
        QStringList shown;
        // This is armed before the click. The help window is modal, so the click returns only
        // after that window has closed, and `shown` is filled by then.
        onNextModal([&](QDialog* dialog) {
            auto* help = qobject_cast<CHelpWnd*>(dialog);
            ASSERT_NE(help, nullptr);
            shown << help->page(0)->text()->toPlainText() << help->page(1)->text()->toPlainText();
        });
        window->button(CMainPageDialog::kHelpButton)->click();
        EXPECT_EQ(shown, (QStringList{QStringLiteral("Отметка земли в узле"), QStringLiteral("uzel.htm")}));
        // The result page's statement is closed: the window's write commits.
        window->first_->commit(kHeightRow, "9");
        // Set as the last step before OK, so a failed ASSERT higher up, which leaves only this
        // function, is noticed after the run.
        checked = true;
        window->button(1)->click();
    });
    int key = 1;
    EXPECT_EQ(show(key), kEndOk);
    EXPECT_TRUE(checked);
    EXPECT_NE(dump().find("Узел|1|к1|у1|П| | |9"), std::string::npos) << dump();
    // No message means that neither the edit nor the commit was refused while the result page was
    // there.
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(PropertyPageTest, WindowWithoutPagesEndsNormally) {
    // The window must also work without databases and pages. The key 7 then comes back unchanged
    // as the result key.
    CMainPageDialog window(nullptr, 7);
    window.AddPages(nullptr, nullptr, nullptr);
    EXPECT_EQ(window.tabs()->count(), 0);
    // Each exec() blocks, so the click that ends it is queued beforehand. The same window is run
    // four times, once for each way of ending it.
    QTimer::singleShot(0, [&] { window.button(1)->click(); });
    EXPECT_EQ(window.exec(), kEndOk);
    EXPECT_EQ(window.GetResultKey(), 7);
    QTimer::singleShot(0, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
    EXPECT_EQ(window.exec(), kEndCancel);
    QTimer::singleShot(0, [&] { window.button(CMainPageDialog::kTableButton)->click(); });
    EXPECT_EQ(window.exec(), kEndTable);
    QTimer::singleShot(0, [&] { window.button(CMainPageDialog::kReportButton)->click(); });
    EXPECT_EQ(window.exec(), kEndReport);
}

TEST_F(PropertyPageTest, EnterInAPageDoesNotEndTheWindow) {
    CMainPageDialog window(&set_, 1);
    auto* page = new FixturePage(&set_, 1);
    window.AddPages(page, nullptr, nullptr);
    window.show();
    // Enter is sent to the page and then to the window itself, since a dialog may otherwise treat
    // it as a press of its default button. Esc in the page must still reach the window and end it
    // with Cancel.
    QTest::keyClick(page, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), kEndCancel);
}

TEST_F(PropertyPageTest, ResizingStopsAt300By200) {
    CMainPageDialog window(nullptr, 1);
    // One dialog unit is 1.5 pixels across and 1.625 down here: 567 * 1.5 = 850.5 gives 851, and
    // 242 * 1.625 = 393.25 gives 393.
    EXPECT_EQ(window.size(), QSize(851, 393)); // 567 x 242 dialog units
    window.show();
    window.resize(100, 120);
    EXPECT_EQ(window.size(), QSize(300, 200));
    // Each side is limited by itself and the upper left corner stays. The width 50 becomes 300
    // while the height 250 is kept; in the next check only the height 5 is raised, to 200.
    EXPECT_EQ(CMainPageDialog::OnSizing(QRect(10, 20, 50, 250)), QRect(10, 20, 300, 250));
    EXPECT_EQ(CMainPageDialog::OnSizing(QRect(10, 20, 350, 5)), QRect(10, 20, 350, 200));
}

TEST_F(PropertyPageTest, ButtonsFollowTheWindowSize) {
    // Tab strip at (7, 7) dialog units = (11, 11) pixels; buttons 50 x 14 = 75 x 23.
    struct Case {
        int cx, cy;
        int cancelX, okX, helpX, y, tabWidth, tabHeight;
    };
    // The tab strip takes cx - 22, which is 11 pixels on each side, and cy - 51: 851 - 22 = 829
    // and 393 - 51 = 342, or 378 and 249 in the second case.
    const Case cases[] = {
        // cancel: cx - 11 - 75; OK: cx - 11 - (75 + 75 + 10); help: OK - 10 - 75; y: cy - 30
        {851, 393, 765, 680, 595, 363, 829, 342},
        {400, 300, 314, 229, 144, 270, 378, 249},
    };
    CMainPageDialog window(nullptr, 1);
    for (const Case& c : cases) {
        // The layout is called directly with the client size, so no shown window or resize event
        // is needed.
        window.OnSize(c.cx, c.cy);
        EXPECT_EQ(window.button(2)->pos(), QPoint(c.cancelX, c.y)) << c.cx;
        EXPECT_EQ(window.button(1)->pos(), QPoint(c.okX, c.y)) << c.cx;
        EXPECT_EQ(window.button(CMainPageDialog::kHelpButton)->pos(), QPoint(c.helpX, c.y)) << c.cx;
        // The report and table buttons stand at the left edge, so their x is the same for every
        // width and only y follows the height.
        EXPECT_EQ(window.button(CMainPageDialog::kReportButton)->pos(), QPoint(17, c.y)) << c.cx;
        EXPECT_EQ(window.button(CMainPageDialog::kTableButton)->pos(), QPoint(99, c.y)) << c.cx;
        EXPECT_EQ(window.tabs()->geometry(), QRect(11, 11, c.tabWidth, c.tabHeight)) << c.cx;
    }
}

TEST_F(PropertyPageTest, ShiftF1WithoutHelpShowsNoHelpInBothTexts) {
    CMainPageDialog window(&set_, 1);
    auto* page = new FixturePage(&set_, 1);
    window.AddPages(page, nullptr, nullptr);
    // This row has no field and therefore no help text. Deleting the topics as well leaves nothing
    // for either page of the help window.
    page->grid()->setCurrentCell(kOwnRow - 1, 2);
    set_.database(UnitsDatabase).execute("DELETE FROM [ПереченьСтрок]");
    bool shortcut = false;
    // The key sequence is only looked for among the window's shortcuts. The handler is then called
    // directly, so the test needs no keyboard focus.
    for (QShortcut* s : window.findChildren<QShortcut*>())
        shortcut = shortcut || s->key() == QKeySequence(Qt::SHIFT | Qt::Key_F1);
    EXPECT_TRUE(shortcut);
    QStringList shown;
    onNextModal([&](QDialog* dialog) {
        auto* help = qobject_cast<CHelpWnd*>(dialog);
        ASSERT_NE(help, nullptr);
        shown << help->page(0)->text()->toPlainText() << help->page(1)->text()->toPlainText();
    });
    window.OnHelpButton();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Нет помощи"), QStringLiteral("Нет помощи")}));
}

// Stands in for the page that the host supplies. It uses only the parent, under which the page is
// created.
QWidget* schemePageStandIn(void* parent, void*, void*) {
    auto* page = new CAutoCreateDialog(229, static_cast<QWidget*>(parent));
    page->setObjectName(QStringLiteral("schemePage"));
    return page;
}

TEST_F(PropertyPageTest, TabOrderDoesNotFollowTheHostsCalls) {
    // A lambda without captures converts to the plain function pointer of the import table. It
    // also turns the widget pointer into the void pointer expected there.
    peltaImports().getPeltaDlg = [](void* parent, void* document, void* data) -> void* {
        return schemePageStandIn(parent, document, data);
    };
    // Only the address is used, as a document pointer that is not null.
    int document = 0;
    const std::vector<std::function<void()>> calls = {
        [] {
            exportSession().result = ResultContext{"PT_OUT", 1, -1};
        },
        [] {
            exportSession().extraPages.clear();
            // 25 pages are offered, but only the first 20 get a tab, "Карта 0" to "Карта 19".
            for (int i = 0; i < 25; ++i)
                exportSession().extraPages.push_back({"T", "Карта " + std::to_string(i), i});
        },
        [&] {
            exportSession().scheme = SchemeContext{&document, nullptr};
        },
    };
    // The host's three calls are made forwards and backwards, and the tabs must come out in the
    // same order both times.
    for (const std::vector<int>& order : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 0}}) {
        // Without this reset the second round would still have the state of the first, and the
        // order of the calls would prove nothing.
        exportSession().reset();
        for (const int call : order)
            calls[static_cast<std::size_t>(call)]();
        CMainPageDialog window(&set_, 1);
        window.AddPages(new FixturePage(&set_, 1), nullptr, new FixturePage(&set_, 1),
                        {{new FixturePage(&set_, 1), QStringLiteral("Свой")}});
        CCoolTabCtrl* tabs = window.tabs();
        // Three pages, one result page, 20 maps and one scheme page make 25 tabs: indices 0 to 2,
        // 3, 4 to 23 and 24.
        ASSERT_EQ(tabs->count(), 3 + 1 + 20 + 1);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Основные"));
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("Архив"));
        EXPECT_EQ(tabs->tabText(2), QStringLiteral("Свой"));
        EXPECT_EQ(tabs->tabText(3), QStringLiteral("Результат расчета"));
        EXPECT_EQ(tabs->tabText(4), QStringLiteral("Карта 0"));
        EXPECT_EQ(tabs->tabText(23), QStringLiteral("Карта 19"));
        EXPECT_EQ(tabs->tabText(24), QStringLiteral("Схема"));
        EXPECT_EQ(window.mapPages().size(), 20u);
    }
    // No scheme page when the host answers null.
    peltaImports().getPeltaDlg = [](void*, void*, void*) -> void* { return nullptr; };
    // The session still holds the scheme and the maps from the last round. The null answer alone
    // removes the scheme page, so the last map becomes the last tab.
    CMainPageDialog window(&set_, 1);
    window.AddPages(nullptr, nullptr, nullptr);
    EXPECT_EQ(window.schemePage(), nullptr);
    EXPECT_EQ(window.tabs()->tabText(window.tabs()->count() - 1), QStringLiteral("Карта 19"));
}

TEST_F(PropertyPageTest, LongCaptionIsCutToTheStripsLimit) {
    CMainPageDialog window(nullptr, 1);
    // The caption has 100 characters, one more than the strip keeps, so exactly the last one is
    // lost. The page is a plain widget, as the limit does not depend on the kind of page.
    window.AddPages(nullptr, nullptr, nullptr, {{new QWidget, QString(100, QLatin1Char('x'))}});
    ASSERT_EQ(window.tabs()->count(), 1);
    EXPECT_EQ(window.tabs()->tabText(0).size(), 99);
}

} // namespace
} // namespace pelta::dialogs
