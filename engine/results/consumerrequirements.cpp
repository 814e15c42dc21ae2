/*
 * Scales a consumer's design loads to the outdoor temperature tn and puts the results into its
 * PT_OUT row. The two calculating functions take different load records but follow one path:
 * heating and ventilation through scaled, the closed hot water by load mode, then finish for the
 * open draw, the recirculation and the total. Because finish sums fields of q, it has to come
 * last. Writing is a separate step that only decides which fields go out.
 */
#include "engine/results/consumerrequirements.h"

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/run/engineoptions.h"

namespace pelta::engine {

namespace {

// Open-draw coefficients (a, b) of the -GWS2 code.
struct OpenDraw {
    double a, b;
};

// Code 1 takes the open draw at its maximum factor with no recirculation (b is 0); code 2 drops
// the open draw (a is 0) and counts the recirculation in full; other codes take the draw as stored
// and 0.85 of the recirculation.
OpenDraw openDrawOf(int code, double maximumFactor) {
    switch (code) {
    case 1:
        return {maximumFactor, 0.0};
    case 2:
        return {0.0, 1.0};
    default:
        return {1.0, 0.85};
    }
}

// Linear in tn: the full load at the design temperature and nothing at the indoor one. A load of
// 10 with indoor 20, design -30 and tn -5 gives 10 * 25 / 50 = 5. The two temperatures must
// differ, as their difference is the divisor.
double scaled(double load, double indoor, double tn, double design) {
    return load * (indoor - tn) / (indoor - design);
}

void finish(ConsumerRequirements& q, double closed, double openSupply, double openReturn, double rez,
            const OpenDraw& draw) {
    q.closedHotWater = closed;
    q.openFromSupply = draw.a * openSupply;
    q.openFromReturn = draw.a * openReturn;
    // rez is a percentage, hence the 0.01: draws of 2 and 1 with rez 10 and b 0.85 give 0.255. The
    // total below does not include it.
    q.recirculation = (openSupply + openReturn) * rez * draw.b * 0.01;
    q.total = closed + (openSupply + openReturn) * draw.a + q.ventilation + q.heatingIndependent +
              q.heatingDependent;
}

} // namespace

ConsumerRequirements realConsumerRequirements(const RealConsumerLoads& c, const DesignTemperatures& design,
                                              double tn, const RequirementSettings& s) {
    ConsumerRequirements q;
    q.heatingDependent = scaled(c.otoplz, c.Tr_tv_co, tn, design.Tn_r);
    q.heatingIndependent = scaled(c.otopln, c.Tr_tv_co, tn, design.Tn_r);
    q.ventilation = scaled(c.ventil, c.Tr_tv_cv, tn, design.Tn_r_v);
    const OpenDraw draw = openDrawOf(s.dhwShareCode, c.gvs_max);
    const double sum = c.gvpr + c.gvsm + c.gvps + c.gvpw;
    q.designHotWater = s.c_pw * c.gvpw + s.c_ps * c.gvps + (c.gvsm + c.gvpr) * c.gvs_max;
    double closed = 0.0;
    switch (s.dhwLoadMode) {
    case kDhwNotCounted:
        break;
    case kDhwWeeklyAverage:
        closed = sum;
        break;
    case kDhwMaximum:
        closed = sum * c.gvs_max;
        break;
    case kDhwBalance:
        closed = s.c_pr * c.gvpr + s.c_sm * c.gvsm + s.c_ps * c.gvps + s.c_pw * c.gvpw;
        break;
    default:
        closed = q.designHotWater;
        break;
    }
    finish(q, closed, c.gvop, c.gvoo, c.rez, draw);
    return q;
}

ConsumerRequirements generalConsumerRequirements(const GeneralConsumerLoads& c,
                                                 const DesignTemperatures& design, double tn,
                                                 const RequirementSettings& s) {
    ConsumerRequirements q;
    double dependent = c.otopl_zco, independent = c.otopl_nco;
    // A group's heating joins the independent sum when its cx_co begins with Н, and the dependent
    // sum otherwise.
    for (const GeneralConsumerGroup* g : {&c.pr, &c.sm, &c.ps, &c.pw})
        (firstCharOf(g->cx_co) == U'Н' ? independent : dependent) += g->otopl;
    q.heatingDependent = scaled(dependent, c.Tr_tv_co_zco, tn, design.Tn_r);
    q.heatingIndependent = scaled(independent, c.Tr_tv_co_nco, tn, design.Tn_r);
    q.ventilation = scaled(c.ventil_cv, c.Tr_tv_cv, tn, design.Tn_r_v);
    const OpenDraw draw = openDrawOf(s.dhwShareCode, c.gvs_max_o);
    // Here sm and pr each bring their own maximum factor, where the real consumer has one gvs_max
    // for both.
    q.designHotWater = s.c_pw * c.pw.gv + s.c_ps * c.ps.gv + c.sm.gvs_max * c.sm.gv + c.pr.gvs_max * c.pr.gv;
    double closed = 0.0;
    switch (s.dhwLoadMode) {
    case kDhwNotCounted:
        break;
    case kDhwWeeklyAverage:
        closed = c.pr.gv + c.sm.gv + c.ps.gv + c.pw.gv;
        break;
    case kDhwMaximum:
        closed =
            c.pr.gvs_max * c.pr.gv + c.sm.gvs_max * c.sm.gv + c.ps.gvs_max * c.ps.gv + c.pw.gvs_max * c.pw.gv;
        break;
    case kDhwBalance:
        closed = s.c_pr * c.pr.gv + s.c_sm * c.sm.gv + s.c_ps * c.ps.gv + s.c_pw * c.pw.gv;
        break;
    default:
        closed = q.designHotWater;
        break;
    }
    finish(q, closed, c.gv_op, c.gv_oo, c.rez_op, draw);
    return q;
}

void writeConsumerRequirements(ResultRowWriter& row, const ConsumerRequirements& q, bool summer) {
    using T = PtOutTable;
    if (!summer) {
        row.setNonZero(T::Qtreb, q.total);
        row.setNonZero(T::Qotz_treb, q.heatingDependent);
        row.setNonZero(T::Qotn_treb, q.heatingIndependent);
        row.setNonZero(T::Qvent_treb, q.ventilation);
    }
    row.setNonZero(T::Qgvz_treb, q.closedHotWater);
    row.setNonZero(T::Qgvop_treb, q.openFromSupply);
    row.setNonZero(T::Qgvoo_treb, q.openFromReturn);
    row.setNonZero(T::Qrez_treb, q.recirculation);
    row.setNonZero(T::Qras_gv_z, q.designHotWater);
}

} // namespace pelta::engine
