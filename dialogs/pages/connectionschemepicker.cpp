/*
 * Lets the user describe a consumer's systems with check boxes and radios and turns the
 * description into a scheme number. Data runs in a loop: a click reads the controls into
 * `systems`, the number is computed from `systems`, and both are written back to the controls. The
 * caller's preset goes the other way, from `systems` into the controls, when the dialog is first
 * shown. runConnectionSchemePicker wraps this in a modal run, or hands the question to a hook when
 * one is set.
 */
#include "dialogs/pages/connectionschemepicker.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/reference/recordbinders.h"

namespace pelta::dialogs {

namespace {

// Returned by reference so that setConnectionSchemePickerHook can replace the stored function. As
// a local static it is constructed on first use.
ConnectionSchemePickerHook& pickerHook() {
    static ConnectionSchemePickerHook hook;
    return hook;
}

// Checks the button of `id` in an exclusive group, or none for an id without one.
void checkInGroup(QButtonGroup& group, int id) {
    if (QAbstractButton* button = group.button(id)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while all
    // are cleared. This is the path for id -1, which checkedId() gives for an empty choice and for
    // which button() finds nothing.
    group.setExclusive(false);
    for (QAbstractButton* button : group.buttons())
        button->setChecked(false);
    group.setExclusive(true);
}

} // namespace

CPotrCx::CPotrCx(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CPotrCx"));
    setWindowTitle(QStringLiteral("Системы теплопотребления"));
    // The object name made from the control id is what button() searches by. The clicked signal
    // comes from the user and not from setChecked, so showMembers can fill the controls without
    // starting OnCommand again.
    const auto checkBox = [this](int id, const char* text) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setObjectName(controlName(id));
        connect(box, &QAbstractButton::clicked, this, &CPotrCx::OnCommand);
        return box;
    };
    // `value` is the id within the group and must equal the enum value it stands for, because
    // readControls casts checkedId() straight to the enum. The control id is separate:
    // kIndependent is 350 but its group value is 1.
    const auto radio = [this](QButtonGroup* group, int id, int value, const char* text) {
        auto* button = new QRadioButton(QString::fromUtf8(text), this);
        button->setObjectName(controlName(id));
        group->addButton(button, value);
        connect(button, &QAbstractButton::clicked, this, &CPotrCx::OnCommand);
        return button;
    };
    // Explicit groups define which radios exclude each other, whatever widget holds them:
    // connection and elevator radios sit side by side yet are independent, while the hot water
    // radios share one choice across two group boxes.
    connectionGroup_ = new QButtonGroup(this);
    elevatorGroup_ = new QButtonGroup(this);
    hotWaterGroup_ = new QButtonGroup(this);

    // Heating and ventilation on the left, hot water on the right.
    auto* heating = new QVBoxLayout;
    heating->addWidget(checkBox(kHeating, "Отопление"));
    auto* heatingRadios = new QVBoxLayout;
    heatingRadios->setContentsMargins(20, 0, 0, 0);
    heatingRadios->addWidget(radio(connectionGroup_, kDependent, 0, "Зависимое"));
    heatingRadios->addWidget(radio(connectionGroup_, kIndependent, 1, "Независимое"));
    heatingRadios->addSpacing(8);
    heatingRadios->addWidget(radio(elevatorGroup_, kElevator, 0, "Элеваторное"));
    heatingRadios->addWidget(radio(elevatorGroup_, kNoElevator, 1, "Безэлеваторное"));
    heating->addLayout(heatingRadios);
    heating->addSpacing(12);
    heating->addWidget(checkBox(kVentilation, "Вентиляция"));
    heating->addStretch();

    auto* hotWater = new QVBoxLayout;
    hotWater->addWidget(checkBox(kHotWater, "ГВС"));
    auto* open = new QGroupBox(QStringLiteral("Открытое"), this);
    auto* openLayout = new QVBoxLayout(open);
    auto* closed = new QGroupBox(QStringLiteral("Закрыто"), this);
    auto* closedLayout = new QVBoxLayout(closed);
    // The template's order of the radio group.
    openLayout->addWidget(radio(hotWaterGroup_, kFromSupply, 0, "Из подачи"));
    openLayout->addWidget(radio(hotWaterGroup_, kFromReturn, 1, "Из обратки"));
    closedLayout->addWidget(radio(hotWaterGroup_, kParallel, 2, "Параллельная"));
    closedLayout->addWidget(radio(hotWaterGroup_, kMixed, 3, "Смешанная"));
    closedLayout->addWidget(radio(hotWaterGroup_, kSequential, 4, "Последовательная"));
    closedLayout->addWidget(radio(hotWaterGroup_, kPreConnected, 5, "Предвключенная"));
    hotWater->addWidget(open);
    hotWater->addWidget(closed);
    hotWater->addWidget(checkBox(kRecirculation, "Рециркуляция"));

    auto* systemsLayout = new QHBoxLayout;
    systemsLayout->addLayout(heating);
    systemsLayout->addSpacing(16);
    systemsLayout->addLayout(hotWater);

    schemeNumberLabel_ = new QLabel(this);
    schemeNumberLabel_->setObjectName(controlName(kSchemeNumber));
    schemeNumberLabel_->setFrameShape(QFrame::Panel);
    schemeNumberLabel_->setFrameShadow(QFrame::Sunken);
    schemeNumberLabel_->setMinimumWidth(60);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отменить"), this);
    // accept is virtual, so this connection reaches CPotrCx::accept and its last reading of the
    // controls.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Номер схемы"), this));
    bottom->addWidget(schemeNumberLabel_);
    bottom->addStretch();
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(systemsLayout);
    layout->addSpacing(8);
    layout->addLayout(bottom);
    strovaApp().pageCtlColor(*this);
}

// The search is recursive, which is needed because the hot water radios end up as children of
// their group boxes. Callers here use the result unchecked, so each id they pass must be created
// in the constructor.
QAbstractButton* CPotrCx::button(int id) const {
    return findChild<QAbstractButton*>(controlName(id));
}

// The number is computed first because showMembers puts it in the label. UpdateEnabling has to
// come after showMembers: it begins by reading the controls, and earlier it would overwrite the
// caller's preset with unchecked boxes.
void CPotrCx::OnInitDialog() {
    initialized_ = true;
    UpdateSchemeNumber();
    showMembers();
    // The members are in the controls: reading them back changes nothing.
    UpdateEnabling();
}

void CPotrCx::showEvent(QShowEvent* event) {
    // Done at first show rather than in the constructor, since the caller sets `systems` in
    // between. Showing the dialog again keeps the user's choices.
    if (!initialized_)
        OnInitDialog();
    QDialog::showEvent(event);
}

// The order matters: UpdateEnabling refreshes `systems` from the controls, the number is derived
// from that, and showMembers then displays it.
void CPotrCx::OnCommand() {
    UpdateEnabling();
    UpdateSchemeNumber();
    showMembers();
}

void CPotrCx::accept() {
    OnCommand();
    QDialog::accept();
}

void CPotrCx::readControls() {
    systems.hotWater = button(kHotWater)->isChecked();
    systems.heating = button(kHeating)->isChecked();
    systems.recirculation = button(kRecirculation)->isChecked();
    systems.ventilation = button(kVentilation)->isChecked();
    // A radio group without a checked radio keeps its member.
    if (connectionGroup_->checkedId() >= 0)
        systems.connection = static_cast<HeatingConnection>(connectionGroup_->checkedId());
    if (elevatorGroup_->checkedId() >= 0)
        systems.elevator = static_cast<ElevatorChoice>(elevatorGroup_->checkedId());
    // Here an empty choice is stored as well: with no radio checked the member becomes -1, and
    // checkInGroup later shows it as no radio checked.
    systems.hotWaterSystem = static_cast<HotWaterSystem>(hotWaterGroup_->checkedId());
}

void CPotrCx::showMembers() {
    button(kHotWater)->setChecked(systems.hotWater);
    button(kHeating)->setChecked(systems.heating);
    button(kRecirculation)->setChecked(systems.recirculation);
    button(kVentilation)->setChecked(systems.ventilation);
    checkInGroup(*connectionGroup_, static_cast<int>(systems.connection));
    checkInGroup(*elevatorGroup_, static_cast<int>(systems.elevator));
    checkInGroup(*hotWaterGroup_, static_cast<int>(systems.hotWaterSystem));
    schemeNumberLabel_->setText(QString::fromStdString(schemeNumber));
}

void CPotrCx::UpdateEnabling() {
    readControls();
    const bool heating = systems.heating;
    for (const int id : {kDependent, kIndependent})
        button(id)->setEnabled(heating);
    // The elevator choice is open only for heating with a dependent connection. Disabling does not
    // uncheck a radio: with heating off, a checked kIndependent still reads as 1, and the choice
    // is back when heating is ticked again.
    const bool dependent = heating && systems.connection == HeatingConnection::Dependent;
    for (const int id : {kElevator, kNoElevator})
        button(id)->setEnabled(dependent);
    for (const int id :
         {kRecirculation, kSequential, kParallel, kMixed, kPreConnected, kFromSupply, kFromReturn})
        button(id)->setEnabled(systems.hotWater);
}

void CPotrCx::UpdateSchemeNumber() {
    schemeNumber = schemeForConnectionSystems(systems);
}

// Passing an empty function removes the hook, and the dialog is used again.
void setConnectionSchemePickerHook(ConnectionSchemePickerHook hook) {
    pickerHook() = std::move(hook);
}

std::optional<std::string> runConnectionSchemePicker(const RealConsumerLayoutRow* current, QWidget* parent) {
    if (pickerHook())
        return pickerHook()(current ? *current : RealConsumerLayoutRow{});
    CPotrCx dialog(parent);
    // Without a current row, `systems` keeps its default values.
    if (current)
        dialog.systems = presetConnectionSystems(*current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Computed afresh from `systems`, which accept() has just read from the controls.
    return schemeForConnectionSystems(dialog.systems);
}

} // namespace pelta::dialogs
