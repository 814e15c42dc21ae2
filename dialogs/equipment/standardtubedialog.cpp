/*
 * Lists the pipes of one standard in a grid and hands back the dimensions of the chosen row. The
 * constructor only builds the controls; the rows are read when the dialog is first shown, and
 * accept copies the current row into the result members. Grid row n belongs to rows_[n - 1], since
 * row 0 is the heading, and filling and choosing both rely on this. The inner-diameter calculator
 * is a separate dialog whose answer is only displayed and does not select a pipe.
 */
#include "dialogs/equipment/standardtubedialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/equipment/diameterdialog.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/generic/fielddialogs.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr int kColumns = 5;
constexpr int kAlign = 4;
// One heading for each column after the row number. FillTable writes the texts and accept reads
// them in this same order, so the three must change together.
constexpr const char* kHeadings[] = {"Диаметр условный", "Диаметр внешний", "Диаметр внутренний",
                                     "Толщина стенки"};

} // namespace

CUTP_Tube_Sandard::CUTP_Tube_Sandard(CDatabaseSet* databases, std::string standard, std::string innerText,
                                     QWidget* parent)
    : CDaoDialog(databases, kTemplate, parent), standard_(std::move(standard)),
      innerText_(std::move(innerText)),
      diameterDialog_(std::make_unique<CUTP_diam_rasch>(databases, nullptr)) {
    setObjectName(QStringLiteral("CUTP_Tube_Sandard"));
    setWindowTitle(QStringLiteral("Стандарт труб : "));
    auto* layout = new QVBoxLayout(this);
    grid_ = new CEditGrid(this);
    grid_->setObjectName(controlName(kGrid));
    grid_->setPage(this);
    combo_ = new CComboWindow(this);
    combo_->setObjectName(controlName(kDropDown));
    combo_->stowAway();
    layout->addWidget(grid_, 1);
    auto* calculation = new QHBoxLayout;
    calculate_ = new CCoolButton(QStringLiteral("Расчет внутреннего диаметра"), this);
    calculate_->setObjectName(controlName(kCalculate));
    auto* group = new QGroupBox(QStringLiteral("Внутренний диаметр"), this);
    auto* groupLayout = new QHBoxLayout(group);
    calculated_ = new QLineEdit(group);
    calculated_->setObjectName(controlName(kCalculated));
    calculated_->setReadOnly(true);
    groupLayout->addWidget(calculated_);
    calculation->addWidget(calculate_);
    calculation->addWidget(group);
    layout->addLayout(calculation);
    ok_ = static_cast<CCoolButton*>(
        addOkCancelButtons(*this, *layout, QStringLiteral("OK"), QStringLiteral("Отмена")));
    connect(calculate_, &QPushButton::clicked, this, &CUTP_Tube_Sandard::OnCalculate);
    applyCoolLook(*this);
    strovaApp().pageCtlColor(*this);
    resize(960, 420);
}

CUTP_Tube_Sandard::~CUTP_Tube_Sandard() {
    // The calculator goes first.
    diameterDialog_.reset();
}

void CUTP_Tube_Sandard::showEvent(QShowEvent* event) {
    start();
    CDaoDialog::showEvent(event);
}

void CUTP_Tube_Sandard::start() {
    // Qt sends a show event each time the dialog appears. The flag keeps a second one from reading
    // the rows again and resetting the selection and OK.
    if (started_)
        return;
    started_ = true;
    setWindowTitle(QStringLiteral("Стандарт труб : ") + QString::fromStdString(standard_));
    grid_->SetupGrid(kColumns, 5, combo_, &strovaApp().gridColours(), 2, nullptr);
    grid_->SetRowSelectMode(true);
    FillTable();
    grid_->SetColumnHeader(0, libraryString(StringNumberHeader));
    for (int column = 1; column < kColumns; ++column)
        grid_->SetColumnHeader(column, kHeadings[column - 1]);
    // Comes after the rows and headings are written, so that the widths can take both into
    // account.
    grid_->AutoFitColumns();
    // Switched off before the search, so OK starts enabled only when a row matches the caller's
    // diameter.
    ok_->setEnabled(false);
    for (int row = 1; row < grid_->Rows(); ++row)
        if (grid_->GetCellText(row, 3) == innerText_) {
            // GetCellText counts the heading as row 0 but setCurrentCell does not, so grid row 3
            // is selected as 2.
            grid_->setCurrentCell(row - 1, 1);
            grid_->selectRow(row - 1);
            ok_->setEnabled(true);
            break;
        }
}

void CUTP_Tube_Sandard::FillTable() {
    CloseRecordset();
    rows_.clear();
    // The standard is a bound value; nothing read leaves the grid as prepared.
    if (!readStandardPipes(*this, standard_, rows_) || rows_.empty()) {
        rows_.clear();
        ReleaseDatabase();
        return;
    }
    // The rows are already held as texts in rows_, so the database is not needed while the grid is
    // filled.
    ReleaseDatabase();
    // One row more than there are pipes, for the heading.
    grid_->SetSize(kColumns, static_cast<int>(rows_.size()) + 1);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const StandardPipeRow& pipe = rows_[i];
        const std::string* texts[] = {&pipe.nominal, &pipe.outer, &pipe.inner, &pipe.wall};
        grid_->SetCell(0, row, intToText(row), kAlign);
        // The pipe's code travels unseen as the field name of the number cell; accept reads it
        // back from there.
        grid_->SetCellFieldName(0, row, pipe.code);
        for (int column = 1; column < kColumns; ++column)
            grid_->SetCell(column, row, *texts[column - 1], kAlign);
        for (int column = 0; column < kColumns; ++column)
            grid_->SetCellEditor(column, row, EditorNone);
    }
}

void CUTP_Tube_Sandard::OnGridEnter(CEditGrid&, const GridCellInfo& cell) {
    // Row 0 is the heading, which cannot be chosen.
    ok_->setEnabled(cell.row > 0);
}

void CUTP_Tube_Sandard::OnCalculate() {
    if (generic::runModal(*diameterDialog_) == QDialog::Accepted)
        calculated_->setText(QString::fromStdString(realToDisplayText(diameterDialog_->diameter())));
    else
        calculated_->clear();
}

void CUTP_Tube_Sandard::accept() {
    // currentRow is -1 when no cell is current; adding 1 makes that 0, the heading, which takes
    // the branch without a choice. Otherwise the sum is the row number that GetCellText expects.
    const int row = grid_->currentRow() + 1;
    if (row >= 1 && row < grid_->Rows()) {
        const auto number = [&](int column) { return text::parseDouble(grid_->GetCellText(row, column)); };
        nominal_ = number(1);
        outer_ = number(2);
        inner_ = number(3);
        wall_ = number(4);
        code_ = text::parseLong(grid_->GetCellFieldName(0, row));
        // The grid can have more rows than were read, because an empty result leaves it as
        // prepared; such a row has no entry to copy.
        if (static_cast<std::size_t>(row) <= rows_.size())
            chosen_ = rows_[static_cast<std::size_t>(row) - 1];
        else
            chosen_.reset();
    } else {
        // Not above 0, which is how standardTube recognises that no pipe was chosen although the
        // dialog was accepted.
        inner_ = -1.0;
        chosen_.reset();
    }
    CDaoDialog::accept();
}

} // namespace pelta::dialogs
