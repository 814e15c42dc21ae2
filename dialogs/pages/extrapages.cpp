/*
 * Declares the editable rows of several extra element pages and fills the combo lists some of them
 * use. Each constructor passes the result of a static Declaration() to CDeclaredPage, and a page
 * with combo rows also overrides FillLists. Rows refer to their lists by index, so the constants
 * used in a declaration and in its FillLists must agree.
 */
#include "dialogs/pages/extrapages.h"

#include "dialogs/framework/databaseset.h"

namespace pelta::dialogs {

namespace {

PageDeclaration extraPage(const char* table) {
    PageDeclaration page;
    page.table = table;
    page.mainPage = false;
    return page;
}

} // namespace

PageDeclaration CDopoln_USEL::Declaration() {
    PageDeclaration page = extraPage("Узел");
    page.rows = {
        {"up", EditorNumber},
        {"length", EditorNumber},
        {"width", EditorNumber},
        {"height", EditorNumber},
        {"mat_construct", EditorCombo, kMaterials, kSameList},
        {"geodz_dno", EditorSignedNumber},
        {"kol_luk1", EditorNumber},
        {"kol_luk2", EditorNumber},
        {"drainage", EditorNumber},
        {"izol", EditorNumber},
        {"well", EditorNumber},
    };
    return page;
}

// Declaration() runs before the base class is constructed, so it has to stay static and use no
// state of the page.
CDopoln_USEL::CDopoln_USEL(CDatabaseSet* databases, int key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CDopoln_USEL"));
}

// One column serves as both code and text, so both list arguments are kMaterials, matching
// kSameList in the mat_construct row.
void CDopoln_USEL::FillLists(ComboLists& lists) {
    FillComboFromTable(kMaterials, kMaterials, ReferenceDatabase, "12_Материалы конструкций камер",
                       "mat_construct", "mat_construct", &lists);
}

PageDeclaration CDopolnValvePage::Declaration(const std::string& table) {
    PageDeclaration page = extraPage(table.c_str());
    // Codes and texts are separate lists here, at indexes 0 and 1, hence two.
    page.listCount = 2;
    page.rows = {
        {"obor", EditorNumber},
        {"zemla", EditorCombo, kYesNoCodes, kYesNoTexts},
        {"kluch", EditorCombo, kYesNoCodes, kYesNoTexts},
        {"kolza", EditorCombo, kYesNoCodes, kYesNoTexts},
    };
    return page;
}

CDopolnValvePage::CDopolnValvePage(CDatabaseSet* databases, int key, const std::string& table,
                                   QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(table), parent) {}

// One call fills the pair of lists that zemla, kluch and kolza share.
void CDopolnValvePage::FillLists(ComboLists& lists) {
    fillYesNoCombo(kYesNoCodes, kYesNoTexts, &lists);
}

CDopoln_ZADV::CDopoln_ZADV(CDatabaseSet* databases, int key, QWidget* parent)
    : CDopolnValvePage(databases, key, "Задвижка", parent) {
    setObjectName(QStringLiteral("CDopoln_ZADV"));
}

CDopoln_ZADV2::CDopoln_ZADV2(CDatabaseSet* databases, int key, QWidget* parent)
    : CDopolnValvePage(databases, key, "Регулирующая арматура", parent) {
    setObjectName(QStringLiteral("CDopoln_ZADV2"));
}

PageDeclaration CDopoln_OBRK::Declaration() {
    PageDeclaration page = extraPage("Обратный клапан");
    // With no combo row, this page needs no FillLists override.
    page.rows = {{"standard", EditorNumber}};
    return page;
}

CDopoln_OBRK::CDopoln_OBRK(CDatabaseSet* databases, int key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CDopoln_OBRK"));
}

} // namespace pelta::dialogs
