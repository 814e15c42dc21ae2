/*
 * Lets the user build the list of local resistances installed on one pipe section and returns the
 * sum of their coefficients as text. The owner supplies the section's two node keys, which select
 * the records to read or change. Installing, changing and removing all end in LoadCatalogue, which
 * refills both grids and the sum, so the screen follows the database. Entering a grid clears the
 * current row of the other one and decides which buttons are enabled and where help looks. OK
 * hands back the sum as displayed.
 */
#include "dialogs/equipment/localresistancedialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/equipment/resistancecountdialog.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/generic/fielddialogs.h"

namespace pelta::dialogs {

namespace {

constexpr int kAlign = 4;
// 1440 twips make an inch, so this is about 3.3 inches.
constexpr int kNameColumnWidth = 4800; // twips
constexpr const char* kResistanceHeading = "Местные сопротивления трубопроводов";

// Returns the grid and hands its drop-down back through the reference, so one call fills two
// members. The object names are built from the control ids.
CEditGrid* makeGrid(QWidget* owner, int id, CComboWindow*& dropDown, int dropDownId, GridPage* page) {
    auto* grid = new CEditGrid(owner);
    grid->setObjectName(controlName(id));
    grid->setPage(page);
    dropDown = new CComboWindow(owner);
    dropDown->setObjectName(controlName(dropDownId));
    dropDown->stowAway();
    return grid;
}

} // namespace

CUTP_MSoprot::CUTP_MSoprot(CDatabaseSet* databases, CPageDialog* owner, QWidget* parent)
    : CDaoDialog(databases, kTemplate, parent), owner_(owner) {
    setObjectName(QStringLiteral("CUTP_MSoprot"));
    setWindowTitle(QStringLiteral("Сумма коэффициентов местных сопротивлений"));
    auto* layout = new QVBoxLayout(this);
    auto* reference = new QGroupBox(QStringLiteral("Местные сопротивления"), this);
    auto* referenceLayout = new QVBoxLayout(reference);
    catalogue_ = makeGrid(this, kCatalogue, catalogueDropDown_, kCatalogueDropDown, this);
    referenceLayout->addWidget(catalogue_);
    layout->addWidget(reference, 3);
    auto* middle = new QHBoxLayout;
    install_ = new CCoolButton(QStringLiteral("Установить"), this);
    install_->setObjectName(controlName(kInstall));
    remove_ = new CCoolButton(QStringLiteral("Удалить"), this);
    remove_->setObjectName(controlName(kRemove));
    middle->addWidget(install_);
    middle->addWidget(remove_);
    middle->addStretch();
    layout->addLayout(middle);
    auto* installedGroup = new QGroupBox(QStringLiteral("Установленные местные сопротивления"), this);
    auto* installedLayout = new QVBoxLayout(installedGroup);
    installed_ = makeGrid(this, kInstalled, installedDropDown_, kInstalledDropDown, this);
    installedLayout->addWidget(installed_);
    layout->addWidget(installedGroup, 2);
    auto* sumLine = new QHBoxLayout;
    sumLine->addWidget(new QLabel(QStringLiteral("Сумма коэффициентов местных сопротивлений"), this));
    sum_ = new QLineEdit(this);
    sum_->setObjectName(controlName(kSum));
    sum_->setReadOnly(true);
    sumLine->addWidget(sum_);
    layout->addLayout(sumLine);
    auto* buttons = new QHBoxLayout;
    help_ = new CCoolButton(QStringLiteral("Помощь"), this);
    help_->setObjectName(controlName(kHelp));
    auto* ok = new CCoolButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new CCoolButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(help_);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(install_, &QPushButton::clicked, this, &CUTP_MSoprot::OnInstall);
    connect(remove_, &QPushButton::clicked, this, &CUTP_MSoprot::OnRemove);
    connect(help_, &QPushButton::clicked, this, &CUTP_MSoprot::OnHelp);
    connect(ok, &QPushButton::clicked, this, &CUTP_MSoprot::accept);
    // Cancel does not pass through accept, so result_ is not filled on this way out.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Start-up.
    catalogue_->SetupGrid(4, 1, catalogueDropDown_, &strovaApp().gridColours(), 2, nullptr);
    catalogue_->SetRowSelectMode(true);
    installed_->SetupGrid(5, 1, installedDropDown_, &strovaApp().gridColours(), 2, nullptr);
    installed_->SetRowSelectMode(true);
    writeHeadings();
    // The grids, both buttons and the sum field must exist by now, since loading writes to them.
    // It also has to precede the column fitting below, which should see the loaded texts.
    LoadCatalogue();
    // The long name heading would push the numbers out of sight.
    for (CEditGrid* grid : {catalogue_, installed_}) {
        grid->AutoFitColumns();
        // Only a wider column is cut: a fitted 7000 becomes 4800, while 3000 stays.
        grid->SetColWidth(1, std::min(grid->ColWidth(1), kNameColumnWidth));
    }
    // Help stays off until OnGridEnter records a grid and column for it.
    help_->setEnabled(false);
    applyCoolLook(*this);
    strovaApp().pageCtlColor(*this);
    resize(900, 600);
}

// Row 0 holds the headings and, beside them, the database field names that OnHelp uses as search
// keys. In the installed grid only column 1 gets such a name, which is why OnGridEnter enables
// help there for that column alone.
void CUTP_MSoprot::writeHeadings() {
    const std::string number = libraryString(StringNumberHeader);
    const char* catalogueHeadings[] = {kResistanceHeading, "Сопротивление(min)", "Сопротивление(max)"};
    const char* catalogueFields[] = {"Name_Rm", "mestnoe_min", "mestnoe_max"};
    catalogue_->SetColumnHeader(0, number);
    for (int column = 1; column < 4; ++column) {
        catalogue_->SetColumnHeader(column, catalogueHeadings[column - 1]);
        catalogue_->SetCellFieldName(column, 0, catalogueFields[column - 1]);
    }
    const char* installedHeadings[] = {kResistanceHeading, " Сопротивление ", "  Кол-во  ", "   Итог   "};
    installed_->SetColumnHeader(0, number);
    for (int column = 1; column < 5; ++column)
        installed_->SetColumnHeader(column, installedHeadings[column - 1]);
    installed_->SetCellFieldName(1, 0, "Name_Rm");
}

// Asks the owner again on each call instead of keeping the keys, so every read, install and
// removal uses the owner's present answer. Without an owner both nodes stay as
// default-constructed.
SectionNodes CUTP_MSoprot::nodes() {
    // Failed reads leave empty texts, as the owner gives them.
    SectionNodes section;
    if (owner_) {
        owner_->GetNode1Key(section.first.kod, section.first.uzel, section.first.pr);
        owner_->GetNode2Key(section.second.kod, section.second.uzel, section.second.pr);
    }
    return section;
}

// Converts the view's row, counted from 0 below the headings, to the numbering of SetCell and
// GetCellText, where row 0 is the heading. With nothing current, -1 becomes 0, which OnInstall and
// OnRemove turn away.
int CUTP_MSoprot::currentRow(const CEditGrid& grid) {
    return grid.currentRow() + 1;
}

// No view index stands for the heading row, so it is expressed by having no current cell;
// currentRow then yields 0.
void CUTP_MSoprot::makeHeadingCurrent(CEditGrid& grid) {
    grid.setCurrentIndex(QModelIndex());
    grid.clearSelection();
}

void CUTP_MSoprot::LoadInstalled() {
    std::vector<InstalledResistance> rows;
    const SectionNodes section = nodes();
    // A failed read leaves the heading row only.
    readInstalledResistances(*this, section, rows);
    // One row more than the records, for the headings: three resistances give size 4, with data in
    // rows 1 to 3.
    installed_->SetSize(5, static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const std::string* texts[] = {&rows[i].name, &rows[i].coefficient, &rows[i].count, &rows[i].sum};
        installed_->SetCell(0, row, intToText(row), kAlign);
        for (int column = 1; column < 5; ++column)
            installed_->SetCell(column, row, *texts[column - 1], column == 1 ? 0 : kAlign);
        // Cells are not edited in place; an installed value is changed through OnGridOpen and the
        // dialog it leads to.
        for (int column = 0; column < 5; ++column)
            installed_->SetCellEditor(column, row, EditorNone);
    }
}

// Refills both grids, the catalogue showing just those reference entries that are not installed.
// The installed grid must be loaded first because its name column serves as the filter. If the
// reference cannot be read or is empty, the catalogue keeps the rows it had.
void CUTP_MSoprot::LoadCatalogue() {
    LoadInstalled();
    std::vector<ReferenceResistance> reference;
    if (readReferenceResistances(*this, reference) && !reference.empty()) {
        // Points into `reference`, which must stay unchanged until the rows below are written.
        std::vector<const ReferenceResistance*> free;
        for (const ReferenceResistance& resistance : reference) {
            bool installed = false;
            // The exact name is the identity here, and row 0 is skipped as the heading. With 10
            // reference entries, 3 of them installed, 7 remain and the grid gets size 8.
            for (int row = 1; row < installed_->Rows() && !installed; ++row)
                installed = installed_->GetCellText(row, 1) == resistance.name;
            if (!installed)
                free.push_back(&resistance);
        }
        catalogue_->SetSize(4, static_cast<int>(free.size()) + 1);
        for (std::size_t i = 0; i < free.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            catalogue_->SetCell(0, row, intToText(row), kAlign);
            catalogue_->SetCell(1, row, free[i]->name, 0);
            catalogue_->SetCell(2, row, free[i]->minimum, kAlign);
            catalogue_->SetCell(3, row, free[i]->maximum, kAlign);
            for (int column = 0; column < 4; ++column)
                catalogue_->SetCellEditor(column, row, EditorNone);
        }
    }
    // SetSize forgets the headings.
    writeHeadings();
    makeHeadingCurrent(*catalogue_);
    makeHeadingCurrent(*installed_);
    // No row is current after a reload, so neither button has anything to act on until a grid is
    // entered again.
    install_->setEnabled(false);
    remove_->setEnabled(false);
    // The sum comes from the stored records, not from the grid's texts, and this displayed text is
    // what accept returns.
    sum_->setText(QString::fromStdString(realToDisplayText(sumInstalledResistances(*this, nodes()))));
}

// Shared by a new installation and a change of an installed entry. The nested dialog supplies
// coefficient, count and product; cancelling it or failing to store them returns false and leaves
// the lists as they are. The store happens right after that dialog is accepted, not when this one
// closes with OK.
bool CUTP_MSoprot::SetResistance(const std::string& name, const std::string& minimum,
                                 const std::string& maximum, const std::string& coefficient,
                                 const std::string& count) {
    CUTP_MSoprAdd add(name, minimum, maximum, coefficient, count, this);
    if (generic::runModal(add) != QDialog::Accepted)
        return false;
    const ResistanceInstallation installation{add.coefficient(), add.count(), add.product()};
    if (!installResistance(*this, nodes(), name, installation))
        return false;
    LoadCatalogue();
    return true;
}

void CUTP_MSoprot::OnInstall() {
    const int row = currentRow(*catalogue_);
    // Rejects the heading row, which also stands for no current row, and a row past the end.
    if (row < 1 || row >= catalogue_->Rows())
        return;
    // A new entry has no coefficient or count yet, so both are passed empty; OnGridOpen passes the
    // installed ones.
    SetResistance(catalogue_->GetCellText(row, 1), catalogue_->GetCellText(row, 2),
                  catalogue_->GetCellText(row, 3), {}, {});
}

void CUTP_MSoprot::OnRemove() {
    const int row = currentRow(*installed_);
    if (row < 1 || row >= installed_->Rows())
        return;
    // The reload offers the removed name in the catalogue again if the reference holds it. When
    // the removal fails, both grids stay untouched.
    if (removeResistance(*this, nodes(), installed_->GetCellText(row, 1)))
        LoadCatalogue();
}

void CUTP_MSoprot::OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) {
    // Dropped first, so that a grid matching neither branch leaves help without a target.
    helpGrid_ = nullptr;
    help_->setEnabled(false);
    if (&grid == catalogue_) {
        // Entering the heading row leaves both buttons as they were, since it names no resistance.
        if (cell.row > 0) {
            install_->setEnabled(true);
            remove_->setEnabled(false);
        }
        // Just one grid keeps a current row, so the enabled button and the highlighted row belong
        // together.
        makeHeadingCurrent(*installed_);
        helpGrid_ = catalogue_;
        helpColumn_ = cell.column;
        help_->setEnabled(true);
    } else if (&grid == installed_) {
        makeHeadingCurrent(*catalogue_);
        if (cell.row > 0) {
            install_->setEnabled(false);
            remove_->setEnabled(true);
        }
        helpGrid_ = installed_;
        helpColumn_ = cell.column;
        help_->setEnabled(cell.column == 1);
    }
}

// Opens an installed row for changing, with its present coefficient and count filled in. Catalogue
// rows are ignored here; they are installed through the button.
void CUTP_MSoprot::OnGridOpen(CEditGrid& grid, const GridCellInfo& cell) {
    if (&grid != installed_ || cell.row <= 0 || cell.row >= installed_->Rows())
        return;
    install_->setEnabled(false);
    remove_->setEnabled(true);
    // The texts are copied out before SetResistance, whose reload rewrites this grid.
    const std::string name = installed_->GetCellText(cell.row, 1);
    const std::string coefficient = installed_->GetCellText(cell.row, 2);
    const std::string count = installed_->GetCellText(cell.row, 3);
    // A name the reference no longer holds is changed without its range.
    const std::optional<ReferenceResistance> reference = findReferenceResistance(*this, name);
    SetResistance(name, reference ? reference->minimum : std::string(),
                  reference ? reference->maximum : std::string(), coefficient, count);
}

// Looks up help for the column last entered, using the field name kept in its heading cell. Both
// texts stay at kNoHelp when no grid was entered, the column has no field name or the lookup
// fails; otherwise both receive the same text.
void CUTP_MSoprot::OnHelp() {
    std::string first = kNoHelp;
    std::string second = kNoHelp;
    if (helpGrid_) {
        const std::string field = helpGrid_->GetCellFieldName(helpColumn_, 0);
        std::string text;
        if (!field.empty() && SelectFieldByText(text, ReferenceHelpDatabase, kReferenceResistanceHelpTable,
                                                "HelpShiftF1", "English", field)) {
            first = text;
            second = text;
        }
    }
    showHelpWindow(first, second, this);
}

void CUTP_MSoprot::accept() {
    // Taken before the base class accepts and the dialog closes, so the caller finds the result
    // ready.
    result_ = sum_->text().toStdString();
    CDaoDialog::accept();
}

} // namespace pelta::dialogs
