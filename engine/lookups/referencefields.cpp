/*
 * Builds the column lists that say which columns are read from each reference table. Each list is
 * a function-local static, built on the first call and then shared, so callers may keep the
 * reference. Name order is part of the contract, because readers take values by position.
 */
#include "engine/lookups/referencefields.h"

#include "engine/lookups/interpolation.h"

#include <array>

namespace pelta::engine::lookups {

const FieldList& waterFields() {
    static const FieldList list(kWaterTable, {"t", "ro"});
    return list;
}

const FieldList& insulationFields() {
    static const FieldList list(kInsulationTable, {"kod_izol", "L", "K"});
    return list;
}

const FieldList& localLossFields() {
    static const FieldList list(kLocalLossTable, {"diametr", "beta_mag", "beta_rasp"});
    return list;
}

const FieldList& dhwBalanceFields() {
    static const FieldList list(kDhwBalanceTable, {"pr", "sm", "ps", "pw", "o"});
    return list;
}

const FieldList& heatLossNormFields() {
    // Positions must match HeatLossNormColumn: t1_1 sits at 7, qp_1 at 11 and qp_1>5000 at 19.
    // Supply and return alternate, so qp_3 is 11 + 2 * 2 = 15. Inserting a name shifts everything
    // after it.
    static const FieldList list(kHeatLossNormTable,
                                {"d",         "dy",        "date",      "proklad",   "tg",        "tn",
                                 "t2",        "t1_1",      "t1_2",      "t1_3",      "t1_4",      "qp_1",
                                 "qo_1",      "qp_2",      "qo_2",      "qp_3",      "qo_3",      "qp_4",
                                 "qo_4",      "qp_1>5000", "qo_1>5000", "qp_2>5000", "qo_2>5000", "qp_3>5000",
                                 "qo_3>5000", "qp_4>5000", "qo_4>5000"});
    return list;
}

const FieldList& coolingFields() {
    static const FieldList list(kCoolingTable, {"k_akkuml", "t_0", "t_10", "t_20", "t_30"});
    return list;
}

const FieldList& structureFields() {
    static const FieldList list(kStructureTable,
                                {"nomer_cx", "kod_enginery", "uzel1", "pr1", "uzel2", "pr2"});
    return list;
}

const FieldList* const* referenceFieldLists(std::size_t& count) {
    // Taking the addresses builds any list not yet used. A new list needs the size raised too; a
    // size larger than the entries leaves null pointers at the end.
    static const std::array<const FieldList*, 7> lists{
        &waterFields(),        &insulationFields(), &localLossFields(), &dhwBalanceFields(),
        &heatLossNormFields(), &coolingFields(),    &structureFields()};
    count = lists.size();
    return lists.data();
}

} // namespace pelta::engine::lookups
