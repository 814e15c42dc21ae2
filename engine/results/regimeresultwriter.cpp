#include "engine/results/regimeresultwriter.h"

#include "engine/input/nodekey.h"
#include "engine/input/runregistry.h"
#include "engine/run/engineexit.h"
#include "engine/run/runcontext.h"
#include "engine/run/workerpool.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/sqltext.h"
#include "platform/text/utf8.h"

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace pelta::engine {

namespace {

// The own part (last 31 characters) and the parent part (the first 31 of a
// longer key; empty otherwise) of a node key.
struct SplitKey {
    NodeKeyParts own;
    NodeKeyParts parent;
    bool hasParent = false;
};

SplitKey splitKey(std::string_view key) {
    SplitKey s;
    const std::size_t length = text::charLength(key);
    s.own = splitNodeKey(key, length);
    if (length > kNodeKeyLength) {
        s.parent = splitNodeKey(key.substr(0, text::byteOffsetOfChar(key, kNodeKeyLength)), kNodeKeyLength);
        s.hasParent = true;
    } else {
        s.parent.pipe = 0; // no parent: its pipe column stays empty
    }
    return s;
}

char32_t charOf(const std::string& text) {
    return firstCharOf(text);
}

// Rows sent to the database per statement.
constexpr std::size_t kRowsPerStatement = 16;

// Kinds of the second pass after the check valves and pipe sections.
constexpr int kSecondPassKinds[] = {
    kBranchPressureRegulator, kBranchFlowRegulator, kBranchDiffPressureRegulator,
    kBranchPumpUnit,          kBranchBypass,        kBranchGateValve,
    kBranchControlValve,      kBranchOrifice,       kBranchHeatExchanger,
    kBranchRadiators,         kBranchElevator,      kBranchAirHeater};

ResultTable tableOfKind(int kind) {
    switch (kind) {
    case kBranchCheckValve:
        return ResultTable::OkOut;
    case kBranchPipeSection:
        return ResultTable::UtOut;
    case kBranchPressureRegulator:
    case kBranchFlowRegulator:
        return ResultTable::RsOut;
    default:
        for (const ElementKindRow& k : elementKindRowOrder())
            if (k.branchKind == kind)
                return k.table;
        return ResultTable::AnyOut;
    }
}

// Ranges of rows a thread computes in one go before the run's thread hands
// them over: the writing thread meanwhile writes the ranges before.
constexpr std::size_t kRangesPerThread = 2;

// The rows of one range of items computed on a worker: recorded on tapes of
// their own through a recording writer per table, their protocol lines and
// their terms of the heat-loss sums kept beside them. An item whose row the
// run's thread writes ends a piece of the range: the pieces and those items
// are handed over in turn.
class RangeRecorder {
public:
    RangeRecorder(RowWriteBehind& behind, std::array<std::unique_ptr<ResultRowWriter>, 32>& tables)
        : behind_(behind), tables_(tables) {
        pieces_.push_back({behind.emptyTape()});
    }

    // The recording writer of `table`, whose writer the run's thread made.
    ResultRowWriter& table(ResultTable table) {
        auto& slot = recorders_[static_cast<std::size_t>(table)];
        if (!slot)
            slot = std::make_unique<ResultRowWriter>(*tables_[static_cast<std::size_t>(table)],
                                                     *pieces_.back().tape, protocol_);
        return *slot;
    }
    std::ostream& protocol() { return protocol_; }
    std::vector<PipeHeatLossTerm>& sumTerms() { return terms_; }
    // Nodes the range's rows name for the run's thread, in their order.
    std::vector<NetNode*>& nodes() { return nodes_; }

    // The row of `item` is the run's thread's to write, after the rows before it.
    void leaveToRunThread(std::size_t item) {
        close(pieces_.back());
        pieces_.back().runThreadItem = item;
        pieces_.push_back({behind_.emptyTape()});
        for (auto& recorder : recorders_)
            if (recorder)
                recorder->recordOn(*pieces_.back().tape);
    }
    // Once the range is recorded.
    void finish() { close(pieces_.back()); }

    // On the run's thread, in the order of the ranges: the protocol lines to
    // `protocol`, the terms to `sums`, the rows to the writing thread, and
    // the rows left to the run's thread from runThreadRow(item).
    template <class RunThreadRow>
    void handOver(std::ostream& protocol, PipeHeatLossSums& sums, const RunThreadRow& runThreadRow) {
        const std::string text = protocol_.str();
        std::size_t textFrom = 0, termFrom = 0;
        for (Piece& piece : pieces_) {
            protocol.write(text.data() + textFrom, static_cast<std::streamsize>(piece.textEnd - textFrom));
            textFrom = piece.textEnd;
            for (; termFrom < piece.termsEnd; ++termFrom)
                sums.add(terms_[termFrom]);
            behind_.sendTape(std::move(piece.tape));
            if (piece.runThreadItem != kNoItem)
                runThreadRow(piece.runThreadItem);
        }
        for (std::size_t t = 0; t < recorders_.size(); ++t)
            if (recorders_[t])
                tables_[t]->countRowsOf(*recorders_[t]);
    }

private:
    static constexpr std::size_t kNoItem = std::numeric_limits<std::size_t>::max();
    struct Piece {
        std::unique_ptr<RowTape> tape;
        std::size_t textEnd = 0;  // of the range's protocol text
        std::size_t termsEnd = 0; // of its terms
        std::size_t runThreadItem = kNoItem;
    };
    void close(Piece& piece) {
        piece.textEnd = static_cast<std::size_t>(protocol_.tellp());
        piece.termsEnd = terms_.size();
    }

    RowWriteBehind& behind_;
    std::array<std::unique_ptr<ResultRowWriter>, 32>& tables_;
    std::array<std::unique_ptr<ResultRowWriter>, 32> recorders_;
    std::vector<Piece> pieces_;
    std::ostringstream protocol_;
    std::vector<PipeHeatLossTerm> terms_;
    std::vector<NetNode*> nodes_;
};

} // namespace

bool RegimeResultWriter::rowsInRanges() const {
    return behind_ != nullptr && run_.workers != nullptr && run_.workers->threads() > 1;
}

template <class Rows, class RunThreadRow, class HandedOver>
void RegimeResultWriter::writeInRanges(std::size_t count, ResultTable rowTable, const Rows& rows,
                                       const RunThreadRow& runThreadRow, const HandedOver& handedOver) {
    // Made here: the workers' recording writers replay through it, and the
    // twin look-ups read the network's node order.
    table(rowTable);
    in_.network->orderedNodes();
    const std::size_t wave = static_cast<std::size_t>(run_.workers->threads()) * kRangesPerThread;
    for (std::size_t first = 0; first < count;) {
        const std::size_t ranges = std::min(wave, (count - first + itemsPerRange_ - 1) / itemsPerRange_);
        std::vector<std::unique_ptr<RangeRecorder>> recorders;
        for (std::size_t r = 0; r < ranges; ++r)
            recorders.push_back(std::make_unique<RangeRecorder>(*behind_, writers_));
        run_.workers->run(static_cast<int>(ranges), [&](int r) {
            const std::size_t begin = first + static_cast<std::size_t>(r) * itemsPerRange_;
            RangeRecorder& recorder = *recorders[static_cast<std::size_t>(r)];
            rows(begin, std::min(count, begin + itemsPerRange_), recorder);
            recorder.finish();
        });
        for (const auto& recorder : recorders) {
            recorder->handOver(run_.console(), sums_, runThreadRow);
            handedOver(recorder->nodes());
        }
        first = std::min(count, first + ranges * itemsPerRange_);
    }
}

RegimeResultWriter::RegimeResultWriter(RunContext& run, dao::Database& db, RegimeWriterInputs inputs)
    : run_(run), db_(db), in_(std::move(inputs)) {
    // With threads to spare the rows are written while the next fragment is computed.
    if (run.workers != nullptr && run.workers->threads() > 1)
        behind_ = std::make_unique<RowWriteBehind>(db);
}

RegimeResultWriter::~RegimeResultWriter() {
    // The writing thread stops before the writers whose rows it replays go,
    // and the prepared inserts go before the transaction rolls back.
    behind_.reset();
    for (auto& w : writers_)
        w.reset();
}

ResultRowWriter& RegimeResultWriter::table(ResultTable table) {
    auto& slot = writers_[static_cast<std::size_t>(table)];
    if (slot)
        return *slot;
    if (!transaction_) {
        // Begun with the first table, so a database that refuses writing is
        // reported with the table it refused.
        try {
            transaction_.emplace(db_);
        } catch (const dao::DaoException& e) {
            throw EngineExit{kResultWriteExitCode, std::string("Ошибка записи таблицы ") +
                                                       resultTableLayout(table).name + ": " + e.what() +
                                                       "\n"};
        }
    }
    slot = std::make_unique<ResultRowWriter>(db_, table, run_.console(), kRowsPerStatement);
    slot->writeBehind(behind_.get());
    return *slot;
}

void RegimeResultWriter::flush() {
    // Each writer's flush waits for the rows written behind.
    for (auto& w : writers_)
        if (w)
            w->flush();
}

void RegimeResultWriter::flushBehind() {
    if (behind_ == nullptr) {
        flush();
        return;
    }
    for (auto& w : writers_)
        if (w)
            behind_->tape().appendFlush(*w);
    behind_->send();
}

void RegimeResultWriter::commit() {
    flush();
    behind_.reset();
    for (auto& w : writers_)
        w.reset();
    if (!transaction_)
        return;
    try {
        transaction_->commit();
    } catch (const dao::DaoException& e) {
        throw EngineExit{kResultWriteExitCode, std::string("Ошибка записи результатов: ") + e.what() + "\n"};
    }
    transaction_.reset();
}

void RegimeResultWriter::writeFragment(const FragmentSolution& solution) {
    sums_ = PipeHeatLossSums{};
    if (solution.x == nullptr)
        return; // no solution: its rows come from writeUnsolved
    const std::vector<NetNode*>& nodes = fragmentNodes(solution);
    writeNodeHeads(nodes, solution.x, solution.temperatures);
    writeMainOut();
    writeSourceTemperatures();

    // One walk over the fragment: every link it visits is marked written, and
    // the branches of each kind are kept in walk order.
    BranchesByKind byKind;
    for (NetNode* node : nodes) {
        if (node->fragmentMark == -1)
            continue;
        forEachFragmentLink(*in_.network, *node, [&](BranchLink link) {
            // A branch into another fragment (at the shared atmosphere node)
            // is that fragment's to write.
            if (link.otherEnd()->fragmentMark == -1)
                return;
            NetBranch* b = link.branch();
            b->resultWritten = 1;
            if (!link.atSecondEnd())
                byKind[b->kind].push_back(b);
        });
    }
    std::vector<int> order = {kBranchCheckValve, kBranchPipeSection, kBranchPressureRegulator,
                              kBranchFlowRegulator};
    for (const ElementKindRow& k : elementKindRowOrder())
        order.push_back(k.branchKind);
    PipeSectionRowInputs pipeInputs;
    pipeInputs.solution = RowSolution{solution.x, solution.solver};
    pipeInputs.temperatures = solution.temperatures;
    pipeInputs.heatLoss = solution.heatLoss;
    pipeInputs.outdoorTemperature = run_.options.outdoorTemperature;
    pipeInputs.summer = run_.options.seasonCode != 0;
    pipeInputs.lookups = in_.lookups;
    pipeInputs.sums = &sums_;
    pipeInputs.workers = run_.workers;
    writeRowsByKind(order, byKind, pipeInputs);
    if (run_.options.drossYes) {
        const auto bypasses = byKind.find(kBranchBypass);
        if (bypasses != byKind.end()) {
            for (NetBranch* b : bypasses->second)
                keepBypassResistance(*b, pipeInputs.solution);
        }
        run_.console() << "Рассчитываются сопротивления потребителей\n";
    }
}

void RegimeResultWriter::writeRowsByKind(const std::vector<int>& order, const BranchesByKind& byKind,
                                         const PipeSectionRowInputs& pipeInputs) {
    for (const int kind : order) {
        const auto it = byKind.find(kind);
        if (it == byKind.end())
            continue;
        const ResultTable rowTable = tableOfKind(kind);
        ResultRowWriter& row = table(rowTable);
        const std::vector<NetBranch*>& branches = it->second;
        if (kind == kBranchPipeSection) {
            writePipeSectionRows(row, branches, pipeInputs);
            continue;
        }
        if (rowsInRanges() && in_.elementRows->readyForConcurrentReads()) {
            writeInRanges(
                branches.size(), rowTable,
                [&](std::size_t first, std::size_t last, RangeRecorder& recorder) {
                    ElementResultRecord record;
                    for (std::size_t i = first; i < last; ++i) {
                        const NetBranch& b = *branches[i];
                        if (in_.elementRows->readElementRow(kind, b.recordNumber, record))
                            writeElementRow(recorder.table(rowTable), *in_.network, record, b,
                                            pipeInputs.solution, recorder.protocol());
                    }
                },
                [](std::size_t) {}, [](const std::vector<NetNode*>&) {});
            continue;
        }
        for (NetBranch* b : branches) {
            if (const ElementResultRecord* record = in_.elementRows->findElementRow(kind, b->recordNumber))
                writeElementRow(row, *in_.network, *record, *b, pipeInputs.solution, run_.console());
        }
    }
}

void RegimeResultWriter::writePipeSectionRows(ResultRowWriter& row, const std::vector<NetBranch*>& sections,
                                              const PipeSectionRowInputs& pipeInputs) {
    const ElementRowSource& elementRows = *in_.elementRows;
    if (!rowsInRanges() || !elementRows.readyForConcurrentReads()) {
        // A section with a row has a diameter: the walks stand in the rows' order.
        sectionWalks_.clear();
        for (NetBranch* b : sections) {
            if (const auto d = elementRows.findElementDiameter(kBranchPipeSection, b->recordNumber))
                sectionWalks_.push_back({b, *d});
        }
        coolingTimes_.take(*in_.network, sectionWalks_, pipeInputs, in_.water);
        std::size_t walk = 0;
        for (NetBranch* b : sections) {
            if (const ElementResultRecord* record =
                    elementRows.findElementRow(kBranchPipeSection, b->recordNumber))
                writePipeSectionRow(row, *in_.network, *record, *b, pipeInputs, in_.water,
                                    coolingTimes_.at(walk++));
        }
        return;
    }
    // Each range takes the cooling times of its own sections, then records
    // their rows; the terms of the sums go with the range.
    writeInRanges(
        sections.size(), ResultTable::UtOut,
        [&](std::size_t first, std::size_t last, RangeRecorder& recorder) {
            std::vector<PipeSectionWalk> walks;
            for (std::size_t i = first; i < last; ++i) {
                if (const auto d =
                        elementRows.findElementDiameter(kBranchPipeSection, sections[i]->recordNumber))
                    walks.push_back({sections[i], *d});
            }
            PipeSectionRowInputs inputs = pipeInputs;
            inputs.workers = nullptr;
            inputs.sums = nullptr;
            inputs.sumTerms = &recorder.sumTerms();
            PipeSectionCoolingTimes times;
            times.take(*in_.network, walks, inputs, in_.water);
            ElementResultRecord record;
            std::size_t walk = 0;
            for (std::size_t i = first; i < last; ++i) {
                const NetBranch& b = *sections[i];
                if (!elementRows.readElementRow(kBranchPipeSection, b.recordNumber, record))
                    continue;
                const double* taken = times.at(walk++);
                if (pipeSectionRowReports(b, inputs, in_.water, taken))
                    recorder.leaveToRunThread(i);
                else
                    writePipeSectionRow(recorder.table(ResultTable::UtOut), *in_.network, record, b, inputs,
                                        in_.water, taken);
            }
        },
        [&](std::size_t i) {
            // Its walk reports: taken again here, in row order.
            const NetBranch& b = *sections[i];
            if (const ElementResultRecord* record =
                    elementRows.findElementRow(kBranchPipeSection, b.recordNumber))
                writePipeSectionRow(row, *in_.network, *record, b, pipeInputs, in_.water);
        },
        [](const std::vector<NetNode*>&) {});
}

const std::vector<NetNode*>& RegimeResultWriter::fragmentNodes(const FragmentSolution& solution) const {
    // A large network has many fragments: walking every node for each would
    // cost the nodes times the fragments.
    return solution.solver != nullptr ? solution.solver->fragmentNodes() : in_.network->orderedNodes();
}

bool RegimeResultWriter::writeNodeHeadRows(ResultRowWriter& us, NetNode& node, const double* x,
                                           const double* temperatures, NetNode*& reference) const {
    using U = UsOutTable;
    CHeatNetwork& network = *in_.network;
    const RunRegistry* registry = in_.registry;
    const SplitKey key = splitKey(node.Key());
    const NodeKeyParts& own = key.own;
    const NodeKeyParts& parent = key.parent;
    reference = key.hasParent ? network.FindNode(formatNodeName(parent.kod, parent.uzel, own.pipe)) : nullptr;
    const double ground = reference != nullptr ? reference->elevation : node.elevation;
    const double head = x[node.headIndex];
    const double pih = head - ground;
    const double t = temperatures != nullptr ? temperatures[node.headIndex] : 0.0;
    auto headRow = [&](KeySet set, const std::string& kod, const std::string& uzel, char32_t pipe,
                       const NodeKeyParts* parentKey) {
        us.begin(node);
        us.setKey(set, kod, uzel, pipe);
        if (parentKey != nullptr)
            us.setKey(KeySet::Parent, parentKey->kod, parentKey->uzel, parentKey->pipe);
        us.setNonZero(U::pih, pih);
        us.setNonZero(U::t, t);
        us.insert();
    };
    headRow(KeySet::Own, own.kod, own.uzel, own.pipe, &parent);
    if (registry != nullptr) {
        // The own key with a blank pipe; a top-level key is its own part.
        const std::string blankOwnKey =
            key.hasParent ? formatNodeName(own.kod, own.uzel, U' ') : keyWithBlankPipe(node.Key());
        if (own.kod == parent.kod && own.uzel == parent.uzel && key.hasParent &&
            registry->nodeOnReturnPipe(blankOwnKey))
            headRow(KeySet::Own, own.kod, own.uzel, own.pipe, nullptr);
        if (parent.uzel.empty() && registry->isConsumerKey(blankOwnKey)) {
            const NodeKeyParts consumer{own.kod, own.uzel, U' '};
            headRow(KeySet::Own, own.kod, "0", own.pipe, &consumer);
        }
    }
    node.resultWritten = 1;
    return key.hasParent;
}

void RegimeResultWriter::writeNodeHeads(const std::vector<NetNode*>& nodes, const double* x,
                                        const double* temperatures) {
    using U = UsOutTable;
    CHeatNetwork& network = *in_.network;
    ResultRowWriter& us = table(ResultTable::UsOut);
    const RunRegistry* registry = in_.registry;
    struct Station {
        double pih1 = 0.0, pih2 = 0.0, ras = 0.0;
    };
    std::map<std::string, Station, NodeKeyLess> stations;
    std::vector<std::pair<NetNode*, SplitKey>> innerNodes; // nodes of an element's scheme
    const auto written = [&](NetNode& node, bool inner, NetNode* reference) {
        if (reference != nullptr)
            reference->resultWritten = 1;
        if (inner && registry != nullptr)
            innerNodes.emplace_back(&node, splitKey(node.Key()));
    };
    const auto solved = [](const NetNode& node) { return node.fragmentMark != -1 && node.headIndex >= 0; };
    if (rowsInRanges()) {
        // A range names each node of an element's scheme, then its reference (or null).
        writeInRanges(
            nodes.size(), ResultTable::UsOut,
            [&](std::size_t first, std::size_t last, RangeRecorder& recorder) {
                ResultRowWriter& rows = recorder.table(ResultTable::UsOut);
                for (std::size_t i = first; i < last; ++i) {
                    NetNode* reference = nullptr;
                    if (solved(*nodes[i]) && writeNodeHeadRows(rows, *nodes[i], x, temperatures, reference))
                        recorder.nodes().insert(recorder.nodes().end(), {nodes[i], reference});
                }
            },
            [](std::size_t) {},
            [&](const std::vector<NetNode*>& named) {
                for (std::size_t i = 0; i + 1 < named.size(); i += 2)
                    written(*named[i], true, named[i + 1]);
            });
    } else {
        for (NetNode* node : nodes) {
            if (!solved(*node))
                continue;
            NetNode* reference = nullptr;
            const bool inner = writeNodeHeadRows(us, *node, x, temperatures, reference);
            written(*node, inner, reference);
        }
    }

    // Pump stations, after the rows of every node: the heads where branches
    // leave or enter the scheme of a station on the supply pipe. The inner
    // nodes have their own rows under the station; the station's own key gets
    // one row, the head of its hub node (the inner node of the station's own
    // name) or else of the first node where the water crosses its scheme.
    struct StationHead {
        const NetNode* node = nullptr;
        double pih = 0.0, t = 0.0;
        bool hub = false;
    };
    std::map<std::string, StationHead, NodeKeyLess> stationHeads;
    for (const auto& [node, key] : innerNodes) {
        const NodeKeyParts& own = key.own;
        const NodeKeyParts& parent = key.parent;
        if (!registry->nodeOnSupplyPipe(formatNodeName(parent.kod, parent.uzel, U' ')))
            continue;
        const std::string stationKey = formatNodeName(parent.kod, parent.uzel, own.pipe);
        NetNode* station = network.FindNode(stationKey);
        const double head = x[node->headIndex];
        const double t = temperatures != nullptr ? temperatures[node->headIndex] : 0.0;
        for (BranchLink link = node->incident; link; link = link.next()) {
            const SplitKey other = splitKey(link.otherEnd()->Key());
            const bool joins =
                (other.own.kod == own.kod && other.own.uzel == own.uzel) ||
                (other.hasParent && other.parent.kod == own.kod && other.parent.uzel == own.uzel);
            if (!joins)
                continue;
            const bool hub = own.kod == parent.kod && own.uzel == parent.uzel;
            StationHead& stationHead = stationHeads[stationKey];
            if (stationHead.node == nullptr || (hub && !stationHead.hub))
                stationHead = {node, head - (station != nullptr ? station->elevation : node->elevation), t,
                               hub};
            const NetBranch* b = link.branch();
            if (station != nullptr && station->kind == kNodePumpStation && b->flowIndex >= 0) {
                const double sign = link.atSecondEnd() ? -1.0 : 1.0;
                const double g = x[b->flowIndex];
                Station& record = stations[stationKey];
                (sign * g < 0.0 ? record.pih1 : record.pih2) = head;
                record.ras = g;
            }
        }
    }

    for (const auto& [stationKey, stationHead] : stationHeads) {
        const NodeKeyParts parts = splitNodeKey(stationKey);
        us.begin(*stationHead.node);
        us.setKey(KeySet::Own, parts.kod, parts.uzel, parts.pipe);
        us.setNonZero(U::pih, stationHead.pih);
        us.setNonZero(U::t, stationHead.t);
        us.insert();
    }

    if (stations.empty())
        return;
    using N = NstOutTable;
    ResultRowWriter& nst = table(ResultTable::NstOut);
    for (const auto& [stationKey, s] : stations) {
        const NodeKeyParts parts = splitNodeKey(stationKey);
        nst.begin(nodeKeyDisplayName(stationKey));
        nst.setKey(KeySet::Own, parts.kod, parts.uzel, parts.pipe);
        nst.setDouble(N::pih1, s.pih1);
        nst.setDouble(N::pih2, s.pih2);
        nst.setDouble(N::ras, s.ras);
        nst.setDouble(N::dP, s.pih2 - s.pih1);
        nst.insert();
    }
}

void RegimeResultWriter::writeMainOut() {
    ResultRowWriter& main = table(ResultTable::MainOut);
    main.begin("MAIN_OUT");
    main.setDouble(MainOutTable::Tn, run_.options.outdoorTemperature);
    main.insert();
}

void RegimeResultWriter::keepBypassResistance(const NetBranch& b, const RowSolution& solution) {
    if (b.control().lowerLimit == b.control().upperLimit || !solution.hasFlow(b) ||
        in_.elementRows->findElementRow(kBranchBypass, b.recordNumber) == nullptr)
        return; // not a regulating bypass, or no row
    const double g = solution.flow(b);
    const double s = std::fabs(solution.head(*b.end1) - solution.head(*b.end2)) / g / g;
    if (std::isnan(s) || std::isinf(s)) {
        // No flow across a head difference: the resistance has no value, the row keeps its own.
        run_.console() << "Сопротивление байпаса "
                       << branchDisplayName(BranchLink(const_cast<NetBranch*>(&b), false))
                       << " не определено: расход равен нулю\n";
        return;
    }
    bypassResistances_.push_back({b.recordNumber, s > 0.0 ? s : 0.0});
}

int RegimeResultWriter::writeBackBypassResistances() {
    const int written = static_cast<int>(bypassResistances_.size());
    try {
        for (const auto& [nomer, s] : bypassResistances_)
            db_.execute("UPDATE [Байпас] SET [sopr] = ? WHERE [nomer] = ?",
                        dao::Params{dao::Variant(s), dao::Variant(static_cast<std::int32_t>(nomer))});
    } catch (const dao::DaoException& e) {
        throw EngineExit{kResultWriteExitCode,
                         std::string("Ошибка записи таблицы Байпас: ") + e.what() + "\n"};
    }
    bypassResistances_.clear();
    return written;
}

void RegimeResultWriter::writeSourceTemperatures() {
    if (in_.heatSources.empty())
        return;
    using I = IstOutTable;
    ResultRowWriter& ist = table(ResultTable::IstOut);
    for (const HeatSourceRow& source : in_.heatSources) {
        ist.begin("", source.kod, source.uzel);
        ist.setKey(KeySet::Own, source.kod, source.uzel, charOf(source.pr));
        ist.setKey(KeySet::Parent, source.kod_p, source.uzel_p, charOf(source.pr_p));
        ist.setText(I::kod_ist, source.kod_ist);
        if (in_.lookups != nullptr) {
            if (const auto graph =
                    in_.lookups->graphTemperaturesAt(source.kod_ist, run_.options.outdoorTemperature)) {
                ist.setNonZero(I::t1, graph->t1);
                ist.setNonZero(I::t2, graph->t2);
            }
        }
        ist.insert();
    }
}

void RegimeResultWriter::writeUnsolvedNodes() {
    ResultRowWriter& us = table(ResultTable::UsOut);
    for (NetNode* node : in_.network->orderedNodes()) {
        if (node->resultWritten)
            continue;
        const SplitKey key = splitKey(node->Key());
        us.begin(*node);
        us.setKey(KeySet::Own, key.own.kod, key.own.uzel, key.own.pipe);
        us.setKey(KeySet::Parent, key.parent.kod, key.parent.uzel, key.parent.pipe);
        us.insert();
    }
}

void RegimeResultWriter::writeUnsolvedConsumers() {
    if (in_.consumerRows == nullptr)
        return;
    for (const int kind : {kNodeRealConsumer, kNodeGeneralConsumer}) {
        for (NetNode* node : in_.network->orderedNodes()) {
            if (node->kind != kind || node->pipe != U'П' || node->resultWritten)
                continue;
            node->resultWritten = 1;
            const ConsumerNameRow* consumer = in_.consumerRows->findConsumerRow(kind, node->recordNumber);
            if (consumer == nullptr)
                continue;
            ResultRowWriter& pt = table(ResultTable::PtOut);
            pt.begin(*node);
            pt.setKey(KeySet::Own, consumer->kod, consumer->uzel, U' ');
            pt.setText(PtOutTable::a3, consumer->name_building);
            pt.insert();
        }
    }
}

void RegimeResultWriter::writeUnsolved() {
    writeUnsolvedNodes();
    writeUnsolvedConsumers();
    BranchesByKind byKind;
    for (NetNode* node : in_.network->orderedNodes())
        for (BranchLink link = node->incident; link; link = link.next())
            if (!link.atSecondEnd() && !link.branch()->resultWritten)
                byKind[link.branch()->kind].push_back(link.branch());
    std::vector<int> order = {kBranchCheckValve, kBranchPipeSection};
    order.insert(order.end(), std::begin(kSecondPassKinds), std::end(kSecondPassKinds));
    writeRowsByKind(order, byKind, PipeSectionRowInputs{});
    flush(); // the throttling devices' sizing reads PT_OUT next
}

} // namespace pelta::engine
