/*
 * Runs the pipe pages' lookups and dialogs and writes their results into the element's row. An
 * edited standard goes through OnFieldEdited to SearchStandard, which reads the catalogue, picks a
 * row and hands it to the derived page's WriteStandardPipe. Call rows arrive in OnGridAction,
 * which handles the shared codes and passes the others to OnPageAction. The grid's cells serve as
 * the working state: searches and dialogs take their inputs from the shown text, so the cells must
 * be current before a search starts.
 */
#include "dialogs/pages/pipepages.h"

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/generic/fielddialogs.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kStandardField = "standard";
constexpr const char* kRoughnessField = "scher";
constexpr const char* kRoughnessTable = "14_Шероховатость стальных труб";

// The same format the catalogue rows use, so a pipe reads alike whether it came from the search or
// from the dialog.
std::string real(double value) {
    return text::formatC("%.15g", value);
}

} // namespace

// CPipeRowsPage

CPipeRowsPage::CPipeRowsPage(CDatabaseSet* databases, int& key, PageDeclaration declaration,
                             const char* diameterField, QWidget* parent)
    : CDeclaredPage(databases, key, std::move(declaration), parent), databases_(databases),
      diameterField_(diameterField) {}

// The base runs first because the loop inspects what the grid already holds. Row 0 is left alone,
// as are rows without a field name.
void CPipeRowsPage::OnInitDialog() {
    CDeclaredPage::OnInitDialog();
    for (int row = 1; row < grid()->Rows(); ++row) {
        const std::string field = grid()->GetCellFieldName(valueColumn(), row);
        if (!field.empty() && grid()->GetCellText(row, nameColumn()).empty())
            grid()->SetCell(nameColumn(), row, field, 0);
    }
}

std::string CPipeRowsPage::cellText(const std::string& field) const {
    return grid()->GetTextByName(field, valueColumn());
}

// Works on the shown text, not on the stored field, so it follows whatever the cell displays at
// the moment.
double CPipeRowsPage::cellNumber(const std::string& field) const {
    return text::parseDouble(cellText(field));
}

// Storing comes first: a refused write returns before the cell is touched, so the grid does not
// show a value the record lacks.
bool CPipeRowsPage::StoreAndShow(const std::string& value, const std::string& field) {
    if (!StoreField(value, field))
        return false;
    grid()->SetTextByName(field, valueColumn(), value);
    return true;
}

// The page itself serves as the database worker for the catalogue read. Three ways lead on: an
// exact pipe is written at once, OK takes the nearest larger one, and Cancel leaves the choice to
// the standard-pipe dialog, whose result becomes the result of the search.
bool CPipeRowsPage::SearchStandard(const std::string& standard) {
    const double d = cellNumber(diameterField_);
    std::vector<StandardPipeRow> rows;
    if (!readStandardPipes(*this, standard, rows))
        return false;
    std::vector<double> diameters;
    for (const StandardPipeRow& row : rows)
        diameters.push_back(row.innerValue);
    const StandardPipeChoice choice = chooseStandardPipe(diameters, d);
    if (!choice.exact) {
        // The question comes before the check that a larger pipe exists, so the user can reach the
        // dialog through Cancel even when the standard has none.
        const prompt::Answer answer = prompt::prompter().messageBox(
            nearestLargerQuestion(standard, d), tableName, prompt::Buttons::OkCancel, prompt::Icon::Question,
            prompt::Answer::Cancel);
        if (answer != prompt::Answer::Ok)
            return ChooseStandardPipe();
        if (!choice.row) {
            prompt::prompter().messageBox(noLargerMessage(standard, d), tableName, prompt::Buttons::Ok,
                                          prompt::Icon::Information, prompt::Answer::Ok);
            return false;
        }
    }
    // The row is set on both paths that get here: an exact match carries its index, and an empty
    // choice has returned above.
    return WriteStandardPipe(rows[*choice.row]);
}

bool CPipeRowsPage::OnFieldEdited(const GridCellInfo& cell) {
    if (cell.fieldName != kStandardField)
        return true;
    // The page stores the standard itself, after the pipe's values, so that a
    // failure anywhere leaves the cell and the stored standard as they were.
    const std::string previous = grid()->GetCellText(cell.row, cell.column);
    // The new standard must be in its cell before the search, because the Cancel path opens a
    // dialog that reads the standard from there.
    grid()->SetCellText(cell.row, cell.column, cell.text);
    // The standard is stored only after the search succeeded; either failure restores the old
    // text.
    if (!SearchStandard(cell.text) || !StoreField(cell.text, kStandardField))
        grid()->SetCellText(cell.row, cell.column, previous);
    // False because the page has already done the storing; other fields return true above and take
    // the ordinary way.
    return false;
}

void CPipeRowsPage::OnGridAction(CEditGrid& grid, int kind, int actionCode) {
    if (kind != EditorAction) {
        CDeclaredPage::OnGridAction(grid, kind, actionCode);
        return;
    }
    // A window that may not edit opens none of the dialogs.
    if (exportSession().isEdit == 0)
        return;
    // Codes 1 and 2 mean the same on each pipe page and are served here; 3 and 4 reach the derived
    // page through the default branch.
    switch (actionCode) {
    case kStandardPipeAction:
        ChooseStandardPipe();
        break;
    case kRoughnessAction:
        ChooseRoughness();
        break;
    default:
        OnPageAction(actionCode);
        break;
    }
}

bool CPipeRowsPage::OnPageAction(int) {
    return false;
}

// The query carries the value both ways: it enters with the shown roughness and, after OK, holds
// the chosen one. The picker keeps a pointer to it, so the query is declared first and outlives
// the picker.
bool CPipeRowsPage::ChooseRoughness() {
    MinMaxQuery query;
    query.value = cellText(kRoughnessField);
    query.nameCaption = "Способ изготовления и состояние";
    query.minCaption = "Шероховатость(min)";
    query.maxCaption = "Шероховатость(max)";
    query.database = ReferenceDatabase;
    query.table = kRoughnessTable;
    query.nameField = "tip";
    query.minField = "S_min";
    query.maxField = "S_max";
    query.section = roughnessSection();
    CFromMinMax picker(databases_, CFromMinMax::kRoughnessTemplate, &query,
                       HelpSource{ReferenceHelpDatabase, std::string("Help_") + kRoughnessTable}, this);
    if (generic::runModal(picker) != QDialog::Accepted)
        return false;
    return StoreAndShow(query.value, kRoughnessField);
}

// An empty result means there is no sum to store, and the short-circuit then leaves the field
// untouched.
bool CPipeRowsPage::ChooseLocalResistances(const std::string& field) {
    const std::optional<std::string> sum = generic::sectionCalculators().localResistances(*this, this);
    return sum && StoreAndShow(*sum, field);
}

// CMainDlg_UTP

PageDeclaration CMainDlg_UTP::Declaration() {
    PageDeclaration page;
    page.table = "Участок теплопровода";
    page.firstNode = true;
    page.secondNode = true;
    page.connectionNode = true;
    page.listCount = 24;
    page.pipeSignTitle = StringPipeSection;
    page.pipeSignCodes = kPipeSignCodes;
    page.pipeSignTexts = kPipeSignCodes + 1;
    // The three size rows share one action because a standard pipe sets all of them together. The
    // standards row names a single list, as its code and its text are the same string.
    page.rows = {
        {"key_ut_p", EditorCombo, kOpenCodes, kOpenTexts},
        {"key_ut_o", EditorCombo, kOpenCodes, kOpenTexts},
        {kStandardField, EditorCombo, kStandards, kSameList},
        {"diametr_usl", EditorCallFirst, -1, -1, kStandardPipeAction},
        {"diametr", EditorCallFirst, -1, -1, kStandardPipeAction},
        {"tol", EditorCallFirst, -1, -1, kStandardPipeAction},
        {"truba", EditorNumber},
        {"dlina", EditorNumber},
        {kRoughnessField, EditorCallFirst, -1, -1, kRoughnessAction},
        {"mestnoe", EditorCallFirst, -1, -1, kLocalResistanceAction},
        {"dolja", EditorNumber},
        {"kodkvp", EditorCombo, kVariationCodes, kVariationTexts},
        {"kodkvo", EditorCombo, kVariationCodes, kVariationTexts},
        {"magistral", EditorNumber},
        {"master", EditorCombo, kMasterCodes, kMasterTexts},
        {"nach_mag", EditorCombo, kChiefCodes, kChiefTexts},
        {"sopr", EditorCallFirst, -1, -1, kResistanceAction},
        {"opc", EditorOpcItem},
    };
    return page;
}

CMainDlg_UTP::CMainDlg_UTP(CDatabaseSet* databases, int& key, QWidget* parent)
    : CPipeRowsPage(databases, key, Declaration(), "diametr", parent) {
    setObjectName(QStringLiteral("CMainDlg_UTP"));
}

// In these calls the text column precedes the code column, while the list numbers go codes first:
// the chiefs show master and store nomer.
void CMainDlg_UTP::FillLists(ComboLists& lists) {
    fillOpenClosedCombo(kOpenCodes, kOpenTexts, &lists);
    FillComboFromTable(kStandards, kStandards, StandardEquipmentDatabase, kStandardPipeTable, "stand",
                       "stand", &lists);
    FillComboFromTable(kVariationCodes, kVariationTexts, SchemeDatabase, "Коэффициенты вариации", "kodkv",
                       "kodkv", &lists);
    FillComboFromTable(kMasterCodes, kMasterTexts, ReferenceDatabase, "46_Кварталы_работы_мастеров",
                       "name_kv", "name_kv", &lists);
    FillComboFromTable(kChiefCodes, kChiefTexts, SchemeDatabase, "ПТС Начальники магистральных сетей",
                       "master", "nomer", &lists);
}

SectionValues CMainDlg_UTP::roughnessSection() const {
    // The order is length, diameter, local sum, local share, as sectionResistance expects them.
    return {cellNumber("dlina"), cellNumber("diametr"), cellNumber("mestnoe"), cellNumber("dolja")};
}

bool CMainDlg_UTP::WriteStandardPipe(const StandardPipeRow& row) {
    // The chain stops at the first refused write; the fields before it keep their new values.
    return StoreAndShow(row.inner, "diametr") && StoreAndShow(row.wall, "tol") &&
           StoreAndShow(row.nominal, "diametr_usl");
}

bool CMainDlg_UTP::ChooseStandardPipe() {
    const std::optional<generic::TubeChoice> pipe = generic::sectionCalculators().standardTube(
        databases(), cellText(kStandardField), cellText("diametr"), this);
    // A pipe without a positive inner diameter counts as no choice.
    if (!pipe || !(pipe->inner > 0))
        return false;
    // The pipe's code has no row on this page, so it is stored without being shown.
    return StoreField(std::to_string(pipe->code), "kod_truba") &&
           StoreAndShow(real(pipe->inner), "diametr") && StoreAndShow(real(pipe->wall), "tol") &&
           StoreAndShow(real(pipe->nominal), "diametr_usl");
}

bool CMainDlg_UTP::ChooseResistance() {
    const std::optional<std::string> resistance =
        generic::sectionCalculators().hydraulicResistance(cellText("sopr"), this);
    return resistance && StoreAndShow(*resistance, "sopr");
}

// The result says whether the code was recognised, not whether the dialog stored anything: a
// cancelled dialog still returns true.
bool CMainDlg_UTP::OnPageAction(int actionCode) {
    switch (actionCode) {
    case kLocalResistanceAction:
        ChooseLocalResistances("mestnoe");
        return true;
    case kResistanceAction:
        ChooseResistance();
        return true;
    default:
        return false;
    }
}

} // namespace pelta::dialogs
