// The parameter grid on a real X server: the library's grid colours in the
// cells and the header, a checked cell and the drop-down open over its cell.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/tests/gridfixture.h"

namespace pelta::dialogs {
namespace {

using testing::GridFixture;
constexpr int V = CEditGrid::kValueColumn;

// Within 3 per channel of the expected colour.
::testing::AssertionResult near(QColor actual, QColor expected) {
    const bool close = std::abs(actual.red() - expected.red()) <= 3 &&
                       std::abs(actual.green() - expected.green()) <= 3 &&
                       std::abs(actual.blue() - expected.blue()) <= 3;
    if (close)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

TEST(EditGridLook, ColoursCheckedCellAndOpenDropDown) {
    GridFixture f;
    f.host->resize(760, 340);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.host.get()));
    f.grid->horizontalScrollBar()->setValue(0);
    f.select(testing::RowCombo);
    QTest::keyClick(f.grid, Qt::Key_Return);
    ASSERT_EQ(f.grid->activeEditor(), f.combo);
    QCoreApplication::processEvents();

    const QImage picture = f.host->grab().toImage();
    const std::string dir = PICTURE_DIR;
    std::filesystem::create_directories(dir);
    picture.save(QString::fromStdString(dir + "/strova-edit-grid.png"));

    const GridColourSet& colours = f.grid->colours();
    const QPalette& palette = f.grid->palette();
    const auto at = [&](QWidget* widget, QPoint point) {
        return picture.pixelColor(widget->mapTo(f.host.get(), point));
    };
    // A data cell that is not current: inside its text margin, right of its text.
    const QRect name = f.grid->visualRect(f.grid->model()->index(testing::RowNumber - 1, 1));
    EXPECT_TRUE(near(at(f.grid->viewport(), {name.right() - 4, name.center().y()}),
                     gridColour(colours.backColor, palette)));
    // The header row, right of the centred caption of the value column.
    QHeaderView* header = f.grid->horizontalHeader();
    const int right = header->sectionViewportPosition(V) + header->sectionSize(V) - 6;
    EXPECT_TRUE(near(at(header->viewport(), {right, header->height() / 2}),
                     gridColour(colours.backColorFixed, palette)));
    // Column 0 is drawn in the fixed colour as well.
    const QRect number = f.grid->visualRect(f.grid->model()->index(testing::RowText - 1, 0));
    EXPECT_TRUE(near(at(f.grid->viewport(), {number.right() - 3, number.center().y()}),
                     gridColour(colours.backColorFixed, palette)));
    // The drop-down lies over its cell and shows the cell's text.
    const QRect combo = f.grid->visualRect(f.grid->model()->index(testing::RowCombo - 1, V));
    EXPECT_EQ(f.combo->geometry(), combo);
    EXPECT_EQ(f.combo->currentText(), QStringLiteral("второй"));
    // The checked cell shows a picture with dark pixels in its middle.
    const QRect check = f.grid->visualRect(f.grid->model()->index(testing::RowChecked - 1, V));
    int dark = 0;
    for (int x = check.center().x() - 6; x <= check.center().x() + 6; ++x)
        for (int y = check.center().y() - 6; y <= check.center().y() + 6; ++y)
            if (at(f.grid->viewport(), {x, y}).lightness() < 100)
                ++dark;
    EXPECT_GT(dark, 4);
}

} // namespace
} // namespace pelta::dialogs
