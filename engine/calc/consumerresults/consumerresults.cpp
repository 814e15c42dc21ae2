/*
 * Builds the result row of one consumer from its network state, design flows and regime functions,
 * along with the values written back to its record and its share of the heat balance.
 * consumerResultRow sets the heads and leaks, lets the body for the consumer's kind fill flows and
 * heats, and then calls finishRow, which reads those columns back. Non-finite values are emptied
 * before the row is kept and added to the totals. ConsumerAnalysisState lives across consumers: it
 * holds the message count, the flag for the one-time advice and the finished rows by supply node
 * key. diffPressureRegulatorRow stands apart and needs nothing but the inputs.
 */
#include "engine/calc/consumerresults/consumerresults.h"

#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace pelta::engine {

namespace {

// The count lives in ConsumerAnalysisState, so the cap holds for all consumers sharing that state,
// not for each one.
constexpr int maxHeadMessages = 100;

const char* const remediesText = "Рассчитанный режим несовместен по заданным нагрузкам для всех\n"
                                 "потребителей с отрицательным располагаемым напором.\n"
                                 "Для получения совместного (технически допустимого режима)\n"
                                 "возможны следующие альтернативные наладочные мероприятия:\n"
                                 "1. Уменьшить заданные нагрузки у всех или части потребителей\n"
                                 "с отрицательными располагаемыми напорами.\n"
                                 "2. Увеличить пропускную способность части или всех подводящих\n"
                                 "трубопроводов для потребителей с отрицательным располагаемым\n"
                                 "напором.\n"
                                 "3. Установить подкачивающие (опускающие) насосные станции на\n"
                                 "участках подающих (обратных) трубопроводов для всех зон\n"
                                 "тепловой сети с аномальными пьезометрами (полный напор в\n"
                                 "подающем трубопроводе меньше полного напора в обратном\n"
                                 "трубопроводе).\n"
                                 "4. Увеличить располагаемый напор на источниках теплоснабжения.\n";

// An empty column counts as 0 wherever columns are summed.
double value(const std::optional<double>& field) {
    return field.value_or(0.0);
}

// A missing value clears the column instead of leaving what it held, such as a figure copied from
// a scheme row.
void setAbsolute(std::optional<double>& field, const std::optional<double>& v) {
    if (v)
        setNonZero(field, std::fabs(*v));
    else
        field.reset();
}

void setSigned(std::optional<double>& field, const std::optional<double>& v) {
    if (v)
        setNonZero(field, *v);
    else
        field.reset();
}

// r(h, G) = |h| / G² when h ≥ 0 and G ≠ 0, else 0.
double resistanceFromHeadDrop(double head, double flow) {
    // The 0 means "no resistance". A head of 20 at flow 10 gives 20 / 100 = 0.2.
    if (head < 0.0 || flow == 0.0)
        return 0.0;
    return std::fabs(head) / (flow * flow);
}

struct DesignSums {
    double supplyDrawOff = 0.0, returnDrawOff = 0.0, closedHotWater = 0.0, circulation = 0.0;
};

DesignSums designSums(const ConsumerResultInputs& in) {
    const ConsumerDesignFlows& f = in.flows;
    DesignSums d;
    // A disconnected consumer keeps zero sums, so writeBackValues gets 0 for its three main
    // resistances.
    if (in.consumer.sost == "*")
        return d;
    d.supplyDrawOff = f.G_txop + f.G_gvop;
    d.returnDrawOff = f.G_txoo + f.G_gvoo;
    d.closedHotWater = f.G_gvsm + f.G_gvpr + f.G_gvps + f.G_gvpw;
    if (in.heatingSeason)
        d.circulation = f.G_txz + f.G_kondiz + f.G_ventil + f.G_otopln + f.G_otoplz + d.closedHotWater;
    else
        d.circulation = d.closedHotWater + (in.kind == ConsumerKind::General ? f.G_rez : 0.0);
    if (f.G_gvop > 0.0)
        d.circulation += f.G_rez;
    return d;
}

// The design flows of a consumer without branches (and of the fixed-flow path).
void storeDesignFlows(PtOutRow& row, const ConsumerResultInputs& in, const DesignSums& d) {
    const ConsumerDesignFlows& f = in.flows;
    // Out of season a4 and a5 are not touched, so they keep whatever the row already held.
    if (in.heatingSeason) {
        setNonZero(row.a4, f.G_otoplz);
        setNonZero(row.a5, f.G_otopln);
    }
    setNonZero(row.a6, f.G_ventil);
    setNonZero(row.a7, f.G_kondiz);
    setNonZero(row.a8, f.G_txz);
    setNonZero(row.a9, f.G_txop);
    setNonZero(row.a10, f.G_txoo);
    setNonZero(row.a11, d.closedHotWater);
    setNonZero(row.a12, f.G_gvop);
    setNonZero(row.a13, f.G_gvoo);
    setNonZero(row.a14, f.G_rez);
    double circulation = in.heatingSeason
                             ? f.G_otoplz + f.G_otopln + f.G_ventil + f.G_kondiz + f.G_txz + d.closedHotWater
                             : f.G_rez + d.closedHotWater;
    if (f.G_gvop > 0.0)
        circulation += f.G_rez;
    setNonZero(row.a15, circulation);
    // Leakage is part of a16 and a17 but not of DesignSums, where it would distort the shares
    // taken in storeBranchFlows.
    setNonZero(row.a16, f.G_txop + f.G_gvop + f.G_utechp);
    setNonZero(row.a17, f.G_utecho + f.G_txoo + f.G_gvoo);
}

// Shared-out flows from the solved branches: absolute for a real consumer,
// signed for a generalised one.
void storeBranchFlows(PtOutRow& row, const ConsumerResultInputs& in, const DesignSums& d,
                      EmptyFieldNotes& empty) {
    const ConsumerDesignFlows& f = in.flows;
    const bool real = in.kind == ConsumerKind::Real;
    auto set = [&](std::optional<double>& field, const std::optional<double>& v) {
        real ? setAbsolute(field, v) : setSigned(field, v);
    };
    // The solved flow is split in proportion to the design flows: 8 t/h through a branch designed
    // for 12, of which 6 is heating, gives 8 * 6 / 12 = 4 for heating. A design sum of 0 leaves
    // the shares empty and notes their names, while the total in a15 is still stored.
    if (in.circulationFlow) {
        const double g = *in.circulationFlow;
        if (in.heatingSeason) {
            set(row.a4, empty.divide(g * f.G_otoplz, d.circulation, "a4"));
            set(row.a5, empty.divide(g * f.G_otopln, d.circulation, "a5"));
        }
        set(row.a6, empty.divide(g * f.G_ventil, d.circulation, "a6"));
        set(row.a7, empty.divide(g * f.G_kondiz, d.circulation, "a7"));
        set(row.a8, empty.divide(g * f.G_txz, d.circulation, "a8"));
        set(row.a11, empty.divide(std::fabs(d.closedHotWater) * g, d.circulation, "a11"));
        set(row.a14, empty.divide(g * f.G_rez, d.circulation, "a14"));
        set(row.a15, g);
        // The ratio of solved to design circulation, 8 / 12 = 0.67 in the same case.
        if (real && in.heatingSeason)
            setAbsolute(row.a18, empty.divide(g, d.circulation, "a18"));
    }
    // The branch flow is shared without leakage, which is added to the total afterwards. The
    // return side below works the same way.
    if (in.supplyDrawOffFlow) {
        const double g = *in.supplyDrawOffFlow;
        set(row.a9, empty.divide(g * f.G_txop, d.supplyDrawOff, "a9"));
        set(row.a12, empty.divide(g * f.G_gvop, d.supplyDrawOff, "a12"));
        set(row.a16, g + f.G_utechp);
    }
    if (in.returnDrawOffFlow) {
        const double g = *in.returnDrawOffFlow;
        set(row.a10, empty.divide(g * f.G_txoo, d.returnDrawOff, "a10"));
        set(row.a13, empty.divide(g * f.G_gvoo, d.returnDrawOff, "a13"));
        set(row.a17, g + f.G_utecho);
    }
}

// Linked for its resistance but without one: the consumer's nodes carry none
// of the circulation it was designed for.
bool carriesNoCirculation(const ConsumerResultInputs& in, const DesignSums& d) {
    // An unknown node circulation does not count as none, and neither does a design sum of 0,
    // which is what a disconnected consumer has.
    return in.nodeCirculation && *in.nodeCirculation == 0.0 && d.circulation != 0.0;
}

// Both nodes must be present, as they are dereferenced unchecked; consumerResultRow makes sure of
// that before it calls a body.
void headDiagnostics(const ConsumerResultInputs& in, ConsumerAnalysisState& state, RunContext& run) {
    const ConsumerNodeState& s = *in.supply;
    const ConsumerNodeState& r = *in.ret;
    std::ostream& out = run.console();
    // The available head is judged when both heads are unknowns of the solution; a fixed head at
    // either end skips the check.
    if (s.hasHeadUnknown && r.hasHeadUnknown) {
        const double dH = s.head - r.head;
        if (dH < 0.0) {
            if (state.messageCount < maxHeadMessages)
                out << "Располагаемый напор потребителя "
                    << bracketNodeName(in.consumer.kod, in.consumer.uzel) << "- отрицателен " << dH << "\n";
            // Counted even when the cap has stopped the printing. The advice below does not depend
            // on the cap: it is printed at the first negative head and then switched off for the
            // rest of the run of this state.
            ++state.messageCount;
            if (state.remediesPending) {
                out << remediesText;
                state.remediesPending = false;
            }
        }
    }
    const std::string bracketed = bracketNodeName(in.consumer.kod, in.consumer.uzel);
    // Cuts the first and last character, the brackets, off the name.
    const std::string plain = bracketed.substr(1, bracketed.size() - 2);
    if (s.hasHeadUnknown && s.head < 0.0 && state.messageCount < maxHeadMessages) {
        out << "Напор в под. тр. потребителя " << plain << " - ниже атмосферного\n";
        ++state.messageCount;
    }
    if (r.hasHeadUnknown && r.head < 0.0 && state.messageCount < maxHeadMessages) {
        out << "Напор в обр. тр. потребителя " << plain << " - ниже атмосферного\n";
        ++state.messageCount;
    }
}

// The regime's parts (heating, ventilation, hot water) come from the
// substation's design flows, its heat from the flow the network gives it. A
// consumer away from its design flow takes that heat: the parts are scaled
// to it, so the row's heats and its flow and temperatures tell one story and
// the network's heat balance closes.
RealConsumerRegimeResult heatsAtTheFlow(RealConsumerRegimeResult regime) {
    const double parts = regime.heatingHeat + regime.ventilationHeat + regime.hotWaterHeat;
    const double heat = regime.heat * 1e-6;
    // Without parts there is nothing to scale, and a negative or non-finite heat leaves them as
    // they were. Parts 0.6, 0.3 and 0.1 with a regime heat of 800000 give scale 0.8 and become
    // 0.48, 0.24 and 0.08. Draw-off heats are not scaled.
    if (parts > 0.0 && heat >= 0.0 && std::isfinite(heat)) {
        const double scale = heat / parts;
        regime.heatingHeat *= scale;
        regime.ventilationHeat *= scale;
        regime.hotWaterHeat *= scale;
    }
    return regime;
}

// The same for a generalised consumer at flow G (kg/h) and supply temperature
// Tsup: its groups' heats are scaled to G · (Tsup − its return temperature).
GeneralConsumerRegimeResult generalHeatsAtTheFlow(GeneralConsumerRegimeResult regime, double flow,
                                                  double supply) {
    const double parts = regime.dependentHeatingHeat + regime.independentHeatingHeat + regime.ventilationHeat +
                         regime.conditioningHeat + regime.hotWaterHeat;
    // 10000 kg/h cooled from 95 to 70 degrees gives 10000 * 25 * 1e-6 = 0.25. The sign of the flow
    // is dropped, so a negative heat here means a return hotter than the supply, and the parts
    // then stay unscaled.
    const double heat = std::fabs(flow) * (supply - regime.returnTemperature) * 1e-6;
    if (parts > 0.0 && heat >= 0.0 && std::isfinite(heat)) {
        const double scale = heat / parts;
        for (double* part : {&regime.dependentHeatingHeat, &regime.independentHeatingHeat, &regime.ventilationHeat,
                             &regime.conditioningHeat, &regime.hotWaterHeat})
            *part *= scale;
    }
    return regime;
}

void storeRealRegime(PtOutRow& row, const ConsumerResultInputs& in, const RealConsumerRegimeResult& regime,
                     bool withClosedSystems) {
    if (in.heatingSeason) {
        setNonZero(row.tv, regime.indoorTemperature);
        setNonZero(row.dop8, regime.airTemperature);
    }
    setNonZero(row.tg, regime.hotWaterTemperature);
    if (withClosedSystems) {
        // The regime gives a single heating heat; the record's otoplz load decides which of the
        // two columns receives it.
        if (in.consumer.otoplz != 0.0)
            setNonZero(row.Qotz, regime.heatingHeat);
        else
            setNonZero(row.Qotn, regime.heatingHeat);
        setNonZero(row.Qsum_z, regime.heatingHeat + regime.ventilationHeat + regime.hotWaterHeat);
        setNonZero(row.dop12, regime.ventilationHeat);
        setNonZero(row.dop17, std::fabs(regime.hotWaterHeat));
    }
    setNonZero(row.dop18, regime.supplyDrawOffHeat);
    setNonZero(row.dop19, regime.returnDrawOffHeat);
    // Qsum_z is read back from the row, so this must follow the block above. With closed systems
    // left out, it is the value from a scheme row or, if empty, 0.
    setNonZero(row.Qfact, value(row.Qsum_z) + regime.supplyDrawOffHeat + regime.returnDrawOffHeat);
}

void storeGeneralRegime(PtOutRow& row, const GeneralConsumerRegimeResult& regime, bool drawOffOnly) {
    // With drawOffOnly the closed-system columns and Qfact are not written at all, and just the
    // two draw-off heats below are stored.
    if (!drawOffOnly) {
        setNonZero(row.Qotz, regime.dependentHeatingHeat);
        setNonZero(row.Qotn, regime.independentHeatingHeat);
        setNonZero(row.dop12, regime.ventilationHeat);
        setNonZero(row.dop13, regime.conditioningHeat);
        setNonZero(row.dop17, std::fabs(regime.hotWaterHeat));
        const double closed = regime.dependentHeatingHeat + regime.independentHeatingHeat +
                              regime.ventilationHeat + regime.conditioningHeat + regime.hotWaterHeat;
        setNonZero(row.Qsum_z, closed);
        setNonZero(row.Qfact, closed + regime.supplyDrawOffHeat + regime.returnDrawOffHeat);
    }
    setNonZero(row.dop18, regime.supplyDrawOffHeat);
    setNonZero(row.dop19, regime.returnDrawOffHeat);
}

// Needs both nodes, like headDiagnostics. Without computeResistances the resistances and pressures
// keep their defaults.
ConsumerWriteBackValues writeBackValues(const ConsumerResultInputs& in, const DesignSums& d) {
    ConsumerWriteBackValues v;
    const ConsumerNodeState& s = *in.supply;
    const ConsumerNodeState& r = *in.ret;
    if (in.computeResistances) {
        const ConsumerDesignFlows& f = in.flows;
        const double dH = s.head - r.head;
        v.gsz = resistanceFromHeadDrop(dH, d.circulation);
        v.gsop = resistanceFromHeadDrop(s.head, d.supplyDrawOff);
        v.gsoo = resistanceFromHeadDrop(r.head, d.returnDrawOff);
        v.pP = s.head - s.elevation;
        v.pO = r.head - s.elevation; // both nodes carry the consumer's geodz
        // Resistance of each parallel path under the same head drop. The last path counts only
        // when there is a return draw-off flow G_gvoo.
        const double paths[] = {resistanceFromHeadDrop(dH, f.G_heatPs + f.G_gvps),
                                resistanceFromHeadDrop(dH, f.G_heatPw + f.G_gvpw),
                                resistanceFromHeadDrop(dH, f.G_heatSm + f.G_gvsm),
                                resistanceFromHeadDrop(dH, f.G_gvpr),
                                f.G_gvoo != 0.0 ? resistanceFromHeadDrop(dH, f.G_otopln + f.G_otoplz) : 0.0};
        // Parallel paths add up by 1 / sqrt(S). Two paths of 4 give 0.5 + 0.5 = 1 and so a joint
        // resistance of 1. A path of 0 has no flow or no positive head drop and is skipped, as it
        // would divide by zero.
        double sum = 0.0;
        for (double path : paths)
            if (path != 0.0)
                sum += 1.0 / std::sqrt(path);
        v.gszl = sum != 0.0 ? 1.0 / (sum * sum) : 0.0;
    }
    // A calculated coefficient that is not positive gives way to the one already in the record.
    if (in.saveMixing)
        v.uf = in.mixingCoefficient > 0.0 ? in.mixingCoefficient : in.consumer.uf;
    return v;
}

// Steps after the row is stored: recirculation heat, heat supply percentages, cooling time.
void finishRow(PtOutRow& row, const ConsumerResultInputs& in, EmptyFieldNotes& empty) {
    const bool real = in.kind == ConsumerKind::Real;
    // Must run before the percentages, which read these columns back. Without requirements they
    // stay as they were, normally empty, and count as 0.
    if (in.requirements) {
        const ConsumerHeatRequirements& q = *in.requirements;
        setNonZero(row.Qras_gv_z, q.Qras_gv_z);
        setNonZero(row.Qotz_treb, q.Qotz_treb);
        setNonZero(row.Qotn_treb, q.Qotn_treb);
        setNonZero(row.Qvent_treb, q.Qvent_treb);
        setNonZero(row.Qgvz_treb, q.Qgvz_treb);
        setNonZero(row.Qgvop_treb, q.Qgvop_treb);
        setNonZero(row.Qgvoo_treb, q.Qgvoo_treb);
        setNonZero(row.Qrez_treb, q.Qrez_treb);
        setNonZero(row.Qtreb, q.Qtreb);
    }
    // Uses the return temperature and flow that the body has stored: 50 degrees and 2 t/h give 50
    // * 2 * 0.001 = 0.1.
    if (real && in.consumer.gvop != 0.0)
        setNonZero(row.dop20, std::fabs(value(row.t2) * value(row.a14) * 0.001));
    // A consumer that requires no heat of a kind has no supply percentage for it.
    const auto percentage = [&](double delivered, double required,
                                const char* field) -> std::optional<double> {
        if (required == 0.0)
            return std::nullopt;
        const auto share = empty.divide(delivered, required, field);
        return share ? std::optional(*share * 100.0) : std::nullopt;
    };
    if (in.thermalResultsValid) {
        // Qfact 0.9 against Qtreb 1.2 gives 75 percent.
        row.Q_obesp_min = percentage(value(row.Qfact), value(row.Qtreb), "Q_obesp_min");
        row.Q_obesp_otopl_min = percentage(
            value(row.Qotz) + value(row.Qotn) + value(row.dop12) + value(row.dop13),
            value(row.Qotz_treb) + value(row.Qotn_treb) + value(row.Qvent_treb), "Q_obesp_otopl_min");
        row.Q_obesp_gvs_min = percentage(
            value(row.dop17) + value(row.dop20) + value(row.dop22) + value(row.dop23),
            value(row.Qgvz_treb) + value(row.Qgvop_treb) + value(row.Qgvoo_treb) + value(row.Qrez_treb),
            "Q_obesp_gvs_min");
    }
    // Without an indoor temperature (no regime ran) there is no cooling time,
    // and air already at 8 °C or below has none left.
    const std::optional<double> indoor = real ? row.tv : std::optional(in.consumer.Tr_tv_co_zco);
    // A missing cooling rate is passed as 0, so tzam stays empty and is noted. Indoor 20 with rate
    // 2 gives (20 - 8) / 2 = 6.
    if (in.consumer.sost != "*" && in.heatingSeason && indoor && *indoor > 8.0)
        setSigned(row.tzam, empty.divide(*indoor - 8.0, in.coolingRate.value_or(0.0), "tzam"));
}

// Sums the finished row rather than the inputs, so it has to run after finishRow and
// emptyNonFinite; a single NaN would spoil the totals for good.
void addToTotals(HeatBalanceTotals& totals, const PtOutRow& row, const ConsumerResultInputs& in) {
    totals.dependentHeatingLoad += value(row.Qotz);
    totals.dependentHeatingFlow += value(row.a4);
    totals.independentHeatingLoad += value(row.Qotn);
    totals.independentHeatingFlow += value(row.a5);
    totals.ventilationLoad += value(row.dop12);
    totals.ventilationFlow += value(row.a6);
    totals.closedHotWaterLoad += value(row.dop17);
    totals.closedHotWaterFlow += value(row.a11);
    totals.recirculationLoad += value(row.dop20);
    // For a real consumer the same gvop condition guards the recirculation heat dop20 in
    // finishRow, which keeps load and flow in step.
    if (in.kind == ConsumerKind::General || in.consumer.gvop != 0.0)
        totals.recirculationFlow += value(row.a14);
    totals.supplyDrawOffLoad += value(row.dop18);
    totals.supplyDrawOffFlow += value(row.a12);
    totals.returnDrawOffLoad += value(row.dop19);
    totals.returnDrawOffFlow += value(row.a13);
}

void realConsumerBody(PtOutRow& row, const ConsumerResultInputs& in, const DesignSums& d,
                      ConsumerAnalysisState& state, EmptyFieldNotes& empty, RunContext& run,
                      bool& switchedOff) {
    const ConsumerResultRecord& c = in.consumer;
    // The record's own name comes before the building's, and the text for a disconnected consumer
    // replaces both.
    if (!c.name_building.empty())
        row.a3 = c.name_building;
    else if (c.buildingName)
        row.a3 = *c.buildingName;
    if (c.sost == "*")
        row.a3 = "отключен";

    const bool hasBranches = in.circulationFlow || in.supplyDrawOffFlow || in.returnDrawOffFlow;
    // A linked consumer without a circulation branch takes the fixed-flow path further down. One
    // that is not linked, or has such a branch, is handled here and returns inside this block.
    if (!in.linked || in.circulationFlow) {
        // Regime path; a scheme network has filled the row already. Its
        // supply and return temperatures are the consumer's nodes'.
        if (in.schemeRow && !in.circulationFlow) {
            // The rest of the row was copied from the scheme row by consumerResultRow, so just the
            // node temperatures are added, and those only when the thermal results are valid.
            if (in.thermalResultsValid) {
                row.t1 = in.supply->temperature;
                row.t2 = in.ret->temperature;
            }
            return;
        }
        // Reached without branches only by a consumer that is not linked, which therefore shows
        // its design flows.
        if (!hasBranches) {
            if (c.sost != "*")
                storeDesignFlows(row, in, d);
            headDiagnostics(in, state, run);
        } else {
            storeBranchFlows(row, in, d, empty);
        }
        // Branch flows are in t/h while the regime takes kg/h, so 3.5 becomes 3500.
        if (in.circulationFlow && in.realRegime) {
            storeRealRegime(row, in, heatsAtTheFlow(in.realRegime(*in.circulationFlow * 1000.0)), true);
            row.t1 = in.supply->temperature;
            row.t2 = in.ret->temperature;
            if (in.heatingSeason)
                row.Gneob = requiredConsumerHead(c);
        }
        return;
    }
    // Fixed-flow path. A consumer whose nodes carry no circulation (linked
    // for its resistance, but without one) takes nothing: it keeps its heads
    // and requirements, and no design flows or heat are made up for it.
    switchedOff = c.sost == "*";
    // A disconnected consumer has zero design sums, so it is not cut off in this sense and goes on
    // past the return below.
    const bool cutOff = carriesNoCirculation(in, d);
    if (!switchedOff && !cutOff)
        storeDesignFlows(row, in, d);
    if (!switchedOff)
        headDiagnostics(in, state, run);
    if (cutOff) {
        if (in.heatingSeason)
            row.Gneob = requiredConsumerHead(c);
        return;
    }
    if (in.heatingSeason)
        row.Gneob = requiredConsumerHead(c);
    if (!in.designTempsFound) {
        // Written with what is known rather than dropped.
        run.console() << "Потребитель " << bracketNodeName(c.kod, c.uzel)
                      << ": не найдены расчетные температуры, тепловой режим не рассчитан\n";
        return;
    }
    if (in.thermalResultsValid && in.realRegime) {
        // The regime runs at the design circulation, so its heats are stored without
        // heatsAtTheFlow. The return temperature comes from the regime instead of the node, and
        // the closed-system heats are written in the heating season alone.
        const RealConsumerRegimeResult regime = in.realRegime(d.circulation * 1000.0);
        setNonZero(row.t1, in.supply->temperature);
        setNonZero(row.t2, regime.returnTemperature);
        storeRealRegime(row, in, regime, in.heatingSeason);
    }
}

void generalConsumerBody(PtOutRow& row, const ConsumerResultInputs& in, const DesignSums& d,
                         ConsumerAnalysisState& state, EmptyFieldNotes& empty, RunContext& run) {
    const bool hasBranches = in.circulationFlow || in.supplyDrawOffFlow || in.returnDrawOffFlow;
    // A solved circulation of exactly 0 marks the consumer as disconnected. Below, such a row gets
    // neither flows nor regime heats, but keeps the heads and node temperatures.
    if (in.circulationFlow && *in.circulationFlow == 0.0)
        row.a3 = "отключен";
    row.t1 = in.supply->temperature;
    row.t2 = in.ret->temperature;
    if (!hasBranches) {
        // Nodes that carry no circulation (no resistance) take no design flows.
        if (in.consumer.sost != "*" && !carriesNoCirculation(in, d))
            storeDesignFlows(row, in, d);
        headDiagnostics(in, state, run);
        // With no branch to read, the flow comes from the balance at the return node. When it is
        // 0, storeGeneralRegime is told to keep the draw-off heats alone.
        const double flow = in.returnNodeFlow * 1000.0;
        if (in.generalRegime)
            storeGeneralRegime(row, generalHeatsAtTheFlow(in.generalRegime(flow), flow, in.supply->temperature),
                               flow == 0.0);
    } else if (in.circulationFlow && *in.circulationFlow != 0.0) {
        if (in.generalRegime)
            storeGeneralRegime(row,
                               generalHeatsAtTheFlow(in.generalRegime(*in.circulationFlow * 1000.0),
                                                     *in.circulationFlow * 1000.0, in.supply->temperature),
                               false);
        storeBranchFlows(row, in, d, empty);
        // Replaces the regime's draw-off heats by solved flow times node temperature, so it must
        // follow storeBranchFlows, which fills a12 and a13. A draw-off of 2 t/h at 60 degrees
        // gives 2 * 60 * 0.001 = 0.12.
        if (in.supplyDrawOffFlow)
            setNonZero(row.dop18, value(row.a12) * in.supply->temperature * 0.001);
        if (in.returnDrawOffFlow)
            setNonZero(row.dop19, value(row.a13) * in.ret->temperature * 0.001);
    }
    if (in.consumer.sost == "*")
        row.a3 = "отключен";
}

} // namespace

// Null for a key under which consumerResultRow has not stored a row yet.
const PtOutRow* ConsumerAnalysisState::find(const std::string& supplyNodeKey) const {
    const auto it = results.find(supplyNodeKey);
    return it == results.end() ? nullptr : &it->second;
}

double requiredConsumerHead(const ConsumerResultRecord& c) {
    double hotWater = 0.0;
    // Open draw-off or gvpr is tested first and rules out an extra head for hot water, even when
    // the other loads are present as well.
    if (c.gvop != 0.0 || c.gvoo != 0.0 || c.gvpr != 0.0)
        hotWater = 0.0;
    else if (c.gvsm != 0.0)
        hotWater = c.a22;
    else if (c.gvps != 0.0 || c.gvpw != 0.0)
        hotWater = c.a23 + c.a22;
    double head = 10.0;
    // With uf 2 and a7 1 the head is 1.4 * 3 * 3 * 1 = 12.6 plus the hot water part; without a
    // mixing coefficient 6 is used in its place.
    if (c.otoplz != 0.0)
        head = c.uf != 0.0 ? 1.4 * (1.0 + c.uf) * (1.0 + c.uf) * c.a7 + hotWater : 6.0 + hotWater;
    // Tested after otoplz, so it wins when both loads are set. With neither load the result is
    // plain 10, without the hot water part.
    if (c.otopln != 0.0)
        head = 10.0 + hotWater;
    return head;
}

std::optional<ConsumerResult> consumerResultRow(const ConsumerResultInputs& in,
                                                const std::string& supplyNodeKey,
                                                ConsumerAnalysisState& state, HeatBalanceTotals& totals,
                                                RunContext& run) {
    // One node inside the fragment is enough for a row; a missing node, or both outside, gives
    // none and leaves state and totals untouched.
    if (!in.supply || !in.ret || (!in.supply->inFragment && !in.ret->inFragment))
        return std::nullopt;
    const bool real = in.kind == ConsumerKind::Real;
    ConsumerResult result;
    PtOutRow& row = result.row;
    // Copied first, so that everything set below overrides the scheme's figures.
    if (real && in.schemeRow)
        row = *in.schemeRow;
    row.kod = in.consumer.kod;
    row.uzel = in.consumer.uzel;
    row.pr = " ";
    const DesignSums d = designSums(in);
    setNonZero(row.a19, in.flows.G_utechp);
    setNonZero(row.a20, in.flows.G_utecho);
    // Stored even when 0, unlike the columns set through setNonZero. The first two are heads above
    // the node's elevation, the third is the available head.
    row.a21 = in.supply->head - in.supply->elevation;
    row.a22 = in.ret->head - in.ret->elevation;
    row.a23 = in.supply->head - in.ret->head;
    result.writeBack = writeBackValues(in, d);

    EmptyFieldNotes empty;
    if (real)
        realConsumerBody(row, in, d, state, empty, run, result.switchedOff);
    else
        generalConsumerBody(row, in, d, state, empty, run);

    if (real && in.consumer.pr_avtomat == "А" && in.realRegime) {
        // Probes the regime at 1 kg/h, next to no flow. An indoor temperature still more than one
        // degree above Tr_tv_co is reported; the row itself is not changed.
        const RealConsumerRegimeResult check = in.realRegime(1.0);
        if (in.consumer.Tr_tv_co + 1.0 < check.indoorTemperature)
            run.console() << "Недопустимый режим для обеспечения расчетной Тв  нутр у автоматизированного "
                             "теплового пункта "
                          << bracketNodeName(in.consumer.kod, in.consumer.uzel) << "\n";
    }
    finishRow(row, in, empty);
    // Comes after the last column is written and before the report, so that the names it adds are
    // printed and no non-finite value is stored.
    empty.emptyNonFinite(row);
    empty.report(run, in.consumer.kod, in.consumer.uzel);

    // A switched-off consumer is kept here too, although the totals leave it out. A second call
    // with the same key replaces the row.
    state.results[supplyNodeKey] = row;
    if (!result.switchedOff)
        addToTotals(totals, row, in);
    // Gives the reason why the resistances cannot be used. A node outside the fragment is tested
    // first, since its head says nothing about the supply; a head drop of exactly 0 is not
    // reported as negative.
    if (in.computeResistances && !result.switchedOff) {
        if (!in.supply->inFragment || !in.ret->inFragment)
            result.unsized = UnsizedReason::NoSupply;
        else if (in.supply->head - in.ret->head < 0.0)
            result.unsized = UnsizedReason::NegativeHead;
    }
    return result;
}

std::optional<RppOutRow> diffPressureRegulatorRow(const ConsumerResultInputs& in, std::string_view pr_avar_TP,
                                                  double p_per_PD, RunContext& run) {
    const bool automated = in.kind == ConsumerKind::Real && in.consumer.pr_avtomat == "А";
    // A row is made when the flag is "Д" or when a real consumer is automated; either is enough.
    if (pr_avar_TP != "Д" && !automated)
        return std::nullopt;
    RppOutRow row{in.consumer.kod, in.consumer.uzel, std::nullopt};
    if (in.supply && in.ret) {
        // A drop equal to the set one counts as held: for 15, a drop of 15 gives "Рабочий" and
        // 14.9 gives "Открыт" with a message. With a node missing the row is still returned, its
        // position empty.
        if (in.supply->head - in.ret->head >= p_per_PD) {
            row.polozhenie = "Рабочий";
        } else {
            run.console() << "Заданный перепад " << p_per_PD << " в потребителе "
                          << bracketNodeName(in.consumer.kod, in.consumer.uzel)
                          << " не может быть обеспечен\n";
            row.polozhenie = "Открыт";
        }
    }
    return row;
}

} // namespace pelta::engine
