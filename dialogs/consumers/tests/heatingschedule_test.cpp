/*
 * Tests the heating schedule against a closed form that holds while no limit binds, against a
 * second evaluation of single rows, and at the edges where cut-offs, return limit, source capacity
 * or wind take over. The tests start from heatingInput(), change a few fields and mostly call the
 * computation directly through computed(). The last two go through RunSchedule, where an input can
 * be rejected and the record shows whether a result was published. Results are parallel vectors
 * indexed by row, so rowOf() turns an outdoor temperature into an index. A test that moves tn_1 or
 * tn_5 must set rowCount again.
 */
#include "dialogs/consumers/heatingschedule.h"
#include "dialogs/consumers/tempschedulerun.h"
#include "dialogs/consumers/tests/scheduleinputs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelta::consumers {
namespace {

using testing::heatingInput;

// A failed status is only recorded and the test goes on with whatever result holds: gtest's fatal
// assertions need a function returning void.
HeatingScheduleResult computed(const HeatingScheduleInput& input) {
    HeatingScheduleResult result;
    const auto outcome = ComputeHeatingSchedule(input, result);
    EXPECT_EQ(outcome.status, ScheduleStatus::Computed);
    return result;
}

// The exact comparison works because the outdoor temperatures lie whole degrees apart from an
// exactly representable start. On a miss the caller carries on with row 0, so later failures in
// the same test may only be echoes of this one.
int rowOf(const HeatingScheduleResult& result, double outdoor) {
    for (int row = 0; row < result.rowCount; ++row) {
        if (result.tn[row] == outdoor) {
            return row;
        }
    }
    ADD_FAILURE() << "no row at " << outdoor;
    return 0;
}

// One row written out from the description of the heating schedule, apart
// from the library: its steps in their order, its loops as stated.
struct HeatingRow {
    double t1, t2, t3, tv, Qrel, t1w, deficit;
};

// Expected values are compared within a few units in the last place, so the order of the
// arithmetic and the loop tolerances are part of the result; an algebraically equal rewrite can
// break the comparison. uf is taken as given, zero included, unlike in the raised schedule.
HeatingRow heatingRowByHand(const HeatingScheduleInput& in, double tn) {
    const double u = in.uf;
    const double dtau = in.t1_r - in.t2_r;
    const double dt = (in.t2_r + in.t3_r) / 2 - in.tvn_r;
    const double theta = in.t3_r - in.t2_r;
    const double c = dtau * (u + 0.5) / (u + 1);
    const double D = in.tvn_r - in.tn_5;
    const double R = in.sourceCapacity / in.q_r;
    const double tvb = in.tvb_tr;
    // Supply that delivers the relative load Q with the indoor temperature following it. At the
    // design point, Q = 1 and −26 °C with uf 2.2: 64.5 + 67.5 + 44 − 26 = 150.
    auto law = [&](double Q) { return (dt / std::pow(Q, 0.2) + c + D) * Q + tn; };
    HeatingRow row{};
    const double A = (tvb - tn) / D;
    double Q = A;
    int budget = 100;
    double t1, t2, t3, tv, B, Bp, Bc;
step2:
    t1 = law(Q);
    B = Q;
step3:
    t2 = t1 - dtau * B;
    t3 = t2 + theta * B;
    do {
        Bp = B;
        // Indoor temperature and load depend on each other, so they are iterated until the load
        // moves by no more than 1 %. A free row settles in one pass: with Bp = A the indoor
        // temperature is tvb and the load comes back as A.
        tv = tn + (tvb - tn) * Bp / A;
        B = (t1 - tv) / (dt / std::pow(Bp, 0.2) + c);
    } while (std::fabs(Bp - B) / std::fabs(Bp) > 0.01);
    if (in.t1_2r <= t1 && t1 <= in.t1_4r && t2 >= in.t2_2r) {
        // The capacity test gets the earlier load Bp while the row reports the newer B; the two
        // may differ by up to 1 %.
        Bc = Bp;
        goto step9;
    }
    {
        bool done = false;
        if (t1 < in.t1_2r)
            t1 = in.t1_2r;
        if (t1 > in.t1_4r)
            t1 = in.t1_4r;
        if (t2 < in.t2_2r) {
            // A low return is lifted by raising the supply 0.05 at a time and going back to step
            // 3. A step past the upper cut-off is clipped on the next pass; at the cut-off itself
            // nothing more can be done, and the row ends with its return still low.
            if (t1 < in.t1_4r)
                t1 += 0.05;
            else
                done = true;
        }
        double e;
        do {
            // The load is solved with the old indoor temperature and tv follows, the reverse of
            // the loop above. As both stop at 1 %, swapping the order would change the digits.
            const double Bn = (t1 - tv) / (dt / std::pow(Bp, 0.2) + c);
            e = std::fabs(Bp - Bn) / std::fabs(Bp);
            Bp = Bn;
            tv = tn + (tvb - tn) * Bn / A;
        } while (e > 0.01);
        B = Bp;
        if (!done)
            goto step3;
        Bc = B;
    }
step9:
    // Short of capacity, the row restarts with Q = R, since A·D equals tvb − tn. The deficit is
    // the same on each retry because R and A do not change. The budget is needed because rounding
    // or a lower cut-off can keep the load above R.
    if (Bc > R && budget >= 1) {
        row.deficit = std::fabs((R - A) * 100 / R);
        --budget;
        Q = (tvb - tn) * R / (A * D);
        goto step2;
    }
    row.t1 = t1;
    row.t2 = t2;
    row.t3 = t3;
    row.tv = tv;
    row.Qrel = B;
    row.t1w = t1;
    if (in.v > 3.0) {
        double t1w = t1 + 0.01 * in.v * (t1 - tvb);
        double Bw = B, Bo;
        do {
            Bo = Bw;
            const double tvw = tn + (tvb - tn) * Bo / A;
            Bw = (t1w - tvw) / (dt / std::pow(Bo, 0.2) + c);
        } while (std::fabs(Bo - Bw) / std::fabs(Bo) > 0.01);
        // Wind may not ask for more than the source gives: the supply falls back to the one that
        // delivers R.
        if (Bw > R)
            t1w = law(R);
        // A row at the lower cut-off gets no wind addition, and the upper cut-off is applied last
        // so that it holds over the other cases.
        if (t1 <= in.t1_2r)
            t1w = in.t1_2r;
        if (t1w > in.t1_4r)
            t1w = in.t1_4r;
        row.t1w = t1w;
    }
    return row;
}

// EXPECT_DOUBLE_EQ tolerates 4 units in the last place. The deficit is left out because the result
// has one for the whole schedule, not one for each row.
void expectRowEqual(const HeatingScheduleResult& result, int row, const HeatingRow& expected) {
    EXPECT_DOUBLE_EQ(result.t1[row], expected.t1) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t2[row], expected.t2) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t3[row], expected.t3) << "row " << row;
    EXPECT_DOUBLE_EQ(result.tv[row], expected.tv) << "row " << row;
    EXPECT_DOUBLE_EQ(result.Qrel[row], expected.Qrel) << "row " << row;
    EXPECT_DOUBLE_EQ(result.t1w[row], expected.t1w) << "row " << row;
}

TEST(HeatingSchedule, RowsRunFromTheSeasonEndDownToTheDesignTemperature) {
    auto in = heatingInput();
    auto result = computed(in);
    ASSERT_EQ(result.rowCount, 35);
    ASSERT_EQ(result.tn.size(), 36u);
    for (int row = 0; row < 35; ++row) {
        EXPECT_EQ(result.tn[row], 8.0 - row);
    }
    EXPECT_EQ(result.t1[35], 0.0) << "the spare element stays zero";

    // With a fractional span the rows are aligned to the design temperature: 34 rows start at 7.5,
    // not 8, and the last is exactly −25.5.
    in.tn_5 = -25.5;
    in.rowCount = scheduleRowCount(in.tn_1, in.tn_5);
    result = computed(in);
    ASSERT_EQ(result.rowCount, 34);
    for (int row = 0; row < 34; ++row) {
        EXPECT_EQ(result.tn[row], 7.5 - row);
    }
    EXPECT_EQ(result.tn[33], -25.5);

    // A design temperature above the season's end leaves no rows. The indoor values go up to 20 so
    // that tvn_r − tn_5 stays positive, at 11.
    in.tn_5 = 9;
    in.tvn_r = 20;
    in.tvb_tr = 20;
    in.rowCount = scheduleRowCount(in.tn_1, in.tn_5);
    result = computed(in);
    EXPECT_EQ(result.rowCount, 0);
    for (double value : result.t1) {
        EXPECT_EQ(value, 0.0);
    }
}

TEST(HeatingSchedule, WithoutCutOffsEveryRowFollowsTheClosedForm) {
    const auto in = heatingInput(); // uf 2.2 = (150 − 95)/(95 − 70), tvb_tr = tvn_r
    const auto result = computed(in);
    const double dt = (70.0 + 95.0) / 2 - 18; // 64.5
    const double c = 80 * (2.2 + 0.5) / (2.2 + 1);
    for (int row = 0; row < result.rowCount; ++row) {
        const double tn = result.tn[row];
        const double A = (18 - tn) / (18 + 26.0);
        // The law simplifies because D·A = 18 − tn cancels the outdoor temperature. At 0 °C: A =
        // 18/44 = 0.409, so 18 + 31.55 + 27.61 = 77.165.
        const double t1 = 18 + dt * std::pow(A, 0.8) + c * A;
        EXPECT_NEAR(result.Qrel[row], A, 1e-9) << tn;
        EXPECT_NEAR(result.tv[row], 18, 1e-9) << tn;
        EXPECT_NEAR(result.t1[row], t1, 1e-9) << tn;
        EXPECT_NEAR(result.t2[row], t1 - 80 * A, 1e-9) << tn;
        EXPECT_NEAR(result.t3[row], t1 - 80 * A + 25 * A, 1e-9) << tn;
        EXPECT_EQ(result.t1w[row], result.t1[row]) << tn;
    }
    const int design = rowOf(result, -26);
    EXPECT_NEAR(result.t1[design], 150, 1e-9);
    EXPECT_NEAR(result.t2[design], 70, 1e-9);
    EXPECT_NEAR(result.t3[design], 95, 1e-9);
    const int zero = rowOf(result, 0);
    EXPECT_NEAR(result.t1[zero], 77.165, 0.0005);
    EXPECT_NEAR(result.t2[zero], 44.438, 0.0005);
    EXPECT_EQ(result.deficit, 0.0);
}

TEST(HeatingSchedule, RowsMatchAnIndependentEvaluationToFullPrecision) {
    auto in = heatingInput();
    in.tvb_tr = 20;
    in.uf = 1.7;
    in.t1_2r = 70;
    in.t1_4r = 130;
    in.t2_2r = 42;
    in.v = 6;
    // R = 0.85 against A = 46/44 in the coldest row, a deficit of about 23 %.
    in.sourceCapacity = 85;
    const auto result = computed(in);
    // Rows at the lower cut-off with the return raised, at the lower cut-off,
    // free, with the wind held at the upper cut-off, at the upper cut-off, and
    // short of capacity.
    for (double tn : {8.0, 5.0, 0.0, -15.0, -17.0, -26.0}) {
        const int row = rowOf(result, tn);
        expectRowEqual(result, row, heatingRowByHand(in, tn));
    }
    EXPECT_GT(result.deficit, 20);
    EXPECT_DOUBLE_EQ(result.deficit, heatingRowByHand(in, -26).deficit);
}

TEST(HeatingSchedule, SupplyCutOffsHoldTheSupplyAndMoveTheLoad) {
    auto in = heatingInput();
    in.t1_2r = 70;
    in.t1_4r = 130;
    const auto free = computed(heatingInput());
    const auto result = computed(in);
    int lower = 0, upper = 0;
    for (int row = 0; row < result.rowCount; ++row) {
        const double A = (18 - result.tn[row]) / 44;
        // The free schedule decides which branch a row belongs to. At 3 °C it gives about 68.3, so
        // the supply is held at 70 and the rooms get more than A. The counters at the end make
        // sure that both held branches really ran.
        if (free.t1[row] < 70) {
            ++lower;
            EXPECT_EQ(result.t1[row], 70.0);
            EXPECT_GT(result.Qrel[row], A);
            EXPECT_GT(result.tv[row], 18.0);
        } else if (free.t1[row] > 130) {
            ++upper;
            EXPECT_EQ(result.t1[row], 130.0);
            EXPECT_LT(result.Qrel[row], A);
            EXPECT_LT(result.tv[row], 18.0);
        } else {
            EXPECT_EQ(result.t1[row], free.t1[row]);
        }
    }
    EXPECT_GT(lower, 3);
    EXPECT_GT(upper, 3);
}

TEST(HeatingSchedule, LowReturnRaisesTheSupplyInSteps) {
    auto in = heatingInput();
    in.t2_2r = 45;
    const auto free = computed(heatingInput());
    auto result = computed(in);
    int raised = 0;
    for (int row = 0; row < result.rowCount; ++row) {
        if (free.t2[row] >= 45) {
            EXPECT_EQ(result.t1[row], free.t1[row]);
            continue;
        }
        ++raised;
        // The rise must be a whole number of 0.05 steps and at least one; 0.5 leaves room for
        // rounding. The 0 °C row, with a free return of 44.438, is among those raised.
        const double steps = (result.t1[row] - free.t1[row]) / 0.05;
        EXPECT_GE(steps, 0.5) << result.tn[row];
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << result.tn[row];
        EXPECT_GE(result.t2[row], 45.0) << result.tn[row];
    }
    EXPECT_GT(raised, 3);

    // With the supply held at 60, a return of 58 is out of reach.
    in.t2_2r = 58;
    in.t1_4r = 60;
    result = computed(in);
    for (int row = 0; row < result.rowCount; ++row) {
        EXPECT_LE(result.t1[row], 60.0) << result.tn[row];
        if (free.t1[row] > 60 || free.t2[row] < 58) {
            EXPECT_EQ(result.t1[row], 60.0) << result.tn[row];
            EXPECT_LT(result.t2[row], 58.0) << result.tn[row];
        }
    }
}

TEST(HeatingSchedule, SourceCapacityLimitsTheLoad) {
    auto in = heatingInput();
    in.tvb_tr = 20;
    in.q_r = 200;
    in.sourceCapacity = 100; // R = 0.5
    const auto result = computed(in);
    const double dt = 64.5;
    const double c = 80 * 2.7 / 3.2;
    int limited = 0;
    for (int row = 0; row < result.rowCount; ++row) {
        const double tn = result.tn[row];
        // A passes 0.5 below −2 °C, where it is exactly 22/44; that row still counts as unlimited.
        // At −26 °C the indoor temperature sinks to −26 + 22 = −4.
        const double A = (20 - tn) / 44;
        if (A > 0.5) {
            ++limited;
            // The supply that delivers half the design load, indoor following it.
            const double t1 = tn + 44 * 0.5 + dt * std::pow(0.5, 0.8) + c * 0.5;
            EXPECT_NEAR(result.t1[row], t1, 1e-9) << tn;
            EXPECT_NEAR(result.Qrel[row], 0.5, 1e-9) << tn;
            EXPECT_NEAR(result.tv[row], tn + 44 * 0.5, 1e-9) << tn;
        } else {
            EXPECT_NEAR(result.Qrel[row], A, 1e-9) << tn;
        }
    }
    EXPECT_GT(limited, 10);
    // The coldest row: A = 46/44, |(0.5 − 46/44)·100/0.5| = 109.0909…
    EXPECT_NEAR(result.deficit, 109.09090909, 1e-7);
}

TEST(HeatingSchedule, WindRaisesTheSupplyAboveThreeMetresASecond) {
    auto in = heatingInput();
    // The bound itself brings no addition. At 5 m/s the factor is 0.01·5, so the design row goes
    // from 150 to 156.6, clear of the 200 cut-off.
    in.v = 3.0;
    auto result = computed(in);
    for (int row = 0; row < result.rowCount; ++row) {
        EXPECT_EQ(result.t1w[row], result.t1[row]);
    }
    in.v = 5;
    result = computed(in);
    for (int row = 0; row < result.rowCount; ++row) {
        EXPECT_NEAR(result.t1w[row], result.t1[row] + 0.05 * (result.t1[row] - 18), 1e-12) << result.tn[row];
    }
}

// Equality is refused too: A would be 0 in the 8 °C row, and the formulas divide by it.
TEST(HeatingSchedule, RequiredIndoorAtTheSeasonEndIsRefused) {
    auto in = heatingInput();
    in.tvb_tr = 8;
    auto record = makeHeatingRecord(in);
    const auto run = RunSchedule(record);
    EXPECT_EQ(run.status, ScheduleRunStatus::InputRejected);
    EXPECT_EQ(run.message,
              "Код ошибки 516 Значение 'Требуемой температуры воздуха внутри помещения' ниже значения "
              "'Температуры наружного воздуха в конце отопительного периода'.\n");
    EXPECT_FALSE(record.result);
    EXPECT_EQ(record.columnCount, 0);
}

// These inputs get past the check and fail in the first row, hence the 8 in the message. The
// supply is held at 15 against 18 indoors, and a negative load has no real 0.2 power: std::pow
// gives NaN. No part of the schedule may be published.
TEST(HeatingSchedule, SupplyHeldBelowTheIndoorTemperatureEndsAsNotConverged) {
    auto in = heatingInput();
    in.t1_2r = 5;
    in.t1_4r = 15; // below tvb_tr = 18: the load turns negative
    auto record = makeHeatingRecord(in);
    const auto run = RunSchedule(record);
    EXPECT_EQ(run.status, ScheduleRunStatus::NotConverged);
    EXPECT_EQ(run.message, "Расчет графика не сошелся при температуре наружного воздуха 8\n");
    EXPECT_FALSE(record.result);
    EXPECT_EQ(record.columnCount, 0);
    EXPECT_TRUE(record.columns().empty());
}

} // namespace
} // namespace pelta::consumers
