/*
 * Lets the user edit the pipeline style table through numbered controls and paints a sample of the
 * current choice. The combo boxes pick a style, loadStyle copies it into the editors, and an edit
 * goes back through styleEdited. The dialog and CColorsWindow refer to the same caller-owned
 * table, so a change in it needs only a repaint. The preview's group, state and laying double as
 * the dialog's record of the selection. The profile is written in accept.
 */
#include "app/gui/dialogs/linestyledialog.h"

#include "app/gui/dialogs/dialogbuttons.h"

#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "view/gui/painterbackend.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace pelta::app {

namespace {

QColor colourOf(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// Drops the alpha byte that QColor::rgb() carries: opaque red 0xffff0000 becomes 0xff0000.
std::uint32_t rgbOf(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.rgb() & 0xffffff);
}

// Registers a control under its number, both as object name ("c1304" for 1304) and as map key.
// Returns the widget with its own type, so creation and layout calls can be nested.
template <typename Widget> Widget* named(std::map<int, QWidget*>& controls, int id, Widget* widget) {
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    controls[id] = widget;
    return widget;
}

// The cast is unchecked: Widget must be the type registered under `id`. An unregistered id throws
// std::out_of_range from at().
template <typename Widget> Widget* get(const std::map<int, QWidget*>& controls, int id) {
    return static_cast<Widget*>(controls.at(id));
}

} // namespace

CColorsWindow::CColorsWindow(const LineStyleTable& table, profile::Profile* profile, QWidget* parent)
    : QWidget(parent), table_(table), profile_(profile) {
    setFixedSize(kStyleSampleWidth + 1, kStyleSampleHeight + 1);
}

// Gathers the public fields anew at each paint, so the dialog can set them and then just call
// update().
StyleSampleSettings CColorsWindow::settings() const {
    StyleSampleSettings s;
    s.group = group;
    s.state = state;
    s.laying = laying;
    s.nodeSize = nodeSize;
    s.nodeColour = rgbOf(nodeColour);
    return s;
}

view::FontSpec CColorsWindow::font() const {
    return profileFont(profile_, "Font Pelta");
}

void CColorsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    view::PainterBackend backend(painter, logicalDpiX());
    paintStyleWindow(backend, table_, settings(), font());
}

LineStyleDialog::LineStyleDialog(LineStyleTable& table, profile::Profile& profile, QWidget* parent)
    : QDialog(parent), table_(table), profile_(profile),
      chooseColour_(
          [](QWidget* owner, const QColor& current) { return QColorDialog::getColor(current, owner); }),
      preview_(new CColorsWindow(table, &profile, this)) {
    setWindowTitle(QStringLiteral("Стиль линии"));
    auto& c = controls_;
    preview_->setObjectName(QStringLiteral("c1282"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(preview_, 0, 0, 1, 4);

    // The item order matters in these three boxes: the index is cast to LineClass, LineState or
    // Placement.
    auto* lineClass = named(c, 1304, new QComboBox);
    lineClass->addItems(
        {QStringLiteral("Магистраль"), QStringLiteral("Распредсеть"), QStringLiteral("Паропровод")});
    auto* state = named(c, 1233, new QComboBox);
    state->addItems(
        {QStringLiteral("Нагруженная"), QStringLiteral("Не нагруженная"), QStringLiteral("Закрытая")});
    auto* placement = named(c, 104, new QComboBox);
    placement->addItems({QStringLiteral("Надземные"), QStringLiteral("Бесканальные"),
                         QStringLiteral("Канальные"), QStringLiteral("Подвальные")});
    // Agrees with the preview's initial group of 1.
    lineClass->setCurrentIndex(1);
    layout->addWidget(lineClass, 1, 0, 1, 2);
    layout->addWidget(state, 1, 2, 1, 2);
    layout->addWidget(placement, 2, 0, 1, 2);

    auto spin = [&](int id) {
        auto* box = named(c, id, new QDoubleSpinBox);
        box->setRange(0, 100);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        return box;
    };
    layout->addWidget(new QLabel(QStringLiteral("Толщина линии")), 3, 0);
    layout->addWidget(spin(1223), 3, 1);
    layout->addWidget(new QLabel(QStringLiteral("Расстояние")), 3, 2);
    layout->addWidget(spin(1224), 3, 3);
    layout->addWidget(named(c, 1307, new QCheckBox(QStringLiteral("Пунктир"))), 2, 2, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Размер точечных объектов")), 4, 0, 1, 2);
    auto* size = named(c, 1373, new QDoubleSpinBox);
    size->setRange(0, 1000);
    size->setDecimals(2);
    layout->addWidget(size, 4, 2);
    auto* node = named(c, 1391, new QPushButton(QStringLiteral("Цвет узла")));
    layout->addWidget(node, 4, 3);

    const std::array<std::tuple<int, const char*, ColourButton, int, int>, 4> colourButtons = {{
        {1276, "Подача", ColourButton::UpperSupply, 5, 0},
        {1277, "Обратка", ColourButton::UpperReturn, 5, 1},
        {1278, "Подача", ColourButton::LowerSupply, 6, 0},
        {1279, "Обратка", ColourButton::LowerReturn, 6, 1},
    }};
    for (const auto& [id, text, which, row, column] : colourButtons) {
        auto* button = named(c, id, new QPushButton(QString::fromUtf8(text)));
        layout->addWidget(button, row, column);
        // The lambda keeps its own copy; the button array is gone once the constructor returns.
        const ColourButton cell = which;
        connect(button, &QPushButton::clicked, this, [this, cell] { chooseCellColour(cell); });
    }
    auto* defaults = named(c, 1281, new QPushButton(QStringLiteral("По умолчанию")));
    auto* pts = named(c, 1283, new QPushButton(QStringLiteral("ПТС")));
    layout->addWidget(defaults, 5, 3);
    layout->addWidget(pts, 6, 3);
    layout->addWidget(okCancelButtons(this), 7, 0, 1, 4);

    // The values are filled in before the signals below are connected. A size of 1.234 thus shows
    // as 1.23 in the two-decimal box, while pointObjectSize_ keeps 1.234 until the user edits it.
    pointObjectSize_ = readPointObjectSize(profile_);
    loadStyle();
    size->setValue(pointObjectSize_);
    preview_->nodeSize = pointObjectSize_;

    for (int id : {1304, 1233, 104})
        connect(get<QComboBox>(c, id), &QComboBox::currentIndexChanged, this,
                &LineStyleDialog::selectionChanged);
    for (int id : {1223, 1224})
        connect(get<QDoubleSpinBox>(c, id), &QDoubleSpinBox::valueChanged, this,
                &LineStyleDialog::styleEdited);
    connect(get<QCheckBox>(c, 1307), &QCheckBox::toggled, this, &LineStyleDialog::styleEdited);
    connect(size, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        pointObjectSize_ = value;
        preview_->nodeSize = value;
        preview_->update();
    });
    connect(node, &QPushButton::clicked, this, [this] {
        const QColor chosen = chooseColour_(this, nodeColour_);
        if (chosen.isValid())
            setNodeColour(chosen);
    });
    connect(defaults, &QPushButton::clicked, this, [this] { applyPreset(LineStyleTable::standard()); });
    connect(pts, &QPushButton::clicked, this, [this] { applyPreset(LineStyleTable::operationSupport()); });
}

QWidget* LineStyleDialog::control(int id) const {
    return controls_.at(id);
}

void LineStyleDialog::setNodeColour(const QColor& colour) {
    nodeColour_ = colour;
    preview_->nodeColour = colour;
    preview_->update();
}

void LineStyleDialog::loadStyle() {
    const auto& c = controls_;
    // setValue and setChecked fire styleEdited one by one. Without the flag the first of them
    // would write the new width into the table together with the offset and dash still shown for
    // the previous selection.
    busy_ = true;
    // These come before the table lookup, since lineClass() and placement() read the preview's
    // fields.
    preview_->group = get<QComboBox>(c, 1304)->currentIndex();
    preview_->state = get<QComboBox>(c, 1233)->currentIndex();
    preview_->laying = get<QComboBox>(c, 104)->currentIndex();
    const LineStyleEntry& entry = table_.entry(lineClass(), placement());
    get<QDoubleSpinBox>(c, 1223)->setValue(entry.width);
    get<QDoubleSpinBox>(c, 1224)->setValue(entry.offset);
    // The dash flag is looked up by placement alone, while width and offset depend on the line
    // class too.
    get<QCheckBox>(c, 1307)->setChecked(table_.dashed(placement()));
    busy_ = false;
    preview_->update();
}

void LineStyleDialog::selectionChanged() {
    if (!busy_)
        loadStyle();
}

// Writes width, offset and dash together, whichever of them changed. The state is not part of the
// key here; it counts for the colour cells.
void LineStyleDialog::styleEdited() {
    if (busy_)
        return;
    const auto& c = controls_;
    table_.setStyle(lineClass(), placement(), get<QDoubleSpinBox>(c, 1223)->value(),
                    get<QDoubleSpinBox>(c, 1224)->value(), get<QCheckBox>(c, 1307)->isChecked());
    preview_->update();
}

// The cell is found from the button and all three selections, so the dialog needs no colour fields
// of its own. A cancelled chooser returns an invalid colour and the table stays as it was.
void LineStyleDialog::chooseCellColour(ColourButton button) {
    const int cell = colourCell(button, lineClass(), static_cast<LineState>(preview_->state), placement());
    const QColor chosen = chooseColour_(this, colourOf(table_.colours[cell]));
    if (!chosen.isValid())
        return;
    table_.colours[cell] = rgbOf(chosen);
    preview_->update();
}

// Assigns through the reference, so the caller's whole table is replaced. loadStyle then shows the
// preset's values for the unchanged selection; node colour and point-object size are not touched.
void LineStyleDialog::applyPreset(const LineStyleTable& preset) {
    table_ = preset;
    loadStyle();
}

void LineStyleDialog::accept() {
    // These two values live in the dialog, not in the table, so they are written separately;
    // sync() follows both writes.
    writeLineStyleSettings(profile_, pointObjectSize_, rgbOf(nodeColour_));
    table_.save(profile_);
    profile_.sync();
    QDialog::accept();
}

} // namespace pelta::app
