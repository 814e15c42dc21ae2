#pragma once
// The registries of one engine run (the run's context holds them): the run's network and its atmosphere
// node, the sub-networks of element schemes, the equipment structure graphs,
// the node-pipe counts of connection nodes and the consumer keys, with the
// parent-key tests the readers and linkers ask.

#include "engine/input/flatkeyindex.h"
#include "engine/input/heatnetwork.h"
#include "platform/text/texthash.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelta::engine {

// Element tables in the order the sub-network step walks them.
extern const std::array<const char*, 17> kTwoNodeElementTables;
extern const std::array<const char*, 12> kOneNodeElementTables;

// formatNodeName("atm", "atmosphere", "*").
std::string atmosphereNodeKey();

class RunRegistry {
public:
    RunRegistry();
    RunRegistry(const RunRegistry&) = delete;
    RunRegistry& operator=(const RunRegistry&) = delete;
    ~RunRegistry();

    // In the 1251 order of the keys (NodeKeyLess is that order, found faster).
    using NetworkMap = std::map<std::string, std::unique_ptr<CHeatNetwork>, NodeKeyLess>;

    // The run's network (not owned) and its atmosphere node (null until created).
    CHeatNetwork* network = nullptr;
    NetNode* atmosphereNode = nullptr;

    // Sub-network of a parent element's scheme, created empty on first use.
    CHeatNetwork& subNetwork(const std::string& parentKey);
    CHeatNetwork* findSubNetwork(std::string_view parentKey) const;
    // Structure graph of a scheme number, created empty on first use.
    CHeatNetwork& structureGraph(const std::string& schemeNumber);
    CHeatNetwork* findNetworkByName(std::string_view schemeNumber) const;

    // Connection-node rows counted per owner key (pipe character as stored).
    void countNodePipe(const std::string& ownerKey) { ++nodePipes_[ownerKey]; }
    void clearModelRegistries();

    // Consumer keys (node key with a blank pipe, or parent-element key), as
    // registered by the consumer loader.
    void registerRealConsumer(std::string_view key) { registerConsumer(key, kRealConsumerKey); }
    void registerGeneralConsumer(std::string_view key) { registerConsumer(key, kGeneralConsumerKey); }

    // What a key was registered as: kRealConsumerKey, kGeneralConsumerKey,
    // both or neither (0). A key that is empty or all blanks gives 0.
    static constexpr unsigned kRealConsumerKey = 1;
    static constexpr unsigned kGeneralConsumerKey = 2;
    unsigned consumerKindsOf(std::string_view key) const;
    bool isRealConsumerKey(std::string_view key) const {
        return (consumerKindsOf(key) & kRealConsumerKey) != 0;
    }
    bool isGeneralConsumerKey(std::string_view key) const {
        return (consumerKindsOf(key) & kGeneralConsumerKey) != 0;
    }
    bool isConsumerKey(std::string_view key) const { return consumerKindsOf(key) != 0; }
    // Consumer mark of the supply node of the real consumer with that key.
    int consumerMarkOfParent(std::string_view key) const;
    bool nodeOnSupplyPipe(std::string_view key) const;
    bool nodeOnReturnPipe(std::string_view key) const;

    // Element code of the branch joining the same two nodes in the structure
    // graph of that scheme number, -1 when none.
    int branchKindByName(std::string_view schemeNumber, BranchLink link) const;

    // FindOrAddNode on the run's network, then the kind.
    NetNode& addNodeOfKind(int kind, const std::string& key);

private:
    const int* nodePipeCount(std::string_view key) const;
    void registerConsumer(std::string_view key, unsigned kind);

    // The sub-networks, one per real consumer with a scheme: tens of
    // thousands, most of two nodes and a branch. They are made in place in
    // blocks that never move, found through a flat index keyed by the
    // parent key; their key texts and the parent keys share one store.
    struct SubNetworkBlock;
    void clearSubNetworks();
    NodeKeyTexts subNetworkKeys_;
    NodeKeyTable<CHeatNetwork*> subNetworkIndex_;
    std::vector<std::unique_ptr<SubNetworkBlock>> subNetworkBlocks_;
    std::size_t subNetworkCount_ = 0;
    NetworkMap structureGraphs_;
    // Asked for every node a writer or the load meets: looked up by hash.
    std::unordered_map<std::string, int, text::TextHash, std::equal_to<>> nodePipes_;
    // The consumer keys: their text, and what each was registered as.
    NodeKeyTexts consumerKeyTexts_;
    FlatKeyIndex<std::uint8_t> consumerKinds_;
};

} // namespace pelta::engine
