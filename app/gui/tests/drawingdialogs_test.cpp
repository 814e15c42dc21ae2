/*
 * Drives the line style dialog, the symbol chooser and the pictogram editor through their numbered
 * controls and checks what they leave behind. The line style dialog edits the caller's table at
 * once, but writes to the profile on accept. The pictogram editor turns canvas clicks into
 * primitives, and accepting it saves them as a file and puts the program in the symbol cache. That
 * cache is shared by the whole process, so the tests that use it clear it before and after.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QPushButton>
#include <fstream>

#include "app/gui/dialogs/drawingresourcedialogs.h"
#include "app/gui/dialogs/linestyledialog.h"
#include "guifixture.h"
#include "platform/fs/tempfolder.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::app {
namespace {

// Gives null when the id belongs to a control of another class, so T has to match the real widget:
// the callers dereference the result directly.
template <typename T> T* control(LineStyleDialog& dialog, int id) {
    return qobject_cast<T*>(dialog.control(id));
}

TEST(LineStyleDialogTest, OpensOnDistributionLoadedOvergroundWithTheProfileSize) {
    testing::GuiFixture fixture;
    LineStyleTable table;
    // Stored before the dialog is built, because control 1373 must show 2.5 as soon as it opens.
    fixture.profile().writeString("Settings", "ring", "2.5");
    LineStyleDialog dialog(table, fixture.profile());
    dialog.setNodeColour(Qt::yellow);
    EXPECT_EQ(dialog.windowTitle(), "Стиль линии");
    EXPECT_EQ(control<QComboBox>(dialog, 1304)->currentText(), "Распредсеть");
    EXPECT_EQ(control<QComboBox>(dialog, 1233)->currentText(), "Нагруженная");
    EXPECT_EQ(control<QComboBox>(dialog, 104)->currentText(), "Надземные");
    EXPECT_EQ(control<QDoubleSpinBox>(dialog, 1373)->value(), 2.5);
    EXPECT_EQ(control<QDoubleSpinBox>(dialog, 1223)->value(),
              table.entry(LineClass::Distribution, Placement::Overground).width);
    EXPECT_EQ(dialog.preview()->nodeColour, QColor(Qt::yellow));
    testing::savePicture(dialog, "line-style");
}

TEST(LineStyleDialogTest, DashesForChannellessReachTrunkAndDistributionOnly) {
    testing::GuiFixture fixture;
    LineStyleTable table = LineStyleTable::operationSupport();
    LineStyleDialog dialog(table, fixture.profile());
    control<QComboBox>(dialog, 104)->setCurrentIndex(1); // "Бесканальные"
    // The class combo still stands on distribution, yet the box also changes the trunk entry of
    // the chosen placement. Steam must stay solid.
    control<QCheckBox>(dialog, 1307)->setChecked(true);
    EXPECT_FALSE(table.entry(LineClass::Trunk, Placement::Channelless).solid);
    EXPECT_FALSE(table.entry(LineClass::Distribution, Placement::Channelless).solid);
    EXPECT_TRUE(table.entry(LineClass::Steam, Placement::Channelless).solid);
    // The width goes to the entry of the selected class and placement, here distribution and
    // channelless.
    control<QDoubleSpinBox>(dialog, 1223)->setValue(7.5);
    EXPECT_EQ(table.entry(LineClass::Distribution, Placement::Channelless).width, 7.5);
    // Switching to steam shows steam's own dashes? The box shows the trunk entry of the placement.
    control<QComboBox>(dialog, 1304)->setCurrentIndex(2);
    EXPECT_TRUE(control<QCheckBox>(dialog, 1307)->isChecked());
    EXPECT_EQ(control<QDoubleSpinBox>(dialog, 1223)->value(),
              table.entry(LineClass::Steam, Placement::Channelless).width);
    testing::savePicture(dialog, "line-style-dashed");
}

TEST(LineStyleDialogTest, ColourButtonsEditTheirCellsAndPresetsRestore) {
    testing::GuiFixture fixture;
    LineStyleTable table;
    LineStyleDialog dialog(table, fixture.profile());
    // Stands in for the colour picker, so a click on a colour button gets its answer at once and
    // no modal window holds up the test.
    dialog.setColourChooser([](QWidget*, const QColor&) { return QColor(0x12, 0x34, 0x56); });
    // The three choices come before the clicks because a colour button writes to the cell of the
    // current selection.
    control<QComboBox>(dialog, 1304)->setCurrentIndex(2); // steam
    control<QComboBox>(dialog, 104)->setCurrentIndex(3);  // basement
    control<QComboBox>(dialog, 1233)->setCurrentIndex(2); // closed
    control<QPushButton>(dialog, 1279)->click();          // lower return: 3 + 4 + 42
    EXPECT_EQ(table.colours[49], 0x123456u);
    control<QPushButton>(dialog, 1277)->click(); // upper return: 3 + 4 + 12 + 24
    EXPECT_EQ(table.colours[43], 0x123456u);
    control<QPushButton>(dialog, 1281)->click();
    EXPECT_EQ(table, LineStyleTable::standard());
    // Cancel keeps the table's changes but not the profile.
    control<QPushButton>(dialog, 1276)->click();
    dialog.reject();
    EXPECT_NE(table, LineStyleTable::standard());
    EXPECT_FALSE(fixture.profile().contains("Settings", "ring"));
}

TEST(LineStyleDialogTest, OkWritesSizeAndNodeColour) {
    testing::GuiFixture fixture;
    LineStyleTable table;
    LineStyleDialog dialog(table, fixture.profile());
    dialog.setNodeColour(QColor(0, 255, 0));
    dialog.setColourChooser([](QWidget*, const QColor&) { return QColor(0x12, 0x34, 0x56); });
    control<QDoubleSpinBox>(dialog, 1373)->setValue(3);
    control<QPushButton>(dialog, 1279)->click();
    // The click has to move the table off the standard styles first. Otherwise a reload that
    // merely returned those styles would pass the last comparison.
    ASSERT_NE(table, LineStyleTable::standard());
    dialog.accept();
    // The size is stored as text with six decimals, so 3 becomes "3.000000".
    EXPECT_EQ(fixture.profile().getString("Settings", "ring"), "3.000000");
    EXPECT_EQ(fixture.profile().getInt("Settings", "color_uzel"), 0x00ff00);
    // The table is in the profile too, as the next start reads it.
    fixture.reopenProfile();
    LineStyleTable stored;
    stored.load(fixture.profile());
    EXPECT_EQ(stored, table);
}

TEST(DrawingResourceDialogs, SymbolChooserWritesTheFontFile) {
    testing::application();
    fs::TempFolder folder("pelta-symbols");
    ResourceFolders folders{folder.path() / "user", folder.path() / "program"};
    RasterSymbolFont font;
    for (int code = 0; code < 256; ++code)
        for (int i = 0; i < 16; ++i) {
            // Draws a diagonal shifted by the code, with wrap-around at 16. The next call sets the
            // opposite diagonal for codes divisible by 3 and clears it for the others, so
            // neighbouring records differ and a record saved one place off would fail the
            // comparison.
            font.records[code].setBit(i, (i + code) % 16, true);
            font.records[code].setBit(15 - i, i, code % 3 == 0);
        }
    SymbolLibraryDialog dialog(folders, font);
    EXPECT_EQ(dialog.windowTitle(), "Выберите значок");
    testing::savePicture(dialog, "symbol-chooser");
    dialog.accept();
    // The pixels alone take 256 × 32 = 8192 bytes; the file is 512 bytes longer, which is 2 for
    // each of the 256 glyphs.
    EXPECT_EQ(std::filesystem::file_size(folders.userData / "flibrt.ras"), 8704u);
    EXPECT_EQ(loadRasterFont(folders)->records, font.records);
}

TEST(DrawingResourceDialogs, PictogramEditorToolsColourAndOk) {
    testing::application();
    fs::TempFolder folder("pelta-pictograms");
    ResourceFolders folders{folder.path() / "user", folder.path() / "program"};
    // A program cached under number 4 would take the place of the built-in glyph expected next.
    view::applicationSymbols().clear();
    // Number 4 starts as the built-in gate valve: a polygon and two polylines.
    PictogramEditorDialog dialog(folders, 4);
    view::CPictogramView& canvas = *dialog.view();
    EXPECT_EQ(canvas.primitives().size(), 3u);
    dialog.findChild<QPushButton*>("c1378")->click();
    EXPECT_TRUE(canvas.primitives().empty());
    // A polygon: three clicks (rounded to 12 pixels) and a double click on the last.
    dialog.findChild<QPushButton*>("c1376")->click();
    EXPECT_EQ(canvas.tool(), 4);
    // Coordinates snap to the nearest multiple of 12: 250 is 20.8 steps and becomes 252, 290 is
    // 24.2 steps and becomes 288.
    canvas.click({250, 290});
    canvas.click({300, 286});
    canvas.moveTo({330, 200});
    // The last point of the unfinished shape follows the mouse, already snapped. 330 is exactly
    // 27.5 steps and goes up to 336.
    EXPECT_EQ(canvas.current().points.back(), (view::Pixel{336, 204}));
    canvas.click({299, 200});
    // Three clicks make stage 3; the mouse move did not count. The double click on the same spot
    // then finishes the polygon without adding a fourth point.
    EXPECT_EQ(canvas.stage(), 3);
    canvas.doubleClick({299, 200});
    ASSERT_EQ(canvas.primitives().size(), 1u);
    EXPECT_EQ(canvas.primitives()[0].points, (std::vector<view::Pixel>{{252, 288}, {300, 288}, {300, 204}}));
    // A filled circle of radius 2 at (−5, −5) units.
    dialog.findChild<QPushButton*>("c1375")->click();
    // With 12 pixels to a unit, 192 = 252 − 5 × 12 and 348 = 288 + 5 × 12, so the origin is pixel
    // (252, 288) and units grow upwards. The second click lies 24 pixels from the centre, hence
    // radius 2.
    canvas.click({192, 348});
    canvas.click({192, 372});
    EXPECT_EQ(canvas.primitives().size(), 2u);
    // The arc tool: centre, start (radius 36), end.
    dialog.findChild<QPushButton*>("c1374")->click();
    canvas.click({120, 120});
    canvas.click({156, 120});
    canvas.click({120, 84});
    ASSERT_EQ(canvas.primitives().size(), 3u);
    // The centre is not stored. The first two points are the corners of the circle's box, 120 − 36
    // = 84 and 120 + 36 = 156, followed by the start and end points.
    EXPECT_EQ(canvas.primitives()[2].points,
              (std::vector<view::Pixel>{{84, 84}, {156, 156}, {156, 120}, {120, 84}}));
    {
        // The callback turns a problem reported by the script into a test failure. The script
        // answers the message box, and the block limits the replacement to this one click.
        auto script =
            std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
        script->expectMessageBox(prompt::Answer::Ok, "Color");
        prompt::ScopedPrompter scoped(std::move(script));
        dialog.findChild<QPushButton*>("c14038")->click();
    }
    canvas.moveTo({400, 100});
    testing::savePicture(dialog, "pictogram-editor");
    // Delete: a click within the polygon removes it.
    dialog.findChild<QPushButton*>("c157")->click();
    // At x = 290 the slanted side of the triangle is at about y = 221 and its base at 288, so y =
    // 270 is inside. The circle and the arc are elsewhere and must remain.
    canvas.click({290, 270});
    EXPECT_EQ(canvas.primitives().size(), 2u);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The file name carries the symbol number padded to three digits, 4 giving qq004.
    const auto read = readPictogramProgram(folders.userData / "pics" / "qq004.pic");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->values(), canvas.program());
    // The cache holds the saved program: the gate valve is now the user's.
    ASSERT_NE(view::findSymbolBlock(4), nullptr);
    EXPECT_EQ(view::findSymbolBlock(4)->values(), canvas.program());
    // Restore brings the built-in glyph back into the editor.
    dialog.findChild<QPushButton*>("c1379")->click();
    EXPECT_EQ(canvas.primitives().size(), 3u);
    view::applicationSymbols().clear();
}

TEST(DrawingResourceDialogs, UnwritableUserFolderIsSaidAndTheCacheKeepsItsProgram) {
    testing::application();
    fs::TempFolder folder("pelta-pictograms");
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the user running the test has.
    std::ofstream(folder.path() / "file") << "x";
    ResourceFolders folders{folder.path() / "file" / "user", folder.path() / "program"};
    view::applicationSymbols().clear();
    const std::int32_t old[] = {107, 0, 0, 3, 113};
    view::applicationSymbols().set(9, view::GlyphProgram::parse(old));
    PictogramEditorDialog dialog(folders, 9);
    // The emptied canvas differs from the cached program, so a cache update despite the failed
    // save would show in the comparison below.
    dialog.view()->clear();
    auto script =
        std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
    script->expectMessageBox(prompt::Answer::Ok, "Не удается создать папку");
    {
        prompt::ScopedPrompter scoped(std::move(script));
        dialog.accept();
    }
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(view::findSymbolBlock(9)->values(), (std::vector<std::int32_t>{107, 0, 0, 3, 113}));
    view::applicationSymbols().clear();
}

// Delivers the press synchronously through sendEvent, so the dialog's result can be read on the
// next line. No exec() loop is needed.
void press(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(DrawingResourceDialogs, SymbolGridLeftClickEndsTheChooserWithTheNumberPlus100) {
    testing::application();
    fs::TempFolder folder("pelta-symbols");
    ResourceFolders folders{folder.path() / "user", folder.path() / "program"};
    RasterSymbolFont font;
    SymbolLibraryDialog dialog(folders, font);
    view::CSymbolGrid& grid = *dialog.grid();
    EXPECT_EQ(grid.columns(), 8);
    EXPECT_EQ(grid.rows(), 5);
    // A 3-pixel margin surrounds 60-pixel cells. (2, 2) is in the margin and gives −1; (64, 63) is
    // in column 1 and row 1, so 1 × 8 + 1 = 9.
    EXPECT_EQ(grid.cellAt({2, 2}), -1);
    EXPECT_EQ(grid.cellAt({3 + 61, 3 + 60}), 9);
    press(&grid, QPoint(10, 10));
    // Cell 0 holds symbol 58, and the dialog ends with 58 + 100 = 158.
    EXPECT_EQ(dialog.result(), 158);
    SymbolLibraryDialog second(folders, font);
    // The middle of column 2 in row 1, cell 1 × 8 + 2 = 10, so the result is 58 + 10 + 100 = 168.
    press(second.grid(), QPoint(3 + 2 * 60 + 30, 3 + 60 + 30));
    EXPECT_EQ(second.result(), 58 + 8 + 2 + 100);
}

} // namespace
} // namespace pelta::app
