/*
 * Declares the main page of a pump unit as a table of rows, fills its combo lists and runs the two
 * dialogs started from its cells. A catalogue action copies the chosen pump's nominal data into
 * the record and, if every write succeeded, goes on to the characteristic dialog; a characteristic
 * action opens that dialog directly. The dialog's input is parsed from the shown cell texts, and
 * its result goes back through SetField to this page and, when linked, to the approximation page.
 * The switch-off reason is enabled or greyed by the pump's state, both on reading and on editing.
 */
#include "dialogs/pages/pumppage.h"

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kTable = "Насосный агрегат";
// The open state is a single space, not an empty string; an empty state therefore counts as not
// open and leaves the reason enabled.
constexpr const char* kOpen = " ";

std::string real(double value) {
    // Fifteen significant digits keep typed decimals as they were: 0.1 becomes "0.1", where
    // seventeen digits would give 0.10000000000000001.
    return text::formatC("%.15g", value);
}

} // namespace

bool isUnregulatedDrive(const std::string& text) {
    return text == kUnregulatedDrive;
}

bool isNominalImpeller(const std::string& text) {
    return text::equalNoCase(text, kNominalImpeller);
}

PageDeclaration CMainDlg_NASOS::Declaration() {
    PageDeclaration page;
    page.table = kTable;
    page.firstNode = true;
    page.secondNode = true;
    page.connectionNode = true;
    page.listCount = kListCount;
    page.pipeSignTitle = StringPumpUnit;
    page.pipeSignCodes = kPipeCodes;
    page.pipeSignTexts = kPipeTexts;
    page.windowTitle = StringPumpUnit;
    const int call = EditorCallFirst;
    const int catalogue = kCatalogueAction;
    const int characteristic = kCharacteristicAction;
    // The last number of a button row is the action code that reaches OnCellAction: nominal data
    // lead to the catalogue, while the pump count and the two set values lead to the
    // characteristic dialog. Combo rows name a code list and a text list instead, with kSameList
    // where the stored value is the shown text itself.
    page.rows = {
        {"sost", EditorCombo, kStateCodes, kStateTexts},
        {"pr_otkl", EditorCombo, kReasonCodes, kReasonTexts},
        {"h", EditorNumber},
        {"k_nas", call, -1, -1, characteristic},
        {"name_nas_stanzii", EditorCombo, kStations, kSameList},
        {"nomer_nas_agregata", EditorNumber},
        {"tip_nas", EditorAction, -1, -1, catalogue},
        {"q_nomin", EditorAction, -1, -1, catalogue},
        {"k_nomin", EditorAction, -1, -1, catalogue},
        {"h_nomin", EditorAction, -1, -1, catalogue},
        {"pr_privod", EditorCombo, kDrives, kSameList},
        {"rate_nomin", EditorAction, -1, -1, catalogue},
        {"rate_zad", call, -1, -1, characteristic},
        {"pr_diametr", EditorCombo, kImpellers, kSameList},
        {"d_nomin", EditorAction, -1, -1, catalogue},
        {"d_zad", call, -1, -1, characteristic},
        {"hmin", EditorAction, -1, -1, catalogue},
        {"hmax", EditorAction, -1, -1, catalogue},
        {"qmin", EditorAction, -1, -1, catalogue},
        {"qmax", EditorAction, -1, -1, catalogue},
    };
    return page;
}

CMainDlg_NASOS::CMainDlg_NASOS(CDatabaseSet* databases, int& key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent), databases_(databases) {
    setObjectName(QStringLiteral("CMainDlg_NASOS"));
}

void CMainDlg_NASOS::FillLists(ComboLists& lists) {
    fillOpenClosedCombo(kStateCodes, kStateTexts, &lists);
    // Codes and texts are the same strings, so the record holds these words themselves.
    // isUnregulatedDrive and isNominalImpeller compare against them, and changing a constant would
    // stop existing records from matching.
    fillComboList(&lists, kDrives, kDrives, {kUnregulatedDrive, kRegulatedDrive},
                  {kUnregulatedDrive, kRegulatedDrive});
    fillComboList(&lists, kImpellers, kImpellers, {kNominalImpeller, kTrimmedImpeller},
                  {kNominalImpeller, kTrimmedImpeller});
    // Here code and name differ: the record holds pr_otkl while the cell shows name_otkl. That is
    // why OnFieldEdited stores "1" but displays kReserveReason.
    FillComboFromTable(kReasonCodes, kReasonTexts, AuxiliaryDatabase,
                       "B9_Причины отключения насосного агрегата", "name_otkl", "pr_otkl", &lists);
    FillComboFromTable(kStations, kStations, ReferenceDatabase,
                       "36_Наименование района местонахождения теплопровода", "name_typ", "name_typ", &lists);
}

void CMainDlg_NASOS::SetExtraPage(CPageDialog* page) {
    // Held by a QPointer, which turns null when the approximation page is destroyed; the users of
    // extra_ test it before each use.
    extra_ = page;
}

bool CMainDlg_NASOS::SetExtraValue(double value, const std::string& field, int column) {
    if (!extra_)
        return false;
    return extra_->SetField(real(value), field, column);
}

std::string CMainDlg_NASOS::cellText(const std::string& field) const {
    return grid()->GetTextByName(field, valueColumn());
}

void CMainDlg_NASOS::enableReason(bool enable) {
    grid()->EnableFieldRow("pr_otkl", enable, false);
}

void CMainDlg_NASOS::OnFieldRead(const std::string& field, std::string& value) {
    // Only the enabling follows the state here; neither the value read nor the stored reason is
    // changed, so loading a closed pump keeps its reason.
    if (field == "sost")
        enableReason(value != kOpen);
}

bool CMainDlg_NASOS::OnFieldEdited(const GridCellInfo& cell) {
    if (cell.fieldName != "sost")
        return true;
    if (cell.text == kOpen) {
        enableReason(false);
        return true;
    }
    // Reached for any state other than open, so each such edit resets the reason to the reserve
    // one, even if another had been chosen before.
    enableReason(true);
    // The cell changes only if the store succeeded, which keeps the shown reason equal to the
    // stored one.
    if (StoreField("1", "pr_otkl"))
        grid()->SetTextByName("pr_otkl", valueColumn(), kReserveReason);
    return true;
}

int CMainDlg_NASOS::OnCellAction(int code, int actionCode) {
    if (code != 10)
        return 0;
    // A window that may not edit opens no dialog.
    if (exportSession().isEdit == 0)
        return 1;
    if (actionCode == kCatalogueAction) {
        // A cancelled catalogue or a refused write ends the action here, so the characteristic
        // dialog is not opened over half-replaced pump data.
        if (RunCatalogueStep())
            RunCharacteristicStep();
    } else if (actionCode == kCharacteristicAction) {
        RunCharacteristicStep();
    }
    return 1;
}

bool CMainDlg_NASOS::RunCatalogueStep() {
    const std::optional<StandardPumpChoice> pump =
        pumpDialogs().standardPump(databases_, cellText("tip_nas"), this);
    if (!pump)
        return false;
    // The set diameter and set speed are reset to the new pump's nominal ones, dropping any
    // earlier trimming or speed setting: d_nomin 300 also gives d_zad 300.
    const std::pair<const char*, std::string> writes[] = {
        {"tip_nas", pump->type},
        {"d_nomin", real(pump->d_nomin)},
        {"d_zad", real(pump->d_nomin)},
        {"h_nomin", real(pump->h_nomin)},
        {"hmax", real(pump->h_max)},
        {"hmin", real(pump->h_min)},
        {"k_nomin", real(pump->k_nomin)},
        {"q_nomin", real(pump->q_nomin)},
        {"qmax", real(pump->q_max)},
        {"qmin", real(pump->q_min)},
        {"rate_nomin", real(pump->rate_nomin)},
        {"rate_zad", real(pump->rate_nomin)},
    };
    // The array order is the write order. If h_nomin were refused, the type and both diameters
    // would already be new and the remaining eight fields, from hmax on, still old.
    for (const auto& [field, value] : writes)
        if (!SetField(value, field, valueColumn()))
            return false;
    return true;
}

bool CMainDlg_NASOS::RunCharacteristicStep() {
    return OpenCharacteristicDialog(0);
}

// Builds the input from the cells, so the dialog works on what the user sees, and writes nothing
// until the dialog has been accepted.
bool CMainDlg_NASOS::OpenCharacteristicDialog(int function) {
    PumpCharacteristic input;
    input.mode = function;
    input.type = cellText("tip_nas");
    input.pumps = text::atoiC(cellText("k_nas"));
    input.speed = text::atofC(cellText("rate_zad"));
    input.diameter = text::atofC(cellText("d_zad"));
    // Both flags have only two outcomes: a text that does not match, even an empty cell, is passed
    // on as a regulated drive or a trimmed impeller.
    input.unregulatedDrive = isUnregulatedDrive(cellText("pr_privod"));
    input.nominalImpeller = isNominalImpeller(cellText("pr_diametr"));
    // Without a linked approximation page the coefficients go in as zeros, and those handed back
    // are not written anywhere.
    if (extra_) {
        CEditGrid& extra = *extra_->grid();
        for (std::size_t i = 0; i < input.nominal.size(); ++i) {
            // 2 and 3 are the nominal and real columns of the approximation page's grid, unrelated
            // to this page's valueColumn(). Index i picks the same coefficient in both, so i = 3
            // reads e0 and e0_z.
            input.nominal[i] = text::atofC(extra.GetTextByName(nominalCoefficientFields()[i], 2));
            input.real[i] = text::atofC(extra.GetTextByName(realCoefficientFields()[i], 3));
        }
    }
    const std::optional<PumpCharacteristic> result = pumpDialogs().characteristic(databases_, input, this);
    if (!result)
        return false;
    const int column = valueColumn();
    // The results of these writes are ignored on purpose of the contract in the header: the
    // returned true reports the dialog's OK, not that each value was stored.
    SetField(std::to_string(result->pumps), "k_nas", column);
    SetField(real(result->speed), "rate_zad", column);
    SetField(real(result->diameter), "d_zad", column);
    // The flags turn back into the exact texts of the combo lists, so a cell whose text matched
    // neither choice holds a listed one after an accepted write.
    SetField(result->unregulatedDrive ? kUnregulatedDrive : kRegulatedDrive, "pr_privod", column);
    SetField(result->nominalImpeller ? kNominalImpeller : kTrimmedImpeller, "pr_diametr", column);
    if (extra_) {
        for (std::size_t i = 0; i < result->nominal.size(); ++i)
            SetExtraValue(result->nominal[i], nominalCoefficientFields()[i], 2);
        for (std::size_t i = 0; i < result->real.size(); ++i)
            SetExtraValue(result->real[i], realCoefficientFields()[i], 3);
    }
    return true;
}

} // namespace pelta::dialogs
