/*
 * Describes the page as data for CDeclaredPage and overrides the hooks where the node differs from
 * a plain row. Values read pass through OnFieldRead, edits through OnFieldEdited, and entering the
 * node type cell leads through OnGridAction to ChooseNodeType. In each of these the row holds the
 * code while the cell shows the text from the matching list pair, so FillLists has to fill both
 * lists of a pair.
 */
#include "dialogs/pages/nodemainpage.h"

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/pickers.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kNodeTypes = "A4_Типы узлов";
constexpr const char* kNodeTypeField = "name_typ";

} // namespace

PageDeclaration CMainDlg_USEL::Declaration() {
    PageDeclaration page;
    page.table = "Узел";
    page.firstNode = true;
    page.connectionNode = true;
    page.listCount = 11;
    page.windowTitle = StringUnloadedNode;
    // Combo rows name their code list and text list. The node type row has -1 for both and carries
    // an action code instead, since its value comes from the picker.
    page.rows = {
        {"kod", EditorCombo, kSchemeCodes, kSchemeTexts},
        {"uzel", EditorNumber},
        {"pr", EditorCombo, kPipeCodes, kPipeTexts},
        {"h", EditorSignedNumber},
        {"geodz", EditorSignedNumber},
        {kNodeTypeField, EditorAction, -1, -1, kNodeTypeAction},
        {"street", EditorCombo, kStreetCodes, kStreetTexts},
        {"home_numer", EditorNumber},
        {"home_korpus", EditorNumber},
        {"pP_fact", EditorNumber},
        {"pO_fact", EditorNumber},
    };
    return page;
}

CMainDlg_USEL::CMainDlg_USEL(CDatabaseSet* databases, int& key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent), databases_(databases) {
    setObjectName(QStringLiteral("CMainDlg_USEL"));
}

void CMainDlg_USEL::FillLists(ComboLists& lists) {
    fillCommonSupplyReturnCombo(kPipeCodes, kPipeTexts, &lists);
    FillComboFromTable(kSchemeCodes, kSchemeTexts, SchemeDatabase, "Расчетная схема", "kod_rs", "kod_rs",
                       &lists);
    // This pair turns a stored name_typ into the short name krat_name; OnFieldRead and
    // ChooseNodeType both look it up.
    FillComboFromTable(kTypeCodes, kTypeTexts, AuxiliaryDatabase, kNodeTypes, "krat_name", kNodeTypeField,
                       &lists);
    FillComboFromTable(kStreetCodes, kStreetTexts, ReferenceDatabase, "09_Список улиц", "street", "street",
                       &lists);
}

void CMainDlg_USEL::OnFieldRead(const std::string& field, std::string& value) {
    if (field == kNodeTypeField)
        combo()->MapListValue(kTypeTexts, kTypeCodes, value);
}

bool CMainDlg_USEL::OnFieldEdited(const GridCellInfo& cell) {
    // True leaves the edit of any other field to the caller; a key field is dealt with completely
    // below.
    if (!isNodeKeyField(cell.fieldName))
        return true;
    if (StoreField(cell.text, cell.fieldName)) {
        // The code in cell.text is what gets stored. For pr a copy is mapped to its text, so the
        // cell does not end up showing the bare code.
        std::string shown = cell.text;
        if (cell.fieldName == libraryString(StringPr))
            combo()->MapListValue(kPipeTexts, kPipeCodes, shown);
        grid()->SetCellText(cell.row, cell.column, shown);
    }
    // The title follows the key as stored, also when the store failed.
    RetitleWindow(StringUnloadedNode);
    // False even when the store failed, so the caller does not take the key edit as one still to
    // be handled.
    return false;
}

void CMainDlg_USEL::OnGridAction(CEditGrid& grid, int kind, int actionCode) {
    if (kind != EditorAction) {
        CDeclaredPage::OnGridAction(grid, kind, actionCode);
        return;
    }
    // An action cell with any other code is ignored, not passed to the base class.
    if (actionCode == kNodeTypeAction)
        ChooseNodeType();
}

void CMainDlg_USEL::ChooseNodeType() {
    std::string current;
    if (!ReadTextField(current, kNodeTypeField))
        return;
    // A flat list read by position, so the order of the strings matters; the current type is the
    // fourth. The picker gets its address, so it must outlive the picker.
    std::vector<std::string> request = {"Типы узлов",   kNodeTypes,
                                        kNodeTypeField, current,
                                        "typ",          "         Типы узлов        ",
                                        "krat_name",    "Краткое наименование"};
    CFromInfo picker(databases_, AuxiliaryDatabase, &request, kNodeTypePicker,
                     HelpSource{AuxiliaryHelpDatabase, "Help_A4_Типы узлов"}, this);
    if (picker.exec() != QDialog::Accepted)
        return;
    std::string chosen = picker.resultKey();
    // Store before mapping: the row needs the full name_typ, and the next step overwrites `chosen`
    // with the short name.
    if (!StoreField(chosen, kNodeTypeField))
        return;
    combo()->MapListValue(kTypeTexts, kTypeCodes, chosen);
    grid()->SetTextByName(kNodeTypeField, valueColumn(), chosen);
}

} // namespace pelta::dialogs
