#include "dialogs/reference/referencewindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/standinwindow.h"
#include "dialogs/framework/windowclasses.h"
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
constexpr const char* kPipeSectionWindow = "CUTP_Main";
constexpr const char* kRealConsumerWindow = "CRealPotrebMain";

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
    std::vector<dao::Variant> values(columns.size(), dao::Variant::null());
    if (!request.databases)
        return values;
    dao::Database& db = request.databases->database(SchemeDatabase);
    if (!db.tableExists(table))
        return values;
    dao::Recordset rs(db);
    rs.open("SELECT * FROM [" + db.resolveTableName(table) + "] WHERE [nomer] = ?",
            dao::Params{dao::Variant(request.key)}, dao::RecordsetType::Snapshot);
    if (rs.isEOF())
        return values;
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
    box->setRange(low, high);
    box->setDecimals(1);
    box->setValue(value);
    return box;
}

void showTemperatures(QWidget* window, const WindowRequest& request) {
    try {
        const std::vector<dao::Variant> row = rowValues(request, "Источник тепла", {"kod_ist"});
        loadSystemTemperatures();
        GraphTemperaturesDialog dialog(readFieldText(row[0]), window);
        dialog.exec();
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
    }
}

void showNormLosses(QWidget* window, const WindowRequest& request) {
    try {
        const std::vector<dao::Variant> row = rowValues(request, "Участок теплопровода", {"diametr"});
        loadInsulationTables();
        NormHeatLossDialog dialog(readFieldReal(row[0]), window);
        dialog.exec();
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
    }
}

void schemeForLoads(QWidget* window, const WindowRequest& request) {
    try {
        std::vector<std::string> columns(kSchemeLoadColumns.begin(), kSchemeLoadColumns.end());
        columns.push_back("rez");
        const std::vector<dao::Variant> row = rowValues(request, kRealConsumerTable, columns);
        std::array<double, 9> loads{};
        for (std::size_t i = 0; i < loads.size(); ++i)
            loads[i] = readFieldReal(row[i]);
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
    form->addRow(QStringLiteral("Источник:"), new QLabel(qs(kodIst_), this));
    outdoor_ = spin(this, "outdoor", -60, 40, -10);
    form->addRow(QStringLiteral("Температура наружного воздуха, °C:"), outdoor_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("result"));
    form->addRow(result_);
    layout->addLayout(form);
    layout->addWidget(closeButtons(this));
    connect(outdoor_, &QDoubleSpinBox::valueChanged, this, [this] { evaluate(); });
    evaluate();
}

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

NormHeatLossDialog::NormHeatLossDialog(double diameter, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("normHeatLoss"));
    setWindowTitle(QStringLiteral("Нормативные тепловые потери"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    normSet_ = new QSpinBox(this);
    normSet_->setObjectName(QStringLiteral("normSet"));
    normSet_->setRange(0, 9999);
    normSet_->setValue(1);
    form->addRow(QStringLiteral("Нормы (год):"), normSet_);
    laying_ = new QComboBox(this);
    laying_->setObjectName(QStringLiteral("laying"));
    laying_->addItem(QStringLiteral("Канальная"), QStringLiteral("К"));
    laying_->addItem(QStringLiteral("Бесканальная"), QStringLiteral("Б"));
    laying_->addItem(QStringLiteral("Надземная"), QStringLiteral("Н"));
    form->addRow(QStringLiteral("Прокладка:"), laying_);
    diameter_ = spin(this, "diameter", 0, 2000, diameter);
    form->addRow(QStringLiteral("Диаметр:"), diameter_);
    supply_ = spin(this, "supply", 0, 200, 90);
    form->addRow(QStringLiteral("Температура в подающем, °C:"), supply_);
    return_ = spin(this, "return", 0, 200, 50);
    form->addRow(QStringLiteral("Температура в обратном, °C:"), return_);
    air_ = spin(this, "air", -60, 40, 0);
    form->addRow(QStringLiteral("Температура воздуха, °C:"), air_);
    ground_ = spin(this, "ground", -20, 40, 5);
    form->addRow(QStringLiteral("Температура грунта, °C:"), ground_);
    over5000_ = new QCheckBox(QStringLiteral("Более 5000 часов работы в году"), this);
    form->addRow(over5000_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("result"));
    form->addRow(result_);
    layout->addLayout(form);
    layout->addWidget(closeButtons(this));
    for (QDoubleSpinBox* box : {diameter_, supply_, return_, air_, ground_})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { evaluate(); });
    connect(normSet_, &QSpinBox::valueChanged, this, [this] { evaluate(); });
    connect(laying_, &QComboBox::currentIndexChanged, this, [this] { evaluate(); });
    connect(over5000_, &QCheckBox::toggled, this, [this] { evaluate(); });
    evaluate();
}

void NormHeatLossDialog::evaluate() {
    NormHeatLossRequest request;
    request.normSet = normSet_->value();
    request.laying = laying_->currentData().toString().toStdString();
    request.diameter1 = request.diameter2 = diameter_->value();
    request.supply = supply_->value();
    request.ret = return_->value();
    request.air = air_->value();
    request.ground = ground_->value();
    request.over5000Hours = over5000_->isChecked();
    request.pipe = "П";
    const double supplyLoss = lookupNormHeatLoss(request);
    request.pipe = "О";
    const double returnLoss = lookupNormHeatLoss(request);
    const double beta = lookupByLetter(request.laying, request.diameter1);
    if (supplyLoss == 0 && returnLoss == 0) {
        result_->setText(QStringLiteral("В нормах нет таблицы для этих норм и прокладки"));
        return;
    }
    result_->setText(QStringLiteral("Подающий: %1 Вт/м, обратный: %2 Вт/м; коэффициент местных потерь %3")
                         .arg(number(supplyLoss), number(returnLoss), number(beta)));
}

void registerReferenceData() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    setLibraryLoading([](const std::string& kind, const std::string& base,
                         const std::string& db) { loadLibraryTables(kind, base, db); },
                      [](const std::string& kind, const std::string& base, const std::string& db) {
                          setLibraryPaths(kind, base, db);
                      });
    addStandInCommand(kHeatSourceWindow, QStringLiteral("Температуры по графику…"), showTemperatures);
    addStandInCommand(kPipeSectionWindow, QStringLiteral("Нормативные тепловые потери…"), showNormLosses);
    addStandInCommand(kRealConsumerWindow, QStringLiteral("Схема по нагрузкам"), schemeForLoads);
}

} // namespace pelta::dialogs
