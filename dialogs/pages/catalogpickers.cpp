/*
 * Describes the catalogues an element page can pick from and runs the pick. makeMembers() builds
 * one table of CatalogueMember entries, each naming the element kinds, the catalogue table, the
 * columns to show and the fields to copy. runCataloguePicker() reads the element's current key,
 * turns the member into a request and a SELECT, shows the picker and, after OK, copies the chosen
 * row's values and then its key into the element. How keys are read and fields written depends on
 * the member's access, which readKey() and writeField() translate into page calls.
 */
#include "dialogs/pages/catalogpickers.h"

#include <tuple>

#include "data/schemacatalogue.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/pickers.h"

namespace pelta::dialogs {

namespace {

// Used for the plate heat exchanger list, where each column gets this blank caption.
constexpr const char* kPlateCaption = "                          "; // 26 blanks

// The help table is named after the catalogue table: "NC_Насос стандартный" gives "Help_NC_Насос
// стандартный".
HelpSource standardHelp(const char* table) {
    return {StandardEquipmentHelpDatabase, std::string("Help_") + table};
}

// Columns made here keep CatalogueColumn's default caption.
std::vector<CatalogueColumn> uncaptioned(std::initializer_list<const char*> names) {
    std::vector<CatalogueColumn> columns;
    for (const char* name : names)
        columns.push_back({name});
    return columns;
}

std::vector<CatalogueColumn> captioned(std::initializer_list<const char*> names, const char* caption) {
    std::vector<CatalogueColumn> columns;
    for (const char* name : names)
        columns.push_back({name, caption});
    return columns;
}

// Fills the part every member needs; the rest keeps its defaults until the caller sets it. The
// pointers are kept as given, so they must outlive the member, as string literals do. keyField is
// the element's field and keyColumn the catalogue's column whose value goes into it; the two names
// often differ.
CatalogueMember member(const char* id, std::vector<const char*> kinds, const char* keyField, int database,
                       const char* table, const char* keyColumn) {
    CatalogueMember m;
    m.id = id;
    m.kinds = std::move(kinds);
    m.keyField = keyField;
    m.database = database;
    m.table = table;
    m.keyColumn = keyColumn;
    return m;
}

// Builds the table that the rest of the code looks members up in. Column, table and key names must
// match the schema catalogue letter for letter, since catalogueStatement() gives no statement for
// a member with one unknown name.
std::vector<CatalogueMember> makeMembers() {
    std::vector<CatalogueMember> members;
    {
        // The element's name_zc keeps the row's nomer, while the drop-down shows name_ok.
        CatalogueMember m = member("KO_", {"Обратный клапан"}, "name_zc", StandardEquipmentDatabase,
                                   "KO_Клапан обратный стандартный", "nomer");
        m.columns =
            uncaptioned({"name_ok", "name_standard", "material", "producer", "d_usl", "massa", "p", "t"});
        m.title = "Клапаны обратные стандартные";
        m.dialogTemplate = 226;
        m.listTexts = "name_ok";
        members.push_back(m);
    }
    {
        // One catalogue for two element kinds. The element's name_zc holds a nomer and the table's
        // name_zc holds the text shown for it, so the same name means different values on the two
        // sides.
        CatalogueMember m = member("ZC_", {"Задвижка", "Регулирующая арматура"}, "name_zc",
                                   StandardEquipmentDatabase, "ZC_Задвижки стандартные", "nomer");
        m.columns = uncaptioned({"name", "name_zc", "d", "p", "t", "tris", "kol_bolt", "tip_privod",
                                 "isp_privod", "end_privod", "napr_maxovik", "obor_maxovik", "stok", "kolza",
                                 "material", "macca", "producer"});
        m.transfers = {{"diametr", "d"}};
        m.title = "Задвижки стандартные";
        m.dialogTemplate = 226;
        m.listTexts = "name_zc";
        members.push_back(m);
    }
    {
        // A second catalogue for "Задвижка", kept in another field, name_zd. Its order column,
        // nomer, is sorted by but not shown.
        CatalogueMember m =
            member("A7_", {"Задвижка"}, "name_zd", AuxiliaryDatabase, "A7_Назначение задвижки", "name_zd");
        m.columns = {{"naznach", "    Назначение    "}, {"krat_name", "Краткое наименование"}};
        m.title = "Назначение задвижки";
        m.dialogTemplate = 280;
        m.help = {AuxiliaryHelpDatabase, "Help_A7_Назначение задвижки"};
        m.order = "nomer";
        // Codes and texts are the same column here, so without listCodes the list would be coded
        // by the key column, name_zd.
        m.listCodes = "krat_name";
        m.listTexts = "krat_name";
        m.actionCode = 2;
        members.push_back(m);
    }
    {
        CatalogueMember m = member("DC_", {"Регулятор давления"}, "typ", StandardEquipmentDatabase,
                                   "DC_Регуляторы давления стандартные", "nomer");
        m.columns = uncaptioned({"name_rd", "typ_rd", "typ", "t", "d_usl", "kv", "otn_kv", "producer"});
        m.transfers = {{"kv", "kv"}, {"otn_kv", "otn_kv"}};
        m.title = "Регуляторы давления стандартные";
        m.dialogTemplate = 246;
        m.listTexts = "typ_rd";
        members.push_back(m);
    }
    {
        CatalogueMember m = member("RC_", {"Регулятор расхода"}, "typ", StandardEquipmentDatabase,
                                   "RC_Регуляторы расхода стандартные", "nomer");
        m.columns = uncaptioned({"name_rr", "dp_max", "dp_min", "producer", "p", "tyip_rr", "d", "typ_drive",
                                 "typ_valve", "d_valve", "kv", "otn_kv"});
        m.transfers = {{"kv", "kv"}, {"otn_kv", "otn_kv"}};
        m.title = "Регуляторы расхода стандартные";
        m.dialogTemplate = 246;
        m.listTexts = "name_rr";
        members.push_back(m);
    }
    {
        CatalogueMember m = member("RP_", {"Регулятор перепада давления"}, "typ", StandardEquipmentDatabase,
                                   "RP_Регулятор перепада стандартные", "kod_perepad");
        m.columns = uncaptioned({"tip", "Du", "Kv", "Pmin_zad", "Pmax_zad", "Sreda", "Py", "Tmax_sreda",
                                 "Tmax_okru", "Pmax_klapan", "Protethka", "K_kavit", "Xp", "Zena",
                                 "Pr_ustanovki", "Proizvod", "Mail", "Web", "Demo"});
        // The element's names differ from the catalogue's, also in case: its kv comes from Kv,
        // otn_kv from Protethka and p_max from Pmax_klapan.
        m.transfers = {{"kv", "Kv"}, {"otn_kv", "Protethka"}, {"p_max", "Pmax_klapan"}};
        m.title = "Регуляторы перепада давления стандартные";
        m.dialogTemplate = 277;
        m.listTexts = "tip";
        members.push_back(m);
    }
    {
        CatalogueMember m = member("MN_", {"Манометр"}, "nomer_mt", StandardEquipmentDatabase,
                                   "MN_Манометр стандартный", "nomer_mt");
        m.columns = uncaptioned({"name", "name_mt", "typ_mt", "usl", "producer", "toch", "p_nome", "p_end",
                                 "zena", "p_max", "t_nome", "t_end", "diapz_signl", "diametr"});
        m.title = "Манометры стандартные";
        m.dialogTemplate = 251;
        m.listTexts = "name_mt";
        members.push_back(m);
    }
    {
        CatalogueMember m = member("TO_", {"Термометр"}, "nomer_tr", StandardEquipmentDatabase,
                                   "TO_Термометр стандартный", "nomer_mt");
        m.columns =
            uncaptioned({"name", "execution", "name_mt", "nomer", "operation", "typ_mt", "destination",
                         "producer", "t_min", "t_max", "l_1", "l_2", "l", "d", "delta_t", "error"});
        m.title = "Термометры стандартные";
        m.dialogTemplate = 256;
        m.listTexts = "name_mt";
        m.access = KeyAccess::PageFields;
        members.push_back(m);
    }
    {
        // The chosen pump's type is the element's catalogue key; no column of
        // its own keeps the row's nomer.
        CatalogueMember m = member("NC_", {"Насосный агрегат"}, nullptr, StandardEquipmentDatabase,
                                   "NC_Насос стандартный", "nomer");
        m.columns = uncaptioned({"name", "tip_nas", "d_nomin", "h_nomin", "h_max", "h_min", "k_nomin",
                                 "q_nomin", "q_max", "q_min", "rate_nomin"});
        // A catalogue column may feed two fields: d_nomin sets both d_nomin and d_zad, and
        // rate_nomin sets both rate_nomin and rate_zad, so the set values start out equal to the
        // nominal ones.
        m.transfers = {{"tip_nas", "tip_nas"},
                       {"d_nomin", "d_nomin"},
                       {"d_zad", "d_nomin"},
                       {"h_nomin", "h_nomin"},
                       {"hmax", "h_max"},
                       {"hmin", "h_min"},
                       {"k_nomin", "k_nomin"},
                       {"q_nomin", "q_nomin"},
                       {"qmax", "q_max"},
                       {"qmin", "q_min"},
                       {"rate_nomin", "rate_nomin"},
                       {"rate_zad", "rate_nomin"}};
        m.title = "Насос стандартный";
        m.listCodes = "tip_nas";
        m.listTexts = "tip_nas";
        m.access = KeyAccess::PageFields;
        // With no keyField, runCataloguePicker() answers NoKey for this member before it opens a
        // picker.
        m.throughPumpDialog = true;
        m.stopAtRefusal = true;
        members.push_back(m);
    }
    {
        CatalogueMember m = member("EV_", {"Элеватор"}, "nomer_elv", StandardEquipmentDatabase,
                                   "EV_Элеватор стандартный", "nomer_elv");
        m.columns =
            uncaptioned({"name_elv", "typ_elv", "a5", "plan", "conditions", "producer", "material", "p_usl",
                         "t_max", "d_chamber", "dlina", "massa", "d_entry", "d_exit", "d_infiltration"});
        m.transfers = {{"material", "material"},
                       {"dlina", "dlina"},
                       {"d_entry", "d_entry"},
                       {"d_exit", "d_exit"},
                       {"d_infiltration", "d_infiltration"}};
        m.title = "Элеваторы стандартные";
        m.dialogTemplate = 255;
        m.listTexts = "name_elv";
        m.access = KeyAccess::PageFields;
        members.push_back(m);
    }
    {
        CatalogueMember m = member("PL_", {"Теплообменник пластинчатый"}, "kod_pl", StandardEquipmentDatabase,
                                   "PL_Теплообменники пластинчатые стандартные", "kod_pl");
        m.columns =
            captioned({"name_pl", "razmer_pl", "tip_pl", "p_pl", "ves", "d_pl", "s_pl", "p", "kal", "s_kal",
                       "l_pl", "s_kol", "ds_pl", "r", "r_stuz", "dd_pl", "lamda_pl", "A_pl", "B_pl"},
                      kPlateCaption);
        m.transfers = {{"tip_pl", "tip_pl"}, {"p_pl", "p_pl"},        {"d_pl", "d_pl"},
                       {"s_pl", "s_pl"},     {"l_pl", "l_pl"},        {"ds_pl", "ds_pl"},
                       {"dd_pl", "dd_pl"},   {"lamda_pl", "lamda_pl"}};
        m.title = "Теплообменники пластинчатые стандартные";
        m.dialogTemplate = 256;
        m.listTexts = "name_pl";
        m.access = KeyAccess::PageFields;
        members.push_back(m);
    }
    {
        CatalogueMember m = member("TB_", {"Теплообменник трубчатый"}, "kod_tr", StandardEquipmentDatabase,
                                   "TB_Теплообменники трубчатые стандартные", "kod_tr");
        m.columns = uncaptioned({"name_tb", "dn_tr", "kol", "s_m_tr", "s_t_tr", "d_m_tr", "l_tr", "p_tr",
                                 "ispol", "Q", "m1", "m2", "m3", "d_tr", "t_tr", "help"});
        // The tube page's lists 4 (codes "П", "Г") and 5 (their texts).
        m.transfers = {{"d_korpus", "dn_tr"},   {"s_m_tr", "s_m_tr"}, {"s_t_tr", "s_t_tr"},
                       {"d_m_tr", "d_m_tr"},    {"l_tr", "l_tr"},     {"p_tr", "p_tr"},
                       {"ispol", "ispol", 4, 5}};
        m.title = "Теплообменники трубчатые стандартные";
        m.dialogTemplate = 256;
        m.listTexts = "name_tb";
        m.access = KeyAccess::PageFields;
        members.push_back(m);
    }
    {
        CatalogueMember m = member("KL_", {"Калориферная установка"}, "name_kl", StandardEquipmentDatabase,
                                   "KL_Калориферы стандартные", "nomer");
        m.columns = uncaptioned({"name_kl", "s", "s_vozd", "s_tepl", "a1", "n1", "m1", "a2", "n2", "m2"});
        m.title = "Калориферы стандартные";
        m.dialogTemplate = 255;
        // Named here because the help table lacks the "KL_" that the default name would contain.
        m.help = {StandardEquipmentHelpDatabase, "Help_Калориферы стандартные"};
        m.listTexts = "name_kl";
        // The list is for looking only: after OK nothing is copied, and the run reports Cancelled.
        m.writesBack = false;
        members.push_back(m);
    }
    // The reference lists of "Вспомогат.mdb" that the orifice and the channel pick from.
    {
        CatalogueMember m = member("A6_", {"Диафрагма"}, "name_mesto", AuxiliaryDatabase,
                                   "A6_Место установки шайбы", "name_mesto");
        m.columns = {{"mesto", "    Место установки    "}, {"krat_name", "Краткое наименование"}};
        m.title = "Место установки шайбы";
        m.dialogTemplate = 232;
        m.help = {AuxiliaryHelpDatabase, "Help_A6_Место установки шайбы"};
        m.listTexts = "krat_name";
        members.push_back(m);
    }
    {
        CatalogueMember m = member("A9_", {"Канал"}, "tip", AuxiliaryDatabase, "A9_Тип канала", "krat_name");
        m.columns = {{"name", "    Тип канала    "}, {"krat_name", "Краткое наименование"}};
        m.title = "Тип канала";
        m.dialogTemplate = 237;
        m.help = {AuxiliaryHelpDatabase, "Help_A9_Тип канала"};
        // The current key comes from the cell on the page, while the chosen one is written
        // straight to the element's row, as writeField() does for this access.
        m.access = KeyAccess::GridCell;
        members.push_back(m);
    }
    // The reference lists of "Справочная.mdb": the climate of the heat-supply
    // system and the water volumes of the heat source.
    {
        // The element keeps the town's name itself as the key, so the key can be read without the
        // catalogue. The heating and ventilation design temperatures are copied along with it.
        CatalogueMember m = member("13_", {"Система теплоснабжения"}, "nasel_point", ReferenceDatabase,
                                   "13_Климатические данные", "sity");
        m.columns = {{"sity", "    Город    "},    {"tag", "ПродолжОтопПериода"},
                     {"otopl_pr", "РасчОтопл"},    {"vetn_pr", "РасчВент"},
                     {"t_sr", "СреднОтопПериода"}, {"t_sr_min", "СреднХолМесяца"}};
        m.transfers = {{"t_or", "otopl_pr"}, {"t_vr", "vetn_pr"}};
        m.title = "Климатические данные";
        m.dialogTemplate = 259;
        m.help = {ReferenceHelpDatabase, "Help_13_Климатические данные"};
        m.access = KeyAccess::PageFields;
        members.push_back(m);
    }
    // Two catalogues of the same shape, differing in field, table, title and action. std::tuple
    // turns the literals into const char*, which gives both entries one type, as the braced list
    // needs. The element keeps the q_udel value itself and not a row number.
    for (const auto& [id, keyField, table, title, action] :
         {std::tuple{"24_", "a24", "24_Удельный объем воды в системе отопления",
                     "Удельный объем воды в системе отопления", 2},
          std::tuple{"31_", "a25", "31_Удельный объем воды в системе вентиляции",
                     "Удельный объем воды в системе вентиляции", 3}}) {
        CatalogueMember m = member(id, {"Источник тепла", "Потребитель реальный"}, keyField,
                                   ReferenceDatabase, table, "q_udel");
        m.columns = {{"typ_co", "Тип"}, {"delta_t", "Перепад температуры"}, {"q_udel", "Объем воды"}};
        m.title = title;
        m.dialogTemplate = 230;
        m.help = {ReferenceHelpDatabase, std::string("Help_") + table};
        m.actionCode = action;
        members.push_back(m);
    }
    // The heat accumulation of the real consumer's building.
    {
        // Key and value are one here: the chosen row's coefficient goes into the element's
        // k_akkuml, with no further fields to copy.
        CatalogueMember m = member("43_", {"Потребитель реальный"}, "k_akkuml", ReferenceDatabase,
                                   "43_Тепловая аккумуляция зданий", "k_akkuml");
        m.columns = {{"harakter", "Характеристика здания"},
                     {"serija", "Серия"},
                     {"utepl", "Утеплитель"},
                     {"tol_stena", "Толщина стенки"},
                     {"tol_izol", "Толщина изоляции"},
                     {"help", "Дополнительное описание"},
                     {"pomechenie", "Помещение"},
                     {"k_akkuml", "Коэффициент аккумуляции"}};
        m.title = "Тепловая аккумуляция зданий";
        m.dialogTemplate = 230;
        m.help = {ReferenceHelpDatabase, "Help_43_Тепловая аккумуляция зданий"};
        m.actionCode = 7;
        members.push_back(m);
    }
    // Gives the default help to members that named none. It points at the standard equipment help,
    // so a member from the auxiliary or reference database has to set its own above.
    for (CatalogueMember& m : members)
        if (m.help.table.empty())
            m.help = standardHelp(m.table);
    return members;
}

// Fetches the element's current key by the member's access. False means the key could not be read,
// and the caller then opens no picker; an empty key that was read still counts as read.
bool readKey(CPageDialog& page, const CatalogueMember& member, std::string& key) {
    if (member.access == KeyAccess::GridCell) {
        // Field rows start at 1, so a smaller answer means that the page has no row for this
        // field.
        if (page.grid()->FindFieldRow(member.keyField, page.valueColumn()) < 1)
            return false;
        key = page.grid()->GetTextByName(member.keyField, page.valueColumn());
        return true;
    }
    if (member.access == KeyAccess::PageFields)
        return page.ReadTextField(key, member.keyField);
    // Any other access reads the element's row in the database directly, found by the page's
    // table, key field and record number.
    return page.SelectFieldByKey(key, page.pageDatabase, page.tableName, member.keyField, page.keyFieldName,
                                 page.recordText());
}

// Only PageFields goes through the page's own store. GridCell, though read from a cell, is written
// to the row like the rest. The grid is not touched here, so callers update the cell themselves.
bool writeField(CPageDialog& page, const CatalogueMember& member, const std::string& value,
                const std::string& field) {
    if (member.access == KeyAccess::PageFields)
        return page.StoreField(value, field);
    return page.UpdateFieldByKey(value, page.pageDatabase, page.tableName, field, page.keyFieldName,
                                 page.recordText());
}

// Reads items from 0 until GetListItem refuses, so a list without items gives an empty vector.
std::vector<std::string> listOf(const CComboWindow& combo, int list) {
    std::vector<std::string> items;
    std::string item;
    for (int i = 0; combo.GetListItem(list, i, item); ++i)
        items.push_back(item);
    return items;
}

} // namespace

const std::vector<CatalogueMember>& catalogueMembers() {
    // Built on the first call and constant from then on, so pointers into it stay valid while the
    // program runs.
    static const std::vector<CatalogueMember> members = makeMembers();
    return members;
}

// Compares the whole id, underscore included: "KO_" finds a member, "KO" gives null.
const CatalogueMember* findCatalogueMember(std::string_view id) {
    for (const CatalogueMember& member : catalogueMembers())
        if (id == member.id)
            return &member;
    return nullptr;
}

// Builds the picker's SELECT, or nothing if the table, the key, the order column or a shown column
// is missing from the schema catalogue. Names cannot be bound as values, so checking them against
// the schema first ensures that only known ones get into the SQL text.
std::optional<dao::SqlText> catalogueStatement(const CatalogueMember& member) {
    const char* file = CDatabaseSet::baseFileName(member.database);
    // An unknown database number gives a null file name, which must not reach findTable.
    const data::TableInfo* table = file ? data::findTable(file, member.table) : nullptr;
    if (!table || member.columns.empty())
        return std::nullopt;
    const auto known = [table](const char* column) { return table->column(column) != nullptr; };
    if (!known(member.keyColumn) || (member.order && !known(member.order)))
        return std::nullopt;
    // The key leads, followed by the shown columns in member order. For "A7_" that is name_zd,
    // naznach, krat_name, sorted by nomer; a member without an order column is sorted by its first
    // shown column, so "A9_" goes by name.
    dao::SqlText q("SELECT ");
    q.field(member.keyColumn);
    for (const CatalogueColumn& column : member.columns) {
        if (!known(column.name))
            return std::nullopt;
        q.sql(",").field(column.name);
    }
    q.sql(" FROM ")
        .table(member.table)
        .sql(" ORDER BY ")
        .field(member.order ? member.order : member.columns.front().name);
    return q;
}

// Four leading strings, then a name and caption for each column: "A9_" with its two columns gives
// 8 strings. The leading count is even, so names fall on even positions, which the pairwise walk
// in runCataloguePicker() depends on.
std::vector<std::string> catalogueRequest(const CatalogueMember& member, const std::string& currentKey) {
    std::vector<std::string> request = {member.title, member.table, member.keyColumn, currentKey};
    for (const CatalogueColumn& column : member.columns) {
        request.emplace_back(column.name);
        request.emplace_back(column.caption);
    }
    return request;
}

// Loads the drop-down that turns a stored key into readable text. For "ZC_" the texts are name_zc
// and the codes nomer. A member without listTexts, or a negative list number, loads nothing.
void fillCatalogueKeyList(CDaoWork& work, const CatalogueMember& member, int codes, int texts,
                          ComboLists* lists) {
    if (!member.listTexts || codes < 0 || texts < 0)
        return;
    work.FillComboFromTable(codes, texts, member.database, member.table, member.listTexts,
                            member.listCodes ? member.listCodes : member.keyColumn, lists);
}

// Finds the code at the same position as the text. With codes "П", "Г" and texts "a", "b", the
// text "b" gives "Г". The first match wins, a text beyond the shorter list is not looked up, and
// an unknown text comes back unchanged.
std::string shownTextToCode(const std::vector<std::string>& codes, const std::vector<std::string>& texts,
                            const std::string& text) {
    for (std::size_t i = 0; i < texts.size() && i < codes.size(); ++i)
        if (texts[i] == text)
            return codes[i];
    return text;
}

// Chosen means that the user confirmed a row, not that each write went through: a refused field or
// key still ends in Chosen. NoKey means that no picker was opened because the element's key is not
// defined or not readable.
PickerRun runCataloguePicker(CPageDialog& page, const CatalogueMember& member, CatalogueKeyList keyList) {
    // A window that may not edit opens no picker.
    if (exportSession().isEdit == 0)
        return PickerRun::Cancelled;
    std::string key;
    if (!member.keyField || !readKey(page, member, key))
        return PickerRun::NoKey;
    std::vector<std::string> request = catalogueRequest(member, key);
    CFromInfo picker(page.databaseSet(), member.database, &request, member.dialogTemplate, member.help,
                     nullptr);
    // Must be set before exec(), which shows the list. The statement may be empty, when the member
    // does not match the schema.
    picker.SetStatement(catalogueStatement(member));
    if (picker.exec() != QDialog::Accepted || !member.writesBack)
        return PickerRun::Cancelled;
    CEditGrid& grid = *page.grid();
    const int column = page.valueColumn();
    // After OK the string behind a column name is the chosen row's value. Fields are therefore
    // written in request order, not in the order of member.transfers, and the bound i + 1 keeps an
    // odd last string from being read as a pair.
    for (std::size_t i = 0; i + 1 < request.size(); i += 2) {
        const std::string& name = request[i];
        const std::string& value = request[i + 1];
        for (const CatalogueTransfer& transfer : member.transfers) {
            if (name != transfer.column) // exact: "Kv" is not "kv"
                continue;
            bool written;
            // A transfer with a code list shows the catalogue's text but stores the matching code,
            // always through the page. The ispol field of "TB_" works this way, with lists 4 and
            // 5.
            if (transfer.codesList >= 0) {
                grid.SetTextByName(transfer.field, column, value);
                written = page.StoreField(shownTextToCode(listOf(*page.combo(), transfer.codesList),
                                                          listOf(*page.combo(), transfer.textsList), value),
                                          transfer.field);
            } else {
                // A plain value is stored first, and the cell follows only if the store succeeded,
                // so the grid does not show a value the record refused.
                written = writeField(page, member, value, transfer.field);
                if (written)
                    grid.SetTextByName(transfer.field, column, value);
            }
            // Leaves at the first refused field: those already copied stay, and the key below is
            // not written. Other members carry on with the next field.
            if (!written && member.stopAtRefusal)
                return PickerRun::Chosen;
        }
    }
    const std::string chosen = picker.resultKey();
    // The key comes last, after the copied fields, and its cell changes only if the key was
    // stored.
    if (writeField(page, member, chosen, member.keyField)) {
        std::string shown = chosen;
        // The record holds the raw key, while the cell shows the text that the page's key lists
        // pair with it; for "ZC_" a nomer is stored and name_zc is shown.
        page.combo()->MapListValue(keyList.texts, keyList.codes, shown);
        grid.SetTextByName(member.keyField, column, shown);
    }
    return PickerRun::Chosen;
}

} // namespace pelta::dialogs
