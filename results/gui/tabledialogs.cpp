/*
 * Builds four dialogs, each filled by its constructor from start values and read back by the
 * caller through getters. The widgets themselves hold the entered values, so a getter gives what
 * the controls contain at the time of the call, whether the dialog was accepted or cancelled. The
 * query dialog alone steps in on Ok: it puts its input to the caller's check and stays open when
 * that refuses. The others close at once, and all four take their buttons from the same helper.
 */
#include "results/gui/tabledialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/prompt/prompter.h"

namespace pelta::results {

namespace {

// A 12 × 12 picture of a comparison sign.
QIcon signIcon(const QString& sign) {
    QPixmap picture(12, 12);
    // A new QPixmap has undefined contents, so it is cleared first; transparent lets the header's
    // own background show around the sign.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, sign);
    return QIcon(picture);
}

// The dialog is the parent and so owns the box. Ok is connected to the virtual accept(), so a
// class that overrides it, as CQueryDlg does, gets its own version called.
QDialogButtonBox* okCancel(QDialog* dialog, const QString& cancelText) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(cancelText);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// The grid is a single row: the caption, two tick boxes and three text conditions. input() reads
// the cells by column number, so a change of order here has to be made there as well.
CQueryDlg::CQueryDlg(QWidget* parent, const QString& caption, Check check)
    : QDialog(parent), grid_(new QTableWidget(1, 6, this)), check_(std::move(check)) {
    setObjectName(QStringLiteral("CQueryDlg"));
    setWindowTitle(QStringLiteral("Запрос"));
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("Задайте условия запроса"), this));
    // These add up to 600, which the fixed grid width of 602 plus the frame further down is built
    // on. The scroll bars are off, so columns made wider without changing that number would be cut
    // off.
    const int widths[] = {200, 50, 50, 100, 100, 100};
    const QString headers[] = {QString(),
                               QStringLiteral("Мин"),
                               QStringLiteral("Макс"),
                               QStringLiteral("больше или равно"),
                               QStringLiteral("меньше или равно"),
                               QStringLiteral("равно")};
    const QString signs[] = {QString(),           QString(),           QString(),
                             QStringLiteral("≥"), QStringLiteral("≤"), QStringLiteral("=")};
    for (int column = 0; column < 6; ++column) {
        auto* header = new QTableWidgetItem(headers[column]);
        // The caption column and the two tick columns have an empty sign and get no icon.
        if (!signs[column].isEmpty())
            header->setIcon(signIcon(signs[column]));
        grid_->setHorizontalHeaderItem(column, header);
        grid_->setColumnWidth(column, widths[column]);
    }
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    // Room for two wrapped lines of header text: a font 15 pixels high gives 2 * 15 + 8 = 38.
    grid_->horizontalHeader()->setFixedHeight(2 * grid_->fontMetrics().height() + 8);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* name = new QTableWidgetItem(caption);
    // Without the editable flag the caption can be read but not typed over.
    name->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(0, 0, name);
    for (int column : {1, 2}) {
        auto* flag = new QTableWidgetItem();
        // These cells can only be ticked; leaving out the editable flag keeps a text editor from
        // opening in them.
        flag->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        flag->setCheckState(Qt::Unchecked);
        grid_->setItem(0, column, flag);
    }
    // Even an empty condition needs an item: QTableWidget returns null for a cell without one, and
    // input() uses the items untested.
    for (int column : {3, 4, 5})
        grid_->setItem(0, column, new QTableWidgetItem(QString()));
    // The height is exactly the header, the one row and the frame, so no empty area shows below
    // the row.
    grid_->setFixedSize(602 + 2 * grid_->frameWidth(),
                        grid_->horizontalHeader()->height() + grid_->rowHeight(0) + 2 * grid_->frameWidth());
    box->addWidget(grid_);
    box->addWidget(okCancel(this, QStringLiteral("Отмена")));
}

QueryInput CQueryDlg::input() const {
    // The conditions are handed over as typed, neither trimmed nor converted to numbers; judging
    // them is left to the check.
    QueryInput input;
    input.caption = grid_->item(0, 0)->text().toStdString();
    input.minimum = grid_->item(0, 1)->checkState() == Qt::Checked;
    input.maximum = grid_->item(0, 2)->checkState() == Qt::Checked;
    input.lower = grid_->item(0, 3)->text().toStdString();
    input.upper = grid_->item(0, 4)->text().toStdString();
    input.equal = grid_->item(0, 5)->text().toStdString();
    return input;
}

void CQueryDlg::accept() {
    // An edit still open is taken.
    grid_->setCurrentItem(nullptr);
    std::string error;
    // Without a check every input is accepted. On refusal the check's message is shown and the
    // function returns before QDialog::accept(), so the dialog stays open with its entries.
    if (check_ && !check_(input(), error)) {
        prompt::prompter().messageBox(error, "Запрос", prompt::Buttons::Ok, prompt::Icon::Warning,
                                      prompt::Answer::Ok);
        return;
    }
    QDialog::accept();
}

CColumnsDlg::CColumnsDlg(QWidget* parent, const std::vector<QString>& labels,
                         const std::vector<bool>& checked)
    : QDialog(parent), grid_(new QTableWidget(static_cast<int>(labels.size()), 1, this)) {
    setObjectName(QStringLiteral("CColumnsDlg"));
    setWindowTitle(QStringLiteral("Укажите отображаемые столбцы таблицы"));
    auto* box = new QVBoxLayout(this);
    grid_->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Поле")));
    grid_->setColumnWidth(0, 385);
    grid_->verticalHeader()->hide();
    for (int row = 0; row < static_cast<int>(labels.size()); ++row) {
        auto* item = new QTableWidgetItem(labels[row]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // `checked` may be shorter than `labels`; rows beyond its end start unticked. Three labels
        // with {true} give row 0 ticked and rows 1 and 2 not. Surplus entries are ignored.
        item->setCheckState(row < static_cast<int>(checked.size()) && checked[row] ? Qt::Checked
                                                                                   : Qt::Unchecked);
        grid_->setItem(row, 0, item);
    }
    grid_->setMinimumSize(410, 320);
    box->addWidget(grid_);
    box->addWidget(okCancel(this, QStringLiteral("Отменить")));
}

// The result has one entry per row in the order of the constructor's labels, so index n answers
// for label n.
std::vector<bool> CColumnsDlg::checked() const {
    std::vector<bool> states;
    for (int row = 0; row < grid_->rowCount(); ++row)
        states.push_back(grid_->item(row, 0)->checkState() == Qt::Checked);
    return states;
}

CCellFormatSheet::CCellFormatSheet(QWidget* parent, const CellFormat& start)
    : QDialog(parent), family_(new QFontComboBox(this)), size_(new QSpinBox(this)),
      bold_(new QCheckBox(QStringLiteral("Полужирный"), this)),
      italic_(new QCheckBox(QStringLiteral("Курсив"), this)), horizontal_(new QComboBox(this)) {
    setObjectName(QStringLiteral("CCellFormatSheet"));
    setWindowTitle(QStringLiteral("Ячейки"));
    auto* pages = new QTabWidget(this);
    auto* fontPage = new QWidget(pages);
    auto* fontForm = new QFormLayout(fontPage);
    family_->setCurrentFont(start.font);
    size_->setRange(4, 72);
    // pointSize() is -1 for a font set in pixels, and such a font starts at 9. The range is set
    // first because the spin box holds values to it: a start size of 80 is shown, and later
    // returned, as 72.
    size_->setValue(start.font.pointSize() > 0 ? start.font.pointSize() : 9);
    bold_->setChecked(start.font.bold());
    italic_->setChecked(start.font.italic());
    fontForm->addRow(QStringLiteral("Шрифт"), family_);
    fontForm->addRow(QStringLiteral("Размер"), size_);
    fontForm->addRow(bold_);
    fontForm->addRow(italic_);
    pages->addTab(fontPage, QStringLiteral("Шрифт"));
    auto* paragraphPage = new QWidget(pages);
    auto* paragraphForm = new QFormLayout(paragraphPage);
    // Each entry carries its alignment flag as data, so format() can read the flag back without
    // depending on the order of the entries.
    horizontal_->addItem(QStringLiteral("По левому краю"), int(Qt::AlignLeft));
    horizontal_->addItem(QStringLiteral("По центру"), int(Qt::AlignHCenter));
    horizontal_->addItem(QStringLiteral("По правому краю"), int(Qt::AlignRight));
    // The mask drops the vertical part, so AlignRight | AlignVCenter finds the entry for
    // AlignRight. A value with no entry, such as justified text, gives -1 and falls back to the
    // first one, left.
    const int at = horizontal_->findData(int(start.alignment & Qt::AlignHorizontal_Mask));
    horizontal_->setCurrentIndex(at < 0 ? 0 : at);
    paragraphForm->addRow(QStringLiteral("По горизонтали"), horizontal_);
    pages->addTab(paragraphPage, QStringLiteral("Выравнивание"));
    auto* box = new QVBoxLayout(this);
    box->addWidget(pages);
    box->addWidget(okCancel(this, QStringLiteral("Отмена")));
}

CellFormat CCellFormatSheet::format() const {
    CellFormat chosen;
    // The family comes from the font box; size, bold and italic are then overwritten from their
    // own controls, which therefore decide.
    chosen.font = family_->currentFont();
    chosen.font.setPointSize(size_->value());
    chosen.font.setBold(bold_->isChecked());
    chosen.font.setItalic(italic_->isChecked());
    // The page offers only the horizontal choice, so the result is vertically centred whatever the
    // start format held.
    chosen.alignment = Qt::Alignment(horizontal_->currentData().toInt()) | Qt::AlignVCenter;
    return chosen;
}

// The three texts are edited and returned as they are; "$f" is not replaced here, so the caller
// has to put the title in.
CHeaderFooterDlg::CHeaderFooterDlg(QWidget* parent, const QString& left, const QString& right,
                                   const QString& footer)
    : QDialog(parent), left_(new QLineEdit(left, this)), right_(new QLineEdit(right, this)),
      footer_(new QLineEdit(footer, this)),
      asDefault_(new QCheckBox(QStringLiteral("Сохранить как значения по умолчанию"), this)) {
    setWindowTitle(QStringLiteral("Заголовок"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Слева вверху"), left_);
    form->addRow(QStringLiteral("Справа вверху"), right_);
    form->addRow(QStringLiteral("Внизу ($f - заголовок окна)"), footer_);
    form->addRow(asDefault_);
    form->addRow(okCancel(this, QStringLiteral("Отмена")));
}

// Only reports the tick. The dialog stores nothing itself, so saving the defaults is up to the
// caller.
bool CHeaderFooterDlg::saveAsDefault() const {
    return asDefault_->isChecked();
}

QString CHeaderFooterDlg::left() const {
    return left_->text();
}
QString CHeaderFooterDlg::right() const {
    return right_->text();
}
QString CHeaderFooterDlg::footer() const {
    return footer_->text();
}

} // namespace pelta::results
