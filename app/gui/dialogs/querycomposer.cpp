/*
 * Composes a SELECT statement from a table, up to kConditionRows conditions and a sort column.
 * Choosing a table runs chooseTable, which reloads the columns and refills the combo boxes; a
 * change in a condition or the sorting runs rebuildStatement, which writes the whole text again.
 * The text box holds the result: statement() returns what stands there, including edits by hand,
 * until the next change of a control replaces it. columns_, numeric_ and the rows of columnList_
 * run in parallel and must be filled together.
 */
#include "app/gui/dialogs/querycomposer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/queryfiles.h"
#include "data/schemacatalogue.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"
#include "platform/text/numtext.h"

namespace pelta::app {

namespace {

// The file name under which the catalogue is asked for the captions of scheme tables.
constexpr const char* kSchemeFile = "Основная.mdb";
// The spelling goes into the statement as it stands. rebuildStatement knows the operators without
// a value by their leading "IS ", and the first entry is the fallback in setCondition.
const char* const kOperators[] = {"=", "<>", "<", "<=", ">", ">=", "LIKE", "IS NULL", "IS NOT NULL"};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A Jet literal: a number as typed for a number column, else a double-quoted text.
std::string literal(const std::string& value, bool numeric) {
    // Text that does not parse as a number is quoted even for a number column.
    if (numeric && text::parseWholeDouble(value))
        return value;
    std::string quoted = "\"";
    // A quote inside the text is doubled: a"b becomes "a""b".
    for (const char c : value) {
        quoted.push_back(c);
        if (c == '"')
            quoted.push_back('"');
    }
    return quoted + "\"";
}

// Brackets let a name with spaces or other special characters stand as one identifier.
std::string bracketed(const std::string& name) {
    return "[" + name + "]";
}

class DialogQueryComposer : public QueryComposer {
public:
    std::optional<ComposedQuery> compose(QWidget* parent, dao::Database& database, const std::string& table,
                                         const std::string& statement,
                                         const std::string& connection) override {
        (void)statement;
        // The dialog starts from the table alone; the previous statement is not read back into the
        // controls.
        QueryComposerDialog dialog(database, table, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The connection of the statement is the scheme database's.
        return ComposedQuery{dialog.statement(),
                             connection.empty() ? schemeConnectionText(database.path()) : connection};
    }
};

} // namespace

std::unique_ptr<QueryComposer> makeDialogQueryComposer() {
    return std::make_unique<DialogQueryComposer>();
}

QueryComposerDialog::QueryComposerDialog(dao::Database& database, const std::string& table, QWidget* parent)
    : QDialog(parent), database_(database), tables_(new QListWidget(this)),
      columnList_(new QListWidget(this)), sort_(new QComboBox(this)),
      descending_(new QCheckBox(QStringLiteral("по убыванию"), this)), text_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Создать запрос"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    auto* tableBox = new QGroupBox(QStringLiteral("Таблицы"), this);
    (new QVBoxLayout(tableBox))->addWidget(tables_);
    auto* columnBox = new QGroupBox(QStringLiteral("Поля"), this);
    (new QVBoxLayout(columnBox))->addWidget(columnList_);
    lists->addWidget(tableBox, 2);
    lists->addWidget(columnBox, 3);
    layout->addLayout(lists, 3);

    auto* conditionBox = new QGroupBox(QStringLiteral("Условия отбора"), this);
    auto* grid = new QGridLayout(conditionBox);
    for (int row = 0; row < kConditionRows; ++row) {
        ConditionRow line{new QComboBox(conditionBox), new QComboBox(conditionBox),
                          new QLineEdit(conditionBox)};
        // The operators are added before the signals are connected, so filling the box triggers no
        // rebuild.
        for (const char* op : kOperators)
            line.op->addItem(QString::fromUtf8(op));
        grid->addWidget(line.column, row, 0);
        grid->addWidget(line.op, row, 1);
        grid->addWidget(line.value, row, 2);
        connect(line.column, &QComboBox::currentIndexChanged, this, [this] { rebuildStatement(); });
        connect(line.op, &QComboBox::currentIndexChanged, this, [this] { rebuildStatement(); });
        connect(line.value, &QLineEdit::textChanged, this, [this] { rebuildStatement(); });
        conditions_.push_back(line);
    }
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(2, 3);
    layout->addWidget(conditionBox);

    auto* sortLine = new QHBoxLayout;
    sortLine->addWidget(new QLabel(QStringLiteral("Сортировка:"), this));
    sortLine->addWidget(sort_, 1);
    sortLine->addWidget(descending_);
    layout->addLayout(sortLine);
    connect(sort_, &QComboBox::currentIndexChanged, this, [this] { rebuildStatement(); });
    connect(descending_, &QCheckBox::toggled, this, [this] { rebuildStatement(); });

    layout->addWidget(new QLabel(QStringLiteral("Текст запроса:"), this));
    layout->addWidget(text_, 2);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Вернуть запрос"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 620);

    // Tables with these prefixes are not offered. If `table` is one of them, or is not in the
    // database, the first row is chosen below.
    for (const std::string& name : database_.tableNames())
        if (!name.starts_with("MSys") && !name.starts_with("pelta_") && !name.starts_with("sqlite_"))
            tables_->addItem(qs(name));
    // Connected before the selection is made, because the resulting signal is what loads the first
    // table's columns. With no tables at all, table_ stays empty and so does the statement.
    connect(tables_, &QListWidget::currentTextChanged, this, &QueryComposerDialog::chooseTable);
    const QList<QListWidgetItem*> found = tables_->findItems(qs(table), Qt::MatchExactly);
    if (!found.isEmpty())
        tables_->setCurrentItem(found.front());
    else if (tables_->count() > 0)
        tables_->setCurrentRow(0);
}

void QueryComposerDialog::chooseTable(const QString& table) {
    table_ = table.toStdString();
    // Cleared before the lookup, so that a failing tableDef leaves no columns of the previous
    // table behind.
    columns_.clear();
    numeric_.clear();
    columnList_->clear();
    try {
        const dao::TableDef definition = database_.tableDef(table_);
        // Captions come from the scheme catalogue first, then from the result tables. A table or
        // column found in neither shows its bare field name.
        const data::TableInfo* known = data::findTable(kSchemeFile, table_);
        if (!known)
            known = data::findResultTable(table_);
        for (const dao::FieldDef& field : definition.fields) {
            columns_.push_back(field.name);
            numeric_.push_back(dao::isNumericType(field.type));
            const data::ColumnInfo* column = known ? known->column(field.name) : nullptr;
            const std::string caption = column && !column->caption.empty()
                                            ? std::string(column->caption) + " (" + field.name + ")"
                                            : field.name;
            columnList_->addItem(qs(caption));
        }
    } catch (const dao::DaoException&) {
        // A table that cannot be described offers no columns.
    }
    auto fill = [this](QComboBox* combo) {
        // Without the blocker, clear() and the first addItem would each rebuild the statement from
        // a half-filled box.
        const QSignalBlocker quiet(combo);
        combo->clear();
        // The blank first item means "no column" and shifts the rest by one: combo index 3 is
        // columns_[2]. It also becomes current, so a new table resets the column choices, while
        // operators and values stay.
        combo->addItem(QString());
        // The caption is what the user sees; the bare field name goes along as item data, which
        // setCondition and setSort search.
        for (int i = 0; i < columnList_->count(); ++i)
            combo->addItem(columnList_->item(i)->text(), qs(columns_[static_cast<std::size_t>(i)]));
    };
    for (const ConditionRow& row : conditions_)
        fill(row.column);
    fill(sort_);
    rebuildStatement();
}

// Fills a condition row as if by hand; the control signals rebuild the statement. A row out of
// range is ignored.
void QueryComposerDialog::setCondition(int row, const std::string& column, const std::string& op,
                                       const std::string& value) {
    if (row < 0 || row >= static_cast<int>(conditions_.size()))
        return;
    const ConditionRow& line = conditions_[static_cast<std::size_t>(row)];
    // findData gives -1 for an unknown column, which max turns into 0, the blank item, so the row
    // drops out of the statement. An unknown operator likewise becomes "=".
    line.column->setCurrentIndex(std::max(0, line.column->findData(qs(column))));
    line.op->setCurrentIndex(std::max(0, line.op->findText(qs(op))));
    line.value->setText(qs(value));
}

void QueryComposerDialog::setSort(const std::string& column, bool descending) {
    // An unknown column selects the blank item, that is, no sorting.
    sort_->setCurrentIndex(std::max(0, sort_->findData(qs(column))));
    descending_->setChecked(descending);
}

std::string QueryComposerDialog::statement() const {
    return text_->toPlainText().toStdString();
}

// Builds the text from the controls alone. For table T with column D, numeric, operator > and
// value 100 it gives SELECT * FROM [T] WHERE [D] > 100; further complete rows are joined with AND.
void QueryComposerDialog::rebuildStatement() {
    if (table_.empty()) {
        text_->clear();
        return;
    }
    std::string sql = "SELECT * FROM " + bracketed(table_);
    bool first = true;
    for (const ConditionRow& line : conditions_) {
        // Undoes the shift of the blank item; -1 means no column is chosen.
        const int index = line.column->currentIndex() - 1;
        if (index < 0 || index >= static_cast<int>(columns_.size()))
            continue;
        const std::string op = line.op->currentText().toStdString();
        const std::string value = line.value->text().trimmed().toStdString();
        const bool unary = op.starts_with("IS ");
        // A row still waiting for its value is left out, so the text stays a complete statement
        // while the user types.
        if (!unary && value.empty())
            continue;
        sql += first ? " WHERE " : " AND ";
        // Cleared only by a row that is used, so WHERE opens the first used condition even when
        // earlier rows are blank.
        first = false;
        sql += bracketed(columns_[static_cast<std::size_t>(index)]) + " " + op;
        // LIKE compares with a text pattern, so its value is quoted for number columns too: 12
        // becomes "12".
        if (!unary)
            sql += " " + literal(value, numeric_[static_cast<std::size_t>(index)] && op != "LIKE");
    }
    // The same shift as in the conditions. Without a sort column the descending box has no effect.
    const int sortIndex = sort_->currentIndex() - 1;
    if (sortIndex >= 0 && sortIndex < static_cast<int>(columns_.size()))
        sql += " ORDER BY " + bracketed(columns_[static_cast<std::size_t>(sortIndex)]) +
               (descending_->isChecked() ? " DESC" : "");
    text_->setPlainText(qs(sql));
}

} // namespace pelta::app
