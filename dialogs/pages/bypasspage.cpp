/*
 * Sets up the main page of a bypass and keeps its grid in line with the control mode.
 * Declaration() gives the base page the rows and list numbers, FillLists() loads those lists, and
 * the mode field, whether read or edited, goes through SetControlMode(), which enables one group
 * of rows and locks the other. The remaining overrides tell the shared pipe code which of the
 * bypass's fields hold length, diameter and local resistances.
 */
#include "dialogs/pages/bypasspage.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/generic/fielddialogs.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kModeField = "uzu_pr";
// FillLists() pairs this code with "Расход" and SetControlMode() tests for it, so both must use
// the same constant.
constexpr const char* kFlowMode = "0";
constexpr const char* kHeadRows[] = {"uzu_k", "uzu", "przu", "h", "delta_h"};
constexpr const char* kFlowRows[] = {"q", "delta_q"};

} // namespace

// Static because the constructor passes the result to its base class, before this object exists.
PageDeclaration CManDlg_BAYPAS::Declaration() {
    PageDeclaration page;
    page.table = "Байпас";
    page.firstNode = true;
    page.secondNode = true;
    page.listCount = 18;
    page.pipeSignTitle = StringBypass;
    page.pipeSignCodes = kPipeSignCodes;
    page.pipeSignTexts = kPipeSignCodes + 1;
    page.windowTitle = StringBypass;
    page.rows = {
        {"sost", EditorCombo, kStateCodes, kStateTexts},
        {kModeField, EditorCombo, kModeCodes, kModeTexts},
        {"uzu_k", EditorCombo, kSchemeCodes, kSchemeTexts},
        {"uzu", EditorNumber},
        {"przu", EditorCombo, kPipeCodes, kPipeTexts},
        {"h", EditorNumber},
        {"delta_h", EditorNumber},
        {"q", EditorNumber},
        {"delta_q", EditorNumber},
        {"ustanovka", EditorNumber},
        {"dln", EditorNumber},
        {"standard", EditorCombo, kStandards, kSameList},
        {"diam", EditorCallFirst, -1, -1, kStandardPipeAction},
        {"scher", EditorCallFirst, -1, -1, kRoughnessAction},
        {"sum_m_s", EditorCallFirst, -1, -1, kLocalResistanceAction},
        {"sopr", EditorNumber},
    };
    return page;
}

CManDlg_BAYPAS::CManDlg_BAYPAS(CDatabaseSet* databases, int& key, QWidget* parent)
    : CPipeRowsPage(databases, key, Declaration(), "diam", parent) {
    setObjectName(QStringLiteral("CManDlg_BAYPAS"));
}

void CManDlg_BAYPAS::FillLists(ComboLists& lists) {
    FillComboFromTable(kStandards, kStandards, StandardEquipmentDatabase, kStandardPipeTable, "stand",
                       "stand", &lists);
    fillComboList(&lists, kStateTexts, kStateCodes, {"Активен", "Закрыт", "Неактивен", "Установлен"},
                  {" ", "*", "Н", "У"});
    fillSupplyReturnCombo(kPipeCodes, kPipeTexts, &lists);
    FillComboFromTable(kSchemeCodes, kSchemeTexts, SchemeDatabase, "Расчетная схема", "kod_rs", "kod_rs",
                       &lists);
    // Texts and codes pair by position: "Напор" is "1" and "Расход" is "0".
    fillComboList(&lists, kModeTexts, kModeCodes, {"Напор", "Расход"}, {"1", kFlowMode});
}

// Expects the list code, not the shown text: "0" locks the five head rows and opens q and delta_q,
// while "Расход" itself would count as head.
void CManDlg_BAYPAS::SetControlMode(const std::string& code) {
    const bool flow = code == kFlowMode;
    for (const char* field : kHeadRows)
        grid()->EnableFieldRow(field, !flow, true);
    for (const char* field : kFlowRows)
        grid()->EnableFieldRow(field, flow, true);
}

// Sets the rows when the record is loaded, so they fit the stored mode before any edit.
void CManDlg_BAYPAS::OnFieldRead(const std::string& field, std::string& value) {
    if (field == kModeField)
        SetControlMode(value);
}

bool CManDlg_BAYPAS::OnFieldEdited(const GridCellInfo& cell) {
    if (cell.fieldName == kModeField) {
        SetControlMode(cell.text);
        // Only the rows are switched here; true leaves the storing to the page.
        return true;
    }
    return CPipeRowsPage::OnFieldEdited(cell);
}

SectionValues CManDlg_BAYPAS::roughnessSection() const {
    // The bypass's own pipe: its insert length, diameter and local resistances.
    return {cellNumber("dln"), cellNumber("diam"), cellNumber("sum_m_s"), 0};
}

bool CManDlg_BAYPAS::WriteStandardPipe(const StandardPipeRow& row) {
    return StoreAndShow(row.inner, "diam");
}

bool CManDlg_BAYPAS::ChooseStandardPipe() {
    const std::optional<generic::TubeChoice> pipe =
        generic::sectionCalculators().standardTube(databases(), cellText("standard"), cellText("diam"), this);
    // Written as a negated comparison so that a NaN diameter is refused along with zero and
    // negatives.
    if (!pipe || !(pipe->inner > 0))
        return false;
    // The pipe code goes first, and if it is refused the diameter stays as it was. "%.15g" writes
    // 0.1 as "0.1", where std::to_string would give "0.100000".
    return StoreField(std::to_string(pipe->code), "kod_truba") &&
           StoreAndShow(text::formatC("%.15g", pipe->inner), "diam");
}

bool CManDlg_BAYPAS::OnPageAction(int actionCode) {
    if (actionCode != kLocalResistanceAction)
        return false;
    ChooseLocalResistances("sum_m_s");
    return true;
}

} // namespace pelta::dialogs
