#include "engine/entry/consumerrowsstep.h"

#include "engine/calc/consumerresults/consumernetworkstate.h"
#include "engine/calc/consumerresults/consumerwriteback.h"
#include "engine/calc/thermal/consumerregimes.h"
#include "engine/input/nodekey.h"
#include "engine/results/computedrows.h"
#include "engine/run/runcontext.h"

namespace pelta::engine {

ConsumerRowsStep::ConsumerRowsStep(RunContext& run, const lookups::ModelLookups& model)
    : run_(run), lookups_(model), thermal_(run, lookups_) {}

namespace {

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

} // namespace

void ConsumerRowsStep::write(ResultRowWriter& ptOut, SolvedFragment& fragment, bool thermalComputed) {
    clearComputedValues();
    CHeatNetwork& network = *run_.registry.network;
    ConsumerFragmentSolution solution;
    solution.unknowns = fragment.x;
    if (thermalComputed)
        solution.temperatures = fragment.temperatures; // by head index, offset 0
    static const ConsumerDesignFlows noFlows;
    const ConsumerWriteBackOptions writeBackOptions{run_.options.drossYes != 0,
                                                    run_.options.saveMixingCoefficients != 0};
    std::vector<ConsumerWriteBackEntry> writeBack;
    for (const FragmentConsumer& consumer : fragmentConsumers(network)) {
        // Generalised consumers carry their loads by group; only real ones get a row here.
        if (consumer.kind != ConsumerKind::Real)
            continue;
        const std::string key = keyWithBlankPipe(consumer.supply->Key());
        const lookups::RealConsumerRecord* record = lookups_.findRealConsumer(key);
        if (record == nullptr)
            continue;
        const ConsumerDesignFlows* flows = lookups_.findConsumerFlows(key);
        ConsumerResultInputs inputs;
        inputs.kind = ConsumerKind::Real;
        inputs.consumer = realConsumerColumns(*record);
        inputs.flows = flows != nullptr ? *flows : noFlows;
        readConsumerNetworkState(inputs, network, run_.registry.atmosphereNode, solution);
        inputs.heatingSeason = !thermal_.summer();
        inputs.thermalResultsValid = thermalComputed;
        inputs.designTempsFound = lookups_.findDesignTemps(record->kodtr) != nullptr;
        inputs.outdoorTemperature = fragment.outdoorTemperature;
        inputs.computeResistances = run_.options.drossYes != 0;
        if (thermalComputed && inputs.supply) {
            const double supplyTemperature = inputs.supply->temperature;
            inputs.realRegime = [this, record, &inputs, supplyTemperature](double flow) {
                return realConsumerRegime(thermal_, *record, inputs.flows, flow, supplyTemperature,
                                          inputs.outdoorTemperature, false);
            };
        }
        const std::optional<ConsumerResult> result =
            consumerResultRow(inputs, consumer.supply->Key(), consumers_, fragment.totals, run_);
        if (!result)
            continue;
        writePtOutRow(ptOut, result->row);
        if (writeBackOptions.computeResistances || writeBackOptions.saveMixing)
            writeBack.push_back({record->nomer, !result->switchedOff, result->writeBack, inputs.flows});
    }
    // Inside the writer's transaction: the consumer rows change with the results or not at all.
    writeBackConsumers(run_.schemeDatabase(), ConsumerKind::Real, writeBack, writeBackOptions,
                       run_.isFatalError());
}

void ConsumerRowsStep::clearComputedValues() {
    if (cleared_ || run_.options.drossYes == 0)
        return;
    cleared_ = true;
    clearConsumerResults(run_.schemeDatabase());
}

std::vector<PtOutLoadRow> ConsumerRowsStep::loadRows() const {
    std::vector<PtOutLoadRow> rows;
    for (const auto& [key, row] : consumers_.results) {
        PtOutLoadRow& load = rows.emplace_back();
        load.kod = row.kod;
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
    return rows;
}

} // namespace pelta::engine
