/*
 * Builds one consumer's result row from its solved scheme in two passes, draw-off devices first
 * and scheme elements second, then derives the season ratio and the heat totals. Flows arrive in
 * t/h and temperatures in °C, so their product times 0.001 is in Gcal/h, while the heater helper
 * works in kg/h and kcal/h. Both passes write row fields as they go and keep running sums for the
 * last steps, so the totals must follow both loops. Where a tested divisor is zero, the field
 * stays empty and a name is noted for one report at the end.
 */
#include "engine/calc/consumerresults/schemeconsumerrow.h"

#include "engine/run/runcontext.h"

#include <algorithm>
#include <cmath>

namespace pelta::engine {

namespace {

// The caller skips elements without a flow, so e.flow can be dereferenced here. With designFlow
// 1000, flowKg 2000, effectiveness 0.5, tin 95, Tx 5 and no preheating, heat is 0.5 · 1000 · 90 =
// 45000 kcal/h, heated 50, outlet 72.5 and dop17 0.045.
void hotWaterHeater(PtOutRow& row, const SchemeConsumerInputs& in, const SchemeElement& e, double flowKg,
                    EmptyFieldNotes& empty) {
    const SchemeHotWaterHeater& h = e.hotWater;
    const double tin = e.inletTemperature;
    double heated = in.Tx;
    std::optional<double> outlet = tin;
    // With the load ignored or a flow of zero, heated stays at Tx and dop17 comes out 0; only the
    // zero flow also empties t2gws.
    if (!h.loadIgnored) {
        if (h.designFlow == 0.0 || flowKg == 0.0) {
            empty.note("t2gws");
            outlet.reset();
        } else {
            const double taken = std::min(flowKg, h.designFlow);
            double cold = in.Tx;
            // A first stage warms the cold water beforehand, so this stage's heat is counted from
            // the preheated temperature.
            if (h.preheatEffectiveness)
                cold = *h.preheatEffectiveness * taken * (h.firstStageTemperature - in.Tx) / h.designFlow +
                       in.Tx;
            const double heat = h.effectiveness * taken * (tin - cold);
            heated = cold + heat / h.designFlow;
            outlet = tin - heat / flowKg;
        }
    }
    row.Gx = h.designFlow * 0.001;
    row.Ggws = *e.flow;
    row.t2gws = outlet;
    row.tg = heated;
    row.dop17 = std::fabs((heated - in.Tx) * *row.Gx * 0.001);
}

} // namespace

std::optional<PtOutRow> schemeConsumerRow(const SchemeConsumerInputs& in, RunContext& run) {
    if (!in.designTempsFound) {
        run.console() << "Не создан объект \"Расчетные температуры\"\n";
        run.setFatalError();
        return std::nullopt;
    }
    PtOutRow row;
    row.kod = in.kod;
    row.uzel = in.uzel;
    row.pr = " ";

    const double tx = in.coldWaterTemperature.value_or(5.0);
    double supplySum = 0.0, returnSum = 0.0, dop22 = 0.0, dop23 = 0.0;
    for (const SchemeDrawOffDevice& device : in.devices) {
        double otherEnd = device.temperature;
        for (const SchemeDrawOffBranch& branch : device.branches) {
            // Positive means away from the device: a flow of -2 where the device is the second end
            // adds +2.
            const double signedFlow = branch.deviceIsFirstEnd ? branch.flow : -branch.flow;
            (device.onSupplyPipe ? supplySum : returnSum) += signedFlow;
            otherEnd = branch.otherEndTemperature;
        }
        // Rewritten for each device with the sums so far, so the last device leaves the full
        // flows.
        setNonZero(row.a12, std::fabs(supplySum));
        row.a16 = row.a12;
        setNonZero(row.a13, std::fabs(returnSum));
        row.a17 = row.a13;
        setNonZero(row.dop18, std::fabs(supplySum) * device.temperature * 0.001);
        setNonZero(row.dop19, std::fabs(returnSum) * otherEnd * 0.001);
        dop22 = (device.temperature - tx) * std::fabs(supplySum) * 0.001;
        dop23 = (device.temperature - tx) * std::fabs(returnSum) * 0.001;
        row.dop22 = dop22;
        row.dop23 = dop23;
    }

    EmptyFieldNotes empty;
    double circulation = 0.0, heatSum = 0.0;
    for (const SchemeElement& e : in.elements) {
        if (!e.flow)
            continue;
        const double flow = *e.flow;
        const double flowKg = flow * 1000.0;
        const double tin = e.inletTemperature;
        const double heat = e.type == int(SchemeElementType::NoHeat)
                                ? 0.0
                                : std::fabs(tin - e.outletNodeTemperature) * flow * 0.001;
        // Added before the switch, so radiators behind an elevator and types without a case still
        // count in the heat total.
        heatSum += heat;
        switch (static_cast<SchemeElementType>(e.type)) {
        case SchemeElementType::AirHeater:
            setNonZero(row.a6, flow);
            circulation += flow;
            row.dop8 = e.airTemperature;
            row.dop12 = (tin - e.regimeOutlet) * flow * 0.001;
            break;
        case SchemeElementType::HotWaterHeater:
            setNonZero(row.a11, flow);
            if (in.gvps == 0.0)
                circulation += flow;
            hotWaterHeater(row, in, e, flowKg, empty);
            break;
        case SchemeElementType::IndependentHeating: {
            setNonZero(row.a5, flow);
            circulation += flow;
            row.tv = e.indoorTemperature;
            row.t01 = e.t01;
            row.t02 = e.t02;
            row.t03 = e.t03;
            const double designDrop = in.Tr_co_1m_nco - in.Tr_co_2m_nco;
            const double mixedDrop = e.t03 - e.t02;
            // Both drops are divisors. The resets also clear what an earlier element of this type
            // may have stored.
            if (designDrop == 0.0 || mixedDrop == 0.0) {
                empty.note("Gsm");
                row.Gm.reset();
                row.Gsm.reset();
            } else {
                // For t01 150, t03 95 and t02 70 the mixing is 55 / 25 = 2.2, so Gsm is 3.2 times
                // Gm.
                const double mixing = (e.t01 - e.t03) / mixedDrop;
                row.Gm = in.otopln * 1000.0 / designDrop;
                row.Gsm = (mixing + 1.0) * *row.Gm;
            }
            row.t2co = e.regimeOutlet;
            row.Qotn = (tin - e.regimeOutlet) * flow * 0.001;
            break;
        }
        case SchemeElementType::ElevatorHeating:
        case SchemeElementType::DirectHeating: {
            if (e.behindElevator)
                break;
            setNonZero(row.a4, flow);
            circulation += flow;
            if (e.type == int(SchemeElementType::ElevatorHeating)) {
                // One part of supply water mixes with u parts of return water: u 2, tin 130 and
                // outlet 70 give t03 (140 + 130) / 3 = 90.
                const double u = e.mixingCoefficient;
                row.Gsm = (u + 1.0) * flow;
                row.t03 = (e.regimeOutlet * u + tin) / (u + 1.0);
            }
            row.t01 = tin;
            row.t02 = e.regimeOutlet;
            row.tv = e.indoorTemperature;
            row.Qotz = (tin - e.regimeOutlet) * flow * 0.001;
            break;
        }
        case SchemeElementType::Recirculation:
            setNonZero(row.a14, flow);
            // dop20 is kcal/h-scaled (h·1000); the heat sum keeps h alone, in Gcal/h.
            setNonZero(row.dop20, heat * 1000.0);
            break;
        default:
            break;
        }
    }

    setNonZero(row.a15, circulation);
    if (in.heatingSeason) {
        const ConsumerDesignFlows& f = in.flows;
        const double design = f.G_otoplz + f.G_otopln + f.G_ventil + f.G_kondiz + f.G_txz + f.G_rez +
                              f.G_gvsm + f.G_gvpr + f.G_gvps + f.G_gvpw;
        if (design != 0.0)
            setNonZero(row.a18, std::fabs(circulation / design));
        else
            empty.note("a18");
    }
    // Replaces only the total; the heats already written for single elements stay as they are.
    if (in.enthalpyDrop)
        heatSum = *in.enthalpyDrop;
    setNonZero(row.Qsum_z, heatSum);
    setNonZero(row.Qfact, dop22 + dop23 + heatSum);
    empty.emptyNonFinite(row);
    empty.report(run, in.kod, in.uzel);
    return row;
}

} // namespace pelta::engine
