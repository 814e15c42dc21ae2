/*
 * Tests the raised schedule, in which the supply carries hot water on top of heating, mainly by
 * comparing rows with a second evaluation. That evaluation first needs one value for the whole
 * schedule, the return at the break point, from breakReturnByHand() or worked out in the test;
 * raisedRowByHand() then treats each row on its own. The remaining tests check properties such as
 * row layout, derived mixing ratio, shortage and cancelling. The tests start from raisedInput()
 * and use computed(), except the cancelling test, which needs RunSchedule and a record.
 */
#include "dialogs/consumers/raisedschedule.h"
#include "dialogs/consumers/tempschedulerun.h"
#include "dialogs/consumers/tests/scheduleinputs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelta::consumers {
namespace {

using testing::raisedInput;

RaisedScheduleResult computed(const RaisedScheduleInput& input) {
    RaisedScheduleResult result;
    const auto outcome = ComputeRaisedSchedule(input, result);
    EXPECT_EQ(outcome.status, ScheduleStatus::Computed);
    return result;
}

// One row written out from the description of the raised schedule, apart
// from the library; `tau2b` is the break-point return the caller works out.
struct RaisedRow {
    double t1, t2, t1h, t2h, t1w, tv, tgv;
    double total; // Qtot of the last pass
    bool isShort;
};

struct RaisedConstants {
    double u, dtau, dt, c, D, R, K, Kr;
};

RaisedConstants constantsOf(const RaisedScheduleInput& in) {
    RaisedConstants k{};
    // Zero means not given, and the ratio comes from the design temperatures: (150 − 95)/(95 − 70)
    // = 2.2.
    k.u = in.uf != 0 ? in.uf : (in.t1_r - in.t3_r) / (in.t3_r - in.t2_r);
    k.dtau = in.t1_r - in.t2_r;
    k.dt = (in.t3_r + in.t2_r) / 2 - in.tvn_r;
    k.c = k.dtau * (k.u + 0.5) / (k.u + 1);
    k.D = in.tvn_r - in.tn_5;
    k.R = in.sourceCapacity / in.q_r;
    // Temperature drop that the hot-water load stands for. With 20 against 100: 1.2·0.2·80 = 19.2
    // degrees, or Kr = 0.24 as a relative load.
    k.K = 1.2 * (in.q_gv / in.q_r) * k.dtau;
    k.Kr = k.K / k.dtau;
    return k;
}

double plainSupply(const RaisedScheduleInput& in, double Q, double tn) {
    const auto k = constantsOf(in);
    return (k.dt / std::pow(Q, 0.2) + k.c + k.D) * Q + tn;
}

RaisedRow raisedRowByHand(const RaisedScheduleInput& in, double tn, double tau2b) {
    const auto k = constantsOf(in);
    const double tg = in.tg_r, tx = in.tx_r, tvb = in.tvb_tr;
    auto t1of = [&](double Q) { return (k.dt / std::pow(Q, 0.2) + k.c + k.D) * Q + tn; };
    auto cut = [&](double& a, double& b) {
        if (a < in.t1_2r || a > in.t1_4r) {
            const double T = a < in.t1_2r ? in.t1_2r : in.t1_4r;
            // The drop shrinks with the supply's height above outdoor. Holding 150/70 at 130 with
            // −26 °C outside gives 130 − 80·156/176 = 59.1. b must be worked out before a is
            // overwritten.
            b = T - (a - b) * (T - tn) / (a - tn);
            a = T;
        }
    };
    const double d2b = k.K * (tau2b - in.t_gv1 - tx) / (tg - tx);
    const double A = (tvb - tn) / k.D;
    RaisedRow row{};
    double tv = tvb, Q = A, t1, t2, t1h, t2h, tgv, Qtot;
    int budget = 1000;
    bool isShort = false;
    for (;;) {
        t1h = t1of(Q);
        t2h = t1h - k.dtau * Q;
        // The share taken from the return follows the row's own return, scaled from the break
        // point. The supply adds what is left of K, never less than nothing.
        const double d2 = d2b * (t2h - tx) / (tau2b - tx);
        const double d1 = d2 > k.K ? 0 : k.K - d2;
        t1 = t1h + d1;
        t2 = t2h - d2;
        cut(t1, t2);
        // The cuts come after d1 and d2, which rest on the uncut return, and before the total
        // load, which must reflect the held temperatures.
        cut(t1h, t2h);
        tgv = tx + (tg - tx) * (d1 + d2) / k.K;
        Qtot = (t1h - t2h) / k.dtau + k.Kr;
        if (Qtot > k.R && budget >= 1) {
            // A short row cools the rooms by 0.05 and tries again. Within 0.1 % of R it stops, but
            // only after lowering tv once more, so tv ends one step below the value behind the
            // supply. With R = 1.1 at −20 °C the totals run 1.1036, 1.1025, 1.1014, 1.1002 and tv
            // ends at 17.8.
            tv -= 0.05;
            Q = (tv - tn) / k.D;
            --budget;
            isShort = true;
            if (std::fabs(k.R - Qtot) / k.R > 0.001)
                continue;
        }
        break;
    }
    row.t1 = t1;
    row.t2 = t2;
    row.tgv = tgv;
    row.tv = tv;
    row.total = Qtot;
    row.isShort = isShort;
    row.t1w = t1;
    if (in.v > 3.0) {
        double t1w = t1 + 0.01 * in.v * (t1 - tv);
        if (isShort) {
            t1w = t1;
        } else {
            // The iteration starts from the total with hot water included and stops at 0.1 %,
            // tighter than the 1 % of the heating schedule.
            double B = Qtot, Bo;
            do {
                Bo = B;
                const double tvw = tn + (tv - tn) * Bo / Q;
                B = (t1w - tvw) / (k.dt / std::pow(Bo, 0.2) + k.c);
            } while (std::fabs(Bo - B) / std::fabs(Bo) > 0.001);
            if (B > k.R)
                t1w = t1of(k.R);
        }
        if (t1 <= in.t1_2r)
            t1w = in.t1_2r;
        if (t1w > in.t1_4r)
            t1w = in.t1_4r;
        row.t1w = t1w;
    }
    // The plain heating pair is worked out afresh from the required indoor temperature, capped at
    // R, so the lowered tv of a short row does not reach it.
    const double Qh = std::min((tvb - tn) / k.D, k.R);
    row.t1h = t1of(Qh);
    row.t2h = row.t1h - k.dtau * Qh;
    cut(row.t1h, row.t2h);
    return row;
}

// The return at the break point, worked out by scanning the plain rows.
double breakReturnByHand(const RaisedScheduleInput& in) {
    const auto k = constantsOf(in);
    double tau2b = 0;
    for (int i = 0; i <= in.tn_1 - in.tn_5; ++i) {
        const double tn = in.tn_1 - i;
        const double A = (in.tvb_tr - tn) / k.D;
        const double t1h = plainSupply(in, A, tn);
        // Row zero seeds the value in case no supply reaches tg_r; otherwise the first row that
        // does decides. For raisedInput() 6 °C gives about 59.2 and 5 °C about 62.3, so the return
        // at 5 °C, about 38.6, is taken.
        if (i == 0 || t1h >= in.tg_r) {
            tau2b = t1h - k.dtau * A;
        }
        if (t1h >= in.tg_r) {
            break;
        }
    }
    return tau2b;
}

void expectRowEqual(const RaisedScheduleResult& result, int row, const RaisedRow& expected) {
    EXPECT_DOUBLE_EQ(result.t1[row], expected.t1) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t2[row], expected.t2) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t1h[row], expected.t1h) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t2h[row], expected.t2h) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t1w[row], expected.t1w) << "row " << row;
    EXPECT_DOUBLE_EQ(result.tv[row], expected.tv) << "row " << row;
    EXPECT_DOUBLE_EQ(result.tgv[row], expected.tgv) << "row " << row;
}

TEST(RaisedSchedule, RowsMatchAnIndependentEvaluationToFullPrecision) {
    auto in = raisedInput();
    in.t1_2r = 60;
    in.t1_4r = 140;
    in.v = 7;
    in.uf = 1.9;
    in.sourceCapacity = 112;
    const auto result = computed(in);
    const double tau2b = breakReturnByHand(in);
    // At the lower cut-off, free, at the upper cut-off, and short.
    for (int row : {0, 12, 24, 34}) {
        expectRowEqual(result, row, raisedRowByHand(in, result.tn[row], tau2b));
    }
    // Confirms that the chosen rows hit the intended cases: row 34 is −26 °C and row 12 is −4 °C.
    EXPECT_TRUE(raisedRowByHand(in, -26, tau2b).isShort);
    EXPECT_FALSE(raisedRowByHand(in, -4, tau2b).isShort);
}

TEST(RaisedSchedule, RowsRunFromTheSeasonEndAndAnyLengthComputes) {
    auto in = raisedInput();
    in.tn_5 = -25.5;
    // The count may be fractional and is cut to 34. Rows keep starting at 8, so the last is −25,
    // half a degree short of the design temperature; the heating schedule shifts its start
    // instead.
    in.rowCount = in.tn_1 - in.tn_5 + 1; // 34.5
    auto result = computed(in);
    ASSERT_EQ(result.rowCount, 34);
    ASSERT_EQ(result.tn.size(), 35u);
    EXPECT_EQ(result.tn[0], 8.0);
    EXPECT_EQ(result.tn[33], -25.0);

    // A span of 150 degrees overruns no table.
    in.tn_5 = -142;
    in.rowCount = in.tn_1 - in.tn_5 + 1;
    result = computed(in);
    ASSERT_EQ(result.rowCount, 151);
    EXPECT_EQ(result.tn[150], -142.0);
    for (int row = 0; row <= 150; ++row) {
        ASSERT_TRUE(std::isfinite(result.t1[row]) && std::isfinite(result.t2[row]) &&
                    std::isfinite(result.tv[row]))
            << row;
    }
}

TEST(RaisedSchedule, ZeroMixingRatioTakesItFromTheDesignTemperatures) {
    auto in = raisedInput(); // uf 0 with 150/70/95
    const auto derived = computed(in);
    // Exact equality holds because 55/25 rounds to the same double as the literal 2.2. The run
    // with 3 shows that the ratio matters at all.
    in.uf = 2.2;
    const auto given = computed(in);
    in.uf = 3;
    const auto other = computed(in);
    for (int row = 0; row < derived.rowCount; ++row) {
        EXPECT_EQ(derived.t1[row], given.t1[row]);
        EXPECT_EQ(derived.t2[row], given.t2[row]);
    }
    EXPECT_NE(derived.t1[0], other.t1[0]);
}

TEST(RaisedSchedule, HotWaterAboveEverySupplyTakesTheBreakPointFromRowZero) {
    auto in = raisedInput();
    in.tg_r = 160; // above 150, the hottest plain supply
    const auto result = computed(in);
    // τ2b: the plain return at 8 °C, A = 10/44.
    const double A0 = 10.0 / 44;
    const double tau2b = plainSupply(in, A0, 8) - 80 * A0;
    EXPECT_NEAR(tau2b, 34.87413, 5e-6);
    for (int row : {0, 10, 34}) {
        expectRowEqual(result, row, raisedRowByHand(in, result.tn[row], tau2b));
    }
}

TEST(RaisedSchedule, ReturnDropAboveTheBalanceDropLeavesTheSupplyPlain) {
    auto in = raisedInput();
    // In the 8 °C row δ2 = 19.2·(34.87 − 15)/5 = 76.3 against K = 19.2. Nothing is added to the
    // supply, and the hot water comes out at 5 + 5·76.3/19.2 = 24.9, above the 10 asked for.
    in.tg_r = 10; // δ2 > K in every row
    const auto result = computed(in);
    for (int row = 0; row < result.rowCount; ++row) {
        EXPECT_EQ(result.t1[row], result.t1h[row]) << result.tn[row];
        EXPECT_GT(result.tgv[row], 10.0) << result.tn[row];
    }
}

TEST(RaisedSchedule, WithoutShortageIndoorAndHotWaterHoldTheirValues) {
    // The load peaks at 1 + 0.24, below R = 1.5.
    const auto result = computed(raisedInput());
    for (int row = 0; row < result.rowCount; ++row) {
        EXPECT_EQ(result.tv[row], 18.0) << result.tn[row];
        EXPECT_NEAR(result.tgv[row], 60.0, 1e-12) << result.tn[row];
        EXPECT_GT(result.t1[row], result.t1h[row]) << result.tn[row];
    }
    EXPECT_EQ(result.deficit, 0.0);
}

TEST(RaisedSchedule, ShortageLowersTheIndoorTemperatureAndSkipsTheWind) {
    auto in = raisedInput();
    // Rows are short once A + 0.24 exceeds 1.1, which is from −20 °C down: seven rows.
    in.sourceCapacity = 110; // R = 1.1 against 1 + 0.24 at the design temperature
    in.v = 5;
    const auto result = computed(in);
    const double tau2b = breakReturnByHand(in);
    int shortRows = 0;
    for (int row = 0; row < result.rowCount; ++row) {
        const auto byHand = raisedRowByHand(in, result.tn[row], tau2b);
        expectRowEqual(result, row, byHand);
        if (!byHand.isShort) {
            EXPECT_EQ(result.tv[row], 18.0);
            EXPECT_GT(result.t1w[row], result.t1[row]);
            continue;
        }
        ++shortRows;
        const double steps = (18 - result.tv[row]) / 0.05;
        EXPECT_GE(steps, 0.5);
        EXPECT_NEAR(steps, std::round(steps), 1e-9);
        EXPECT_TRUE(byHand.total <= 1.1 || std::fabs(1.1 - byHand.total) / 1.1 <= 0.001) << byHand.total;
        EXPECT_EQ(result.t1w[row], result.t1[row]);
    }
    EXPECT_GT(shortRows, 3);
    // |R − (Kr + A)|·100/R at −26 °C: |1.1 − 1.24|·100/1.1
    EXPECT_NEAR(result.deficit, 12.727272727, 1e-8);
}

TEST(RaisedSchedule, CancelStopsTheRunAndPublishesNothing) {
    auto record = makeRaisedRecord(raisedInput());
    int asked = 0;
    // The callback is asked once for each row, as the 35 calls of the full run show. A true answer
    // on the sixth call ends the run at once, and the same record can then be computed again.
    const auto run = RunSchedule(record, [&] { return ++asked == 6; });
    EXPECT_EQ(run.status, ScheduleRunStatus::Cancelled);
    EXPECT_FALSE(run.computed());
    EXPECT_EQ(asked, 6);
    EXPECT_FALSE(record.result);
    EXPECT_EQ(record.columnCount, 0);

    asked = 0;
    EXPECT_TRUE(RunSchedule(record, [&] { return ++asked > 100; }).computed());
    EXPECT_EQ(asked, 35);
    EXPECT_EQ(record.columnCount, 6);
}

} // namespace
} // namespace pelta::consumers
