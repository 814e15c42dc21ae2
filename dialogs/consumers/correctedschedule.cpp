/*
 * Computes a heating-network temperature schedule, one row per degree of outdoor temperature,
 * corrected for the hot water drawn from the network. ComputeCorrectedSchedule sizes the result
 * arrays, has CorrectedRows derive its constants from the design figures once, and then computes
 * the rows in falling order of temperature. Each row nests three loops: load cuts, supply
 * adjustments and a fixed point for the return temperature. The break row and the switched flag
 * pass from row to row, so the order matters. An extra last row repeats the break temperature with
 * the return draw and is finally moved in behind the break row.
 */
#include "dialogs/consumers/correctedschedule.h"

#include <algorithm>
#include <cmath>

namespace pelta::consumers {

namespace {

// A square root whose negative radicand counts as 0.
double rootOrZero(double radicand) {
    // A negative radicand means that the quadratic has no real root. Using 0 gives the midpoint of
    // the roots instead of a NaN.
    return radicand < 0 ? 0.0 : std::sqrt(radicand);
}

// Keeps a reference to the input, which must outlive the object. Its members hold values that do
// not vary from row to row, while changing state comes in through the parameters of compute.
class CorrectedRows {
public:
    explicit CorrectedRows(const CorrectedScheduleInput& input);

    // Computes row `row` at `outdoor`; `last` marks the extra row. The first
    // switch to the return draw sets `breakRow` to the row before.
    void compute(int row, double outdoor, bool last, int& breakRow, bool& switched,
                 CorrectedScheduleResult& result) const;

private:
    struct Draw {
        double supply = 0; // t1
        double flow = 0;   // G, the relative supply flow
        double drawn = 0;  // td
        // When set, `drawn` is not final: compute replaces it with the return temperature that
        // follows from this draw's supply.
        bool drawnIsNewReturn = false;
    };
    // The draw-scheme blocks in their order; the last that runs decides.
    Draw draw(double mean, double drop, double plainSupply, double returnEstimate, int row, bool last,
              int& breakRow, bool& switched) const;

    const CorrectedScheduleInput& in_;
    // Source capacity as a multiple of q_r, the same scale as the loads and hotWaterShare_, so
    // that they can be added and compared.
    double capacity_;     // R
    double designMixing_; // u₀
    double mixing_;       // U
    double supplyDrop_;   // δτ
    double meanExcess_;   // Δt
    double designSpan_;   // D
    double c0_;
    double cU_;
    double hotWaterShare_; // ρ
    double k1_;
    double k2_;
    double w_;
    double e_;
};

CorrectedRows::CorrectedRows(const CorrectedScheduleInput& input) : in_(input) {
    capacity_ = input.sourceCapacity / input.q_r;
    // Parts of return water mixed into one part of supply. With 150 supply, 95 after mixing and 70
    // return, it is 55 / 25 = 2.2.
    designMixing_ = (input.t1_r - input.t3_r) / (input.t3_r - input.t2_r);
    mixing_ = input.uf == 0 ? designMixing_ : input.uf;
    supplyDrop_ = input.t1_r - input.t2_r;
    meanExcess_ = (input.t2_r + input.t3_r) / 2 - input.tvn_r;
    designSpan_ = input.tvn_r - input.tn_5;
    // Distance from the supply down to the mean of the mixed and return temperatures. For
    // 150/95/70 it is 80 * 2.7 / 3.2 = 67.5, and 150 - 67.5 = 82.5, the mean of 95 and 70.
    c0_ = supplyDrop_ * (designMixing_ + 0.5) / (designMixing_ + 1);
    cU_ = supplyDrop_ * (mixing_ + 0.5) / (mixing_ + 1);
    hotWaterShare_ = input.q_gv / input.q_r;
    const double hotWaterRise = input.tg_r - input.tx_r;
    k1_ = (1 - input.g1) * hotWaterRise * hotWaterShare_;
    k2_ = (1 + 2 * mixing_) * hotWaterRise * hotWaterShare_ * input.g2;
    // Variant 1 puts the hot-water share into the base flow w_. Otherwise the base flow stays 1
    // and the share enters through e_, which only the FromBoth formula uses.
    if (input.variant == 1) {
        w_ = 1 + (1 - input.g1) * hotWaterShare_;
        e_ = 0;
    } else {
        w_ = 1;
        e_ = (1 - input.g1) * hotWaterShare_;
    }
}

CorrectedRows::Draw CorrectedRows::draw(double mean, double drop, double plainSupply, double returnEstimate,
                                        int row, bool last, int& breakRow, bool& switched) const {
    const DrawScheme scheme = in_.drawScheme;
    const double tx = in_.tx_r;
    const double tg = in_.tg_r;
    Draw result;
    if (scheme == DrawScheme::FromSupply || (scheme == DrawScheme::Switching && returnEstimate < in_.t2_gv)) {
        const double theta = (drop + k1_) / (2 * w_);
        const double a = mean - tx;
        const double s = a / 2 + theta;
        // Larger root of (supply - mean) * flow = drop, where the flow itself depends on the
        // supply as in the next statement. With k1_ = 0 it reduces to supply = mean + drop / w_.
        result.supply = tx + s + rootOrZero(s * s - a * k1_ / w_);
        result.flow = w_ - k1_ / (result.supply - tx);
        result.drawn = result.supply;
        result.drawnIsNewReturn = false;
    }
    // The return draw after the switch, and the extra row of every scheme.
    auto returnDraw = [&] {
        // x is the supply temperature at which the return would fall to tx. The same balance is
        // then solved relative to x, and since d is negative for a mean above tx, the smaller root
        // is the one wanted.
        const double x = mean + (1 + 2 * mixing_) * (mean - tx);
        const double d = mean - x;
        const double s = (drop + k2_) / (2 * w_) + d / 2;
        result.supply = x + s - rootOrZero(s * s - d * k2_ / w_);
        result.flow = w_ - k2_ / (result.supply - x);
    };
    if ((scheme == DrawScheme::Switching && returnEstimate >= in_.t2_gv) || last) {
        // The flag latches, so breakRow keeps the first switch even though draw runs many times
        // per row. A schedule that has not switched earlier gets breakRow = n - 1 from the extra
        // row.
        if (!switched) {
            breakRow = row - 1;
            switched = true;
        }
        returnDraw();
        result.drawnIsNewReturn = true;
    }
    if (scheme == DrawScheme::FromReturn) {
        returnDraw();
        result.drawn = returnEstimate;
        result.drawnIsNewReturn = false;
    }
    if (scheme == DrawScheme::FromBoth) {
        const double rho = hotWaterShare_;
        const double p = 1 - in_.g1 + in_.g2;
        // Without a hot-water load, rho and e_ are 0, so the supply equals plainSupply and the
        // flow below is 1 in both variants.
        result.supply = tg + ((plainSupply - tg) - e_ * (mean - tg)) /
                                 (1 - e_ + rho * p * (1 + 2 * mixing_) / (2 * (mixing_ + 1)));
        const double z = ((result.supply - tg) / (2 * (mixing_ + 1)) + tg - mean) / (result.supply - mean);
        result.flow = in_.variant == 1 ? 1 + rho * in_.g2 - rho * p * z : 1 + rho * p * (1 - z);
        // A switching temperature between return and supply draws from the supply.
        result.drawn = returnEstimate >= in_.t2_gv ? returnEstimate : result.supply;
        result.drawnIsNewReturn = false;
    }
    return result;
}

void CorrectedRows::compute(int row, double outdoor, bool last, int& breakRow, bool& switched,
                            CorrectedScheduleResult& result) const {
    const double tvb = in_.tvb_tr;
    const double rho = hotWaterShare_;
    int budget = 100;
    bool reduced = false;
    // Truncation is toward zero: 8.5 counts as 8 and -2.5 as -2. The load is computed from this
    // value, not from the fractional one.
    const double tr = std::trunc(outdoor);
    const double needed = (tvb - tr) / designSpan_; // Q0
    double load = needed;
    int returnSteps = 0;
    double t1 = 0, t2 = 0, tv = 0, current = 0;
    double plainSupply = 0, plainReturn = 0;
    Draw drawn;
    for (;;) {
        // At load 1 with 150/95/70, 18 indoors and -30 outdoors, this is 64.5 + 48 + 67.5 - 30 =
        // 150, the design supply. The return below is then 150 - 80 = 70.
        double t1c = (meanExcess_ / std::pow(load, 0.2) + designSpan_ + c0_) * load + tr;
        double t2c = t1c - supplyDrop_ * load;
        current = load;
        // Saved before the adjustments, so t1c and t2c in the result show the uncorrected curve
        // for the load last tried.
        plainSupply = t1c;
        plainReturn = t2c;
        int adjustments = 0;
        for (;;) {
            countPass(adjustments, kAdjustmentPassLimit);
            const double mean = (t1c + (1 + 2 * designMixing_) * t2c) / (2 * (designMixing_ + 1)); // Tm
            const double drop = (t1c - t2c) * (1 + 2 * mixing_) / (2 * (mixing_ + 1));             // M
            t2 = t2c;
            bool ok = true;
            int estimates = 0;
            // Fixed point on the return temperature: the draw depends on t2, and its supply yields
            // a new return that keeps `mean` unchanged. It ends when the two differ by at most 0.1
            // percent, and t2 then keeps the last estimate.
            for (;;) {
                countPass(estimates, kFixedPointPassLimit);
                drawn = draw(mean, drop, t1c, t2, row, last, breakRow, switched);
                t1 = drawn.supply;
                const double newReturn = (2 * (mixing_ + 1) * mean - t1) / (1 + 2 * mixing_);
                if (drawn.drawnIsNewReturn) {
                    drawn.drawn = newReturn;
                }
                const double error = std::fabs((t2 - newReturn) / t2);
                // This has to precede the error test, because a NaN error is not greater than
                // 0.001 and would end the loop as if it had settled.
                requireFinite({t1, drawn.flow, newReturn});
                const auto delivered =
                    deliveredLoad(t1, current, tr, tvb, needed, meanExcess_, cU_ / drawn.flow, 0.001);
                current = delivered.load;
                tv = delivered.indoor;
                if (error > 0.001) {
                    t2 = newReturn;
                    continue;
                }
                break;
            }
            if (in_.t1_2r <= t1 && t1 <= in_.t1_4r && t2 >= in_.t2_2r) {
                break;
            }
            if (t1 < in_.t1_2r) {
                ok = false;
                t1c += 0.2;
            }
            if (t1 > in_.t1_4r) {
                ok = false;
                t1c -= 0.2;
            }
            if (t2 < in_.t2_2r) {
                ++returnSteps;
                // Replaces the verdict of the supply checks above. A return that is too cold
                // raises the supply by 0.05 per pass, and the search gives up after 400 such
                // passes or once t1 has reached the upper cut-off.
                ok = returnSteps == 400;
                if (t1 < in_.t1_4r) {
                    t1c += 0.05;
                } else {
                    ok = true;
                }
            }
            // The adjusted supply delivers a different load, so load and return are brought into
            // line with it before the next pass forms mean and drop from the pair.
            const auto delivered = deliveredLoad(t1c, current, tr, tvb, needed, meanExcess_, cU_, 0.0001);
            current = delivered.load;
            tv = delivered.indoor;
            t2c = t1c - supplyDrop_ * current;
            if (ok) {
                break;
            }
        }
        returnSteps = 0;
        // Heating and hot water together exceed the source, so the load is cut by 1 percent and
        // the row recomputed, at most 98 times. With capacity 1.1, load 1.0 and share 0.2, the
        // deficit is 0.1 * 100 / 1.1, about 9.1 percent. Later cuts, in later rows too, overwrite
        // it.
        if (current + rho > capacity_ && budget > 2) {
            --budget;
            load = load - 0.01 * load;
            result.deficit = std::fabs((capacity_ - current - rho) * 100 / capacity_);
            reduced = true;
            if (std::fabs(capacity_ - current - rho) / capacity_ > 0.001) {
                continue;
            }
        }
        break;
    }
    result.t1c[row] = plainSupply;
    result.t2c[row] = plainReturn;

    double t1w = t1;
    if (in_.v > 3.0) {
        // Raises the supply for wind by v percent of its excess over the indoor temperature: t1 =
        // 100, tv = 18 and v = 5 give 104.1. A row whose load was cut gets no such rise.
        t1w = t1 + 0.01 * in_.v * (t1 - tv);
        if (reduced) {
            t1w = t1;
        } else {
            const double c = cU_ / drawn.flow;
            if (deliveredLoad(t1w, current, tr, tvb, needed, meanExcess_, c, 0.001).load > capacity_) {
                t1w = supplyForLoad(capacity_, meanExcess_, c, designSpan_, tr);
            }
        }
        t1w = windSupplyWithinCutOffs(t1w, t1 - 1, in_.t1_2r, in_.t1_4r);
    }
    // Temperature after mixing: (2.2 * 70 + 150) / 3.2 = 95.
    const double t3 = (mixing_ * t2 + t1) / (mixing_ + 1);
    requireFinite({t1w, t3});
    result.t1[row] = t1;
    result.t2[row] = t2;
    result.t3[row] = t3;
    result.t1w[row] = t1w;
    result.tv[row] = tv;
    result.td[row] = drawn.drawn;
}

} // namespace

ScheduleOutcome ComputeCorrectedSchedule(CorrectedScheduleInput& input, CorrectedScheduleResult& result) {
    const int n = input.rowCount;
    result = CorrectedScheduleResult{};
    result.rowCount = std::max(n, 0);
    auto arrays = {&result.tn, &result.t1,  &result.t2,  &result.t3, &result.t1w,
                   &result.td, &result.t1c, &result.t2c, &result.tv};
    for (auto* values : arrays) {
        // One slot more than the row count, for the extra row at index n. A negative count still
        // gets one zeroed slot.
        values->assign(static_cast<std::size_t>(std::max(n, 0) + 1), 0.0);
    }
    if (n < 0) {
        return {};
    }
    for (int row = 0; row <= n; ++row) {
        result.tn[row] = input.tn_1 - row;
    }
    // n stands for no switch so far. In that case the copy to the extra row below assigns the slot
    // to itself, and its temperature simply continues the sequence.
    int breakRow = n;
    bool switched = false;
    const CorrectedRows rows(input);
    int row = 0;
    try {
        for (; row <= n; ++row) {
            // The extra row repeats the break point's outdoor temperature; a
            // switch already at row 0 leaves no break inside the season.
            if (row == n && breakRow >= 0) {
                result.tn[row] = result.tn[breakRow];
            }
            rows.compute(row, result.tn[row], row == n, breakRow, switched, result);
        }
    } catch (const ScheduleDiverged&) {
        // The break row found so far is handed back even on failure. `row` is declared outside the
        // try so that the outdoor temperature of the failing row can be reported.
        input.breakPointRow = breakRow;
        return {ScheduleStatus::NotConverged, result.tn[row]};
    }
    input.breakPointRow = breakRow;

    // The extra row follows the break-point row: the break temperature shows
    // twice, first with the supply draw, then with the return draw.
    if (breakRow >= 0 && breakRow + 1 < n) {
        for (auto* values : arrays) {
            const double extra = (*values)[n];
            // Rotates the extra row into place in each array alike, so the columns stay aligned.
            // With n = 5 and breakRow = 2, slots 3 and 4 move to 4 and 5 and the extra value goes
            // to 3. The ranges overlap and move right, hence the backward copy.
            std::copy_backward(values->begin() + breakRow + 1, values->begin() + n, values->begin() + n + 1);
            (*values)[breakRow + 1] = extra;
        }
        result.tn[breakRow + 1] = std::trunc(result.tn[breakRow + 1]);
    }
    const double lastOutdoor = result.tn[n];
    // The extra slot counts only if the last temperature is within the season. With tn_1 = 8, tn_5
    // = -30 and n = 39, a schedule without a switch ends at -31 and keeps 39 rows, while one with
    // an inserted break row ends at -30 and reports 40.
    if (lastOutdoor != 0 && input.tn_5 <= lastOutdoor && lastOutdoor <= input.tn_1) {
        result.rowCount = n + 1;
    }
    return {};
}

} // namespace pelta::consumers
