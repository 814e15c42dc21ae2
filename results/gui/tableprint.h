#pragma once
// A table view on paper: its shown columns in their shown order, split into
// as many pages across as their widths need and as many down as the rows
// need, each page with the header's left and right texts, the column
// captions and the footer.

#include <QString>

class QPrinter;
class QTableView;

namespace pelta::results {

struct PrintTexts {
    QString headerLeft;
    QString headerRight;
    QString footer;
};

// The number of pages printed.
int printTableView(QPrinter& printer, const QTableView& view, const PrintTexts& texts);

} // namespace pelta::results
