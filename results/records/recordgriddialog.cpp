/*
 * Builds the common frame of the record dialogs: a grid above a row of six buttons, sized from the
 * dialog's own font. The constructor does all the work once; derived dialogs then reach the
 * widgets through the accessors to fill, hide or enable them. OK and cancel go to the virtual
 * accept and reject, so a derived override runs on the click.
 */
#include "results/records/recordgriddialog.h"

#include <QPushButton>
#include <QShortcut>

#include "results/records/editflexgrid.h"

namespace pelta::results {

namespace {

// Dialog units of the template's 8-point font: 4 per average character
// width horizontally, 8 per character height vertically.
QRect dialogUnits(const QWidget& dialog, int x, int y, int width, int height) {
    const QFontMetrics metrics(dialog.font());
    const int baseX = std::max(1, metrics.averageCharWidth());
    const int baseY = std::max(1, metrics.height());
    // Multiplying before dividing keeps the precision: at a character width of 6 pixels, 431 units
    // give 2586 / 4 = 646, while 431 / 4 * 6 would give 642.
    return {x * baseX / 4, y * baseY / 8, width * baseX / 4, height * baseY / 8};
}

} // namespace

RecordGridDialog::RecordGridDialog(QWidget* parent)
    : QDialog(parent), grid_(new CEditFlexGrid(this)),
      deleteButton_(new QPushButton(QStringLiteral("Удалить"), this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Отменить"), this)),
      schemeButton_(new QPushButton(QStringLiteral("Схема"), this)),
      elevatorButton_(new QPushButton(QStringLiteral("Элеватор"), this)),
      tubeButton_(new QPushButton(QStringLiteral("Трубчатый"), this)) {
    grid_->setObjectName(QStringLiteral("grid"));
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    okButton_->setObjectName(QStringLiteral("okButton"));
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    schemeButton_->setObjectName(QStringLiteral("schemeButton"));
    elevatorButton_->setObjectName(QStringLiteral("elevatorButton"));
    tubeButton_->setObjectName(QStringLiteral("tubeButton"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(dialogUnits(*this, 0, 0, 431, 258).size());
    grid_->setGeometry(dialogUnits(*this, 7, 7, 417, 226));
    const std::pair<QPushButton*, int> buttons[] = {{deleteButton_, 60},    {okButton_, 123},
                                                    {cancelButton_, 178},   {schemeButton_, 234},
                                                    {elevatorButton_, 289}, {tubeButton_, 374}};
    for (const auto& [button, x] : buttons) {
        button->setGeometry(dialogUnits(*this, x, 237, 50, 14));
        // Push buttons in a dialog are auto-default from the start, and a focused one would take
        // Enter; with that off, Enter stays with OK.
        button->setAutoDefault(false);
    }
    deleteButton_->setEnabled(false);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    auto* help = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    // The call is virtual and made when the key is pressed, so a derived class's override is
    // reached.
    connect(help, &QShortcut::activated, this, [this] { showCurrentFieldHelp(); });
}

} // namespace pelta::results
