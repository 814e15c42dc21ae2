#pragma once
// The columns the engine reads from the reference tables of "Справочная.mdb"
// and "Вспомогат.mdb", in the order the readers take them.

#include "engine/driver/enginerecordset.h"

namespace pelta::engine::lookups {

// "18_Физические свойства воды": temperature, then the property.
const FieldList& waterFields();
// "07_Теплоизоляционный материал": kod_izol, L, K.
const FieldList& insulationFields();
// "30_Коэффициенты местных тепловых потерь": diametr, beta_mag, beta_rasp.
const FieldList& localLossFields();
// "28_Коэффициенты расчета балансовой нагрузки ГВ": pr, sm, ps, pw, o.
const FieldList& dhwBalanceFields();
// "39_Нормы тепловых потерь", positions below.
const FieldList& heatLossNormFields();
enum HeatLossNormColumn : int {
    kNormD,
    kNormDy,
    kNormDate,
    kNormProklad,
    kNormTg,
    kNormTn,
    kNormT2,
    kNormT1,         // t1_1 .. t1_4
    kNormQ = 11,     // qp_1, qo_1, .. qp_4, qo_4
    kNormQLong = 19, // the same with ">5000"
    kNormColumnCount = 27,
};
// "44_Темп падения температуры внутри зданий": k_akkuml, t_0, t_10, t_20, t_30.
const FieldList& coolingFields();
// "B5_Структура оборудования схемы": nomer_cx, kod_enginery, uzel1, pr1, uzel2, pr2.
const FieldList& structureFields();

// Every list above, for the check against the schema model.
const FieldList* const* referenceFieldLists(std::size_t& count);

} // namespace pelta::engine::lookups
