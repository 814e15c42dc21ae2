// The generic pages of map and directory objects on fixture databases: the
// rows they show, hidden and captioned columns, titles, the refusal of a
// name that is no table, and the file and colour rows with a scripted file
// dialog and the desktop's opener caught, checked by dumps of the databases.

#include "dialogs/generic/objectpages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/tests/testenvironment.h"

namespace pelta::dialogs::generic {
namespace {

namespace stdfs = std::filesystem;
using testing::dumpDatabase;
using testing::makeDatabase;

// Runs the generic pages against databases built afresh for each test, then reads the outcome from
// the grid, the window title, recorded calls and database dumps. The fixture swaps the message
// sink, the file and colour choosers and the desktop's file opener for recorders. A test therefore
// sets the answer a chooser will give, calls a cell action or menu, and looks at what was asked,
// opened or reported. All pages of a test share one database set with an open transaction, so
// stored changes are checked by committing first and dumping afterwards.
void application() {
    static int argc = 1;
    static char name[] = "dialogs_objectpages_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, while every test's SetUp comes through here.
    // The object is made once and kept for the later tests, which is also why its arguments are
    // static.
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

// Catches what the desktop is asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening, so the size counts the opens and the last entry is the latest.
    std::vector<std::string> paths;
public slots:
    // QDesktopServices calls this slot by its name, given as a string in SetUp, so renaming it has
    // to be done in both places. The URL is turned back into a local path to compare with the
    // paths the tests chose.
    void open(const QUrl& url) { paths.push_back(url.toLocalFile().toStdString()); }
};

class ObjectPages : public ::testing::Test {
protected:
    // The databases and files are written first, then the recorders are installed, and only then
    // is the database set opened, so nothing runs against a half-built folder or the real desktop.
    void SetUp() override {
        application();
        // The session is shared by the whole process. Without a reset, the read-only flag or the
        // extra map pages of one test would reach the next.
        exportSession().reset();
        base_ = stdfs::path(testing::privateHome()) / "objectpages";
        // Clears the rows, chosen files and possible "ran" marker left by the previous test.
        stdfs::remove_all(base_);
        stdfs::create_directories(base_);
        scheme_ = (base_ / "scheme.mdb").string();
        map_ = (base_ / "map.mdb").string();
        // Row 1 of Компенсатор has a stored code for several drop-downs, a colour and both ends of
        // the title. Row 2 has no uzel1, which the title test needs. With keys 1 and 2 taken, the
        // next new row gets key 3.
        makeDatabase(scheme_,
                     {"CREATE TABLE [Компенсатор] (nomer LONG, kod_date DATETIME, pr_number TEXT(1), "
                      "PR_VIDELEN SHORT, kod_stroki TEXT(5), kod_gvs TEXT(5), "
                      "kod_rs TEXT(5), kodkv TEXT(5), МАТЕРИАЛ_ТРУБ LONG, color_f LONG, name_typ TEXT(10), "
                      "СХЕМА TEXT(255), АКТ TEXT(255), kod1 TEXT(5), uzel1 TEXT(25), pr1 TEXT(1), "
                      "kod2 TEXT(5), uzel2 TEXT(25), pr2 TEXT(1), diametr DOUBLE, hidden_col DOUBLE, "
                      "note TEXT(50))",
                      "INSERT INTO [Компенсатор] (nomer, pr_number, МАТЕРИАЛ_ТРУБ, color_f, name_typ, kod1, "
                      "uzel1, pr1, kod2, uzel2, pr2, diametr) VALUES (1, 'О', 2, 255, 'П', '1', 'A', 'П', "
                      "'1', 'B', 'О', 219)",
                      "INSERT INTO [Компенсатор] (nomer, kod2, uzel2) VALUES (2, '1', 'B')",
                      "CREATE TABLE [Организация] (nomer_owner LONG, name_typ TEXT(100), tip_owner TEXT(2))",
                      "INSERT INTO [Организация] VALUES (1, 'Центр', 'ПР')",
                      "CREATE TABLE [Узел] (nomer LONG, name_typ TEXT(10), PR_NUMBER TEXT(10))",
                      "INSERT INTO [Узел] VALUES (1, 'К', 'N1')",
                      "CREATE TABLE [Техники] (nomer LONG, x1 DOUBLE, SHAPE TEXT(10), Kod_P TEXT(5))",
                      "INSERT INTO [Техники] VALUES (1, 1, 'a', 'b')",
                      "CREATE TABLE [Расчетная схема] (nomer LONG, kod_rs TEXT(5))",
                      "INSERT INTO [Расчетная схема] VALUES (1, '1')",
                      "INSERT INTO [Расчетная схема] VALUES (2, '2')",
                      "CREATE TABLE [Система теплоснабжения] (nomer_sys LONG, name_sys TEXT(50))",
                      "CREATE TABLE [Источник тепла] (nomer LONG, kod_ist TEXT(5))"});
        // Колодцы has a column its help row marks with show 0, scheme-list and colour columns,
        // both file columns and a system column, to set the map page's rules against those of the
        // scheme page.
        makeDatabase(map_,
                     {"CREATE TABLE [Колодцы] (ID LONG, hidden_col DOUBLE, nomer_sys LONG, kod_x TEXT(5), "
                      "color_f LONG, СХЕМА TEXT(255), АКТ TEXT(255), SHAPE TEXT(10))",
                      "INSERT INTO [Колодцы] (ID, hidden_col, kod_x) VALUES (7, 1.5, 'k')",
                      "CREATE TABLE [Камеры] (ID LONG, name TEXT(20))",
                      "INSERT INTO [Камеры] VALUES (3, 'К-3')"});
        makeDatabase(
            (base_ / "MapSprav.mdb").string(),
            {"CREATE TABLE [Материал объектов сетей теплоснабжения] (ID LONG, НАИМЕНОВАНИЕ TEXT(100))",
             "INSERT INTO [Материал объектов сетей теплоснабжения] VALUES (1, 'Сталь')",
             "INSERT INTO [Материал объектов сетей теплоснабжения] VALUES (2, 'Чугун')"});
        makeDatabase((base_ / "Вспомогат.mdb").string(),
                     {"CREATE TABLE [B1_Типы компенсаторов] (name_typ TEXT(10), typ TEXT(100))",
                      "INSERT INTO [B1_Типы компенсаторов] VALUES ('П', 'П-образный')"});
        makeDatabase((base_ / "Справочная.mdb").string(),
                     {"CREATE TABLE [36_Наименование района местонахождения теплопровода] (name_typ "
                      "TEXT(100))",
                      "INSERT INTO [36_Наименование района местонахождения теплопровода] VALUES ('Центр')"});
        const char* helpTable = " (nomer LONG, stroka TEXT(2), English TEXT(50), Russu TEXT(50), "
                                "Name TEXT(255), show LONG)";
        // The show column decides visibility on the scheme page: 0 hides hidden_col, and NULL
        // hides note as well. A column with no help row at all, such as kod_rs, stays visible
        // under its own name.
        makeDatabase((base_ / "Help_Map.mdb").string(),
                     {std::string("CREATE TABLE [Help_Компенсатор]") + helpTable,
                      "INSERT INTO [Help_Компенсатор] VALUES (1, '', 'diametr', '', 'Диаметр', 1)",
                      "INSERT INTO [Help_Компенсатор] VALUES (2, '', 'hidden_col', '', 'Скрытая', 0)",
                      "INSERT INTO [Help_Компенсатор] VALUES (3, '', 'note', '', 'Примечание', NULL)",
                      "INSERT INTO [Help_Компенсатор] VALUES (4, '', 'pr_number', '', 'Признак', 1)",
                      std::string("CREATE TABLE [Help_Колодцы]") + helpTable,
                      "INSERT INTO [Help_Колодцы] VALUES (1, '', 'hidden_col', '', 'Глубина', 0)"});
        // A picture and a program beside the databases.
        picture_ = (base_ / "схема.jpg").string();
        std::ofstream(picture_, std::ios::binary) << "\xFF\xD8\xFF\xE0 picture";
        // Named like a picture but an executable script. Running it would create the file "ran"
        // beside it, which a test looks for.
        program_ = (base_ / "run.jpg").string();
        std::ofstream(program_) << "#!/bin/sh\ntouch '" << (base_ / "ran").string() << "'\n";
        stdfs::permissions(program_, stdfs::perms::owner_exec, stdfs::perm_options::add);
        // From here on, file URLs opened through QDesktopServices go to opened_ and start no
        // desktop program. The handler is removed in TearDown, before opened_ is destroyed.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened_, "open");
        setMessageSink([this](const std::string& text) { messages_.push_back(text); });
        setObjectPageServices(
            {[this](QWidget*, const QString& filter, const QString& suffix, const QString& initial) {
                 // Filter, default suffix and initial path are joined with bars so a test can
                 // compare one string. The answer is whatever chosen_ holds, and an empty string
                 // stands for Cancel.
                 asked_.push_back((filter + "|" + suffix + "|" + initial).toStdString());
                 return chosen_;
             },
             {},
             [this](QWidget*, QColor& colour) {
                 // Keeps the colour the page offered before it is overwritten. A default QColor is
                 // invalid, so unless a test sets colourChosen_ the dialog counts as cancelled.
                 colourShown_ = colour;
                 if (!colourChosen_.isValid())
                     return false;
                 colour = colourChosen_;
                 return true;
             }});
        databases_.Open("test", base_.string() + "/", scheme_);
        databases_.BeginTrans();
    }
    // Windows go first, while the databases and keys their pages were given still exist. The
    // callbacks are then replaced because they capture this fixture and would dangle once it is
    // gone.
    void TearDown() override {
        windows_.clear();
        databases_.Close();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        setObjectPageServices({});
        setMapPageFactory({});
        setMessageSink({});
        exportSession().reset();
    }
    // The generic window on `table` with its main page, and the map pages listed.
    CMainDlg_ANY& anyPage(const std::string& table, int key) {
        // The page receives a pointer to this key. Each key has its own allocation, so its address
        // holds when the vector grows for a second page.
        keys_.push_back(std::make_unique<int>(key));
        // The window reads the session as it is filled, so a test must set extraPages or isEdit,
        // and register the map pages, before calling anyPage.
        auto window = std::make_unique<CMainPageDialog>(&databases_, key);
        auto* page = new CMainDlg_ANY(table, &databases_, keys_.back().get());
        window->AddPages(page, nullptr, nullptr);
        windows_.push_back(std::move(window));
        return *page;
    }
    // The window made last. At least one anyPage call must come first, as back() on an empty
    // vector is undefined.
    CMainPageDialog& window() { return *windows_.back(); }
    // Ends the transaction and closes the set so that a dump reads the stored state. Call it after
    // the last use of a page, since all pages work on this one set.
    void commit() {
        databases_.CommitTrans();
        databases_.Close();
    }
    static std::string valueOf(const CObjectPage& page, const std::string& column) {
        return page.grid()->GetTextByName(column, CEditGrid::kValueColumn);
    }
    // Finds the row by the field name attached to its value cell, then reads the text of column 1,
    // where the caption stands.
    static std::string captionOf(const CObjectPage& page, const std::string& column) {
        return page.grid()->GetTextByNameAt(column, CEditGrid::kValueColumn, 1);
    }

    stdfs::path base_;
    std::string scheme_;
    std::string map_;
    std::string picture_;
    std::string program_;
    CDatabaseSet databases_;
    // Declared before windows_, so the keys are also destroyed after the windows, members being
    // destroyed in reverse order.
    std::vector<std::unique_ptr<int>> keys_;
    std::vector<std::unique_ptr<CMainPageDialog>> windows_;
    OpenedUrls opened_;
    std::vector<std::string> messages_;
    std::vector<std::string> asked_;
    std::string chosen_;
    QColor colourShown_;
    QColor colourChosen_;
};

TEST_F(ObjectPages, TheSchemePageShowsItsColumnsByTheRules) {
    // Of the table's 22 columns the key, seven system columns (PR_VIDELEN and the kod, uzel and pr
    // pairs) and two hidden by help rows drop out, which leaves 12 in table order.
    CMainDlg_ANY& page = anyPage("Компенсатор", 1);
    // Neither the key, nor system columns, nor those whose help row hides them.
    EXPECT_EQ(page.shownColumns(),
              (std::vector<std::string>{"kod_date", "pr_number", "kod_stroki", "kod_gvs", "kod_rs", "kodkv",
                                        "МАТЕРИАЛ_ТРУБ", "color_f", "name_typ", "СХЕМА", "АКТ", "diametr"}));
    // Twelve columns and the header row.
    EXPECT_EQ(page.grid()->Rows(), 13);
    struct Row {
        const char* column;
        int editor;
        int codes;
        int action;
    };
    const Row rows[] = {{"kod_date", 11, -1, 0},     {"pr_number", 6, 4, 0}, {"kod_stroki", 5, -1, 0},
                        {"kod_gvs", 5, -1, 0},       {"kod_rs", 6, 2, 0},    {"kodkv", 6, 2, 0},
                        {"МАТЕРИАЛ_ТРУБ", 6, 18, 0}, {"color_f", 3, -1, 6},  {"name_typ", 6, 14, 0},
                        {"СХЕМА", 3, -1, 4},         {"АКТ", 3, -1, 5}};
    for (const Row& row : rows) {
        // Row 0 is the header, so a found column must lie above 0. Note the argument order in the
        // calls below: GetCellEditor, GetCellCodesList and GetCellAction take the column first and
        // the row second.
        const int at = page.grid()->FindFieldRow(row.column, CEditGrid::kValueColumn);
        ASSERT_GT(at, 0) << row.column;
        EXPECT_EQ(page.grid()->GetCellEditor(2, at), row.editor) << row.column;
        // Only drop-downs have a list to compare; for the rest the table holds -1 and the grid is
        // not asked.
        if (row.codes >= 0)
            EXPECT_EQ(page.grid()->GetCellCodesList(2, at), row.codes) << row.column;
        EXPECT_EQ(page.grid()->GetCellAction(2, at), row.action) << row.column;
    }
    // Captions from the help row, the column's own name without one.
    EXPECT_EQ(captionOf(page, "diametr"), "Диаметр");
    EXPECT_EQ(captionOf(page, "pr_number"), "Признак");
    EXPECT_EQ(captionOf(page, "kod_rs"), "kod_rs");
    // Values; drop-downs show the text of the stored code.
    EXPECT_EQ(valueOf(page, "diametr"), "219");
    // The row stores О, 2 and П. The material text comes from MapSprav.mdb, where ID 2 is Чугун,
    // and the type text from Вспомогат.mdb.
    EXPECT_EQ(valueOf(page, "pr_number"), "Обратка");
    EXPECT_EQ(valueOf(page, "МАТЕРИАЛ_ТРУБ"), "Чугун");
    EXPECT_EQ(valueOf(page, "name_typ"), "П-образный");
    // The suffix joins kod1, uzel1 and pr1, a dash, then kod2, uzel2 and pr2 of the row.
    EXPECT_EQ(window().windowTitle().toStdString(), "Компенсатор (1 A П - 1 B О)");
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(ObjectPages, TablesListsAndTitlesOfTheSchemePage) {
    // A title suffix only with uzel1.
    anyPage("Компенсатор", 2);
    EXPECT_EQ(window().windowTitle().toStdString(), "Компенсатор");
    // name_typ and tip_owner of "Организация" get the district and owner-kind lists.
    CMainDlg_ANY& owners = anyPage("Организация", 1);
    // Column 2 is the value column; rows 1 and 2 are name_typ and tip_owner, since the key
    // nomer_owner is not shown.
    EXPECT_EQ(owners.grid()->GetCellCodesList(2, 1), 14);
    EXPECT_EQ(owners.grid()->GetCellCodesList(2, 2), 16);
    EXPECT_EQ(valueOf(owners, "name_typ"), "Центр");
    EXPECT_EQ(valueOf(owners, "tip_owner"), "С прибором учета");
    // In another table name_typ is a plain edit; so is PR_NUMBER (prefixes by case).
    CMainDlg_ANY& node = anyPage("Узел", 1);
    EXPECT_EQ(node.grid()->GetCellEditor(2, 1), 5);
    EXPECT_EQ(node.grid()->GetCellFieldName(2, 2), "PR_NUMBER");
    EXPECT_EQ(node.grid()->GetCellEditor(2, 2), 5);
    EXPECT_EQ(valueOf(node, "PR_NUMBER"), "N1");
    // Only system columns: the header alone. Without a help table every column shows.
    CMainDlg_ANY& technicians = anyPage("Техники", 1);
    // The key, x1, SHAPE and Kod_P all drop out, the last three as system names whatever their
    // case.
    EXPECT_EQ(technicians.grid()->Rows(), 1);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ObjectPages, WithoutTheHelpDatabaseEveryColumnShowsUnderItsName) {
    // The file goes after the set was opened but before the page is built, so it is the page that
    // has to cope with its absence, and without a message.
    stdfs::remove(base_ / "Help_Map.mdb");
    CMainDlg_ANY& page = anyPage("Компенсатор", 1);
    EXPECT_EQ(page.shownColumns().size(), 14u); // hidden_col and note too
    EXPECT_EQ(captionOf(page, "diametr"), "diametr");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ObjectPages, ANameThatIsNoTableOfTheSchemeOpensNoPage) {
    // Taken before any page is made, to show at the end that neither the refused names nor the
    // rolled-back row left a trace.
    const std::string before = dumpDatabase(scheme_);
    int key = -1;
    // An unknown name, an empty one, and one whose bracket would end a quoted table name in SQL
    // and start a second statement. Each must give a null page and exactly one message, hence the
    // clearing on every turn.
    for (const char* name : {"Нет такой", "", "Компенсатор]; DROP TABLE [Узел"}) {
        messages_.clear();
        EXPECT_EQ(makeGenericObjectPage(name, &databases_, &key), nullptr) << name;
        EXPECT_EQ(messages_.size(), 1u) << name;
    }
    // A refused name must leave the caller's key untouched.
    EXPECT_EQ(key, -1);
    // A table of the scheme opens, a new key appends its row.
    auto page = makeGenericObjectPage("Компенсатор", &databases_, &key);
    ASSERT_NE(page, nullptr);
    // The key is written back through the pointer: -1 asked for a new row, and 3 follows the
    // existing 1 and 2.
    EXPECT_EQ(key, 3);
    // Takes back the appended row; without this the dump below would differ.
    databases_.Rollback();
    databases_.Close();
    EXPECT_EQ(dumpDatabase(scheme_), before);
}

TEST_F(ObjectPages, MapPagesShowEveryColumnAndTitleTheWindowByTheLast) {
    // Installs the factory the window uses for the listed map objects. TearDown removes it again.
    registerMapObjectPages();
    exportSession().extraPages = {{map_, "Колодцы", 7}, {map_, "Камеры", 3}};
    anyPage("Компенсатор", 1);
    CMainPageDialog& made = window();
    ASSERT_EQ(made.mapPages().size(), 2u);
    // Tab 0 is the main page, so the map pages start at 1 in the order of extraPages.
    EXPECT_EQ(made.tabs()->tabText(1), "Колодцы");
    auto* wells = qobject_cast<CMainDlg_MAP*>(made.mapPages()[0]);
    ASSERT_NE(wells, nullptr);
    // show 0 hides nothing on a map page; the scheme lists stay plain edits there.
    EXPECT_EQ(wells->shownColumns(),
              (std::vector<std::string>{"hidden_col", "nomer_sys", "kod_x", "color_f", "СХЕМА", "АКТ"}));
    EXPECT_EQ(captionOf(*wells, "hidden_col"), "Глубина");
    EXPECT_EQ(valueOf(*wells, "hidden_col"), "1.5");
    for (const char* column : {"nomer_sys", "kod_x", "color_f"})
        EXPECT_EQ(wells->grid()->GetCellEditor(2, wells->grid()->FindFieldRow(column, 2)), 5) << column;
    // The file rows use editors 1 and 2 here, where the scheme page has 3 for both.
    EXPECT_EQ(wells->grid()->GetCellEditor(2, wells->grid()->FindFieldRow("СХЕМА", 2)), 1);
    EXPECT_EQ(wells->grid()->GetCellEditor(2, wells->grid()->FindFieldRow("АКТ", 2)), 2);
    // Камеры is last in the list, so its name replaces the title set for Компенсатор.
    EXPECT_EQ(made.windowTitle().toStdString(), "Камеры");
    EXPECT_EQ(exportSession().mapDatabasePath, map_);
    // The cell menu of a map page says "!".
    wells->OnCellMenu(kPictureAction);
    EXPECT_EQ(messages_, std::vector<std::string>{"!"});
}

TEST_F(ObjectPages, FileRowsAskOnlyWhenEmptyStoreTheChosenFileAndOpenIt) {
    CMainDlg_ANY& page = anyPage("Компенсатор", 1);
    // Empty row, Cancel: nothing stored, nothing opened.
    page.OnCellAction(kPictureAction);
    ASSERT_EQ(asked_.size(), 1u);
    // The part after the last bar is the initial path, empty because the row holds no file yet.
    EXPECT_EQ(asked_[0], "JPG-файл (*.jpg)|jpg|");
    EXPECT_TRUE(opened_.paths.empty());
    EXPECT_EQ(valueOf(page, "СХЕМА"), "");
    // Empty row, a chosen file: stored, shown and opened.
    chosen_ = picture_;
    page.OnCellAction(kPictureAction);
    EXPECT_EQ(valueOf(page, "СХЕМА"), picture_);
    EXPECT_EQ(opened_.paths, std::vector<std::string>{picture_});
    // A filled row opens without asking.
    page.grid()->setCurrentCell(page.grid()->FindFieldRow("СХЕМА", 2) - 1, 2);
    // The action is posted, not called, so it runs only once the events are processed below. The
    // row passed above is one less than the grid's own number because setCurrentCell does not
    // count the header.
    page.grid()->PostCellAction();
    QApplication::processEvents();
    // Still the two questions from the empty row, the cancelled one and the answered one; the
    // third action opened the stored path directly.
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(opened_.paths.size(), 2u);
    // The document row offers its own filters.
    chosen_.clear();
    page.OnCellAction(kDocumentAction);
    EXPECT_EQ(asked_.back(), "DOC-файл (*.doc);;DOCX-файл (*.docx)|doc|");
    commit();
    EXPECT_NE(dumpDatabase(scheme_).find("|" + picture_ + "|"), std::string::npos);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ObjectPages, MissingFilesAndProgramsAreNeverHandedToTheDesktop) {
    CMainDlg_ANY& page = anyPage("Компенсатор", 1);
    // One path does not exist, the other exists under a picture's name but is executable. Both
    // must end in the same message instead of an open.
    for (const std::string& path : {(base_ / "нет.jpg").string(), program_}) {
        messages_.clear();
        chosen_ = path;
        page.OnCellMenu(kPictureAction);
        ASSERT_NE(page.cellMenu(), nullptr);
        // Closes the popup so the command can be called directly. ReplaceFile works on the row
        // that OnCellMenu has just remembered, so the menu call has to come first.
        page.cellMenu()->hide();
        page.ReplaceFile();
        EXPECT_EQ(messages_, std::vector<std::string>{"Не могу открыть\n" + path}) << path;
    }
    EXPECT_TRUE(opened_.paths.empty());
    // The marker would exist only if the script had been run.
    std::ifstream ran(base_ / "ran");
    EXPECT_FALSE(ran.good());
}

TEST_F(ObjectPages, ChangeActReplacesThePathOfTheRememberedRow) {
    CMainDlg_ANY& page = anyPage("Компенсатор", 1);
    chosen_ = picture_;
    // Fills the row first, so that the later change has an old path to offer and replace.
    page.OnCellAction(kDocumentAction);
    ASSERT_EQ(valueOf(page, "АКТ"), picture_);
    const std::string other = (base_ / "акт.doc").string();
    std::ofstream(other) << "act";
    chosen_ = other;
    page.OnCellMenu(kDocumentAction);
    ASSERT_NE(page.cellMenu(), nullptr);
    const QList<QAction*> actions = page.cellMenu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Изменить Акт");
    actions[0]->trigger();
    page.cellMenu()->hide();
    // Unlike a click on a filled row, the menu command does ask, and starts from the path stored
    // so far.
    EXPECT_EQ(asked_.back(), "DOC-файл (*.doc);;DOCX-файл (*.docx)|doc|" + picture_);
    EXPECT_EQ(valueOf(page, "АКТ"), other);
    EXPECT_EQ(opened_.paths.back(), other);
    // The colour row's menu reads the same and its command does nothing.
    const std::size_t asked = asked_.size();
    page.OnCellMenu(kColourAction);
    page.cellMenu()->hide();
    page.ReplaceFile();
    // The remembered action is now the colour one, for which ReplaceFile opens no file dialog.
    EXPECT_EQ(asked_.size(), asked);
    // Each page remembers its own row.
    CMainDlg_ANY& second = anyPage("Компенсатор", 2);
    second.OnCellMenu(kPictureAction);
    second.cellMenu()->hide();
    // The first page still holds the colour action from its own last menu, though the second page
    // has since remembered the picture one.
    EXPECT_EQ(page.rememberedAction(), kColourAction);
    EXPECT_EQ(second.rememberedAction(), kPictureAction);
}

TEST_F(ObjectPages, AReadOnlyWindowOpensFilesAndStoresNothing) {
    const std::string before = dumpDatabase(scheme_);
    // Must be set before the page is built.
    exportSession().isEdit = 0;
    CMainDlg_ANY& page = anyPage("Компенсатор", 1);
    chosen_ = picture_;
    page.OnCellAction(kPictureAction);
    EXPECT_EQ(opened_.paths, std::vector<std::string>{picture_});
    // The chosen file is opened but not stored, so the row stays empty.
    EXPECT_EQ(valueOf(page, "СХЕМА"), "");
    page.OnCellMenu(kPictureAction);
    page.cellMenu()->hide();
    page.ReplaceFile();
    // The menu command also still asks and opens, giving the second entry.
    EXPECT_EQ(opened_.paths.size(), 2u);
    colourChosen_ = QColor(1, 2, 3);
    page.OnCellAction(kColourAction);
    EXPECT_EQ(valueOf(page, "color_f"), "255");
    // Commits on purpose: the equal dump then shows that nothing was written, not merely that a
    // change was undone.
    commit();
    EXPECT_EQ(dumpDatabase(scheme_), before);
}

TEST_F(ObjectPages, TheColourRowStoresBlueGreenRed) {
    CMainDlg_ANY& page = anyPage("Компенсатор", 1);
    page.OnCellAction(kColourAction);           // Cancel
    EXPECT_EQ(colourShown_, QColor(255, 0, 0)); // 255 is pure red in 0x00BBGGRR
    EXPECT_EQ(valueOf(page, "color_f"), "255");
    // Three different channel values, so a swapped byte order would give another number.
    colourChosen_ = QColor(0x10, 0x20, 0x30);
    page.OnCellAction(kColourAction);
    // 0x30 * 65536 + 0x20 * 256 + 0x10 = 3145728 + 8192 + 16
    EXPECT_EQ(valueOf(page, "color_f"), "3153936");
    commit();
    EXPECT_NE(dumpDatabase(scheme_).find("|3153936|"), std::string::npos);
}

TEST_F(ObjectPages, AMapObjectsFileGoesIntoItsOwnRowOfTheMapDatabase) {
    registerMapObjectPages();
    exportSession().extraPages = {{map_, "Колодцы", 7}};
    // The scheme database takes part in the same transaction, so it is dumped too, to show that a
    // map object's file does not end up there.
    const std::string schemeBefore = dumpDatabase(scheme_);
    anyPage("Узел", 1);
    auto* wells = qobject_cast<CMainDlg_MAP*>(window().mapPages()[0]);
    ASSERT_NE(wells, nullptr);
    chosen_ = picture_;
    wells->OnCellAction(kPictureAction);
    EXPECT_EQ(valueOf(*wells, "СХЕМА"), picture_);
    EXPECT_EQ(opened_.paths, std::vector<std::string>{picture_});
    // The map page has no colour action, and its handler answers 0.
    EXPECT_EQ(wells->OnCellAction(kColourAction), 0);
    commit();
    EXPECT_EQ(dumpDatabase(scheme_), schemeBefore);
    // The dumped row reads ID 7, hidden_col 1.5, nomer_sys NULL, kod_x k, color_f NULL and then
    // the path in СХЕМА, so the file reached the right row and column and changed no neighbour
    // before it.
    EXPECT_NE(dumpDatabase(map_).find("Колодцы|7|1.5|NULL|k|NULL|" + picture_ + "|"), std::string::npos)
        << dumpDatabase(map_);
}

} // namespace
} // namespace pelta::dialogs::generic

#include "objectpages_test.moc"
