/*
 * Lays its own text box or drop-down list over the current cell of a table widget and moves the
 * text between the two. Keys and double clicks lead to BeginCellEdit, which remembers the cell in
 * editRow_ and editColumn_; CommitCellEdit writes to that remembered cell, not to the current one,
 * while a vertical scroll forgets it without writing. Both numbers are -1 while nothing is edited.
 * Owners must call CommitCellEdit before reading cells, because an open editor's text is not yet
 * in its cell.
 */
#include "results/records/editflexgrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "dbaccess/twips.h"
#include "results/gui/smallcontrols.h"

namespace pelta::results {

namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kListRows = 5;

const QColor kBackground(255, 255, 204);
const QColor kEmptyArea(200, 184, 159);
const QColor kFixedCells(255, 183, 111);
const QColor kSelection(13, 0, 0);

} // namespace

CEditFlexGrid::CEditFlexGrid(QWidget* parent)
    : QTableWidget(parent), textEditor_(new CellEdit(viewport())), listEditor_(new CellCombo(viewport())) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Qt's own item editors stay off; editing goes through the two overlay widgets alone.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    textEditor_->setObjectName(QStringLiteral("textEditor"));
    listEditor_->setObjectName(QStringLiteral("listEditor"));
    textEditor_->setFont(font());
    listEditor_->setFont(font());
    for (const char* item : {"qqqq1", "qqqq2", "qqqq3", "qqqq4"})
        listEditor_->addItem(QString::fromLatin1(item));
    textEditor_->setPassesEnter(true);
    listEditor_->setPassesEnter(true);
    textEditor_->hide();
    listEditor_->hide();
    // An open editor has the keyboard focus, so its keys do not come to the grid's keyPressEvent
    // first; the filter catches the edge arrows there.
    textEditor_->installEventFilter(this);
    listEditor_->installEventFilter(this);
    // A vertical scroll drops the edit: the cell keeps its old text.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { dropEdit(); });
    // A new current cell under an open editor: the text goes into the cell it was typed for.
    connect(this, &QTableWidget::currentCellChanged, this, [this] {
        if (editing())
            CommitCellEdit();
    });
}

void CEditFlexGrid::SetEditableColumns(int count) {
    rowFlags_.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
}

// Index 0 stands for grid row 1, because the header has no flag: SetColumnEditable(0, 1) gives row
// 1 the list editor. Rows past the end of the flags use the text editor.
void CEditFlexGrid::SetColumnEditable(int index, int value) {
    if (index >= 0 && static_cast<std::size_t>(index) < rowFlags_.size())
        rowFlags_[static_cast<std::size_t>(index)] = value;
}

bool CEditFlexGrid::listRow(int row) const {
    return row >= 1 && static_cast<std::size_t>(row - 1) < rowFlags_.size() &&
           rowFlags_[static_cast<std::size_t>(row - 1)] != 0;
}

bool CEditFlexGrid::editableColumn(int column) const {
    return column >= firstEditableColumn && column <= lastEditableColumn;
}

bool CEditFlexGrid::editing() const {
    // isHidden() tells whether the editor itself was hidden, so an editor opened while the dialog
    // is not on screen still counts as open.
    return editRow_ >= 0 && (!textEditor_->isHidden() || !listEditor_->isHidden());
}

QString CEditFlexGrid::cellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void CEditFlexGrid::setCellText(int row, int column, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, column, cell);
    }
    cell->setText(text);
}

void CEditFlexGrid::setColumnWidthTwips(int column, int twips) {
    setColumnWidth(column, dbaccess::twipsToPixels(twips, logicalDpiX()));
}

void CEditFlexGrid::markFixedCells() {
    for (int row = 0; row < rowCount(); ++row)
        for (int column = 0; column < columnCount(); ++column) {
            if (row != 0 && column != 0)
                continue;
            if (!item(row, column))
                setCellText(row, column, QString());
            QTableWidgetItem* cell = item(row, column);
            cell->setFlags(Qt::ItemIsEnabled);
            cell->setBackground(kFixedCells);
            cell->setForeground(palette().color(QPalette::ButtonText));
        }
}

void CEditFlexGrid::applyGridColours() {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, kBackground);
    colours.setColor(QPalette::Window, kEmptyArea);
    colours.setColor(QPalette::Highlight, kSelection);
    setPalette(colours);
    viewport()->setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(192, 192, 192); }"));
}

void CEditFlexGrid::BeginCellEdit(int key, const QString& typed) {
    const int row = currentRow();
    const int column = currentColumn();
    if (row < 0 || column < 0 || !editableColumn(column))
        return;
    // The old edit is finished before editRow_ and editColumn_ are overwritten; otherwise its text
    // would land in the new cell.
    if (editing())
        CommitCellEdit();
    const QRect cell = visualRect(model()->index(row, column));
    editRow_ = row;
    editColumn_ = column;
    const QString text = cellText(row, column);
    if (listRow(row)) {
        listEditor_->setCurrentIndex(listEditor_->findText(text));
        listEditor_->setGeometry(cell.x(), cell.y() - 2, cell.width(), cell.height() * kListRows);
        listEditor_->show();
        listEditor_->raise();
        listEditor_->setFocus();
        return;
    }
    textEditor_->setText(text);
    textEditor_->selectAll();
    // The whole text is selected, so insert() replaces it. With "12" in the cell, typing 5 leaves
    // "5", Backspace leaves an empty box and Enter keeps "12" selected.
    if (key == kBackspace)
        textEditor_->insert(QString());
    else if (key != kEnter)
        textEditor_->insert(typed);
    textEditor_->setGeometry(cell);
    textEditor_->show();
    textEditor_->raise();
    textEditor_->setFocus();
}

void CEditFlexGrid::CommitCellEdit() {
    if (editRow_ < 0)
        return;
    const int row = editRow_;
    const int column = editColumn_;
    // Cleared before the cell is written, so a nested call caused by the write or by the focus
    // change finds nothing left to commit.
    editRow_ = editColumn_ = -1;
    // Asked before hiding, because a hidden widget loses the focus; the grid then takes it back so
    // that the keyboard goes on working there.
    const bool editorHadFocus = textEditor_->hasFocus() || listEditor_->hasFocus();
    if (!listEditor_->isHidden()) {
        setCellText(row, column, listEditor_->currentText());
        listEditor_->hide();
    } else if (!textEditor_->isHidden()) {
        setCellText(row, column, textEditor_->text());
        textEditor_->clear();
        textEditor_->hide();
    }
    if (editorHadFocus)
        setFocus();
}

void CEditFlexGrid::dropEdit() {
    editRow_ = editColumn_ = -1;
    textEditor_->clear();
    textEditor_->hide();
    listEditor_->hide();
}

bool CEditFlexGrid::swallowsArrow(int key, int column) const {
    if (!editableColumn(column))
        return false;
    // With the default columns 2 and 2 both arrows are swallowed, so they neither leave the value
    // column nor move the caret in an open editor.
    return (key == Qt::Key_Left && column == firstEditableColumn) ||
           (key == Qt::Key_Right && column == lastEditableColumn);
}

void CEditFlexGrid::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (swallowsArrow(key, currentColumn())) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // While an editor is open, Enter belongs to the owner's default button.
        if (editing() || !editableColumn(currentColumn())) {
            event->ignore();
            return;
        }
        BeginCellEdit(kEnter);
        return;
    }
    if (key == Qt::Key_Backspace && editableColumn(currentColumn())) {
        BeginCellEdit(kBackspace);
        return;
    }
    const QString typed = event->text();
    // Printable text starts an edit with that character; Ctrl and Alt combinations go on to the
    // table widget. In a read-only column the character is dropped, which also keeps the table's
    // keyboard search from jumping to another cell.
    if (!typed.isEmpty() && typed.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (editableColumn(currentColumn()))
            BeginCellEdit(typed.at(0).unicode(), typed);
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CEditFlexGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Changing the current cell commits an editor still open elsewhere, through
    // currentCellChanged. A double click on the empty area edits the current cell.
    if (index.isValid())
        setCurrentCell(index.row(), index.column());
    BeginCellEdit(kEnter);
}

bool CEditFlexGrid::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == textEditor_ || watched == listEditor_) && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (swallowsArrow(keyEvent->key(), editColumn_))
            return true;
    }
    return QTableWidget::eventFilter(watched, event);
}

} // namespace pelta::results
