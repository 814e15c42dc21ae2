/*
 * Defines four pages that differ almost only in data. Each constructor hands its static
 * Declaration to CCataloguePage and then binds a picker by its prefix, and FillLists supplies the
 * code and text lists that the combo rows refer to by index. The row with EditorAction and action
 * code 1 is the one that opens the picker. List indexes are local to a page, so the same number
 * means different lists on different pages.
 */
#include "dialogs/pages/orificepages.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"

namespace pelta::dialogs {

namespace {

// The editor kind of the elevator rows from dlina to material. They share action code 1 with the
// nomer_elv picker row, so the code alone does not tell them apart.
constexpr int kCallEdit = EditorCallFirst;

// The common start of the four declarations, with all three node flags set; a page that needs less
// switches a flag off afterwards, as the channel does.
PageDeclaration twoNodePage(const char* table, int lists, int pipeTitle, int pipeCodes, int pipeTexts) {
    PageDeclaration page;
    page.table = table;
    page.firstNode = true;
    page.secondNode = true;
    page.connectionNode = true;
    page.listCount = lists;
    page.pipeSignTitle = pipeTitle;
    page.pipeSignCodes = pipeCodes;
    page.pipeSignTexts = pipeTexts;
    return page;
}

} // namespace

PageDeclaration CMainDlg_DIAFR::Declaration() {
    // Ten lists cover the indexes 0 to 9, kChoiceTexts being the last; a new list constant needs a
    // higher count here.
    PageDeclaration page = twoNodePage("Диафрагма", 10, StringOrifice, kPipeCodes, kPipeTexts);
    page.rows = {
        {"sost", EditorCombo, kStateCodes, kStateTexts},
        {"name_mesto", EditorAction, -1, -1, 1},
        {"dru_home", EditorNumber},
        {"kol_home", EditorNumber},
        {"name_home", EditorCombo, kChoiceCodes, kChoiceTexts},
    };
    return page;
}

CMainDlg_DIAFR::CMainDlg_DIAFR(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_DIAFR"));
    bindPicker("A6_", kPlaceCodes, kPlaceTexts);
}

void CMainDlg_DIAFR::FillLists(ComboLists& lists) {
    fillOpenClosedCombo(kStateCodes, kStateTexts, &lists);
    // The row stores name_home, and the cell shows the short name krat_name.
    FillComboFromTable(kChoiceCodes, kChoiceTexts, AuxiliaryDatabase, "A8_Выбор диафрагмы для расчета режима",
                       "krat_name", "name_home", &lists);
    // The two pages whose picker has a list pair, this one and the elevator, finish with the base
    // class; the other two do not call it.
    CCataloguePage::FillLists(lists);
}

PageDeclaration CMainDlg_ELEVATOR::Declaration() {
    PageDeclaration page = twoNodePage("Элеватор", 6, StringElevator, kPipeCodes, kPipeTexts);
    page.rows = {
        {"nomer_elv", EditorAction, -1, -1, 1},
        {"a5", EditorNumber},
        {"du_elevat", EditorNumber},
        {"pr_elevat", EditorCombo, kModeCodes, kModeTexts},
        {"d_chamber", EditorNumber},
        {"dlina", kCallEdit, -1, -1, 1},
        {"d_entry", kCallEdit, -1, -1, 1},
        {"d_exit", kCallEdit, -1, -1, 1},
        {"d_infiltration", kCallEdit, -1, -1, 1},
        {"material", kCallEdit, -1, -1, 1},
    };
    return page;
}

CMainDlg_ELEVATOR::CMainDlg_ELEVATOR(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_ELEVATOR"));
    bindPicker("EV_", kElevatorCodes, kElevatorTexts);
}

void CMainDlg_ELEVATOR::FillLists(ComboLists& lists) {
    // The text list comes first here, then the code list, and entries match by position:
    // "Запрещено" is stored as "У", "Разрешено" as "Р". Reordering one of the vectors alone would
    // swap the meaning of stored rows.
    fillComboList(&lists, kModeTexts, kModeCodes, {"Запрещено", "Разрешено"}, {"У", "Р"});
    CCataloguePage::FillLists(lists);
}

void CMainDlg_ELEVATOR::OnFieldRead(const std::string& field, std::string& value) {
    // The base class goes first, so the test below sees the value as it left it. "З" is not in the
    // code list and would find no text; turned into "У" it does. The prefix test also catches a
    // whole word in either case, such as "запрещено".
    CCataloguePage::OnFieldRead(field, value);
    if (field == "pr_elevat" && (value.starts_with("З") || value.starts_with("з")))
        value = "У";
}

PageDeclaration CMainDlg_KALORIFER::Declaration() {
    // The pipe lists are given as the plain indexes 0 and 1, for which the class has no constants;
    // its own lists start at 2 and must keep clear of them.
    PageDeclaration page = twoNodePage("Калориферная установка", 30, 0, 0, 1);
    page.rows = {
        {"sost", EditorCombo, kStateCodes, kStateTexts},
        {"mesto", EditorCombo, kPurposeCodes, kPurposeTexts},
        {"ventilator", EditorCombo, kFanCodes, kFanTexts},
        {"cxema", EditorCombo, kConnectionCodes, kConnectionTexts},
        {"kol_radiator", EditorNumber},
        {"kol_row", EditorNumber},
        {"kol_stor", EditorNumber},
        {"name_kl", EditorAction, -1, -1, 1},
        {"mud", EditorNumber},
        {"t_napor", EditorNumber},
    };
    return page;
}

CMainDlg_KALORIFER::CMainDlg_KALORIFER(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_KALORIFER"));
    // The stored name is shown as it is: no list pair.
    bindPicker("KL_", -1, -1);
}

void CMainDlg_KALORIFER::FillLists(ComboLists& lists) {
    // The code of a connected unit is one blank, not an empty string.
    fillComboList(&lists, kStateTexts, kStateCodes, {"Подключена", "Отк.по воздуху", "Отключена"},
                  {" ", "В", "*"});
    fillComboList(&lists, kPurposeTexts, kPurposeCodes, {"Вентиляция", "Отопление"}, {"В", "О"});
    fillComboList(&lists, kFanTexts, kFanCodes, {"До калориферов", "После"}, {"Х", "Г"});
    fillComboList(&lists, kConnectionTexts, kConnectionCodes, {"Параллельная", "Последовательная"},
                  {"Р", "П"});
}

PageDeclaration CMainDlg_KANAL::Declaration() {
    PageDeclaration page = twoNodePage("Канал", 4, StringChannel, kPipeCodes, kPipeTexts);
    // Undoes the flag that twoNodePage has just set, so this line must follow the call.
    page.connectionNode = false;
    page.rows = {
        {"kog_canal", EditorNumber},   {"tip", EditorAction, -1, -1, 1},
        {"izolair", EditorNumber},     {"airground", EditorNumber},
        {"depth", EditorNumber},       {"werh", EditorNumber},
        {"l", EditorNumber},           {"chanwidth", EditorNumber},
        {"heightwidth", EditorNumber}, {"pr_izol", EditorCombo, kYesNoCodes, kYesNoTexts},
    };
    return page;
}

CMainDlg_KANAL::CMainDlg_KANAL(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_KANAL"));
    // As with the air heater, -1 for both lists: the stored type has no code and text pair.
    bindPicker("A9_", -1, -1);
}

void CMainDlg_KANAL::FillLists(ComboLists& lists) {
    fillYesNoCombo(kYesNoCodes, kYesNoTexts, &lists);
}

} // namespace pelta::dialogs
