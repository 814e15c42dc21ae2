#pragma once
// The rows of "Узел с заданным напором" as the model load and the fragment
// totals read them.

#include "engine/calc/sizing/loadtotals.h"
#include "engine/load/rowreader.h"

namespace pelta::engine {

const RowReader<FixedHeadNodeRow>& fixedHeadRowReader();

} // namespace pelta::engine
