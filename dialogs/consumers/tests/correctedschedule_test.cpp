#include "dialogs/consumers/correctedschedule.h"
#include "dialogs/consumers/tests/scheduleinputs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelta::consumers {
namespace {

using testing::correctedInput;

CorrectedScheduleResult computed(CorrectedScheduleInput& input) {
    CorrectedScheduleResult result;
    const auto outcome = ComputeCorrectedSchedule(input, result);
    EXPECT_EQ(outcome.status, ScheduleStatus::Computed);
    return result;
}

// One row written out from the description of the corrected schedules, apart
// from the library, for the supply draw and the draw from both pipes, on a
// row that no cut-off and no capacity limit touches.
struct CorrectedRow {
    double t1, t2, t3, t1w, t1c, t2c, tv, td;
};

CorrectedRow correctedRowByHand(const CorrectedScheduleInput& in, double tn) {
    const double R = in.sourceCapacity / in.q_r;
    const double u0 = (in.t1_r - in.t3_r) / (in.t3_r - in.t2_r);
    const double U = in.uf == 0 ? u0 : in.uf;
    const double dtau = in.t1_r - in.t2_r;
    const double dt = (in.t2_r + in.t3_r) / 2 - in.tvn_r;
    const double D = in.tvn_r - in.tn_5;
    const double c0 = dtau * (u0 + 0.5) / (u0 + 1);
    const double cU = dtau * (U + 0.5) / (U + 1);
    const double rho = in.q_gv / in.q_r;
    const double tg = in.tg_r, tx = in.tx_r, tvb = in.tvb_tr;
    const double K1 = (1 - in.g1) * (tg - tx) * rho;
    const double W = in.variant == 1 ? 1 + (1 - in.g1) * rho : 1;
    const double E = in.variant == 1 ? 0 : (1 - in.g1) * rho;

    const double tr = std::trunc(tn);
    const double Q0 = (tvb - tr) / D;
    const double Q = Q0;
    const double t1c = (dt / std::pow(Q, 0.2) + D + c0) * Q + tr;
    const double t2c = t1c - dtau * Q;
    double B = Q;
    const double Tm = (t1c + (1 + 2 * u0) * t2c) / (2 * (u0 + 1));
    const double M = (t1c - t2c) * (1 + 2 * U) / (2 * (U + 1));
    double t2 = t2c, t1, G, td, t2n, tv;
    for (;;) {
        if (in.drawScheme == DrawScheme::FromSupply) {
            const double theta = (M + K1) / (2 * W);
            const double a = Tm - tx;
            const double s = a / 2 + theta;
            t1 = tx + s + std::sqrt(s * s - a * K1 / W);
            G = W - K1 / (t1 - tx);
            td = t1;
        } else {
            const double P = 1 - in.g1 + in.g2;
            t1 = tg + ((t1c - tg) - E * (Tm - tg)) / (1 - E + rho * P * (1 + 2 * U) / (2 * (U + 1)));
            const double Z = ((t1 - tg) / (2 * (U + 1)) + tg - Tm) / (t1 - Tm);
            G = in.variant == 1 ? 1 + rho * in.g2 - rho * P * Z : 1 + rho * P * (1 - Z);
            td = t2 >= in.t2_gv ? t2 : t1;
        }
        t2n = (2 * (U + 1) * Tm - t1) / (1 + 2 * U);
        const double e = std::fabs((t2 - t2n) / t2);
        double Bo;
        do {
            Bo = B;
            tv = tr + (tvb - tr) * Bo / Q0;
            B = (t1 - tv) / (dt / std::pow(Bo, 0.2) + cU / G);
        } while (std::fabs(Bo - B) / std::fabs(Bo) > 0.001);
        if (e > 0.001) {
            t2 = t2n;
            continue;
        }
        break;
    }
    EXPECT_TRUE(in.t1_2r <= t1 && t1 <= in.t1_4r && t2 >= in.t2_2r) << "a cut-off binds at " << tn;
    EXPECT_LE(B + rho, R) << "the capacity binds at " << tn;
    double t1w = t1;
    if (in.v > 3.0) {
        t1w = t1 + 0.01 * in.v * (t1 - tv);
        double Bw = B, Bo;
        do {
            Bo = Bw;
            const double tvw = tr + (tvb - tr) * Bo / Q0;
            Bw = (t1w - tvw) / (dt / std::pow(Bo, 0.2) + cU / G);
        } while (std::fabs(Bo - Bw) / std::fabs(Bo) > 0.001);
        if (Bw > R)
            t1w = (dt / std::pow(R, 0.2) + cU / G + D) * R + tr;
        if (t1 - 1 <= in.t1_2r)
            t1w = in.t1_2r;
        if (t1w > in.t1_4r)
            t1w = in.t1_4r;
    }
    return {t1, t2, (U * t2 + t1) / (U + 1), t1w, t1c, t2c, tv, td};
}

void expectRowEqual(const CorrectedScheduleResult& result, int row, const CorrectedRow& expected) {
    EXPECT_DOUBLE_EQ(result.t1[row], expected.t1) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t2[row], expected.t2) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t3[row], expected.t3) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t1w[row], expected.t1w) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t1c[row], expected.t1c) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t2c[row], expected.t2c) << "row " << row;
    EXPECT_DOUBLE_EQ(result.tv[row], expected.tv) << "row " << row;
    EXPECT_DOUBLE_EQ(result.td[row], expected.td) << "row " << row;
}

TEST(CorrectedSchedule, RowsMatchAnIndependentEvaluationToFullPrecision) {
    // Raised variant drawing from the supply; lowered variant drawing from both
    // pipes, with the switching temperature between the rows' returns.
    auto raised = correctedInput();
    raised.drawScheme = DrawScheme::FromSupply;
    raised.uf = 1.8;
    raised.v = 6;
    auto lowered = correctedInput();
    lowered.variant = 0;
    lowered.drawScheme = DrawScheme::FromBoth;
    lowered.t2_gv = 55;
    lowered.v = 4;
    for (auto* in : {&raised, &lowered}) {
        const auto result = computed(*in);
        for (int row : {0, 9, 20, 34}) {
            SCOPED_TRACE(in->variant);
            expectRowEqual(result, row, correctedRowByHand(*in, result.tn[row]));
        }
    }
}

TEST(CorrectedSchedule, BothPipesDrawFromTheSupplyUntilTheReturnReachesTheSwitch) {
    auto in = correctedInput();
    in.drawScheme = DrawScheme::FromBoth;
    in.t2_gv = 55;
    const auto result = computed(in);
    int fromSupply = 0, fromReturn = 0, between = 0;
    for (int row = 0; row < result.rowCount; ++row) {
        if (result.t2[row] >= 55) {
            ++fromReturn;
            EXPECT_EQ(result.td[row], result.t2[row]) << result.tn[row];
        } else {
            // Also where the switch lies strictly between return and supply.
            ++fromSupply;
            between += result.t1[row] > 55 ? 1 : 0;
            EXPECT_EQ(result.td[row], result.t1[row]) << result.tn[row];
        }
    }
    EXPECT_GT(fromSupply, 3);
    EXPECT_GT(between, 3);
    EXPECT_GT(fromReturn, 3);
}

TEST(CorrectedSchedule, SchemesWithoutSwitchingNeverMoveRows) {
    for (auto scheme : {DrawScheme::FromSupply, DrawScheme::FromReturn, DrawScheme::FromBoth}) {
        for (int variant : {0, 1}) {
            auto in = correctedInput();
            in.drawScheme = scheme;
            in.variant = variant;
            const auto result = computed(in);
            EXPECT_EQ(result.rowCount, 35);
            for (int row = 0; row <= 35; ++row) {
                EXPECT_EQ(result.tn[row], 8.0 - row) << row;
            }
            EXPECT_EQ(in.breakPointRow, 34);
        }
    }
}

TEST(CorrectedSchedule, SwitchingShowsTheBreakTemperatureTwice) {
    auto in = correctedInput(); // switching at a return of 50
    const auto result = computed(in);
    const int bp = in.breakPointRow;
    ASSERT_GT(bp, 0);
    ASSERT_LT(bp, 33);
    EXPECT_EQ(result.rowCount, 36);
    // Rows up to the break draw from the supply below the switching return;
    // the rest, the repeated break row first, from the return at or above it.
    for (int row = 0; row <= bp; ++row) {
        EXPECT_EQ(result.tn[row], 8.0 - row);
        EXPECT_EQ(result.td[row], result.t1[row]) << row;
        EXPECT_LT(result.t2[row], 50) << row;
    }
    EXPECT_EQ(result.tn[bp + 1], result.tn[bp]);
    for (int row = bp + 1; row <= 35; ++row) {
        if (row > bp + 1) {
            EXPECT_EQ(result.tn[row], 8.0 - (row - 1));
        }
        EXPECT_LT(result.td[row], result.t1[row]) << row;
        if (row > bp + 1) {
            EXPECT_GE(result.t2[row], 50) << row;
        }
    }
    // The first row past the break computes its own return draw.
    EXPECT_LT(result.t1[bp + 1], result.t1[bp]);
    EXPECT_GT(result.t1[bp + 2], result.t1[bp + 1]);
    EXPECT_EQ(result.tn[35], -26.0);
}

TEST(CorrectedSchedule, SwitchAtTheFirstRowLeavesNoBreakInsideTheSeason) {
    // Computed without the checks, which would refuse so low a switching
    // return: every row draws from the return, and there is no row before the
    // switch for the extra row to repeat.
    auto in = correctedInput();
    in.t2_gv = 0;
    const auto result = computed(in);
    EXPECT_EQ(in.breakPointRow, -1);
    EXPECT_EQ(result.rowCount, 35);
    for (int row = 0; row <= 35; ++row) {
        EXPECT_EQ(result.tn[row], 8.0 - row);
        EXPECT_LT(result.td[row], result.t1[row]) << row;
    }
}

TEST(CorrectedSchedule, MixingRatioMovesTheCorrectionButNotThePlainSchedule) {
    auto derived = correctedInput(); // uf 0
    derived.drawScheme = DrawScheme::FromSupply;
    auto given = derived;
    given.uf = 3;
    const auto a = computed(derived);
    const auto b = computed(given);
    for (int row = 0; row < a.rowCount; ++row) {
        EXPECT_EQ(a.t1c[row], b.t1c[row]) << row;
        EXPECT_EQ(a.t2c[row], b.t2c[row]) << row;
        EXPECT_NE(a.t1[row], b.t1[row]) << row;
        EXPECT_NE(a.t3[row], b.t3[row]) << row;
        // Tm from the plain supply and return with the design ratio 2.2 is
        // the same mean the corrected supply and return keep with their own.
        const double mean = (a.t1c[row] + (1 + 2 * 2.2) * a.t2c[row]) / (2 * 3.2);
        EXPECT_NEAR((a.t1[row] + (1 + 2 * 2.2) * a.t2[row]) / (2 * 3.2), mean, 0.1) << row;
        EXPECT_NEAR((b.t1[row] + (1 + 2 * 3.0) * b.t2[row]) / (2 * 4.0), mean, 0.1) << row;
    }
}

TEST(CorrectedSchedule, HalfDegreeSeasonEndComputesAtTruncatedTemperatures) {
    auto half = correctedInput();
    half.drawScheme = DrawScheme::FromSupply;
    half.tn_1 = 7.5;
    half.rowCount = scheduleRowCount(half.tn_1, half.tn_5); // 34
    auto whole = half;
    whole.tn_1 = 7;
    whole.rowCount = scheduleRowCount(whole.tn_1, whole.tn_5);
    const auto a = computed(half);
    const auto b = computed(whole);
    EXPECT_EQ(a.tn[0], 7.5);
    EXPECT_EQ(a.tn[8], -0.5);
    // 7.5 … 0.5 compute at 7 … 0, −0.5 at 0 again, −1.5 at −1 and so on.
    for (int row = 0; row < 34; ++row) {
        const int same = row <= 7 ? row : row - 1;
        EXPECT_EQ(a.t1[row], b.t1[same]) << a.tn[row];
        EXPECT_EQ(a.t2[row], b.t2[same]) << a.tn[row];
    }
}

TEST(CorrectedSchedule, NegativeRadicandCountsAsZero) {
    // An unstable supply pipe (g1 > 1) makes K1 negative; with a cold water
    // above the radiators' mean the supply draw's radicand turns negative.
    auto in = correctedInput();
    in.drawScheme = DrawScheme::FromSupply;
    in.variant = 0;
    in.g1 = 1.5;
    in.g2 = 0.3;
    in.q_gv = 100;
    in.tx_r = 40;
    in.tg_r = 60;
    in.t2_2r = -100;
    const auto result = computed(in);
    // Row 0 by hand from its plain supply and return.
    const double mean = (result.t1c[0] + (1 + 2 * 2.2) * result.t2c[0]) / (2 * 3.2);
    const double drop = (result.t1c[0] - result.t2c[0]) * (1 + 2 * 2.2) / (2 * 3.2);
    const double k1 = (1 - 1.5) * (60 - 40) * 1.0; // −10, W = 1 for the lowered variant
    const double s = (mean - 40) / 2 + (drop + k1) / 2;
    ASSERT_LT(s * s - (mean - 40) * k1, 0);
    EXPECT_DOUBLE_EQ(result.t1[0], 40 + s);
    for (int row = 0; row < result.rowCount; ++row) {
        EXPECT_TRUE(std::isfinite(result.t1[row]) && std::isfinite(result.t2[row])) << result.tn[row];
    }
}

} // namespace
} // namespace pelta::consumers
