/*
 * Puts two commands into the menus of the heat-source and real-consumer windows and connects the
 * reference-table loading to the windows' framework. Each command reads the fields it needs from
 * the window's own row with rowValues, passes them to the reference look-ups and shows the answer
 * in a modal dialog. A database exception ends the command with a message. The commands and the
 * loading exist only after registerReferenceData has run.
 */
#include "dialogs/reference/referencewindows.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/reference/consumerschemeobjects.h"
#include "dialogs/reference/heatsupplytables.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kHeatSourceWindow = "CHeatSourceMain";
constexpr const char* kRealConsumerWindow = "CRealPotrebMain";

// fromStdString reads the bytes as UTF-8, so field texts and scheme codes must be UTF-8 by the
// time they get here.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString number(double value) {
    return qs(text::formatC("%.2f", value));
}

// The values of `columns` in the row `key` of `table` of the window's scheme
// database, as read by the int and real readers' text and real forms.
std::vector<dao::Variant> rowValues(const WindowRequest& request, std::string_view table,
                                    const std::vector<std::string>& columns) {
    // One null per column from the start: the result has the size of `columns` even when the
    // database, table, row or field is absent, and the callers index it without checking.
    std::vector<dao::Variant> values(columns.size(), dao::Variant::null());
    if (!request.databases)
        return values;
    dao::Database& db = request.databases->database(SchemeDatabase);
    if (!db.tableExists(table))
        return values;
    dao::Recordset rs(db);
    // The key is bound as a parameter; a table name cannot be, so it is put into the text in
    // brackets.
    rs.open("SELECT * FROM [" + db.resolveTableName(table) + "] WHERE [nomer] = ?",
            dao::Params{dao::Variant(request.key)}, dao::RecordsetType::Snapshot);
    if (rs.isEOF())
        return values;
    // A column the table lacks stays null and does not stop the others from being read.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (const int n = rs.fieldIndex(columns[i]); n >= 0)
            values[i] = rs.value(n);
    return values;
}

QDialogButtonBox* closeButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QDoubleSpinBox* spin(QWidget* parent, const char* name, double low, double high, double value) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    // The range is set before the value: a new spin box covers 0 to 99.99 and clamps what it is
    // given, so -10 set first would become 0.
    box->setRange(low, high);
    box->setDecimals(1);
    box->setValue(value);
    return box;
}

void showTemperatures(QWidget* window, const WindowRequest& request) {
    try {
        const std::vector<dao::Variant> row = rowValues(request, "Источник тепла", {"kod_ist"});
        // Comes before the dialog is built, because the constructor already evaluates the graph
        // once.
        loadSystemTemperatures();
        GraphTemperaturesDialog dialog(readFieldText(row[0]), window);
        dialog.exec();
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
    }
}

void schemeForLoads(QWidget* window, const WindowRequest& request) {
    try {
        std::vector<std::string> columns(kSchemeLoadColumns.begin(), kSchemeLoadColumns.end());
        // Appended after the nine loads, so rez is row[9]; the loads keep the order of
        // kSchemeLoadColumns, which findSchemeForLoads expects.
        columns.push_back("rez");
        const std::vector<dao::Variant> row = rowValues(request, kRealConsumerTable, columns);
        std::array<double, 9> loads{};
        for (std::size_t i = 0; i < loads.size(); ++i)
            loads[i] = readFieldReal(row[i]);
        // Mode 2 accepts schemes with a14 set or clear, so a14 does not narrow the choice here.
        const std::string cxema = findSchemeForLoads(loads, readFieldReal(row[9]), 2);
        QMessageBox::information(
            window, QStringLiteral("Схема по нагрузкам"),
            cxema.empty() ? QStringLiteral("Ни одна схема присоединения не подходит к нагрузкам")
                          : QStringLiteral("Нагрузкам потребителя подходит схема %1").arg(qs(cxema)));
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
    }
}

} // namespace

GraphTemperaturesDialog::GraphTemperaturesDialog(std::string kodIst, QWidget* parent)
    : QDialog(parent), kodIst_(std::move(kodIst)) {
    setObjectName(QStringLiteral("graphTemperatures"));
    setWindowTitle(QStringLiteral("Температуры по графику"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The parameter was moved from in the initializer list, so the member is read here.
    form->addRow(QStringLiteral("Источник:"), new QLabel(qs(kodIst_), this));
    outdoor_ = spin(this, "outdoor", -60, 40, -10);
    form->addRow(QStringLiteral("Температура наружного воздуха, °C:"), outdoor_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("result"));
    form->addRow(result_);
    layout->addLayout(form);
    layout->addWidget(closeButtons(this));
    // Connected only once result_ exists, since evaluate writes to it. The starting -10 was set
    // before the connection and raised no call, hence the direct evaluate below.
    connect(outdoor_, &QDoubleSpinBox::valueChanged, this, [this] { evaluate(); });
    evaluate();
}

// Runs at each change of the outdoor temperature. With graph rows -11 (105, 60, 80) and -10 (103,
// 59, 79), an entry of -10.4 lies 0.6 of the way between them and shows 103.80, 59.40 and 79.40.
void GraphTemperaturesDialog::evaluate() {
    double supply = 0, ret = 0, mixed = 0;
    if (!evaluateSystemTemperatures(kodIst_, outdoor_->value(), supply, ret, mixed, false)) {
        result_->setText(
            QStringLiteral("Температурный график источника не содержит строк для этой температуры"));
        return;
    }
    result_->setText(QStringLiteral("Подача %1 °C, обратка %2 °C, после смешения %3 °C")
                         .arg(number(supply), number(ret), number(mixed)));
}

void registerReferenceData() {
    static bool registered = false;
    if (registered)
        return;
    // Set before the registrations, so a repeated call cannot add the menu entries twice.
    registered = true;
    // The first function loads the tables, the second only records the paths.
    setLibraryLoading([](const std::string& kind, const std::string& base,
                         const std::string& db) { loadLibraryTables(kind, base, db); },
                      [](const std::string& kind, const std::string& base, const std::string& db) {
                          setLibraryPaths(kind, base, db);
                      });
    addWindowCommand(kHeatSourceWindow, QStringLiteral("Температуры по графику…"), showTemperatures);
    addWindowCommand(kRealConsumerWindow, QStringLiteral("Схема по нагрузкам"), schemeForLoads);
}

} // namespace pelta::dialogs
