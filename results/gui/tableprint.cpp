/*
 * Prints a table view over as many pages as it needs, in the order shown on screen and without
 * hidden rows and columns. Visible columns are first split into groups that fit the page width,
 * and the rows are then cut into bands that fit its height. A band is printed with every column
 * group before the next band begins, so the pages run across first and then down. The result is
 * the number of pages, or 0 when there is no model or painting cannot start.
 */
#include "results/gui/tableprint.h"

#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QTableView>

#include <vector>

namespace pelta::results {

int printTableView(QPrinter& printer, const QTableView& view, const PrintTexts& texts) {
    const QAbstractItemModel* model = view.model();
    if (!model)
        return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // Turns the view's pixels into printer units: a printer at 1200 dots per inch and a screen at
    // 96 give 12.5, so a column of 100 pixels becomes 1250 wide.
    const double scale = printer.logicalDpiX() / static_cast<double>(view.logicalDpiX());
    QFont font = view.font();
    // pointSizeF() is -1 for a font set in pixels; 9 points are used then, since a point size
    // keeps its real height at the printer's resolution.
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() : 9.0);
    painter.setFont(font);
    const QFontMetrics metrics(font, &printer);
    const QRect page = painter.viewport();
    const int line = metrics.height();
    const int rowHeight = line + static_cast<int>(6 * scale);
    const int captionHeight = rowHeight * 2;
    const int top = line * 2, bottom = line * 2;

    struct Column {
        int logical;
        int width;
    };
    // Starts with one empty group, so back() is valid from the first column on, and a table with
    // no visible column still prints a page with its header and footer texts.
    std::vector<std::vector<Column>> across(1);
    int used = 0;
    const QHeaderView* header = view.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (view.isColumnHidden(logical))
            continue;
        // A column wider than the page is narrowed to the page width, so each column fits in some
        // group.
        const int width =
            std::min(page.width(), std::max(1, static_cast<int>(view.columnWidth(logical) * scale)));
        // On a page 1000 wide, columns of 400, 500 and 300 make two groups: the first two use 900,
        // and the third would reach 1200.
        if (used + width > page.width() && !across.back().empty()) {
            across.emplace_back();
            used = 0;
        }
        across.back().push_back({logical, width});
        used += width;
    }
    std::vector<int> rows;
    for (int visual = 0; visual < view.verticalHeader()->count(); ++visual) {
        const int logical = view.verticalHeader()->logicalIndex(visual);
        if (!view.isRowHidden(logical))
            rows.push_back(logical);
    }
    // At least 1 even when the page has no room for a row, because the next line divides by it.
    const int perPage = std::max(1, (page.height() - top - bottom - captionHeight) / rowHeight);
    // Rounds up: 45 rows at 20 a page give (45 + 19) / 20 = 3 bands. Without rows there is still
    // one band, which prints the column captions.
    const int down = std::max<int>(1, (static_cast<int>(rows.size()) + perPage - 1) / perPage);
    int pages = 0;
    for (int band = 0; band < down; ++band) {
        for (const std::vector<Column>& columns : across) {
            // The printer already stands on its first page when painting begins, so a new one is
            // asked for only before the later pages.
            if (pages++ > 0)
                printer.newPage();
            painter.drawText(QRect(0, 0, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                             texts.headerLeft);
            painter.drawText(QRect(0, 0, page.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                             texts.headerRight);
            painter.drawText(QRect(0, page.height() - line, page.width(), line),
                             Qt::AlignHCenter | Qt::AlignVCenter, texts.footer);
            int x = 0;
            int y = top;
            for (const Column& column : columns) {
                const QRect cell(x, y, column.width, captionHeight);
                painter.drawRect(cell);
                painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap,
                                 model->headerData(column.logical, Qt::Horizontal).toString());
                x += column.width;
            }
            y += captionHeight;
            const int first = band * perPage;
            // The last band may be short: with 45 rows at 20 a page it runs from 40 to 45, not 60.
            const int last = std::min<int>(first + perPage, static_cast<int>(rows.size()));
            for (int r = first; r < last; ++r, y += rowHeight) {
                x = 0;
                for (const Column& column : columns) {
                    const QModelIndex index = model->index(rows[r], column.logical);
                    const QRect cell(x, y, column.width, rowHeight);
                    painter.drawRect(cell);
                    const QVariant alignment = model->data(index, Qt::TextAlignmentRole);
                    painter.drawText(cell.adjusted(2, 0, -2, 0),
                                     alignment.isValid() ? Qt::Alignment(alignment.toInt())
                                                         : Qt::AlignLeft | Qt::AlignVCenter,
                                     model->data(index).toString());
                    x += column.width;
                }
            }
        }
    }
    painter.end();
    return pages;
}

} // namespace pelta::results
