/*
 * Connects the model load to the consumer flow calculation. Loading passes the calculator to the
 * model lookups; the branch methods find the record a row names and enter its branch through a
 * context of that same calculator, so its state is shared by both consumer kinds. Records have to
 * be loaded before branches are added, since a row without a record adds nothing.
 */
#include "engine/entry/consumerloadservices.h"

#include "engine/calc/consumers/consumerbranches.h"
#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

namespace pelta::engine {

ConsumerLoadServices::ConsumerLoadServices(lookups::ModelLookups& model, RunContext& run)
    : LookupsLoadServices(model, run), model_(model), flows_(model, run) {}

void ConsumerLoadServices::loadConsumers(dao::Database& db, double outdoorTemperature,
                                         ConsumerTableTaps taps) {
    model_.loadConsumers(db, outdoorTemperature, &flows_, taps);
}

void ConsumerLoadServices::addRealConsumerBranch(const ConsumerRow& row, bool resistanceMode,
                                                 double outdoorTemperature) {
    // The key is the row's kod and uzel with a blank pipe character; a row with no record under it
    // is passed over without a message.
    const RealConsumerRecord* record = model_.findRealConsumer(formatNodeName(row.kod, row.uzel, U' '));
    if (record == nullptr)
        return;
    ConsumerFlowContext flowContext = flows_.context();
    engine::addRealConsumerBranch(flowContext, *record,
                                  resistanceMode ? ConsumerLinkMode::Resistances : ConsumerLinkMode::Flows,
                                  false, outdoorTemperature);
}

void ConsumerLoadServices::addGeneralConsumerBranch(const ConsumerRow& row, bool resistanceMode,
                                                    double outdoorTemperature) {
    const GeneralConsumerRecord* record = model_.findGeneralConsumer(formatNodeName(row.kod, row.uzel, U' '));
    if (record == nullptr)
        return;
    ConsumerFlowContext flowContext = flows_.context();
    engine::addGeneralConsumerBranch(flowContext, *record,
                                     resistanceMode ? ConsumerLinkMode::Resistances : ConsumerLinkMode::Flows,
                                     false, outdoorTemperature);
}

} // namespace pelta::engine
