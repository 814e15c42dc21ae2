/*
 * Turns a consumer record into its part of the heat network: a supply node and a return node with
 * loads, flows and elevation and, unless only flows are wanted, branches with resistances. The two
 * link functions copy a real or a general record into a common ConsumerLink, taking design flows
 * from the flow calculation and loads from consumerLoads, and linkConsumer writes that to the
 * network. Draw-off branches end in one atmosphere node, shared through the registry. The context
 * must already hold a registry with a network, and its state collects the consumer counts.
 */
#include "engine/calc/consumers/consumerbranches.h"

#include "engine/calc/consumers/consumerdesignflows.h"
#include "engine/input/nodekey.h"

#include <string>

namespace pelta::engine {

namespace {

// What one consumer puts on its two nodes and branches.
struct ConsumerLink {
    // These views borrow the text of the record, so a link must not outlive the record it was
    // filled from. The link functions initialise the first five members by position, so their
    // order matters.
    std::string_view kod, uzel;
    int kind = kNodeRealConsumer;
    bool realConsumer = true;
    double elevation = 0.0;
    double heatLoad = 0.0, supplyDrawOffLoad = 0.0, returnDrawOffLoad = 0.0; // Gcal/h
    double circulating = 0.0, supplyDrawOff = 0.0, returnDrawOff = 0.0;      // t/h
    double resistance = 0.0, supplyDrawOffResistance = 0.0, returnDrawOffResistance = 0.0;
    double maximumFactor = 0.0; // of the draw-off, for -GWS2 1
};

// Flows of the node balance from the design flows.
void setLinkFlows(ConsumerLink& link, const ConsumerDesignFlows& f, ConsumerLinkMode mode) {
    // In this mode the branches added later carry the circulation and the draw-off. Giving the
    // same water as fixed node flows would count it twice, so only G_utechp and G_utecho remain.
    if (mode == ConsumerLinkMode::Resistances) {
        link.circulating = 0.0;
        link.supplyDrawOff = f.G_utechp;
        link.returnDrawOff = f.G_utecho;
        return;
    }
    link.circulating = f.G_gvpw + f.G_gvps + f.G_gvsm + f.G_gvpr + f.G_txz + f.G_kondiz + f.G_ventil +
                       f.G_otopln + f.G_otoplz;
    // G_rez counts only beside an open supply draw-off. With 5 t/h of other circulation and G_rez
    // = 0.4, the sum is 5.4 when G_gvop is 2 and stays 5 when G_gvop is 0.
    if (f.G_gvop > 0.0)
        link.circulating += f.G_rez;
    link.supplyDrawOff = f.G_txop + f.G_gvop + f.G_utechp;
    link.returnDrawOff = f.G_gvoo + f.G_txoo + f.G_utecho;
}

// Created on first use and then remembered in the registry, so all consumers share one node. The
// stored pointer relies on the network keeping the node at its address.
NetNode* atmosphereNode(RunRegistry& registry) {
    if (registry.atmosphereNode == nullptr) {
        registry.atmosphereNode = &registry.network->FindOrAddNode(atmosphereNodeKey());
        registry.atmosphereNode->kind = kNodeAtmosphere;
    }
    return registry.atmosphereNode;
}

void addConsumerBranch(CHeatNetwork& network, std::string_view firstKey, std::string_view secondKey, int kind,
                       double resistance) {
    if (NetBranch* branch = network.AddBranch(firstKey, secondKey, false)) {
        branch->kind = kind;
        branch->resistance = resistance;
    }
}

// Writes the node data in every mode and goes on to the branches only when the mode is not Flows.
// Existing nodes are found by key and their values overwritten, not added to.
void linkConsumer(ConsumerFlowContext& context, ConsumerLink& link, ConsumerLinkMode mode) {
    RunRegistry& registry = *context.registry;
    CHeatNetwork& network = *registry.network;
    const std::string supplyKey = formatNodeName(link.kod, link.uzel, U'П');
    const std::string returnKey = formatNodeName(link.kod, link.uzel, U'О');

    NetNode& supply = network.FindOrAddNode(supplyKey);
    network.setHeatLoad(supply, link.heatLoad);
    network.setDrawOffLoad(supply, link.supplyDrawOffLoad);
    supply.kind = link.kind;
    // Water leaving the network counts as positive. With 10 circulating, 2 drawn off the supply
    // and 1 off the return, the supply node gets 12 and the return node 1 − 10 = −9; together that
    // is 3, just the water drawn off.
    supply.extFlow = link.circulating + link.supplyDrawOff;
    network.setExtFlow2(supply, link.supplyDrawOff);
    supply.elevation = link.elevation;
    if (link.realConsumer)
        supply.consumerMark = 1;

    // The supply reference is still used for messages below, so adding this node must not move the
    // ones already in the network.
    NetNode& ret = network.FindOrAddNode(returnKey);
    network.setHeatLoad(ret, link.heatLoad);
    network.setDrawOffLoad(ret, link.returnDrawOffLoad);
    ret.kind = link.kind;
    ret.extFlow = link.returnDrawOff - link.circulating;
    network.setExtFlow2(ret, link.returnDrawOff);
    ret.elevation = link.elevation;
    if (link.realConsumer)
        ret.consumerMark = 1;

    if (mode == ConsumerLinkMode::Flows)
        return;

    double supplyDrawOff = link.supplyDrawOffResistance;
    double returnDrawOff = link.returnDrawOffResistance;
    switch (context.options.dhwShare) {
    case DhwShareMode::AtMaximumLoad:
        // Head loss is resistance times flow squared, so a flow larger by the factor at the same
        // head means dividing by its square: factor 2 turns 0.08 into 0.02. A factor of 0 counts
        // as not given and would divide by zero.
        if (link.maximumFactor != 0.0) {
            const double square = link.maximumFactor * link.maximumFactor;
            supplyDrawOff /= square;
            returnDrawOff /= square;
        } else if (supplyDrawOff != 0.0 || returnDrawOff != 0.0) {
            // Reported only when there is a draw-off resistance to convert; the stored values are
            // then used unchanged.
            context.log.protocol("Для потребителя " + NetNode::DisplayName(supply) +
                                 " не задан коэффициент максимального водоразбора, сопротивления водоразбора "
                                 "не пересчитываются\n");
        }
        break;
    case DhwShareMode::NoDrawOff:
        // A zero resistance adds no branch further down, which is how the draw-off is left out.
        supplyDrawOff = returnDrawOff = 0.0;
        break;
    case DhwShareMode::AsStored:
        break;
    }

    ++context.state.consumersByResistance;
    // Zero means that no resistance was given, not a free passage. The consumer is counted and
    // reported, and no branch joins its two nodes, but its draw-off branches may still be added.
    if (link.resistance != 0.0) {
        addConsumerBranch(network, supplyKey, returnKey, link.kind, link.resistance);
    } else {
        ++context.state.consumersWithoutResistance;
        context.log.protocol("Для потребителя " + NetNode::DisplayName(supply) +
                             " не задано сопротивление\n");
    }
    // Testing for zero first also means that the atmosphere node is not created on behalf of a
    // consumer without draw-off.
    if (supplyDrawOff != 0.0)
        addConsumerBranch(network, supplyKey, atmosphereNode(registry)->Key(), link.kind, supplyDrawOff);
    if (returnDrawOff != 0.0)
        addConsumerBranch(network, returnKey, atmosphereNode(registry)->Key(), link.kind, returnDrawOff);
}

} // namespace

ConsumerLoads consumerLoads(const RealConsumerRecord& r, bool summer) {
    ConsumerLoads loads;
    if (consumerDisconnected(r.sost))
        return loads;
    // rez is a percentage of the open draw-off: with gvoo + gvop = 5 and rez = 10, it adds 0.5 to
    // the heat load.
    loads.heat = (r.gvoo + r.gvop) * r.rez * 0.01 + r.gvpw + r.gvps + r.gvsm + r.gvpr + r.txz + r.kondiz;
    // Ventilation and both heating loads drop out in summer; the hot-water and process terms stay.
    if (!summer)
        loads.heat += r.ventil + r.otopln + r.otoplz;
    loads.supplyDrawOff = r.utechp + r.txop + r.gvop;
    loads.returnDrawOff = r.utecho + r.txoo + r.gvoo;
    return loads;
}

// The same sums from the general record's fields. There is no season argument here, so heating and
// ventilation are counted whatever the season.
ConsumerLoads consumerLoads(const GeneralConsumerRecord& r) {
    ConsumerLoads loads;
    if (consumerDisconnected(r.sost))
        return loads;
    loads.heat = (r.gv_oo + r.gv_op) * r.rez_op * 0.01 + r.gv_pw + r.gv_ps + r.gv_sm + r.gv_pr + r.txz +
                 r.kondiz + r.ventil_cv + r.otopl_nco + r.otopl_zco;
    loads.supplyDrawOff = r.utechp + r.txop + r.gv_op;
    loads.returnDrawOff = r.utecho + r.txoo + r.gv_oo;
    return loads;
}

void linkRealConsumerBranch(ConsumerFlowContext& context, const RealConsumerRecord& r, ConsumerLinkMode mode,
                            bool useNodeTemps, double tOut) {
    ConsumerLink link{r.kod, r.uzel, kNodeRealConsumer, true, r.geodz};
    // A disconnected consumer keeps zero flows and loads, but its nodes are still written and the
    // resistances below are passed on regardless.
    if (!consumerDisconnected(r.sost)) {
        ConsumerDesignFlows flows;
        computeRealConsumerFlows(context, r, flows, useNodeTemps, false, tOut);
        setLinkFlows(link, flows, mode);
        const ConsumerLoads loads = consumerLoads(r, context.options.summer);
        link.heatLoad = loads.heat;
        link.supplyDrawOffLoad = loads.supplyDrawOff;
        link.returnDrawOffLoad = loads.returnDrawOff;
    }
    link.resistance = context.options.summer ? r.gszl : r.gsz;
    link.supplyDrawOffResistance = r.gsop;
    link.returnDrawOffResistance = r.gsoo;
    link.maximumFactor = r.gvs_max;
    linkConsumer(context, link, mode);
}

void linkGeneralConsumerBranch(ConsumerFlowContext& context, const GeneralConsumerRecord& r,
                               ConsumerLinkMode mode, bool useNodeTemps, double tOut) {
    ConsumerLink link{r.kod, r.uzel, kNodeGeneralConsumer, false, r.geodz};
    if (!consumerDisconnected(r.sost)) {
        ConsumerDesignFlows flows;
        computeGeneralConsumerFlows(context, r, flows, useNodeTemps, false, tOut);
        setLinkFlows(link, flows, mode);
        const ConsumerLoads loads = consumerLoads(r);
        link.heatLoad = loads.heat;
        link.supplyDrawOffLoad = loads.supplyDrawOff;
        link.returnDrawOffLoad = loads.returnDrawOff;
    }
    link.supplyDrawOffResistance = r.gsop;
    link.returnDrawOffResistance = r.gsoo;
    if (context.options.summer) {
        link.resistance = r.gszl;
    } else {
        // Outside summer a stored flow takes precedence over gsop or gsoo: a head pP + geodz of 50
        // at G_gvop = 5 gives 50 / 25 = 2. Without a stored flow the table value stays, which also
        // avoids dividing by zero.
        link.resistance = r.gsz;
        // The draw-off resistance from the stored head and open flow of the last regime.
        if (r.G_gvop != 0.0)
            link.supplyDrawOffResistance = (r.pP + r.geodz) / (r.G_gvop * r.G_gvop);
        if (r.G_gvoo != 0.0)
            link.returnDrawOffResistance = (r.pO + r.geodz) / (r.G_gvoo * r.G_gvoo);
    }
    link.maximumFactor = r.gvs_max_o;
    linkConsumer(context, link, mode);
}

// Passes straight on to the link function, so a change made there takes effect for callers of both
// names.
void addRealConsumerBranch(ConsumerFlowContext& context, const RealConsumerRecord& record,
                           ConsumerLinkMode mode, bool useNodeTemps, double tOut) {
    linkRealConsumerBranch(context, record, mode, useNodeTemps, tOut);
}

void addGeneralConsumerBranch(ConsumerFlowContext& context, const GeneralConsumerRecord& record,
                              ConsumerLinkMode mode, bool useNodeTemps, double tOut) {
    linkGeneralConsumerBranch(context, record, mode, useNodeTemps, tOut);
}

} // namespace pelta::engine
