// The element data dialog of a pipe section and the analysis dialog on
// UT_OUT on a real X server, grabbed to pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSet>

#include "dbaccess/dbfile.h"
#include "results/records/editflexgrid.h"
#include "results/records/modeanalysisdlg.h"
#include "results/records/objectdatadlg.h"
#include "results/records/tests/analysisfixture.h"
#include "results/records/tests/recordsfixture.h"

namespace pelta::results {
namespace {

QImage grabbedDialog(QWidget& widget, const char* name) {
    widget.show();
    widget.raise();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QImage picture = widget.grab().toImage();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    picture.save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromLatin1(name)));
    return picture;
}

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

    CObjectDataDlg data(nullptr, cursor, "Участок теплопровода", "UT_OUT", 1, 2, fixture.folder());
    const QImage section = grabbedDialog(data, "object_data_dialog");
    EXPECT_GT(colours(section), 8);
    EXPECT_EQ(data.grid()->cellText(6, 1), QStringLiteral("Расход сетевой воды"));
    EXPECT_EQ(data.grid()->cellText(6, 2), QStringLiteral("3.47222222222222")); // 12.5 т/ч / 3.6
    EXPECT_EQ(data.grid()->cellText(6, 3), QStringLiteral("3.125"));            // 11.25 т/ч / 3.6
    EXPECT_EQ(data.grid()->cellText(6, 4), QStringLiteral("кг/с"));
    // The caption column is laid out wider than the value columns.
    EXPECT_GT(data.grid()->columnWidth(1), data.grid()->columnWidth(2));

    CModeAnalysisDlg analysis(nullptr, cursor, "Участки теплопроводов", "UT_OUT", 0, fixture.folder());
    const QImage picture = grabbedDialog(analysis, "mode_analysis_dialog");
    EXPECT_GT(colours(picture), 8);
    EXPECT_EQ(analysis.grid()->cellText(1, 4), QStringLiteral("кг/с"));
}

} // namespace
} // namespace pelta::results
