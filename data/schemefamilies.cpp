/*
 * Holds the fixed name lists that sort a scheme database's tables into families and hands each out
 * as a view of a static array. isEmptiedInNewScheme tests a name against three of them through
 * listed, while the converter's list takes no part in that answer. The names serve as look-up keys
 * into the schema model, so apart from case they must match its table names letter for letter.
 */
#include "data/schemefamilies.h"

#include "platform/text/utf8.h"

namespace pelta::data {

namespace {

constexpr std::string_view elements[] = {"Участок теплопровода",
                                         "Задвижка",
                                         "Регулирующая арматура",
                                         "Обратный клапан",
                                         "Байпас",
                                         "Диафрагма",
                                         "Клапан трехходовой",
                                         "Насосный агрегат",
                                         "Насосная станция",
                                         "Регулятор давления",
                                         "Регулятор перепада давления",
                                         "Регулятор расхода",
                                         "Регулятор температуры",
                                         "Элеватор",
                                         "Радиаторы системы отопления",
                                         "Калориферная установка",
                                         "Теплообменник",
                                         "Узел",
                                         "Узел присоединения",
                                         "Узел подпитки",
                                         "Водоразборный прибор",
                                         "Узел с заданным напором",
                                         "Термометр",
                                         "Манометр",
                                         "Расходомер",
                                         "Канал",
                                         "Компенсатор",
                                         "Опора",
                                         "ЦТП",
                                         "Источник тепла",
                                         "Потребитель реальный",
                                         "Потребитель обобщенный",
                                         "Здание"};

// These rows detail rows of the element tables, so both families have to be emptied together;
// otherwise details would remain for elements that are gone.
constexpr std::string_view details[] = {"Теплообменник пластинчатый", "Теплообменник трубчатый",
                                        "Местные сопротивления участка трубопровода",
                                        "График температур для регулятора температур"};

// The TN_, TK_ and TG_ prefixes are part of the table names, so a name given without its prefix
// does not match.
constexpr std::string_view graphs[] = {"TN_График нормативных температур",
                                       "TK_График температур качественного регулирования",
                                       "TG_Развернутый температурный график"};

// These are exceptions, not tables to empty: a table added to the template is emptied by the
// converter unless it is named here.
constexpr std::string_view converterKeeps[] = {"Расчетные температуры", "Организация"};

// Compares whole names: "УЗЕЛ" matches "Узел", but a mere beginning such as "Узел под" matches
// nothing.
bool listed(std::span<const std::string_view> list, std::string_view name) {
    for (auto n : list)
        if (text::equalNoCase(n, name))
            return true;
    return false;
}

} // namespace

// The view refers to an array with static storage, so it may be kept for the whole run; the same
// holds for the three accessors below.
std::span<const std::string_view> elementTables() {
    return elements;
}
std::span<const std::string_view> detailTables() {
    return details;
}
std::span<const std::string_view> emptiedGraphTables() {
    return graphs;
}
std::span<const std::string_view> keptByConverter() {
    return converterKeeps;
}

// A name in none of the three lists gives false, whether or not such a table exists: "здание"
// gives true, "Организация" false.
bool isEmptiedInNewScheme(std::string_view table) {
    return listed(elements, table) || listed(details, table) || listed(graphs, table);
}

} // namespace pelta::data
