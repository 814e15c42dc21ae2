#pragma once
// The piezometric table of a profile: one pair of rows (supply pipe, return
// pipe) per section under two header rows, the row builder that the table
// window and both workbook exports share, the table's copy as text and the
// filling of a workbook. A table of n points has 2 × n rows: section i has its
// supply row at 2i + 2 and its return row at 2i + 3; column 0 stays empty.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "view/piezo/piezoprofile.h"

namespace pelta::exchange {
class CExcelAutomation;
}

namespace pelta::piezo {

inline constexpr int kPiezoTableColumns = 19;
inline constexpr int kPiezoRowCells = 18;
using PiezoRow = std::array<std::string, kPiezoRowCells>;

// The rows of a table over `points` points (2 header rows included).
int piezoTableRows(std::size_t points);

// The caption of header row 0 or 1 at column 1 … 18; empty where none is set.
std::string piezoHeaderCaption(int row, int column, bool doubleGraph);

// The second-regime flow of a section's pipe: flow × √|(Δ + H2a − H2b) / g|
// with Δ the fall of the ground from a to b and g = Ha − Hb + Δ the
// first-regime fall of the arriving heads; the flow itself when g is 0.
double secondRegimeFlow(double flow, double headA, double headB, double groundA, double groundB,
                        double secondHeadA, double secondHeadB);

// The 18 cell texts of section `section`'s row of pipe `pipe` (U'П' the
// supply row, U'О' the return row), in column order.
PiezoRow FillFromGraph(std::size_t section, char32_t pipe, bool doubleGraph,
                       const std::vector<ProfileSection>& supply, const std::vector<ProfileSection>& returns,
                       const std::vector<ProfilePoint>& points);
inline PiezoRow FillFromGraph(std::size_t section, char32_t pipe, bool doubleGraph, const PiezoProfile& p) {
    return FillFromGraph(section, pipe, doubleGraph, p.supply, p.returns, p.points);
}

// The cell (row, column) of the table of `profile`: the header captions in
// rows 0 and 1, the row builder's texts below, empty in column 0.
std::string piezoTableCell(const PiezoProfile& profile, bool doubleGraph, int row, int column);

// The copy of a table as text: rows 1 … rows − 1 and columns 1 … columns − 1,
// each cell followed by a tab, each row ended by CR LF; in rows above 1 and
// columns above 6 every "." becomes ",".
std::string piezoTableText(int rows, int columns, const std::function<std::string(int, int)>& cell);

// The template of the piezometric workbook ("PZ2.xlsx" for the double graph,
// else "PZ1.xlsx") in the program folder's "excel/xls".
std::string piezoWorkbookName(bool doubleGraph);
// The template's layout written into sheet 1 of the link: the title and the
// two header rows right above the data rows of the table's export (row 16).
void writePiezoWorkbookHeading(exchange::CExcelAutomation& link, bool doubleGraph);
// The first sheet row of the data: the table's export starts at 16 always,
// the graph's at 16 with the double graph and at 15 without.
inline constexpr int kTableExportRow = 16;
int graphExportRow(bool doubleGraph);
// Writes the data rows of every section into sheet 1 from `firstRow` through a
// value array of 2 × points + 20 rows and 20 columns; the rows written.
int writePiezoRows(exchange::CExcelAutomation& link, const PiezoProfile& profile, bool doubleGraph,
                   int firstRow);

} // namespace pelta::piezo
