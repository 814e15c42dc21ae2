/*
 * Holds the fixed lookup tables of the network model as compile-time arrays and hands them out
 * read-only, as spans, entry pointers or string views. Callers pass a class, index or code; the
 * functions check its range and answer an unknown one with null, an empty view or span, or zero,
 * so nothing throws. Node and element tables are addressed from 0, the geobase kinds from 1.
 * Nothing here changes at run time, so calls may come in any order and results stay valid for the
 * whole run.
 */
#include "model/networktables.h"

#include <array>

namespace pelta::model {

namespace {

// nodeTableEntry uses the node class as the position here, so reordering or inserting a row
// changes what existing class numbers mean. The first and last rows share three of their four
// strings, so only the first string tells them apart.
constexpr std::array<NodeTableEntry, 7> kNodeTables{{
    {"Узел", "Узел", "Ненагруженный узел", "US_OUT"},
    {"Потребитель реальный", "Потребитель реальный", "Потребитель реальный", "PT_OUT"},
    {"Потребитель обобщенный", "Потребитель обобщенный", "Потребитель обобщенный", "PT_OUT"},
    {"Источник тепла", "Источник тепла", "Источник тепла", "US_OUT"},
    {"Насосная станция", "Насосная станция", "Насосная станция", "US_OUT"},
    {"Клапан трехходовой", "Клапан трехходовой", "Клапан трехходовой", "US_OUT"},
    {"Узел присоединения", "Узел", "Ненагруженный узел", "US_OUT"},
}};

// Found by position, as in kNodeTables. The last string is no unique key: RS_OUT stands in three
// rows and ANY_OUT in four.
constexpr std::array<ElementTableEntry, 14> kElementTables{{
    {"Участок теплопровода", "Участок", "Участок теплопровода", "UT_OUT"},
    {"Насосный агрегат", "Насос", "Насосы(насосные станции расчетной схемы", "NS_OUT"},
    {"Регулятор давления", "Регул. давл.", "Сетевые регуляторы давления", "RS_OUT"},
    {"Регулятор расхода", "Регул. расх.", "Сетевые регуляторы расхода", "RS_OUT"},
    {"Задвижка", "Задвижка", "Задвижка", "ZD_OUT"},
    {"Регулирующая арматура", "Регулирующая арматура", "Регулирующая арматура", "ZD2_OUT"},
    // The long label ends in a Latin "c", as the older files have it.
    {"Байпас", "Байпас", "Байпаc", "BP_OUT"},
    {"Диафрагма", "Диафрагма", "Диафрагма", "DRO_OUT"},
    {"Элеватор", "Элеватор", "Элеватор", "ANY_OUT"},
    {"Радиаторы системы отопления", "Радиатор", "Радиатор", "ANY_OUT"},
    {"Теплообменник", "Теплообменник", "Теплообменник", "ANY_OUT"},
    {"Калориферная установка", "Калориферная установка", "Калориферная установка", "ANY_OUT"},
    {"Регулятор перепада давления", "Регул. переп.", "Регулятор перепада давления", "RS_OUT"},
    {"Обратный клапан", "Обратный клапан", "Обратный клапан", "OK_OUT"},
}};

// Each row names its element itself, so position carries no meaning here, unlike in
// kElementTables. Neither of the first two columns identifies a row alone.
constexpr std::array<ResultLinkEntry, 12> kResultLinks{{
    {"a13", "UT_OUT", PipeSection},
    {"a14", "NS_OUT", PumpUnit},
    {"a11", "RS_OUT", PressureRegulator},
    {"a13", "BP_OUT", Bypass},
    {"a9", "ZD_OUT", GateValve},
    {"a9", "ZD2_OUT", ControlValve},
    {"ras", "DRO_OUT", Orifice},
    {"ras", "ANY_OUT", Radiators},
    {"ras", "ANY_OUT", HeatExchanger},
    {"ras", "ANY_OUT", Elevator},
    {"ras", "ANY_OUT", AirHeater},
    {"ras", "OK_OUT", CheckValve},
}};

constexpr std::array<std::string_view, 14> kRealConsumerLoads{
    "otoplz", "otopln", "otn_fs", "ventil", "kondiz", "txz",  "txop",
    "txoo",   "gvop",   "gvoo",   "gvpr",   "gvsm",   "gvps", "gvpw"};

constexpr std::array<std::string_view, 23> kGeneralConsumerLoads{
    "otopl_zco", "otopl_tp_zco", "otopl_nco", "otopl_tp_nco", "ventil_cv",   "kondiz",
    "txz",       "txop",         "txoo",      "otopl_pr",     "otopl_tp_pr", "gv_pr",
    "otopl_sm",  "otopl_tp_sm",  "gv_sm",     "otopl_ps",     "otopl_tp_ps", "gv_ps",
    "otopl_pw",  "otopl_tp_pw",  "gv_pw",     "gv_op",        "gv_oo"};

// The columns of kRealConsumerLoads with otopl_tp added after otn_fs, 15 instead of 14; a column
// added to one list usually has to be considered for the other.
constexpr std::array<std::string_view, 15> kRealConsumerCorrectedLoads{
    "otoplz", "otopln", "otn_fs", "otopl_tp", "ventil", "kondiz", "txz", "txop",
    "txoo",   "gvop",   "gvoo",   "gvpr",     "gvsm",   "gvps",   "gvpw"};

// otopl_pw is not part of the heating sum.
constexpr std::array<std::string_view, 7> kHeatingLoads{"otopl_zco", "otopl_nco", "otopl_pr", "otopl_sm",
                                                        "otopl_ps",  "otoplz",    "otopln"};
// Mixes the names of both consumer classes: those with an underscore occur in the general list,
// the others in the real one. A sum over one class must therefore expect names its table lacks.
constexpr std::array<std::string_view, 12> kHotWaterLoads{
    "gv_pr", "gv_sm", "gv_ps", "gv_pw", "gv_op", "gv_oo", "gvop", "gvoo", "gvpr", "gvsm", "gvps", "gvpw"};
constexpr std::array<std::string_view, 2> kVentilationLoads{"ventil_cv", "ventil"};

struct GeobaseKind {
    std::string_view name;
    std::string_view geodatabaseTable;
    int symbolClass;
};

// A kind's code is its position plus one, so code 4 is the fourth row. Several kinds share a
// geodatabase table, so a table name can't be turned back into a code.
constexpr std::array<GeobaseKind, 9> kGeobaseKinds{{
    {"ТРП", "Тепловые_камеры__павильоны", 1},
    {"Насосная станция", "Насосные_станции", 4},
    {"Павильон", "Тепловые_камеры__павильоны", 1},
    {"Тепловая камера", "Тепловые_камеры__павильоны", 1},
    {"Источник тепла", "Источники_теплоснабжения", 3},
    {"Надземный узел", "Тепловые_камеры__павильоны", 0},
    {"Подземный узел", "Тепловые_камеры__павильоны", 0},
    {"Ввод в здание", "Здания", 0},
    {"Неустановленный узел", "Здания", 0},
}};

// Codes 1 to 9 are valid; 0, negatives and 10 upward give null. The check comes before the
// subtraction, as code 0 would otherwise wrap to a huge index.
const GeobaseKind* geobaseKind(int code) {
    if (code < 1 || code > static_cast<int>(kGeobaseKinds.size()))
        return nullptr;
    return &kGeobaseKinds[static_cast<std::size_t>(code - 1)];
}

} // namespace

std::span<const NodeTableEntry> nodeTableList() {
    return kNodeTables;
}
std::span<const ElementTableEntry> elementTableList() {
    return kElementTables;
}
std::span<const ResultLinkEntry> resultLinkList() {
    return kResultLinks;
}

const NodeTableEntry* nodeTableEntry(int nodeClass) {
    return nodeClass >= 0 && nodeClass < static_cast<int>(std::size(kNodeTables))
               ? &kNodeTables[static_cast<std::size_t>(nodeClass)]
               : nullptr;
}
const ElementTableEntry* elementTableEntry(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kElementTables))
               ? &kElementTables[static_cast<std::size_t>(index)]
               : nullptr;
}

// Any class other than the two consumers gets an empty span, so a loop over the result simply does
// nothing.
std::span<const std::string_view> designLoadColumns(int nodeClass) {
    if (nodeClass == RealConsumer)
        return kRealConsumerLoads;
    if (nodeClass == GeneralConsumer)
        return kGeneralConsumerLoads;
    return {};
}
// Only the real consumer has a list of its own; other classes fall through to the design columns.
std::span<const std::string_view> correctedLoadColumns(int nodeClass) {
    if (nodeClass == RealConsumer)
        return kRealConsumerCorrectedLoads;
    return designLoadColumns(nodeClass);
}
std::span<const std::string_view> heatingLoadColumns() {
    return kHeatingLoads;
}
std::span<const std::string_view> hotWaterLoadColumns() {
    return kHotWaterLoads;
}
std::span<const std::string_view> ventilationLoadColumns() {
    return kVentilationLoads;
}

// For an unknown code the view is empty and its data pointer null, so test it before passing it on
// as a C string.
std::string_view nodeKindName(int code) {
    const GeobaseKind* kind = geobaseKind(code);
    return kind ? kind->name : std::string_view{};
}

std::string_view geobaseTableForKind(int code) {
    const GeobaseKind* kind = geobaseKind(code);
    return kind ? kind->geodatabaseTable : std::string_view{};
}

// Zero is ambiguous: code 6 has class 0 in its row, and an unknown code such as 12 gives 0 too.
int geobaseKindOfNodeKind(int code) {
    const GeobaseKind* kind = geobaseKind(code);
    return kind ? kind->symbolClass : 0;
}

} // namespace pelta::model
