#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <fstream>

#include "app/gui/drawingresourcedialogs.h"
#include "app/gui/linestyledialog.h"
#include "guifixture.h"
#include "platform/fs/tempfolder.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::app {
namespace {

template <typename T> T* control(LineStyleDialog& dialog, int id) {
    return qobject_cast<T*>(dialog.control(id));
}

TEST(LineStyleDialogTest, OpensOnDistributionLoadedOvergroundWithTheProfileSize) {
    testing::GuiFixture fixture;
    LineStyleTable table;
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
    control<QCheckBox>(dialog, 1307)->setChecked(true);
    EXPECT_FALSE(table.entry(LineClass::Trunk, Placement::Channelless).solid);
    EXPECT_FALSE(table.entry(LineClass::Distribution, Placement::Channelless).solid);
    EXPECT_TRUE(table.entry(LineClass::Steam, Placement::Channelless).solid);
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
    dialog.setColourChooser([](QWidget*, const QColor&) { return QColor(0x12, 0x34, 0x56); });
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
    control<QDoubleSpinBox>(dialog, 1373)->setValue(3);
    dialog.accept();
    EXPECT_EQ(fixture.profile().getString("Settings", "ring"), "3.000000");
    EXPECT_EQ(fixture.profile().getInt("Settings", "color_uzel"), 0x00ff00);
}

TEST(DrawingResourceDialogs, SymbolChooserWritesTheFontFile) {
    testing::application();
    fs::TempFolder folder("pelta-symbols");
    ResourceFolders folders{folder.path() / "user", folder.path() / "program"};
    RasterSymbolFont font;
    for (int code = 0; code < 256; ++code)
        for (int i = 0; i < 16; ++i) {
            font.records[code].setBit(i, (i + code) % 16, true);
            font.records[code].setBit(15 - i, i, code % 3 == 0);
        }
    SymbolLibraryDialog dialog(folders, font);
    EXPECT_EQ(dialog.windowTitle(), "Выберите значок");
    testing::savePicture(dialog, "symbol-chooser");
    dialog.accept();
    EXPECT_EQ(std::filesystem::file_size(folders.userData / "flibrt.ras"), 8704u);
    EXPECT_EQ(loadRasterFont(folders)->records, font.records);
}

TEST(DrawingResourceDialogs, PictogramEditorToolsColourAndOk) {
    testing::application();
    fs::TempFolder folder("pelta-pictograms");
    ResourceFolders folders{folder.path() / "user", folder.path() / "program"};
    PictogramEditorDialog dialog(folders, 3);
    dialog.findChild<QPushButton*>("c1375")->click();
    EXPECT_EQ(dialog.surface()->tool(), 3);
    for (int i = 0; i < 32; ++i)
        dialog.surface()->apply(i, i);
    EXPECT_EQ(dialog.surface()->shapeStep(), 32);
    dialog.findChild<QPushButton*>("c157")->click();
    EXPECT_EQ(dialog.surface()->tool(), 5);
    EXPECT_EQ(dialog.surface()->shapeStep(), 0);
    dialog.surface()->apply(0, 0);
    {
        auto script =
            std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
        script->expectMessageBox(prompt::Answer::Ok, "Color");
        prompt::ScopedPrompter scoped(std::move(script));
        dialog.findChild<QPushButton*>("c14038")->click();
    }
    testing::savePicture(dialog, "pictogram-editor");
    dialog.accept();
    const auto read = readPictogram(folders, 3);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[0], 0);
    EXPECT_EQ((*read)[33], 4);
    EXPECT_EQ(std::filesystem::file_size(folders.userData / "pics" / "qq003.pic"), 1024u);
}

} // namespace
} // namespace pelta::app
