/*
 * Supplies one valid input for each of the three schedules, which tests copy and alter one or two
 * fields at a time. Inside pelta::consumers the name testing means this namespace, not gtest's
 * own.
 */
#pragma once
// Inputs that pass every check: 150/70/95 °C at −26 °C outdoor, 18 °C indoor,
// a season ending at 8 °C, no cut-off that binds and a source with room.

#include "dialogs/consumers/tempschedulerecord.h"

namespace pelta::consumers::testing {

inline HeatingScheduleInput heatingInput() {
    HeatingScheduleInput in;
    in.tn_5 = -26;
    in.tn_1 = 8;
    // 8 − (−26) + 1, both ends included. It is stored, not derived, so it does not follow a change
    // of tn_1 or tn_5.
    in.rowCount = 35;
    in.tvn_r = 18;
    in.tvb_tr = 18;
    in.t1_r = 150;
    in.t2_r = 70;
    in.t3_r = 95;
    in.q_r = 100;
    in.sourceCapacity = 150;
    in.t1_2r = 0;
    in.t1_4r = 200;
    in.t2_2r = 0;
    in.uf = 2.2;
    in.v = 0;
    return in;
}

inline RaisedScheduleInput raisedInput() {
    RaisedScheduleInput in;
    in.tn_5 = -26;
    in.tn_1 = 8;
    in.rowCount = 35;
    in.tvn_r = 18;
    in.tvb_tr = 18;
    in.t1_r = 150;
    in.t2_r = 70;
    in.t3_r = 95;
    in.q_r = 100;
    in.q_gv = 20;
    in.sourceCapacity = 150;
    in.t1_2r = 0;
    in.t1_4r = 200;
    in.tg_r = 60;
    in.tx_r = 5;
    in.t_gv1 = 10;
    // Zero leaves the ratio to be derived as 2.2, the value heatingInput() has to state outright.
    in.uf = 0;
    in.v = 0;
    return in;
}

inline CorrectedScheduleInput correctedInput() {
    CorrectedScheduleInput in;
    in.tn_5 = -26;
    in.tn_1 = 8;
    in.rowCount = 35;
    in.variant = 1;
    in.tvn_r = 18;
    in.tvb_tr = 18;
    in.t1_r = 150;
    in.t2_r = 70;
    in.t3_r = 95;
    in.q_r = 100;
    in.q_gv = 20;
    in.sourceCapacity = 150;
    in.t1_2r = 0;
    in.t1_4r = 200;
    in.t2_2r = 0;
    in.tg_r = 60;
    in.tx_r = 5;
    in.g1 = 0.6;
    in.g2 = 0.3;
    in.drawScheme = DrawScheme::Switching;
    // Must stay above the lowest switching return, 44.87 for these values, or the check refuses
    // the input with 527.
    in.t2_gv = 50;
    in.uf = 0;
    in.v = 0;
    return in;
}

} // namespace pelta::consumers::testing
