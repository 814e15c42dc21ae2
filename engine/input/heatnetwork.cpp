/*
 * Keeps a heat network as a graph: nodes found by text key, and branches threaded into a linked
 * list at both of their ends. Both nodes must exist before AddBranch can join them; searches and
 * markFragment then walk those lists. Key order, prefix and hash all work on decoded characters,
 * and orderedNodes() keeps a sorted view, rebuilt when stale, for the look-ups near a known node.
 * Marks left on nodes and branches by a walk stay until ResetMarks or ResetMarksOf puts them back.
 */
#include "engine/input/heatnetwork.h"

#include "engine/input/nodekey.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

namespace pelta::engine {

namespace {

// Records in branch block b, after the one held in the network: 2, 4, 8,
// ... up to 4096. Most sub-networks (a consumer's scheme) hold a single
// branch; tens of thousands of them, each with room for eight, would cost
// tens of megabytes.
std::size_t branchBlockSize(std::size_t b) {
    // Block 0 gets 1 << 1 = 2 records, block 11 is the first with 4096, and the cap holds for all
    // later ones. No block stores its size: AddBranch and ResetMarks both derive it from the index
    // here, so they must agree.
    constexpr std::size_t kLargestBlockShift = 12; // 4096 records
    return std::size_t{1} << std::min(b + 1, kLargestBlockShift);
}

// Length of the common prefix of a and b, both at least `common` bytes long.
// Keys share long prefixes (object code, padding, node name): eight bytes at
// a time, the first differing byte found from the lowest differing bit.
std::size_t commonPrefix(const char* a, const char* b, std::size_t common) {
    std::size_t i = 0;
    // Only on a little-endian machine is the lowest differing bit in the first differing byte;
    // elsewhere the byte loop below does all the work.
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= common; i += 8) {
            std::uint64_t wordA;
            std::uint64_t wordB;
            std::memcpy(&wordA, a + i, 8);
            std::memcpy(&wordB, b + i, 8);
            // Words that first differ in their third byte have the lowest set bit of the XOR
            // between 16 and 23, and dividing by 8 gives 2.
            if (wordA != wordB)
                return i + static_cast<std::size_t>(std::countr_zero(wordA ^ wordB)) / 8;
        }
    }
    while (i < common && a[i] == b[i])
        ++i;
    return i;
}

// The UTF-8 bytes of `c` in `out`; their number.
std::size_t encodeUtf8(char32_t c, char* out) {
    // `out` needs room for four bytes. П (U+041F) takes the two-byte form: 0xC0 | 0x10 = D0, then
    // 0x80 | 0x1F = 9F.
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// The character at `at`, moving `at` past it, when UTF-8 writes it with the
// same bytes; nullopt (and `at` unmoved) for broken or overlong bytes.
std::optional<char32_t> wellFormedCharAt(std::string_view key, std::size_t& at) {
    // A lead byte C2..DF and a continuation byte (Cyrillic letters): always
    // the bytes UTF-8 writes for their character.
    const auto lead = static_cast<unsigned char>(key[at]);
    // C0 and C1 are left out because they could only begin an overlong form of an ASCII character;
    // those go to the full check below. The size test keeps a key cut off after its lead byte from
    // being read past its end.
    if (lead >= 0xC2 && lead <= 0xDF && at + 1 < key.size()) {
        const auto second = static_cast<unsigned char>(key[at + 1]);
        if ((second & 0xC0) == 0x80) {
            at += 2;
            return static_cast<char32_t>(((lead & 0x1Fu) << 6) | (second & 0x3Fu));
        }
    }
    // Decodes with a copy of the position, encodes the result again and compares the bytes.
    // Lengths are compared first, so memcmp never reads beyond what was decoded.
    std::size_t next = at;
    const char32_t c = text::decodeUtf8(key, next);
    char buffer[4];
    const std::size_t length = encodeUtf8(c, buffer);
    if (length != next - at || std::memcmp(buffer, key.data() + at, length) != 0)
        return std::nullopt;
    at = next;
    return c;
}

} // namespace

// Keys that decode to the same characters get the same hash, even when one is written with broken
// or overlong bytes, because the hash is taken of the text as UTF-8 would write it. A well-formed
// key is hashed in place, without a copy.
std::uint32_t nodeKeyHash(std::string_view key) {
    const auto hashOf = [](std::string_view text) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
    };
    // Up to the first character not written as UTF-8 writes it: for
    // well-formed text, the whole text.
    std::size_t at = 0;
    while (at < key.size()) {
        if (static_cast<unsigned char>(key[at]) < 0x80) {
            ++at;
            continue;
        }
        if (!wellFormedCharAt(key, at))
            break;
    }
    if (at == key.size())
        return hashOf(key);
    // The well-formed start is copied as it stands; from the first bad character on, each one is
    // decoded and written anew.
    std::string written(key.substr(0, at));
    while (at < key.size())
        text::appendUtf8(written, text::decodeUtf8(key, at));
    return hashOf(written);
}

// Packs the 1251 ranks of the first 16 characters into two words, so that comparing the words as
// numbers orders keys as their characters would. A shorter key leaves zero bytes at the end. A
// badly written character or a rank above 0xFF gives a default result instead of one built with
// `true`. Equal prefixes decide nothing about what follows the 16th character.
NodeKeyPrefix nodeKeyPrefix(std::string_view key) {
    std::uint64_t words[2] = {0, 0};
    std::size_t at = 0;
    for (unsigned i = 0; i < 16 && at < key.size(); ++i) {
        unsigned rank = static_cast<unsigned char>(key[at]);
        if (rank < 0x80) {
            ++at;
        } else {
            const std::optional<char32_t> c = wellFormedCharAt(key, at);
            if (!c)
                return {};
            rank = text::cp1251Rank(*c);
        }
        if (rank > 0xFF)
            return {};
        // The first character goes to the highest byte: i = 0 shifts by 56, i = 7 by 0, and i = 8
        // starts the second word at 56 again. "AB" gives 0x4142000000000000.
        words[i / 8] |= std::uint64_t{rank} << (8 * (7 - i % 8));
    }
    return {words[0], words[1], true};
}

// Equality is taken from the order itself, so it cannot disagree with a container sorted by
// NodeKeyLess, also where different bytes compare alike.
bool sameNodeKey(std::string_view a, std::string_view b) {
    const NodeKeyLess less;
    return !less(a, b) && !less(b, a);
}

// Orders keys by the 1251 rank of their characters. The first differing byte settles most of the
// common cases without decoding; each shortcut must give the same answer as the full comparison at
// the end, or sorted containers and binary searches would break.
bool NodeKeyLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = commonPrefix(a.data(), b.data(), common);
    // One key begins with the other, so the shorter comes first; equal keys give false, as a
    // strict order requires.
    if (i == common)
        return a.size() < b.size();
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca < 0x80 && cb < 0x80)
        return ca < cb;
    const bool continuationA = (ca & 0xC0) == 0x80;
    const bool continuationB = (cb & 0xC0) == 0x80;
    // A character starts at i in both texts: an ASCII one ranks below any other.
    if (!continuationA && !continuationB && (ca < 0x80 || cb < 0x80))
        return ca < cb;
    // The second bytes of two letters А..п (lead 0xD0) or р..я (lead 0xD1):
    // their 1251 codes run in the same order as these bytes.
    if (continuationA && continuationB && i > 0) {
        // П (D0 9F) and Р (D0 A0) are decided by 9F < A0. The bounds keep out Ё (D0 81) and ё (D1
        // 91), which 1251 places apart from the alphabet, at A8 and B8.
        const auto lead = static_cast<unsigned char>(a[i - 1]);
        if ((lead == 0xD0 && ca >= 0x90 && cb >= 0x90) || (lead == 0xD1 && ca <= 0x8F && cb <= 0x8F))
            return ca < cb;
    }
    // Back up to the start of the character both texts share up to here.
    while (i > 0 && ((static_cast<unsigned char>(a[i]) & 0xC0) == 0x80 ||
                     (static_cast<unsigned char>(b[i]) & 0xC0) == 0x80))
        --i;
    // Two different characters differ in their 1251 rank, so the first pair
    // decides; the full comparison only where both decode alike (bad UTF-8).
    std::size_t atA = i, atB = i;
    const unsigned rankA = text::cp1251Rank(text::decodeUtf8(a, atA));
    const unsigned rankB = text::cp1251Rank(text::decodeUtf8(b, atB));
    if (rankA != rankB)
        return rankA < rankB;
    // Everything before i is the same in both keys, so the comparison can start there.
    return text::compareCp1251(a.substr(i), b.substr(i)) < 0;
}

std::string NetNode::DisplayName(const NetNode& node) {
    return nodeKeyDisplayName(node.Key());
}

// Looks through the branches at the radiators' first end for a connected elevator whose second end
// is that node. Direction matters: an elevator that merely starts there does not count. Gives the
// first match in the list, or null, also when `radiators` is of another kind.
const NetBranch* elevatorFeeding(const NetBranch& radiators) {
    if (radiators.kind != kBranchRadiators || radiators.end1 == nullptr)
        return nullptr;
    for (BranchLink link = radiators.end1->incident; link; link = link.next()) {
        const NetBranch* b = link.branch();
        if (b->kind == kBranchElevator && !b->disconnected && b->end2 == radiators.end1)
            return b;
    }
    return nullptr;
}

// The same relation seen from the elevator: a connected radiator branch must begin where the
// elevator ends.
bool feedsRadiators(const NetBranch& elevator) {
    if (elevator.kind != kBranchElevator || elevator.end2 == nullptr)
        return false;
    for (BranchLink link = elevator.end2->incident; link; link = link.next()) {
        const NetBranch* b = link.branch();
        if (b->kind == kBranchRadiators && !b->disconnected && b->end1 == elevator.end2)
            return true;
    }
    return false;
}

// The name starts at the link's own end, so the same branch reached from its other node reads the
// other way round. The link must be set and its branch must have both ends.
std::string branchDisplayName(BranchLink link) {
    return NetNode::DisplayName(*link.ownEnd()) + " - " + NetNode::DisplayName(*link.otherEnd());
}

CHeatNetwork::CHeatNetwork() {
    // This creates the rare record at once: keys_ must point to a store before the first node is
    // added.
    keys_ = &rare().ownKeys;
}

CHeatNetwork::~CHeatNetwork() {
    ClearBranches();
}

// Creates the record on first use. AddBranch and ClearBranches test rare_ directly instead, so
// that looking for free records does not create one.
CHeatNetwork::Rare& CHeatNetwork::rare() {
    if (!rare_)
        rare_ = std::make_unique<Rare>();
    return *rare_;
}

// Copies the key to the end of the current block. The returned view stays valid until clear() or
// the end of the store: blocks are neither moved nor freed one by one, and growing blocks_ moves
// just their pointers.
std::string_view NodeKeyTexts::store(std::string_view key) {
    constexpr std::size_t kFirstBlockSize = 256;
    constexpr std::size_t kLargestBlockSize = 64 * 1024;
    if (key.empty())
        return {};
    if (key.size() > free_) {
        // Sizes run 256, 512, ... and reach 64 KB with the ninth block. A longer key gets a block
        // of exactly its own size, without changing the progression. What was left of the previous
        // block stays unused.
        blockSize_ = blocks_.empty() ? kFirstBlockSize : std::min(2 * blockSize_, kLargestBlockSize);
        const std::size_t size = std::max(blockSize_, key.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        end_ = blocks_.back().get();
        free_ = size;
    }
    char* at = end_;
    std::memcpy(at, key.data(), key.size());
    end_ += key.size();
    free_ -= key.size();
    return {at, key.size()};
}

// All views handed out by store() are dead after this, so whatever refers to them has to be
// emptied first.
void NodeKeyTexts::clear() {
    blocks_.clear();
    blockSize_ = 0;
    free_ = 0;
    end_ = nullptr;
}

NetNode& CHeatNetwork::FindOrAddNode(std::string_view key) {
    const auto [entry, added] = nodes_.findOrAdd(key, [this](std::string_view k) { return keys_->store(k); });
    NetNode& node = entry->second;
    if (added) {
        // Raised for each new node, since its place in the key order shifts the ranks of those
        // after it.
        orderedNodesStale_ = true;
        // The node points into its own map entry, and branches hold plain pointers to nodes, so
        // entries must keep their address while the network is in use.
        node.key = &entry->first;
        node.pipe = pipeOfKey(entry->first);
        node.number = nodeCounter_++;
    }
    return node;
}

// Gives the node's side record, made on first request; a negative sideIndex means there is none
// yet. The deque appends without moving its elements, so references given out earlier stay valid.
NodeSide& CHeatNetwork::editSide(NetNode& node) {
    if (node.sideIndex >= 0)
        return (*sides_)[static_cast<std::size_t>(node.sideIndex)];
    if (!sides_)
        sides_ = std::make_unique<std::deque<NodeSide>>();
    node.sideIndex = static_cast<int>(sides_->size());
    return sides_->emplace_back();
}

NetNode* CHeatNetwork::FindNode(std::string_view key) {
    return nodes_.find(key);
}

// Finds a key expected close to `near` in the key order, in steps that grow with the distance
// instead of with the size of the network. When the rank of `near` does not lead back to it in the
// list, the ordinary look-up answers.
NetNode* CHeatNetwork::FindNodeNear(std::string_view key, const NetNode& near) {
    // Has to come before orderRank is read, because a rebuild writes new ranks.
    const std::vector<NetNode*>& ordered = orderedNodes();
    const auto at = static_cast<std::size_t>(near.orderRank);
    if (near.orderRank < 0 || at >= ordered.size() || ordered[at] != &near)
        return FindNode(key);
    const NodeKeyLess less;
    const auto before = [&](const NetNode* node, std::string_view k) { return less(node->Key(), k); };
    // Gallop away from `near` to a stretch [first, last) that holds the first
    // node not before the key, then search the stretch.
    const std::size_t size = ordered.size();
    std::size_t first = 0, last = 0;
    if (before(ordered[at], key)) {
        // From rank 10 to a key at rank 20, `high` probes 11, 13, 16 and 21. The last is no longer
        // before the key, so the stretch is [17, 22).
        std::size_t low = at + 1; // every node before `low` is before the key
        std::size_t high = low;
        for (std::size_t step = 1; high < size && before(ordered[high], key); step *= 2) {
            low = high + 1;
            high = low + step;
        }
        first = low;
        // `high` may itself be the node sought, hence + 1, and it may have jumped past the end of
        // the list, hence the cap.
        last = std::min(high + 1, size);
    } else {
        // From rank 20 back to a key at rank 10, `high` falls to 19, 17 and 13; the probe at 5 is
        // before the key, so the stretch is [6, 14). If a step would pass the front, `low` stays
        // 0.
        std::size_t high = at; // not before the key
        std::size_t low = 0;
        for (std::size_t step = 1; step <= high; step *= 2) {
            if (before(ordered[high - step], key)) {
                low = high - step + 1;
                break;
            }
            high -= step;
        }
        first = low;
        last = high + 1;
    }
    const auto found = std::lower_bound(ordered.begin() + static_cast<std::ptrdiff_t>(first),
                                        ordered.begin() + static_cast<std::ptrdiff_t>(last), key, before);
    // The search gives the first node not before the key; it is a match only if the key is not
    // before that node either.
    if (found == ordered.begin() + static_cast<std::ptrdiff_t>(last) || less(key, (*found)->Key()))
        return nullptr;
    return *found;
}

NetNode* CHeatNetwork::FindTwinNode(const NetNode& node) {
    // П is paired with О; a node with any other pipe is paired with П. The result is null when the
    // network has no such node.
    const char32_t twin = node.pipe == U'П' ? U'О' : U'П';
    return FindNode(keyWithPipe(node.Key(), twin));
}

namespace {

// Whether `candidate` is `key` with its last character replaced by `pipe`.
bool isTwinKey(std::string_view key, const NetNode& candidate, char32_t pipe) {
    if (candidate.pipe != pipe)
        return false;
    std::string_view other = candidate.Key();
    // Steps back over continuation bytes, then over the lead byte: for a key ending in П (D0 9F),
    // `start` ends two bytes before the end.
    std::size_t start = key.size();
    while (start > 0 && (static_cast<unsigned char>(key[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0)
        --start; // the lead byte of the last character
    std::size_t otherStart = other.size();
    while (otherStart > 0 && (static_cast<unsigned char>(other[otherStart - 1]) & 0xC0) == 0x80)
        --otherStart;
    if (otherStart > 0)
        --otherStart;
    // Compares bytes, not ranks. Keys that are alike but written differently fail here and are
    // left to the full look-up of the caller.
    return start == otherStart && key.compare(0, start, other, 0, start) == 0;
}

} // namespace

NetNode* CHeatNetwork::FindTwinNode(NodeMap::iterator entry) {
    return FindTwinNodeNear(entry->second, entry.place());
}

// О comes directly before П in the key order, so twins usually stand side by side and checking one
// neighbour saves a look-up. A longer key beginning with the О key can stand between them, which
// is why a miss still ends in FindTwinNode. `position` is a hint, checked against the list before
// use.
NetNode* CHeatNetwork::FindTwinNodeNear(const NetNode& node, std::size_t position) {
    const std::vector<NetNode*>& ordered = orderedNodes();
    if (position >= ordered.size() || ordered[position] != &node)
        return FindTwinNode(node);
    if (node.pipe == U'П' && position > 0) {
        if (isTwinKey(node.Key(), *ordered[position - 1], U'О'))
            return ordered[position - 1];
    } else if (node.pipe == U'О') {
        if (position + 1 < ordered.size() && isTwinKey(node.Key(), *ordered[position + 1], U'П'))
            return ordered[position + 1];
    }
    return FindTwinNode(node);
}

// Rebuilds the sorted list and the ranks of the nodes together, so a rank is the node's index as
// of the last rebuild. The reference shows new contents after a later rebuild; do not keep
// positions across FindOrAddNode.
const std::vector<NetNode*>& CHeatNetwork::orderedNodes() {
    if (orderedNodesStale_ || orderedNodes_.size() != nodes_.size()) {
        orderedNodes_.clear();
        orderedNodes_.reserve(nodes_.size());
        for (auto& entry : nodes_) {
            entry.second.orderRank = static_cast<int>(orderedNodes_.size());
            orderedNodes_.push_back(&entry.second);
        }
        orderedNodesStale_ = false;
    }
    return orderedNodes_;
}

// A deep copy, so that both objects own their records. bits_ is 0 for none, a plain pointer to
// figures, or a pointer to a control record with its lowest bit set; that record may own figures
// too.
BranchSides::BranchSides(const BranchSides& other) {
    if (other.holdsControl()) {
        auto side = std::make_unique<ControlSide>();
        side->control = other.controlSide()->control;
        if (const BranchFigures* f = other.controlSide()->figures.get())
            side->figures = std::make_unique<BranchFigures>(*f);
        // The pointer is released after all allocations are done, so an exception on the way frees
        // the new record. The tag needs the lowest bit of the address to be 0.
        bits_ = reinterpret_cast<std::uintptr_t>(side.release()) | 1;
    } else if (other.bits_ != 0) {
        bits_ = reinterpret_cast<std::uintptr_t>(new BranchFigures(*other.figuresOrNull()));
    }
}

// With bits_ at 0 this deletes a null pointer, which does nothing, so a repeated call does no
// harm.
void BranchSides::release() noexcept {
    if (holdsControl())
        delete controlSide();
    else
        delete reinterpret_cast<BranchFigures*>(bits_);
    bits_ = 0;
}

// Makes blank figures on first request, under the control record if there is one, otherwise
// directly in bits_.
BranchFigures& BranchSides::editFigures() {
    if (holdsControl()) {
        std::unique_ptr<BranchFigures>& figures = controlSide()->figures;
        if (!figures)
            figures = std::make_unique<BranchFigures>();
        return *figures;
    }
    if (bits_ == 0)
        bits_ = reinterpret_cast<std::uintptr_t>(new BranchFigures());
    return *reinterpret_cast<BranchFigures*>(bits_);
}

BranchControl& BranchSides::editControl() {
    if (!holdsControl()) {
        // Figures already held move under the control record without moving.
        auto side = std::make_unique<ControlSide>();
        // With no figures yet bits_ is 0 and this stores null; editFigures fills it in later.
        side->figures.reset(reinterpret_cast<BranchFigures*>(bits_));
        bits_ = reinterpret_cast<std::uintptr_t>(side.release()) | 1;
    }
    return controlSide()->control;
}

// Joins two nodes already in the network; null when either is missing or both are the same.
// Without `force`, a branch that already joins them, in either direction, is returned instead of a
// new one. With it, parallel branches can arise.
NetBranch* CHeatNetwork::AddBranch(std::string_view firstKey, std::string_view secondKey, bool force) {
    NetNode* a = FindNode(firstKey);
    NetNode* b = FindNode(secondKey);
    if (a == nullptr || b == nullptr || a == b)
        return nullptr;
    if (!force) {
        for (BranchLink l = a->incident; l; l = l.next()) {
            if (l.otherEnd() == b)
                return l.branch();
        }
    }
    NetBranch* branch;
    // Freed records are reused first, then the one inside the network, then the blocks. Records
    // never move, so pointers to branches stay valid as the network grows.
    if (rare_ && !rare_->freeBranches.empty()) {
        branch = rare_->freeBranches.back();
        rare_->freeBranches.pop_back();
        *branch = NetBranch{};
    } else if (!firstBranchUsed_) {
        branch = &firstBranch_;
        firstBranchUsed_ = true;
    } else {
        // With blocks of 2 and 4 and lastBlockUsed_ at 4, the last is full and a block of 8 is
        // added.
        if (branchBlocks_.empty() || lastBlockUsed_ == branchBlockSize(branchBlocks_.size() - 1)) {
            branchBlocks_.push_back(std::make_unique<NetBranch[]>(branchBlockSize(branchBlocks_.size())));
            lastBlockUsed_ = 0;
        }
        branch = &branchBlocks_.back()[lastBlockUsed_++];
    }
    branch->end1 = a;
    branch->end2 = b;
    // The new branch goes to the front of both lists, so the old heads must be saved before they
    // are overwritten. The flag in a link tells which end's list it belongs to, and thereby which
    // of the two next fields continues it. Searches meet the latest branch first.
    branch->nextAtEnd1 = a->incident;
    branch->nextAtEnd2 = b->incident;
    a->incident = BranchLink(branch, false);
    b->incident = BranchLink(branch, true);
    ++liveBranches_;
    return branch;
}

namespace {

// Takes `branch` out of `node`'s list.
void unlinkFrom(NetNode* node, NetBranch* branch) {
    // `slot` is the link that leads to the current branch, in the node or in the branch before, so
    // removing the head needs no special case.
    BranchLink* slot = &node->incident;
    while (*slot) {
        BranchLink l = *slot;
        if (l.branch() == branch) {
            *slot = l.next();
            return;
        }
        slot = l.atSecondEnd() ? &l.branch()->nextAtEnd2 : &l.branch()->nextAtEnd1;
    }
}

} // namespace

void CHeatNetwork::RemoveBranch(BranchLink link) {
    if (!link)
        return;
    NetBranch* branch = link.branch();
    // AddBranch never joins a node to itself, so equal ends mean a blank record. This keeps a
    // record already freed from entering the free list twice.
    if (branch->end1 == branch->end2)
        return;
    // Both lists must be mended before the record is blanked, since its ends and next links are
    // read here.
    unlinkFrom(branch->end1, branch);
    unlinkFrom(branch->end2, branch);
    *branch = NetBranch{};
    // The record keeps its place in memory, and the next AddBranch that needs one takes the record
    // freed last.
    rare().freeBranches.push_back(branch);
    --liveBranches_;
}

// The link returned is seen from `a`. Among parallel branches the first in its list is given,
// whatever its kind or state.
BranchLink CHeatNetwork::FindBranchBetween(const NetNode* a, const NetNode* b) {
    if (a == nullptr || b == nullptr || !a->incident || !b->incident)
        return {};
    for (BranchLink l = a->incident; l; l = l.next())
        if (l.otherEnd() == b)
            return l;
    return {};
}

BranchLink CHeatNetwork::FindBranchOfKind(const NetNode* a, const NetNode* b, int kind) {
    if (a == nullptr || b == nullptr || !a->incident || !b->incident)
        return {};
    for (BranchLink l = a->incident; l; l = l.next())
        if (l.otherEnd() == b && l.branch()->kind == kind)
            return l;
    return {};
}

// Passes over branches whose element code is -1, so a numbered branch is found even behind an
// unnumbered parallel one.
BranchLink CHeatNetwork::FindNumberedBranchBetween(const NetNode* a, const NetNode* b) {
    if (a == nullptr || b == nullptr || !a->incident || !b->incident)
        return {};
    for (BranchLink l = a->incident; l; l = l.next())
        if (l.otherEnd() == b && l.branch()->elementCode() != -1)
            return l;
    return {};
}

// Finds the number of the matching branch in `graph`: the end keys are split and rebuilt with an
// empty first part, then looked up there. An unset link, a missing node or the lack of a numbered
// branch gives -1.
int CHeatNetwork::BranchNumberBetween(CHeatNetwork& graph, BranchLink link) {
    if (!link)
        return -1;
    const NodeKeyParts first = splitNodeKey(link.branch()->end1->Key());
    const NodeKeyParts second = splitNodeKey(link.branch()->end2->Key());
    NetNode* a = graph.FindNode(formatNodeName("", first.uzel, first.pipe));
    NetNode* b = graph.FindNode(formatNodeName("", second.uzel, second.pipe));
    const BranchLink found = FindNumberedBranchBetween(a, b);
    return found ? found.branch()->elementCode() : -1;
}

// Clears marks on nodes and branches alike; the result tells whether any `visited` was set and
// ignores fragment marks.
bool CHeatNetwork::ResetMarks() {
    bool anyVisited = false;
    // The records front to back in memory: the order does not matter here.
    nodes_.forEachAdded([&](NodeMap::Entry& entry) {
        NetNode& node = entry.second;
        // Written only where set: once per fragment over the whole network,
        // a store to every record would write all of its memory back.
        if (node.fragmentMark != -1)
            node.fragmentMark = -1;
        if (node.visited != 0) {
            anyVisited = true;
            node.visited = 0;
        }
    });
    // Every branch record in place, live, free or not yet used (a blank one):
    // the same flags as over the incident lists, without the pointer chase.
    if (firstBranch_.visited != 0) {
        anyVisited = true;
        firstBranch_.visited = 0;
    }
    for (std::size_t b = 0; b < branchBlocks_.size(); ++b) {
        // AddBranch opens a block only when the last is full, so all but the last are used
        // throughout.
        const std::size_t used = b + 1 == branchBlocks_.size() ? lastBlockUsed_ : branchBlockSize(b);
        NetBranch* block = branchBlocks_[b].get();
        for (std::size_t i = 0; i < used; ++i) {
            if (block[i].visited != 0) {
                anyVisited = true;
                block[i].visited = 0;
            }
        }
    }
    return anyVisited;
}

// The cheaper reset for a known list, such as the one markFragment fills. Branch flags are left
// alone, and so are nodes marked -2 that the walk did not enter, as they are not in that list.
bool CHeatNetwork::ResetMarksOf(const std::vector<NetNode*>& marked) {
    bool anyVisited = false;
    for (NetNode* node : marked) {
        node->fragmentMark = -1;
        if (node->visited != 0) {
            anyVisited = true;
            node->visited = 0;
        }
    }
    return anyVisited;
}

// Empties the network of nodes as well as branches; pointers and links taken from it earlier must
// not be used again. Nodes go before the key texts, which their entries may refer to.
void CHeatNetwork::ClearBranches() {
    firstBranch_ = NetBranch{};
    firstBranchUsed_ = false;
    branchBlocks_.clear();
    lastBlockUsed_ = 0;
    orderedNodes_.clear();
    orderedNodesStale_ = true;
    liveBranches_ = 0;
    fragmentOrder_ = nullptr;
    hub_ = nullptr;
    hubLinks_ = nullptr;
    nodes_.clear();
    if (rare_) {
        rare_->freeBranches.clear();
        // A shared store keeps the texts: other networks may hold some.
        rare_->ownKeys.clear();
    }
}

// Notes the place of each branch in the hub's list, then sorts by address for binary search.
// std::less is used because plain < gives no dependable order for pointers to unrelated objects.
// The hub's list must stay unchanged until order() has run.
HubLinkOrder::HubLinkOrder(const NetNode* hub) {
    if (hub == nullptr)
        return;
    for (BranchLink link = hub->incident; link; link = link.next())
        places_.emplace_back(link.branch(), listLength_++);
    std::sort(places_.begin(), places_.end(),
              [](const auto& a, const auto& b) { return std::less<const NetBranch*>()(a.first, b.first); });
}

// Puts the links in the order of the hub's list and records their places beside them: links at
// places 5 and 2 come out as 2, 5. A foreign link throws before `links` is altered.
void HubLinkOrder::order(FragmentHubLinks& links) const {
    std::vector<std::pair<int, BranchLink>> placed;
    placed.reserve(links.links.size());
    for (const BranchLink link : links.links) {
        const auto at = std::lower_bound(places_.begin(), places_.end(), link.branch(),
                                         [](const auto& entry, const NetBranch* b) {
                                             return std::less<const NetBranch*>()(entry.first, b);
                                         });
        if (at == places_.end() || at->first != link.branch())
            throw std::logic_error("a link of the shared node is not in its list");
        placed.emplace_back(at->second, link);
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    links.links.clear();
    links.places.clear();
    for (const auto& [place, link] : placed) {
        links.links.push_back(link);
        links.places.push_back(place);
    }
    links.listLength = listLength_;
}

// Marks the nodes reachable from `start` over connected branches with their distance in branches,
// `start` being 0. Nodes must be at -1 to be entered; -2 bars the way, except at `start`, whose
// mark is overwritten. When `stop` is marked the walk ends at once, leaving nodes farther on, and
// perhaps some equally far, at -1.
void markFragment(NetNode* start, NetNode* stop, std::vector<NetNode*>* reached,
                  std::vector<BranchLink>* intoUnentered) {
    std::vector<NetNode*> ownQueue;
    // Breadth first: the queue is a list read from the front, never shortened,
    // so in the end it holds every node marked.
    std::vector<NetNode*>& queue = reached != nullptr ? *reached : ownQueue;
    queue.clear();
    if (intoUnentered != nullptr)
        intoUnentered->clear();
    if (start == nullptr)
        return;
    start->fragmentMark = 0;
    queue.push_back(start);
    // Goes by index because push_back may move the queue's storage.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        NetNode* r = queue[head];
        if (r->fragmentMark == -2)
            continue;
        // The nodes a few places on are read soon: fetch their first branch.
        if (head + 4 < queue.size() && queue[head + 4]->incident)
            __builtin_prefetch(queue[head + 4]->incident.branch());
        for (BranchLink l = r->incident; l; l = l.next()) {
            NetNode* s = l.otherEnd();
            // The link is turned round, so its own end is the node not entered. It is recorded for
            // disconnected branches too, and again for each branch that leads there.
            if (s->fragmentMark == -2 && intoUnentered != nullptr)
                intoUnentered->push_back(BranchLink(l.branch(), !l.atSecondEnd()));
            if (s->fragmentMark == -1 && s != start && !l.branch()->disconnected) {
                s->fragmentMark = r->fragmentMark + 1;
                queue.push_back(s);
                if (s == stop)
                    return;
            }
        }
    }
}

} // namespace pelta::engine
