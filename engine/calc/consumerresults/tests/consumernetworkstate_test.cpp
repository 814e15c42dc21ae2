// The consumer's nodes and branch flows read from a small solved network.

#include "engine/calc/consumerresults/consumernetworkstate.h"
#include "engine/input/heatnetwork.h"
#include "engine/input/nodekey.h"
#include "engine/input/runregistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelta::engine {
namespace {

TEST(ConsumerNetworkState, NodesAndBranchesOfTheSolvedFragment) {
    CHeatNetwork network;
    const std::string supplyKey = formatNodeName("1", "ТП-1", U'П');
    const std::string returnKey = formatNodeName("1", "ТП-1", U'О');
    // These references are used after further nodes are added, so the test relies on the network
    // keeping its nodes in place.
    NetNode& supply = network.FindOrAddNode(supplyKey);
    NetNode& ret = network.FindOrAddNode(returnKey);
    NetNode& atmosphere = network.FindOrAddNode(atmosphereNodeKey());
    supply.headIndex = 3;
    supply.fragmentMark = 0;
    supply.elevation = 10.0;
    supply.consumerMark = 1;
    ret.headIndex = 4;
    ret.fragmentMark = 1;
    ret.elevation = 10.0;
    ret.extFlow = -7.0;
    network.setExtFlow2(ret, 0.5);
    NetBranch* circulation = network.AddBranch(supplyKey, returnKey, false);
    circulation->kind = kBranchRealConsumer;
    circulation->flowIndex = 0;
    NetBranch* supplyDrawOff = network.AddBranch(supplyKey, atmosphereNodeKey(), false);
    supplyDrawOff->kind = kBranchRealConsumer;
    supplyDrawOff->flowIndex = 1;
    NetBranch* returnDrawOff = network.AddBranch(returnKey, atmosphereNodeKey(), false);
    returnDrawOff->kind = kBranchGeneralConsumer; // another kind: not this consumer's
    returnDrawOff->flowIndex = 2;

    // The three branch flows come first and the two heads after them, so flowIndex 0 to 2 and
    // headIndex 3 and 4 address one vector, while fragmentMark addresses the temperatures. The
    // supply node thus reads head 60 and 95 °C, the return node head 40 and 52 °C.
    const std::vector<double> unknowns = {-7.75, 2.0, 0.5, 60.0, 40.0};
    const std::vector<double> temperatures = {95.0, 52.0};
    ConsumerResultInputs inputs;
    inputs.consumer.kod = "1";
    inputs.consumer.uzel = "ТП-1";
    readConsumerNetworkState(inputs, network, &atmosphere, {unknowns, temperatures, 3});
    ASSERT_TRUE(inputs.supply && inputs.ret);
    EXPECT_EQ(inputs.supply->head, 60.0);
    EXPECT_EQ(inputs.ret->head, 40.0);
    EXPECT_EQ(inputs.supply->temperature, 95.0);
    EXPECT_EQ(inputs.ret->temperature, 52.0);
    EXPECT_TRUE(inputs.supply->hasHeadUnknown);
    EXPECT_EQ(inputs.circulationFlow, -7.75);
    EXPECT_EQ(inputs.supplyDrawOffFlow, 2.0);
    EXPECT_FALSE(inputs.returnDrawOffFlow);
    // The return node's two external flows combine: 7.0 in magnitude plus 0.5.
    EXPECT_EQ(inputs.returnNodeFlow, 7.5);
    EXPECT_TRUE(inputs.linked);

    // The same inputs are read again for a uzel without nodes. What the first call filled must be
    // cleared, or one consumer's flows would pass to the next.
    inputs.consumer.uzel = "ТП-2";
    readConsumerNetworkState(inputs, network, &atmosphere, {unknowns, temperatures, 3});
    EXPECT_FALSE(inputs.supply);
    EXPECT_FALSE(inputs.circulationFlow);
    EXPECT_FALSE(inputs.linked);
}

// Nodes are added out of key order, and B with both of its pipes, so the result shows the sorting,
// a single entry per consumer and the real kind ahead of the general one.
TEST(ConsumerNetworkState, FragmentConsumersRealFirstInKeyOrder) {
    CHeatNetwork network;
    auto add = [&](const char* uzel, char32_t pipe, int kind, int record, int mark) -> NetNode& {
        NetNode& node = network.FindOrAddNode(formatNodeName("1", uzel, pipe));
        node.kind = kind;
        node.recordNumber = record;
        node.fragmentMark = mark;
        return node;
    };
    add("D", U'П', kNodeRealConsumer, 9, 0);
    add("B", U'О', kNodeRealConsumer, 7, 0);
    // The mark of -1 keeps A out of the list, though its key would sort first, and its
    // resultWritten stays 0.
    NetNode& outside = add("A", U'П', kNodeRealConsumer, 5, -1);
    add("C", U'П', kNodeGeneralConsumer, 3, 1);
    add("B", U'П', kNodeRealConsumer, 7, 2);
    std::vector<std::pair<ConsumerKind, int>> found;
    for (const FragmentConsumer& consumer : fragmentConsumers(network)) {
        found.emplace_back(consumer.kind, consumer.recordNumber);
        EXPECT_EQ(consumer.supply->resultWritten, 1);
    }
    // B gives 7 and D gives 9; C, whose key lies between them, comes last because it is general.
    const std::vector<std::pair<ConsumerKind, int>> expected = {
        {ConsumerKind::Real, 7}, {ConsumerKind::Real, 9}, {ConsumerKind::General, 3}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(outside.resultWritten, 0);
}

} // namespace
} // namespace pelta::engine
