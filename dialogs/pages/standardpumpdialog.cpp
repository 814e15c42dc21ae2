/*
 * Shows one row of the pump catalogue in two grids and hands its type and nominal figures back to
 * the caller. A type text is turned into the catalogue key key_, and Refresh reads the row of that
 * key into the grids, the caption, type_ and name_. From then on the grid cells are the working
 * copy: the chart and accept parse the cell texts instead of reading the database again. The grids
 * must therefore be set up before Refresh fills them. The focused cell is kept separately and
 * decides which field the help button explains.
 */
#include "dialogs/pages/standardpumpdialog.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pumps/pumpcatalogue.h"
#include "dialogs/pumps/pumpcharts.h"
#include "platform/dao/daoexception.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kHelpTable = "Help_NC_Насос стандартный";
constexpr const char* kCaptionPrefix = "Насос :  ";
constexpr const char* kUserUnits = "ЕдиницыПользователя";
constexpr const char* kUnits = "Единицы_Измерения";
// The order is shared: entry r is grid row r + 1, the block order of the SELECT in Refresh and the
// order of the arrays in chartRecord. A field name is the prefix with the point number, so "h" and
// 3 give h3.
constexpr const char* kPointRows[] = {"h", "n", "k", "q"};
constexpr const char* kPointTitles[] = {"Напор, м", "Мощность, Квт", "КПД, %", "Расход, т/ч"};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string pointTitle(int point) {
    return "   " + std::to_string(point) + "   ";
}

} // namespace

// Entry i is row i + 1 of the parameter grid. The grid is set up with 17 rows, the title row and
// these 16, so a longer list needs a larger grid too.
const std::array<const char*, 16>& standardPumpParameterFields() {
    static const std::array<const char*, 16> fields = {
        "q_min",      "h_min", "q_max", "h_max",  "q_nomin", "h_nomin",    "k_nomin",  "d_nomin",
        "rate_nomin", "kol_d", "t_max", "p_home", "h_home",  "p_home_max", "producer", "massa"};
    return fields;
}

CStandard_NASOS::CStandard_NASOS(CDatabaseSet* databases, std::string type, QWidget* parent)
    : CDaoDialog(databases, kTemplate, parent), type_(std::move(type)) {
    setObjectName(QStringLiteral("CStandard_NASOS"));
    setWindowTitle(qs(kCaptionPrefix));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Укажите тип насоса:"), this));
    types_ = new CCoolComboBox(this);
    types_->setObjectName(controlName(kTypes));
    types_->setEditable(false);
    // Lets eventFilter see the list gaining the focus, which ends the focus of a grid cell as far
    // as the help is concerned.
    types_->installEventFilter(this);
    top->addWidget(types_, 1);
    layout->addLayout(top);
    points_ = new CEditGrid(this);
    points_->setObjectName(controlName(kPointsGrid));
    points_->setPage(this);
    pointsCombo_ = new CComboWindow(this);
    pointsCombo_->setObjectName(controlName(98));
    pointsCombo_->stowAway();
    layout->addWidget(points_, 2);
    parameters_ = new CEditGrid(this);
    parameters_->setObjectName(controlName(kParameterGrid));
    parameters_->setPage(this);
    parametersCombo_ = new CComboWindow(this);
    parametersCombo_->setObjectName(controlName(96));
    parametersCombo_->stowAway();
    layout->addWidget(parameters_, 5);
    auto* hint =
        new QLabel(QStringLiteral("Внимание !   Все изменения будут внесены в\nбазу данных только после "
                                  "нажатия кнопки \"Добавить\" !"),
                   this);
    layout->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    chart_ = new CCoolButton(QStringLiteral("График"), this);
    chart_->setObjectName(controlName(kChart));
    help_ = new CCoolButton(QStringLiteral("Помощь"), this);
    help_->setObjectName(controlName(kHelp));
    // There is no focused cell yet. OnGridEnter enables the button and clearFocusedCell disables
    // it again.
    help_->setEnabled(false);
    auto* next = new CCoolButton(QStringLiteral("Далее"), this);
    next->setObjectName(QStringLiteral("ok"));
    auto* cancel = new CCoolButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(chart_);
    buttons->addWidget(help_);
    buttons->addStretch();
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(chart_, &QPushButton::clicked, this, &CStandard_NASOS::OnChart);
    connect(help_, &QPushButton::clicked, this, &CStandard_NASOS::OnHelp);
    connect(next, &QPushButton::clicked, this, &CStandard_NASOS::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so FillTypes
    // can select an entry without starting another Refresh.
    connect(types_, &QComboBox::activated, this, &CStandard_NASOS::OnTypeChosen);

    // Without a database set, or when the lookup throws, key_ keeps its initial 1.
    if (databases) {
        try {
            if (const std::optional<int> key =
                    pumps::catalogueKey(databases->database(StandardEquipmentDatabase), type_))
                key_ = *key;
        } catch (const dao::DaoException&) {
        }
    }
    // The order matters: the cells must exist before Refresh writes them, and FillTypes needs the
    // key_ found above to select its entry.
    setupGrids();
    FillTypes();
    Refresh();
    applyCoolLook(*this);
    strovaApp().pageCtlColor(*this);
    resize(900, 640);
}

// Lays out both grids and binds cells to catalogue fields. The 11 columns are the row title and
// the ten points, the 5 rows the header and the four quantities; both must keep pace with
// kPointCount and kPointRows.
void CStandard_NASOS::setupGrids() {
    points_->SetupGrid(11, 5, pointsCombo_, &strovaApp().gridColours(), 1, nullptr);
    points_->SetColumnHeader(0, "№ точки       ");
    for (int point = 1; point <= pumps::kPointCount; ++point)
        points_->SetColumnHeader(point, pointTitle(point));
    for (int row = 1; row <= 4; ++row) {
        points_->SetCell(0, row, kPointTitles[row - 1], 0);
        // Each point cell carries its field name, for example k2 in row 3, column 2. helpField
        // reads that name back from the cell.
        for (int point = 1; point <= pumps::kPointCount; ++point)
            points_->AddFieldRow(point, row, EditorReadOnly, kPointRows[row - 1] + std::to_string(point), 0);
    }
    points_->AutoFitColumns();
    parameters_->SetupGrid(4, 17, parametersCombo_, &strovaApp().gridColours(), 1, nullptr);
    const char* headers[] = {"№  ", "Наименование", "Значение", "Ед.изм."};
    for (int column = 0; column < 4; ++column)
        parameters_->SetColumnHeader(column, headers[column]);
    const auto& fields = standardPumpParameterFields();
    for (int row = 1; row <= static_cast<int>(fields.size()); ++row) {
        parameters_->SetCell(0, row, std::to_string(row), 0);
        // Column 2 holds the value and carries the field name. GetTextByName in chartRecord and
        // accept finds the value through this name, so the rows may be reordered without touching
        // those methods.
        parameters_->AddFieldRow(2, row, EditorReadOnly, fields[row - 1], 0);
        std::string help;
        if (SelectFieldByText(help, StandardEquipmentHelpDatabase, kHelpTable, "Help", "English",
                              fields[row - 1]))
            parameters_->SetCell(1, row, help, 0);
        parameters_->SetCell(3, row, unitOf(fields[row - 1]), 0);
    }
}

// Takes the unit written directly in the help table if there is one. Otherwise it goes in three
// steps: the field gives its quantity, the quantity gives a code in the user's units, and the code
// gives the unit's name. The result is empty when a step finds nothing.
std::string CStandard_NASOS::unitOf(const std::string& field) {
    std::string unit;
    if (SelectFieldByText(unit, StandardEquipmentHelpDatabase, kHelpTable, "Stand_Razmer", "English",
                          field) &&
        !unit.empty())
        return unit;
    // The user's unit of the field's quantity.
    std::string quantity;
    std::string code;
    unit.clear();
    if (SelectFieldByText(quantity, StandardEquipmentHelpDatabase, kHelpTable, "Velichina", "English",
                          field) &&
        !quantity.empty() &&
        SelectFieldByText(code, UnitsDatabase, kUserUnits, "KodVelichini", "Velichina", quantity) &&
        SelectFieldByKey(unit, UnitsDatabase, kUnits, "Razmer", "KodVelichini", code))
        return unit;
    return {};
}

// Rebuilds the list from the catalogue and remembers the index of the row whose nomer equals key_.
// When reading fails midway, the entries added so far stay in the list.
void CStandard_NASOS::FillTypes() {
    types_->clear();
    if (!SelectDatabase(StandardEquipmentDatabase))
        return;
    int current = -1;
    dao::SqlText q("SELECT ");
    q.field("tip_nas").sql(", ").field("nomer").sql(" FROM ").table(pumps::kCatalogueTable);
    if (OpenRecordset(q, dao::RecordsetType::Snapshot)) {
        try {
            for (dao::Recordset* rows = recordset(); !rows->isEOF(); rows->moveNext()) {
                types_->addItem(qs(variantToDisplayText(rows->value(0))));
                // A null nomer is tested first, so that it cannot be taken for a key.
                if (!rows->value(1).isNullish() && static_cast<int>(rows->value(1).toDouble()) == key_)
                    current = types_->count() - 1;
            }
        } catch (const dao::DaoException&) {
        }
    }
    CloseDatabase();
    // The entry of the current key itself: a prefix search could stop at a longer type.
    if (current >= 0)
        types_->setCurrentIndex(current);
}

// Works in two passes. One query brings the name, the type and the point values of the row; after
// it is closed, each parameter is looked up on its own, because its type code and size are needed
// for the cell as well as its value.
void CStandard_NASOS::Refresh() {
    if (!SelectDatabase(StandardEquipmentDatabase))
        return;
    dao::SqlText q("SELECT ");
    q.field("name").sql(", ").field("tip_nas");
    // Fixes the column numbers that the reading loop below counts through: 0 is the name, 1 the
    // type, then ten columns for each prefix. With ten points, k3 is column 2 + 2 * 10 + 2 = 24.
    for (const char* prefix : kPointRows)
        for (int point = 1; point <= pumps::kPointCount; ++point)
            q.sql(", ").field(prefix + std::to_string(point));
    q.sql(" FROM ").table(pumps::kCatalogueTable).sql(" WHERE ").field("nomer").sql("=").value(key_);
    bool found = false;
    if (OpenRecordset(q, dao::RecordsetType::Snapshot)) {
        try {
            dao::Recordset& row = *recordset();
            if (!row.isEOF()) {
                found = true;
                name_ = variantToDisplayText(row.value(0));
                // The type is taken over from the row itself. If key_ fell back to 1, type_ then
                // names the pump that is shown and not the one that was asked for, so accept
                // returns a type that matches its numbers.
                type_ = variantToDisplayText(row.value(1));
                int index = 2;
                for (int r = 1; r <= 4; ++r)
                    for (int point = 1; point <= pumps::kPointCount; ++point)
                        points_->SetCell(point, r, variantToDisplayText(row.value(index++)), 0);
            }
        } catch (const dao::DaoException&) {
            found = false;
        }
    }
    CloseDatabase();
    if (!found)
        return; // the grids and the caption stay as they were
    const std::string keyText = std::to_string(key_);
    const auto& fields = standardPumpParameterFields();
    for (int row = 1; row <= static_cast<int>(fields.size()); ++row) {
        // Declared inside the loop so that a failed lookup cannot carry the previous field's value
        // into this row; the cell is written in either case.
        int typeCode = 0;
        int size = 0;
        std::string value;
        std::string rule;
        if (SelectFieldInfo(typeCode, size, value, rule, StandardEquipmentDatabase, pumps::kCatalogueTable,
                            fields[row - 1], "nomer", keyText))
            parameters_->SetCellValueKinds(2, row, typeCode, size);
        parameters_->SetCell(2, row, value, 0);
    }
    points_->AutoFitColumns();
    parameters_->AutoFitColumns();
    QString caption = qs(kCaptionPrefix);
    if (!type_.empty())
        caption += qs(type_) + QStringLiteral(" ( ") + qs(name_) + QStringLiteral(" )");
    setWindowTitle(caption);
}

void CStandard_NASOS::OnTypeChosen(int index) {
    if (index < 0)
        return;
    type_ = types_->itemText(index).toStdString();
    // Reset before the lookup. Otherwise a type that is not found would leave the key of the
    // previous pump in place and Refresh would show that pump again.
    key_ = 1;
    if (databaseSet()) {
        try {
            if (const std::optional<int> key =
                    pumps::catalogueKey(databaseSet()->database(StandardEquipmentDatabase), type_))
                key_ = *key;
        } catch (const dao::DaoException&) {
        }
    }
    Refresh();
}

// Clears the cell focus on the way and still passes the event on, so the list handles its focus as
// usual.
bool CStandard_NASOS::eventFilter(QObject* watched, QEvent* event) {
    if (watched == types_ && event->type() == QEvent::FocusIn)
        clearFocusedCell();
    return CDaoDialog::eventFilter(watched, event);
}

// The three fields change together. helpField tests focusedGrid_ alone, so a null there makes the
// column and row meaningless.
void CStandard_NASOS::clearFocusedCell() {
    focusedGrid_ = nullptr;
    focusedColumn_ = -1;
    focusedRow_ = -1;
    help_->setEnabled(false);
}

void CStandard_NASOS::OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) {
    if (&grid != points_ && &grid != parameters_)
        return;
    focusedGrid_ = &grid;
    focusedColumn_ = cell.column;
    focusedRow_ = cell.row;
    help_->setEnabled(true);
}

// In the parameter grid the value column is the one bound to a field, so focus in the number, name
// or unit column is mapped to column 2. In the points grid the focused column itself counts, since
// each point has its own field.
std::string CStandard_NASOS::helpField() const {
    if (!focusedGrid_)
        return "tip_nas";
    const int column = focusedGrid_ == parameters_ ? 2 : focusedColumn_;
    return focusedGrid_->GetCellFieldName(column, focusedRow_);
}

void CStandard_NASOS::OnHelp() {
    // Stays in force when the cell has no field name, the help table has no such row or its text
    // is empty.
    std::string help = kNoHelp;
    std::string text;
    const std::string field = helpField();
    if (!field.empty() &&
        SelectFieldByText(text, StandardEquipmentHelpDatabase, kHelpTable, "HelpShiftF1", "English", field) &&
        !text.empty())
        help = text;
    showHelpWindow(help, help, this);
}

// Builds the chart's input from the displayed texts. The pointer arrays follow kPointRows, so grid
// row 1 goes to head, 2 to power, 3 to efficiency and 4 to flow.
pumps::PumpDataRecord CStandard_NASOS::chartRecord() const {
    pumps::PumpDataRecord record;
    pumps::PointValues* rows[] = {&record.head, &record.power, &record.efficiency, &record.flow};
    pumps::PointMask* given[] = {&record.headGiven, &record.powerGiven, &record.efficiencyGiven,
                                 &record.flowGiven};
    for (int r = 0; r < 4; ++r)
        for (int point = 0; point < pumps::kPointCount; ++point) {
            // GetCellText takes the row first, while SetCell takes the column first. Both indexes
            // shift by one for the titles: the cell in row 1, column 1 becomes head[0]. The mask
            // keeps an empty cell distinguishable from a zero that was entered.
            const std::string cell = points_->GetCellText(r + 1, point + 1);
            (*rows[r])[point] = text::atofC(cell);
            (*given[r])[point] = !cell.empty();
        }
    record.flowMin = text::atofC(parameters_->GetTextByName("q_min", 2));
    record.flowMax = text::atofC(parameters_->GetTextByName("q_max", 2));
    record.pumpType = type_;
    record.pumpName = name_;
    record.pumpCount = 1;
    return record;
}

void CStandard_NASOS::OnChart() {
    // The chart is given the address of this record. Being declared first, the record is destroyed
    // after the chart.
    const pumps::PumpDataRecord record = chartRecord();
    pumps::CGraph chart(&record, this);
    generic::runModal(chart);
}

// Fills choice_ before the base class closes the dialog, because the caller reads choice() after
// that. Cancelling goes through reject and leaves choice_ untouched.
void CStandard_NASOS::accept() {
    const auto number = [this](const char* field) {
        return text::atofC(parameters_->GetTextByName(field, 2));
    };
    choice_.type = type_;
    choice_.d_nomin = number("d_nomin");
    choice_.h_nomin = number("h_nomin");
    choice_.h_max = number("h_max");
    choice_.h_min = number("h_min");
    choice_.k_nomin = number("k_nomin");
    choice_.q_nomin = number("q_nomin");
    choice_.q_max = number("q_max");
    choice_.q_min = number("q_min");
    choice_.rate_nomin = number("rate_nomin");
    CDaoDialog::accept();
}

} // namespace pelta::dialogs
