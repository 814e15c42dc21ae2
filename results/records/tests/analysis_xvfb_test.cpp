// The element data dialog of a pipe section and the analysis dialog on
// UT_OUT on a real X server, grabbed to pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <filesystem>
#include <map>

#include "dbaccess/dbfile.h"
#include "platform/dao/database.h"
#include "results/records/editflexgrid.h"
#include "results/records/modeanalysisdlg.h"
#include "results/records/objectdatadlg.h"
#include "results/records/tests/analysisfixture.h"
#include "results/records/tests/recordsfixture.h"

namespace pelta::results {
namespace {

// Shows the widget, saves a picture of it under the given name and returns the same image for the
// checks.
QImage grabbedDialog(QWidget& widget, const char* name) {
    widget.show();
    widget.raise();
    // Showing, layout and painting arrive as events, so several rounds are run before the grab;
    // otherwise the picture could miss parts not yet drawn.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QImage picture = widget.grab().toImage();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    picture.save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromLatin1(name)));
    return picture;
}

// Counts the distinct colours on every second pixel in both directions, so a 400 x 300 picture is
// judged by 200 x 150 samples. A blank window would give 1; the tests ask for more than 8 as a
// sign that something was drawn.
int colours(const QImage& picture) {
    QSet<QRgb> found;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            found.insert(picture.pixel(x, y));
    return static_cast<int>(found.size());
}

TEST(AnalysisPictures, TheSectionDataAndTheAnalysisDialogAreDrawnWithCaptionsAndUnits) {
    testing::application();
    testing::AnalysisFixture fixture;
    dbaccess::CDbFile cursor;
    ASSERT_TRUE(cursor.OpenDatabase(fixture.results(), ""));
    ASSERT_TRUE(cursor.OpenRecordset("UT_OUT", true, false));

    // Keys 1 and 2 are the supply and return rows of the same section, shown side by side in
    // columns 2 and 3.
    CObjectDataDlg data(nullptr, cursor, "Участок теплопровода", "UT_OUT", 1, 2, fixture.folder());
    const QImage section = grabbedDialog(data, "object_data_dialog");
    EXPECT_GT(colours(section), 8);
    // Row 6 is a7: the key has field number 0, and the fields sos to uzel2 before a7 are all
    // filled and take rows 1 to 5.
    EXPECT_EQ(data.grid()->cellText(6, 1), QStringLiteral("Расход сетевой воды"));
    EXPECT_EQ(data.grid()->cellText(6, 2), QStringLiteral("3.47222222222222")); // 12.5 т/ч / 3.6
    EXPECT_EQ(data.grid()->cellText(6, 3), QStringLiteral("3.125"));            // 11.25 т/ч / 3.6
    EXPECT_EQ(data.grid()->cellText(6, 4), QStringLiteral("кг/с"));
    // The caption column is laid out wider than the value columns.
    EXPECT_GT(data.grid()->columnWidth(1), data.grid()->columnWidth(2));

    CModeAnalysisDlg analysis(nullptr, cursor, "Участки теплопроводов", "UT_OUT", 0, fixture.folder());
    const QImage picture = grabbedDialog(analysis, "mode_analysis_dialog");
    EXPECT_GT(colours(picture), 8);
    // Here a7 is in row 1 instead of 6, because this dialog lists only the Long and Double fields.
    EXPECT_EQ(analysis.grid()->cellText(1, 4), QStringLiteral("кг/с"));
}

// "Результат расчета" of a node, with the help and unit databases the build
// ships: the node's head and temperature under their help lines and units.
TEST(AnalysisPictures, TheNodeResultShowsTheShippedCaptionsAndUnits) {
    testing::application();
    QTemporaryDir folder;
    const std::string program = folder.path().toStdString();
    // The shipped databases are copied into the temporary folder, which then serves as the program
    // folder and also takes the results file. A failed copy throws and fails the test.
    for (const char* name : {"Help_Основная.mdb", "Единицы.mdb"})
        std::filesystem::copy_file(std::filesystem::path(PELTA_PROGRAM_DIR) / name,
                                   std::filesystem::path(program) / name);
    const std::string results = program + "/results.mdb";
    {
        // The inner block ends the life of this Database before the cursor opens the same file.
        dao::Database::createDatabase(results);
        dao::Database db;
        db.open(results);
        db.execute("CREATE TABLE [US_OUT] ([nomer] COUNTER, [kod] TEXT(6), [uzel] TEXT(26), [pr] TEXT(1), "
                   "[pih] DOUBLE, [t] DOUBLE)");
        // The key is left to the counter, so the two rows get 1 and 2 in the order of insertion;
        // the dialog below is opened with these keys.
        db.execute(
            "INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t]) VALUES ('1', 'У5', 'П', 62.5, 95)");
        db.execute(
            "INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t]) VALUES ('1', 'У5', 'О', 31.25, 60)");
    }
    dbaccess::CDbFile cursor;
    ASSERT_TRUE(cursor.OpenDatabase(results, ""));
    ASSERT_TRUE(cursor.OpenRecordset("US_OUT", true, false));
    CObjectDataDlg data(nullptr, cursor, "Узел", "US_OUT", 1, 2, program);
    const QImage picture = grabbedDialog(data, "node_result_shipped_help");
    EXPECT_GT(colours(picture), 8);
    std::map<QString, std::pair<QString, QString>> shown; // caption -> supply value, unit
    for (int row = 1; row < data.grid()->rowCount(); ++row) {
        shown[data.grid()->cellText(row, 1)] = {data.grid()->cellText(row, 2), data.grid()->cellText(row, 4)};
        // A raw field name in the caption column would mean that the shipped help has no line for
        // that field.
        EXPECT_NE(data.grid()->cellText(row, 1), QStringLiteral("pih"));
        EXPECT_NE(data.grid()->cellText(row, 1), QStringLiteral("t"));
    }
    // Checked before the lookups, since operator[] on a map would insert an empty entry for a
    // missing caption.
    ASSERT_TRUE(shown.count(QStringLiteral("Пьезометрический напор над отметкой земли")));
    EXPECT_EQ(shown[QStringLiteral("Пьезометрический напор над отметкой земли")].first,
              QStringLiteral("62.5"));
    EXPECT_EQ(shown[QStringLiteral("Пьезометрический напор над отметкой земли")].second, QStringLiteral("м"));
    ASSERT_TRUE(shown.count(QStringLiteral("Температура воды в узле")));
    EXPECT_EQ(shown[QStringLiteral("Температура воды в узле")].second, QStringLiteral("°C"));
}

} // namespace
} // namespace pelta::results
