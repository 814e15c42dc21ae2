#include "dialogs/generic/objectcolumns.h"

#include <array>

#include "platform/text/utf8.h"

namespace pelta::dialogs::generic {

namespace {

constexpr int kEdit = 5;
constexpr int kDropDown = 6;
constexpr int kDate = 11;

enum class Match {
    DateType,  // the column's type is date, whatever its name
    Exact,     // the name, byte for byte
    Prefix,    // the name begins with `name`
    Material,  // the first 8 characters are "material", "MATERIAL" or "МАТЕРИАЛ"
    KodPrefix, // begins with "kod" and is neither kod_stroki nor kod_gvs
    InTable,   // the name in the table `table`
    Anything,
};

struct Rule {
    Match match;
    const char* name;
    const char* table; // InTable only
    ObjectColumnRow any;
    ObjectColumnRow map;
};

constexpr ObjectColumnRow list(int codes) {
    return {kDropDown, codes, codes + 1, 0, 0};
}
constexpr ObjectColumnRow edit() {
    return {kEdit, -1, -1, 0, 0};
}
constexpr ObjectColumnRow call(int editor, int action) {
    return {editor, -1, -1, action, 0};
}

// The rules in order; the map page's lists 0/1, 2/3 and 8/9 are never built,
// so its nomer_sys, kod_ist and kod* columns are plain edits, and color_f
// there is a plain edit as well.
const std::array<Rule, 30> kRules = {{
    {Match::DateType, "", nullptr, {kDate, -1, -1, 0, 0}, {kDate, -1, -1, 0, 0}},
    {Match::Exact, "nomer_sys", nullptr, list(0), edit()},
    {Match::Exact, "kod_ist", nullptr, list(8), edit()},
    {Match::Prefix, "gvs_", nullptr, list(12), list(12)},
    {Match::Exact, "typ", nullptr, list(10), list(10)},
    {Match::KodPrefix, "kod", nullptr, list(2), edit()},
    {Match::Prefix, "pr", nullptr, list(4), list(4)},
    {Match::Material, "", nullptr, list(18), list(18)},
    {Match::Exact, "СПОСОБ_ПРИСОЕДИНЕНИЯ", nullptr, list(48), list(48)},
    {Match::Exact, "ТИП_ЗАПОРНОЙ_АРМАТУРЫ", nullptr, list(32), list(32)},
    {Match::Exact, "НАЗНАЧЕНИЕ", nullptr, list(26), list(26)},
    {Match::Exact, "FUNCTION", nullptr, list(52), list(52)},
    {Match::Exact, "ID_МАСТЕРА", nullptr, list(30), list(30)},
    {Match::Exact, "TYPE", nullptr, list(50), list(50)},
    {Match::Exact, "ВИД_ОПОРЫ", nullptr, list(44), list(44)},
    {Match::Exact, "ТИП_КОМПЕНСАТОРА", nullptr, list(40), list(40)},
    {Match::Exact, "ТИП_СПУСКНОЙ_АРМАТУРЫ", nullptr, list(32), list(32)},
    {Match::Exact, "СПУСКНАЯ_АРМАТУРА", nullptr, list(32), list(32)},
    {Match::Exact, "ОТКЛЮЧАЮЩАЯ_АРМАТУРА", nullptr, list(46), list(46)},
    {Match::Exact, "СПОСОБ_ПРОКЛАДКИ", nullptr, list(28), list(28)},
    {Match::Exact, "NAME_STREE", nullptr, list(64), list(64)},
    {Match::Exact, "ARHIV_STRE", nullptr, list(66), list(66)},
    {Match::Exact, "NAME_MASSI", nullptr, list(68), list(68)},
    {Match::Exact, "СХЕМА", nullptr, call(3, kPictureAction), call(1, kPictureAction)},
    {Match::Exact, "АКТ", nullptr, call(3, kDocumentAction), call(2, kDocumentAction)},
    {Match::Exact, "color_f", nullptr, call(3, kColourAction), edit()},
    {Match::InTable, "name_typ", "Компенсатор", list(14), list(14)},
    {Match::InTable, "name_typ", "Организация", list(14), list(14)},
    {Match::InTable, "tip_owner", "Организация", list(16), list(16)},
    {Match::Anything, "", nullptr, edit(), edit()},
}};

bool matches(const Rule& rule, std::string_view table, std::string_view column, bool isDate) {
    switch (rule.match) {
    case Match::DateType:
        return isDate;
    case Match::Exact:
        return column == rule.name;
    case Match::Prefix:
        return column.starts_with(rule.name);
    case Match::Material: {
        const std::string first = text::cutChars(column, 8);
        return first == "material" || first == "MATERIAL" || first == "МАТЕРИАЛ";
    }
    case Match::KodPrefix:
        return column.starts_with("kod") && column != "kod_stroki" && column != "kod_gvs";
    case Match::InTable:
        return column == rule.name && table == rule.table;
    case Match::Anything:
        return true;
    }
    return false;
}

} // namespace

const std::vector<std::string>& systemFields() {
    static const std::vector<std::string> names = {
        "shape_length", "shape_area", "id_geopoint", "x_text", "y_text", "a_text",     "Coef_text", "x1",
        "x2",           "y1",         "y2",          "coord",  "SHAPE",  "pr_videlen", "kod1",      "uzel1",
        "pr1",          "kod2",       "uzel2",       "pr2",    "kod_p",  "uzel_p",     "pr_p"};
    return names;
}

bool isSystemField(std::string_view column) {
    for (const std::string& name : systemFields())
        if (text::equalNoCase(column, name))
            return true;
    return false;
}

ObjectColumnRow objectColumnRow(ObjectPageKind page, std::string_view table, std::string_view column,
                                bool isDate) {
    for (std::size_t index = 0; index < kRules.size(); ++index) {
        const Rule& rule = kRules[index];
        if (!matches(rule, table, column, isDate))
            continue;
        ObjectColumnRow row = page == ObjectPageKind::Any ? rule.any : rule.map;
        row.rule = static_cast<int>(index) + 1;
        return row;
    }
    return {};
}

std::vector<ObjectLookupList> objectLookupLists(ObjectPageKind page, std::string_view table) {
    constexpr int kScheme = 0;
    constexpr int kMapReference = 3;
    constexpr int kReference = 8;
    constexpr int kAuxiliary = 10;
    constexpr int kFixed = -1;
    const bool compensator = table == "Компенсатор";
    std::vector<ObjectLookupList> lists = {
        {0, 1, kScheme, "Система теплоснабжения", "nomer_sys", "name_sys", true},
        {2, 3, kScheme, "Расчетная схема", "kod_rs", "kod_rs", true},
        {4, 5, kFixed, "supply/return", nullptr, nullptr, false},
        {8, 9, kScheme, "Источник тепла", "kod_ist", "kod_ist", true},
        {10, 11, kAuxiliary, "B7_Типы объектов для выводимых расчетных параметров", "typ", "typ", false},
        {12, 13, kAuxiliary, "B8_Значения нагрузки горячего водоснабжения", "name_gvs", "name_gvs", false},
        compensator
            ? ObjectLookupList{14, 15, kAuxiliary, "B1_Типы компенсаторов", "name_typ", "typ", false}
            : ObjectLookupList{14, 15, kReference, "36_Наименование района местонахождения теплопровода",
                               "name_typ", "name_typ", false},
        {16, 17, kFixed, "owner kinds", nullptr, nullptr, false},
        {18, 19, kMapReference, "Материал объектов сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ", false},
        {20, 21, kMapReference, "База данных по адресным справкам", "ID", "НАИМЕНОВАНИЕ", false},
        {24, 25, kMapReference, "Материал камеры опуска и павильонов сетей теплоснабж", "ID", "НАИМЕНОВАНИЕ",
         false},
        {26, 27, kMapReference, "Назначение запорной арматуры сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ",
         false},
        {28, 29, kMapReference, "Способ исполнения объектов сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ",
         false},
        {30, 31, kMapReference, kForemenTable, "КОД", "МАСТЕР", false},
        {32, 33, kMapReference, "Тип арматуры сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ", false},
        {34, 35, kMapReference, "Тип вертикального поворота сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ",
         false},
        {36, 37, kMapReference, "Тип канала сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ", false},
        {38, 39, kMapReference, "Тип кладбища", "ID", "ТИП", false},
        {40, 41, kMapReference, "Тип компенсатора сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ", false},
        {42, 43, kMapReference, "Тип массива", "ID", "ПОЯСНЕНИЕ", false},
        {44, 45, kMapReference, "Тип опоры сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ", false},
        {46, 47, kMapReference, "Тип отключения запорной арматуры", "ID", "НАИМЕНОВАНИЕ", false},
        {48, 49, kMapReference, "Тип соединения трубопровода сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ",
         false},
        {50, 51, kMapReference, "Тип трубопровода", "КОД", "ПОЯСНЕНИЕ", false},
        {52, 53, kMapReference, "Функциональное назначение зданий и сооружений", "КОД", "НАИМЕНОВАНИЕ",
         false},
        {64, 65, kMapReference, "Список улиц", "name_street", "name_street", false},
        {66, 67, kMapReference, "Список улиц старый", "name_street", "name_street", false},
        {68, 69, kMapReference, "Список жилых массивов", "name_street", "name_street", false},
        {148, 149, kMapReference, "Тип соединения трубопровода сетей теплоснабжения", "НАИМЕНОВАНИЕ",
         "НАИМЕНОВАНИЕ", false},
        {132, 133, kMapReference, "Тип арматуры сетей теплоснабжения", "ID", "НАИМЕНОВАНИЕ", false},
    };
    if (page == ObjectPageKind::Map)
        std::erase_if(lists, [](const ObjectLookupList& pair) { return pair.anyOnly; });
    return lists;
}

} // namespace pelta::dialogs::generic
