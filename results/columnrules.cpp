/*
 * Answers two questions about a table column: what kind of column it is, and which codes with
 * which texts it may hold. The kind tests compare lower-cased names with small constant lists.
 * Value lists are written as tab and line-feed text, either in the fixed rule table or in the
 * state lists, and parseValueList turns them into rows. fixedValueList joins the parts: state
 * columns first, then the fixed rule, whose rows may come from the caller's reader. ValueList then
 * translates between stored code and shown text. Nothing here keeps state between calls.
 */
#include "results/columnrules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/text/utf8.h"

namespace pelta::results {

namespace {

// One line of the rule table. A rule gives either `list` or the auxiliary table with its columns,
// and `effect` can stand beside a list or alone. Table and column are compared exactly, case
// included, unlike the names in the kind tests.
struct FixedRule {
    const char* table;
    const char* column;
    const char* list; // null: rows of the auxiliary table, or only an effect
    const char* auxiliaryTable;
    std::array<const char*, 3> auxiliaryColumns;
    LookupRule::Effect effect;
};

using E = LookupRule::Effect;

// The heat exchanger's type is the Latin "P"/"T" its own page stores; the
// make-up node's discharge code is the "З" its page stores.
constexpr FixedRule kFixedRules[] = {
    {"Участок теплопровода", "name_calctpr", " \tНорма\tНорма\nИ\tИзоляция\tИзоляция", nullptr, {}, E::None},
    {"Участок теплопровода",
     "name_typ",
     nullptr,
     "A2_Тип прокладки теплопровода",
     {"name_typ", "krat_name", "typ"},
     E::None},
    {"Диафрагма",
     "name_mesto",
     nullptr,
     "A6_Место установки шайбы",
     {"name_mesto", "krat_name", "mesto"},
     E::None},
    {"Диафрагма",
     "name_home",
     nullptr,
     "A8_Выбор диафрагмы для расчета режима",
     {"name_home", "krat_name", "metod"},
     E::None},
    {"Насосная станция", "prz_ns", "П\tПодкачивающая\nС\tСмесительная\nИ\tИсточник\n", nullptr, {}, E::None},
    {"Потребитель обобщенный",
     "pz_avtomat",
     "А\tАвтоматизированный\nЧ\tЧастично автоматизированный\nН\tНе автоматизированный\n",
     nullptr,
     {},
     E::None},
    {"Потребитель реальный", "cxema", nullptr, nullptr, {}, E::ReadOnly},
    {"Потребитель реальный", "gszpr", " \tРассчитанное\nС\tЗаданое\n", nullptr, {}, E::None},
    {"Потребитель реальный", "gsoppr", " \tРассчитанное\nС\tЗаданое\n", nullptr, {}, E::None},
    {"Потребитель реальный", "gsoopr", " \tРассчитанное\nС\tЗаданое\n", nullptr, {}, E::None},
    {"Потребитель реальный", "prznz", " \tСопротивление\nН\tНагрузка\n", nullptr, {}, E::None},
    {"Потребитель реальный", "prznp", " \tСопротивление\nН\tНагрузка\n", nullptr, {}, E::None},
    {"Потребитель реальный", "przno", " \tСопротивление\nН\tНагрузка\n", nullptr, {}, E::None},
    {"Потребитель реальный", "pr_sopr", "Р\tРежим\nО\tОборудование\n", nullptr, {}, E::None},
    {"Потребитель реальный", "pr_teplo", "Р\tРежим\nО\tОборудование\n", nullptr, {}, E::None},
    {"Потребитель реальный", "pr_avtomat", nullptr, nullptr, {}, E::ReadOnly},
    {"Потребитель реальный", "a13", "1\t1\n2\t2\n3\t3\n4\t4\n5\t5\n", nullptr, {}, E::None},
    {"Калориферная установка", "mesto", "В\tВентиляция\nО\tВоздушное отопление\n", nullptr, {}, E::None},
    {"Калориферная установка",
     "ventilator",
     "Х\tДо калориферов\nГ\tПосле калориферов\n",
     nullptr,
     {},
     E::None},
    {"Калориферная установка", "cxema", "Р\tПараллельная\nП\tПоследовательная\n", nullptr, {}, E::Editable},
    {"Система теплоснабжения", "sezon", "З\tЗимний\nЛ\tЛетний\n", nullptr, {}, E::None},
    {"Теплообменник", "tip_to", "P\tПластинчатый\nT\tТрубчатый\n", nullptr, {}, E::None},
    {"Узел подпитки", "prz_r", "Р\tРазрядка\nЗ\tЗарядка\n", nullptr, {}, E::None},
    {"Узел", "drainage", "Д\tЕсть\n \tНет\n", nullptr, {}, E::None},
    {"Узел", "izol", "Г\tЕсть\n \tНет\n", nullptr, {}, E::None},
    {"Узел", "well", "К\tЕсть\n \tНет\n", nullptr, {}, E::None},
    {"Узел", "name_typ", nullptr, "A4_Типы узлов", {"name_typ", "krat_name", "typ"}, E::None},
};

// Entries must be in lower case, since isFreeColumn lowers the name before it searches. Keep the
// array size equal to the number of entries: a larger size would add empty names, and "" would
// then count as a key.
constexpr std::array<std::string_view, 21> kKeyColumns{
    "nomer",  "kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", "kod", "uzel",  "pr",   "kod_p",
    "uzel_p", "pr_p", "x",     "y",   "x1",   "x2",    "y1",  "y2",  "coord", "cxema"};

} // namespace

// The answer depends on the name alone. "cxema" is a key here for every table, even where
// lookupRule gives it the Editable effect.
bool isFreeColumn(const std::string& column) {
    const std::string lower = text::toLower(column);
    return std::find(kKeyColumns.begin(), kKeyColumns.end(), lower) == kKeyColumns.end();
}

bool isHiddenColumn(const std::string& column) {
    static constexpr std::array<std::string_view, 7> kHidden{
        "shape", "shape_length", "shape_area", "coord", "x", "y", "pr_videlen"};
    // The list holds no empty name, so "" needs its own test below.
    const std::string lower = text::toLower(column);
    return lower.empty() || std::find(kHidden.begin(), kHidden.end(), lower) != kHidden.end();
}

bool isStateColumn(const std::string& column) {
    const std::string lower = text::toLower(column);
    return lower == "sost" || lower == "key_ut_p" || lower == "key_ut_o";
}

// With textColumn 0 the cell shows the code itself and no search is made. Otherwise the first row
// with the code wins, so a duplicate further down is not reached.
std::string ValueList::shownText(const std::string& code) const {
    if (textColumn == 0)
        return code;
    for (const ValueListRow& row : rows)
        if (row.code == code)
            return row.text;
    return code;
}

// The reverse of shownText, searching the same column that the cell shows. In a list with the row
// "Н", "Нагрузка" and textColumn 1, "Нагрузка" gives "Н"; a typed "Н" matches no text and comes
// back unchanged, which is the code again.
std::string ValueList::codeOf(const std::string& shown) const {
    for (const ValueListRow& row : rows)
        if ((textColumn == 0 ? row.code : row.text) == shown)
            return row.code;
    return shown;
}

// Cuts the text at line feeds and each line at its first two tabs. " \tНорма\tНорма" gives the
// code " ", the text "Норма" and the extra "Норма". Nothing is trimmed, because a single space is
// a real code in many of the lists.
ValueList parseValueList(const std::string& text, int textColumn, ValueListSource source) {
    ValueList list;
    list.textColumn = textColumn;
    list.source = source;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        ValueListRow row;
        const std::size_t tab1 = line.find('\t');
        // Without a tab, tab1 is npos and the whole line becomes the code.
        row.code = line.substr(0, tab1);
        if (tab1 != std::string::npos) {
            const std::size_t tab2 = line.find('\t', tab1 + 1);
            row.text = line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
            // Whatever follows the second tab goes into `extra`, further tabs included.
            if (tab2 != std::string::npos)
                row.extra = line.substr(tab2 + 1);
        }
        list.rows.push_back(std::move(row));
        // After a closing line feed this equals the text's size and the loop ends without an empty
        // row. When the last row has no line feed it lands one past the size, which ends the loop
        // too.
        start = end + 1;
    }
    return list;
}

// Tables not named below get the two-row list closed/open. The wording and the extra codes vary by
// table, but "*" is the closed code in each list and " " the open or active one.
ValueList stateList(const std::string& table) {
    const char* text = "*\tзакрыт\n \tоткрыт\n";
    if (table == "Задвижка" || table == "Регулирующая арматура")
        text = "*\tзакрыта\nЧ\tчастично открыта\n \tоткрыта\n";
    else if (table == "Калориферная установка")
        text = "*\tзакрыта\nВ\tвентиляция\n \tоткрыта\n";
    else if (table == "Байпас")
        text = " \tактивен\n*\tзакрыт\nН\tнеактивен\nУ\tустановлен\n";
    else if (table == "Регулятор давления" || table == "Регулятор расхода")
        text = "*\tзакрыт\n \tоткрыт\nН\tнеактивен\n";
    // Text column 0 makes the cell show the code, "*" for instance; the words are only there to be
    // shown beside it.
    return parseValueList(text, 0, ValueListSource::State);
}

// The first rule for the pair decides. A pair without a rule returns the default: no rows, no
// auxiliary table, effect None.
LookupRule lookupRule(const std::string& table, const std::string& column) {
    LookupRule rule;
    for (const FixedRule& fixed : kFixedRules) {
        if (table != fixed.table || column != fixed.column)
            continue;
        if (fixed.list)
            rule.list = parseValueList(fixed.list, 1, ValueListSource::Fixed);
        if (fixed.auxiliaryTable) {
            rule.auxiliaryTable = fixed.auxiliaryTable;
            rule.auxiliaryColumns.assign(fixed.auxiliaryColumns.begin(), fixed.auxiliaryColumns.end());
        }
        // Set whether or not the rule has rows: "cxema" of "Калориферная установка" carries both a
        // list and Editable.
        rule.effect = fixed.effect;
        break;
    }
    return rule;
}

// Returns only the list; a caller that needs the effect has to ask lookupRule.
ValueList fixedValueList(const std::string& table, const std::string& column, const AuxiliaryReader& reader) {
    if (isStateColumn(column))
        return stateList(table);
    LookupRule rule = lookupRule(table, column);
    // An empty reader is allowed: the column then gets an empty list with source None.
    if (!rule.auxiliaryTable.empty() && reader) {
        rule.list.rows = reader(rule.auxiliaryTable, rule.auxiliaryColumns);
        // The rule had no fixed list, so text column and source still hold their defaults and are
        // set here.
        rule.list.textColumn = 1;
        rule.list.source = ValueListSource::Auxiliary;
    }
    return rule.list;
}

} // namespace pelta::results
