/*
 * Lets the user pick one of several map objects and what to do with it. The caller fills the list
 * with AddObject, and row n of the list belongs to entry n of entries_. A change of the current
 * row runs choose, which moves the highlight, records the choice and sets which buttons are
 * enabled. Every button ends the dialog through done with its own code, and done takes the
 * highlight away. Reasons stored by setUnavailable overrule the enabling done by choose and
 * switchLabels.
 */
#include "gis/gui/objectpickdialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "gis/map/mapclassifier.h"

namespace pelta::gisgui {

ObjectPickDialog::ObjectPickDialog(QWidget* parent, Highlighter highlighter, const QString& caption)
    : QDialog(parent), highlighter_(std::move(highlighter)), list_(new QListWidget(this)) {
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Выберите объект для редактирования") : caption);
    list_->setObjectName(QStringLiteral("c108"));
    labelCheck_ = new QCheckBox(QStringLiteral("Надпись"), this);
    labelCheck_->setObjectName(QStringLiteral("c1368"));
    labelCheck_->setVisible(false);
    labelCheck_->setEnabled(false);
    auto* grid = new QGridLayout(this);
    // Six buttons and the label box fill seven rows of the second column, so the list spans seven.
    grid->addWidget(list_, 0, 0, 7, 1);
    // The order here is the order on screen, and each id is also the code the dialog ends with.
    const std::pair<int, const char*> actions[] = {{QDialog::Accepted, "Редактировать"},
                                                   {Delete, "Удалить"},
                                                   {Move, "Передвинуть"},
                                                   {Label, "Надпись"},
                                                   {TechnicalCondition, "Техническое условие"},
                                                   {QDialog::Rejected, "Отменить"}};
    int row = 0;
    for (const auto& [id, text] : actions) {
        // The label box stands above "Отменить".
        if (id == QDialog::Rejected)
            grid->addWidget(labelCheck_, row++, 1);
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        // Qt's Accepted and Rejected are 1 and 0, but their buttons are named c1 and c2; the
        // others use their code, as c157 for Delete.
        const int number = id == QDialog::Accepted ? 1 : id == QDialog::Rejected ? 2 : id;
        button->setObjectName(QStringLiteral("c%1").arg(number));
        buttons_[id] = button;
        grid->addWidget(button, row++, 1);
        // A structured binding cannot be captured by a C++17 lambda, hence the plain copy.
        const int code = id;
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        // These actions need an object, so they wait for choose to enable them.
        if (id != QDialog::Accepted && id != QDialog::Rejected)
            button->setEnabled(false);
    }
    buttons_[QDialog::Accepted]->setDefault(true);
    connect(list_, &QListWidget::currentRowChanged, this, &ObjectPickDialog::choose);
    connect(labelCheck_, &QCheckBox::toggled, this, &ObjectPickDialog::switchLabels);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { done(QDialog::Accepted); });
}

// Gives null for an id without a button, which the callers here check.
QPushButton* ObjectPickDialog::button(int id) const {
    const auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

// Keeps a pointer to the layer, which must therefore outlive the dialog. The entry is added before
// its line, so no row is ever without one.
void ObjectPickDialog::AddObject(gismap::CMapLayer& layer, std::int32_t objectId) {
    entries_.emplace_back(&layer, objectId);
    list_->addItem(QString::fromStdString(layer.alias.empty() ? layer.name : layer.GetDisplayName()));
}

// Works before or after a row is chosen, since the stored reason also keeps later choices from
// enabling the button.
void ObjectPickDialog::setUnavailable(int action, const QString& reason) {
    unavailable_[action] = reason;
    if (QPushButton* b = button(action)) {
        b->setEnabled(false);
        b->setToolTip(reason);
    }
}

void ObjectPickDialog::setLabelSwitch(LabelSwitch labelSwitch) {
    labelSwitch_ = std::move(labelSwitch);
    labelCheck_->setVisible(static_cast<bool>(labelSwitch_));
}

// The highlight is removed before the labels are switched and is not drawn again here. If the
// switch fails, the box returns to the layer's own state.
void ObjectPickDialog::switchLabels(bool on) {
    const int row = list_->currentRow();
    if (!labelSwitch_ || row < 0 || static_cast<std::size_t>(row) >= entries_.size())
        return;
    removeHighlight();
    gismap::CMapLayer* layer = entries_[static_cast<std::size_t>(row)].first;
    const bool switched = labelSwitch_(chosenLayer_, chosenObject_, on);
    // The box and the label move follow the layer as it now is.
    const QSignalBlocker quiet(labelCheck_);
    // Signals are blocked because setChecked would otherwise emit toggled and enter this method
    // again.
    labelCheck_->setChecked(switched ? on : layer->labelOn != 0);
    if (QPushButton* b = button(Label))
        b->setEnabled(layer->labelOn != 0 && !unavailable_.count(Label));
}

// Selecting the first row here runs choose through the list's signal, so the dialog opens with an
// object already highlighted. An empty list leaves the chosen object at -1.
void ObjectPickDialog::showEvent(QShowEvent* event) {
    if (list_->currentRow() < 0 && list_->count() > 0)
        list_->setCurrentRow(0);
    QDialog::showEvent(event);
}

// The flag ensures that one drawing is cleared only once, however often this is called.
void ObjectPickDialog::removeHighlight() {
    if (highlighted_ && highlighter_.clear)
        highlighter_.clear();
    highlighted_ = false;
}

// A row outside the list, such as -1 for no current row, keeps the earlier choice and highlight.
void ObjectPickDialog::choose(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size())
        return;
    removeHighlight();
    const auto& [layer, objectId] = entries_[static_cast<std::size_t>(row)];
    if (highlighter_.show) {
        highlighter_.show(*layer, objectId);
        highlighted_ = true;
    }
    chosenLayer_ = layer->name;
    chosenObject_ = objectId;
    const auto enable = [this](int id, bool on) {
        if (QPushButton* b = button(id))
            b->setEnabled(on && !unavailable_.count(id));
    };
    enable(TechnicalCondition, layer->kind == gismap::KindArea);
    enable(Label, layer->labelOn != 0);
    enable(Move, true);
    enable(Delete, true);
    labelCheck_->setEnabled(true);
    // The box only mirrors the layer here; unblocked, it would call the label switch for a mere
    // change of row.
    const QSignalBlocker quiet(labelCheck_);
    labelCheck_->setChecked(layer->labelOn != 0);
}

// QDialog's accept and reject also end in this virtual method, so the highlight goes on each of
// these ways out.
void ObjectPickDialog::done(int code) {
    removeHighlight();
    // Only the object is reset; the layer name stays, so a cancel is recognised by -1.
    if (code == QDialog::Rejected)
        chosenObject_ = -1;
    QDialog::done(code);
}

} // namespace pelta::gisgui
