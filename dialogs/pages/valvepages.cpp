/*
 * Describes three valve pages to CCataloguePage and fills their lists. A static Declaration starts
 * from valvePage, which sets what the three have in common, and adds the rows of its own table;
 * the constructor hands the result to the base class and then binds pickers to pairs of lists.
 * Rows, pickers and FillLists meet through the slot numbers in ValveLists, so a slot changed in
 * one place has to change in the others.
 */
#include "dialogs/pages/valvepages.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"

namespace pelta::dialogs {

namespace {

using L = ValveLists;

constexpr int kCallEdit = EditorCallFirst;

// listCount is kCount, 9, for slots 0 to 8; a list added to ValveLists needs kCount raised with
// it, or its slot falls outside the count.
PageDeclaration valvePage(const char* table, int title) {
    PageDeclaration page;
    page.table = table;
    page.firstNode = true;
    page.secondNode = true;
    page.connectionNode = true;
    page.listCount = L::kCount;
    page.pipeSignTitle = title;
    page.pipeSignCodes = L::kPipeCodes;
    page.pipeSignTexts = L::kPipeTexts;
    return page;
}

// The purposes of gate valves, each shown as stored.
void fillPurposes(CDaoWork& work, ComboLists& lists) {
    work.FillComboFromTable(L::kPurposeCodes, L::kPurposeTexts, AuxiliaryDatabase, "A7_Назначение задвижки",
                            "krat_name", "krat_name", &lists);
}

} // namespace

PageDeclaration CMainDlg_ZADV::Declaration() {
    PageDeclaration page = valvePage("Задвижка", StringGateValve);
    // The state row names its two list slots, while the call rows give -1 for both. Their last
    // number is in step with the order of the bindPicker calls in the constructor: 1 for ZC_, 2
    // for A7_.
    page.rows = {
        {"sost", EditorCombo, L::kStateCodes, L::kStateTexts},
        {"name_zd", kCallEdit, -1, -1, 2},
        {"name_zc", kCallEdit, -1, -1, 1},
        {"diametr", kCallEdit, -1, -1, 1},
        {"otn_kv", EditorNumber},
        {"proz_kv", EditorNumber},
        {"sopr", EditorNumber},
        {"name", EditorNumber},
    };
    return page;
}

// Declaration runs as an argument of the base constructor, before this object's own part exists,
// so it has to be static and use no member.
CMainDlg_ZADV::CMainDlg_ZADV(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_ZADV"));
    bindPicker("ZC_", L::kValveCodes, L::kValveTexts);
    bindPicker("A7_", L::kPurposeCodes, L::kPurposeTexts);
}

void CMainDlg_ZADV::FillLists(ComboLists& lists) {
    fillOpenClosedPartCombo(L::kStateCodes, L::kStateTexts, &lists);
    CCataloguePage::FillLists(lists);
}

PageDeclaration CMainDlg_ZADV2::Declaration() {
    PageDeclaration page = valvePage("Регулирующая арматура", StringControlValve);
    page.rows = {
        {"sost", EditorCombo, L::kStateCodes, L::kStateTexts},
        {"name_zc", kCallEdit, -1, -1, 1},
        {"diametr", kCallEdit, -1, -1, 1},
        {"q_zad", EditorNumber},
        {"otn_kv", EditorNumber},
        {"proz_kv", EditorNumber},
        {"sopr", EditorNumber},
        {"name", EditorNumber},
    };
    return page;
}

CMainDlg_ZADV2::CMainDlg_ZADV2(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_ZADV2"));
    bindPicker("ZC_", L::kValveCodes, L::kValveTexts);
}

void CMainDlg_ZADV2::FillLists(ComboLists& lists) {
    fillOpenClosedPartCombo(L::kStateCodes, L::kStateTexts, &lists);
    // Filled as on the gate valve, although no row shows a purpose here.
    fillPurposes(*this, lists);
    CCataloguePage::FillLists(lists);
}

PageDeclaration CMainDlg_OBRK::Declaration() {
    PageDeclaration page = valvePage("Обратный клапан", StringCheckValve);
    page.rows = {
        {"sost", EditorCombo, L::kStateCodes, L::kStateTexts},
        {"name_zc", kCallEdit, -1, -1, 1},
        {"diam", EditorNumber},
        {"dln", EditorNumber},
        {"scher", EditorNumber},
    };
    return page;
}

CMainDlg_OBRK::CMainDlg_OBRK(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_OBRK"));
    bindPicker("KO_", L::kValveCodes, L::kValveTexts);
}

void CMainDlg_OBRK::FillLists(ComboLists& lists) {
    // Another helper than on the other two pages fills these slots, which have to be the ones
    // named in the sost row.
    fillOpenClosedCombo(L::kStateCodes, L::kStateTexts, &lists);
    CCataloguePage::FillLists(lists);
}

} // namespace pelta::dialogs
