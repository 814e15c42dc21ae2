/*
 * Describes two pages, the pumping station and the radiators, as data: the table, the grid rows
 * with their editors, and the lists behind the combo cells. The base class receives the
 * declaration in its constructor; the station adds the contents of its lists in FillLists.
 */
#include "dialogs/pages/stationpages.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"

namespace pelta::dialogs {

// Static, because the constructor calls it before the base class exists. A combo row names its
// code list and its text list by number.
PageDeclaration CMainDlg_NASSTAN::Declaration() {
    PageDeclaration page;
    page.table = "Насосная станция";
    page.firstNode = true;
    page.connectionNode = true;
    page.listCount = 11;
    page.rows = {
        {"kod", EditorCombo, kSchemeCodes, kSchemeTexts},
        {"uzel", EditorNumber},
        {"name", EditorNumber},
        {"name_nas_stanzii", EditorCombo, kDistricts, kDistricts},
        {"geodz", EditorSignedNumber},
        {"geod_z", EditorSignedNumber},
        {"prz_ns", EditorCombo, kKindCodes, kKindTexts},
    };
    return page;
}

CMainDlg_NASSTAN::CMainDlg_NASSTAN(CDatabaseSet* databases, int& key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_NASSTAN"));
}

void CMainDlg_NASSTAN::FillLists(ComboLists& lists) {
    FillComboFromTable(kSchemeCodes, kSchemeTexts, SchemeDatabase, "Расчетная схема", "kod_rs", "kod_rs",
                       &lists);
    // Texts and codes pair up by position: "Подкачивающая" stands for "П", "Смесительная" for "С".
    // A change to one list needs the same change in the other.
    fillComboList(&lists, kKindTexts, kKindCodes, {"Подкачивающая", "Смесительная", "Источник тепла"},
                  {"П", "С", "И"});
    FillComboFromTable(kDistricts, kDistricts, ReferenceDatabase,
                       "36_Наименование района местонахождения теплопровода", "name_typ", "name_typ", &lists);
}

PageDeclaration CMainDlg_RADIATOR::Declaration() {
    PageDeclaration page;
    page.table = "Радиаторы системы отопления";
    page.firstNode = true;
    page.secondNode = true;
    page.connectionNode = true;
    page.listCount = 2;
    page.pipeSignTitle = StringRadiator;
    page.rows = {
        {"name_ra", EditorNumber}, {"typ_ra", EditorNumber}, {"kol_ra", EditorNumber},
        {"f_ra", EditorNumber},    {"sopr", EditorNumber},
    };
    return page;
}

CMainDlg_RADIATOR::CMainDlg_RADIATOR(CDatabaseSet* databases, int& key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_RADIATOR"));
}

} // namespace pelta::dialogs
