/*
 * Turns each solved fragment into consumer result rows and pressure regulator rows, and gathers
 * the values that go back into the consumer records. write() takes the fragment's consumers one by
 * one: it fills the inputs from the record, adds what the network solution gives, works out the
 * scheme row where one applies, and has the result computed. Write-back entries pile up in members
 * over the write() calls until writeBackComputedValues() stores and clears them. The flows of the
 * result rows are kept too, one entry per supply node, and forEachLoadRow() hands them out in key
 * order.
 */
#include "engine/entry/consumerrowsstep.h"

#include "engine/calc/consumerresults/consumernetworkstate.h"
#include "engine/calc/consumerresults/consumerwriteback.h"
#include "engine/calc/thermal/consumerregimes.h"
#include "engine/calc/thermal/heatingsystems.h"
#include "engine/calc/thermal/hotwaterheaters.h"
#include "engine/input/nodekey.h"
#include "engine/input/placedconsumer.h"
#include "engine/results/computedrows.h"
#include "engine/results/consumerrequirements.h"
#include "engine/run/runcontext.h"

#include <algorithm>
#include <limits>

namespace pelta::engine {

ConsumerRowsStep::ConsumerRowsStep(RunContext& run, const lookups::ModelLookups& model,
                                   const DeviceCharacteristicResults* deviceResults)
    : run_(run), model_(model), lookups_(model, deviceResults), thermal_(run, lookups_) {}

namespace {

// The type of a scheme element the scheme's structure does not number (an
// element an engineer put elsewhere than the template has it), by its kind.
int elementTypeOfKind(const NetBranch& branch) {
    switch (branch.kind) {
    case kBranchElevator:
        return int(SchemeElementType::ElevatorHeating);
    case kBranchRadiators:
        return int(SchemeElementType::DirectHeating);
    case kBranchAirHeater:
        return int(SchemeElementType::AirHeater);
    case kBranchHeatExchanger:
        // The kind alone does not tell the two exchangers apart: the auxiliary code marks
        // independent heating, and an exchanger with another code counts as a hot-water heater.
        return branch.auxCode == int(SchemeElementType::IndependentHeating)
                   ? int(SchemeElementType::IndependentHeating)
                   : int(SchemeElementType::HotWaterHeater);
    default:
        // An element left at -1 matches no regime case in schemeInputs(), so it is still listed
        // with its flow and temperatures, its outlet equal to its inlet.
        return -1;
    }
}

// The record columns the consumer row reads.
ConsumerResultRecord realConsumerColumns(const lookups::RealConsumerRecord& r) {
    ConsumerResultRecord c;
    c.kod = r.kod;
    c.uzel = r.uzel;
    c.sost = r.sost;
    c.name_building = r.name_building;
    c.otoplz = r.otoplz;
    c.otopln = r.otopln;
    c.gvop = r.gvop;
    c.gvoo = r.gvoo;
    c.gvpr = r.gvpr;
    c.gvsm = r.gvsm;
    c.gvps = r.gvps;
    c.gvpw = r.gvpw;
    c.uf = r.uf;
    c.a7 = r.a7;
    c.a22 = r.a22;
    c.a23 = r.a23;
    c.pr_avtomat = r.pr_avtomat;
    c.Tr_tv_co = r.Tr_tv_co;
    return c;
}

// Maps the general record's differently spelled columns onto the shared ones; heating comes from
// the _zco and _nco fields. Columns not set here, such as name_building, a7 or pr_avtomat, keep
// their defaults.
ConsumerResultRecord generalConsumerColumns(const lookups::GeneralConsumerRecord& r) {
    ConsumerResultRecord c;
    c.kod = r.kod;
    c.uzel = r.uzel;
    c.sost = r.sost;
    c.otoplz = r.otopl_zco;
    c.otopln = r.otopl_nco;
    c.gvop = r.gv_op;
    c.gvoo = r.gv_oo;
    c.gvpr = r.gv_pr;
    c.gvsm = r.gv_sm;
    c.gvps = r.gv_ps;
    c.gvpw = r.gv_pw;
    c.uf = r.uf_zco;
    c.Tr_tv_co_zco = r.Tr_tv_co_zco;
    return c;
}

// A nonzero season code means summer, which later makes seasonal() empty the heating, ventilation
// and total requirements. The four balance coefficients come from the model, not from the options.
RequirementSettings requirementSettings(const RunContext& run, const lookups::ModelLookups& model) {
    RequirementSettings s;
    s.dhwLoadMode = run.options.dhwLoadMode;
    s.dhwShareCode = run.options.dhwShareCode;
    s.summer = run.options.seasonCode != 0;
    const DhwBalanceCoefs& c = model.getDhwBalanceCoefs();
    s.c_pr = c.pr;
    s.c_sm = c.sm;
    s.c_ps = c.ps;
    s.c_pw = c.pw;
    return s;
}

ConsumerHeatRequirements heatRequirements(const ConsumerRequirements& q) {
    ConsumerHeatRequirements r;
    r.Qras_gv_z = q.designHotWater;
    r.Qgvz_treb = q.closedHotWater;
    r.Qgvop_treb = q.openFromSupply;
    r.Qgvoo_treb = q.openFromReturn;
    r.Qrez_treb = q.recirculation;
    r.Qotz_treb = q.heatingDependent;
    r.Qotn_treb = q.heatingIndependent;
    r.Qvent_treb = q.ventilation;
    r.Qtreb = q.total;
    return r;
}

// In summer the heating, ventilation and total requirements stay empty.
ConsumerHeatRequirements seasonal(ConsumerHeatRequirements r, bool summer) {
    if (summer)
        r.Qotz_treb = r.Qotn_treb = r.Qvent_treb = r.Qtreb = 0.0;
    return r;
}

GeneralConsumerGroup group(double otopl, std::string_view cx_co, double gv, double gvs_max) {
    return {otopl, std::string(cx_co), gv, gvs_max};
}

// Values of the solved fragment at a node or branch of the run's network.
double temperatureAt(const NetNode* node, const ConsumerFragmentSolution& solution) {
    // Zero stands for an unknown temperature: no node, a node without a head index, or an index
    // outside the solved range. With no thermal pass the list is empty and each node yields zero.
    if (node == nullptr || node->headIndex < 0)
        return 0.0;
    // The offset turns a head index into a place in the list: index 12 with offset 10 reads
    // element 2, while index 3 gives -7 and falls back to zero. The signed type keeps that
    // negative value testable.
    const long at = static_cast<long>(node->headIndex) - solution.temperatureOffset;
    return at >= 0 && static_cast<std::size_t>(at) < solution.temperatures.size() ? solution.temperatures[at]
                                                                                  : 0.0;
}

std::optional<double> flowOf(const NetBranch& branch, const ConsumerFragmentSolution& solution) {
    // An empty result keeps a branch without an unknown in the solution apart from one whose
    // solved flow is zero.
    if (branch.flowIndex < 0 || static_cast<std::size_t>(branch.flowIndex) >= solution.unknowns.size())
        return std::nullopt;
    return solution.unknowns[branch.flowIndex];
}

} // namespace

// The part common to both consumer kinds. The requirements callback runs only when kodtr has
// design temperatures; otherwise the requirements keep their defaults and designTempsFound tells
// the result step why.
void ConsumerRowsStep::fillDesignInputs(
    ConsumerResultInputs& inputs, std::string_view kodtr, double accumulation, double outdoorTemperature,
    const std::function<ConsumerRequirements(const DesignTemperatures&, const RequirementSettings&)>&
        requirements) {
    const DesignTempsRecord* design = model_.findDesignTemps(kodtr);
    inputs.designTempsFound = design != nullptr;
    if (design != nullptr) {
        const RequirementSettings settings = requirementSettings(run_, model_);
        inputs.requirements = seasonal(
            heatRequirements(requirements({design->Tn_r, design->Tn_r_v}, settings)), settings.summer);
    }
    // The curve is read at the outdoor temperature with its sign turned: -25 degrees is looked up
    // at 25, and +5 at -5. This does not depend on the design temperatures having been found.
    inputs.coolingRate = model_.interpolateCurve(accumulation, -outdoorTemperature);
}

void ConsumerRowsStep::fillRealInputs(ConsumerResultInputs& inputs, const lookups::RealConsumerRecord& record,
                                      double outdoorTemperature) {
    inputs.kind = ConsumerKind::Real;
    inputs.consumer = realConsumerColumns(record);
    // The building table is asked only when the record carries no name of its own; with no such
    // building the name stays at its default.
    if (record.name_building.empty())
        if (const BuildingRecord* building = model_.findBuilding(static_cast<int>(record.nomer_building)))
            inputs.consumer.buildingName = building->name_building.str();
    // Filled by position, so the order must follow the fields of RealConsumerLoads; two numbers
    // swapped here would still compile and give wrong requirements.
    const RealConsumerLoads loads{record.otoplz,   record.otopln, record.ventil, record.Tr_tv_co,
                                  record.Tr_tv_cv, record.gvop,   record.gvoo,   record.gvpr,
                                  record.gvsm,     record.gvps,   record.gvpw,   record.gvs_max,
                                  record.rez};
    fillDesignInputs(inputs, record.kodtr, record.k_akkuml, outdoorTemperature,
                     [&](const DesignTemperatures& design, const RequirementSettings& settings) {
                         return realConsumerRequirements(loads, design, outdoorTemperature, settings);
                     });
}

void ConsumerRowsStep::fillGeneralInputs(ConsumerResultInputs& inputs,
                                         const lookups::GeneralConsumerRecord& record,
                                         double outdoorTemperature) {
    inputs.kind = ConsumerKind::General;
    inputs.consumer = generalConsumerColumns(record);
    GeneralConsumerLoads loads;
    loads.otopl_zco = record.otopl_zco;
    loads.otopl_nco = record.otopl_nco;
    loads.Tr_tv_co_zco = record.Tr_tv_co_zco;
    loads.Tr_tv_co_nco = record.Tr_tv_co_nco;
    loads.ventil_cv = record.ventil_cv;
    loads.Tr_tv_cv = record.Tr_tv_cv;
    loads.gv_op = record.gv_op;
    loads.gv_oo = record.gv_oo;
    loads.gvs_max_o = record.gvs_max_o;
    loads.rez_op = record.rez_op;
    // Each of the four groups brings its own heating value, scheme text and two hot-water values,
    // where a real consumer has a single set of loads.
    loads.pr = group(record.otopl_pr, record.cx_co_pr, record.gv_pr, record.gvs_max_pr);
    loads.sm = group(record.otopl_sm, record.cx_co_sm, record.gv_sm, record.gvs_max_sm);
    loads.ps = group(record.otopl_ps, record.cx_co_ps, record.gv_ps, record.gvs_max_ps);
    loads.pw = group(record.otopl_pw, record.cx_co_pw, record.gv_pw, record.gvs_max_pw);
    fillDesignInputs(inputs, record.kodtr, record.k_akkuml, outdoorTemperature,
                     [&](const DesignTemperatures& design, const RequirementSettings& settings) {
                         return generalConsumerRequirements(loads, design, outdoorTemperature, settings);
                     });
}

// Walks the consumer's own scheme and finds each of its nodes and branches again in the run's
// network, because the flow and head indices of the solution belong to that network. The
// structure, the template named by the record, serves only to number the elements. From this come
// the draw-off devices, the elements with their regimes, and the enthalpy the consumer takes.
SchemeConsumerInputs ConsumerRowsStep::schemeInputs(const lookups::RealConsumerRecord& record,
                                                    const DesignTempsRecord& design,
                                                    const ConsumerResultInputs& inputs, CHeatNetwork& scheme,
                                                    CHeatNetwork& structure,
                                                    const ConsumerFragmentSolution& solution,
                                                    double outdoorTemperature) {
    CHeatNetwork& network = *run_.registry.network;
    const std::string consumerKey = formatNodeName(record.kod, record.uzel, U' ');
    // Both end nodes are dereferenced below without a test. write() asks for a scheme row only
    // when the network state has given the consumer a supply and a return.
    NetNode* supply = network.FindNode(formatNodeName(record.kod, record.uzel, U'П'));
    NetNode* ret = network.FindNode(formatNodeName(record.kod, record.uzel, U'О'));
    // A scheme node is stored in the run's network under the consumer's key followed by its own.
    // When that joined key is not found, the caller's substitute is taken: the supply node for the
    // near end of a branch and the return node for the far end, which is how the scheme's outer
    // ends meet the consumer's nodes.
    const auto counterpart = [&](const NetNode* schemeNode, NetNode* missing) {
        NetNode* node = network.FindNode(consumerKey + std::string(schemeNode->Key()));
        return node != nullptr ? node : missing;
    };
    const HeatSystemRecord* system = model_.getHeatSystem();
    const ConsumerDesignFlows& flows = inputs.flows;

    SchemeConsumerInputs in;
    in.kod = record.kod;
    in.uzel = record.uzel;
    in.Tx = design.Tx;
    in.Tr_co_1m_nco = design.Tr_co_1m_nco;
    in.Tr_co_2m_nco = design.Tr_co_2m_nco;
    in.otopln = record.otopln;
    in.gvps = record.gvps;
    if (system != nullptr)
        in.coldWaterTemperature = system->tx;
    in.heatingSeason = inputs.heatingSeason;
    in.flows = flows;

    // The scheme's nodes carry the consumer's key in front of their own.
    const auto inScheme = [&](const NetNode* node) {
        // The length test shuts out a node whose key is just the consumer's key. The supply and
        // return nodes count as inside, so a branch running directly between them is included,
        // once at each end.
        return node == supply || node == ret ||
               (node->Key().size() > consumerKey.size() && node->Key().starts_with(consumerKey));
    };
    // Water leaving the supply node into the scheme brings its enthalpy;
    // water reaching the return node from it (a negative outflow there) takes it.
    double enthalpyDrop = 0.0;
    // A flow is positive from the first end to the second, so its sign is turned when seen from
    // the second end. With 2 leaving the supply at 95, 1.5 reaching the return at 70 and 0.5 drawn
    // off at 60, the sum is 190 - 105 - 30 = 55, the last part being taken off in the node loop
    // below.
    for (NetNode* end : {supply, ret})
        for (BranchLink link = end->incident; link; link = link.next())
            if (link.otherEnd() != end && inScheme(link.otherEnd()))
                if (const auto flow = flowOf(*link.branch(), solution))
                    enthalpyDrop += (link.atSecondEnd() ? -*flow : *flow) * temperatureAt(end, solution);

    for (NetNode* node : scheme.orderedNodes()) {
        if (node->kind == kNodeDrawOff) {
            // The water drawn off at the device leaves with its temperature.
            if (NetNode* own = network.FindNode(consumerKey + std::string(node->Key())))
                for (BranchLink link = own->incident; link; link = link.next())
                    if (link.branch()->kind == kBranchDrawOff &&
                        link.otherEnd() == run_.registry.atmosphereNode)
                        if (const auto flow = flowOf(*link.branch(), solution))
                            enthalpyDrop -=
                                (link.atSecondEnd() ? -*flow : *flow) * temperatureAt(own, solution);
        }
        // Only draw-off nodes on the supply or return pipe are listed as devices; those on another
        // pipe have counted towards the enthalpy above and nothing more.
        if (node->kind == kNodeDrawOff && (node->pipe == U'П' || node->pipe == U'О')) {
            SchemeDrawOffDevice& device = in.devices.emplace_back();
            device.onSupplyPipe = node->pipe == U'П';
            NetNode* own = counterpart(node, supply);
            device.temperature = temperatureAt(own, solution);
            for (BranchLink link = node->incident; link; link = link.next()) {
                NetNode* other = counterpart(link.otherEnd(), ret);
                // The scheme's link only tells which two nodes to join; the solved flow is on the
                // network's branch between their counterparts. A pair with no branch there is left
                // out.
                const BranchLink m = CHeatNetwork::FindBranchBetween(own, other);
                if (!m)
                    continue;
                // The flag is true when the device is the first end of the scheme's branch, so the
                // reader can tell which way the signed flow runs. A branch without a solved flow
                // is entered as zero.
                device.branches.push_back({flowOf(*m.branch(), solution).value_or(0.0), !link.atSecondEnd(),
                                           temperatureAt(other, solution)});
            }
        }
        for (BranchLink link = node->incident; link; link = link.next()) {
            // Each branch is met from both of its nodes; taking it only from its first end gives
            // one element per branch.
            if (link.atSecondEnd())
                continue;
            const BranchLink m =
                CHeatNetwork::FindBranchBetween(counterpart(node, supply), counterpart(link.otherEnd(), ret));
            if (!m)
                continue;
            const NetBranch& branch = *m.branch();
            SchemeElement& e = in.elements.emplace_back();
            // The template's number has priority, and the branch kind is used only when the
            // template has no branch between these nodes.
            e.type = CHeatNetwork::BranchNumberBetween(structure, link);
            if (e.type == -1)
                e.type = elementTypeOfKind(branch);
            e.flow = flowOf(branch, solution);
            e.inletTemperature = temperatureAt(branch.end1, solution);
            e.outletNodeTemperature = temperatureAt(branch.end2, solution);
            e.secondStageHeater = branch.auxCode == kUpperStage;
            // The outlet starts out equal to the inlet, meaning no cooling. It stays so when the
            // flow is zero, when a regime gives no result, or when the case below sets no outlet.
            e.regimeOutlet = e.inletTemperature;
            // Flow and load are brought to matching scales: a flow of 1.5 becomes 1500 and a
            // target of 0.03 becomes 30000.
            const double flowKg = e.flow.value_or(0.0) * 1000.0;
            const double designLoad = branch.control().target * 1e6;
            const double tin = e.inletTemperature;
            // The element is already in the list, so a branch with no flow still appears there,
            // only without a regime.
            if (flowKg == 0.0)
                continue;
            switch (static_cast<SchemeElementType>(e.type)) {
            case SchemeElementType::AirHeater:
                if (const auto air =
                        airHeaterRegime(thermal_, record, flowKg, designLoad, tin, outdoorTemperature)) {
                    e.regimeOutlet = air->water;
                    e.airTemperature = air->air;
                }
                break;
            case SchemeElementType::HotWaterHeater: {
                SchemeHotWaterHeater& h = e.hotWater;
                h.loadIgnored = thermal_.dhwMode() == DhwMode::NotCounted;
                h.designFlow = hotWaterDesignFlow(thermal_, record, design);
                const int stage = e.secondStageHeater ? 2 : 1;
                h.effectiveness = heatExchangerEffectiveness(thermal_, stage, record, flows, design, flowKg);
                // Preheating is filled in only when both gvpr and gvpw are zero and a first-stage
                // node is found from the supply. Its effectiveness is taken for stage 1 at the
                // flow of this element, whichever stage the element itself is.
                if (record.gvpr == 0.0 && record.gvpw == 0.0)
                    if (const NetNode* first = lookups_.firstStageNode(supply)) {
                        h.preheatEffectiveness =
                            heatExchangerEffectiveness(thermal_, 1, record, flows, design, flowKg);
                        h.firstStageTemperature = temperatureAt(first, solution);
                    }
                break;
            }
            case SchemeElementType::IndependentHeating: {
                // An exchanger code not in the model leaves the orientation empty, and the regime
                // is still asked for.
                const TubularHeatExchangerRecord* exchanger =
                    model_.findTubularHeatExchanger(branch.exchangerCode());
                const std::optional<char32_t> orientation =
                    exchanger != nullptr ? std::optional(firstCharOf(exchanger->pr1_)) : std::nullopt;
                if (const auto heating = independentHeatingRegime(
                        thermal_, orientation, record, design, flowKg, designLoad, tin, outdoorTemperature)) {
                    e.regimeOutlet = heating->returnTemperature;
                    e.indoorTemperature = heating->indoorTemperature;
                    e.t01 = heating->secondarySupply;
                    e.t02 = heating->secondaryReturn;
                    e.t03 = heating->secondaryMixed;
                }
                break;
            }
            case SchemeElementType::ElevatorHeating:
            case SchemeElementType::DirectHeating: {
                // An element fed by an elevator gets no regime of its own here and is only marked.
                // The same break applies without a heating system record, since the design needs
                // its t_or.
                e.behindElevator = elevatorFeeding(branch) != nullptr;
                if (system == nullptr || e.behindElevator)
                    break;
                const HeatingDesign heatingDesign = heatingDesignFromReal(record, design, system->t_or);
                HeatingResult heating;
                // Direct heating has no mixing. For an elevator a positive lower limit on the
                // branch is the coefficient: 2.1 there is used as it is, while 0 falls back to the
                // record's uf.
                if (e.type == int(SchemeElementType::DirectHeating)) {
                    heating = directHeatingRegime(heatingDesign, tin, outdoorTemperature, flowKg, designLoad);
                } else {
                    // The elevator's coefficient as its characteristic set it, else the consumer's.
                    e.mixingCoefficient =
                        branch.control().lowerLimit > 0.0 ? branch.control().lowerLimit : record.uf;
                    heating = mixedHeatingRegime(heatingDesign, tin, outdoorTemperature, flowKg, designLoad,
                                                 e.mixingCoefficient);
                }
                e.regimeOutlet = heating.returnTemperature;
                e.indoorTemperature = heating.indoorTemperature;
                break;
            }
            default:
                break;
            }
        }
    }
    // Brings the sum to the scale of the branch targets: a flow of 1.5 cooled by 20 degrees gives
    // 30, stored as 0.03, and 0.03 times 1e6 is again 1500 times 20.
    in.enthalpyDrop = enthalpyDrop * 0.001;
    return in;
}

// Gives nothing when the record names no scheme, when the template or the consumer's own
// sub-network is not registered, or when there are no temperatures, that is, without a thermal
// pass.
std::optional<PtOutRow> ConsumerRowsStep::schemeRow(const lookups::RealConsumerRecord& record,
                                                    const ConsumerResultInputs& inputs,
                                                    const ConsumerFragmentSolution& solution,
                                                    double outdoorTemperature) {
    CHeatNetwork* structure = run_.registry.findNetworkByName(record.cxema);
    CHeatNetwork* scheme = run_.registry.findSubNetwork(formatNodeName(record.kod, record.uzel, U' '));
    if (record.cxema.empty() || structure == nullptr || scheme == nullptr || solution.temperatures.empty())
        return std::nullopt;
    const DesignTempsRecord* design = model_.findDesignTemps(record.kodtr);
    if (design == nullptr) {
        SchemeConsumerInputs missing;
        missing.kod = record.kod;
        missing.uzel = record.uzel;
        missing.designTempsFound = false;
        return schemeConsumerRow(missing, run_); // the fatal line, no row
    }
    return schemeConsumerRow(
        schemeInputs(record, *design, inputs, *scheme, *structure, solution, outdoorTemperature), run_);
}

void ConsumerRowsStep::write(ResultRowWriter& ptOut, ResultRowWriter& rppOut, SolvedFragment& fragment,
                             bool thermalComputed) {
    CHeatNetwork& network = *run_.registry.network;
    ConsumerFragmentSolution solution;
    solution.unknowns = fragment.x;
    // Left empty without a thermal pass, which makes temperatureAt() yield zero and schemeRow()
    // return nothing.
    if (thermalComputed)
        solution.temperatures = fragment.temperatures; // by head index, offset 0
    const double tn = fragment.outdoorTemperature;
    static const ConsumerDesignFlows noFlows;
    const ConsumerWriteBackOptions writeBackOptions{run_.options.drossYes != 0,
                                                    run_.options.saveMixingCoefficients != 0};
    const bool writesBack = writeBackOptions.computeResistances || writeBackOptions.saveMixing;
    // This fragment's entries; kept for the run's end unless the fragment was fatal.
    std::vector<ConsumerWriteBackEntry> realWriteBack, generalWriteBack;
    UnsizedCount unsized;
    std::vector<RppOutRow> regulatorRows;
    for (const FragmentConsumer& consumer : fragmentConsumers(network)) {
        // The supply node's key with its pipe character blanked is the key the consumer's record
        // and flows are found under.
        const std::string key = keyWithBlankPipe(consumer.supply->Key());
        const bool real = consumer.kind == ConsumerKind::Real;
        const lookups::RealConsumerRecord* realRecord = real ? lookups_.findRealConsumer(key) : nullptr;
        const lookups::GeneralConsumerRecord* generalRecord =
            real ? nullptr : lookups_.findGeneralConsumer(key);
        // Only the table of the consumer's kind was searched, so past this point exactly one of
        // the two pointers is set, the one that matches real.
        if (realRecord == nullptr && generalRecord == nullptr)
            continue;
        // A consumer placed and never configured was left out: no result, its row kept.
        if (realRecord != nullptr && placedWithoutScheme(*realRecord))
            continue;
        const ConsumerDesignFlows* flows = lookups_.findConsumerFlows(key);
        ConsumerResultInputs inputs;
        if (real)
            fillRealInputs(inputs, *realRecord, tn);
        else
            fillGeneralInputs(inputs, *generalRecord, tn);
        inputs.flows = flows != nullptr ? *flows : noFlows;
        // Has to come before the tests below: it fills in the supply, return and circulation
        // values they look at, which the record fills above leave unset.
        readConsumerNetworkState(inputs, network, run_.registry.atmosphereNode, solution);
        inputs.heatingSeason = !thermal_.summer();
        inputs.thermalResultsValid = thermalComputed;
        inputs.outdoorTemperature = tn;
        inputs.computeResistances = writeBackOptions.computeResistances;
        inputs.saveMixing = writeBackOptions.saveMixing;
        inputs.mixingCoefficient = inputs.flows.mixingCoef;
        // The regimes are set only when there is a supply temperature to start from. They hold
        // inputs by reference, and inputs lives for one pass of the loop, so they may be called
        // only within it, as consumerResultRow() does with them at hand.
        if (thermalComputed && inputs.supply) {
            const double supplyTemperature = inputs.supply->temperature;
            if (real)
                inputs.realRegime = [this, realRecord, &inputs, supplyTemperature](double flow) {
                    return realConsumerRegime(thermal_, *realRecord, inputs.flows, flow, supplyTemperature,
                                              inputs.outdoorTemperature, false);
                };
            else
                inputs.generalRegime = [this, generalRecord, &inputs, supplyTemperature](double flow) {
                    return generalConsumerRegimeEntry(thermal_, *generalRecord, inputs.flows, flow,
                                                      supplyTemperature, inputs.outdoorTemperature);
                };
        }
        // A consumer modelled by its heat-substation scheme has no circulation branch.
        if (real && (!inputs.linked || inputs.circulationFlow) && inputs.supply && inputs.ret)
            inputs.schemeRow = schemeRow(*realRecord, inputs, solution, tn);

        // An empty result means no output row, no kept flows and no write-back for this consumer;
        // its regulator row below is still tried.
        const std::optional<ConsumerResult> result =
            consumerResultRow(inputs, std::string(consumer.supply->Key()), consumers_, fragment.totals, run_);
        if (result) {
            keepLoadRow(*consumer.supply, result->row);
            writePtOutRow(ptOut, result->row);
            // Only a consumer with a result row is written back; one without
            // (an end node missing) keeps what it had, as does one the run
            // could not size (zero resistances would erase those it had).
            if (result->unsized == UnsizedReason::NegativeHead)
                ++unsized.negativeHead;
            else if (result->unsized == UnsizedReason::NoSupply)
                ++unsized.noSupply;
            else if (writesBack) {
                // The record number identifies the row to update. The flag beside it is false for
                // a switched-off consumer, whose computed fields are then written as zero.
                const long nomer = real ? realRecord->nomer : generalRecord->nomer;
                (real ? realWriteBack : generalWriteBack)
                    .push_back({nomer, !result->switchedOff, result->writeBack, inputs.flows});
            }
        }
        const std::optional<RppOutRow> regulator =
            real ? diffPressureRegulatorRow(inputs, realRecord->pr_avar_TP, realRecord->p_per_PD, run_)
                 : diffPressureRegulatorRow(inputs, generalRecord->pr_avar_TP, generalRecord->p_per_PD, run_);
        if (regulator)
            regulatorRows.push_back(*regulator);
    }
    // Regulator rows wait until here, so they follow the consumer rows of the whole fragment.
    for (const RppOutRow& row : regulatorRows)
        writeRppOutRow(rppOut, row);
    // After a fatal error this fragment's entries and counts are dropped with the local lists,
    // while those of earlier fragments stay in the members.
    if (!run_.isFatalError()) {
        realWriteBack_.insert(realWriteBack_.end(), realWriteBack.begin(), realWriteBack.end());
        generalWriteBack_.insert(generalWriteBack_.end(), generalWriteBack.begin(), generalWriteBack.end());
        unsized_.negativeHead += unsized.negativeHead;
        unsized_.noSupply += unsized.noSupply;
    }
}

// Stores what the write() calls have gathered, real consumers first, and returns the number
// written for both kinds together. It belongs after the last fragment, since entries gathered
// later would wait for another call.
int ConsumerRowsStep::writeBackComputedValues() {
    // Inside the writer's transaction: the consumer rows change with the results or not at all.
    // Every computed field of a row written back is written, zero for a
    // switched-off consumer, unless its mark keeps it: nothing is cleared first.
    const ConsumerWriteBackOptions options{run_.options.drossYes != 0,
                                           run_.options.saveMixingCoefficients != 0};
    dao::Database& db = run_.schemeDatabase();
    const int written = writeBackConsumers(db, ConsumerKind::Real, realWriteBack_, options, false) +
                        writeBackConsumers(db, ConsumerKind::General, generalWriteBack_, options, false);
    // Emptied so that a second call does not write the same entries again.
    realWriteBack_.clear();
    generalWriteBack_.clear();
    // The message gives the sum and then the reasons that occurred: 2 with a negative head and 1
    // without supply print 3, then both counts parted by a comma. The run is also marked as partly
    // computed.
    if (const int unsized = unsized_.negativeHead + unsized_.noSupply; unsized > 0) {
        std::ostream& out = run_.console();
        out << "Не записаны сопротивления потребителей: " << unsized << " (";
        if (unsized_.negativeHead > 0)
            out << "отрицательный располагаемый напор: " << unsized_.negativeHead
                << (unsized_.noSupply > 0 ? ", " : "");
        if (unsized_.noSupply > 0)
            out << "без питания: " << unsized_.noSupply;
        out << "), у них остались прежние значения\n";
        run_.setPartlyComputed();
    }
    unsized_ = {};
    return written;
}

// Keeps the flows of a result row for forEachLoadRow(), one entry per supply node. The entry holds
// a pointer to the node, whose key is read again when sorting, so the network has to outlive these
// rows.
void ConsumerRowsStep::keepLoadRow(const NetNode& supply, const PtOutRow& row) {
    // The analysis keeps the whole row under the same key: only its flows are read later.
    if (!consumers_.results.empty())
        consumers_.results.erase(std::string(supply.Key()));
    if (loadRows_.empty()) {
        // About a row per consumer: room for them at once, not up to twice as many.
        loadRows_.reserve(model_.realConsumers().size() + model_.generalConsumers().size());
    }
    // The largest 32-bit value marks a node that has no row yet; the others hold a position in
    // loadRows_, which stays valid when that vector grows.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    // The node number is used directly as an index, so finding a row takes no search by key.
    const auto number = static_cast<std::size_t>(supply.number);
    if (number >= loadRowOfNode_.size()) {
        // Room for every node of the run's network at once.
        const std::size_t nodes = run_.registry.network != nullptr
                                      ? static_cast<std::size_t>(run_.registry.network->nodeCount())
                                      : 0;
        // The largest of three sizes wins. With 150 nodes in the network, number 120 makes an
        // empty table 150 long; a table of 100 would grow to 200 by doubling. New places are
        // filled with the mark for no row.
        loadRowOfNode_.resize(std::max({number + 1, loadRowOfNode_.size() * 2, nodes}), kNone);
    }
    // Taken after the resize, which could move the table and leave the pointer dangling.
    std::uint32_t* place = &loadRowOfNode_[number];
    // The position is noted before the push, when the size is still the index of the row to come.
    // A second row for the same node finds its place taken and overwrites the values there.
    if (*place == kNone) {
        *place = static_cast<std::uint32_t>(loadRows_.size());
        loadRows_.push_back({&supply, {}});
    }
    KeptLoadRow& load = loadRows_[*place];
    // The text is stored again only when it differs, so repeated rows of a consumer do not fill
    // the text store with copies.
    if (load.kod != row.kod)
        load.kod = loadRowTexts_.store(row.kod);
    // A value missing from the result row is kept as zero, so readers of the kept rows cannot tell
    // the two apart.
    load.a4 = row.a4.value_or(0.0);
    load.a5 = row.a5.value_or(0.0);
    load.a6 = row.a6.value_or(0.0);
    load.a7 = row.a7.value_or(0.0);
    load.a8 = row.a8.value_or(0.0);
    load.a9 = row.a9.value_or(0.0);
    load.a10 = row.a10.value_or(0.0);
    load.a11 = row.a11.value_or(0.0);
    load.a12 = row.a12.value_or(0.0);
    load.a13 = row.a13.value_or(0.0);
}

// The rows lie in the order their nodes were first met, so pointers to them are sorted instead.
// The callback must not cause rows to be added, since growth of loadRows_ would invalidate these
// pointers.
void ConsumerRowsStep::forEachLoadRow(const std::function<void(const PtOutLoadRow&)>& take) const {
    // In the byte order of their keys; one row at a time, not a copy of them all.
    std::vector<const KeptLoadRow*> order;
    order.reserve(loadRows_.size());
    for (const KeptLoadRow& load : loadRows_)
        order.push_back(&load);
    std::sort(order.begin(), order.end(),
              [](const KeptLoadRow* a, const KeptLoadRow* b) { return a->supply->Key() < b->supply->Key(); });
    // One object is refilled for each call, so a callback that needs a row afterwards has to copy
    // it.
    PtOutLoadRow row;
    for (const KeptLoadRow* load : order) {
        row.kod.assign(load->kod.view());
        row.a4 = load->a4, row.a5 = load->a5, row.a6 = load->a6, row.a7 = load->a7, row.a8 = load->a8;
        row.a9 = load->a9, row.a10 = load->a10, row.a11 = load->a11, row.a12 = load->a12, row.a13 = load->a13;
        take(row);
    }
}

} // namespace pelta::engine
