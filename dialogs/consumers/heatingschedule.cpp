/*
 * Computes a temperature schedule row by row, from mild to cold outdoor temperatures.
 * ComputeHeatingSchedule sizes the arrays, lets HeatingRows derive the constants once and calls
 * compute for each row, which writes straight into the result. Within a row the supply is first
 * taken from the load, then moved inside the cut-offs while iteration finds the load it delivers.
 * A load above the source's capacity restarts the row from that capacity. Loops that diverge leave
 * by an exception caught around the row loop.
 */
#include "dialogs/consumers/heatingschedule.h"

#include <algorithm>
#include <cmath>

namespace pelta::consumers {

namespace {

// The constants of one input and the computation of one row.
class HeatingRows {
public:
    explicit HeatingRows(const HeatingScheduleInput& input)
        : in_(input), supplyDrop_(input.t1_r - input.t2_r),
          meanExcess_((input.t2_r + input.t3_r) / 2 - input.tvn_r), mixedRise_(input.t3_r - input.t2_r),
          c_(supplyDrop_ * (input.uf + 0.5) / (input.uf + 1)), designSpan_(input.tvn_r - input.tn_5),
          capacity_(input.sourceCapacity / input.q_r) {}

    void compute(int row, double outdoor, HeatingScheduleResult& result) const;

private:
    double supply(double load, double outdoor) const {
        return supplyForLoad(load, meanExcess_, c_, designSpan_, outdoor);
    }
    double step(double supply, double indoor, double load) const {
        return loadStep(supply, indoor, load, meanExcess_, c_);
    }

    // Held by reference, so the input must outlive this object. c_ is initialised from
    // supplyDrop_, which therefore has to stay declared before it.
    const HeatingScheduleInput& in_;
    double supplyDrop_; // δτ
    double meanExcess_; // Δt
    double mixedRise_;  // θ
    double c_;
    double designSpan_; // D
    double capacity_;   // R
};

void HeatingRows::compute(int row, double outdoor, HeatingScheduleResult& result) const {
    const double tvb = in_.tvb_tr;
    const double needed = (tvb - outdoor) / designSpan_; // A
    double load = needed;
    int budget = 100;
    double t1 = 0, t2 = 0, t3 = 0, tv = 0, current = 0;
    for (;;) {
        t1 = supply(load, outdoor);
        current = load;
        double previous = 0;
        double settled = 0; // the load the capacity is compared with
        int adjustments = 0;
        for (;;) {
            // The limit lets steps of 0.05 lift the supply by about 1000 degrees before the row is
            // given up.
            countPass(adjustments, kAdjustmentPassLimit);
            t2 = t1 - supplyDrop_ * current;
            t3 = t2 + mixedRise_ * current;
            requireFinite({t1, t2, t3});
            const auto delivered = deliveredLoad(t1, current, outdoor, tvb, needed, meanExcess_, c_, 0.01);
            previous = delivered.previous;
            current = delivered.load;
            tv = delivered.indoor;
            if (in_.t1_2r <= t1 && t1 <= in_.t1_4r && t2 >= in_.t2_2r) {
                settled = previous;
                break;
            }
            bool done = false;
            if (t1 < in_.t1_2r) {
                t1 = in_.t1_2r;
            }
            if (t1 > in_.t1_4r) {
                t1 = in_.t1_4r;
            }
            if (t2 < in_.t2_2r) {
                // The return follows from the supply, so a low return is cured by lifting the
                // supply in small steps until the upper cut-off leaves no room.
                if (t1 < in_.t1_4r) {
                    t1 += 0.05;
                } else {
                    done = true;
                }
            }
            double change = 0;
            int passes = 0;
            // Finds the load for the moved supply while the indoor temperature follows it: at 90%
            // of the needed load, -10 outside and a target of 20, tv is 17. The negated test keeps
            // a NaN change from passing as converged.
            do {
                countPass(passes, kFixedPointPassLimit);
                const double next = step(t1, tv, previous);
                change = std::fabs(previous - next) / std::fabs(previous);
                previous = next;
                tv = outdoor + (tvb - outdoor) * next / needed;
                requireFinite({next, tv});
            } while (!(change <= 0.01));
            current = previous;
            if (done) {
                settled = current;
                break;
            }
        }
        // After 100 restarts the row keeps its last values even if the load is still above
        // capacity.
        if (settled > capacity_ && budget >= 1) {
            // A needed load of 1.0 against a capacity of 0.8 gives 25. A later limited row
            // overwrites the value.
            result.deficit = std::fabs((capacity_ - needed) * 100 / capacity_);
            --budget;
            // Comes to capacity_ itself, because needed * designSpan_ is tvb - outdoor.
            load = (tvb - outdoor) * capacity_ / (needed * designSpan_);
            continue;
        }
        break;
    }
    result.t1[row] = t1;
    result.t2[row] = t2;
    result.t3[row] = t3;
    result.tv[row] = tv;
    result.Qrel[row] = current;

    double t1w = t1;
    if (in_.v > 3.0) {
        // With v = 5, t1 = 95 and tvb = 20 the supply rises by 0.05 * 75 = 3.75.
        t1w = t1 + 0.01 * in_.v * (t1 - tvb);
        const double windLoad = deliveredLoad(t1w, current, outdoor, tvb, needed, meanExcess_, c_, 0.01).load;
        if (windLoad > capacity_) {
            t1w = supply(capacity_, outdoor);
        }
        t1w = windSupplyWithinCutOffs(t1w, t1, in_.t1_2r, in_.t1_4r);
    }
    requireFinite({t1w});
    result.t1w[row] = t1w;
}

} // namespace

ScheduleOutcome ComputeHeatingSchedule(const HeatingScheduleInput& input, HeatingScheduleResult& result) {
    const double span = std::trunc(input.tn_1 - input.tn_5);
    result = HeatingScheduleResult{};
    result.rowCount = std::max(input.rowCount, 0);
    const int lastRow = span < 0 ? -1 : static_cast<int>(span);
    const auto size = static_cast<std::size_t>(std::max(result.rowCount, lastRow + 1) + 1);
    for (auto* values :
         {&result.tn, &result.t1, &result.t2, &result.t3, &result.Qrel, &result.t1w, &result.tv}) {
        values->assign(size, 0.0);
    }
    const HeatingRows rows(input);
    double outdoor = 0;
    try {
        for (int row = 0; row <= lastRow; ++row) {
            // Counting from tn_5 puts the last row exactly on it: 8.5 and -26 give a span of 34
            // and rows from 8 down to -26.
            outdoor = input.tn_5 + (span - row);
            result.tn[row] = outdoor;
            rows.compute(row, outdoor, result);
        }
    } catch (const ScheduleDiverged&) {
        // Rows finished before the failing one stay in the result.
        return {ScheduleStatus::NotConverged, outdoor};
    }
    return {};
}

} // namespace pelta::consumers
