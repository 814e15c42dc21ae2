// The generic table page on fixture databases: the grid it declares for
// field lines and for a plain page, the actions of its rows checked by dumps
// of the databases, and the window built from a form description as the
// show dispatch opens it.

#include "dialogs/generic/generictablepage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/lookuplists.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/generic/genericwindow.h"
#include "platform/dao/database.h"

namespace pelta::dialogs::generic {
namespace {

namespace stdfs = std::filesystem;
using testing::dumpDatabase;
using testing::makeDatabase;

QApplication& application() {
    // QApplication keeps references to argc and argv, which must stay valid as long as it lives,
    // hence the statics. A process can have only one such object at a time, so the tests share it
    // and it is not deleted.
    static int argc = 1;
    static char name[] = "dialogs_generic_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::string fileBytes(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Records what the pipe catalogue was opened with and answers with one pipe.
struct RecordingCalculators : SectionCalculators {
    std::string standard;
    std::string second;
    int calls = 0;
    std::optional<StandardPipe> standardPipe(CDaoWork&, const std::string& s, const std::string& v,
                                             QWidget*) override {
        ++calls;
        standard = s;
        second = v;
        // As a double, 0.1 + 0.2 is not exactly 0.3; the value is there to show how the page
        // rounds when it writes.
        return StandardPipe{1.0, {219.0, 6.0, 0.1 + 0.2}};
    }
};

// The element table and the reference files of a base folder.
class GenericPageTest : public ::testing::Test {
protected:
    // application() comes first because the pages are widgets and need it. The folder is emptied,
    // so the files of one test do not reach the next.
    void SetUp() override {
        application();
        base_ = stdfs::path(testing::privateHome()) / "generic";
        stdfs::remove_all(base_);
        stdfs::create_directories(base_ / "tabs");
        scheme_ = (base_ / "scheme.mdb").string();
        // "Узел" has two rows for the list of node codes. "Стандарты" exists both here and in the
        // template with different rows, so a test can see which of the two files was read.
        makeDatabase(
            scheme_,
            {"CREATE TABLE [Участок] (nomer LONG, kod_stroki TEXT(5), kod_gvs TEXT(5), kod1 TEXT(5), "
             "pr1 TEXT(1), vid TEXT(2), dat DATETIME, scher DOUBLE, material TEXT(50), d_n DOUBLE, "
             "standart TEXT(50), d DOUBLE, s DOUBLE, d_vn DOUBLE, tip_owner TEXT(50), prim TEXT(50))",
             "INSERT INTO [Участок] (nomer, vid, d, s, d_vn, prim) VALUES (1, \"A\", 100, 4, 92, \"п\")",
             "CREATE TABLE [Организация] (nomer_owner LONG, name TEXT(100), tip_owner TEXT(50))",
             "CREATE TABLE [Узел] (nomer LONG, kod TEXT(5))", "INSERT INTO [Узел] VALUES (1, \"01\")",
             "INSERT INTO [Узел] VALUES (2, \"02\")", "CREATE TABLE [Стандарты] (kod LONG, name TEXT(50))",
             "INSERT INTO [Стандарты] VALUES (1, \"из схемы\")"});
        makeDatabase(
            (base_ / "Справочная.mdb").string(),
            {"CREATE TABLE [14_Шероховатость стальных труб] (tip TEXT(100), S_min DOUBLE, S_max DOUBLE)",
             "INSERT INTO [14_Шероховатость стальных труб] VALUES (\"Новые\", 0.1, 0.5)",
             "INSERT INTO [14_Шероховатость стальных труб] VALUES (\"Старые\", 1, 3)",
             "CREATE TABLE [Материалы] (nomer LONG, name TEXT(50), dn DOUBLE)",
             "INSERT INTO [Материалы] VALUES (1, \"Сталь 10\", 50)",
             "INSERT INTO [Материалы] VALUES (2, \"Сталь 20\", 80)",
             "CREATE TABLE [Коды] (kod TEXT(5), name TEXT(50))",
             "INSERT INTO [Коды] VALUES (\"01\", \"первая\")",
             "INSERT INTO [Коды] VALUES (\"02\", \"вторая\")",
             "CREATE TABLE [06_Состояние изоляции] (sosizol TEXT(50), k_izol_min DOUBLE, k_izol_max DOUBLE)",
             "INSERT INTO [06_Состояние изоляции] VALUES (\"хорошее\", 1, 2)",
             "CREATE TABLE [17_Предельная толщина теплоизоляции при подземке] (d DOUBLE, s_ton DOUBLE, s_kan "
             "DOUBLE)",
             "INSERT INTO [17_Предельная толщина теплоизоляции при подземке] VALUES (100, 40, 60)",
             "CREATE TABLE [02_Теплоотдача от изоляции к окружаемому воздуху] (tip TEXT(50), min_izoloutair "
             "DOUBLE, "
             "max_izoloutair DOUBLE)",
             "INSERT INTO [02_Теплоотдача от изоляции к окружаемому воздуху] VALUES (\"трубы\", 8, 12)"});
        makeDatabase((base_ / "Вспомогат.mdb").string(),
                     {"CREATE TABLE [A7_Назначение задвижки] (d DOUBLE, s_ton DOUBLE, s_kan DOUBLE)",
                      "INSERT INTO [A7_Назначение задвижки] VALUES (50, 2, 4)"});
        makeDatabase((base_ / "Help_Справочная.mdb").string(),
                     {"CREATE TABLE [Help_Материалы] (English TEXT(50), Name TEXT(100))"});
        template_ = base_ / "Основная.mdb";
        makeDatabase(template_.string(), {"CREATE TABLE [Стандарты] (kod LONG, name TEXT(50))",
                                          "INSERT INTO [Стандарты] VALUES (7, \"ГОСТ 8732\")"});
        makeDatabase((base_ / "Help_Основная.mdb").string(),
                     {"CREATE TABLE [Help_Участок] (English TEXT(50), Name TEXT(100))",
                      "INSERT INTO [Help_Участок] VALUES (\"VID\", \"Вид участка\")"});
        // Two pairs of code and text for tip_owner, which the page on "Организация" shows as its
        // lists 16 and 17. A test has to call loadLookupLists for that kind before it builds the
        // page.
        std::ofstream(base_ / "tabs" / "Организация.tab")
            << "L2\ntip_owner\n2\nМ\nмуниципальная\nЧ\nчастная\n";
        // The sink holds this fixture's address, so TearDown must clear it before the fixture
        // goes. The modal runners are cleared there too, as some of their lambdas refer to locals
        // of a test.
        setMessageSink([this](const std::string& text) { messages_.push_back(text); });
        exportSession().reset();
    }
    void TearDown() override {
        setMessageSink({});
        setModalRunner({});
        setSectionCalculators(nullptr);
        exportSession().reset();
        windowClasses().clear();
    }

    // A page over the window's set, set up as its window would.
    std::unique_ptr<CMainDlg_ANY2> page(const std::string& table, std::vector<std::string> lines = {},
                                        bool described = true) {
        // The new set replaces that of an earlier page, so a test that builds two pages commits
        // the first before it asks for the second.
        databases_ = std::make_unique<CDatabaseSet>();
        databases_->Open("test", base_.string() + "/", scheme_);
        // Begun before the page is built, so that what the page writes, an appended row included,
        // lies in one transaction until commit().
        databases_->BeginTrans();
        // Key 1 names the one row of "Участок". In an empty table such as "Организация" it names
        // none, and the page appends a row.
        key_ = 1;
        // With no lines the constructor without a line list is used; it makes the plain page,
        // whose rows come from the columns of the table.
        auto made = described && !lines.empty()
                        ? std::make_unique<CMainDlg_ANY2>(table, databases_.get(), &key_, std::move(lines))
                        : std::make_unique<CMainDlg_ANY2>(table, databases_.get(), &key_);
        made->initialise();
        return made;
    }
    // Has to run before a dump that is to show the page's writes, as it ends the transaction begun
    // in page() and closes the set.
    void commit() {
        databases_->CommitTrans();
        databases_->Close();
    }
    std::string elementRow() {
        // The dump gives a row as one line, the table's name and the values joined by bars, with
        // NULL for a missing value. The row taken is the one whose first column is 1; the result
        // is empty when there is none.
        const std::string dump = dumpDatabase(scheme_);
        const std::size_t at = dump.find("Участок|1|");
        return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
    }
    struct OpenedWindow {
        int result = -1;
        QStringList tabs;
        int firstPageRows = 0;
    };
    // Opens the window of `kind` through the show dispatch and ends it with `end`.
    OpenedWindow openWindow(const char* kind, int& key, int end) {
        // Leaves only the generic windows registered, so the dispatch finds no other class for the
        // kind.
        windowClasses().clear();
        registerGenericWindows(windowClasses());
        OpenedWindow opened;
        // showObjectFromName does not return until the window ends, so the checks wait in a timer
        // that fires once the window's event loop runs. The captured references hold because the
        // locals outlive that call.
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            auto* pages = window->findChild<QTabWidget*>(QStringLiteral("pages"));
            for (int i = 0; i < pages->count(); ++i)
                opened.tabs << pages->tabText(i);
            // rowCount() is Qt's count and leaves out the header, while Rows() counts it as row 0:
            // a page with one field line gives 1 here and would give 2 there.
            if (auto* first = qobject_cast<CMainDlg_ANY2*>(pages->widget(0)))
                opened.firstPageRows = first->grid()->rowCount();
            // Ends the modal loop with the wanted code; until then the call below does not return.
            window->done(end);
        });
        const std::string base = base_.string() + "/";
        opened.result = showObjectFromName(kind, base.c_str(), scheme_.c_str(), &key, 0, nullptr);
        return opened;
    }
    // The row found counts from 1, as the header is row 0. Mind the order of arguments in the
    // grid: GetCellEditor, GetCellAction and the list getters take the column first, GetCellText
    // takes the row first.
    static int rowOf(const CMainDlg_ANY2& page, const std::string& field) {
        return page.grid()->FindFieldRow(field, CEditGrid::kValueColumn);
    }

    stdfs::path base_;
    stdfs::path template_;
    std::string scheme_;
    std::unique_ptr<CDatabaseSet> databases_;
    // The page gets the address of this field, so the field must outlive the page; the key of an
    // appended row is written into it.
    int key_ = 1;
    std::vector<std::string> messages_;
};

TEST_F(GenericPageTest, FieldLinesDeclareTheirEditors) {
    auto p = page("Участок",
                  {"vid  Combo  A  первый  B  второй  C", "kod1  ComboTable  Справочная  Коды  kod  name",
                   "material  Table  Справочная  Материалы  material  name", "scher  Dialog_Call",
                   "standart  EditCALL  diam  NULL  d  s  d_vn", "dat", "нет_колонки  Edit", "prim  Кнопка",
                   "d  EditTable  Справочная  Материалы  d  dn  s"});
    CEditGrid* grid = p->grid();
    ASSERT_EQ(grid->Rows(), 10);
    const int value = CEditGrid::kValueColumn;
    struct Row {
        int editor;
        int codes;
        int action;
    };
    // One entry per field line, in order. "dat" names no mode and gets the date editor from its
    // column's type; the unknown column and the unknown mode "Кнопка" fall back to the plain
    // editor. Action numbers count only the lines that open something: material 0, scher 1,
    // standart 2, d 3.
    const Row expected[] = {
        {EditorCombo, 0, 0},        {EditorCombo, 2, 0},        {EditorAction, 0, 0},
        {EditorAction, 0, 1},       {EditorSignedCall, 0, 2},   {EditorDate, 0, 0},
        {EditorSignedNumber, 0, 0}, {EditorSignedNumber, 0, 0}, {EditorSignedCall, 0, 3},
    };
    for (int row = 1; row <= 9; ++row) {
        const Row& r = expected[row - 1];
        EXPECT_EQ(grid->GetCellEditor(value, row), r.editor) << row;
        if (r.editor == EditorCombo) {
            EXPECT_EQ(grid->GetCellCodesList(value, row), r.codes) << row;
            EXPECT_EQ(grid->GetCellTextsList(value, row), r.codes + 1) << row;
        } else {
            EXPECT_EQ(grid->GetCellAction(value, row), r.action) << row;
        }
    }
    // The two pairs of the Combo line, the odd field dropped; the table's codes and texts.
    CComboWindow* combo = p->combo();
    // Lists are given out in pairs, codes and then texts: 0 and 1 for the first drop-down, 2 and 3
    // for the second.
    ASSERT_EQ(combo->listSize(0), 2);
    std::string item;
    combo->GetListItem(1, 1, item);
    EXPECT_EQ(item, "второй");
    ASSERT_EQ(combo->listSize(2), 2);
    combo->GetListItem(3, 0, item);
    EXPECT_EQ(item, "первая");
    // The stored code shows as its text; the help row names the caption, any case.
    EXPECT_EQ(grid->GetCellText(1, value), "первый");
    EXPECT_EQ(grid->GetCellText(1, p->nameColumn()), "Вид участка");
    EXPECT_EQ(grid->GetCellText(7, p->nameColumn()), "нет_колонки");
    // An action number is an index into this list, so OnAction(EditorAction, 2) would act on
    // standart.
    EXPECT_EQ(p->actionColumns(), (std::vector<std::string>{"material", "scher", "standart", "d"}));
    EXPECT_EQ(p->keyColumn(), "nomer");
    EXPECT_TRUE(p->hasKod1());
}

TEST_F(GenericPageTest, APlainPageChoosesDropDownsByColumnName) {
    auto p = page("Участок");
    CEditGrid* grid = p->grid();
    const int value = CEditGrid::kValueColumn;
    ASSERT_EQ(grid->Rows(), 16); // every column but the key
    EXPECT_EQ(grid->GetCellEditor(value, rowOf(*p, "kod_stroki")), EditorNumber);
    EXPECT_EQ(grid->GetCellEditor(value, rowOf(*p, "kod_gvs")), EditorNumber);
    EXPECT_EQ(grid->GetCellEditor(value, rowOf(*p, "kod1")), EditorCombo);
    EXPECT_EQ(grid->GetCellCodesList(value, rowOf(*p, "kod1")), 2);
    EXPECT_EQ(grid->GetCellEditor(value, rowOf(*p, "pr1")), EditorCombo);
    EXPECT_EQ(grid->GetCellCodesList(value, rowOf(*p, "pr1")), 4);
    EXPECT_EQ(grid->GetCellTextsList(value, rowOf(*p, "pr1")), 5);
    EXPECT_EQ(grid->GetCellEditor(value, rowOf(*p, "dat")), EditorDate);
    EXPECT_EQ(grid->GetCellEditor(value, rowOf(*p, "tip_owner")), EditorNumber);
    EXPECT_EQ(p->combo()->listSize(2), 2); // the scheme's node codes
    EXPECT_EQ(p->combo()->listSize(4), 3); // common, supply, return
    commit();

    // Organisations keep their kinds of ownership in the kind's lookup list.
    loadLookupLists(base_.string() + "/", scheme_, "Организация");
    auto owner = page("Организация");
    const int tip = rowOf(*owner, "tip_owner");
    EXPECT_EQ(owner->grid()->GetCellEditor(value, tip), EditorCombo);
    EXPECT_EQ(owner->grid()->GetCellCodesList(value, tip), 16);
    EXPECT_EQ(owner->grid()->GetCellTextsList(value, tip), 17);
    EXPECT_EQ(owner->combo()->listSize(17), 2);
    EXPECT_EQ(owner->keyColumn(), "nomer_owner");
    EXPECT_FALSE(owner->hasKod1());
    // The key named no row: the page appended it.
    commit();
    EXPECT_NE(dumpDatabase(scheme_).find("Организация|1|NULL|NULL"), std::string::npos);
}

// The line pairs material with name and d_n with dn; the odd last field, prim, is dropped. Picking
// "Сталь 20", whose dn is 80, must therefore change two columns and leave prim at "п".
TEST_F(GenericPageTest, ATableLineWritesBothColumnsOfThePickedRow) {
    auto p = page("Участок", {"material  Table  Справочная  Материалы  material  name  d_n  dn  prim"});
    setModalRunner([](QDialog& dialog) {
        auto* picker = qobject_cast<CFromInfo*>(&dialog);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return 0;
        // The runner stands in for the dialog's event loop, so it takes the steps itself: start()
        // before the grid is read, then the choice of a row, then accept().
        picker->start();
        CEditGrid* grid = picker->grid();
        for (int row = 1; row < grid->Rows(); ++row)
            if (grid->GetCellText(row, 1) == "Сталь 20")
                grid->setCurrentCell(row - 1, 1);
        // setCurrentCell is Qt's and does not count the header, so row 2 of the grid is Qt's row
        // 1.
        picker->accept();
        return picker->result();
    });
    EXPECT_EQ(p->OnAction(EditorAction, 0), 1);
    EXPECT_EQ(p->grid()->GetCellText(1, CEditGrid::kValueColumn), "Сталь 20");
    EXPECT_EQ(p->OnAction(7, 0), 0); // another code does nothing
    commit();
    EXPECT_EQ(elementRow(),
              "Участок|1|NULL|NULL|NULL|NULL|A|NULL|NULL|Сталь 20|80.0|NULL|100.0|4.0|92.0|NULL|п");
}

TEST_F(GenericPageTest, ATableLineNamingTheMainDatabaseReadsTheTemplateAndLeavesIt) {
    // The bytes are taken before the page opens, so that the comparison at the end covers its
    // building, the pick and the commit.
    const std::string before = fileBytes(template_);
    auto p = page("Участок", {"standart  Table  Основная  Стандарты  standart  name"});
    std::vector<std::string> shown;
    setModalRunner([&](QDialog& dialog) {
        auto* picker = qobject_cast<CFromInfo*>(&dialog);
        picker->start();
        for (int row = 1; row < picker->grid()->Rows(); ++row)
            shown.push_back(picker->grid()->GetCellText(row, 2));
        picker->grid()->setCurrentCell(0, 1);
        picker->accept();
        return picker->result();
    });
    p->OnAction(EditorAction, 0);
    // If the name "Основная" led to the open scheme database, its row "из схемы" would show up
    // here.
    EXPECT_EQ(shown, std::vector<std::string>{"ГОСТ 8732"}); // not the scheme's own table
    commit();
    EXPECT_NE(elementRow().find("|ГОСТ 8732|"), std::string::npos);
    EXPECT_EQ(fileBytes(template_), before);
    // A journal beside the template would be the trace of a write begun on it, even with its bytes
    // unchanged.
    EXPECT_FALSE(stdfs::exists(template_.string() + "-journal"));
}

TEST_F(GenericPageTest, FieldDialogsWriteTheirValueOrSayTheyAreMissing) {
    auto p = page("Участок", {"scher  Dialog_Call", "prim  Dialog_Call", "d  EditCALL  nodiam  d"});
    setModalRunner([](QDialog& dialog) {
        auto* picker = qobject_cast<CFromMinMax*>(&dialog);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return 0;
        GridCellInfo cell;
        cell.column = 1;
        cell.row = 1; // "Новые": 0.1 to 0.5
        // Entering a cell of the row makes the picker take the mean of the row's two limits: (0.1
        // + 0.5) / 2 = 0.3, the value expected in scher.
        picker->OnGridEnter(*picker->grid(), cell);
        picker->accept();
        return picker->result();
    });
    p->OnAction(EditorAction, 0);
    EXPECT_TRUE(messages_.empty());
    // prim has no dialog of its own, and nodiam is no known function. Both calls only give a
    // message, the second with the function's name, and d stays at 100.
    p->OnAction(EditorAction, 1);
    p->OnAction(EditorAction, 2);
    EXPECT_EQ(messages_, (std::vector<std::string>{kNotImplemented, "Функция nodiam пока не реализована"}));
    commit();
    EXPECT_EQ(elementRow(), "Участок|1|NULL|NULL|NULL|NULL|A|NULL|0.3|NULL|NULL|NULL|100.0|4.0|92.0|NULL|п");
}

TEST_F(GenericPageTest, TheRangePickersReadTheirTablesAndColumns) {
    {
        // The inner block ends this object's life before page() opens the same file through its
        // own set.
        dao::Database db;
        db.open(scheme_);
        db.execute("CREATE TABLE [Изоляция] (nomer LONG, k_izol DOUBLE, thickizol DOUBLE, izoloutair DOUBLE, "
                   "name_zd TEXT(50))");
    }
    // The table starts empty, so the page appends row 1 for the pickers to write to. name_zd is an
    // EditCALL line without a function name and still opens a range picker.
    auto p = page("Изоляция", {"k_izol  Dialog_Call", "thickizol  Dialog_Call", "izoloutair  Dialog_Call",
                               "name_zd  EditCALL"});
    std::vector<QStringList> headers;
    setModalRunner([&](QDialog& dialog) {
        auto* picker = qobject_cast<CFromMinMax*>(&dialog);
        if (!picker)
            return 0;
        QStringList shown{picker->windowTitle()};
        for (int column = 1; column <= 3; ++column)
            shown << picker->grid()->horizontalHeaderItem(column)->text();
        headers.push_back(shown);
        GridCellInfo cell;
        cell.column = 1;
        cell.row = 1; // the mean of the row's minimum and maximum
        picker->OnGridEnter(*picker->grid(), cell);
        picker->accept();
        return picker->result();
    });
    for (int index = 0; index < 4; ++index)
        p->OnAction(EditorAction, index);
    EXPECT_TRUE(messages_.empty());
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers[0],
              (QStringList{"06_Состояние изоляции", "Техническое состояние теплоизоляционной конструкции",
                           "Коэфф-ент(min)", "Коэфф-ент(max)"}));
    EXPECT_EQ(headers[1],
              (QStringList{"17_Предельная толщина теплоизоляции при подземке", "Условный диаметр, мм",
                           "Толщина в тонеле, мм", "Толщина в канале, мм"}));
    EXPECT_EQ(headers[2][2], "С малым излучением, Вт/(м2*°С)");
    EXPECT_EQ(headers[3], (QStringList{"A7_Назначение задвижки", "Место установки шайбы",
                                       "Толщина в тонеле, мм", "Толщина в канале, мм"}));
    commit();
    // The means of the first rows: 1 and 2 give 1.5, 40 and 60 give 50, 8 and 12 give 10, 2 and 4
    // give 3. The last is written without decimals because name_zd is a text column.
    EXPECT_NE(dumpDatabase(scheme_).find("Изоляция|1|1.5|50.0|10.0|3\n"), std::string::npos)
        << dumpDatabase(scheme_);
}

TEST_F(GenericPageTest, DiamPassesRussiaForANullStandardAndWritesThePipe) {
    auto calculators = std::make_unique<RecordingCalculators>();
    // The setter takes over the object; this plain pointer reads the record and holds until
    // TearDown sets the calculators to nullptr.
    RecordingCalculators* recorded = calculators.get();
    setSectionCalculators(std::move(calculators));
    // NULL stands where a column could be named, and "Россия" is passed as the standard. The next
    // column, d, supplies the second argument, its 100 as text. The pipe's three numbers then go
    // to d, s and d_vn in that order, while standart stays NULL.
    auto p = page("Участок", {"standart  EditCALL  diam  NULL  d  s  d_vn"});
    p->OnAction(EditorAction, 0);
    EXPECT_EQ(recorded->calls, 1);
    EXPECT_EQ(recorded->standard, "Россия");
    EXPECT_EQ(recorded->second, "100");
    commit();
    // 0.1 + 0.2 written with 15 significant digits is 0.3.
    EXPECT_EQ(elementRow(), "Участок|1|NULL|NULL|NULL|NULL|A|NULL|NULL|NULL|NULL|NULL|219.0|6.0|0.3|NULL|п");
}

TEST_F(GenericPageTest, TheStandInsOfTheCalculatorsWriteNothing) {
    // This test sets no calculators, so the page meets the built-in ones. mestnoe, sopr and u are
    // no columns of the table, yet their lines get an action and a message like the fourth.
    auto p = page("Участок", {"mestnoe  Dialog_Call", "sopr  Dialog_Call", "u  Dialog_Call",
                              "standart  EditCALL  diam  standart  d  s  d_vn"});
    const std::string before = elementRow();
    for (int index = 0; index < 4; ++index)
        p->OnAction(EditorAction, index);
    EXPECT_EQ(messages_, std::vector<std::string>(4, kNotImplemented));
    commit();
    EXPECT_EQ(elementRow(), before);
}

TEST_F(GenericPageTest, TheDispatchOpensTheDescribedWindow) {
    // The empty line makes a tab without caption, which must reach the window as a tab of its own.
    std::ofstream(base_ / "tabs" / "Участок.txt")
        << "Основные\n vid  Combo  A  первый  B  второй\n\nПрочее\n";
    // Only row 1 exists, so 5 names none: the appended row takes the next number, 2, and the
    // caller's key is changed to it.
    int key = 5;
    const OpenedWindow opened = openWindow("Участок", key, kEndOk);
    EXPECT_EQ(opened.result, kEndOk);
    EXPECT_EQ(opened.tabs, (QStringList{"Основные", "", "Прочее"}));
    EXPECT_EQ(opened.firstPageRows, 1);
    EXPECT_EQ(key, 2); // the row appended for a key of no row
}

TEST_F(GenericPageTest, ADamagedDescriptionIsSaidAndThePlainPageShown) {
    constexpr char withNul[] = "Основные\n a\0b\n";
    // Two kinds of damage are tried: a zero byte inside the text, and a folder where the file
    // should be. Both times the window still opens, with the single tab of the plain page.
    std::ofstream(base_ / "tabs" / "Участок.txt", std::ios::binary)
        << std::string(withNul, sizeof withNul - 1);
    stdfs::create_directories(base_ / "tabs" / "Организация.txt");
    for (const char* kind : {"Участок", "Организация"}) {
        // Emptied for each kind, so that the count below covers one window only.
        messages_.clear();
        int key = 1;
        const OpenedWindow opened = openWindow(kind, key, kEndCancel);
        EXPECT_EQ(opened.result, kEndCancel);
        EXPECT_EQ(opened.tabs, QStringList{"Основные"}) << kind;
        ASSERT_EQ(messages_.size(), 1u) << kind;
        EXPECT_NE(messages_[0].find("не прочитано"), std::string::npos) << messages_[0];
    }
}

} // namespace
} // namespace pelta::dialogs::generic
