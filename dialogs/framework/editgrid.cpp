/*
 * An editable table for a property page: it shows texts, opens an editor over the current cell and
 * hands an edited value to the page before showing it. What a cell is (editor kind, field name,
 * value type, lists, lock) lives in tables indexed by column and then row, sized together by
 * SetSize, with the header as row 0. A key or click leads to EditCell, the edited text comes back
 * through CommitEditorText, and commitTo asks the page, whose zero answer leaves the cell's text
 * as it was. SetSize clears the tables, so it has to precede the description of the rows.
 */
#include "dialogs/framework/editgrid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "dbaccess/twips.h"
#include "dialogs/controls/calendar.h"
#include "dialogs/controls/editcall.h"
#include "dialogs/controls/editwnd.h"
#include "dialogs/framework/calendarplacement.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/daowork.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/lookuplists.h"
#include "dialogs/framework/peltaimports.h"

namespace pelta::dialogs {

namespace {

// Column widths are in twips, the unit SetColWidth takes. A fitted column is never below
// kMinWidth, the caps bound all but the value column, and that column takes what is left of
// kGridWidth, though no less than kMinValueWidth.
constexpr int kNarrowCap = 800;
constexpr int kWideCap = 7800;
constexpr int kMinWidth = 400;
constexpr int kGridWidth = 10000;
constexpr int kMinValueWidth = 1800;
// The numeric edit's length limit, and the longest a line edit holds.
constexpr int kEditLimit = 1000;
constexpr int kLineEditLimit = 32767;
// Alignments of SetCell: 0-8 by rows of three (left, centre, right; top,
// middle, bottom across), anything else left and middle.
constexpr int kAlignCentre = 4;
// The quotient picks the horizontal side and the remainder the vertical one: 5 gives 5 / 3 = 1,
// centred, and 5 % 3 = 2, bottom, while kAlignCentre (4) is centred both ways. The range test also
// keeps both array indexes within 0 to 2.
int cellAlignment(int alignment) {
    static constexpr int kHorizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static constexpr int kVertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    if (alignment < 0 || alignment > 8)
        return Qt::AlignLeft | Qt::AlignVCenter;
    return kHorizontal[alignment / 3] | kVertical[alignment % 3];
}
// The picture of a check cell in the item's data.
constexpr int kCheckRole = Qt::UserRole + 1;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// A data cell: selectable and enabled, its text top left unless an
// alignment of its own was set, so most cells store no alignment.
constexpr int kDefaultCellAlignment = Qt::AlignLeft | Qt::AlignTop;
class GridCell : public QTableWidgetItem {
public:
    explicit GridCell(const QString& text = {}) : QTableWidgetItem(text) {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    QVariant data(int role) const override {
        // The default is answered here and not stored. textAlignment() reads through this
        // override, so the comparisons in SetCell and alignTopLeft see top left for a cell that
        // has no alignment of its own.
        if (role == Qt::TextAlignmentRole) {
            QVariant own = QTableWidgetItem::data(role);
            return own.isValid() ? own : QVariant(kDefaultCellAlignment);
        }
        return QTableWidgetItem::data(role);
    }
    QTableWidgetItem* clone() const override { return new GridCell(*this); }
};

// The check box drawn in a check cell.
QPixmap checkPicture(const QWidget* grid, bool on) {
    QPixmap pixmap(13, 13);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    option.rect = pixmap.rect();
    option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, grid);
    return pixmap;
}

// Cells take the grid's colours: the fixed colours in column 0, the others
// in the data cells; the viewport around them keeps BackColorBkg. A check
// picture is centred.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(CEditGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

protected:
    // Adjusts the option that the base class's paint builds, so the colours and picture position
    // chosen here take effect without drawing the cell's content by hand.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Tests that the role is present, not its value: an unchecked cell stores false there and
        // still needs its picture centred.
        if (index.data(kCheckRole).isValid()) {
            option->decorationPosition = QStyleOptionViewItem::Top;
            option->decorationAlignment = Qt::AlignCenter;
        }
        // The current cell shows a frame, not the selection colour, which
        // marks the other cells of a selected row.
        if (index == grid_->currentIndex())
            option->state &= ~QStyle::State_Selected;
        // A foreground set on the item wins, which is how the text colour EnableFieldRow gives a
        // disabled row reaches the screen.
        if (!index.data(Qt::ForegroundRole).isValid()) {
            const GridColourSet& c = grid_->colours();
            option->palette.setColor(
                QPalette::Text,
                gridColour(index.column() == 0 ? c.foreColorFixed : c.foreColor, grid_->palette()));
        }
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const GridColourSet& c = grid_->colours();
        // The ground is filled before the base class paints text and selection over it. It cannot
        // come from the palette, whose Base holds the colour of the area around the cells.
        painter->fillRect(option.rect,
                          gridColour(index.column() == 0 ? c.backColorFixed : c.backColor, grid_->palette()));
        QStyledItemDelegate::paint(painter, option, index);
        if (index == grid_->currentIndex()) {
            painter->save();
            painter->setPen(QPen(gridColour(c.foreColor, grid_->palette()), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
            painter->restore();
        }
    }

private:
    CEditGrid* grid_;
};

// The header row in the fixed colours with the fixed grid lines.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(CEditGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override {
        // Until SetColors has been called there are no fixed colours to use, and the style draws
        // the header.
        if (!grid_->coloured()) {
            QHeaderView::paintSection(painter, rect, section);
            return;
        }
        const GridColourSet& c = grid_->colours();
        const QPalette& p = grid_->palette();
        painter->save();
        painter->fillRect(rect, gridColour(c.backColorFixed, p));
        painter->setPen(gridColour(c.gridColorFixed, p));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->setPen(gridColour(c.foreColorFixed, p));
        const QVariant align = model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole);
        painter->drawText(rect.adjusted(3, 1, -3, -1), align.isValid() ? align.toInt() : int(Qt::AlignCenter),
                          model()->headerData(section, Qt::Horizontal).toString());
        painter->restore();
    }

private:
    CEditGrid* grid_;
};

} // namespace

// Each column gets its measured width, raised to kMinWidth and cut to its cap; the value column
// counts as 0 in the sum and then takes the rest. With 300 measured for "№", 3000 for a name and
// 1200 for "Ед.изм.", the sum is 400 + 3000 + 800 = 4200, which leaves 10000 - 4200 = 5800. Once
// the other columns pass 8200 the value column stays at 1800 and the total exceeds 10000.
std::vector<int> fitColumnWidths(const std::vector<std::string>& headers, const std::vector<int>& measured) {
    std::vector<int> widths(measured.size(), kMinWidth);
    int valueColumn = -1;
    int sum = 0;
    for (std::size_t c = 0; c < measured.size(); ++c) {
        const std::string header = c < headers.size() ? trimmed(headers[c]) : std::string();
        int width = std::max(kMinWidth, measured[c]);
        if (header == "Значение") {
            valueColumn = static_cast<int>(c);
            width = 0;
        } else if (header == "№" || header == "Ед.изм.") {
            width = std::min(width, kNarrowCap);
        } else {
            width = std::min(width, kWideCap);
        }
        widths[c] = width;
        sum += width;
    }
    if (valueColumn >= 0)
        widths[static_cast<std::size_t>(valueColumn)] = std::max(kMinValueWidth, kGridWidth - sum);
    return widths;
}

CEditGrid::CEditGrid(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("editGrid"));
    setHorizontalHeader(new GridHeader(this));
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Qt's own item editors stay off; EditCell decides which editor opens.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // wheelEvent counts on this mode: the scroll bar's value is then a row number.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(true);
    setItemDelegate(new GridDelegate(this));
    // The editors are children of the viewport, so the rectangles from visualRect place them
    // directly. They are made before applyFont runs below, because it hands them the font.
    numberEdit_ = new CEditWnd(this, viewport());
    numberEdit_->setObjectName(QStringLiteral("numberEdit"));
    callEdit_ = new CEditCall(this, viewport());
    callEdit_->setObjectName(QStringLiteral("textEdit"));
    calendar_ = new CCalendar(this, viewport());
    // The editors keep the library's look, not the grid's colours.
    for (QWidget* editor : {static_cast<QWidget*>(numberEdit_), static_cast<QWidget*>(callEdit_),
                            static_cast<QWidget*>(calendar_)})
        editor->setPalette(QApplication::palette(editor));
    // While an editor is still visible its cell is kept, so text it commits after the current cell
    // has moved goes to the cell it was opened for and not to the new one.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) {
        // A cell left with no editor open: commits and actions follow the current cell.
        if (!active_ || !active_->isVisible()) {
            editColumn_ = -1;
            editRow_ = -1;
        }
        active_ = nullptr; // the cell is left
        onSelectionChanged();
    });
    SetSize(1, 1);
    applyFont(font());
    SetFontSizeKind(fontSizeKind_);
}

CEditGrid::~CEditGrid() = default;

// --- Set-up -----------------------------------------------------------------

void CEditGrid::SetupGrid(int columns, int rows, CComboWindow* combo, const GridColourSet* colours,
                          int fontSizeKind, const QFont* logFont) {
    // The combo comes first so that the font steps reach it. The size kind is applied after
    // logFont, so a kind from 1 to 3 settles the point size. SetSize clears the cell tables, so
    // fields have to be added after this call.
    AttachCombo(combo);
    if (logFont)
        ApplyLogFont(*logFont);
    SetFontSizeKind(fontSizeKind);
    SetSize(columns, rows);
    if (colours)
        SetColors(*colours);
}

void CEditGrid::AttachCombo(CComboWindow* combo) {
    // The grid disposes of a combo it replaces, once control is back in the event loop, so that an
    // event the combo is handling can finish. Null detaches it; the same combo again only repeats
    // the set-up.
    if (combo_ && combo_ != combo)
        combo_->deleteLater();
    combo_ = combo;
    if (!combo_)
        return;
    combo_->setParent(viewport());
    combo_->setGrid(this);
    combo_->setFont(font());
    combo_->setPalette(QApplication::palette(combo_));
    combo_->show();
    combo_->stowAway();
}

// The tables count the header as a row and the widget does not: SetSize(3, 5) makes tables of 5
// rows and a widget of 4, so table row r is widget row r - 1. Sizes below 1 are raised to 1. Items
// still inside the new size keep their text and pictures although their attributes are cleared.
void CEditGrid::SetSize(int columns, int rows) {
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    const auto reset = [&](auto& table, const auto& value) {
        table.assign(static_cast<std::size_t>(columns),
                     std::vector<std::decay_t<decltype(value)>>(static_cast<std::size_t>(rows), value));
    };
    reset(kind_, 0);
    reset(action_, 0);
    reset(codes_, 0);
    reset(texts_, 0);
    reset(valueType_, 0);
    reset(size_, 0);
    reset(locked_, 0);
    reset(field_, std::string());
    reset(note_, std::string());
    reset(extra_, UnitValueRecord{});
    widths_.assign(static_cast<std::size_t>(columns), 0);
    setColumnCount(columns);
    setRowCount(rows - 1); // row 0 is the header
    for (int c = 0; c < columns; ++c)
        if (!horizontalHeaderItem(c))
            setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
}

void CEditGrid::SetColors(const GridColourSet& colours) {
    colours_ = colours;
    coloured_ = true;
    QPalette p = palette();
    p.setColor(QPalette::Base, gridColour(colours.backColorBkg, p));
    p.setColor(QPalette::Text, gridColour(colours.foreColor, p));
    p.setColor(QPalette::Highlight, gridColour(colours.backColorSel, p));
    p.setColor(QPalette::HighlightedText, gridColour(colours.foreColorSel, p));
    p.setColor(QPalette::Mid, gridColour(colours.gridColor, p));
    setPalette(p);
    // The delegate and the header read colours_ when they paint, not the palette, so both are
    // asked to repaint here.
    horizontalHeader()->viewport()->update();
    viewport()->update();
}

void CEditGrid::AddFieldRow(int column, int row, int editorKind, const std::string& fieldName,
                            int actionCode) {
    // A field with a lookup list becomes a combo cell, and the editor kind and action code given
    // here are then ignored. No list is taken while no combo is attached, so AttachCombo has to
    // come first.
    if (AttachLookupList(column, row, fieldName))
        return;
    SetCellEditor(column, row, editorKind);
    SetCellFieldName(column, row, fieldName);
    SetCellAction(column, row, actionCode);
    alignTopLeft(column, row);
}

void CEditGrid::AddComboRow(int column, int row, const std::string& fieldName, int codesList, int textsList) {
    SetCellEditor(column, row, EditorCombo);
    SetCellFieldName(column, row, fieldName);
    SetCellLists(column, row, codesList, textsList);
    alignTopLeft(column, row);
}

bool CEditGrid::AttachLookupList(int column, int row, const std::string& fieldName) {
    dbaccess::LookupList items;
    if (!combo_ || !inGrid(column, row) || !findLookupList(fieldName, items) || items.empty())
        return false;
    // Lists are numbered in pairs, codes first: a field that gets 10 for its codes has 11 for its
    // texts, and the next field starts at 12. One position in both lists belongs to one item.
    // SetSize does not restart the numbering.
    const int codes = nextList_;
    nextList_ += 2;
    const int count = static_cast<int>(items.size());
    combo_->SetListSize(codes, count, {});
    combo_->SetListSize(codes + 1, count, {});
    int position = 0;
    for (const auto& [code, text] : items) {
        combo_->SetListItem(codes, position, code);
        combo_->SetListItem(codes + 1, position, text);
        ++position;
    }
    AddComboRow(column, row, fieldName, codes, codes + 1);
    return true;
}

void CEditGrid::SetRowSelectMode(bool on) {
    rowSelect_ = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

// --- Cell attributes ----------------------------------------------------------

void CEditGrid::alignTopLeft(int column, int row) {
    // A cell without a text yet gets this alignment when it is made.
    if (row <= 0 || !inGrid(column, row))
        return;
    QTableWidgetItem* cell = item(row - 1, column);
    if (cell && cell->textAlignment() != kDefaultCellAlignment)
        cell->setTextAlignment(kDefaultCellAlignment);
}

// Guards the access to all the attribute tables, as SetSize gives them the size of kind_. A
// negative row fails here, so the -1 that FindFieldRow returns for an unknown name can be passed
// on unchecked.
bool CEditGrid::inGrid(int column, int row) const {
    return column >= 0 && row >= 0 && at(column) < kind_.size() && !kind_.empty() &&
           static_cast<std::size_t>(row) < kind_[0].size();
}

// Makes the item on first use, so a cell costs nothing until something is stored in it. There is
// no range check: the caller must pass a cell of the grid.
QTableWidgetItem* CEditGrid::cellItem(int row, int column) {
    if (row == 0) {
        QTableWidgetItem* header = horizontalHeaderItem(column);
        if (!header) {
            header = new QTableWidgetItem(QString());
            setHorizontalHeaderItem(column, header);
        }
        return header;
    }
    QTableWidgetItem* cell = item(row - 1, column);
    if (!cell) {
        cell = new GridCell;
        setItem(row - 1, column, cell);
    }
    return cell;
}

void CEditGrid::SetCellEditor(int column, int row, int kind) {
    if (!inGrid(column, row))
        return;
    kind_[at(column)][static_cast<std::size_t>(row)] = kind;
    // A check cell only shows its state; the page stores nothing for it here.
    if (kind == EditorChecked || kind == EditorUnchecked)
        setCheckPicture(column, row, kind == EditorChecked);
}

// Expands to a getter that answers kOutside for a cell beyond the grid instead of indexing the
// table. A cell nobody has set answers the 0 that SetSize wrote.
#define PELTA_GRID_INT_ATTRIBUTE(Getter, table)                                                              \
    int CEditGrid::Getter(int column, int row) const {                                                       \
        return inGrid(column, row) ? table[at(column)][static_cast<std::size_t>(row)] : kOutside;            \
    }

PELTA_GRID_INT_ATTRIBUTE(GetCellEditor, kind_)
PELTA_GRID_INT_ATTRIBUTE(GetCellAction, action_)
PELTA_GRID_INT_ATTRIBUTE(GetCellCodesList, codes_)
PELTA_GRID_INT_ATTRIBUTE(GetCellTextsList, texts_)
PELTA_GRID_INT_ATTRIBUTE(GetCellValueKind, valueType_)
PELTA_GRID_INT_ATTRIBUTE(GetCellSize, size_)
#undef PELTA_GRID_INT_ATTRIBUTE

void CEditGrid::SetCellAction(int column, int row, int actionCode) {
    if (inGrid(column, row))
        action_[at(column)][static_cast<std::size_t>(row)] = actionCode;
}

void CEditGrid::SetCellLists(int column, int row, int codesList, int textsList) {
    if (!inGrid(column, row))
        return;
    codes_[at(column)][static_cast<std::size_t>(row)] = codesList;
    // -1 for the texts means the codes are shown as they are: one list serves as both.
    texts_[at(column)][static_cast<std::size_t>(row)] = textsList == -1 ? codesList : textsList;
}

void CEditGrid::SetCellValueKinds(int column, int row, int valueType, int size) {
    if (!inGrid(column, row))
        return;
    valueType_[at(column)][static_cast<std::size_t>(row)] = valueType;
    size_[at(column)][static_cast<std::size_t>(row)] = size;
}

// Locking stops a cell from being opened or toggled. commitTo does not test the lock, so
// CommitText and SetCheckCell still reach the page.
void CEditGrid::SetCellLocked(int column, int row, bool locked) {
    if (inGrid(column, row))
        locked_[at(column)][static_cast<std::size_t>(row)] = locked ? 1 : 0;
}

bool CEditGrid::IsCellLocked(int column, int row) const {
    return inGrid(column, row) && locked_[at(column)][static_cast<std::size_t>(row)] != 0;
}

void CEditGrid::SetCellFieldName(int column, int row, const std::string& name) {
    if (inGrid(column, row))
        field_[at(column)][static_cast<std::size_t>(row)] = name;
}

std::string CEditGrid::GetCellFieldName(int column, int row) const {
    return inGrid(column, row) ? field_[at(column)][static_cast<std::size_t>(row)] : std::string();
}

// Kept apart from the shown text: this is what the page receives as the text when a cell is
// entered or opened. A commit does not update it here.
void CEditGrid::SetCellStoredValue(int column, int row, const std::string& note) {
    if (inGrid(column, row))
        note_[at(column)][static_cast<std::size_t>(row)] = note;
}

std::string CEditGrid::GetCellStoredValue(int column, int row) const {
    return inGrid(column, row) ? note_[at(column)][static_cast<std::size_t>(row)] : std::string();
}

void CEditGrid::SetCellExtra(int column, int row, const UnitValueRecord& extra) {
    if (inGrid(column, row))
        extra_[at(column)][static_cast<std::size_t>(row)] = extra;
}

UnitValueRecord CEditGrid::GetCellExtra(int column, int row) const {
    return inGrid(column, row) ? extra_[at(column)][static_cast<std::size_t>(row)] : UnitValueRecord{};
}

void CEditGrid::SetCell(int column, int row, const std::string& text, int alignment) {
    if (!inGrid(column, row))
        return;
    const int align = cellAlignment(alignment);
    const QString shown = qs(text);
    if (row > 0 && !item(row - 1, column)) {
        // One change of the table for a new cell.
        auto* cell = new GridCell(shown);
        if (align != kDefaultCellAlignment)
            cell->setTextAlignment(align);
        setItem(row - 1, column, cell);
        return;
    }
    QTableWidgetItem* cell = cellItem(row, column);
    if (cell->text() != shown)
        cell->setText(shown);
    // The alignment is compared as GridCell reports it, so a cell at the default goes on storing
    // none.
    if (cell->textAlignment() != align)
        cell->setTextAlignment(align);
}

void CEditGrid::ShowLookupText(int column, int row, std::string& text) const {
    if (combo_ && GetCellEditor(column, row) == EditorCombo)
        combo_->MapListValue(GetCellTextsList(column, row), GetCellCodesList(column, row), text);
}

void CEditGrid::EnableFieldRow(const std::string& fieldName, bool enable, bool includeColumn0) {
    // Searches the names of kValueColumn, so a row is found only if its field name was set there.
    // Both -1 (not found) and 0 (the header) end the call.
    const int row = FindFieldRow(fieldName, kValueColumn);
    if (row <= 0)
        return;
    // Disabled rows are marked with this text colour. Enabling takes it off only where the cell
    // still has exactly this colour, so any other foreground stays.
    const QColor fixed = gridColour(colours_.backColorFixed, palette());
    for (int c = includeColumn0 ? 0 : 1; c < columnCount(); ++c) {
        locked_[at(c)][static_cast<std::size_t>(row)] = enable ? 0 : 1;
        QTableWidgetItem* cell = cellItem(row, c);
        if (!enable)
            cell->setForeground(fixed);
        else if (cell->data(Qt::ForegroundRole).isValid() && cell->foreground().color() == fixed)
            cell->setData(Qt::ForegroundRole, QVariant()); // back to ForeColor
    }
}

// --- Texts ------------------------------------------------------------------------

std::string CEditGrid::GetCellText(int row, int column) const {
    // The text methods take row before column, the attribute methods column before row; both are
    // plain ints, so the compiler does not catch a swap.
    if (!inGrid(column, row))
        return {};
    const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
    return cell ? cell->text().toStdString() : std::string();
}

void CEditGrid::SetCellText(int row, int column, const std::string& text) {
    if (inGrid(column, row))
        cellItem(row, column)->setText(qs(text));
}

int CEditGrid::FindFieldRow(const std::string& fieldName, int column) const {
    if (column < 0 || at(column) >= field_.size())
        return -1;
    const auto& names = field_[at(column)];
    // The first match wins, and the header row is searched too. An empty name finds the first cell
    // without a name, which is row 0 unless the header was given one.
    const auto found = std::find(names.begin(), names.end(), fieldName);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

std::string CEditGrid::GetTextByName(const std::string& fieldName, int column) const {
    return GetTextByNameAt(fieldName, column, column);
}

void CEditGrid::SetTextByName(const std::string& fieldName, int column, const std::string& text) {
    SetCellText(FindFieldRow(fieldName, column), column, text);
}

std::string CEditGrid::GetTextByNameAt(const std::string& fieldName, int searchColumn, int textColumn) const {
    return GetCellText(FindFieldRow(fieldName, searchColumn), textColumn);
}

double CEditGrid::GetNumberByName(const std::string& fieldName, int column) const {
    // atof reads the leading number and gives 0 when there is none, so an unknown field, an empty
    // cell and a stored 0 look the same to the caller.
    return std::atof(GetTextByName(fieldName, column).c_str());
}

void CEditGrid::SetColumnHeader(int column, const std::string& text) {
    SetColWidth(column, MeasureText(text));
    SetCell(column, 0, text, kAlignCentre);
}

// --- Widths and fonts ----------------------------------------------------------------

qreal CEditGrid::measureWidth(QStringView text) const {
    // The extent as the sum of the characters' advances (no kerning), in a
    // font as high in pixels as the grid font's point size in twips per pixel.
    if (!measureMetrics_) {
        QFont measure = font();
        const int dpi = std::max(1, logicalDpiX());
        const int points = std::max(1, static_cast<int>(font().pointSizeF() + 0.5));
        // At 96 dpi, with 1440 twips to the inch, a pixel is 15 twips, so an 8 point font is
        // measured at 8 * 1440 / 96 = 120 pixels. Both inputs are held at 1 or more: dpi is a
        // divisor, and a font sized in pixels reports a point size of -1.
        measure.setPixelSize(std::max(1, points * dbaccess::kTwipsPerInch / dpi));
        measureMetrics_ = std::make_unique<QFontMetricsF>(measure);
        // -1 marks a character not measured yet. The caches belong to one font: applyFont drops
        // measureMetrics_, and the next measurement then starts both of them afresh.
        directAdvances_.assign(kDirectAdvances, -1.0);
        advances_.clear();
    }
    qreal width = 0;
    for (const QChar ch : text) {
        if (ch.unicode() < kDirectAdvances) {
            qreal& advance = directAdvances_[ch.unicode()];
            if (advance < 0)
                advance = measureMetrics_->horizontalAdvance(ch);
            width += advance;
            continue;
        }
        auto [found, added] = advances_.try_emplace(ch.unicode(), 0.0);
        if (added)
            found->second = measureMetrics_->horizontalAdvance(ch);
        width += found->second;
    }
    return width;
}

int CEditGrid::MeasureText(const std::string& text) const {
    return static_cast<int>(measureWidth(qs(text)) * 2.5);
}

void CEditGrid::AutoFitColumns() {
    const int columns = columnCount();
    const int rows = rowCount() + 1;
    std::vector<std::string> headers(static_cast<std::size_t>(columns));
    std::vector<int> measured(static_cast<std::size_t>(columns), kMinWidth);
    for (int c = 0; c < columns; ++c) {
        headers[at(c)] = GetCellText(0, c);
        int& widest = measured[at(c)];
        for (int r = 0; r < rows; ++r) {
            const QTableWidgetItem* cell = r == 0 ? horizontalHeaderItem(c) : item(r - 1, c);
            if (!cell)
                continue;
            // The stored text read in place: the fit visits every cell.
            const QVariant shown = cell->data(Qt::DisplayRole);
            const QString text = shown.metaType() == QMetaType::fromType<QString>()
                                     ? *static_cast<const QString*>(shown.constData())
                                     : shown.toString();
            widest = std::max(widest, static_cast<int>(measureWidth(QStringView(text).trimmed()) * 2.5));
        }
    }
    const std::vector<int> widths = fitColumnWidths(headers, measured);
    for (int c = 0; c < columns; ++c)
        SetColWidth(c, widths[at(c)]);
    // The open editor was laid over its cell by the old widths, so it is closed after the change.
    closeActiveEditor();
}

void CEditGrid::SetColWidth(int column, int twips) {
    if (column < 0 || at(column) >= widths_.size())
        return;
    // The twips are kept beside the widget's pixels so that ColWidth returns exactly what was set,
    // without the rounding of the conversion.
    widths_[at(column)] = twips;
    setColumnWidth(column, dbaccess::twipsToPixels(twips, logicalDpiX()));
}

int CEditGrid::ColWidth(int column) const {
    return column >= 0 && at(column) < widths_.size() ? widths_[at(column)] : 0;
}

void CEditGrid::SetFontSizeKind(int kind) {
    // Remembered even when it is not 1 to 3: such a kind leaves the font alone here and lets
    // ApplyLogFont use the size of the font it is given.
    fontSizeKind_ = kind;
    static constexpr int kPoints[] = {0, 8, 10, 12};
    if (kind < 1 || kind > 3)
        return;
    QFont f = font();
    f.setPointSize(kPoints[kind]);
    applyFont(f);
}

void CEditGrid::ApplyLogFont(const QFont& logFont) {
    QFont f = font();
    f.setFamilies(logFont.families());
    f.setItalic(logFont.italic());
    f.setStrikeOut(logFont.strikeOut());
    f.setUnderline(logFont.underline());
    f.setWeight(logFont.weight());
    static constexpr int kPoints[] = {0, 8, 10, 12};
    // The size kind has priority over the given font. pointSize() is -1 for a font sized in
    // pixels, and the current size then stays.
    if (fontSizeKind_ >= 1 && fontSizeKind_ <= 3)
        f.setPointSize(kPoints[fontSizeKind_]);
    else if (logFont.pointSize() > 0)
        f.setPointSize(logFont.pointSize());
    applyFont(f);
}

void CEditGrid::applyFont(const QFont& f) {
    // The constructor applies the font the widget already has; fontApplied_ lets that first call
    // through, so that row heights and editor fonts are set at least once.
    if (fontApplied_ && f == font())
        return;
    fontApplied_ = true;
    setFont(f);
    measureMetrics_.reset();
    horizontalHeader()->setFont(f);
    const int height = QFontMetrics(f).height() + 6;
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
    for (QWidget* editor : {static_cast<QWidget*>(numberEdit_), static_cast<QWidget*>(callEdit_)})
        editor->setFont(f);
    if (combo_)
        combo_->setFont(f);
}

// --- Editing ---------------------------------------------------------------------------

GridCellInfo CEditGrid::cellInfo(int column, int row, const std::string& text) const {
    // The text comes from the caller because it differs by event: the stored value when a cell is
    // entered or opened, the new value when one is committed. Row numbers are those of the tables,
    // with the header as 0.
    GridCellInfo info;
    info.column = column;
    info.row = row;
    info.editorKind = GetCellEditor(column, row);
    info.codesList = GetCellCodesList(column, row);
    info.actionCode = GetCellAction(column, row);
    info.valueType = GetCellValueKind(column, row);
    info.size = GetCellSize(column, row);
    info.locked = IsCellLocked(column, row) ? 1 : 0;
    info.fieldName = GetCellFieldName(column, row);
    info.text = text;
    info.extra = GetCellExtra(column, row);
    return info;
}

// In row mode the page is told the last data column visited even when the current column is 0:
// after column 2 and then a click in column 0 it still gets 2. EditCell does not use this and
// works on the current column.
int CEditGrid::infoColumn() const {
    if (rowSelect_ && rememberedColumn_ >= 1 && rememberedColumn_ < columnCount())
        return rememberedColumn_;
    return currentColumn();
}

void CEditGrid::notifyEnterOrOpen(bool open) {
    if (!page_)
        return;
    const int column = infoColumn();
    const int row = currentRow() + 1;
    const GridCellInfo info = cellInfo(column, row, GetCellStoredValue(column, row));
    if (open)
        page_->OnGridOpen(*this, info);
    else
        page_->OnGridEnter(*this, info);
}

void CEditGrid::showEditorOverCell(QWidget* editor) {
    active_ = editor;
    // The rectangle is taken once and the editor does not follow its cell, which is why scrolling
    // and refitting the columns close it.
    editor->setGeometry(visualRect(model()->index(currentRow(), currentColumn())));
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
}

void CEditGrid::clearActiveEditor() {
    active_ = nullptr;
}

void CEditGrid::closeActiveEditor() {
    // The open editor commits as the focus leaves it.
    if (active_ && active_->isVisible() &&
        (active_->hasFocus() || active_->isAncestorOf(QApplication::focusWidget())))
        setFocus(Qt::OtherFocusReason);
    if (combo_ && active_ == combo_)
        combo_->stowAway();
    active_ = nullptr;
}

// Opens the editor that the cell's kind asks for. The key is the character that started the edit,
// passed on as the first typed text, or '\r' to open the cell with its text as it is. The page
// hears of the cell before its attributes are read, so in OnGridEnter it can still lock the cell
// or change its kind or value type.
void CEditGrid::EditCell(int key) {
    const int column = currentColumn();
    const int row = currentRow() + 1;
    if (!inGrid(column, row) || row == 0)
        return;
    notifyEnterOrOpen(false);
    if (IsCellLocked(column, row)) {
        clearActiveEditor();
        return;
    }
    editColumn_ = column;
    editRow_ = row;
    int kind = GetCellEditor(column, row);
    const bool editAllowed = exportSession().isEdit != 0;
    // Undoes the disabling that an earlier view-only opening may have left on the shared combo.
    if (combo_)
        combo_->setEnabled(true);
    // Kind 3 opens even where editing is not allowed; its edit is made read-only at the end.
    // Otherwise a combo is shown disabled there, and the remaining kinds, dates, actions and the
    // chooser included, fall back to EditorReadOnly, so none of them runs. Where editing is
    // allowed, kinds above EditorOpcItem open nothing.
    if (editAllowed || kind == 3) {
        if (kind > EditorOpcItem)
            return;
    } else if (kind == EditorCombo) {
        if (combo_)
            combo_->setEnabled(false);
    } else {
        kind = EditorReadOnly;
    }
    const std::string cellText = GetCellText(row, column);
    const int valueType = GetCellValueKind(column, row);
    const QString typed = key == '\r' ? QString() : QString(QChar(key));
    // The edit's mode by the field's value type; other types keep the last one.
    const auto setMode = [&](CMaskEdit& edit, bool signs) {
        switch (valueType) {
        case FieldShort:
        case FieldLong:
        case FieldBool:
            edit.SetMode(MaskMode::Integer, signs, kEditLimit);
            break;
        case FieldFloat:
        case FieldDouble:
            edit.SetMode(MaskMode::Real, signs, kEditLimit);
            break;
        case FieldText: {
            // Take a field of size 50 whose cell holds 60 characters: the limit becomes 50,
            // tooLong_ turns true, the edit is read-only, the typed key is dropped and
            // CommitEditorText stores nothing. A size of 0 or less means the field sets no limit,
            // and that of a line edit applies.
            const int size = GetCellSize(column, row);
            edit.SetMode(MaskMode::FreeText, signs, kEditLimit);
            edit.setMaxLength(size > 0 ? size : kLineEditLimit);
            break;
        }
        default:
            edit.SetSignPermission(signs);
            break;
        }
        // A text longer than the edit holds is shown, never cut and written back.
        tooLong_ = qs(cellText).size() > edit.maxLength();
        edit.setReadOnly(tooLong_);
    };
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case EditorSignedCall:
        setMode(*callEdit_->edit(), kind == EditorSignedCall);
        callEdit_->startEdit(qs(cellText), tooLong_ ? QString() : typed);
        showEditorOverCell(callEdit_);
        break;
    case EditorReadOnly:
    case EditorSignedReadOnly:
    case EditorNumber:
    case EditorSignedNumber: {
        const bool readOnly = kind == EditorReadOnly || kind == EditorSignedReadOnly;
        setMode(*numberEdit_, kind == EditorSignedReadOnly || kind == EditorSignedNumber);
        // Set again after setMode because the kind can be a second reason for read-only. The edit
        // is shared by many cells, so the flag is written at each opening.
        numberEdit_->setReadOnly(readOnly || tooLong_);
        numberEdit_->startEdit(qs(cellText), readOnly || tooLong_ ? QString() : typed);
        showEditorOverCell(numberEdit_);
        break;
    }
    case EditorCombo:
        // A true value left by an earlier text cell would make CommitEditorText drop the choice.
        tooLong_ = false;
        if (!combo_)
            break;
        combo_->FillForCell(GetCellTextsList(column, row), GetCellCodesList(column, row));
        combo_->setCurrentIndex(combo_->findText(qs(cellText), Qt::MatchExactly));
        showEditorOverCell(combo_);
        break;
    case EditorAction:
        clearActiveEditor();
        postAction(false);
        break;
    case EditorDate:
    case EditorDateAlt: {
        tooLong_ = false;
        // A cell of type FieldNull becomes a date cell, and the new type stays in the table for
        // the commit. Any other type but FieldDate opens no calendar.
        if (valueType == FieldNull)
            SetCellValueKinds(column, row, FieldDate, GetCellSize(column, row));
        if (GetCellValueKind(column, row) != FieldDate)
            break;
        SetCalendarFromText(calendar_, cellText, kind);
        const QRect cell = visualRect(model()->index(row - 1, column));
        PlacePopup(calendar_, cell.x(), cell.y(), cell.width(), cell.height());
        active_ = calendar_;
        calendar_->show();
        calendar_->raise();
        calendar_->setFocus(Qt::OtherFocusReason);
        break;
    }
    case EditorOpcItem:
        // Without the host's chooser there is nothing to choose: the stored tag stays.
        if (column != kValueColumn || !canChooseOpcVariable())
            break;
        // The choice is committed directly, with no editor over the cell, and the cell shows it
        // only once the page has accepted it.
        clearActiveEditor();
        tooLong_ = false;
        // A cancelled choice stores the empty text.
        if (CommitText(chooseOpcVariable().toStdString()) != 0)
            SetCellText(row, column, lastCommitted_);
        break;
    case EditorNone:
        clearActiveEditor();
        break;
    default:
        break;
    }
    if (!editAllowed) {
        // A window that may not edit shows its texts; "..." still opens for viewing.
        numberEdit_->setReadOnly(true);
        callEdit_->edit()->setReadOnly(true);
    }
}

void CEditGrid::OpenCurrentCell() {
    // The toggle comes after EditCell so that the page has been told of the cell before its value
    // changes. It does nothing for a cell of another kind.
    EditCell('\r');
    toggleCheckCell();
}

void CEditGrid::toggleCheckCell() {
    const int column = currentColumn();
    const int row = currentRow() + 1;
    const int kind = GetCellEditor(column, row);
    if (kind != EditorChecked && kind != EditorUnchecked)
        return;
    // A locked cell or a window that may not edit stores nothing.
    if (IsCellLocked(column, row) || exportSession().isEdit == 0)
        return;
    SetCheckCell(kind == EditorUnchecked);
}

void CEditGrid::SetCheckCell(bool on) {
    const int column = currentColumn();
    const int row = currentRow() + 1;
    if (!inGrid(column, row) || row == 0)
        return;
    // The page gets "1" or "0" together with the old kind, and a refusal leaves both kind and box
    // as they are. commitTo redraws the box from the old kind, so the new kind and picture have to
    // be written after it.
    if (CommitText(on ? "1" : "0") == 0)
        return;
    kind_[at(column)][static_cast<std::size_t>(row)] = on ? EditorChecked : EditorUnchecked;
    setCheckPicture(column, row, on);
}

void CEditGrid::setCheckPicture(int column, int row, bool on) {
    if (row == 0)
        return;
    QTableWidgetItem* cell = cellItem(row, column);
    cell->setData(Qt::DecorationRole, checkPicture(this, on));
    cell->setData(kCheckRole, on);
}

std::pair<int, int> CEditGrid::editedCell() const {
    if (editColumn_ >= 0 && editRow_ >= 0)
        return {editColumn_, editRow_};
    return {currentColumn(), currentRow() + 1};
}

int CEditGrid::CommitText(const std::string& text) {
    return commitTo(currentColumn(), currentRow() + 1, text);
}

// Returns 1 when the page accepted the value, and 0 when it refused, no page is set or the cell is
// the header. The cell's text is left to the caller, which writes it only after a 1, so a refused
// value does not replace the shown one.
int CEditGrid::commitTo(int column, int row, const std::string& text) {
    if (!page_ || !inGrid(column, row) || row == 0)
        return 0;
    const int kind = GetCellEditor(column, row);
    if (page_->OnGridCommit(*this, kind, cellInfo(column, row, text)) == 0)
        return 0;
    lastCommitted_ = text;
    if (kind == EditorChecked || kind == EditorUnchecked)
        setCheckPicture(column, row, kind == EditorChecked);
    return 1;
}

void CEditGrid::CommitEditorText(const std::string& text, const std::string& code) {
    const auto [column, row] = editedCell();
    if (!inGrid(column, row) || row == 0 || tooLong_)
        return;
    // Unchanged text ends here, so merely opening and leaving an editor stores nothing.
    if (text == GetCellText(row, column))
        return;
    // With a code, the page stores the code and the cell shows the text. Without one the text
    // itself is stored, and a combo cell then shows what its lists make of it.
    if (!code.empty()) {
        if (commitTo(column, row, code) != 0)
            SetCellText(row, column, text);
        return;
    }
    if (commitTo(column, row, text) == 0)
        return;
    std::string shown = text;
    if (GetCellEditor(column, row) == EditorCombo && combo_) {
        // For FieldShort and FieldLong an empty choice is looked up as "-1", while the page has
        // already received the empty text.
        const int type = GetCellValueKind(column, row);
        if (shown.empty() && (type == FieldShort || type == FieldLong))
            shown = "-1";
        combo_->MapListValue(GetCellTextsList(column, row), GetCellCodesList(column, row), shown);
    }
    SetCellText(row, column, shown);
}

void CEditGrid::postAction(bool alternative) {
    // Runs after the event that asked for it, with the action code of the
    // cell being edited (the current cell for an action cell).
    const auto [column, row] = editedCell();
    // The code is read now and not when the call runs, because the current cell may have moved by
    // then. The page is tested inside the call since it may have changed in between, and the call
    // is dropped if the grid is destroyed first.
    const int code = GetCellAction(column, row);
    QMetaObject::invokeMethod(
        this,
        [this, code, alternative] {
            if (!page_)
                return;
            if (alternative)
                page_->OnGridAltAction(*this, EditorAction, code);
            else
                page_->OnGridAction(*this, EditorAction, code);
        },
        Qt::QueuedConnection);
}

void CEditGrid::PostCellAction() {
    postAction(false);
}

void CEditGrid::PostCellAltAction() {
    postAction(true);
}

// --- Events ----------------------------------------------------------------------------

void CEditGrid::onSelectionChanged() {
    if (!rowSelect_ || inSelChange_)
        return;
    inSelChange_ = true;
    if (currentColumn() > 0)
        rememberedColumn_ = currentColumn();
    inSelChange_ = false;
}

void CEditGrid::keyPressEvent(QKeyEvent* event) {
    // Keys an open editor let through stay with it.
    if (active_ && active_->isVisible() && isNavigationKey(event->key())) {
        // Accepting the key keeps the current cell from moving under the open editor.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // EditCell reports the cell through OnGridEnter, so the page gets that call first and
        // OnGridOpen after it.
        OpenCurrentCell();
        notifyEnterOrOpen(true);
        event->accept();
        return;
    }
    const QString typed = event->text();
    // A single printable character starts an edit with that character; Ctrl combinations and
    // longer texts go on to the base class.
    if (typed.size() == 1 && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        EditCell(typed.at(0).unicode());
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CEditGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            // The focus and the open editor are settled before the current cell moves, so pending
            // text is committed first.
            setFocus(Qt::MouseFocusReason);
            closeActiveEditor();
            setCurrentCell(index.row(), index.column());
        }
        contextMenu()->popup(viewport()->mapToGlobal(event->position().toPoint()));
        event->accept();
        return;
    }
    // The base class moves the current cell first, so OpenCurrentCell works on the cell that was
    // clicked. A click beside the cells opens nothing.
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        OpenCurrentCell();
}

void CEditGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableWidget::mouseDoubleClickEvent(event);
    notifyEnterOrOpen(true);
}

void CEditGrid::wheelEvent(QWheelEvent* event) {
    // Rows come first; columns move only when there is nothing to scroll vertically.
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const int notches = event->angleDelta().y() / 120;
    // One row (or column) per turn, whatever the turn's size.
    if (vertical->maximum() > vertical->minimum()) {
        const int top = vertical->value();
        if (notches <= 0) {
            if (top < rowCount() - 1)
                vertical->setValue(top + 1);
        } else if (top > 0) {
            vertical->setValue(top - 1);
        }
    } else if (horizontal->maximum() > horizontal->minimum()) {
        const int left = columnAt(0);
        if (notches <= 0) {
            if (left < columnCount() - 1)
                scrollTo(model()->index(std::max(0, currentRow()), left + 1), PositionAtTop);
        } else if (left > 1) {
            scrollTo(model()->index(std::max(0, currentRow()), left - 1), PositionAtTop);
        }
    }
    // Accepted even at the end of the range, so the window around the grid does not start to
    // scroll.
    event->accept();
}

void CEditGrid::focusInEvent(QFocusEvent* event) {
    QTableWidget::focusInEvent(event);
    // With the focus on the grid itself no editor is in use. The edited cell's position is not
    // cleared here, so editedCell can still answer with it.
    active_ = nullptr;
}

bool CEditGrid::focusNextPrevChild(bool next) {
    // Hiding an editor that has the focus asks for the next child too.
    QWidget* focus = QApplication::focusWidget();
    // Tab in an editor returns the focus to the grid instead of passing it to the next widget, so
    // the keyboard stays in the table.
    if (active_ && focus && focus != this && isAncestorOf(focus)) {
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QTableWidget::focusNextPrevChild(next);
}

void CEditGrid::scrollContentsBy(int dx, int dy) {
    closeActiveEditor();
    QTableWidget::scrollContentsBy(dx, dy);
}

QMenu* CEditGrid::contextMenu() {
    if (!menu_)
        menu_ = new QMenu(this);
    // Rebuilt at each opening, because the page is asked anew whether units can be chosen.
    menu_->clear();
    QMenu* fonts = menu_->addMenu(QStringLiteral("Шрифт"));
    const std::pair<const char*, int> sizes[] = {
        {"Мелкий", kCommandSmall}, {"Средний", kCommandMedium}, {"Крупный", kCommandLarge}};
    for (const auto& [caption, command] : sizes) {
        QAction* action = fonts->addAction(QString::fromUtf8(caption));
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    }
    QAction* units = menu_->addAction(QStringLiteral("Единицы измерения"));
    units->setData(kCommandUnits);
    units->setEnabled(page_ && page_->OnGridCanUnits(*this) != 0);
    connect(units, &QAction::triggered, this, [this] { runCommand(kCommandUnits); });
    return menu_;
}

void CEditGrid::runCommand(int command) {
    switch (command) {
    case kCommandSmall:
    case kCommandMedium:
    case kCommandLarge:
        // Needs the three ids to be consecutive: kCommandSmall gives kind 1, the next id 2 and the
        // one after it 3. Text widths depend on the font, hence the new fit.
        SetFontSizeKind(command - kCommandSmall + 1);
        AutoFitColumns();
        break;
    case kCommandUnits:
        if (page_)
            page_->OnGridUnits(*this);
        break;
    default:
        break;
    }
}

} // namespace pelta::dialogs
