/*
 * Joins the supply and return values into one label text; record 0 still counts as a present pipe,
 * since only negative numbers mean absence.
 */
#include "exchange/labeltext.h"

namespace pelta::exchange {

std::string formatValuePair(int supplyRecord, int returnRecord, double supplyValue, double returnValue) {
    const bool supply = supplyRecord >= 0;
    const bool ret = returnRecord >= 0;
    if (supply && ret)
        return formatLabelNumber(supplyValue) + ", " + formatLabelNumber(returnValue);
    if (supply)
        return formatLabelNumber(supplyValue);
    if (ret)
        return formatLabelNumber(returnValue);
    return {};
}

} // namespace pelta::exchange
