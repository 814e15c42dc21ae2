/*
 * Opens the map query dialog on a list of columns, fills value cells directly in its grid and
 * calls accept to turn them into conditions. Mode -1 starts with empty values and builds a caption
 * from the conditions; another mode shows a record's values and leaves the caption alone.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "results/records/editflexgrid.h"
#include "results/records/mapquerydlg.h"
#include "results/records/tests/recordsfixture.h"

namespace pelta::results {
namespace {

const std::vector<std::string> kColumns = {"ID", "street", "house", "name", "floors", "kind"};

TEST(MapQueryDialogTest, RowsWithValuesGiveConditionsInRowOrder) {
    testing::application();
    CMapQueryDlg dialog(nullptr, kColumns, QStringLiteral("Здания"), -1);
    const CEditFlexGrid& grid = *dialog.grid();
    // Six columns plus the header row; column i of the list stands in row i + 1.
    EXPECT_EQ(grid.rowCount(), 7);
    EXPECT_EQ(grid.cellText(2, 0), "2");
    EXPECT_EQ(grid.cellText(2, 1), "street");
    EXPECT_EQ(grid.cellText(2, 2), ""); // mode -1 shows no values
    EXPECT_TRUE(dialog.elevatorButton()->isHidden());
    EXPECT_TRUE(dialog.schemeButton()->isHidden());
    // Row 5 is filled before row 2, so the expected order comes from the rows and not from the
    // order of entry.
    dialog.grid()->setCellText(5, 2, QStringLiteral("5%_'["));
    dialog.grid()->setCellText(2, 2, QStringLiteral("Ленина"));
    dialog.accept();
    const std::vector<gismap::FieldCondition> expected = {{"street", "Ленина"}, {"floors", "5%_'["}};
    EXPECT_EQ(dialog.conditions(), expected);
    EXPECT_EQ(dialog.caption(), "[street] LIKE '*Ленина*' AND [floors] LIKE '*5%_'[*'");

    // Without any value there is no condition, and the caption becomes empty.
    CMapQueryDlg empty(nullptr, kColumns, QStringLiteral("Здания"), -1);
    empty.accept();
    EXPECT_TRUE(empty.conditions().empty());
    EXPECT_EQ(empty.caption(), "");
}

TEST(MapQueryDialogTest, OtherModesShowTheRecordsValues) {
    testing::application();
    CMapQueryDlg dialog(nullptr, {"street", "house"}, QStringLiteral("Здания"), 0, {"Мира", "12"});
    EXPECT_EQ(dialog.grid()->cellText(1, 2), "Мира");
    EXPECT_EQ(dialog.grid()->cellText(2, 2), "12");
    dialog.accept();
    EXPECT_EQ(dialog.caption(), "Здания"); // the caption keeps its text outside mode -1
}

} // namespace
} // namespace pelta::results
