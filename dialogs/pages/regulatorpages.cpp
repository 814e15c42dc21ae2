/*
 * Builds the main pages of three regulators on one base, CRegulatorPage. A page's Declaration
 * gives its table, grid rows and list numbers; the constructor passes it to the base along with
 * the same kLists, and FillLists fills the drop-downs at those numbers. The numbers are thus the
 * one link between a combo row and its choices. Cell actions arrive at OnCellAction, where the
 * pressure page takes the two for its resistance limits and leaves the others to the base class.
 */
#include "dialogs/pages/regulatorpages.h"

#include <optional>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/generic/fielddialogs.h"

namespace pelta::dialogs {

namespace {

// Rows with this editor give no lists (-1, -1) and end with the action code that OnCellAction is
// to receive.
constexpr int kCallEdit = EditorCallFirst;

PageDeclaration regulatorPage(const char* table, int title, const RegulatorLists& lists) {
    PageDeclaration page;
    page.table = table;
    page.firstNode = true;
    page.secondNode = true;
    page.connectionNode = true;
    page.listCount = lists.count;
    page.pipeSignTitle = title;
    page.pipeSignCodes = lists.pipeSignCodes;
    page.pipeSignTexts = lists.pipeSignTexts;
    return page;
}

// Codes come before texts, and the numbers need not rise: the flow regulator passes 5 and 4 for
// its state, so take them from the named members.
DeclaredRow comboRow(const char* field, int codes, int texts) {
    return {field, EditorCombo, codes, texts};
}

} // namespace

// CRegulatorPage

CRegulatorPage::CRegulatorPage(CDatabaseSet* databases, int& key, PageDeclaration declaration,
                               RegulatorLists lists, const char* catalogue, QWidget* parent)
    : CCataloguePage(databases, key, std::move(declaration), parent), lists_(lists) {
    bindPicker(catalogue, lists_.catalogueCodes, lists_.catalogueTexts);
}

// A pair numbered -1 is skipped, as for the flow regulator, which has no pipe or scheme rows.
// State and periods are filled without that test.
void CRegulatorPage::FillLists(ComboLists& lists) {
    if (lists_.pipeCodes >= 0)
        fillSupplyReturnCombo(lists_.pipeCodes, lists_.pipeTexts, &lists);
    if (lists_.schemeCodes >= 0)
        FillComboFromTable(lists_.schemeCodes, lists_.schemeTexts, SchemeDatabase, "Расчетная схема",
                           "kod_rs", "kod_rs", &lists);
    // fillComboList takes the text list before the code list, the reverse of FillComboFromTable.
    // The values pair up by position, so "*" is stored for "Закрыт".
    fillComboList(&lists, lists_.stateTexts, lists_.stateCodes, {"Открыт", "Закрыт", "Неактивен"},
                  {" ", "*", "Н"});
    const std::vector<std::string> periods(std::begin(kWorkingPeriods), std::end(kWorkingPeriods));
    fillComboList(&lists, lists_.periodTexts, lists_.periodCodes, periods, periods);
    CCataloguePage::FillLists(lists);
}

// CMainDlg_PRESSREG

const RegulatorLists CMainDlg_PRESSREG::kLists = {18, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// typ, kv and otn_kv share action 1, which goes to the base class; min_sm and max_sm have codes of
// their own so that OnCellAction can tell which limit to store.
PageDeclaration CMainDlg_PRESSREG::Declaration() {
    PageDeclaration page = regulatorPage("Регулятор давления", StringPressureRegulator, kLists);
    page.rows = {
        comboRow("sost", kLists.stateCodes, kLists.stateTexts),
        comboRow("uzu_k", kLists.schemeCodes, kLists.schemeTexts),
        {"uzu", EditorNumber},
        comboRow("przu", kLists.pipeCodes, kLists.pipeTexts),
        {"h_uzu", EditorNumber},
        {"delta", EditorNumber},
        {"typ", EditorAction, -1, -1, 1},
        {"kv", kCallEdit, -1, -1, 1},
        {"otn_kv", kCallEdit, -1, -1, 1},
        {"min_sm", kCallEdit, -1, -1, kMinResistanceAction},
        {"max_sm", kCallEdit, -1, -1, kMaxResistanceAction},
        {"g_tep_poteri", EditorNumber},
        comboRow("pr_raboti", kLists.periodCodes, kLists.periodTexts),
    };
    return page;
}

CMainDlg_PRESSREG::CMainDlg_PRESSREG(CDatabaseSet* databases, int& key, QWidget* parent)
    : CRegulatorPage(databases, key, Declaration(), kLists, "DC_", parent) {
    setObjectName(QStringLiteral("CMainDlg_PRESSREG"));
}

// Returns 1 for its two actions whatever ChooseResistance reports, so a cancelled dialog is not
// passed on to the base class as an unhandled action.
int CMainDlg_PRESSREG::OnCellAction(int code, int actionCode) {
    if (code == kCellActionCode && actionCode == kMinResistanceAction) {
        ChooseResistance("min_sm");
        return 1;
    }
    if (code == kCellActionCode && actionCode == kMaxResistanceAction) {
        ChooseResistance("max_sm");
        return 1;
    }
    return CRegulatorPage::OnCellAction(code, actionCode);
}

bool CMainDlg_PRESSREG::ChooseResistance(const std::string& field) {
    // A window that may not edit opens no dialog.
    if (exportSession().isEdit == 0)
        return false;
    const std::optional<std::string> resistance = generic::sectionCalculators().hydraulicResistance(
        grid()->GetTextByName(field, valueColumn()), nullptr);
    // An empty result ends here before any write. The table is written before the grid, and a
    // refused write leaves the cell as it was, so the page does not show a limit the row lacks.
    if (!resistance ||
        !UpdateFieldByKey(*resistance, pageDatabase, tableName, field, keyFieldName, recordText()))
        return false;
    grid()->SetTextByName(field, valueColumn(), *resistance);
    return true;
}

// CMainDlg_RASHREG

const RegulatorLists CMainDlg_RASHREG::kLists = {12, -1, -1, -1, -1, 5, 4, 6, 7, 0, 1, 8, 9};

PageDeclaration CMainDlg_RASHREG::Declaration() {
    PageDeclaration page = regulatorPage("Регулятор расхода", StringFlowRegulator, kLists);
    page.rows = {
        comboRow("sost", kLists.stateCodes, kLists.stateTexts),
        {"q_zad", EditorNumber},
        {"delta", EditorNumber},
        {"typ", EditorAction, -1, -1, 1},
        {"kv", kCallEdit, -1, -1, 1},
        {"otn_kv", kCallEdit, -1, -1, 1},
        {"min_sm", EditorNumber},
        {"max_sm", EditorNumber},
        {"g_tep_poteri", EditorNumber},
        comboRow("pr_raboti", kLists.periodCodes, kLists.periodTexts),
    };
    return page;
}

CMainDlg_RASHREG::CMainDlg_RASHREG(CDatabaseSet* databases, int& key, QWidget* parent)
    : CRegulatorPage(databases, key, Declaration(), kLists, "RC_", parent) {
    setObjectName(QStringLiteral("CMainDlg_RASHREG"));
}

// CMainDlg_REGPEREP

// The working periods have two lists of their own after the pipe-sign pair.
const RegulatorLists CMainDlg_REGPEREP::kLists = {12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The pairs take up lists 0 to 11, which the count of 12 just covers, so one more pair needs a
// higher count. kod_impulsa and pr_impulsa are filled like uzu_k and przu of the pressure page.
PageDeclaration CMainDlg_REGPEREP::Declaration() {
    PageDeclaration page = regulatorPage("Регулятор перепада давления", StringDiffPressureRegulator, kLists);
    page.rows = {
        comboRow("sost", kLists.stateCodes, kLists.stateTexts),
        comboRow("kod_impulsa", kLists.schemeCodes, kLists.schemeTexts),
        {"uzel_impulsa", EditorNumber},
        comboRow("pr_impulsa", kLists.pipeCodes, kLists.pipeTexts),
        {"h_regul", EditorNumber},
        {"delta", EditorNumber},
        {"kv", kCallEdit, -1, -1, 1},
        {"otn_kv", kCallEdit, -1, -1, 1},
        {"p_max", EditorNumber},
        {"typ", EditorAction, -1, -1, 1},
        {"g_tep_poteri", EditorNumber},
        comboRow("pr_raboti", kLists.periodCodes, kLists.periodTexts),
    };
    return page;
}

CMainDlg_REGPEREP::CMainDlg_REGPEREP(CDatabaseSet* databases, int& key, QWidget* parent)
    : CRegulatorPage(databases, key, Declaration(), kLists, "RP_", parent) {
    setObjectName(QStringLiteral("CMainDlg_REGPEREP"));
}

} // namespace pelta::dialogs
