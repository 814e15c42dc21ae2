#pragma once
// A row of "39_Нормы тепловых потерь" for the norm tests: 100 mm in a
// channel, year band 2, return water at 50 °C.

#include "engine/lookups/interpolation.h"

namespace pelta::engine::lookups::testing {

inline HeatLossNormRow channelRow() {
    HeatLossNormRow row;
    row.date = 2;
    row.laying = U'К';
    row.d = row.dy = 100;
    row.t2 = 50;
    row.t1 = {65, 90, 110, 130};
    row.qp = {20, 30, 40, 50};
    row.qo = {15, 15, 16, 16};
    row.qpLong = {10, 15, 20, 25};
    row.qoLong = {8, 8, 8, 8};
    return row;
}

} // namespace pelta::engine::lookups::testing
