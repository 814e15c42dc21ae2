/*
 * Keeps the passport pages as data: a table built once gives each page class its element table,
 * list count and rows, and one widget class displays whichever kind it is handed.
 * registerPassportPages gives the registry a factory per kind; the factory builds a CArchivePage,
 * whose constructor turns the kind into a declaration for the base page. The owner lists are then
 * filled from the scheme database. Factories and lookups refer to the table's own elements, so the
 * table must stay unchanged once built.
 */
#include "dialogs/pages/passportpages.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/pages/pageregistry.h"

namespace pelta::dialogs {

namespace {

// Lists 0 and 1 named here are the pair that CArchivePage::FillLists fills; both places must use
// the same numbers.
DeclaredRow owner() {
    return {"kod_owner", EditorCombo, kOwnerCodes, kOwnerTexts};
}
DeclaredRow edit(const char* field) {
    return {field, EditorNumber};
}
DeclaredRow date(const char* field) {
    return {field, EditorDate};
}
DeclaredRow readOnly(const char* field) {
    return {field, EditorNone};
}

// The usual passport: owner, registration, commissioning, inspection and
// repair dates, repair count (none when `count` is null), bookkeeping.
std::vector<DeclaredRow> usual(const char* registration, const char* repair, const char* count) {
    // The registration and repair fields are parameters because the element tables spell them
    // differently, for example registr or nomer_regist.
    std::vector<DeclaredRow> rows = {owner(), edit(registration), date("datenew"), date("dateend_to"),
                                     date(repair)};
    // With a count the page has eight rows, the count being the sixth; a null count gives seven,
    // and the bookkeeping rows follow the repair date directly.
    if (count)
        rows.push_back(edit(count));
    rows.push_back(readOnly("date_archives"));
    rows.push_back(readOnly("operator"));
    return rows;
}

} // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers to its elements may be kept.
const std::vector<PassportPageKind>& passportPageKinds() {
    // Kinds whose rows differ from the usual set list them in full: CArchive_KALORIFER has no
    // owner row, and CArchive_REGPEREP has no bookkeeping rows. The class name serves as registry
    // key, search key and object name at once.
    static const std::vector<PassportPageKind> kinds = {
        {"CArchive_BAYPAS", "Байпас", 2, usual("registr", "dateend_remon", "kol_remont")},
        {"CArchive_DIAFR", "Диафрагма", 2, usual("nomer_regist", "dateend_remont", "kol_remont")},
        {"CArchive_ELEVATOR", "Элеватор", 2, usual("registr", "dateend_remont", "kol_remont")},
        {"CArchive_FLOW", "Расходомер", 2, usual("nomer_regist", "dateend_remont", nullptr)},
        {"CArchive_HEATCHANGE", "Теплообменник", 2, usual("registr", "dateend_remont", "kol_remont")},
        {"CArchive_HEATSOURCE",
         "Источник тепла",
         2,
         {owner(), edit("nomer_regist"), date("datenew"), date("motiv1_date"), edit("motiv1"),
          date("motiv2_date"), edit("motiv2"), edit("kol_remount"), readOnly("date_archives"),
          readOnly("operator"), edit("phone_manager"), edit("phone_controller")}},
        {"CArchive_KALORIFER",
         "Калориферная установка",
         2,
         {edit("registr"), date("datenew"), date("dateend_to"), date("dateend_remont"), edit("kol_remont"),
          readOnly("date_archives"), readOnly("operator")}},
        {"CArchive_KANAL",
         "Канал",
         2,
         {owner(), edit("registr"), date("datenew"), date("datenew_repair"), date("dateend_repair"),
          readOnly("date_archives"), readOnly("operator")}},
        {"CArchive_NASOS",
         "Насосный агрегат",
         2,
         {owner(), edit("registr"), date("datenew"), date("dateend_nasos"), date("dateend_electric"),
          date("dateend_pump"), edit("kol_nasos"), edit("kol_pump"), edit("kol_electric"),
          readOnly("date_archives"), readOnly("operator")}},
        {"CArchive_NASSTAN", "Насосная станция", 2, {readOnly("date_archives"), readOnly("operator")}},
        {"CArchive_OBRK", "Обратный клапан", 2, usual("registr", "dateend_remont", "kol_remont")},
        {"CArchive_PRESS", "Манометр", 2, usual("nomer_regist", "dateend_remont", nullptr)},
        {"CArchive_PRESSREG", "Регулятор давления", 2, usual("registr", "dateend_remont", "kol_remont")},
        {"CArchive_RADIATOR", "Радиаторы системы отопления", 2,
         usual("registr", "dateend_remont", "kol_remont")},
        {"CArchive_RASHREG", "Регулятор расхода", 2, usual("registr", "dateend_remont", "kol_remont")},
        {"CArchive_REGPEREP",
         "Регулятор перепада давления",
         2,
         {owner(), edit("registr"), date("datenew"), date("dateend_to"), date("dateend_remont"),
          edit("kol_remont")}},
        {"CArchive_TERMO", "Термометр", 2, usual("nomer_regist", "dateend_remont", nullptr)},
        {"CArchive_USEL",
         "Узел",
         4,
         {owner(), edit("regist"), date("datenew"), date("date_rem"), readOnly("date_archives"),
          readOnly("operator")}},
        {"CArchive_UTP",
         "Участок теплопровода",
         2,
         {owner(), edit("registr"), date("dateNew"), edit("kol_pereklad"), readOnly("date_archives"),
          readOnly("operator")}},
        {"CArchive_ZADV", "Задвижка", 2, usual("nomer_regist", "dateend_remont", "kol_remont")},
        {"CArchive_ZADV2", "Регулирующая арматура", 2, usual("nomer_regist", "dateend_remont", "kol_remont")},
    };
    return kinds;
}

// Compares the text exactly, case included. The pointer leads into the static table, so the caller
// must not delete it.
const PassportPageKind* findPassportPageKind(const std::string& pageClass) {
    // Iterating by reference matters here: the address of a loop copy would be dead as soon as the
    // function returned.
    for (const PassportPageKind& kind : passportPageKinds())
        if (pageClass == kind.pageClass)
            return &kind;
    return nullptr;
}

// Copies the rows, since the shared table is const and the page needs a declaration of its own.
PageDeclaration CArchivePage::Declaration(const PassportPageKind& kind) {
    PageDeclaration page;
    page.table = kind.table;
    page.mainPage = false;
    page.listCount = kind.listCount;
    page.rows = kind.rows;
    return page;
}

// Not a main page: the key is only read.
CArchivePage::CArchivePage(CDatabaseSet* databases, int key, const PassportPageKind& kind, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(kind), parent) {
    setObjectName(QString::fromUtf8(kind.pageClass));
}

// Runs for every kind, including those that have no owner row, such as CArchive_NASSTAN.
void CArchivePage::FillLists(ComboLists& lists) {
    // No organisation leaves the pair empty; the row then shows the stored code.
    FillComboFromTable(kOwnerCodes, kOwnerTexts, SchemeDatabase, "Организация", "name", "nomer_owner",
                       &lists);
}

void registerPassportPages(PageRegistry& registry) {
    for (const PassportPageKind& kind : passportPageKinds())
        registry.registerPage(kind.pageClass,
                              [&kind](CDatabaseSet* databases, int& key) -> std::unique_ptr<QWidget> {
                                  // The registry passes the key by reference, but the page takes
                                  // it by value, so a passport page cannot change its caller's
                                  // key. The captured kind is an element of the static table and
                                  // outlives the factory.
                                  return std::make_unique<CArchivePage>(databases, key, kind);
                              });
}

} // namespace pelta::dialogs
