/*
 * Turns the library's text numbers into fixed texts and tests field names against three of them.
 * The table is built once, on the first call, and only read after that; each lookup returns a
 * copy, so a caller may change its string freely. isNodeKeyField goes through the same lookup, so
 * it follows whatever key names the table holds.
 */
#include "dialogs/framework/librarystrings.h"

#include <map>

namespace pelta::dialogs {

// A new number needs an enumerator in the header and a row here: an enumerator without a row still
// compiles and gives an empty text. Of two rows with the same number the map keeps only one.
std::string libraryString(int id) {
    // The header texts carry trailing blanks: they size the columns.
    static const std::map<int, std::string> texts = {
        {StringNameHeader, "Наименование                              "},
        {StringValueHeader, "Значение                    "},
        {StringUnitHeader, "Ед.изм."},
        {StringNumberHeader, "№  "},
        {StringMainTab, "Основные"},
        {StringPassportTab, "Архив"},
        {StringExtraTab, "Дополнительные"},
        {StringProperties, "Свойства"},
        {StringKod1, "kod1"},
        {StringUzel1, "uzel1"},
        {StringPr1, "pr1"},
        {StringKod2, "kod2"},
        {StringUzel2, "uzel2"},
        {StringPr2, "pr2"},
        {StringJoinNode, "узел присоединения"},
        {StringKodOwner, "kod_p"},
        {StringUzelOwner, "uzel_p"},
        {StringPrOwner, "pr_p"},
        {StringUnloadedNode, "Ненагруженный узел"},
        {StringMakeupNode, "Узел подпитки"},
        {StringFixedHeadNode, "Узел с заданным напором"},
        {StringCharPointsTab, "Характерные точки"},
        {StringBuildingTab, "Здание"},
        {StringWorkGraphTab, "График работы"},
        {StringGraphInputTab, "Ввод графика"},
        {StringPumpUnit, "Насосный агрегат"},
        {StringKod, "kod"},
        {StringUzel, "uzel"},
        {StringPr, "pr"},
        {StringHeatSupplySystem, "Система теплоснабжения"},
        {StringOperationDistrict, "Район эксплуатации"},
        {StringCalculationScheme, "Расчетная схема"},
        {StringVaultTab, "Бака аккумулятора"},
        {StringNodesTab, "Узлов"},
        {StringConsumptionTab, "Удельных расходов"},
        {StringSystemsTab, "Системы"},
        {StringHeatSource, "Источник тепла "},
        {StringHeatExchanger, "Теплообменник  "},
        {StringPipeSection, "Участок теплопровода"},
        {StringBypass, "Байпас"},
        {StringOrifice, "Диафрагма"},
        {StringGateValve, "Задвижка"},
        {StringChannel, "Канал"},
        {StringPressureRegulator, "Регулятор давления"},
        {StringFlowRegulator, "Регулятор расхода"},
        {StringFlowMeter, "Расходомер"},
        {StringRadiator, "Радиатор"},
        {StringElevator, "Элеватор"},
        {StringCheckValve, "Обратный клапан"},
        {StringControlValve, "Регулирующая арматура"},
        {StringRiskFactorsTab, "Факторы риска"},
        {StringConstructionTab, "Конструкция"},
        {StringDiffPressureRegulator, "Регулятор перепада давления"},
    };
    // A number without a row, such as 5, ends here as an empty string; nothing is thrown or added.
    const auto found = texts.find(id);
    return found == texts.end() ? std::string() : found->second;
}

// The match is exact and case-sensitive: "kod" gives true, "Kod", "kod1" and "kod_p" give false.
bool isNodeKeyField(const std::string& field) {
    return field == libraryString(StringKod) || field == libraryString(StringUzel) ||
           field == libraryString(StringPr);
}

} // namespace pelta::dialogs
