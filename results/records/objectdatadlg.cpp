/*
 * Shows one or two records of an already open table in a read-only grid that is filled once, in
 * the constructor. Filling reads both records completely, turns numbers into the user's units,
 * drops the fields that get no row and then writes the rest. The cursor is not kept, so copying
 * and help work from the grid and from two maps filled along with it: grid row to field index, and
 * field index to field name. Resizing only changes the width of the caption column.
 */
#include "results/records/objectdatadlg.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "dbaccess/dbfile.h"
#include "dbaccess/twips.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/dao/variant.h"
#include "results/fieldunits.h"
#include "results/gui/tablehelpdlg.h"
#include "results/records/editflexgrid.h"

namespace pelta::results {

namespace {

constexpr int kMemoRowTwips = 2000;

// The match is exact, letter case included. Such fields get no row, but their texts are still read
// with the record.
bool leftOut(const std::string& name) {
    for (const char* skipped : {"kod_p", "uzel_p", "pr_p", "nomer_m", "pr_videlen"})
        if (name == skipped)
            return true;
    return false;
}

// The texts of every field of the record with `key`, a number in the user's
// unit where `units` (by field number - 1) converts it; empty when there is no record.
std::vector<std::string> recordTexts(dbaccess::CDbFile& cursor, int key,
                                     const std::vector<FieldUnitCaption>& units) {
    std::vector<std::string> texts;
    // A key of -1, the mark for "no record", ends here without a search; textOf() later turns the
    // empty vector into empty cells.
    if (key <= 0 || !cursor.FindByKey(key))
        return texts;
    // Field numbers start at 1 and the vectors at 0. `units` must have an entry for every field,
    // as the index is not checked.
    for (int n = 1; n <= cursor.GetFieldCount(); ++n) {
        const auto& conversion = units[static_cast<std::size_t>(n) - 1].conversion;
        double value = 0;
        const int type = cursor.GetFieldType(n);
        // The number is read last, so a field of another type, or one whose number can't be read,
        // falls through to its plain text.
        if (conversion &&
            (type == static_cast<int>(dao::DataType::Long) ||
             type == static_cast<int>(dao::DataType::Double)) &&
            cursor.GetFieldDouble(n, value))
            texts.push_back(dialogs::realToDisplayText(conversion->toUser(value)));
        else
            texts.push_back(cursor.GetFieldString(n));
    }
    return texts;
}

// `n` is a field number counted from 1. Anything outside the record gives an empty text, which
// covers a record that was not found.
std::string textOf(const std::vector<std::string>& texts, int n) {
    return n >= 1 && static_cast<std::size_t>(n) <= texts.size() ? texts[static_cast<std::size_t>(n) - 1]
                                                                 : std::string();
}

} // namespace

CObjectDataDlg::CObjectDataDlg(QWidget* parent, dbaccess::CDbFile& cursor, const std::string& title,
                               const std::string& table, int firstKey, int secondKey,
                               const std::string& programFolder)
    : QDialog(parent), table_(table), programFolder_(programFolder), firstKey_(firstKey),
      secondKey_(secondKey), grid_(new CEditFlexGrid(this)) {
    // Keys (-1, 7) become (7, -1), so twoRecords() is false and the record lands in the first
    // value column. This must precede fillGrid(), which picks its columns by twoRecords().
    if (firstKey_ == -1)
        std::swap(firstKey_, secondKey_);
    setObjectName(QStringLiteral("CObjectDataDlg"));
    setWindowTitle(QString::fromStdString(title));
    setSizeGripEnabled(true);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->firstEditableColumn = 2;
    grid_->lastEditableColumn = 1; // read-only
    // Qt then leaves the right click to the parent, so contextMenuEvent() of the dialog also
    // serves the grid.
    grid_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, &CObjectDataDlg::copyToClipboard);
    auto* help = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { showCurrentFieldHelp(); });
    fillGrid(cursor, title);
    resize(twoRecords() ? 720 : 640, 460);
}

void CObjectDataDlg::fillGrid(dbaccess::CDbFile& cursor, const std::string& title) {
    CEditFlexGrid& table = *grid_;
    const bool two = twoRecords();
    const int columns = two ? 5 : 4;
    const int fieldCount = cursor.GetFieldCount();
    table.setColumnCount(columns);
    // Enough for the worst case: field 1 never gets a row, so 10 fields need the heading and at
    // most 9 rows. The minimum of 1 keeps the heading row.
    table.setRowCount(std::max(fieldCount, 1));
    rowFields_.clear();
    fieldNames_.clear();

    std::vector<std::string> allNames;
    for (int n = 1; n <= fieldCount; ++n)
        allNames.push_back(cursor.GetFieldName(n));
    // Asked for all fields, not just the shown ones, so that entry n - 1 belongs to field n.
    const std::vector<FieldUnitCaption> allCaptions = userUnitCaptions(programFolder_, table_, allNames);
    const std::vector<std::string> first = recordTexts(cursor, firstKey_, allCaptions);
    const std::vector<std::string> second =
        two ? recordTexts(cursor, secondKey_, allCaptions) : std::vector<std::string>();
    // The window title is built from the second record if it was found, otherwise from the first.
    const std::vector<std::string>& last = !second.empty() ? second : first;

    struct Row {
        int n;
        std::string value1, value2;
    };
    std::vector<Row> rows;
    std::vector<std::string> names;
    std::vector<FieldUnitCaption> captions;
    for (int n = 2; n <= fieldCount; ++n) {
        const std::string name = cursor.GetFieldName(n);
        if (leftOut(name))
            continue;
        Row row{n, textOf(first, n), two ? textOf(second, n) : std::string()};
        // With two records, one filled value is enough to keep the row; the other cell stays
        // empty.
        if (row.value1.empty() && row.value2.empty())
            continue;
        const int type = cursor.GetFieldType(n);
        const bool text =
            type == static_cast<int>(dao::DataType::Text) || type == static_cast<int>(dao::DataType::Memo);
        // The comparison is with the displayed text, after unit conversion. A text or memo field
        // holding "0" keeps its row.
        if (table_ == "DR_OUT" && row.value1 == "0" && !text)
            continue;
        rows.push_back(std::move(row));
        names.push_back(name);
        captions.push_back(allCaptions[static_cast<std::size_t>(n) - 1]);
    }
    // If fields 2 and 4 are kept, grid rows 1 and 2 show the numbers 1 and 3: the number follows
    // the field, not the row, so gaps are normal.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int r = static_cast<int>(k) + 1;
        const int n = rows[k].n;
        rowFields_[r] = n - 1;
        fieldNames_[n - 1] = names[k];
        table.setCellText(r, 0, QString::number(n - 1));
        table.setCellText(r, 1, QString::fromStdString(captions[k].caption));
        table.setCellText(r, 2, QString::fromStdString(rows[k].value1));
        if (two)
            table.setCellText(r, 3, QString::fromStdString(rows[k].value2));
        table.setCellText(r, columns - 1, QString::fromStdString(captions[k].unit));
        table.item(r, 1)->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        table.item(r, 2)->setTextAlignment(Qt::AlignCenter);
        if (two)
            table.item(r, 3)->setTextAlignment(Qt::AlignCenter);
        if (cursor.GetFieldType(n) == static_cast<int>(dao::DataType::Memo))
            table.setRowHeight(r, dbaccess::twipsToPixels(kMemoRowTwips, logicalDpiY()));
    }
    // Cuts the spare rows of skipped fields: with 6 of 10 fields kept, 7 rows remain.
    if (!rows.empty())
        table.setRowCount(static_cast<int>(rows.size()) + 1);
    table.setWordWrap(true);

    table.setCellText(0, 0, QStringLiteral("№"));
    table.setCellText(0, 1, QStringLiteral("Наименование"));
    table.setCellText(0, 2, QStringLiteral("Значение"));
    if (two) {
        table.setCellText(0, 3, QString());
        table.setSpan(0, 2, 1, 2);
    }
    table.setCellText(0, columns - 1, QStringLiteral("Ед.изм."));
    table.setColumnWidthTwips(0, 500);
    // Either layout adds up to 10200 twips: 500 + 6900 + 2 × 1400, or 500 + 5500 + 3 × 1400.
    // resizeEvent() later replaces the caption width.
    table.setColumnWidthTwips(1, two ? 5500 : 6900);
    for (int column = 2; column < columns; ++column)
        table.setColumnWidthTwips(column, 1400);
    table.applyGridColours();
    table.markFixedCells();
    if (table.rowCount() > 1)
        table.setCurrentCell(1, 2);

    // These lookups use the whole record, so they don't depend on which rows were kept. A filled
    // "uzel2" takes precedence over "uzel"; with both empty the constructor's title stays.
    const std::string uzel = textOf(last, cursor.FindField("uzel"));
    const std::string uzel2 = textOf(last, cursor.FindField("uzel2"));
    if (!uzel2.empty())
        setWindowTitle(QString::fromStdString(title + " (" + textOf(last, cursor.FindField("kod1")) + " " +
                                              textOf(last, cursor.FindField("uzel1")) + " - " +
                                              textOf(last, cursor.FindField("kod2")) + " " + uzel2 +
                                              ") : Результат расчета"));
    else if (!uzel.empty())
        setWindowTitle(QString::fromStdString(title + " (" + textOf(last, cursor.FindField("kod")) + " " +
                                              uzel + ") : Результат расчета"));
}

// The heading row and a current row of -1 are not in the map, so both give -1.
int CObjectDataDlg::fieldOfRow(int row) const {
    auto it = rowFields_.find(row);
    return it == rowFields_.end() ? -1 : it->second;
}

QString CObjectDataDlg::copiedText() const {
    QString text;
    for (int row = 1; row < grid_->rowCount(); ++row) {
        for (int column = 0; column < grid_->columnCount(); ++column) {
            if (column)
                text += QLatin1Char('\t');
            text += grid_->cellText(row, column);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

void CObjectDataDlg::copyToClipboard() {
    QGuiApplication::clipboard()->setText(copiedText());
}

void CObjectDataDlg::showCurrentFieldHelp() {
    const int field = fieldOfRow(grid_->currentRow());
    // at() can't throw here, because fillGrid() enters each field index in both maps together.
    if (field >= 0)
        showFieldHelpText(table_, fieldNames_.at(field), this, programFolder_, &helpDialog_);
}

// The 3700 covers the number column (500), one value and the unit (1400 each) and 400 to spare; a
// second value takes 1400 more. A client width of 10800 gives 7100 for one record and 5700 for
// two.
int CObjectDataDlg::captionColumnTwips(int clientTwips, bool twoRecords) {
    return std::max(400, clientTwips - (twoRecords ? 1400 : 0) - 3700);
}

void CObjectDataDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int dpi = std::max(1, logicalDpiX());
    // Multiplying before dividing keeps the integer result precise: 720 pixels at 96 dpi are 10800
    // twips.
    const int clientTwips = width() * dbaccess::kTwipsPerInch / dpi;
    grid_->setColumnWidthTwips(1, captionColumnTwips(clientTwips, twoRecords()));
}

void CObjectDataDlg::contextMenuEvent(QContextMenuEvent* event) {
    // The menu and its action last only until exec() returns; Ctrl+C at other times comes from the
    // constructor's shortcut.
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Копировать"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &CObjectDataDlg::copyToClipboard);
    menu.exec(event->globalPos());
}

} // namespace pelta::results
