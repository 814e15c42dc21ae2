/*
 * Checks the card that shows one shapefile record as a grid of field names and values. Each test
 * writes a fresh shapefile of three records into its own temporary folder and opens the card by
 * path, with or without ".shp", or through the current layer of a map. Record numbers count from
 * 0, so record 1 is "Школа №5". In the grid, row 0 is the header and field n of the table stands
 * in row n + 1.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include "gis/map/digitalmap.h"
#include "platform/prompt/scriptedprompter.h"
#include "results/records/editflexgrid.h"
#include "results/records/shaperecorddlg.h"
#include "results/records/tests/recordsfixture.h"

namespace pelta::results {
namespace {

class ShapeCardTest : public ::testing::Test {
protected:
    ShapeCardTest() {
        testing::application();
        base = folder.path().toStdString() + "/Здания";
        testing::writeShapefile(base);
        // Any message would fail the test: the card reports nothing.
        prompts = std::make_unique<prompt::ScopedPrompter>(std::make_unique<prompt::ScriptedPrompter>());
    }

    // The header row is included, so an expected list starts with an empty string.
    static QStringList column(const CEditFlexGrid& grid, int column) {
        QStringList texts;
        for (int row = 0; row < grid.rowCount(); ++row)
            texts << grid.cellText(row, column);
        return texts;
    }

    // Members are destroyed in reverse order, so the folder and its files go last.
    QTemporaryDir folder;
    std::string base;
    // Held as a member so that it lives through the test body and not just the constructor.
    std::unique_ptr<prompt::ScopedPrompter> prompts;
};

TEST_F(ShapeCardTest, FiveFieldsGiveSixRowsWithAnEmptyHeaderAndDecodedTexts) {
    CShapeRecordDlg dialog(nullptr, base + ".shp", QStringLiteral("Здания"), 1);
    const CEditFlexGrid& grid = *dialog.grid();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Здания"));
    ASSERT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(column(grid, 0), (QStringList{"", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(column(grid, 1), (QStringList{"", "ID", "NAME", "STREET", "AREA", "BUILT"}));
    // The values are those of record 1 in writeShapefile: 10 + 1, the second name and street, 12.5
    // * 2 without the two decimals of the field, and the date turned to day, month, year.
    EXPECT_EQ(column(grid, 2), (QStringList{"", "11", "Школа №5", "Мира", "25", "06.03.2015"}));
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(grid.currentColumn(), 2);
    // The dialog is not shown in this test, so isVisible would be false for both buttons. isHidden
    // tells apart the one that was hidden on purpose.
    EXPECT_FALSE(dialog.okButton()->isHidden());
    EXPECT_TRUE(dialog.elevatorButton()->isHidden());
}

TEST_F(ShapeCardTest, NoKeyOpensAnEditorOverTheValueColumn) {
    CShapeRecordDlg dialog(nullptr, base + ".shp", QStringLiteral("Здания"), 1);
    CEditFlexGrid& grid = *dialog.grid();
    for (int column = 0; column < grid.columnCount(); ++column) {
        // BeginCellEdit is not told a cell, so the current one is set first. Row 2 is NAME, whose
        // text is checked again after all nine attempts.
        grid.setCurrentCell(2, column);
        for (const int key : {13, 8, int('x')}) {
            grid.BeginCellEdit(key, QStringLiteral("x"));
            EXPECT_FALSE(grid.editing()) << "column " << column << " key " << key;
        }
    }
    EXPECT_EQ(grid.cellText(2, 2), QStringLiteral("Школа №5"));
}

TEST_F(ShapeCardTest, AMissingShapefileOrRecordGivesTheKnownFieldsAndNoMessage) {
    // Without a file there are no fields to list and only the header row remains.
    CShapeRecordDlg missing(nullptr, folder.path().toStdString() + "/нет.shp", QStringLiteral("Нет"), 0);
    EXPECT_EQ(missing.grid()->rowCount(), 1);
    // Record 10 lies past the three written, so the field names are there and their values are
    // empty.
    CShapeRecordDlg noRecord(nullptr, base, QStringLiteral("Здания"), 10);
    EXPECT_EQ(column(*noRecord.grid(), 1), (QStringList{"", "ID", "NAME", "STREET", "AREA", "BUILT"}));
    EXPECT_EQ(column(*noRecord.grid(), 2), (QStringList{"", "", "", "", "", ""}));
}

TEST_F(ShapeCardTest, TheMapsCurrentShapefileLayerIsRead) {
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(base + ".shp")) << map.lastError();
    // The layer may be known by its full path or by its bare name; the second is tried only if the
    // first fails. The card reads the selected layer, so this must succeed before it is built.
    ASSERT_TRUE(map.SelectLayer(base + ".shp") || map.SelectLayer("Здания"));
    CShapeRecordDlg dialog(nullptr, -1, map, QStringLiteral("Здания"), 0);
    EXPECT_EQ(dialog.grid()->cellText(2, 2), QStringLiteral("Котельная"));
}

TEST_F(ShapeCardTest, EnlargingMovesTheButtonsAndGrowsTheGridBySameAmount) {
    CShapeRecordDlg dialog(nullptr, base, QStringLiteral("Здания"), 0);
    dialog.show();
    // Geometry is read only after the events of the show, and later of the resize, have been
    // handled.
    QApplication::processEvents();
    const QSize start = dialog.size();
    const QPoint ok = dialog.okButton()->pos();
    const QPoint cancel = dialog.cancelButton()->pos();
    const QSize grid = dialog.grid()->size();
    EXPECT_EQ(dialog.grid()->pos(), QPoint(8, 8));
    // The margins are fixed: a dialog of 400 by 300 would have a grid of 390 by 255.
    EXPECT_EQ(grid, QSize(start.width() - 10, start.height() - 45));
    dialog.resize(start + QSize(40, 40));
    QApplication::processEvents();
    EXPECT_EQ(dialog.okButton()->pos(), ok + QPoint(40, 40));
    EXPECT_EQ(dialog.cancelButton()->pos(), cancel + QPoint(40, 40));
    EXPECT_EQ(dialog.grid()->size(), grid + QSize(40, 40));
}

} // namespace
} // namespace pelta::results
