/*
 * Computes a heating schedule that also carries a hot-water load. ComputeRaisedSchedule fills the
 * outdoor temperatures first, because setBreakPoint reads them, and setBreakPoint must run before
 * the first compute, which divides by values resting on the break-point return. For each row
 * compute takes the plain supply and return, splits the hot-water drop between raising one and
 * lowering the other, and applies the cut-offs. When heating and hot water together exceed the
 * source, it lowers the indoor temperature step by step and repeats.
 */
#include "dialogs/consumers/raisedschedule.h"

#include <algorithm>
#include <cmath>

namespace pelta::consumers {

namespace {

class RaisedRows {
public:
    explicit RaisedRows(const RaisedScheduleInput& input) : in_(input) {
        // Design temperatures of 150, 95 and 70 give (150 - 95) / (95 - 70) = 2.2; a nonzero uf
        // replaces this ratio.
        mixing_ = (input.t1_r - input.t3_r) / (input.t3_r - input.t2_r);
        if (input.uf != 0) {
            mixing_ = input.uf;
        }
        supplyDrop_ = input.t1_r - input.t2_r;
        meanExcess_ = (input.t3_r + input.t2_r) / 2 - input.tvn_r;
        c_ = supplyDrop_ * (mixing_ + 0.5) / (mixing_ + 1);
        designSpan_ = input.tvn_r - input.tn_5;
        capacity_ = input.sourceCapacity / input.q_r;
        // With q_gv at 0.2 of q_r and a supply drop of 80 this is 1.2 * 0.2 * 80 = 19.2, and the
        // relative hot-water load below is 0.24.
        balanceDrop_ = 1.2 * (input.q_gv / input.q_r) * supplyDrop_;
        hotWaterLoad_ = balanceDrop_ / supplyDrop_;
    }

    double supply(double load, double outdoor) const {
        return supplyForLoad(load, meanExcess_, c_, designSpan_, outdoor);
    }
    double returnOf(double supply, double load) const { return supply - supplyDrop_ * load; }
    double neededLoad(double outdoor) const { return (in_.tvb_tr - outdoor) / designSpan_; }

    // Brings a supply outside the cut-offs onto the cut-off it crosses and
    // moves the return along the line through the outdoor temperature.
    void cut(double& supply, double& ret, double outdoor) const {
        if (supply < in_.t1_2r || supply > in_.t1_4r) {
            const double limit = supply < in_.t1_2r ? in_.t1_2r : in_.t1_4r;
            // The drop scales with the distance from the outdoor temperature: supply 50, return 40
            // and 0 outside, cut at 70, give a drop of 14 and a return of 56. The old supply is
            // needed here, so it is overwritten only afterwards.
            ret = limit - (supply - ret) * (limit - outdoor) / (supply - outdoor);
            supply = limit;
        }
    }

    // The return at the break point (τ2b): that of the first row whose plain
    // supply reaches the hot-water temperature, or of row 0.
    void setBreakPoint(const std::vector<double>& outdoor, int rows);
    void compute(int row, double outdoor, RaisedScheduleResult& result) const;

private:
    const RaisedScheduleInput& in_;
    double mixing_;     // u
    double supplyDrop_; // δτ
    double meanExcess_; // Δt
    double c_;
    double designSpan_;      // D
    double capacity_;        // R
    double balanceDrop_;     // K
    double hotWaterLoad_;    // Kr
    double breakReturn_ = 0; // τ2b
    double breakDrop_ = 0;   // δ2b
};

// Expects the rows from warm to cold, so that the first hit is the mildest row with a hot enough
// supply. It uses the plain supply without cut-offs.
void RaisedRows::setBreakPoint(const std::vector<double>& outdoor, int rows) {
    breakReturn_ = 0;
    for (int row = 0; row < rows; ++row) {
        const double load = neededLoad(outdoor[row]);
        const double plainSupply = supply(load, outdoor[row]);
        if (row == 0) {
            breakReturn_ = returnOf(plainSupply, load);
        }
        if (plainSupply >= in_.tg_r) {
            breakReturn_ = returnOf(plainSupply, load);
            break;
        }
    }
    // A break return of 40 with t_gv1 = 10, tx = 5 and tg = 55 gives 25 / 50, half of the balance
    // drop.
    breakDrop_ = balanceDrop_ * (breakReturn_ - in_.t_gv1 - in_.tx_r) / (in_.tg_r - in_.tx_r);
}

void RaisedRows::compute(int row, double outdoor, RaisedScheduleResult& result) const {
    const double tg = in_.tg_r;
    const double tx = in_.tx_r;
    const double needed = neededLoad(outdoor);
    double tv = in_.tvb_tr;
    double load = needed;
    int budget = 1000;
    bool shortOfCapacity = false;
    double t1 = 0, t2 = 0, t1h = 0, t2h = 0, hotWater = 0, total = 0;
    for (;;) {
        t1h = supply(load, outdoor);
        t2h = returnOf(t1h, load);
        // Equals breakDrop_ where the return is the break-point return and shrinks as the return
        // nears the cold-water temperature.
        const double returnDrop = breakDrop_ * (t2h - tx) / (breakReturn_ - tx);
        // Rise and drop add up to balanceDrop_ until the drop alone exceeds it; from there the
        // supply is not raised at all.
        const double supplyRise = returnDrop > balanceDrop_ ? 0.0 : balanceDrop_ - returnDrop;
        t1 = t1h + supplyRise;
        t2 = t2h - returnDrop;
        cut(t1, t2, outdoor);
        cut(t1h, t2h, outdoor);
        // Gives tg while rise and drop just balance. A drop of 25 against a balance of 20, with tx
        // = 5 and tg = 65, gives 80.
        hotWater = tx + (tg - tx) * (supplyRise + returnDrop) / balanceDrop_;
        total = (t1h - t2h) / supplyDrop_ + hotWaterLoad_;
        requireFinite({t1, t2, t1h, t2h, hotWater, total});
        // Each pass takes 0.05 off the indoor temperature, so the budget of 1000 allows about 50
        // degrees before the last values are kept.
        if (total > capacity_ && budget >= 1) {
            tv -= 0.05;
            load = (tv - outdoor) / designSpan_;
            // One value serves the whole schedule, so the largest shortage of the rows is kept.
            result.deficit =
                std::max(result.deficit, std::fabs(capacity_ - (hotWaterLoad_ + needed)) * 100 / capacity_);
            --budget;
            shortOfCapacity = true;
            // A total within 0.1% of the capacity is close enough to end the search.
            if (std::fabs(capacity_ - total) / capacity_ > 0.001) {
                continue;
            }
        }
        break;
    }
    result.t1[row] = t1;
    result.t2[row] = t2;
    result.tgv[row] = hotWater;
    result.tv[row] = tv;

    double t1w = t1;
    if (in_.v > 3.0) {
        t1w = t1 + 0.01 * in_.v * (t1 - tv);
        // A source already at its limit has nothing left for a wind correction.
        if (shortOfCapacity) {
            t1w = t1;
        } else {
            if (deliveredLoad(t1w, total, outdoor, tv, load, meanExcess_, c_, 0.001).load > capacity_) {
                t1w = supply(capacity_, outdoor);
            }
        }
        t1w = windSupplyWithinCutOffs(t1w, t1, in_.t1_2r, in_.t1_4r);
    }
    requireFinite({t1w});
    result.t1w[row] = t1w;

    // The plain heating row the chart draws beside it.
    const double plainLoad = needed > capacity_ ? capacity_ : needed;
    // Only the heating load is capped here, without the hot-water load, and the indoor temperature
    // lowered above plays no part.
    double plainSupply = supply(plainLoad, outdoor);
    double plainReturn = returnOf(plainSupply, plainLoad);
    cut(plainSupply, plainReturn, outdoor);
    result.t1h[row] = plainSupply;
    result.t2h[row] = plainReturn;
}

} // namespace

ScheduleOutcome ComputeRaisedSchedule(const RaisedScheduleInput& input, RaisedScheduleResult& result,
                                      const CancelPredicate& cancel) {
    const double span = input.tn_1 - input.tn_5;
    result = RaisedScheduleResult{};
    result.rowCount = std::max(static_cast<int>(std::trunc(input.rowCount)), 0);
    // Rows count down from tn_1 in whole degrees: 8 and -25.5 give a span of 33.5 and 34 rows, the
    // last at -25.
    const int rows = span < 0 ? 0 : static_cast<int>(std::floor(span)) + 1;
    const auto size = static_cast<std::size_t>(std::max(result.rowCount, rows) + 1);
    for (auto* values : {&result.tn, &result.t1, &result.t2, &result.t1h, &result.t2h, &result.t1w,
                         &result.tv, &result.tgv}) {
        values->assign(size, 0.0);
    }
    if (rows == 0) {
        return {};
    }
    for (int row = 0; row < rows; ++row) {
        result.tn[row] = input.tn_1 - row;
    }
    RaisedRows computation(input);
    computation.setBreakPoint(result.tn, rows);
    // Declared outside the try block so that the handler can name the row that failed.
    int row = 0;
    try {
        for (; row < rows; ++row) {
            if (cancel && cancel()) {
                // Earlier rows stay filled; the reported temperature belongs to the first row not
                // computed.
                return {ScheduleStatus::Cancelled, result.tn[row]};
            }
            computation.compute(row, result.tn[row], result);
        }
    } catch (const ScheduleDiverged&) {
        return {ScheduleStatus::NotConverged, result.tn[row]};
    }
    return {};
}

} // namespace pelta::consumers
