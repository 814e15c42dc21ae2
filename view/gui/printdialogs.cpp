/*
 * Asks for print parameters in two dialogs, each of which takes a 1:N scale from an editable list.
 * Both check the input in their own accept(): a bad scale brings a message and a return without
 * the base accept(), which keeps the dialog open, and the values are stored just before it closes.
 * The scale dialog also carries the area to print, in world units of a hundredth of a metre,
 * through hidden edits that showArea() fills and accept() reads back. Callers should take the
 * results only after the dialog was accepted.
 */
#include "view/gui/printdialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "view/core/printlayout.h"

namespace pelta::view {

namespace {

// The dialog is the parent of the box and deletes it. accept() is virtual, so OK runs the checks
// of the dialog's own override.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отменить"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Only reports; the caller must return without the base accept() to keep the dialog open.
void refuse(const char* text) {
    prompt::prompter().messageBox(text, "Печать", prompt::Buttons::Ok, prompt::Icon::Warning,
                                  prompt::Answer::Ok);
}

} // namespace

PrintScaleDialog::PrintScaleDialog(QWidget* parent, const WorldRect& rect, const WorldRect& extents,
                                   double scale)
    : QDialog(parent), rect_(rect), extents_(extents), scale_(scale) {
    setObjectName(QStringLiteral("dialog112"));
    setWindowTitle(QStringLiteral("Печать"));
    scaleList_ = new QComboBox(this);
    scaleList_->setObjectName(QStringLiteral("control102"));
    scaleList_->setEditable(true);
    scaleList_->addItems({"500", "1000", "2000", "5000", "10000", "25000"});
    // The entries are suggestions, and the current scale is shown even when it is not among them.
    // %g keeps six significant digits, so 1234567 appears as 1.23457e+06, and accept() reads this
    // text rather than the number passed in.
    scaleList_->setEditText(QString::fromStdString(text::formatC("%g", scale)));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Масштаб 1:"), this));
    row->addWidget(scaleList_, 1);
    // The area in metres, kept in edits the user neither sees nor changes.
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("area"));
    auto* areaGrid = new QGridLayout(area);
    areaGrid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(area);
        edit->setObjectName(QStringLiteral("control%1").arg(104 + i));
        edit->setEnabled(false);
        edit->setVisible(false);
        areaEdits_[static_cast<std::size_t>(i)] = edit;
        // Two edits to a row, with column 0 left for the label: the third edit, index 2, goes to
        // row 1, column 1.
        areaGrid->addWidget(edit, i / 2, 1 + i % 2);
    }
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(i == 0 ? QStringLiteral("X") : QStringLiteral("Y"), area);
        label->setVisible(false);
        areaGrid->addWidget(label, i, 0);
    }
    area->setVisible(false);
    // Has to follow the loop above, as it writes into the edits made there.
    showArea();
    auto* buttons = okCancel(this);
    // A button of the action role does not close the dialog, so the scale can still be changed
    // after the area.
    auto* whole = buttons->addButton(QStringLiteral("Всю схему"), QDialogButtonBox::ActionRole);
    whole->setObjectName(QStringLiteral("control15301"));
    connect(whole, &QPushButton::clicked, this, &PrintScaleDialog::wholeScheme);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(area);
    layout->addWidget(buttons);
}

// World y is shown with its sign turned, so y2 comes before y1 to keep the smaller number first:
// y1 = 100 and y2 = 500 give -5 and -1.
void PrintScaleDialog::showArea() {
    const double metres[4] = {-rect_.y2 * 0.01, -rect_.y1 * 0.01, rect_.x1 * 0.01, rect_.x2 * 0.01};
    for (std::size_t i = 0; i < 4; ++i) {
        // Remembered so that accept() can tell a changed edit from an untouched one.
        shownArea_[i] = text::formatC("%.15g", metres[i]);
        areaEdits_[i]->setText(QString::fromStdString(shownArea_[i]));
    }
}

// Changes the area at once and not at OK, so after a Cancel rect() may already hold the extents.
void PrintScaleDialog::wholeScheme() {
    rect_ = extents_;
    showArea();
}

void PrintScaleDialog::accept() {
    // N divides the area: a number that is not finite and above zero keeps the dialog open.
    const std::optional<double> n = parsePrintScale(scaleList_->currentText().trimmed().toStdString());
    if (!n) {
        refuse("Масштаб должен быть числом больше нуля");
        return;
    }
    // The area from its edits; an edit left as shown keeps its coordinate exactly
    // (metres and back would round it), one that does not read as a number too.
    double* const coordinates[4] = {&rect_.y2, &rect_.y1, &rect_.x1, &rect_.x2};
    // The same order as in showArea() with the inverse factors: -5 in the first edit sets y2 to
    // 500. A change of order there must be made here too.
    const double factors[4] = {-100, -100, 100, 100};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string typed = areaEdits_[i]->text().trimmed().toStdString();
        // wholeScheme() renews the shown texts as well, so the extents it took also pass
        // unrounded.
        if (typed == shownArea_[i])
            continue;
        if (const std::optional<double> value = text::parseWholeDouble(typed); value && std::isfinite(*value))
            *coordinates[i] = *value * factors[i];
    }
    scale_ = *n;
    QDialog::accept();
}

PrintFragmentDialog::PrintFragmentDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog248"));
    setWindowTitle(QStringLiteral("Выберите параметры печати"));
    auto* orientation = new QGroupBox(QStringLiteral("Ориентация"), this);
    portrait_ = new QRadioButton(QStringLiteral("Книжная"), orientation);
    landscape_ = new QRadioButton(QStringLiteral("Альбомная"), orientation);
    // Both buttons have the group box as parent, which makes them exclude each other, so accept()
    // needs to ask only one of them.
    portrait_->setChecked(true);
    auto* radios = new QVBoxLayout(orientation);
    radios->addWidget(portrait_);
    radios->addWidget(landscape_);
    sheets_ = new QComboBox(this);
    sheets_->setObjectName(QStringLiteral("sheets"));
    // The items follow the order of kSheetSizes, because accept() uses the index of the item as
    // the index into that table.
    for (const SheetSize& sheet : kSheetSizes)
        sheets_->addItem(QString::fromLatin1(sheet.name));
    // The first item added to an empty list becomes the current one, so the selection is cleared
    // afterwards and the user has to pick a sheet.
    sheets_->setCurrentIndex(-1);
    scales_ = new QComboBox(this);
    scales_->setObjectName(QStringLiteral("scales"));
    scales_->setEditable(true);
    scales_->addItems({"500", "1000", "2000", "5000", "10000"});
    scales_->setEditText(QStringLiteral("1000"));
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Лист"), this), 0, 0);
    form->addWidget(sheets_, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Масштаб 1:"), this), 1, 0);
    form->addWidget(scales_, 1, 1);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(orientation);
    top->addLayout(form);
    layout->addLayout(top);
    layout->addWidget(okCancel(this));
}

void PrintFragmentDialog::accept() {
    const int sheet = sheets_->currentIndex();
    if (sheet < 0) { // OK without a sheet places nothing
        QDialog::reject();
        return;
    }
    // The scale is kept as a whole number; one that does not read as a number above zero keeps the dialog
    // open.
    const std::optional<double> n = parsePrintScale(scales_->currentText().trimmed().toStdString());
    // The bounds hold the number within int and at 1 or more after the cast: 0.5 is above zero but
    // would be cut to 0.
    if (!n || *n < 1 || *n > 1e9) {
        refuse("Масштаб должен быть числом больше нуля");
        return;
    }
    const SheetSize& size = kSheetSizes[static_cast<std::size_t>(sheet)];
    // The fraction is cut, not rounded: 1500.7 becomes 1500.
    choice_.scale = static_cast<int>(*n);
    // Landscape swaps the sides of the table's sheet: 210 by 297 becomes 297 by 210.
    choice_.paperWidth = landscape_->isChecked() ? size.height : size.width;
    choice_.paperHeight = landscape_->isChecked() ? size.width : size.height;
    QDialog::accept();
}

// Cancel and OK without a sheet look the same to the caller, as both end in a rejected dialog.
std::optional<PrintFragmentChoice> choosePrintFragment(QWidget* parent) {
    PrintFragmentDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

} // namespace pelta::view
