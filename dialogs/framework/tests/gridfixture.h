#pragma once
// A parameter grid on a recording page: four columns, a few field rows of
// each editor kind, the library's colours and a drop-down with two lists.

#include <QApplication>
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/editgrid.h"

namespace pelta::dialogs::testing {

QApplication& gridApplication();

// Runs `check` on the modal dialog that the next call opens, then cancels
// it unless `check` ended it.
void onNextModal(std::function<void(QDialog*)> check);

// Answers every commit with `answer` and keeps what the grid told it.
struct RecordingPage : GridPage {
    int answer = 1;
    int canUnits = 0;
    int units = 0;
    int enters = 0;
    int opens = 0;
    std::vector<int> kinds;
    std::vector<GridCellInfo> commits;
    std::vector<int> actions;
    std::vector<int> altActions;

    int OnGridCommit(CEditGrid&, int kind, const GridCellInfo& cell) override {
        kinds.push_back(kind);
        commits.push_back(cell);
        return answer;
    }
    void OnGridEnter(CEditGrid&, const GridCellInfo&) override { ++enters; }
    void OnGridOpen(CEditGrid&, const GridCellInfo&) override { ++opens; }
    int OnGridCanUnits(CEditGrid&) override { return canUnits; }
    void OnGridUnits(CEditGrid&) override { ++units; }
    void OnGridAction(CEditGrid&, int, int code) override { actions.push_back(code); }
    void OnGridAltAction(CEditGrid&, int, int code) override { altActions.push_back(code); }
};

// Rows of the fixture page, by grid row.
enum FixtureRow : int {
    RowNumber = 1, // kind 5, real, "1.5"
    RowText,       // kind 3, text of 20, action 5
    RowCombo,      // kind 6 on lists 0 (codes "A", "B", "C") and 1 (texts)
    RowIntCombo,   // kind 6 on lists 2 (codes "", "-1", "1") and 3, an integer field
    RowChecked,    // kind 8
    RowDate,       // kind 11, value type 1
    RowOpc,        // kind 16
    RowAction,     // kind 10, action 7
    RowCount,
};

struct GridFixture {
    GridFixture();
    ~GridFixture();
    RecordingPage page;
    std::unique_ptr<QWidget> host;
    CEditGrid* grid;
    CComboWindow* combo;
    // Makes a value cell current.
    void select(int row, int column = CEditGrid::kValueColumn) const {
        grid->setCurrentCell(row - 1, column);
    }
};

} // namespace pelta::dialogs::testing
