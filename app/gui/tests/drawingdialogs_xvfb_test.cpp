/*
 * Shows the drawing dialogs on a screen and judges them by what they paint, by counting dark or
 * coloured pixels in grabbed images. Other tests read the combo box lines of the colour range
 * dialogs and the texts of the two time pickers. After show() the tests call settle() before they
 * grab, so that the painting is done, and they save pictures for viewing by eye.
 */
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QTimeEdit>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <filesystem>

#include "app/gui/dialogs/colorrangedialogs.h"
#include "app/gui/dialogs/drawingresourcedialogs.h"
#include "app/gui/dialogs/linestyledialog.h"
#include "app/gui/dialogs/momentdialog.h"
#include "guifixture.h"
#include "platform/fs/tempfolder.h"

namespace pelta::app {
namespace {

// Counts the pixels of a grabbed widget darker than mid grey.
int darkPixels(QWidget& widget) {
    // The conversion gives one pixel layout whatever the platform grabs. The size is that of the
    // grabbed image, so on a scaled screen the count grows with the scale.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

TEST(DrawingDialogsOnScreen, SymbolChooserAndPictogramEditorWithAPolygon) {
    testing::GuiFixture fixture;
    fs::TempFolder folder("pelta-symbols");
    ResourceFolders folders{folder.path() / "user", folder.path() / "program"};
    view::applicationSymbols().clear();
    RasterSymbolFont font;
    SymbolLibraryDialog chooser(folders, font);
    chooser.show();
    // The count checked next must exceed 8 × 5 × 60 × 2 = 4800, which equals two 60-pixel sides
    // for each of the 40 cells.
    testing::settle();
    // The built-in symbols 58 to 73 stand in the first two rows; the rest of the grid is empty.
    EXPECT_GT(darkPixels(*chooser.grid()), 8 * 5 * 60 * 2);
    testing::savePicture(chooser, "symbol-chooser-screen");

    PictogramEditorDialog editor(folders, 30);
    editor.show();
    testing::settle();
    // Taken before drawing, so that whatever the empty canvas paints drops out of the difference
    // below.
    const int empty = darkPixels(*editor.view());
    editor.findChild<QPushButton*>("c1376")->click();
    // The corners are multiples of 12 (252 = 21 × 12, 348 = 29 × 12), so snapping leaves them
    // alone and both legs stay 96 pixels long.
    for (QPoint at : {QPoint(252, 288), QPoint(348, 288), QPoint(348, 192)})
        editor.view()->click(at);
    editor.view()->doubleClick({348, 192});
    testing::settle();
    ASSERT_EQ(editor.view()->primitives().size(), 1u);
    // A right triangle of legs 96 pixels, filled black: about 96 × 96 / 2 more dark pixels.
    const int added = darkPixels(*editor.view()) - empty;
    // The ideal area is 4608 pixels, and results between 4308 and 5408 pass. Pixels that were dark
    // before do not count as added, while an outline drawn beyond the ideal edge does.
    EXPECT_GT(added, 96 * 96 / 2 - 300);
    EXPECT_LT(added, 96 * 96 / 2 + 800);
    testing::savePicture(editor, "pictogram-editor-screen");
}

// The style sample of "Стиль линии": the supply pipe of the distribution class, loaded,
// overground runs at y = 35 - 1 from x = 40 to 160 in dark red.
TEST(DrawingDialogsOnScreen, LineStyleDialogPreviewAndRangeDialog) {
    testing::GuiFixture fixture;
    LineStyleTable table;
    LineStyleDialog dialog(table, fixture.profile());
    dialog.show();
    testing::settle();
    const QImage image = dialog.preview()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int supply = 0;
    // Searches two rows either side of y = 34. Of the 36 × 5 = 180 pixels, 30 must match, so a
    // line one pixel thick is enough.
    for (int y = 32; y <= 36; ++y)
        for (int x = 50; x <= 85; ++x) {
            const QColor c = image.pixelColor(x, y);
            supply += c.red() > 100 && c.red() < 160 && c.green() < 40 && c.blue() < 40;
        }
    EXPECT_GE(supply, 30);
    testing::savePicture(dialog, "line-style-screen");

    // The test creates no none.mdb, so this dialog has to open without a help database.
    CColorRangeDlg ranges(fixture.profile(), (fixture.folder() / "none.mdb").string(), "UT_OUT");
    static_cast<QComboBox*>(ranges.control(1351))->setCurrentIndex(4);
    ranges.show();
    testing::settle();
    testing::savePicture(ranges, "colour-range-a8-screen");
}

// The parameter lists of the colour ranges read the shipped help database: each
// line is the parameter's help line and its unit, never its bare field name.
TEST(DrawingDialogsOnScreen, RangeParametersCarryTheirCaptionsAndUnits) {
    testing::GuiFixture fixture;
    const std::filesystem::path help = fixture.folder() / "Help_Основная.mdb";
    // The dialogs get a copy in the test's own folder, which leaves the shipped database out of
    // reach of changes.
    std::filesystem::copy_file(std::filesystem::path(PELTA_PROGRAM_DIR) / "Help_Основная.mdb", help);
    // Takes the base class, so that one helper serves both the pipe and the consumer dialog; each
    // has its parameter combo under 1351.
    auto lines = [](ColourRangeDialog& dialog) {
        QStringList items;
        const auto* combo = static_cast<QComboBox*>(dialog.control(1351));
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    };
    CColorRangeDlg pipes(fixture.profile(), help.string(), "UT_OUT");
    const QStringList pipeLines = lines(pipes);
    EXPECT_TRUE(pipeLines.contains(QStringLiteral("Длина участка, м"))) << pipeLines.join('|').toStdString();
    EXPECT_TRUE(pipeLines.contains(QStringLiteral("Расход воды (знак: от начального узла к конечному), т/ч")))
        << pipeLines.join('|').toStdString();
    EXPECT_TRUE(pipeLines.contains(QStringLiteral("Скорость воды, м/с")))
        << pipeLines.join('|').toStdString();
    // contains() compares whole lines, so a caption that merely includes such letters does not
    // fail the check.
    for (const char* bare : {"a7", "a8", "a13", "a18", "t1", "tzam"})
        EXPECT_FALSE(pipeLines.contains(QLatin1String(bare))) << bare;
    pipes.show();
    testing::settle();
    testing::savePicture(pipes, "colour-range-captions-screen");
    auto* parameterList = static_cast<QComboBox*>(pipes.control(1351));
    parameterList->showPopup();
    testing::settle();
    // The open list is a top-level window of its own and would be absent from a picture of the
    // dialog.
    testing::savePicture(*parameterList->view()->window(), "colour-range-parameter-list-screen");
    parameterList->hidePopup();

    CColorRange3Dlg consumers(fixture.profile(), help.string(), "PT_OUT");
    const QStringList consumerLines = lines(consumers);
    EXPECT_TRUE(consumerLines.contains(QStringLiteral("Полученное тепло всего, Гкал/ч")))
        << consumerLines.join('|').toStdString();
    EXPECT_TRUE(
        consumerLines.contains(QStringLiteral("Доля требуемого тепла, которую получает потребитель, %")))
        << consumerLines.join('|').toStdString();
}

TEST(DrawingDialogsOnScreen, TheTimeDialogShowsItsTwoPickers) {
    testing::application();
    CEnterTimeDlg dialog;
    dialog.datePicker()->setDate(QDate(2025, 1, 15));
    dialog.timePicker()->setTime(QTime(3, 0, 0));
    testing::savePicture(dialog, "enter-time-screen");
    // The month and the hour have one digit, so this also checks the padding with zeros.
    EXPECT_EQ(dialog.datePicker()->text(), QStringLiteral("15.01.2025"));
    EXPECT_EQ(dialog.timePicker()->text(), QStringLiteral("03:00:00"));
}

} // namespace
} // namespace pelta::app
