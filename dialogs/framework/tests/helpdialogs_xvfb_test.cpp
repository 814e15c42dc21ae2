// The help window, the unit dialog, a result page of a PT_OUT row and the
// roughness picker on a real X server, each grabbed to a picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/resultpage.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/tests/gridfixture.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/translateunits.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

// Shows the window, waits for it and saves its picture; the picture.
QImage grabShown(QWidget& window, const char* name) {
    window.show();
    // On a real X server a window appears only some time after show returns. A timeout here is
    // recorded as a failure, but the picture is still taken.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    stdfs::create_directories(PICTURE_DIR);
    QImage picture = window.grab().toImage();
    picture.save(QString::fromStdString(std::string(PICTURE_DIR) + "/" + name));
    return picture;
}

// One test walks through the windows in turn, all reading databases in a single private folder.
// Tables needed only by the later windows are added between the steps, so the order of the blocks
// matters.
TEST(HelpAndPickerLook, WindowsGrabbedToPictures) {
    testing::gridApplication();
    strovaApp().createSharedResources();
    const stdfs::path base = stdfs::path(testing::privateHome()) / "helplook";
    stdfs::remove_all(base);
    stdfs::create_directories(base);
    auto file = [&](const char* name) { return (base / name).string(); };
    // The roughness picker further down reads this table. Its ranges are 0.2 to 0.5 and 0.5 to 1,
    // and the query starts from the value 0.2.
    testing::makeDatabase(
        file("Справочная.mdb"),
        {"CREATE TABLE [14_Шероховатость стальных труб] (tip TEXT(100), S_min DOUBLE, S_max DOUBLE)",
         "INSERT INTO [14_Шероховатость стальных труб] VALUES ('Новые стальные', 0.2, 0.5)",
         "INSERT INTO [14_Шероховатость стальных труб] VALUES ('После нескольких лет', 0.5, 1)"});
    // The user's unit for Длина is code 2, см, with a factor of 0.01 against 1 for м. A length of
    // 2.5 м is thus 2.5 * 1 / 0.01 = 250 см, the number expected both in the unit dialog and on
    // the result page.
    testing::makeDatabase(
        file("Единицы.mdb"),
        {"CREATE TABLE [ЕдиницыПользователя] (Velichina TEXT(50), KodVelichini LONG, Stand_Razmer TEXT(15))",
         "INSERT INTO [ЕдиницыПользователя] VALUES ('Длина', 2, 'см')",
         "CREATE TABLE [Единицы_Измерения] (Velichina TEXT(50), KodVelichini LONG, Razmer TEXT(15), "
         "K_Razmer DOUBLE)",
         "INSERT INTO [Единицы_Измерения] VALUES ('Длина', 1, 'м', 1)",
         "INSERT INTO [Единицы_Измерения] VALUES ('Длина', 2, 'см', 0.01)"});
    // Field a4 is tied to the quantity Длина and so follows the user's unit. Field a5 has a unit
    // text but a NULL quantity, which gives it nothing to convert by.
    testing::makeDatabase(
        file("Help_Основная.mdb"),
        {"CREATE TABLE [Help_PT_OUT] (English TEXT(50), Help TEXT(130), Velichina TEXT(50), "
         "Stand_Razmer TEXT(15))",
         "INSERT INTO [Help_PT_OUT] VALUES ('a4', 'Длина участка', 'Длина', 'м')",
         "INSERT INTO [Help_PT_OUT] VALUES ('a5', 'Расход в начале участка', NULL, 'т/ч')"});
    // The key 17 is written explicitly into the counter column, so that the result dialog can ask
    // for that very row.
    testing::makeDatabase(
        file("scheme.mdb"),
        {"CREATE TABLE [PT_OUT] (nomer COUNTER, kod TEXT(6), uzel TEXT(26), a4 DOUBLE, a5 DOUBLE)",
         "INSERT INTO [PT_OUT] VALUES (17, '1', 'A', 2.5, 120.25)"});
    // The paths are set and the databases created before the set is opened on the same folder and
    // scheme.
    setLibraryPaths("Участок теплопровода", base.string() + "/", file("scheme.mdb"));
    CDatabaseSet set;
    set.Open("Участок", base.string() + "/", file("scheme.mdb"));

    CHelpWnd help(QStringLiteral("Шероховатость трубы: высота выступов на внутренней поверхности, мм."),
                  QString::fromUtf8(kNoHelp), nullptr);
    EXPECT_FALSE(grabShown(help, "strova-help-window.png").isNull());

    CTranslateUnits units(&set, "Длина", "2.5", 5, nullptr);
    // Index 0 is the metre. With centimetres as the source, the value would stay 2.5 and the next
    // check would fail.
    units.sourceUnit()->setCurrentIndex(0);
    EXPECT_EQ(units.result()->text(), QStringLiteral("250"));
    EXPECT_FALSE(grabShown(units, "strova-unit-dialog.png").isNull());

    // The arguments name the table, its help table without the Help_ prefix, and the key 17. The
    // dialog works on the scheme database of the open set, so the set must stay open.
    COutDialog result(nullptr, &set.database(SchemeDatabase), "PT_OUT", "PT_OUT", 17, -1);
    result.resize(720, 260);
    const QImage page = grabShown(result, "strova-result-page.png");
    // The key column takes no row of its own: kod is row 1, uzel row 2 and a4 row 3. The stored
    // 2.5 appears converted to centimetres.
    EXPECT_EQ(result.grid()->GetCellText(3, 2), "250");
    // The value cells are drawn in the library's grid colour.
    const QRect cell = result.grid()->visualRect(result.grid()->model()->index(0, 2));
    // The picture covers the whole dialog, so the point is mapped from the grid's viewport into
    // dialog coordinates. Three pixels in from the top right corner keeps it off the border and
    // away from left-aligned text. The model counts rows from 0, so its row 0 is grid row 1.
    const QPoint inside =
        result.grid()->viewport()->mapTo(&result, cell.topLeft() + QPoint(cell.width() - 3, 3));
    EXPECT_EQ(page.pixelColor(inside), gridColour(strovaApp().gridColours().backColor, result.palette()));

    // The picker receives the address of this query, which is declared first and therefore
    // outlives it. The last three entries must match the column names of the roughness table
    // created above.
    MinMaxQuery query{"0.2",
                      "Шероховатость(min)",
                      "Шероховатость(max)",
                      "Способ изготовления и состояние",
                      ReferenceDatabase,
                      "14_Шероховатость стальных труб",
                      "tip",
                      "S_min",
                      "S_max"};
    CFromMinMax picker(&set, CFromMinMax::kRoughnessTemplate, &query, std::nullopt, nullptr);
    picker.resize(900, 260);
    EXPECT_FALSE(grabShown(picker, "strova-roughness-picker.png").isNull());

    // The other windows, looked at once.
    testing::makeDatabase(
        file("Help_Справочная.mdb"),
        {"CREATE TABLE [Help_A4_Типы узлов] (nomer COUNTER, English TEXT(50), Russu TEXT(50), Name "
         "TEXT(255), Help TEXT(130), HelpShiftF1 MEMO, Razm TEXT(255))",
         "INSERT INTO [Help_A4_Типы узлов] (English, Russu, Help, HelpShiftF1) VALUES ('typ', 'Тип узла', "
         "'Тип узла', 'Назначение узла сети')"});
    // The reference file gets its extra table through a separate connection, which is closed again
    // before the row picker and the field settings read the file.
    dao::Database reference;
    reference.open(file("Справочная.mdb"));
    reference.execute("CREATE TABLE [A4_Типы узлов] (name_typ TEXT(10), typ TEXT(50), krat_name TEXT(10))");
    reference.execute("INSERT INTO [A4_Типы узлов] VALUES ('k1', 'Камера', 'кам')");
    reference.execute("INSERT INTO [A4_Типы узлов] VALUES ('k2', 'Абонентский ввод', 'аб')");
    reference.close();
    // The descriptor names the table and its fields along with the current code: k2 is the
    // name_typ of the second row, Абонентский ввод. The last pair adds the column krat_name with
    // its own heading.
    std::vector<std::string> descriptor = {"Типы узлов", "A4_Типы узлов",       "name_typ", "k2", "typ", "",
                                           "krat_name",  "Краткое наименование"};
    CFromInfo rows(&set, ReferenceDatabase, &descriptor, 230,
                   HelpSource{ReferenceHelpDatabase, "Help_A4_Типы узлов"}, nullptr);
    rows.resize(560, 240);
    EXPECT_FALSE(grabShown(rows, "strova-row-picker.png").isNull());
    // Row 0 is the header. It shows the wording from the help table for typ, not the bare field
    // name.
    EXPECT_EQ(rows.grid()->GetCellText(0, 1), "Тип узла");

    // The editor and the field settings window are given file paths instead of the database set,
    // so both need the help file created above to be on disk.
    CHelpEditDialog editor(nullptr, "typ", file("Help_Справочная.mdb"), "Help_A4_Типы узлов");
    EXPECT_FALSE(grabShown(editor, "strova-help-editor.png").isNull());
    CFiltr settings(nullptr, file("Справочная.mdb"), "A4_Типы узлов", file("Help_Справочная.mdb"),
                    "Help_A4_Типы узлов");
    EXPECT_FALSE(grabShown(settings, "strova-field-display.png").isNull());

    // The scheme file was created with PT_OUT alone. The load summary opens it by path, so the
    // consumer table is added and the connection closed first.
    dao::Database scheme;
    scheme.open(file("scheme.mdb"));
    scheme.execute(
        "CREATE TABLE [Потребитель реальный] (sost TEXT(1), otoplz DOUBLE, ventil DOUBLE, gvop DOUBLE)");
    scheme.execute("INSERT INTO [Потребитель реальный] VALUES (' ', 0.35, 0.05, 0.1)");
    scheme.close();
    CNagrSum summary(nullptr, file("scheme.mdb"));
    EXPECT_FALSE(grabShown(summary, "strova-load-summary.png").isNull());

    ColumnList columns{{"t1", "t2", "t3", "tn"}, {0, 1, 2, 3}};
    CColumnChoose chooser(&columns, nullptr);
    // moveRight takes no argument and works from the selection in the left list, so a row is made
    // current first. Rows count from 0, which makes 3 the fourth.
    chooser.left()->setCurrentRow(3);
    chooser.moveRight();
    EXPECT_FALSE(grabShown(chooser, "strova-column-chooser.png").isNull());
    set.Close();
}

} // namespace
} // namespace pelta::dialogs
