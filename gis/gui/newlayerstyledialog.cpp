/*
 * Edits a layer that is about to be created, working directly on the caller's layer through a
 * reference. The constructor copies the layer's values into the edits, the type list and the
 * swatches. From there the data takes two paths back: a chosen colour is written at once, while
 * name, priority, width and type wait for accept. That method checks name, width and priority in
 * this order and writes those fields only when all three pass. The chooser functions handed in
 * serve both the colour dialogs and the refusal messages.
 */
#include "gis/gui/newlayerstyledialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "gis/map/mapclassifier.h"
#include "view/gui/painterbackend.h"

namespace pelta::gisgui {

namespace {} // namespace

// The layer is kept by reference, so it must outlive the dialog. Its kind is remembered here
// because accept still needs the kind from the opening, whatever type is chosen meanwhile.
NewLayerStyleDialog::NewLayerStyleDialog(QWidget* parent, gismap::CMapLayer& layer, StyleChoosers choosers)
    : QDialog(parent), layer_(layer), choosers_(std::move(choosers)), kindAtStart_(layer.kind) {
    setWindowTitle(QStringLiteral("Классификатор"));
    name_ = numberEdit(this, 1139, QString::fromStdString(layer.name));
    // This is Qt's value for no limit, so the name may fill both columns it spans.
    name_->setMaximumWidth(QWIDGETSIZE_MAX);
    priority_ = numberEdit(this, 14035, QString::number(layer.priority));
    width_ = numberEdit(this, 14042, QString::number(static_cast<double>(layer.lineWidth)));
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("c1365"));
    type_->addItems({QStringLiteral("Точечный"), QStringLiteral("Линейный"), QStringLiteral("Площадной")});
    // Kinds 1..3 stand in rows 0..2, so kind 2 selects row 1. A kind outside that range leaves the
    // list without a selection.
    type_->setCurrentIndex(layer.kind >= 1 && layer.kind <= 3 ? layer.kind - 1 : -1);
    auto* lineColour = new QPushButton(QStringLiteral("Цвет линии"), this);
    lineColour->setObjectName(QStringLiteral("c14038"));
    auto* fillColour = new QPushButton(QStringLiteral("Цвет фигуры"), this);
    fillColour->setObjectName(QStringLiteral("c14039"));
    lineSwatch_ = new ColourSwatch(this);
    lineSwatch_->setObjectName(QStringLiteral("c14041"));
    lineSwatch_->setColour(view::toQColor(layer.lineColor));
    fillSwatch_ = new ColourSwatch(this);
    fillSwatch_->setObjectName(QStringLiteral("c14046"));
    fillSwatch_->setColour(view::toQColor(layer.fillColor));
    auto* width = new QLabel(QStringLiteral("Толщина линии"), this);
    width->setObjectName(QStringLiteral("c1292"));

    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Слой"), this), row, 0);
    // The row counter moves on only with the last widget of a row, so the widgets before it share
    // that row.
    grid->addWidget(name_, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Приоритет"), this), row, 0);
    grid->addWidget(priority_, row, 1);
    grid->addWidget(spinFor(this, 14036, priority_), row++, 2);
    grid->addWidget(width, row, 0);
    grid->addWidget(width_, row, 1);
    grid->addWidget(spinFor(this, 14043, width_), row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Тип объекта"), this), row, 0);
    grid->addWidget(type_, row++, 1, 1, 2);
    grid->addWidget(lineColour, row, 0);
    grid->addWidget(lineSwatch_, row++, 1);
    grid->addWidget(fillColour, row, 0);
    grid->addWidget(fillSwatch_, row++, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("c1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("c2"));
    grid->addWidget(buttons, row, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewLayerStyleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lineColour, &QPushButton::clicked, this, &NewLayerStyleDialog::chooseLineColour);
    connect(fillColour, &QPushButton::clicked, this, &NewLayerStyleDialog::chooseFillColour);
}

// A closed colour dialog gives no value and changes nothing. A chosen colour goes to the layer and
// the swatch together, so the next opening starts from it.
void NewLayerStyleDialog::chooseLineColour() {
    if (const auto colour = askColour(choosers_, this, view::toQColor(layer_.lineColor))) {
        layer_.lineColor = view::fromQColor(*colour);
        lineSwatch_->setColour(*colour);
    }
}

void NewLayerStyleDialog::chooseFillColour() {
    if (const auto colour = askColour(choosers_, this, view::toQColor(layer_.fillColor))) {
        layer_.fillColor = view::fromQColor(*colour);
        fillSwatch_->setColour(*colour);
    }
}

// Each failed check reports, puts the focus on its edit and returns before QDialog::accept, so the
// dialog stays open with the input kept.
void NewLayerStyleDialog::accept() {
    // Outer blanks are cut first: a name of blanks alone counts as empty, and the stored name has
    // none at its ends.
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        showRangeMessage(choosers_, this, QStringLiteral("Введите имя слоя."));
        name_->setFocus();
        return;
    }
    const std::optional<double> width = parseRealInRange(width_->text(), kMaxLineWidth);
    if (!width) {
        showRangeMessage(choosers_, this, rangeText(kMaxLineWidth, false));
        width_->setFocus();
        return;
    }
    const std::optional<int> priority = parseWholeInRange(priority_->text(), kMaxLayerPriority);
    if (!priority) {
        showRangeMessage(choosers_, this, rangeText(kMaxLayerPriority, true));
        priority_->setFocus();
        return;
    }
    // Without a selection the index is -1, which is raised to 0 and so stored as kind 1.
    const int type = std::max(0, type_->currentIndex());
    layer_.name = name.toStdString();
    // The check above limits the number to 0..10, so the narrowing to a byte loses nothing.
    layer_.priority = static_cast<std::uint8_t>(*priority);
    const bool symbol = kindAtStart_ == gismap::KindPoint || kindAtStart_ == gismap::KindOrientedPoint;
    layer_.lineWidth = static_cast<std::uint8_t>(symbol ? type : static_cast<int>(*width));
    // The reverse of the constructor's mapping: row 2 becomes kind 3.
    layer_.kind = static_cast<std::uint8_t>(type + 1);
    layer_.labelField.clear();
    QDialog::accept();
}

} // namespace pelta::gisgui
