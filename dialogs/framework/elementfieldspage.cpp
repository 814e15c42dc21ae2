#include "dialogs/framework/elementfieldspage.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/schemacatalogue.h"
#include "dialogs/framework/calendarplacement.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/lookuplists.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr int kFieldsTemplate = 229;
// Editor kinds of the value cells.
constexpr int kEditorDate = 11;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The scheme database's description of a table, for captions and units.
const data::TableInfo* schemeTable(const std::string& table) {
    return data::findTable("Основная.mdb", table);
}

} // namespace

ElementFieldsPage::ElementFieldsPage(CDatabaseSet* databases, std::string table, int key, bool editable,
                                     QWidget* parent)
    : CAutoCreateDialog(kFieldsTemplate, parent), work_(databases), table_(std::move(table)),
      key_(std::to_string(key)), editable_(editable) {
    setObjectName(QStringLiteral("fieldsPage"));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, 4, this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Наименование"),
                                      QStringLiteral("Значение"), QStringLiteral("Ед.изм.")});
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid_);
    load();
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (loading_ || item->column() != kValueColumn)
            return;
        write(item->row(), item->text().toStdString());
    });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == kValueColumn && fields_[static_cast<std::size_t>(row)].typeCode == FieldDate)
            openCalendar(row);
    });
}

void ElementFieldsPage::load() {
    loading_ = true;
    std::vector<std::string> names;
    if (work_.SelectDatabase(SchemeDatabase)) {
        try {
            dao::Database& db = *work_.database();
            for (const dao::FieldDef& f : db.tableDef(db.resolveTableName(table_)).fields)
                names.push_back(f.name);
        } catch (const dao::DaoException&) {
            names.clear(); // no such table: the kind is no table of the scheme
        }
    }
    work_.ReleaseDatabase();
    const data::TableInfo* info = schemeTable(table_);
    for (const std::string& name : names) {
        Field field;
        field.name = name;
        int size = 0;
        std::string rule;
        if (!work_.SelectFieldInfo(field.typeCode, size, field.text, rule, SchemeDatabase, table_, name,
                                   "nomer", key_))
            continue;
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        const data::ColumnInfo* column = info ? info->column(name) : nullptr;
        const std::string caption = column && !column->caption.empty() ? std::string(column->caption) : name;
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        auto* title = new QTableWidgetItem(qs(caption));
        // The help table's text and unit (the user's unit where the field has
        // none of its own), else the schema's unit.
        std::string helpText;
        std::string unitText = column ? std::string(column->unit) : std::string();
        findHelpUnit("Help_" + table_, name, helpText, unitText);
        auto* unit = new QTableWidgetItem(qs(unitText));
        if (!helpText.empty())
            title->setToolTip(qs(helpText));
        for (QTableWidgetItem* item : {number, title, unit})
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(row, 0, number);
        grid_->setItem(row, 1, title);
        grid_->setItem(row, 3, unit);
        auto* value = new QTableWidgetItem(qs(field.text));
        const bool isDate = field.typeCode == FieldDate;
        if (!editable_ || isDate)
            value->setFlags(value->flags() & ~Qt::ItemIsEditable);
        if (isDate)
            value->setData(Qt::UserRole, kEditorDate);
        grid_->setItem(row, kValueColumn, value);

        dbaccess::LookupList items;
        if (findLookupList(name, items)) {
            auto* combo = new QComboBox(grid_);
            combo->setObjectName(qs("lookup_" + name));
            for (const auto& [code, shown] : items) {
                field.codes.push_back(code);
                combo->addItem(qs(shown));
            }
            std::size_t current = 0;
            while (current < field.codes.size() && field.codes[current] != field.text)
                ++current;
            combo->setCurrentIndex(current < field.codes.size() ? static_cast<int>(current) : -1);
            combo->setEnabled(editable_);
            connect(combo, &QComboBox::currentIndexChanged, this, [this, row](int index) {
                const Field& f = fields_[static_cast<std::size_t>(row)];
                if (!loading_ && index >= 0 && static_cast<std::size_t>(index) < f.codes.size())
                    write(row, f.codes[static_cast<std::size_t>(index)]);
            });
            grid_->setCellWidget(row, kValueColumn, combo);
        }
        fields_.push_back(std::move(field));
    }
    grid_->resizeColumnsToContents();
    loading_ = false;
}

void ElementFieldsPage::showValue(int row) {
    loading_ = true;
    Field& field = fields_[static_cast<std::size_t>(row)];
    int type = 0;
    int size = 0;
    std::string rule;
    work_.SelectFieldInfo(type, size, field.text, rule, SchemeDatabase, table_, field.name, "nomer", key_);
    grid_->item(row, kValueColumn)->setText(qs(field.text));
    if (auto* combo = qobject_cast<QComboBox*>(grid_->cellWidget(row, kValueColumn))) {
        int index = -1;
        for (std::size_t i = 0; i < field.codes.size(); ++i)
            if (field.codes[i] == field.text)
                index = static_cast<int>(i);
        combo->setCurrentIndex(index);
    }
    loading_ = false;
}

void ElementFieldsPage::write(int row, const std::string& text) {
    const Field& field = fields_[static_cast<std::size_t>(row)];
    work_.UpdateFieldByKey(text, SchemeDatabase, table_, field.name, "nomer", key_);
    showValue(row); // what is stored now, written or not
}

void ElementFieldsPage::openCalendar(int row) {
    if (!calendar_) {
        calendar_ = new QCalendarWidget(grid_->viewport());
        calendar_->setObjectName(QStringLiteral("calendar"));
        connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) {
            calendar_->hide();
            if (editable_ && calendarRow_ >= 0)
                write(calendarRow_, text::formatC("%d.%d.%d", date.day(), date.month(), date.year()));
        });
    }
    calendarRow_ = row;
    const QRect cell = grid_->visualRect(grid_->model()->index(row, kValueColumn));
    SetCalendarFromText(calendar_, fields_[static_cast<std::size_t>(row)].text, kEditorDate);
    PlacePopup(calendar_, cell.x(), cell.y(), cell.width(), cell.height());
    calendar_->show();
    calendar_->raise();
}

} // namespace pelta::dialogs
