/*
 * Declares the pages of the make-up node, its tank and the fixed-head node. Each Declaration names
 * a table and its rows, and a combo row refers by index to a code list and a text list that the
 * page's FillLists fills. Only the make-up node's main page handles edits itself, storing the key
 * fields and then retitling the window.
 */
#include "dialogs/pages/makeupnodepages.h"

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"

namespace pelta::dialogs {

PageDeclaration CMainDlg_USELPODP::Declaration() {
    PageDeclaration page;
    page.table = "Узел подпитки";
    page.firstNode = true;
    page.connectionNode = true;
    // Two combo rows with a code list and a text list each use indices 0 to 3, so another combo
    // with its own lists needs a higher count.
    page.listCount = 4;
    page.rows = {
        {"kod", EditorCombo, kSchemeCodes, kSchemeTexts},
        {"uzel", EditorNumber},
        {"pr", EditorCombo, kPipeCodes, kPipeTexts},
        {"r_p", EditorNumber},
        {"r_v", EditorNumber},
        {"r_ut", EditorNumber},
    };
    return page;
}

CMainDlg_USELPODP::CMainDlg_USELPODP(CDatabaseSet* databases, int& key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_USELPODP"));
}

void CMainDlg_USELPODP::FillLists(ComboLists& lists) {
    fillSupplyReturnCombo(kPipeCodes, kPipeTexts, &lists);
    // Codes and texts both come from kod_rs, so the user picks the scheme by its code.
    FillComboFromTable(kSchemeCodes, kSchemeTexts, SchemeDatabase, "Расчетная схема", "kod_rs", "kod_rs",
                       &lists);
}

// True leaves the edit to the caller. An edit of a key field gives false whether or not the store
// succeeded, because it has been dealt with here.
bool CMainDlg_USELPODP::OnFieldEdited(const GridCellInfo& cell) {
    if (!isNodeKeyField(cell.fieldName))
        return true;
    if (StoreField(cell.text, cell.fieldName)) {
        // The cell's text is stored as it came, and only the copy to be shown is mapped through
        // the pipe lists. The scheme needs no mapping because its codes and texts are the same.
        std::string shown = cell.text;
        if (cell.fieldName == libraryString(StringPr))
            combo()->MapListValue(kPipeTexts, kPipeCodes, shown);
        grid()->SetCellText(cell.row, cell.column, shown);
    }
    // The title follows the key as stored, also when the store failed.
    RetitleWindow(StringMakeupNode);
    return false;
}

PageDeclaration CVault_USELPODP::Declaration() {
    PageDeclaration page;
    page.table = "Узел подпитки";
    page.mainPage = false;
    page.listCount = 2;
    page.rows = {
        {"diam", EditorNumber},
        {"urov_v", EditorNumber},
        {"urov_n", EditorNumber},
        {"urov_z", EditorNumber},
        {"kol", EditorNumber},
        {"v_sum", EditorNumber},
        {"prz_r", EditorCombo, kModeCodes, kModeTexts},
        {"r_z", EditorNumber},
        {"r_r", EditorNumber},
        {"napor", EditorNumber},
    };
    return page;
}

CVault_USELPODP::CVault_USELPODP(CDatabaseSet* databases, int& key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CVault_USELPODP"));
}

void CVault_USELPODP::FillLists(ComboLists& lists) {
    // Texts and codes pair by position, "Разрядка" with "Р" and "Зарядка" with "З", so both lists
    // must keep the same order.
    fillComboList(&lists, kModeTexts, kModeCodes, {"Разрядка", "Зарядка"}, {"Р", "З"});
}

// Every row is a typed number, so this page needs no lists and no FillLists.
PageDeclaration CMainDlg_USELRASH::Declaration() {
    PageDeclaration page;
    page.table = "Узел с заданным напором";
    page.firstNode = true;
    page.connectionNode = true;
    page.windowTitle = StringFixedHeadNode;
    // kod_m and uzel_m are stored as typed.
    page.rows = {
        {"h_p", EditorNumber},
        {"h_o", EditorNumber},
        {"kod_m", EditorNumber},
        {"uzel_m", EditorNumber},
    };
    return page;
}

CMainDlg_USELRASH::CMainDlg_USELRASH(CDatabaseSet* databases, int& key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_USELRASH"));
    // The node has no side of its own: the caption shows a blank.
    noPipeSign = true;
}

} // namespace pelta::dialogs
