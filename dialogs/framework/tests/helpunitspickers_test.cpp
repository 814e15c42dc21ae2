// The help window and the help editors, the unit dialog, the result page and
// the load summary, and the reference pickers, on small fixture databases.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/resultpage.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/tests/gridfixture.h"
#include "dialogs/framework/tests/onefieldwindow.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/translateunits.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

using testing::onNextModal;

// A program folder with the reference, unit, help and scheme databases.
// The window of a node with a page of its ground level.
class GroundWindow : public testing::OneFieldWindow {
public:
    // The table and field named here must exist in the fixture: scheme.mdb has Узел with geodz,
    // and Help_Узел has a geodz row that supplies both the help text and the quantity Длина used
    // by the unit dialog.
    explicit GroundWindow(const WindowRequest& request) : OneFieldWindow(request, "Узел", "geodz") {}
};

// Each test starts from newly written databases under base_, with set_ already open on them. The
// export session, the library paths and the roughness calculator are shared by the whole process,
// so SetUp and TearDown put them into a known state; otherwise one test's settings would leak into
// the next.
class HelpUnitsPickers : public ::testing::Test {
protected:
    void SetUp() override {
        testing::gridApplication();
        strovaApp().createSharedResources();
        exportSession().reset();
        // Saving in the help editor or the field-display dialog creates a copy of the help
        // database in this folder. A copy left by an earlier test would break the check that
        // nothing is written outside editing, and would change the texts the dialogs show.
        stdfs::remove_all(fs::userDataFolder(kLibraryProgram));
        base_ = stdfs::path(testing::privateHome()) / "helpunitspickers";
        stdfs::remove_all(base_);
        stdfs::create_directories(base_);
        // The node types are inserted as k1 Камера, k2 Абонент, which is the reverse of their
        // alphabetical order, so a test can tell sorted rows from rows in insertion order. The
        // table Пусто is left without rows for the descriptor that must load nothing.
        testing::makeDatabase(
            file("Справочная.mdb"),
            {"CREATE TABLE [14_Шероховатость стальных труб] (tip TEXT(100), S_min DOUBLE, S_max DOUBLE)",
             "INSERT INTO [14_Шероховатость стальных труб] VALUES ('Новые', 0.2, 0.5)",
             "INSERT INTO [14_Шероховатость стальных труб] VALUES ('Старые', 1, 2)",
             "CREATE TABLE [A4_Типы узлов] (name_typ TEXT(10), typ TEXT(50), krat_name TEXT(10))",
             "INSERT INTO [A4_Типы узлов] VALUES ('k1', 'Камера', 'кам')",
             "INSERT INTO [A4_Типы узлов] VALUES ('k2', 'Абонент', 'аб')",
             "CREATE TABLE [Пусто] (name_typ TEXT(10), typ TEXT(50))"});
        // Only S_min has a help row. The column tip has none, so one picker can show both the
        // found help and the "no help" answer.
        testing::makeDatabase(
            file("Help_Справочная.mdb"),
            {"CREATE TABLE [Help_14_Шероховатость стальных труб] (English TEXT(50), Russu TEXT(50), "
             "HelpShiftF1 MEMO)",
             "INSERT INTO [Help_14_Шероховатость стальных труб] VALUES ('S_min', 'Минимум', "
             "'Наименьшая шероховатость')"});
        // A conversion is value × source factor / result factor. Длина has the factors 1 and 0.5,
        // so 10 полм gives 10 × 0.5 / 1 = 5 м. Ноль has the user's own unit with factor 0, which
        // cannot be divided by, and a second unit with factor 2.
        testing::makeDatabase(
            file("Единицы.mdb"),
            {"CREATE TABLE [ЕдиницыПользователя] (Velichina TEXT(50), KodVelichini LONG, "
             "Stand_Razmer TEXT(15))",
             "INSERT INTO [ЕдиницыПользователя] VALUES ('Длина', 1, 'м')",
             "INSERT INTO [ЕдиницыПользователя] VALUES ('Ноль', 5, 'ноль')",
             "CREATE TABLE [Единицы_Измерения] (nomer COUNTER, Velichina TEXT(50), KodVelichini LONG, "
             "Razmer TEXT(15), K_Razmer DOUBLE)",
             "INSERT INTO [Единицы_Измерения] (Velichina, KodVelichini, Razmer, K_Razmer) VALUES "
             "('Длина', 1, 'м', 1)",
             "INSERT INTO [Единицы_Измерения] (Velichina, KodVelichini, Razmer, K_Razmer) VALUES "
             "('Длина', 2, 'полм', 0.5)",
             "INSERT INTO [Единицы_Измерения] (Velichina, KodVelichini, Razmer, K_Razmer) VALUES "
             "('Ноль', 5, 'ноль', 0)",
             "INSERT INTO [Единицы_Измерения] (Velichina, KodVelichini, Razmer, K_Razmer) VALUES "
             "('Ноль', 6, 'два', 2)",
             "CREATE TABLE [ПереченьСтрок] (stroka TEXT(100), Help TEXT(255))"});
        // Help_Узел describes geodz alone and has no show column. The rows for nomer and name, and
        // the show column that the tests read later, therefore exist only in the user's copy after
        // the field settings are saved.
        testing::makeDatabase(
            file("Help_Основная.mdb"),
            {"CREATE TABLE [Help_PT_OUT] (English TEXT(50), Help TEXT(130), HelpShiftF1 MEMO, "
             "Velichina TEXT(50), Stand_Razmer TEXT(15))",
             "INSERT INTO [Help_PT_OUT] VALUES ('a4', 'Длина участка', 'Длина по оси', 'Длина', 'м')",
             "CREATE TABLE [Help_Узел] (nomer COUNTER, English TEXT(50), Help TEXT(130), HelpShiftF1 MEMO, "
             "Velichina TEXT(50), Stand_Razmer TEXT(15))",
             "INSERT INTO [Help_Узел] (English, Help, HelpShiftF1, Velichina) VALUES ('geodz', 'Отметка', "
             "'Отметка земли в узле', 'Длина')"});
        // Result row 17 has a4 and no a5, row 18 has a5 and no a4. Two result pages of the same
        // table thus have different fields in their third row, which makes any sharing of rows
        // between them visible.
        testing::makeDatabase(
            file("scheme.mdb"),
            {"CREATE TABLE [PT_OUT] (nomer COUNTER, kod TEXT(6), uzel TEXT(26), a4 DOUBLE, kod_p "
             "TEXT(6), a5 DOUBLE)",
             "INSERT INTO [PT_OUT] (nomer, kod, uzel, a4, kod_p) VALUES (17, '1', 'A', 2.5, '9')",
             "INSERT INTO [PT_OUT] (nomer, kod, uzel, a5) VALUES (18, '2', 'B', 4)",
             "CREATE TABLE [Узел] (nomer LONG, SHAPE LONGBINARY, Kod_p TEXT(6), geodz DOUBLE, name "
             "TEXT(20))",
             "INSERT INTO [Узел] (nomer, geodz, name) VALUES (1, 12.5, 'н')",
             "CREATE TABLE [Потребитель реальный] (sost TEXT(1), otoplz DOUBLE, otopln DOUBLE, "
             "ventil DOUBLE, gvpr DOUBLE, gvop DOUBLE, gvoo DOUBLE)",
             "INSERT INTO [Потребитель реальный] VALUES (' ', 1, 2, 3, 4, 5, 6)",
             "INSERT INTO [Потребитель реальный] VALUES ('*', 50, 50, 50, 50, 50, 50)",
             "INSERT INTO [Потребитель реальный] VALUES (NULL, 10, 0, 0.5, 0, 0, 0)"});
        // The library paths and the database set get the same kind, folder and scheme file, so
        // dialogs that are handed no set still work on this test's files. The folder is passed
        // with its trailing slash.
        setLibraryPaths("Узел", base_.string() + "/", file("scheme.mdb"));
        set_.Open("Узел", base_.string() + "/", file("scheme.mdb"));
    }
    void TearDown() override {
        // The databases are closed before the next SetUp deletes base_ and writes files with the
        // same names.
        set_.Close();
        exportSession().reset();
        // An empty function removes the calculator. The roughness test needs to start without one,
        // whichever test ran before it.
        setRoughnessCalculator({});
    }
    std::string file(const char* name) const { return (base_ / name).string(); }

    stdfs::path base_;
    CDatabaseSet set_;
};

TEST_F(HelpUnitsPickers, HelpWindowShowsTheColumnsHelpOrNoHelpOnBothTabs) {
    // The last three names are the description, minimum and maximum columns, shown in grid columns
    // 1, 2 and 3. The picker gets a pointer to the query, so the query has to outlive it.
    MinMaxQuery query{"",    "",      "",     "", ReferenceDatabase, "14_Шероховатость стальных труб",
                      "tip", "S_min", "S_max"};
    CFromMinMax picker(&set_, CFromMinMax::kRoughnessTemplate, &query,
                       HelpSource{ReferenceHelpDatabase, "Help_14_Шероховатость стальных труб"}, nullptr);
    EXPECT_TRUE(picker.helpButton()->isEnabled());
    // The help table's Russu heads the minimum column unless a caption is given.
    EXPECT_EQ(picker.grid()->GetCellText(0, 2), "Минимум");
    std::string help, topic;
    EXPECT_FALSE(picker.GetRowHelp(help, topic)); // column 1, tip: no help row
    QStringList shown;
    // The handler is set before the button is pressed, because a modal window holds the caller
    // until it closes. The texts are copied out inside the handler, while the window still exists,
    // and compared afterwards.
    onNextModal([&](QDialog* dialog) {
        auto* window = qobject_cast<CHelpWnd*>(dialog);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->tabs()->tabText(0), QStringLiteral("Элемент"));
        EXPECT_EQ(window->tabs()->tabText(1), QStringLiteral("Объект"));
        shown << window->page(0)->text()->toPlainText() << window->page(1)->text()->toPlainText();
    });
    picker.OnHelpButton();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Нет помощи"), QStringLiteral("Нет помощи")}));

    // Entering a cell moves the help to that cell's column. Column 2 is S_min, which has a help
    // row, so GetRowHelp now returns true with the HelpShiftF1 text. Row 1 is the first record,
    // since row 0 holds the headings.
    GridCellInfo cell;
    cell.column = 2;
    cell.row = 1;
    picker.OnGridEnter(*picker.grid(), cell);
    ASSERT_TRUE(picker.GetRowHelp(help, topic));
    EXPECT_EQ(help, "Наименьшая шероховатость");
}

TEST_F(HelpUnitsPickers, HelpEditorAndFieldDisplayWriteTheUsersCopyOnlyWhenEditing) {
    const std::string help = file("Help_Основная.mdb");
    const std::string copy = (fs::userDataFolder(kLibraryProgram) / "Help_Основная.mdb").string();
    // Outside editing the dialogs still open and accept, but the text is read-only and no copy may
    // appear. The block ends both dialogs before the file check, so a write on closing would be
    // noticed too.
    exportSession().isEdit = 0;
    {
        CHelpEditDialog editor(nullptr, "geodz", help, "Help_Узел");
        EXPECT_EQ(editor.edit(1127)->text(), QStringLiteral("Отметка"));
        EXPECT_TRUE(editor.edit(1127)->isReadOnly());
        editor.accept();
        CFiltr settings(nullptr, file("scheme.mdb"), "Узел", help, "Help_Узел");
        settings.accept();
    }
    EXPECT_FALSE(stdfs::exists(copy));

    // From here accepting a dialog does write. The editor gets the path of the program's help
    // database, yet the new text goes to the copy in the user's folder.
    exportSession().isEdit = 1;
    CHelpEditDialog editor(nullptr, "geodz", help, "Help_Узел");
    editor.edit(1127)->setText(QStringLiteral("Высота"));
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);

    // This dialog is given the program's help path as well, but shows the edited text Высота, so
    // it must read the user's copy once that exists.
    CFiltr settings(nullptr, file("scheme.mdb"), "Узел", help, "Help_Узел");
    QTreeWidget* list = settings.list();
    ASSERT_EQ(list->topLevelItemCount(), 3); // nomer, geodz, name: never SHAPE or Kod_p
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Высота"));
    // No visibility has been stored yet, and a field without a stored choice counts as shown.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Checked);
    // Everything is unticked and then nomer alone is ticked, so the saved flags must differ
    // between rows: nomer 1, geodz and name 0.
    settings.findChild<QPushButton*>(controlName(CFiltr::kClearAll))->click();
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    std::vector<std::string> messages;
    // A message sink turns error messages into a list that can be checked. It is removed right
    // after the call, because the lambda refers to the local vector and must not be called once
    // that is gone.
    setMessageSink([&](const std::string& text) { messages.push_back(text); });
    settings.accept();
    setMessageSink({});
    EXPECT_EQ(messages, std::vector<std::string>{});
    dao::Database db;
    db.open(copy);
    dao::Recordset rs(db);
    // Sorting by the counter gives the order in which rows were created: geodz came with the
    // fixture, while nomer and name were added by the field settings, in the order of the table's
    // columns.
    rs.open("SELECT English, show FROM [Help_Узел] ORDER BY nomer");
    std::vector<std::string> rows;
    for (; !rs.isEOF(); rs.moveNext())
        rows.push_back(rs.value(0).toText() + "|" + rs.value(1).toText());
    EXPECT_EQ(rows, (std::vector<std::string>{"geodz|0", "nomer|1", "name|0"}));
}

TEST_F(HelpUnitsPickers, UnitDialogConvertsAndEnablesChoosingAgain) {
    // The source list takes the units whose Velichina is Длина, here м and полм. The result unit
    // comes from the user's table, where Длина has м.
    CTranslateUnits units(&set_, "Длина", "10", 5, nullptr);
    EXPECT_EQ(units.windowTitle(), QStringLiteral("Перевод единиц измерения : Длина"));
    ASSERT_EQ(units.sourceUnit()->count(), 2);
    EXPECT_EQ(units.resultUnit()->text(), QStringLiteral("м"));
    EXPECT_EQ(units.sourceUnit()->currentIndex(), 0);
    units.sourceUnit()->setCurrentIndex(1); // 10 × 0.5 / 1
    EXPECT_EQ(units.result()->text(), QStringLiteral("5"));
    // The value handed back is the converted one, 5, and not the 10 the dialog was opened with.
    EXPECT_EQ(units.valueText(), "5");
    // With the result fixed, typing in the source changes nothing, and a new
    // source unit recomputes the source: 1 × 5 / 1.
    units.fixResult()->click();
    units.source()->setText(QStringLiteral("40"));
    EXPECT_EQ(units.result()->text(), QStringLiteral("5"));
    units.sourceUnit()->setCurrentIndex(0);
    EXPECT_EQ(units.source()->text(), QStringLiteral("5"));
    EXPECT_EQ(units.valueText(), "5");

    // The user's unit has factor 0: nothing converts until the result is
    // fixed and the source unit has a usable factor.
    CTranslateUnits zero(&set_, "Ноль", "10", 5, nullptr);
    zero.Recompute();
    EXPECT_EQ(zero.result()->text(), QStringLiteral("Ошибка данных"));
    EXPECT_FALSE(zero.chooseButton()->isEnabled());
    // Another number does not help while the divisor is the result unit's factor 0, so the button
    // stays disabled after typing.
    zero.source()->setText(QStringLiteral("3"));
    EXPECT_FALSE(zero.chooseButton()->isEnabled());
    // With the result fixed the conversion runs the other way and divides by the source unit's
    // factor. Index 1 is the unit with factor 2, so the division is possible and the button is
    // enabled. Both steps are needed, in this order.
    zero.fixResult()->click();
    zero.sourceUnit()->setCurrentIndex(1);
    EXPECT_TRUE(zero.chooseButton()->isEnabled());

    // A quantity unknown to the units table leaves the source list empty, with no current unit.
    // Recompute must cope with that and keep the button disabled.
    CTranslateUnits none(&set_, "Нет такой", "1", 5, nullptr);
    EXPECT_EQ(none.sourceUnit()->count(), 0);
    none.Recompute();
    EXPECT_FALSE(none.chooseButton()->isEnabled());
}

TEST_F(HelpUnitsPickers, ResultPagesKeepTheirOwnRows) {
    dao::Database& scheme = set_.database(SchemeDatabase);
    // The record number may come in either of the last two arguments, with -1 in the unused one:
    // 17 is found through the last, 18 below through the one before it. The title is built from
    // the table name, kod and uzel.
    COutDialog first(nullptr, &scheme, "PT_OUT", "PT_OUT", -1, 17);
    EXPECT_EQ(first.templateId(), COutDialog::kPtOutTemplate);
    EXPECT_EQ(first.windowTitle(), QStringLiteral("PT_OUT 1 A"));
    CEditGrid* grid = first.grid();
    ASSERT_EQ(grid->columnCount(), 4);
    // Fields without a value get no row, so a5 is missing here. The fields nomer and kod_p have
    // values and are still left out.
    ASSERT_EQ(grid->rowCount(), 3); // kod, uzel, a4
    EXPECT_EQ(grid->GetCellText(3, 1), "Длина участка");
    EXPECT_EQ(grid->GetCellText(3, 2), "2.5");
    EXPECT_EQ(grid->GetCellText(3, 3), "м");
    // rowColumn turns a grid row into the field's zero-based position in the table: nomer 0, kod
    // 1, uzel 2, a4 3, kod_p 4, a5 5. The two numbers agree here only by chance; on the second
    // page row 3 leads to 5.
    EXPECT_EQ(first.rowColumn(3), 3);

    // The lower-case table name is accepted as the same table. The first page is asked again after
    // the second is built, to show that each page keeps its own row map.
    COutDialog second(nullptr, &scheme, "pt_out", "PT_OUT", 18, -1);
    EXPECT_EQ(second.rowColumn(3), 5); // a5
    EXPECT_EQ(first.rowColumn(3), 3);
    // setCurrentCell counts from zero without the heading, while GetCellText counts the heading as
    // row 0. Cell row 2 is therefore row 3, the a4 field, whose help is expected next.
    first.grid()->setCurrentCell(2, 1);
    std::string help, topic;
    EXPECT_TRUE(first.GetRowHelp(help, topic));
    EXPECT_EQ(help, "Длина по оси");

    // The scheme has no US_OUT table, and the page must still be built, with the other template.
    // Without a database the page is built too and simply has no rows.
    COutDialog missing(nullptr, &scheme, "US_OUT", "US_OUT", 1, -1);
    EXPECT_EQ(missing.templateId(), COutDialog::kOtherTemplate);
    COutDialog empty(nullptr, nullptr, "PT_OUT", "PT_OUT", 17, -1);
    EXPECT_TRUE(empty.data().rows.empty());
}

TEST_F(HelpUnitsPickers, LoadSummaryRecomputesOnEveryClickAndEdit) {
    // Rows with a blank or NULL sost are added up, and the row marked '*' is left out. If it were
    // counted, its values of 50 would show in each sum.
    CNagrSum summary(nullptr, file("scheme.mdb"));
    // Heating 1 + 2 + 10, ventilation 3 + 0.5, closed hot water 4, open 5 and 6.
    EXPECT_EQ(summary.sum(HeatingLoad)->text(), QStringLiteral("13"));
    EXPECT_EQ(summary.sum(VentilationLoad)->text(), QStringLiteral("3.5"));
    // The boxes start ticked, so the total is 13 + 3.5 + 4 + 11 = 31.5. Unticking ventilation
    // leaves 28.
    EXPECT_DOUBLE_EQ(summary.total(), 31.5);
    summary.check(VentilationLoad)->click();
    EXPECT_DOUBLE_EQ(summary.total(), 28);
    EXPECT_EQ(summary.totalEdit()->text(), QStringLiteral("28"));
    // A typed sum replaces the one read from the database, and ventilation stays unticked: 20 + 4
    // + 11 = 35.
    summary.sum(HeatingLoad)->setText(QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(summary.total(), 35);
}

TEST_F(HelpUnitsPickers, RowPickerEnablesOkOnlyOnARowAndHandsItBack) {
    // The descriptor holds the title, table, key column and preselected key, then pairs of column
    // and heading. The key "нет" matches no row, so nothing is chosen at the start. On OK the same
    // vector is overwritten with pairs of column and chosen value.
    std::vector<std::string> descriptor = {"Типы узлов", "A4_Типы узлов", "name_typ",  "нет",
                                           "typ",        "Тип",           "krat_name", ""};
    CFromInfo picker(&set_, ReferenceDatabase, &descriptor, 230, std::nullopt, nullptr);
    // An order is accepted only as a list of known columns, each with an optional direction; an
    // unknown name, extra SQL or an unclosed bracket is refused. It has to be set before start,
    // which loads the rows.
    EXPECT_FALSE(picker.SetOrderBy("x; DROP TABLE y"));
    EXPECT_FALSE(picker.SetOrderBy("typ DESC, [krat name"));
    ASSERT_TRUE(picker.SetOrderBy("typ DESC, [krat_name] asc"));
    picker.start();
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Типы узлов"));
    EXPECT_FALSE(picker.okButton()->isEnabled());
    // The picker was given no help source, so its help button is disabled.
    EXPECT_FALSE(picker.helpButton()->isEnabled());
    CEditGrid* grid = picker.grid();
    ASSERT_EQ(grid->Rows(), 3);
    EXPECT_EQ(grid->GetCellText(1, 1), "Камера"); // typ descending
    EXPECT_EQ(grid->GetCellText(0, 1), "Тип");
    EXPECT_EQ(grid->GetCellText(0, 0), "№  "); // the library's number heading
    // The model counts records from zero, so index 1 is the second record. In descending order
    // that is Абонент, after Камера. The click goes to the viewport like a user's, since choosing
    // a row is what enables OK.
    const QRect cell = grid->visualRect(grid->model()->index(1, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(picker.okButton()->isEnabled());
    picker.okButton()->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    // The key column is not displayed, yet the picker keeps its value for the chosen row.
    EXPECT_EQ(picker.resultKey(), "k2");
    EXPECT_EQ(descriptor, (std::vector<std::string>{"typ", "Абонент", "krat_name", "аб"}));
}

TEST_F(HelpUnitsPickers, RowPickerRefusesUnknownNamesAndLoadsNothingFromBadDescriptors) {
    // In turn: an unknown column, a column name that carries SQL, an unknown table, a table
    // without rows, and a descriptor that ends before its first column.
    const std::vector<std::vector<std::string>> bad = {
        {"Т", "A4_Типы узлов", "name_typ", "k1", "нет_поля", ""},
        {"Т", "A4_Типы узлов", "name_typ", "k1", "typ]; DROP TABLE [A4_Типы узлов", ""},
        {"Т", "Нет таблицы", "name_typ", "k1", "typ", ""},
        {"Т", "Пусто", "name_typ", "k1", "typ", ""},
        {"Т", "A4_Типы узлов", "name_typ", "k1"},
    };
    for (std::vector<std::string> descriptor : bad) {
        // A copy is kept because the picker may write into the descriptor it is given.
        const std::vector<std::string> given = descriptor;
        CFromInfo picker(&set_, ReferenceDatabase, &descriptor, 226, std::nullopt, nullptr);
        picker.start();
        // One row means the heading alone. The remainder picks a label that exists in the vector:
        // a descriptor of six strings gives 4 % 6 = 4, the column name, and the one of four gives
        // 4 % 4 = 0, the title.
        EXPECT_EQ(picker.grid()->Rows(), 1) << given[4 % given.size()];
        EXPECT_FALSE(picker.okButton()->isEnabled());
        // accept is called directly, past the disabled button. Without a chosen row it must leave
        // the descriptor as it was given.
        picker.accept();
        EXPECT_EQ(descriptor, given);
    }
    dao::Database& reference = set_.database(ReferenceDatabase);
    // The table named in the SQL-carrying column is still there, so that text was not run.
    EXPECT_TRUE(reference.tableExists("A4_Типы узлов"));
    // The preselected key opens with its row chosen.
    std::vector<std::string> descriptor = {"Т", "A4_Типы узлов", "name_typ", "k1", "typ", ""};
    CFromInfo picker(&set_, ReferenceDatabase, &descriptor, 235, std::nullopt, nullptr);
    picker.start();
    EXPECT_TRUE(picker.okButton()->isEnabled());
    // Without SetOrderBy the rows come sorted by typ, so k1, Камера, is the second although it was
    // inserted first. currentRow counts from zero, hence the added 1.
    EXPECT_EQ(picker.grid()->currentRow() + 1, 2); // Абонент, Камера
}

TEST_F(HelpUnitsPickers, RoughnessPickerTakesMinimumMaximumOrMean) {
    MinMaxQuery query{"0.1", "",      "",     "Способ", ReferenceDatabase, "14_Шероховатость стальных труб",
                      "tip", "S_min", "S_max"};
    CFromMinMax picker(&set_, CFromMinMax::kRoughnessTemplate, &query, std::nullopt, nullptr);
    // The window is shown wide enough for the value columns, because the clicks below go to cell
    // positions on the screen.
    picker.resize(700, 300);
    picker.show();
    EXPECT_EQ(picker.valueEdit()->text(), QStringLiteral("0.1"));
    CEditGrid* grid = picker.grid();
    EXPECT_EQ(grid->GetCellText(0, 1), "Способ");
    EXPECT_EQ(grid->GetCellText(0, 0), "№  ");
    struct Case {
        int column;
        const char* value;
    };
    // For the row 0.2 to 0.5, a click on the description takes the mean, (0.2 + 0.5) / 2 = 0.35;
    // the minimum and maximum columns give their own value. The query is updated by the click
    // itself, before OK.
    for (const Case& c : {Case{1, "0.35"}, Case{2, "0.2"}, Case{3, "0.5"}}) {
        const QRect cell = grid->visualRect(grid->model()->index(0, c.column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(query.value, c.value) << c.column;
        EXPECT_EQ(picker.valueEdit()->text(), QString::fromUtf8(c.value));
    }
    // Without a calculator the stand-in answers and nothing changes.
    onNextModal([](QDialog* dialog) { EXPECT_NE(dialog, nullptr); });
    picker.calculateButton()->click();
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(query.value, "0.5");
    // A calculator that returns a value ends the picker as accepted. The number is stored with six
    // decimals, unlike the values taken from the grid.
    setRoughnessCalculator([](QWidget*, const SectionValues&) { return std::optional<double>(0.125); });
    picker.calculateButton()->click();
    EXPECT_EQ(query.value, "0.125000");
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

// What a user reaches in the element window: the help of a field, its value
// in another unit, the field-display settings and the result page.
TEST_F(HelpUnitsPickers, TheElementWindowReachesHelpUnitsSettingsAndResults) {
    // The window is opened from paths alone, so the fixture's own connections are closed first and
    // do not stay open beside it while it saves.
    set_.Close();
    windowClasses().clear();
    // The window class registry is shared by the process. It is emptied before and after the test,
    // so that this class is the one found for Узел and does not stay registered for later tests.
    windowClasses().registerClass("CUselMain",
                                  [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                                      return std::make_unique<DialogWindowRun<GroundWindow>>(request);
                                  });
    exportSession().result = ResultContext{"PT_OUT", 17, -1};
    std::vector<std::string> messages;
    setMessageSink([&](const std::string& text) { messages.push_back(text); });
    // A failed ASSERT inside the lambda leaves only the lambda. This flag, set at its end, proves
    // that the steps were reached.
    bool checked = false;
    // showObjectFromName does not return while its window is open. The zero timer fires once the
    // window's event loop runs, and so acts on the open window.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        auto* pages = window->findChild<QTabWidget*>(QStringLiteral("pages"));
        auto* fields = window->findChild<testing::OneFieldPage*>(QStringLiteral("oneFieldPage"));
        auto* result = window->findChild<COutDialog*>(QStringLiteral("COutDialog"));
        ASSERT_TRUE(pages && fields && result);
        EXPECT_EQ(pages->tabText(pages->indexOf(result)), QStringLiteral("Результат расчета"));
        EXPECT_EQ(result->grid()->GetCellText(3, 2), "2.5");
        pages->setCurrentWidget(result);
        window->resize(760, 420);
        stdfs::create_directories(PICTURE_DIR);
        window->grab().save(
            QString::fromStdString(std::string(PICTURE_DIR) + "/strova-window-result-page.png"));
        pages->setCurrentWidget(fields);
        CEditGrid* grid = fields->grid();
        // kFieldRow counts the heading row and setCurrentCell does not, hence the 1 taken off. The
        // help and the unit dialog below both work on this current cell.
        grid->setCurrentCell(testing::OneFieldPage::kFieldRow - 1, 2);

        QString help;
        onNextModal([&](QDialog* dialog) {
            if (auto* wnd = qobject_cast<CHelpWnd*>(dialog))
                help = wnd->page(0)->text()->toPlainText();
        });
        window->findChild<QPushButton*>(QStringLiteral("help"))->click();
        EXPECT_EQ(help, QStringLiteral("Отметка земли в узле"));

        // 12.5 in half metres is 6.25 m.
        EXPECT_EQ(fields->OnGridCanUnits(*grid), 1);
        // Index 1 makes 12.5 a value in полм, and the choose button returns the converted number,
        // which OnGridUnits writes into the cell.
        onNextModal([&](QDialog* dialog) {
            auto* units = qobject_cast<CTranslateUnits*>(dialog);
            ASSERT_NE(units, nullptr);
            units->sourceUnit()->setCurrentIndex(1);
            units->chooseButton()->click();
        });
        fields->OnGridUnits(*grid);
        EXPECT_EQ(grid->GetCellText(testing::OneFieldPage::kFieldRow, 2), "6.25");

        // Accepting without changes stores each field as shown. The check of name in the user's
        // copy at the end depends on this.
        onNextModal([&](QDialog* dialog) {
            auto* settings = qobject_cast<CFiltr*>(dialog);
            ASSERT_NE(settings, nullptr);
            EXPECT_EQ(settings->list()->topLevelItemCount(), 3);
            settings->accept();
        });
        auto* frame = qobject_cast<CMainPageDialog*>(window);
        ASSERT_NE(frame, nullptr);
        for (QAction* action : frame->windowMenu()->actions())
            if (action->text() == QStringLiteral("Настройка отображаемых полей"))
                action->trigger();
        checked = true;
        // Ending with kEndOk closes the event loop, becomes the return value of
        // showObjectFromName, and lets the edited 6.25 be saved.
        window->done(kEndOk);
    });
    // The key is the nomer of the single Узел record, and the final query reads the same record
    // back.
    int key = 1;
    const std::string base = base_.string() + "/";
    EXPECT_EQ(showObjectFromName("Узел", base.c_str(), file("scheme.mdb").c_str(), &key, 0, nullptr), kEndOk);
    EXPECT_TRUE(checked);
    setMessageSink({});
    EXPECT_EQ(messages, std::vector<std::string>{});
    // The files are opened anew, so the checks see what was stored and not what the window held.
    dao::Database scheme;
    scheme.open(file("scheme.mdb"));
    dao::Recordset rs(scheme);
    rs.open("SELECT geodz FROM [Узел] WHERE nomer = 1");
    EXPECT_EQ(rs.value(0).toDouble(), 6.25);
    dao::Database copy;
    copy.open((fs::userDataFolder(kLibraryProgram) / "Help_Основная.mdb").string());
    dao::Recordset shown(copy);
    shown.open("SELECT show FROM [Help_Узел] WHERE English = 'name'");
    ASSERT_FALSE(shown.isEOF());
    EXPECT_EQ(shown.value(0).toLong(), 1);
    windowClasses().clear();
}

TEST(ColumnChoose, MovesItemsAndKeepsAllWhenNoneChosen) {
    testing::gridApplication();
    // The texts and data are parallel lists: data[i] belongs to texts[i], and choosing columns
    // must keep them paired.
    ColumnList columns{{"a", "b", "c"}, {10, 11, 12}};
    {
        // Accepting with an empty right list means no choice was made, and the columns stay as
        // they were instead of being emptied.
        CColumnChoose chooser(&columns, nullptr);
        chooser.accept();
    }
    EXPECT_EQ(columns.texts, (std::vector<std::string>{"a", "b", "c"}));
    CColumnChoose chooser(&columns, nullptr);
    chooser.moveRight(); // no selection: nothing
    EXPECT_EQ(chooser.right()->count(), 0);
    chooser.left()->setCurrentRow(0);
    chooser.moveRight();
    // After a move the item that takes the freed place becomes current, so repeated moves work
    // through the list. When the last item is moved, the one before it is taken.
    EXPECT_EQ(chooser.left()->currentRow(), 0);
    EXPECT_EQ(chooser.left()->currentItem()->text(), QStringLiteral("b"));
    chooser.left()->setCurrentRow(1);
    chooser.moveRight(); // c; b before it becomes selected
    EXPECT_EQ(chooser.left()->currentItem()->text(), QStringLiteral("b"));
    chooser.accept();
    // The right list replaces the columns, and each data number follows its text: a keeps 10, c
    // keeps 12, and b drops out with 11.
    EXPECT_EQ(columns.texts, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(columns.data, (std::vector<int>{10, 12}));
}

} // namespace
} // namespace pelta::dialogs
