/*
 * Offers modal pickers for a row of a database table, for a roughness value and for a choice of
 * columns. Each works on a structure of the caller through a pointer, which must outlive the
 * dialog, and leaves its result in that same structure. CFromInfo builds its query from a list of
 * strings and loads on first show, so order and statement can be set after construction;
 * CFromMinMax loads in its constructor and needs a complete query beforehand. Both read all rows
 * into memory, fill the grid and then release the database. A replaceable calculator function can
 * supply the roughness, and registerPickerCommands ties one picker to a window command.
 */
#include "dialogs/framework/pickers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <array>
#include <cctype>
#include <cstdio>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/resultpage.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/framework/windowcommands.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

constexpr int kAlignLeftCentre = 1;
constexpr int kAlignCentre = 4;
constexpr int kNumberColumnWidth = 500;
// The header of the number column.

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A static inside the function is created on first use, so a calculator can be set during start-up
// regardless of the order in which other statics are built. It stays empty until then.
RoughnessCalculator& roughnessCalculator() {
    static RoughnessCalculator calculator;
    return calculator;
}

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so Cyrillic names are accepted
// whole. isalnum is thus asked about ASCII bytes only, independent of the locale's upper half.
bool isNameByte(unsigned char c) {
    return c >= 0x80 || std::isalnum(c) || c == '_';
}

// The buttons in a row `bottom` pixels above the bottom, right-aligned, 10 apart.
void layOutRow(const QSize& client, const std::vector<QWidget*>& rightToLeft, int bottom) {
    // With a width of 400 and two widgets 80 wide, the first lands at x 310 and the second at x
    // 220: the edge starts at 390 and moves left by width plus 10 each time.
    int right = client.width() - 10;
    for (QWidget* w : rightToLeft) {
        const QSize size = w->sizeHint().expandedTo(QSize(80, 24));
        w->setGeometry(right - size.width(), client.height() - bottom, size.width(), size.height());
        right -= size.width() + 10;
    }
}

} // namespace

// Passing an empty calculator brings back the notice that the calculation is unavailable.
void setRoughnessCalculator(RoughnessCalculator calculator) {
    roughnessCalculator() = std::move(calculator);
}

std::optional<double> runRoughnessCalculator(QWidget* parent, const SectionValues& section) {
    if (roughnessCalculator())
        return roughnessCalculator()(parent, section);
    QMessageBox::information(
        parent, QStringLiteral("Расчет"),
        QStringLiteral("Расчет шероховатости по результатам испытаний пока недоступен."));
    // The same answer as a calculation without a result, so callers need no separate case for a
    // missing calculator.
    return std::nullopt;
}

// Splits an ORDER BY list into names and directions; "[Tr tv] desc, name_zd" gives {"Tr tv",
// "DESC"} and {"name_zd", ""}. One malformed item rejects the whole text, and so does an empty
// text.
std::optional<std::vector<std::pair<std::string, std::string>>> parseOrderBy(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> items;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    while (true) {
        skipBlanks();
        std::string name;
        // Brackets allow blanks and punctuation in a name. Everything up to the next "]" belongs
        // to it, so a name cannot contain that character itself.
        if (i < text.size() && text[i] == '[') {
            const std::size_t close = text.find(']', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            name = std::string(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            while (i < text.size() && isNameByte(static_cast<unsigned char>(text[i])))
                name.push_back(text[i++]);
        }
        // Catches "[]", an empty text and a trailing comma: after "a," the loop comes round once
        // more and finds no name.
        if (name.empty())
            return std::nullopt;
        skipBlanks();
        std::string direction;
        // Takes letters only and raises them to capitals, so "Desc" passes. In "name asc1" the
        // direction ends before the 1, which is then refused because it is no comma.
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
            direction.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++]))));
        if (!direction.empty() && direction != "ASC" && direction != "DESC")
            return std::nullopt;
        items.emplace_back(std::move(name), std::move(direction));
        skipBlanks();
        // The one successful way out: the text must end right after a complete item.
        if (i == text.size())
            return items;
        if (text[i] != ',')
            return std::nullopt;
        ++i;
    }
}

// CFromInfo

CFromInfo::CFromInfo(CDatabaseSet* databases, int databaseNumber, std::vector<std::string>* descriptor,
                     int templateId, std::optional<HelpSource> help, QWidget* parent)
    : CDialogWitthHelp(databases, templateId, std::move(help), parent), databaseNumber_(databaseNumber),
      descriptor_(descriptor) {
    setObjectName(QStringLiteral("CFromInfo"));
    ok_ = new CCoolButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("ok"));
    cancel_ = new CCoolButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    connect(ok_, &QPushButton::clicked, this, &CFromInfo::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    applyCoolLook(*this);
    resize(560, 360);
}

// A text that cannot be parsed leaves the earlier order in force. The order is used in load(), so
// set it before the picker is first shown.
bool CFromInfo::SetOrderBy(const std::string& order) {
    auto parsed = parseOrderBy(order);
    if (!parsed)
        return false;
    order_ = std::move(parsed);
    return true;
}

void CFromInfo::SetStatement(std::optional<dao::SqlText> statement) {
    // Tells two cases apart: without this call load() uses the query it builds, while a call with
    // nullopt means there is nothing to load.
    statementGiven_ = true;
    statement_ = std::move(statement);
}

void CFromInfo::showEvent(QShowEvent* event) {
    // Done ahead of the base class, so the grid is filled and fitted by the time the window
    // appears.
    start();
    CDialogWitthHelp::showEvent(event);
}

void CFromInfo::start() {
    if (started_)
        return;
    // A show event can come again, for instance after the window was hidden. A second run would
    // drop the user's row, and after accept() it would read the result as if it were the request.
    started_ = true;
    // Layout of the request: 0 title, 1 table, 2 key field, 3 key to preselect, then from 4 on
    // pairs of field name and header text. Shorter lists are allowed; what is missing is skipped.
    const std::vector<std::string>& d = *descriptor_;
    if (!d.empty())
        setWindowTitle(qs(d[0]));
    grid_->SetupGrid(1, 1, combo_, &strovaApp().gridColours(), 2, nullptr);
    grid_->SetRowSelectMode(true);
    load();
    grid_->SetColWidth(0, kNumberColumnWidth);
    grid_->SetCell(0, 0, libraryString(StringNumberHeader), kAlignCentre);
    if (d.size() >= 6) {
        // Runs before the loop so that header texts given by the caller win. Index 5 belongs to
        // column 1, index 7 to column 2; an empty text keeps what is there.
        TranslateHeaders();
        for (std::size_t i = 5, column = 1; i < d.size(); i += 2, ++column)
            if (!d[i].empty())
                grid_->SetColumnHeader(static_cast<int>(column), d[i]);
    }
    grid_->AutoFitColumns();
    // Stays off until a row is chosen, either by the preselection below or in OnGridEnter.
    ok_->setEnabled(false);
    // Looks for the key as display text in the field name of column 0, where load() put it. Qt's
    // row index is one lower because it leaves out the header. If no row matches, OK stays
    // disabled.
    if (d.size() >= 4)
        for (int row = 1; row < grid_->Rows(); ++row)
            if (grid_->GetCellFieldName(0, row) == d[3]) {
                grid_->setCurrentCell(row - 1, 1);
                grid_->selectRow(row - 1);
                ok_->setEnabled(true);
                break;
            }
}

// Needs at least one field to show, hence five strings. Once the database is selected, the early
// return and the normal end both release it.
void CFromInfo::load() {
    const std::vector<std::string>& d = *descriptor_;
    if (d.size() < 5 || !SelectDatabase(databaseNumber_))
        return;
    if (statementGiven_ && !statement_) {
        ReleaseDatabase();
        return;
    }
    try {
        dao::SqlText q("SELECT ");
        // The key goes first, so reply column 0 is the key and shown field j is column j + 1.
        q.field(d[2]);
        std::vector<std::string> shown;
        for (std::size_t i = 4; i < d.size(); i += 2) {
            q.sql(",").field(d[i]);
            shown.push_back(d[i]);
        }
        q.sql(" FROM ").table(d[1]).sql(" ORDER BY ");
        // Names go through field() like the other columns. The direction is added as plain text,
        // which works because parseOrderBy lets through only ASC, DESC or nothing. Without an
        // order the first shown field sorts the rows.
        if (order_) {
            for (std::size_t i = 0; i < order_->size(); ++i) {
                q.sql(i ? "," : "").field((*order_)[i].first);
                if (!(*order_)[i].second.empty())
                    q.sql(" " + (*order_)[i].second);
            }
        } else {
            q.field(d[4]);
        }
        // A statement supplied by the caller must deliver the key plus as many columns as the
        // request lists; with any other count nothing is loaded, since columns and headers would
        // not match.
        if (OpenRecordset(statement_ ? *statement_ : q, dao::RecordsetType::Snapshot) &&
            recordset()->fieldCount() == static_cast<int>(shown.size()) + 1) {
            dao::Recordset& rs = *recordset();
            // The reply names the columns as the statement does.
            for (std::size_t j = 0; j < shown.size(); ++j)
                shown[j] = rs.field(static_cast<int>(j) + 1).name;
            // Rows are collected first because the grid has to be sized before its cells can be
            // filled.
            std::vector<std::vector<std::string>> rows;
            for (; !rs.isEOF(); rs.moveNext()) {
                std::vector<std::string> row;
                for (int i = 0; i < rs.fieldCount(); ++i)
                    row.push_back(variantToDisplayText(rs.value(i)));
                rows.push_back(std::move(row));
            }
            if (!rows.empty()) {
                const int columns = static_cast<int>(shown.size()) + 1;
                // One extra column for the numbers and one extra row for the header: 8 fields and
                // 30 records make 9 by 31. An empty reply leaves the grid at its initial 1 by 1.
                grid_->SetSize(columns, static_cast<int>(rows.size()) + 1);
                // The field names are kept on the header row; accept() reads them from there as
                // the names in its result.
                for (std::size_t j = 0; j < shown.size(); ++j)
                    grid_->SetCellFieldName(static_cast<int>(j) + 1, 0, shown[j]);
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    const int row = static_cast<int>(r) + 1;
                    // The key is not shown. It travels as the field name of the number cell, where
                    // the preselection, OnGridEnter and accept() look for it.
                    grid_->SetCellFieldName(0, row, rows[r][0]);
                    grid_->SetCellText(row, 0, std::to_string(row));
                    for (std::size_t j = 0; j < shown.size(); ++j) {
                        const int column = static_cast<int>(j) + 1;
                        grid_->SetCellEditor(column, row, EditorNone);
                        grid_->SetCell(column, row, rows[r][j + 1],
                                       column == 1 ? kAlignLeftCentre : kAlignCentre);
                    }
                }
            }
        }
    } catch (const dao::DaoException&) {
        // a name with "]": nothing is loaded
    }
    // Reached after an exception as well. The recordset is closed before its database is released.
    CloseRecordset();
    ReleaseDatabase();
}

void CFromInfo::OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) {
    CDialogWitthHelp::OnGridEnter(grid, cell);
    // The header and rows with an empty key do not enable OK, matching the test in accept().
    if (cell.row > 0 && cell.row < grid_->Rows() && !grid_->GetCellFieldName(0, cell.row).empty())
        ok_->setEnabled(true);
}

void CFromInfo::accept() {
    // Only a chosen row closes the picker: focus alone makes a row current
    // without selecting it.
    const int row = grid_->currentRow() + 1;
    const bool chosen =
        ok_->isEnabled() || (grid_->selectionModel() && grid_->selectionModel()->isRowSelected(row - 1, {}));
    // Checked again here because accept() can be called without the button. A row without a key
    // cannot be returned, so the picker stays open.
    if (!chosen || row < 1 || row >= grid_->Rows() || grid_->GetCellFieldName(0, row).empty())
        return;
    // Becomes pairs of field name and text, one per shown column; the key is kept apart in
    // resultKey_. The result replaces the request, so a caller who wants to open the picker again
    // must build a new list.
    std::vector<std::string> result;
    for (int column = 1; column < grid_->columnCount(); ++column) {
        result.push_back(grid_->GetCellFieldName(column, 0));
        result.push_back(grid_->GetCellText(row, column));
    }
    *descriptor_ = std::move(result);
    resultKey_ = grid_->GetCellFieldName(0, row);
    QDialog::accept();
}

void CFromInfo::resizeEvent(QResizeEvent* event) {
    CDialogWitthHelp::resizeEvent(event);
    const QSize client = event->size();
    // Keeps 40 pixels free for the buttons, whose tops lie 30 above the lower edge. A very low
    // window gives the grid height 0 rather than a negative one.
    grid_->setGeometry(0, 0, client.width(), std::max(0, client.height() - 40));
    layOutRow(client, {cancel_, ok_, helpButton_}, 30);
}

// CFromMinMax

CFromMinMax::CFromMinMax(CDatabaseSet* databases, int templateId, MinMaxQuery* query,
                         std::optional<HelpSource> help, QWidget* parent)
    : CDialogWitthHelp(databases, templateId, std::move(help), parent), query_(query) {
    setObjectName(QStringLiteral("CFromMinMax"));
    setWindowTitle(QStringLiteral("Эквивалентная шероховатость"));
    label_ = new QLabel(QStringLiteral("Выбранная шероховатость"), this);
    label_->setObjectName(controlName(107));
    value_ = new CCoolEdit(this);
    value_->setObjectName(controlName(339));
    ok_ = new CCoolButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("ok"));
    cancel_ = new CCoolButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    calculate_ = new CCoolButton(QStringLiteral("Расчет"), this);
    calculate_->setObjectName(controlName(kCalculate));
    connect(ok_, &QPushButton::clicked, this, &CFromMinMax::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(calculate_, &QPushButton::clicked, this, &CFromMinMax::OnCalculate);

    grid_->SetupGrid(5, 4, combo_, &strovaApp().gridColours(), 2, nullptr);
    grid_->SetRowSelectMode(true);
    value_->SetMode(MaskMode::Real, false, 1000);
    // Comes before TranslateHeaders because it sets the columns' field names, and before the
    // captions because it changes the grid's size.
    load();
    TranslateHeaders();
    grid_->SetColWidth(0, kNumberColumnWidth);
    grid_->SetCell(0, 0, libraryString(StringNumberHeader), kAlignCentre);
    // In grid order: name, minimum, maximum. A caption left empty keeps the header that is already
    // there.
    const std::string* captions[] = {&query_->nameCaption, &query_->minCaption, &query_->maxCaption};
    for (int column = 1; column <= 3; ++column)
        if (!captions[column - 1]->empty())
            grid_->SetColumnHeader(column, *captions[column - 1]);
    value_->setText(qs(query_->value));
    grid_->AutoFitColumns();
    applyCoolLook(*this);
    resize(900, 320);
}

void CFromMinMax::load() {
    if (!SelectDatabase(query_->database))
        return;
    try {
        dao::SqlText q("SELECT ");
        q.field(query_->nameField).sql(",").field(query_->minField).sql(",").field(query_->maxField);
        q.sql(" FROM ").table(query_->table).sql(" ORDER BY ").field(query_->nameField);
        if (OpenRecordset(q, dao::RecordsetType::Snapshot)) {
            dao::Recordset& rs = *recordset();
            std::vector<std::array<std::string, 3>> rows;
            for (; !rs.isEOF(); rs.moveNext())
                rows.push_back({variantToDisplayText(rs.value(0)), variantToDisplayText(rs.value(1)),
                                variantToDisplayText(rs.value(2))});
            // Resized even for an empty reply, which leaves the header row with its number, name
            // and limit columns.
            grid_->SetSize(4, static_cast<int>(rows.size()) + 1);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const int row = static_cast<int>(r) + 1;
                grid_->SetCellText(row, 0, std::to_string(row));
                for (int column = 1; column <= 3; ++column) {
                    grid_->SetCellEditor(column, row, EditorNone);
                    grid_->SetCellText(row, column, rows[r][static_cast<std::size_t>(column - 1)]);
                }
            }
            grid_->SetCellFieldName(1, 0, query_->nameField);
            grid_->SetCellFieldName(2, 0, query_->minField);
            grid_->SetCellFieldName(3, 0, query_->maxField);
        }
    } catch (const dao::DaoException&) {
        // a name with "]": nothing is loaded
    }
    CloseRecordset();
    ReleaseDatabase();
}

void CFromMinMax::OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) {
    CDialogWitthHelp::OnGridEnter(grid, cell);
    const int c = cell.column;
    const int r = cell.row;
    if (c < 0 || c >= grid_->columnCount() || r < 1 || r >= grid_->Rows())
        return;
    const double min = text::atofC(grid_->GetCellText(r, 2));
    const double max = text::atofC(grid_->GetCellText(r, 3));
    // A click on a limit takes that limit; any other column takes the middle. With limits 0.5 and
    // 1.5, column 2 gives 0.5, column 3 gives 1.5 and the name gives 1.
    const double value = c == 2 ? min : c == 3 ? max : (min + max) * 0.5;
    // Written into the caller's query while the user is still browsing, so after Cancel it may
    // hold the last row visited. Callers must go by the dialog's result before using it.
    query_->value = realToDisplayText(value);
    value_->setText(qs(query_->value));
}

void CFromMinMax::OnCalculate() {
    const std::optional<double> roughness = runRoughnessCalculator(this, query_->section);
    // No result keeps the dialog open with the value it had.
    if (!roughness)
        return;
    // "%f" always writes six decimals, so 0.5 becomes "0.500000". The base accept() is then called
    // directly, so the text is not read back from the edit field.
    query_->value = text::formatC("%f", *roughness);
    value_->setText(qs(query_->value));
    QDialog::accept();
}

void CFromMinMax::accept() {
    // The edit field has the last word: a value typed by hand replaces the one taken from the
    // grid.
    query_->value = value_->text().toStdString();
    QDialog::accept();
}

void CFromMinMax::resizeEvent(QResizeEvent* event) {
    CDialogWitthHelp::resizeEvent(event);
    const QSize client = event->size();
    grid_->setGeometry(0, 0, client.width(), std::max(0, client.height() - 40));
    // Listed from right to left, so on screen the label and the value stand at the left end of the
    // row and Cancel at the right.
    layOutRow(client, {cancel_, ok_, calculate_, helpButton_, value_, label_}, 30);
}

// CColumnChoose

CColumnChoose::CColumnChoose(ColumnList* columns, QWidget* parent) : QDialog(parent), columns_(columns) {
    setObjectName(QStringLiteral("CColumnChoose"));
    setWindowTitle(QStringLiteral("Выбор колонок таблицы для дальнейших операций с ними"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    left_ = new QListWidget(this);
    left_->setObjectName(controlName(kLeft));
    right_ = new QListWidget(this);
    right_->setObjectName(controlName(kRight));
    auto* middle = new QVBoxLayout;
    auto* toRight = new CCoolButton(QStringLiteral(">>"), this);
    toRight->setObjectName(controlName(kMoveRight));
    auto* toLeft = new CCoolButton(QStringLiteral("<<"), this);
    toLeft->setObjectName(controlName(kMoveLeft));
    middle->addStretch();
    middle->addWidget(toRight);
    middle->addWidget(toLeft);
    middle->addStretch();
    lists->addWidget(left_);
    lists->addLayout(middle);
    lists->addWidget(right_);
    layout->addLayout(lists);
    auto* buttons = new QHBoxLayout;
    auto* next = new CCoolButton(QStringLiteral("Далее >"), this);
    next->setObjectName(QStringLiteral("ok"));
    auto* cancel = new CCoolButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addStretch();
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(toRight, &QPushButton::clicked, this, &CColumnChoose::moveRight);
    connect(toLeft, &QPushButton::clicked, this, &CColumnChoose::moveLeft);
    connect(next, &QPushButton::clicked, this, &CColumnChoose::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The number of a column travels inside its list item, so text and number stay together
    // however often the item is moved. If `data` is shorter than `texts`, the remaining items get
    // 0.
    for (std::size_t i = 0; i < columns_->texts.size(); ++i) {
        auto* item = new QListWidgetItem(qs(columns_->texts[i]), left_);
        item->setData(Qt::UserRole, i < columns_->data.size() ? columns_->data[i] : 0);
    }
    strovaApp().pageCtlColor(*this);
    applyCoolLook(*this);
    resize(480, 320);
}

void CColumnChoose::move(QListWidget* from, QListWidget* to) {
    const int row = from->currentRow();
    if (row < 0)
        return;
    // takeItem hands ownership to the caller, so the item must go into the other list or it would
    // leak.
    QListWidgetItem* item = from->takeItem(row);
    // Added at the end: the right-hand list keeps the order in which columns were chosen, and
    // accept() returns them in that order.
    to->addItem(item);
    to->setCurrentItem(item);
    // Selects the row above, or the new first row when the top one was taken, so that repeated
    // clicks can go on moving items.
    if (from->count() > 0)
        from->setCurrentRow(row > 0 ? row - 1 : 0);
}

void CColumnChoose::accept() {
    // With nothing chosen the caller's list stays as it was and the dialog still ends as accepted,
    // which amounts to keeping all columns.
    if (right_->count() > 0) {
        ColumnList chosen;
        for (int i = 0; i < right_->count(); ++i) {
            chosen.texts.push_back(right_->item(i)->text().toStdString());
            chosen.data.push_back(right_->item(i)->data(Qt::UserRole).toInt());
        }
        *columns_ = std::move(chosen);
    }
    QDialog::accept();
}

namespace {

void showBuildingPicker(QWidget* window, const WindowRequest& request) {
    std::vector<std::string> descriptor = {"Тепловые характеристики зданий",
                                           "10_Тепловые характеристики зданий", "name_zd", "Char"};
    // Each field is followed by an empty header text, so the picker keeps the translated headers.
    // The first field also sets the sort order, as none is given.
    for (const char* field : {"сategory", "name_zd", "Tr_tv_co", "Vmin", "Vmax", "pr_year", "q_ot", "q_vt"}) {
        descriptor.emplace_back(field);
        descriptor.emplace_back();
    }
    CFromInfo picker(request.databases, ReferenceDatabase, &descriptor, 239,
                     HelpSource{ReferenceHelpDatabase, "Help_10_Тепловые характеристики зданий"}, window);
    if (picker.exec() != QDialog::Accepted)
        return;
    // After acceptance the descriptor no longer holds the request but pairs of field and value,
    // which become lines such as "Vmin: 100".
    QString chosen;
    for (std::size_t i = 0; i + 1 < descriptor.size(); i += 2)
        chosen += qs(descriptor[i]) + QStringLiteral(": ") + qs(descriptor[i + 1]) + QLatin1Char('\n');
    QMessageBox::information(window, QStringLiteral("Тепловые характеристики зданий"), chosen);
}

} // namespace

void registerPickerCommands() {
    // Repeated calls must not add the command a second time.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    addWindowCommand("CRealPotrebMain", QStringLiteral("Тепловые характеристики зданий…"),
                     showBuildingPicker);
}

} // namespace pelta::dialogs
