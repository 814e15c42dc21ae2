/*
 * Turns the stored heat and draw-off loads of one consumer into design flows, for a real and a
 * generalised consumer record alike. Each entry function works on a copy of the record: it
 * converts balance loads, writes the raw loads into the flow record, then converts them in place,
 * either from the source's temperature graph or by specific flows per unit of load. Variation
 * coefficients come last. The in-place conversion is why the raw loads must be written first.
 * Problems go to the protocol, many with the fatal flag, and the calculation mostly goes on;
 * warning flags and mixing coefficients are kept in the context's state between consumers.
 */
#include "engine/calc/consumers/consumerdesignflows.h"

#include "engine/input/nodekey.h"
#include "engine/run/engineoptions.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <cmath>
#include <initializer_list>

namespace pelta::engine {

// Translates the integer run options into flags. Any nonzero season code means summer, while the
// throttling run is the inverse case: it is on when regimeFlag is 0.
ConsumerFlowOptions ConsumerFlowOptions::fromEngineOptions(const EngineOptions& options) {
    ConsumerFlowOptions flowOptions;
    flowOptions.temperatureGraphs = options.thermalDross != 0;
    flowOptions.throttlingRun = options.regimeFlag == 0;
    flowOptions.summer = options.seasonCode != 0;
    flowOptions.noInternalHeatGains = options.noInternalHeatGains != 0;
    switch (options.dhwShareCode) {
    case 1:
        flowOptions.dhwShare = DhwShareMode::AtMaximumLoad;
        break;
    case 2:
        flowOptions.dhwShare = DhwShareMode::NoDrawOff;
        break;
    // Any code other than 1 and 2 lands here, so an unknown value behaves like the stored share.
    default:
        flowOptions.dhwShare = DhwShareMode::AsStored;
        break;
    }
    return flowOptions;
}

namespace {

// Compared for exact equality with node temperatures, so it must stay the same value the network
// uses for a node without a result. It lies below absolute zero in Celsius and cannot clash with a
// computed temperature.
constexpr double kNotSetTemperature = -300.0;

// Only the first character decides, and it is the Cyrillic letter, not the look-alike Latin H.
// Everything else counts as a dependent connection.
bool isIndependentConnection(std::string_view connection) {
    return firstCharOf(connection) == U'Н';
}

// The messages and the guarded divisions of one consumer's calculation.
class ConsumerCalculation {
public:
    // Keeps a reference and two views without copying, so the context and the record that owns the
    // texts must outlive the object. The entry functions pass the texts of their local record
    // copy, which is declared before the object.
    ConsumerCalculation(ConsumerFlowContext& context, std::string_view kod, std::string_view uzel)
        : context_(context), kod_(kod), uzel_(uzel) {}

    ConsumerFlowContext& context() { return context_; }
    const ConsumerFlowLookups& lookups() const { return context_.lookups; }
    const ConsumerFlowOptions& options() const { return context_.options; }
    void protocol(std::string_view text) { context_.log.protocol(text); }
    void fatal() { context_.log.setFatalError(); }
    std::string name() const { return bracketNodeName(kod_, uzel_); }

    // numerator / d1 / d2 ...; a zero temperature difference gives 0, reported
    // with the consumer and the flow when the numerator is not 0.
    double divide(double numerator, std::initializer_list<double> divisors, std::string_view flow) {
        double result = numerator;
        // Loads in Gcal/h times 1000 over a difference in degrees give t/h of water: a load of 2
        // with a drop of 150 - 70 = 80 gives 2000 / 80 = 25.
        for (const double divisor : divisors) {
            // Tested before dividing, so neither infinity nor NaN gets into the flows. A negative
            // difference passes and gives a negative flow, which graphFlows uses as its sign of a
            // supply colder than the return.
            if (divisor == 0.0 || !std::isfinite(divisor))
                return zeroFlow(numerator, flow);
            result /= divisor;
        }
        return std::isfinite(result) ? result : zeroFlow(numerator, flow);
    }

    // A load divided by its hot-water balance coefficient; a zero coefficient
    // leaves the load as entered, with a protocol line.
    double divideByBalanceCoef(double load, double coefficient, std::string_view which) {
        if (coefficient != 0.0)
            return load / coefficient;
        // Only a protocol line, without the fatal flag, because the entered load is still usable;
        // a zero load needs no message at all.
        if (load != 0.0)
            protocol("Коэффициент балансовой нагрузки ГВС " + std::string(which) +
                     " равен 0: нагрузка потребителя " + name() + " не пересчитывается\n");
        return load;
    }

    // The source's graph at an outdoor temperature; a missing value is
    // reported with the fatal-error flag.
    std::optional<GraphTemperatures4> graphAt(std::string_view source, std::string_view kodRs,
                                              double outdoor) {
        // An empty result is passed on to the caller, which must test it: graphFlows gives up at
        // the heating design point but sets only the mixed hot-water flow to 0 at the break point.
        auto values = lookups().graphTemperaturesAt4(source, outdoor);
        if (!values) {
            protocol("Нет температурного графика для источника \"" + std::string(source) +
                     "\" в Расчетной схеме " + std::string(kodRs) + " для температуры " +
                     text::formatC("%g", outdoor) + "\n");
            fatal();
        }
        return values;
    }

private:
    double zeroFlow(double numerator, std::string_view flow) {
        // Zero over zero is the ordinary case of a consumer without this load and stays silent. A
        // real load without a temperature difference is reported and marks the run as failed, yet
        // still returns 0 so that the remaining flows can be computed.
        if (numerator != 0.0) {
            protocol("Потребитель " + name() + ": нулевая разность температур в расчете " +
                     std::string(flow) + ", расход принят равным 0\n");
            fatal();
        }
        return 0.0;
    }

    ConsumerFlowContext& context_;
    std::string_view kod_, uzel_;
};

// The loads of either consumer table as the temperature-graph method reads them.
struct GraphLoads {
    // Selects the generalised table's behaviour in graphFlows: its message texts, the second
    // heating pass for inlet losses and its own flag for the cut-off note.
    bool general = false;
    std::string_view kodtr;
    double dependent = 0.0, dependentGains = 0.0;     // dependent heating and its gains
    double independent = 0.0, independentGains = 0.0; // independent heating and its gains
    double ventil = 0.0, kondiz = 0.0;
    double gvpr = 0.0, gvsm = 0.0, gvps = 0.0, gvpw = 0.0;
    double trGvsSm = 0.0, trGvsPs = 0.0, trGvsOpen = 0.0; // design hot-water temperatures
    double gvop = 0.0, gvoo = 0.0, rez = 0.0, tPotRez = 0.0;
    double tpotepiPod = 0.0, tpotepiObr = 0.0; // inlet temperature losses (generalised only)
    // An owned string, unlike kodtr, because the key is built for this call and has no record text
    // to point into.
    std::string mixingKey;
};

// Heating flow per unit of heating load of each side; 0 for a side not computed.
struct HeatingRatios {
    // Tells a computed ratio from the default 0: the real consumer's heaters fall back to a scale
    // of 1 when the dependent side was not computed.
    bool dependentComputed = false;
    double dependent = 0.0;
    double independent = 0.0;
};

// Steps shared by both consumer tables. False when a missing row ended the
// method before the heating flows (the flows keep what they had).
bool graphFlows(ConsumerCalculation& calc, const GraphLoads& loads, ConsumerDesignFlows& flows,
                bool useNodeTemps, bool recordMixing, std::string_view kod, std::string_view uzel,
                HeatingRatios& ratios) {
    const ConsumerFlowLookups& lookups = calc.lookups();
    const ConsumerFlowOptions& options = calc.options();
    ConsumerFlowState& state = calc.context().state;

    // All the early returns from here to the design graph point happen before any flow is written,
    // so after a false result the flow record still holds the raw loads.
    const DesignTempsRecord* designTemps = lookups.findDesignTemps(loads.kodtr);
    if (designTemps == nullptr) {
        calc.protocol("Не создан объект \"Расчетные температуры\"\n");
        calc.fatal();
        return false;
    }
    const CalcSchemeRecord* scheme = lookups.findCalcScheme(kod);
    if (scheme == nullptr) {
        // A missing scheme row is logged without the fatal flag, unlike the other missing rows
        // here.
        calc.protocol(loads.general ? std::string("Нет PC\n")
                                    : "Не задана расчетная схема  " + std::string(kod) + "\n");
        return false;
    }
    const std::string& source = scheme->kod_ist;
    const TempGraphRecord* graph = lookups.findTempGraph(source);
    if (graph == nullptr) {
        calc.protocol("Нет графика нормативных температур для источника \"" + source +
                      "\" в Расчетной схеме " + scheme->kod_rs + "\n");
        calc.fatal();
        return false;
    }
    const HeatSystemRecord* system = lookups.getHeatSystem();
    if (system == nullptr) {
        calc.protocol("Не задана Система теплоснабжения\n");
        calc.fatal();
        return false;
    }
    const auto design = calc.graphAt(source, scheme->kod_rs, system->t_or);
    if (!design)
        return false;
    // t1 is the working supply temperature: the node temperature may replace it and the inlet loss
    // may lower it. designSupply keeps the graph value for the fallbacks and for rescaling the
    // ventilation.
    double t1 = design->t1;
    const double t2 = design->t2, t3 = design->t3;
    const double designSupply = t1;

    double dT = 0.0; // temperature loss of the inlet, independent heating only
    if (useNodeTemps && calc.context().registry != nullptr && calc.context().registry->network != nullptr) {
        CHeatNetwork& network = *calc.context().registry->network;
        // The letter is the Cyrillic one for the supply pipe; the return node is not looked at.
        // Without the node the design supply temperature stays in use.
        if (const NetNode* node = network.FindNode(formatNodeName(kod, uzel, U'П'))) {
            const std::string sourceKey = lookups.sourceNodeKey(source);
            const NetNode* sourceNode = sourceKey.empty() ? nullptr : network.FindNode(sourceKey);
            // A supply node the thermal step has not reached keeps the not-set mark: no loss from it.
            const double nodeTemperature = network.temperature(*node);
            if (sourceNode != nullptr && nodeTemperature != kNotSetTemperature)
                dT = lookups.supplyTemperatureAt(lookups.sourceOfNode(sourceNode->Key()), system->t_or) -
                     nodeTemperature;
            // A positive node temperature already contains the loss on the way. With 150 at the
            // source and 140 at the node, dT would be 10; it is cleared and t1 becomes 140,
            // otherwise the independent side would lose the 10 degrees twice. The not-set mark is
            // negative and leaves both values alone.
            if (nodeTemperature > 0.0) {
                dT = 0.0;
                t1 = nodeTemperature;
            }
        }
    }

    // Captures t1 by reference and computes from the loads, not from the flows, so it can be run
    // again after t1 changes and simply overwrites the first result.
    const auto heatingFlows = [&] {
        ratios = {};
        // A supply temperature from the node that leaves no drop at all is the
        // limit of a negative flow: the design supply temperature instead.
        const auto lostAtInlet = [&](double supply, double drop) {
            // With the unchanged design supply temperature a zero drop comes from the graph
            // itself; that case goes on to divide(), which reports it.
            return drop == 0.0 && supply != designSupply;
        };
        if (loads.dependent > 0.0 && !options.summer) {
            // Gains are taken off before dividing: load 2, gains 0.2 and temperatures 150 and 70
            // give 1800 / 80 = 22.5.
            const double numerator = (loads.dependent - loads.dependentGains) * 1000.0;
            const bool lost = lostAtInlet(t1, t1 - t2);
            double flow = lost ? 0.0 : calc.divide(numerator, {t1 - t2}, "G_otoplz");
            // A node at 60 against a return of 70 would give 1800 / -10 = -180. Such a flow is
            // dropped and worked out again from the design supply temperature, with a warning but
            // no fatal flag.
            if (lost || flow < 0.0) {
                warnInletHeatLossVsLoad(calc.context(), kod, uzel);
                flow = calc.divide(numerator, {designSupply - t2}, "G_otoplz");
            }
            flows.G_otoplz = flow;
            ratios.dependentComputed = true;
            // Relative to the full load, not the load less gains: 22.5 for a load of 2 is 11.25.
            // The heater shares are later scaled by this.
            ratios.dependent = flow / loads.dependent;
        }
        if (loads.independent > 0.0 && !options.summer) {
            const double numerator = (loads.independent - loads.independentGains) * 1000.0;
            // The network water on the independent side returns dt2_co warmer than t2. With t1
            // 150, dT 0, t2 70 and dt2_co 5 the drop is 75, so a load of 3 without gains needs
            // 3000 / 75 = 40.
            const double drop = t1 - dT - (t2 + graph->dt2_co);
            const bool lost = lostAtInlet(t1 - dT, drop);
            double flow = lost ? 0.0 : calc.divide(numerator, {drop}, "G_otopln");
            ratios.independent = flow / loads.independent;
            // The same fallback as on the dependent side, except that here the run is also marked
            // as failed.
            if (lost || flow < 0.0) {
                warnInletTempLossExceedsDrop(calc.context(), kod, uzel);
                flow = calc.divide(numerator, {designSupply - (t2 + graph->dt2_co)}, "G_otopln");
                calc.fatal();
            }
            flows.G_otopln = flow;
        }
        // The raw loads are still in these fields, so they must be cleared explicitly; skipping
        // the heating branches alone would leave loads standing as flows.
        if (options.summer) {
            flows.G_ventil = flows.G_kondiz = flows.G_otoplz = flows.G_otopln = 0.0;
        } else if (loads.ventil > 0.0 || loads.kondiz > 0.0) {
            // Ventilation has its own design outdoor temperature. If the graph has no value there,
            // graphAt has reported it and the two fields keep their contents.
            const auto ventilation = calc.graphAt(source, scheme->kod_rs, system->t_vr);
            if (ventilation && !useNodeTemps) {
                const double drop = ventilation->t1 - ventilation->t2;
                flows.G_ventil = calc.divide(loads.ventil * 1000.0, {drop}, "G_ventil");
                flows.G_kondiz = calc.divide(loads.kondiz * 1000.0, {drop}, "G_kondiz");
            } else if (ventilation) {
                const double drop = ventilation->t1 - ventilation->t2;
                // The flow at the ventilation design drop is enlarged by the ratio of the design
                // drop to the actual one. For a load of 1, a supply of 110 instead of 150, a
                // return of 70 and a ventilation drop of 50: 1000 / 40 = 25, then 25 * 80 / 50 =
                // 40, twice the 20 of the plain formula.
                const double ventil = calc.divide(loads.ventil * 1000.0, {t1 - t2}, "G_ventil");
                const double kondiz = calc.divide(loads.kondiz * 1000.0, {t1 - t2}, "G_kondiz");
                flows.G_ventil = calc.divide(ventil * (designSupply - t2), {drop}, "G_ventil");
                flows.G_kondiz = calc.divide(kondiz * (designSupply - t2), {drop}, "G_kondiz");
            }
        }
    };
    heatingFlows();
    // The second pass needs the flow of the first, since the temperature loss depends on it. One
    // correction is made, with no iteration to convergence.
    if (loads.general && useNodeTemps && loads.tpotepiObr + loads.tpotepiPod > 0.0) {
        // Without heating or ventilation flow there is nothing the inlet loss could lower.
        const double heatingFlow = flows.G_ventil + flows.G_otopln + flows.G_otoplz;
        if (heatingFlow != 0.0) {
            // The loss is used as heat in the units of the loads: 0.1 * 1000 / 50 lowers the
            // supply by 2 degrees. The return loss only takes part in the condition above.
            t1 -= loads.tpotepiPod * 1000.0 / heatingFlow;
            heatingFlows();
        }
    }
    // Water balance of the mixing: supply 150, mixed 95 and return 70 give (150 - 95) / (95 - 70)
    // = 2.2. It uses t1 after the node temperature and inlet loss, so it has to follow the heating
    // passes.
    if (useNodeTemps && recordMixing) {
        // Equal return and mixed temperatures (a summer graph) give no mixing.
        flows.mixingCoef = t3 - t2 != 0.0 ? (t1 - t3) / (t3 - t2) : 0.0;
        state.consumerMixingCoefs[loads.mixingKey] = flows.mixingCoef;
    }

    // tBreak enters only the closed hot-water flows, so this sum decides whether a missing cut-off
    // is worth reporting.
    const double closedHotWater = loads.gvpw + loads.gvps + loads.gvsm + loads.gvpr;
    double tBreak = graph->t1_2r;
    // Zero in the graph row means the break temperature was not entered; the supply temperature at
    // t_vnew takes its place. With closed loads a missing graph value is fatal, without them the
    // lookup is silent.
    if (tBreak == 0.0) {
        const auto cutOff = closedHotWater != 0.0 ? calc.graphAt(source, scheme->kod_rs, system->t_vnew)
                                                  : lookups.graphTemperaturesAt4(source, system->t_vnew);
        tBreak = cutOff ? cutOff->t1 : 0.0;
        bool& noted = loads.general ? state.generalLowerCutOffNoted : state.realLowerCutOffNoted;
        if (!noted) {
            noted = true;
            if (closedHotWater != 0.0)
                calc.protocol("Не задана температура нижней срезки\n");
        }
    }

    const DhwBalanceCoefs k = lookups.getDhwBalanceCoefs();
    // On such a graph the gvps and gvpw flows are set to 0 below, even when their loads are not.
    const bool parallelGraph = firstCharOf(graph->tip) == U'П';
    const double coldWater = designTemps->Tx;
    if (loads.gvpr != 0.0)
        flows.G_gvpr = calc.divide(k.pr * loads.gvpr * 1000.0, {tBreak - graph->t2pod_parl}, "G_gvpr");
    // The first divisor gives the share of the heating from cold to hot water left to this stage,
    // the second turns it into a flow. With coefficient 1, load 0.6, hot water 60, cold 10,
    // t1pod_sm 40, an addition of 5 and 70 at the break: 600 * 25 / 50 / 30 = 10.
    if (loads.gvsm != 0.0) {
        // The break temperature is mapped to a row of the expanded graph and the supply
        // temperature read back there, so it may be somewhat lower than tBreak.
        const double breakOutdoor = breakPointOutdoorTemp(lookups, source, tBreak);
        const auto atBreak = calc.graphAt(source, scheme->kod_rs, breakOutdoor);
        flows.G_gvsm = atBreak
                           ? calc.divide(k.sm * loads.gvsm * 1000.0 *
                                             (loads.trGvsSm - graph->t1pod_sm + graph->dt2v_sm_noavm),
                                         {loads.trGvsSm - coldWater, atBreak->t1 - graph->t1pod_sm}, "G_gvsm")
                           : 0.0;
    }
    // Same form as the mixed scheme, but tBreak is used directly and the load has its own design
    // hot-water temperature, which differs only for generalised consumers.
    if (loads.gvps != 0.0) {
        flows.G_gvps = parallelGraph
                           ? 0.0
                           : calc.divide(k.ps * loads.gvps * 1000.0 *
                                             (loads.trGvsPs - graph->t1pod_posll + graph->dt2v_posl),
                                         {loads.trGvsPs - coldWater, tBreak - graph->t1pod_posll}, "G_gvps");
    }
    if (loads.gvpw != 0.0) {
        flows.G_gvpw = parallelGraph
                           ? 0.0
                           : calc.divide(k.pw * loads.gvpw * 1000.0, {tBreak - graph->t1pod_posll}, "G_gvpw");
    }
    // A break temperature below the heater's outlet makes a divisor negative. The test is on the
    // sum of the four flows; they are kept as computed and the fatal flag marks the run.
    if (flows.G_gvpw + flows.G_gvps + flows.G_gvsm + flows.G_gvpr < 0.0) {
        calc.fatal();
        calc.protocol("Температура обратной воды потребителя " + std::string(kod) + " " + std::string(uzel) +
                      "\n");
        calc.protocol("в точке излома температурного графика выше подающей.\n");
        calc.protocol("Скорректируйте значения вкладки \"Точка излома ГВС\"\n");
        calc.protocol("температурного графика источника " + source + "\n");
    }

    if (loads.gvop != 0.0)
        flows.G_gvop = calc.divide(loads.gvop * 1000.0, {loads.trGvsOpen - coldWater}, "G_gvop");
    if (loads.gvoo != 0.0)
        flows.G_gvoo = calc.divide(loads.gvoo * 1000.0, {loads.trGvsOpen - coldWater}, "G_gvoo");
    // rez is a percentage, hence the 0.01: open loads of 1 in total, rez 10 and a drop of 60 - 5 -
    // 5 = 50 give 1 * 10 * 1000 / 50 * 0.01 = 2. No guard is needed for a consumer without
    // draw-off, as divide() stays silent on a zero numerator.
    flows.G_rez = calc.divide((loads.gvoo + loads.gvop) * loads.rez * 1000.0,
                              {loads.trGvsOpen - system->tx - loads.tPotRez}, "G_rez") *
                  0.01;
    return true;
}

// The raw loads of a real consumer in the flow record.
void fillRealRawLoads(const RealConsumerRecord& r, ConsumerDesignFlows& flows) {
    // From here until the conversion the G_ fields hold loads, not flows. Fields that no later
    // step converts keep these values.
    flows.G_otoplz = r.otoplz;
    flows.G_otopln = r.otopln;
    flows.G_ventil = r.ventil;
    flows.G_kondiz = r.kondiz;
    flows.G_txz = r.txz;
    flows.G_txop = r.txop;
    flows.G_txoo = r.txoo;
    flows.G_gvop = r.gvop;
    flows.G_gvoo = r.gvoo;
    flows.G_rez = r.rez;
    flows.G_gvpr = r.gvpr;
    flows.G_gvsm = r.gvsm;
    flows.G_gvps = r.gvps;
    flows.G_gvpw = r.gvpw;
    // Each heater in use is given the consumer's whole heating load; a heater without hot-water
    // load gets 0.
    const double heating = r.otoplz + r.otopln;
    flows.G_heatPr = r.gvpr != 0.0 ? heating : 0.0;
    flows.G_heatSm = r.gvsm != 0.0 ? heating : 0.0;
    flows.G_heatPs = r.gvps != 0.0 ? heating : 0.0;
    flows.G_heatPw = r.gvpw != 0.0 ? heating : 0.0;
    flows.G_utechp = r.utechp;
    flows.G_utecho = r.utecho;
    flows.mixingCoef = 0.0;
}

// Heating loads of a generalised consumer by side: the groups join the side
// their connection text names.
struct GeneralHeating {
    double dependent = 0.0, dependentGains = 0.0, independent = 0.0, independentGains = 0.0;
};

GeneralHeating generalHeating(const GeneralConsumerRecord& r) {
    // The braces follow the field order of GeneralHeating: load then gains, dependent then
    // independent. Reordering the fields would silently swap the sides.
    GeneralHeating heating{r.otopl_zco, r.otopl_tp_zco, r.otopl_nco, r.otopl_tp_nco};
    const auto add = [&](std::string_view connection, double load, double gains) {
        if (isIndependentConnection(connection)) {
            heating.independent += load;
            heating.independentGains += gains;
        } else {
            heating.dependent += load;
            heating.dependentGains += gains;
        }
    };
    // Each heater group is added as a whole to one side: a group of 0.8 whose text names an
    // independent connection raises that side from 2.0 to 2.8 and leaves the other alone.
    add(r.cx_co_pr, r.otopl_pr, r.otopl_tp_pr);
    add(r.cx_co_sm, r.otopl_sm, r.otopl_tp_sm);
    add(r.cx_co_ps, r.otopl_ps, r.otopl_tp_ps);
    add(r.cx_co_pw, r.otopl_pw, r.otopl_tp_pw);
    return heating;
}

void fillGeneralRawLoads(const GeneralConsumerRecord& r, ConsumerDesignFlows& flows) {
    const GeneralHeating heating = generalHeating(r);
    // Clears the whole record first, so nothing from an earlier consumer survives in a field not
    // listed below.
    flows = ConsumerDesignFlows{};
    flows.G_otoplz = heating.dependent;
    flows.G_otopln = heating.independent;
    flows.G_ventil = r.ventil_cv;
    flows.G_kondiz = r.kondiz;
    flows.G_txz = r.txz;
    flows.G_txop = r.txop;
    flows.G_txoo = r.txoo;
    flows.G_gvop = r.gv_op;
    flows.G_gvoo = r.gv_oo;
    flows.G_rez = r.rez_op;
    flows.G_gvpr = r.gv_pr;
    flows.G_gvsm = r.gv_sm;
    flows.G_gvps = r.gv_ps;
    flows.G_gvpw = r.gv_pw;
    // Each heater gets the heating load of its own group, unlike the real consumer, where the
    // total heating is used.
    flows.G_heatPr = r.otopl_pr;
    flows.G_heatSm = r.otopl_sm;
    flows.G_heatPs = r.otopl_ps;
    flows.G_heatPw = r.otopl_pw;
    flows.G_utechp = r.utechp;
    flows.G_utecho = r.utecho;
}

// Closed and open hot-water loads of either table, divided in place.
struct HotWaterLoads {
    // References into the caller's record copy, so a division here changes the record itself.
    // Callers fill them by position, and pr, sm, ps and pw must keep this order because each has
    // its own coefficient.
    double& open1;
    double& open2;
    double& pr;
    double& sm;
    double& ps;
    double& pw;
};

// Loads entered as balance loads ("м..." in tip_Qgvs) become design loads.
void divideByBalanceCoefs(ConsumerCalculation& calc, HotWaterLoads loads) {
    // Without a system row the loads stay as entered and nothing is reported here; the graph
    // method reports the missing row itself.
    const HeatSystemRecord* system = calc.lookups().getHeatSystem();
    if (system == nullptr || firstCharOf(system->tip_Qgvs) != U'м')
        return;
    // A closed load of 2.4 with coefficient 1.2 becomes 2.0. graphFlows multiplies closed loads by
    // the same coefficient again, while the specific flows are applied to the 2.0.
    const DhwBalanceCoefs k = calc.lookups().getDhwBalanceCoefs();
    loads.open1 = calc.divideByBalanceCoef(loads.open1, k.o, "o");
    loads.open2 = calc.divideByBalanceCoef(loads.open2, k.o, "o");
    loads.pr = calc.divideByBalanceCoef(loads.pr, k.pr, "pr");
    loads.sm = calc.divideByBalanceCoef(loads.sm, k.sm, "sm");
    loads.ps = calc.divideByBalanceCoef(loads.ps, k.ps, "ps");
    loads.pw = calc.divideByBalanceCoef(loads.pw, k.pw, "pw");
}

bool summerOfThrottlingRun(const ConsumerFlowOptions& options) {
    return options.summer && options.throttlingRun;
}

// The specific-flow multipliers both tables share; the heating-with-hot-water
// entries are the caller's.
void multiplyBySpecificFlows(const ConsumerFlowOptions& options, const SpecificFlowsRecord& sf,
                             ConsumerDesignFlows& flows) {
    // In this mode heating and G_ventil vanish, G_kondiz stays, and the four closed hot-water
    // loads share one summer value instead of their separate ones.
    if (summerOfThrottlingRun(options)) {
        flows.G_otoplz = flows.G_otopln = flows.G_ventil = 0.0;
        flows.G_kondiz *= sf.kondiz;
        flows.G_txz *= sf.txz;
        flows.G_txop *= sf.txo;
        flows.G_txoo *= sf.txo;
        flows.G_gvop *= sf.gvo_leto;
        flows.G_gvoo *= sf.gvo_leto;
        flows.G_gvps *= sf.gvz_leto;
        flows.G_gvpw *= sf.gvz_leto;
        flows.G_gvpr *= sf.gvz_leto;
        flows.G_gvsm *= sf.gvz_leto;
        return;
    }
    // The fields hold raw loads, so one multiplication makes them flows: a load of 2 at 12.5 per
    // unit gives 25. Calling it twice on one record would apply the factor twice.
    flows.G_otoplz *= sf.otoplz;
    flows.G_otopln *= sf.otopln;
    flows.G_ventil *= sf.ventil;
    flows.G_kondiz *= sf.kondiz;
    flows.G_txz *= sf.txz;
    flows.G_txop *= sf.txo;
    flows.G_txoo *= sf.txo;
    flows.G_gvop *= sf.gvo;
    flows.G_gvoo *= sf.gvo;
    flows.G_gvps *= sf.gvps;
    flows.G_gvpw *= sf.gvpw;
    flows.G_gvpr *= sf.gvpr;
    flows.G_gvsm *= sf.gvsm;
}

void reportMissingSpecificFlows(ConsumerCalculation& calc) {
    // Reporting does not stop the calculation: the callers skip the multipliers, still apply the
    // variation coefficients and set the recirculation to 0.
    calc.protocol("Не заданы удельные расходы для " + calc.name() + "\n");
    calc.fatal();
}

// The temperature-graph method (-tg, unless pr_avar_TP is "3") on flows holding
// the raw loads: a disconnected consumer keeps them. False when the consumer
// takes specific flows.
template <class Record, class GraphFlows>
bool tookGraphMethod(ConsumerFlowContext& context, const Record& r, ConsumerDesignFlows& flows,
                     GraphFlows graphFlows) {
    // The graphFlows parameter hides the function of that name; it is the caller's lambda. True
    // means the method was chosen, not that it succeeded, so callers must not fall back to
    // specific flows after a failed lookup.
    if (!context.options.temperatureGraphs || firstCharOf(r.pr_avar_TP) == U'3')
        return false;
    if (!consumerDisconnected(r.sost)) {
        graphFlows();
        applyVariationCoefs(context, r.kodkv, flows);
    }
    return true;
}

} // namespace

std::string bracketNodeNameWithPipe(std::string_view kod, std::string_view uzel, char32_t pipe) {
    std::string name = "[" + text::padChars(kod, kKodWidth) + " " + text::padChars(uzel, kUzelWidth) + " ";
    // A pipe of 0 is written as a blank, so names with and without a pipe letter keep the same
    // layout.
    text::appendUtf8(name, pipe == 0 ? U' ' : pipe);
    return name + "]";
}

bool checkSpecificFlow(ConsumerFlowContext& context, double value) {
    // Zero, negative and NaN values all fail the comparison and are reported.
    if (value > 0.0)
        return true;
    context.log.protocol("Не задано требуемое значение удельного расхода\n");
    context.log.setFatalError();
    return false;
}

void applyVariationCoefs(ConsumerFlowContext& context, std::string_view kodkv, ConsumerDesignFlows& flows) {
    const VariationCoefsRecord* vc = context.lookups.findVariationCoefs(kodkv);
    if (vc == nullptr)
        return;
    // A positive common coefficient replaces all the separate ones: with 0.9 a flow of 25 becomes
    // 22.5 whatever the row's heating coefficient says. It reaches the leaks too, but not G_rez or
    // the heater shares.
    if (vc->kvpot > 0.0) {
        for (double* flow : {&flows.G_otoplz, &flows.G_otopln, &flows.G_ventil, &flows.G_kondiz, &flows.G_txz,
                             &flows.G_txop, &flows.G_txoo, &flows.G_gvop, &flows.G_gvoo, &flows.G_gvps,
                             &flows.G_gvpw, &flows.G_gvpr, &flows.G_gvsm, &flows.G_utechp, &flows.G_utecho})
            *flow *= vc->kvpot;
        return;
    }
    // These coefficients are applied unchecked, so a zero in the row switches its flow off. The
    // four closed hot-water flows share gvz and both leaks share ut.
    flows.G_otoplz *= vc->otoplz;
    flows.G_otopln *= vc->otopln;
    flows.G_ventil *= vc->ventil;
    flows.G_kondiz *= vc->kondiz;
    flows.G_txz *= vc->txz;
    flows.G_txop *= vc->txop;
    flows.G_txoo *= vc->txoo;
    flows.G_gvop *= vc->gvop;
    flows.G_gvoo *= vc->gvoo;
    flows.G_gvps *= vc->gvz;
    flows.G_gvpw *= vc->gvz;
    flows.G_gvpr *= vc->gvz;
    flows.G_gvsm *= vc->gvz;
    flows.G_utechp *= vc->ut;
    flows.G_utecho *= vc->ut;
}

double breakPointOutdoorTemp(const ConsumerFlowLookups& lookups, std::string_view source, double tBreak) {
    const std::span<const GraphRowRecord> rows = lookups.expandedGraph(source);
    if (rows.empty())
        return 0.0;
    // Takes the first row at or below the break temperature, without interpolation, and so relies
    // on rows running from cold to mild weather. For rows (-10, 90), (0, 75), (5, 68) and tBreak
    // 70 the answer is 5. A break below every row gives the last one.
    for (const GraphRowRecord& row : rows) {
        if (row.t1 <= tBreak)
            return row.tn;
    }
    return rows.back().tn;
}

namespace {

// A warning of several lines, printed the first time only.
void warnOnce(ConsumerFlowContext& context, bool& warned, std::initializer_list<std::string_view> lines) {
    // The flag lives in the context's state, so it is shared by all consumers and only the first
    // one affected is named.
    if (warned)
        return;
    warned = true;
    for (const std::string_view line : lines)
        context.log.protocol(line);
}

} // namespace

void warnInletHeatLossVsLoad(ConsumerFlowContext& context, std::string_view kod, std::string_view uzel) {
    // Kept in a named local because the list passes views; the string has to live until warnOnce
    // has printed it.
    const std::string first = "Расчетные тепловые потери на входе в подающем трубопроводе потребителя " +
                              bracketNodeName(kod, uzel) + "\n";
    warnOnce(context, context.state.inletHeatLossWarned,
             {first, "несоизмеримы с его расчетной тепловой нагрузкой. Необходимо уточнить исходную \n",
              "информацию по расчетным нагрузкам, характеристикам подающего трубопровода потребителя.\n",
              "Расчетный расход данного потребителя рассчитывается без учета тепловых потерь.\n"});
}

void warnInletTempLossExceedsDrop(ConsumerFlowContext& context, std::string_view kod, std::string_view uzel) {
    const std::string first = "Расчетные температурные потери на входе в подающем трубопроводе потребителя " +
                              bracketNodeName(kod, uzel) + "\n";
    // Has its own flag, so a warning about a dependent consumer does not suppress the first one
    // about an independent consumer.
    warnOnce(context, context.state.inletTempLossWarned,
             {first, "превышают его расчетный температурный перепад. Необходимо уточнить исходную \n",
              "информацию для расчета тепловых потерь в сети.  Расчетный расход данного потребителя \n",
              "рассчитывается без учета тепловых потерь.\n"});
}

void computeRealConsumerGraphFlows(ConsumerFlowContext& context, const RealConsumerRecord& r,
                                   ConsumerDesignFlows& flows, bool useNodeTemps, bool recordMixing) {
    // Tested here as well as in tookGraphMethod, so a direct call also leaves a disconnected
    // consumer's flows untouched.
    if (consumerDisconnected(r.sost))
        return;
    ConsumerCalculation calc(context, r.kod, r.uzel);
    GraphLoads loads;
    loads.kodtr = r.kodtr;
    loads.dependent = r.otoplz;
    loads.independent = r.otopln;
    // The record has a single gains figure, offered to both sides; a side without heating load
    // ignores it.
    loads.dependentGains = loads.independentGains = context.options.noInternalHeatGains ? 0.0 : r.otopl_tp;
    loads.ventil = r.ventil;
    loads.kondiz = r.kondiz;
    loads.gvpr = r.gvpr;
    loads.gvsm = r.gvsm;
    loads.gvps = r.gvps;
    loads.gvpw = r.gvpw;
    loads.trGvsSm = loads.trGvsPs = loads.trGvsOpen = r.Tr_gvs;
    loads.gvop = r.gvop;
    loads.gvoo = r.gvoo;
    loads.rez = r.rez;
    loads.tPotRez = r.T_pot_rez;
    loads.mixingKey = realConsumerNodeKey(r);
    HeatingRatios ratios;
    if (!graphFlows(calc, loads, flows, useNodeTemps, recordMixing, r.kod, r.uzel, ratios))
        return;
    // A heater's heating flow follows the heating: the whole heating flow when
    // the heater has a flow, else the raw value scaled like the dependent heating.
    const double heating = flows.G_otopln + flows.G_otoplz;
    // Without a computed dependent side, as in summer, the raw value passes unscaled.
    const double scale = ratios.dependentComputed ? ratios.dependent : 1.0;
    const auto heaterFlow = [&](double hotWater, double& heat) {
        // The test is on the computed flow, not the load. On a parallel graph G_gvps is 0 although
        // its load is not, so a raw heat of 2 at a ratio of 12.5 becomes 25.
        heat = hotWater != 0.0 ? heating : heat * scale;
    };
    heaterFlow(flows.G_gvpr, flows.G_heatPr);
    heaterFlow(flows.G_gvps, flows.G_heatPs);
    heaterFlow(flows.G_gvpw, flows.G_heatPw);
    heaterFlow(flows.G_gvsm, flows.G_heatSm);
}

void computeGeneralConsumerGraphFlows(ConsumerFlowContext& context, const GeneralConsumerRecord& r,
                                      ConsumerDesignFlows& flows, bool useNodeTemps, bool recordMixing) {
    ConsumerCalculation calc(context, r.kod, r.uzel);
    const GeneralHeating heating = generalHeating(r);
    GraphLoads loads;
    loads.general = true;
    loads.kodtr = r.kodtr;
    // The option switches the gains off for both sides at once, leaving the loads themselves
    // unchanged.
    const bool gains = !context.options.noInternalHeatGains;
    loads.dependent = heating.dependent;
    loads.dependentGains = gains ? heating.dependentGains : 0.0;
    loads.independent = heating.independent;
    loads.independentGains = gains ? heating.independentGains : 0.0;
    loads.ventil = r.ventil_cv;
    loads.kondiz = r.kondiz;
    loads.gvpr = r.gv_pr;
    loads.gvsm = r.gv_sm;
    loads.gvps = r.gv_ps;
    loads.gvpw = r.gv_pw;
    loads.trGvsSm = r.Tr_gvs_sm;
    loads.trGvsPs = r.Tr_gvs_ps;
    loads.trGvsOpen = r.Tr_gvs_oo_op;
    loads.gvop = r.gv_op;
    loads.gvoo = r.gv_oo;
    loads.rez = r.rez_op;
    loads.tPotRez = r.T_pot_rez_op;
    loads.tpotepiPod = r.tpotepi__pod;
    loads.tpotepiObr = r.tpotepi__obr;
    loads.mixingKey = generalConsumerNodeKey(r);
    HeatingRatios ratios;
    if (!graphFlows(calc, loads, flows, useNodeTemps, recordMixing, r.kod, r.uzel, ratios))
        return;
    // Each group is scaled by the ratio of the side its text names: 0.8 at 11.25 gives 9. A side
    // not computed has ratio 0, so in summer these shares become 0.
    const auto groupHeat = [&](std::string_view connection, double load) {
        return load * (isIndependentConnection(connection) ? ratios.independent : ratios.dependent);
    };
    flows.G_heatPr = groupHeat(r.cx_co_pr, r.otopl_pr);
    flows.G_heatSm = groupHeat(r.cx_co_sm, r.otopl_sm);
    flows.G_heatPs = groupHeat(r.cx_co_ps, r.otopl_ps);
    flows.G_heatPw = groupHeat(r.cx_co_pw, r.otopl_pw);
}

void computeRealConsumerFlows(ConsumerFlowContext& context, const RealConsumerRecord& record,
                              ConsumerDesignFlows& flows, bool useNodeTemps, bool recordMixing, double tOut) {
    // A copy, because the balance coefficients are divided into the loads in place and the
    // caller's record must keep its entered values.
    RealConsumerRecord r = record;
    ConsumerCalculation calc(context, r.kod, r.uzel);
    const SpecificFlowsRecord* sf = context.lookups.findSpecificFlows(r.kodur);

    // Comes before the balance division, so the callback receives the loads as entered, and
    // returning here also skips the variation coefficients. The letter is the Cyrillic one. The
    // outdoor temperature tOut is used only in this branch.
    if (context.options.temperatureGraphs && firstCharOf(r.pr_avtomat) == U'А' &&
        context.automatedSubstationFlows) {
        // Without its scheme row the substation takes the graph method, which reports the row.
        if (const CalcSchemeRecord* scheme = context.lookups.findCalcScheme(r.kod)) {
            const double supply = context.lookups.supplyTemperatureAt(scheme->kod_ist, tOut);
            context.automatedSubstationFlows(r, flows, tOut, supply);
            return;
        }
    }

    // Must precede fillRealRawLoads, which copies the loads into the flow record.
    divideByBalanceCoefs(calc, {r.gvop, r.gvoo, r.gvpr, r.gvsm, r.gvps, r.gvpw});

    fillRealRawLoads(r, flows);
    if (tookGraphMethod(context, r, flows, [&] {
            computeRealConsumerGraphFlows(context, r, flows, useNodeTemps, recordMixing);
        }))
        return;

    if (sf == nullptr)
        reportMissingSpecificFlows(calc);
    double recirculation = 0.0;
    if (sf != nullptr) {
        // Every value is checked, even for loads this consumer lacks, and the results are ignored:
        // a missing value is reported and flagged but still multiplied in.
        for (const double value : {sf->otoplz, sf->otopln, sf->ventil, sf->kondiz, sf->txz, sf->txo, sf->gvo,
                                   sf->gvpr, sf->gvsm, sf->gvps, sf->gvpw})
            checkSpecificFlow(context, value);
        multiplyBySpecificFlows(context.options, *sf, flows);
        if (!summerOfThrottlingRun(context.options)) {
            // One factor serves all four heaters, since a real consumer's connection is told from
            // its flows: an independent heating flow selects otopln, otherwise otoplz.
            const double heatFactor = flows.G_otopln != 0.0 ? sf->otopln : sf->otoplz;
            flows.G_heatPr *= heatFactor;
            flows.G_heatSm *= heatFactor;
            flows.G_heatPs *= heatFactor;
            flows.G_heatPw *= heatFactor;
        }
        // Done after the multiplication, it removes the same two flows that a parallel graph sets
        // to 0 in the graph method.
        if (firstCharOf(r.a17) == U'П')
            flows.G_gvps = flows.G_gvpw = 0.0;
        // Starts from the loads in the record, not from the flows, which are already multiplied:
        // open loads of 1, a specific value of 20 and rez 10 percent give 2.
        recirculation = (r.gvoo + r.gvop) * sf->rez * r.rez * 0.01;
    }
    applyVariationCoefs(context, r.kodkv, flows);
    // Assigned last because G_rez still holds the raw percentage until here, and the variation
    // coefficients are not meant to touch it; without specific flows it becomes 0.
    flows.G_rez = recirculation;
}

void computeGeneralConsumerFlows(ConsumerFlowContext& context, const GeneralConsumerRecord& record,
                                 ConsumerDesignFlows& flows, bool useNodeTemps, bool recordMixing, double) {
    GeneralConsumerRecord r = record;
    ConsumerCalculation calc(context, r.kod, r.uzel);
    const SpecificFlowsRecord* sf = context.lookups.findSpecificFlows(r.kodur);
    // The argument order follows HotWaterLoads: the two open loads, then pr, sm, ps and pw.
    divideByBalanceCoefs(calc, {r.gv_op, r.gv_oo, r.gv_pr, r.gv_sm, r.gv_ps, r.gv_pw});
    fillGeneralRawLoads(r, flows);

    if (tookGraphMethod(context, r, flows, [&] {
            computeGeneralConsumerGraphFlows(context, r, flows, useNodeTemps, recordMixing);
        }))
        return;

    if (sf == nullptr)
        reportMissingSpecificFlows(calc);
    double recirculationShare = 0.0;
    if (sf != nullptr) {
        multiplyBySpecificFlows(context.options, *sf, flows);
        if (!summerOfThrottlingRun(context.options)) {
            // Chosen for each heater group by its own connection text, because one generalised
            // consumer can combine groups of both kinds.
            const auto heatFactor = [&](std::string_view connection) {
                return isIndependentConnection(connection) ? sf->otopln : sf->otoplz;
            };
            flows.G_heatPr *= heatFactor(r.cx_co_pr);
            flows.G_heatSm *= heatFactor(r.cx_co_sm);
            flows.G_heatPs *= heatFactor(r.cx_co_ps);
            flows.G_heatPw *= heatFactor(r.cx_co_pw);
        }
        // Only the share is formed here; the open loads and the 0.01 for percent follow below, so
        // a missing row of specific flows leaves 0.
        recirculationShare = r.rez_op * sf->rez;
    }
    applyVariationCoefs(context, r.kodkv, flows);
    // Replaces the raw percentage in G_rez: open loads of 0.6 and 0.4, rez_op 10 and a specific
    // value of 20 give 1 * 200 * 0.01 = 2.
    flows.G_rez = (r.gv_op + r.gv_oo) * recirculationShare * 0.01;
}

} // namespace pelta::engine
