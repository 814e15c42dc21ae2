/*
 * Holds what one run looks up by key: sub-networks, structure graphs, pipe counts and consumer
 * kinds. subNetwork and structureGraph create what they do not find, while the find methods and
 * the questions asked of the registry add nothing. Sub-networks are built by hand in raw blocks,
 * so clearSubNetworks has to destroy them before the blocks go. The supply and return tests depend
 * on the consumer keys as well as the pipe counts, so consumers must be registered before those
 * tests are asked.
 */
#include "engine/input/runregistry.h"

#include "engine/input/nodekey.h"
#include "platform/text/utf8.h"

#include <cstddef>
#include <new>

namespace pelta::engine {

const std::array<const char*, 17> kTwoNodeElementTables = {"Байпас",
                                                           "Диафрагма",
                                                           "Задвижка",
                                                           "Регулирующая арматура",
                                                           "Калориферная установка",
                                                           "Канал",
                                                           "Компенсатор",
                                                           "Насосный агрегат",
                                                           "Обратный клапан",
                                                           "Опора",
                                                           "Радиаторы системы отопления",
                                                           "Расходомер",
                                                           "Регулятор давления",
                                                           "Регулятор расхода",
                                                           "Теплообменник",
                                                           "Участок теплопровода",
                                                           "Элеватор"};

const std::array<const char*, 12> kOneNodeElementTables = {"Источник тепла",
                                                           "Манометр",
                                                           "Насосная станция",
                                                           "Клапан трехходовой",
                                                           "Потребитель обобщенный",
                                                           "Потребитель реальный",
                                                           "Термометр",
                                                           "Узел",
                                                           "Узел подпитки",
                                                           "Водоразборный прибор",
                                                           "Узел присоединения",
                                                           "ЦТП"};

std::string atmosphereNodeKey() {
    return formatNodeName("atm", "atmosphere", U'*');
}

namespace {

bool blankKey(std::string_view key) {
    return text::trimRight(key).empty();
}

} // namespace

// Room for a number of sub-networks, made one by one in place.
struct RunRegistry::SubNetworkBlock {
    // Network number i lies in block i / 256 at place i % 256: number 600 is in block 2, place 88.
    static constexpr std::size_t kNetworks = 256;
    // Raw bytes, so a block is allocated without constructing a network and freed without
    // destroying one.
    alignas(CHeatNetwork) std::byte bytes[kNetworks * sizeof(CHeatNetwork)];
    void* at(std::size_t i) { return bytes + i * sizeof(CHeatNetwork); }
    // Only for a place where a network has already been constructed; launder gives a valid pointer
    // to the object made in the bytes.
    CHeatNetwork& network(std::size_t i) { return *std::launder(static_cast<CHeatNetwork*>(at(i))); }
};

// Defined here, as the destructor is, because the vector of blocks needs SubNetworkBlock complete.
RunRegistry::RunRegistry() = default;

RunRegistry::~RunRegistry() {
    clearSubNetworks();
}

CHeatNetwork& RunRegistry::subNetwork(const std::string& parentKey) {
    // The parent key is copied into the store only when it is new.
    const auto [entry, added] = subNetworkIndex_.findOrAdd(
        parentKey, [this](std::string_view key) { return subNetworkKeys_.store(key); });
    if (added) {
        const std::size_t place = subNetworkCount_ % SubNetworkBlock::kNetworks;
        // Numbers 0, 256, 512 and so on open a new block. Earlier blocks stay where they are, so
        // references handed out hold until the sub-networks are cleared.
        if (place == 0)
            subNetworkBlocks_.push_back(std::make_unique_for_overwrite<SubNetworkBlock>());
        entry->second = new (subNetworkBlocks_.back()->at(place)) CHeatNetwork(subNetworkKeys_);
        ++subNetworkCount_;
    }
    return *entry->second;
}

CHeatNetwork* RunRegistry::findSubNetwork(std::string_view parentKey) const {
    // The index holds pointers, so a hit is a pointer to one.
    CHeatNetwork* const* network = subNetworkIndex_.find(parentKey);
    return network == nullptr ? nullptr : *network;
}

void RunRegistry::clearSubNetworks() {
    // Counts networks, not places, since the last block may be part filled: with 300 networks,
    // block 1 has only places 0 to 43 constructed.
    for (std::size_t i = 0; i < subNetworkCount_; ++i)
        subNetworkBlocks_[i / SubNetworkBlock::kNetworks]
            ->network(i % SubNetworkBlock::kNetworks)
            .~CHeatNetwork();
    subNetworkCount_ = 0;
    subNetworkBlocks_.clear();
    subNetworkIndex_.clear();
}

CHeatNetwork& RunRegistry::structureGraph(const std::string& schemeNumber) {
    // A scheme number not seen before gets a null pointer here, filled just below.
    auto& slot = structureGraphs_[schemeNumber];
    if (!slot)
        slot = std::make_unique<CHeatNetwork>();
    return *slot;
}

CHeatNetwork* RunRegistry::findNetworkByName(std::string_view schemeNumber) const {
    auto it = structureGraphs_.find(schemeNumber);
    return it == structureGraphs_.end() ? nullptr : it->second.get();
}

// The index keeps views of the stored key texts, so the sub-networks and their index go before the
// store. Structure graphs and consumer keys stay.
void RunRegistry::clearModelRegistries() {
    clearSubNetworks();
    subNetworkKeys_.clear();
    nodePipes_.clear();
}

void RunRegistry::registerConsumer(std::string_view key, unsigned kind) {
    // Kinds add up as bits: a key registered as 1 and then as 2 holds 3, and repeating either
    // changes nothing.
    if (std::uint8_t* kinds = consumerKinds_.find(key)) {
        *kinds = static_cast<std::uint8_t>(*kinds | kind);
        return;
    }
    // The store never moves its texts, so the index may keep views of them.
    consumerKinds_.findOrAdd(consumerKeyTexts_.store(key), static_cast<std::uint8_t>(kind));
}

unsigned RunRegistry::consumerKindsOf(std::string_view key) const {
    // Registration accepts blank keys, so they are turned away here.
    if (blankKey(key))
        return 0;
    const std::uint8_t* kinds = consumerKinds_.find(key);
    return kinds != nullptr ? *kinds : 0;
}

// 0 also stands for no network or no supply node, not just for a mark of 0.
int RunRegistry::consumerMarkOfParent(std::string_view key) const {
    if (network == nullptr)
        return 0;
    const NodeKeyParts parts = splitNodeKey(key);
    const NetNode* supply = network->FindNode(formatNodeName(parts.kod, parts.uzel, U'П'));
    return supply == nullptr ? 0 : supply->consumerMark;
}

const int* RunRegistry::nodePipeCount(std::string_view key) const {
    // Counted in characters, as a Cyrillic letter takes two bytes in UTF-8.
    const std::size_t length = text::charLength(key);
    if (length > kNodeKeyLength) {
        const std::string parent = text::cutChars(key, kNodeKeyLength);
        // A longer key whose leading part is a registered consumer has no count, so it is on
        // neither pipe.
        if (isConsumerKey(parent))
            return nullptr;
    }
    auto it = nodePipes_.find(keyWithBlankPipe(key));
    return it == nodePipes_.end() ? nullptr : &it->second;
}

// Any count but 2 means supply, and exactly 2 means return. Without a count both tests are false,
// so one is not the negation of the other.
bool RunRegistry::nodeOnSupplyPipe(std::string_view key) const {
    const int* count = nodePipeCount(key);
    return count != nullptr && *count != 2;
}

bool RunRegistry::nodeOnReturnPipe(std::string_view key) const {
    const int* count = nodePipeCount(key);
    return count != nullptr && *count == 2;
}

int RunRegistry::branchKindByName(std::string_view schemeNumber, BranchLink link) const {
    // Looks the graph up without creating it, so asking about an unknown scheme number leaves no
    // empty graph behind.
    CHeatNetwork* graph = findNetworkByName(schemeNumber);
    return graph == nullptr ? -1 : CHeatNetwork::BranchNumberBetween(*graph, link);
}

// The run's network must be set before this call. A node already there has its kind overwritten.
NetNode& RunRegistry::addNodeOfKind(int kind, const std::string& key) {
    NetNode& node = network->FindOrAddNode(key);
    node.kind = kind;
    return node;
}

} // namespace pelta::engine
