// Special rows and calculation results attached to the loaded network.

#include <initializer_list>

#include "dbaccess/databaseopen.h"
#include "dbaccess/dbfile.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/tablescan.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/readahead.h"
#include "platform/dao/tabledef.h"
#include "platform/dao/workspace.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelta::model {

namespace {

// The pipes a result row names: "П" the supply block, "О" the return block,
// blank both.
bool namesSupply(char32_t pipe) {
    return pipe == kSupplyPipe || pipe == kCommonPipe;
}
bool namesReturn(char32_t pipe) {
    return pipe == kReturnPipe || pipe == kCommonPipe;
}

// The columns of a result table a load reads: those named and the one at
// each position (from 0), in the table's order; a result table holds up to
// seventy columns and each one read costs a conversion per row. All columns
// when the table cannot be described.
class ResultColumns {
public:
    ResultColumns(dbaccess::CDbFile& cursor, std::string_view table,
                  std::initializer_list<std::string_view> wanted, std::initializer_list<int> positions = {})
        : positions_(positions) {
        dao::TableDef def;
        if (dao::Database* database = cursor.GetDatabase()) {
            try {
                def = database->tableDef(table);
            } catch (const dao::DaoException&) {
                def = dao::TableDef();
            }
        }
        positioned_.resize(positions_.size());
        for (const dao::FieldDef& field : def.fields) {
            bool take = dbaccess::isWellKnownColumnName(field.name);
            for (std::string_view name : wanted)
                take = take || text::equalNoCase(name, field.name);
            for (std::size_t i = 0; i < positions_.size(); ++i)
                if (field.ordinalPosition == positions_[i]) {
                    positioned_[i] = field.name;
                    take = true;
                }
            if (take)
                names_.push_back(field.name);
        }
    }
    // What selectBySubnet selects: empty for all columns.
    const std::vector<std::string>& names() const { return names_; }
    // The scan's number of the column at the `i`-th position; -1 when the table has none there.
    int positioned(const TableScan& scan, std::size_t i) const {
        if (names_.empty())
            return positions_[i];
        return positioned_[i].empty() ? -1 : scan.Column(positioned_[i]);
    }

private:
    std::vector<int> positions_;
    std::vector<std::string> positioned_;
    std::vector<std::string> names_;
};

template <typename Apply> void forNamedPipes(SectionLink* link, char32_t pipe, Apply&& apply) {
    if (namesSupply(pipe))
        apply(link->supplyData);
    if (namesReturn(pipe))
        apply(link->returnData);
}

// Runs `reads` on a few threads, each with a read-only connection of its own
// to the scheme file and its next page read ahead; a thread takes the next
// read not yet taken, in their order. Where another connection could miss
// what `schemeDb` sees (no file, the file held exclusively, a transaction
// open on it), or none opens, the reads run on `schemeDb` after the others.
// An exception a read throws goes to the caller.
void readAtOnce(dbaccess::CDbFile& schemeDb,
                const std::vector<std::function<void(dbaccess::CDbFile&)>>& reads) {
    constexpr std::size_t kThreads = 4;
    dao::Database& own = *schemeDb.GetDatabase();
    const std::string path = own.path();
    const bool apart = !path.empty() && own.isOpen() && !own.isExclusive() && !own.inTransaction();
    std::vector<char> done(reads.size(), 0);
    std::vector<std::exception_ptr> failures(reads.size());
    if (apart && reads.size() > 1) {
        dao::OpenOptions options;
        options.readOnly = true;
        options.password = dbaccess::sessionPassword(path);
        const dbaccess::BuildPolicy policy = schemeDb.Policy();
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            try {
                dao::Workspace workspace;
                dao::Database database(workspace);
                database.open(path, options);
                dbaccess::CDbFile cursor(database, policy);
                dao::ReadAhead readAhead(database);
                for (std::size_t i = next++; i < reads.size(); i = next++) {
                    try {
                        reads[i](cursor);
                    } catch (...) {
                        failures[i] = std::current_exception();
                    }
                    done[i] = 1;
                }
            } catch (...) {
                // the connection did not open: the reads left run on the model's own
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < std::min(kThreads, reads.size()); ++t) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break; // no thread more: those started take the reads
            }
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (failures[i])
            std::rethrow_exception(failures[i]);
        if (!done[i]) {
            dao::ReadAhead readAhead(own);
            reads[i](schemeDb);
        }
    }
}

// A row's texts through TableScan::TextView, each with a holder of its own
// for a value not stored as text; up to four views live at once.
class RowTexts {
public:
    explicit RowTexts(const TableScan& scan) : scan_(scan) {}
    std::string_view operator()(int column) {
        next_ = (next_ + 1) % holders_.size();
        return scan_.TextView(column, holders_[next_]);
    }
    char32_t pipe(int column) { return pipeOfText((*this)(column)); }

private:
    const TableScan& scan_;
    std::array<std::string, 4> holders_;
    std::size_t next_ = 0;
};

// The result readers below each set fields of their own (node heads and the
// heads at inner-scheme ends; consumers' and stations' results; links'
// results), so they may run at once on connections of their own.

void readHeads(dbaccess::CDbFile& cursor, CNetworkGraph& graph, const ElementRecord* subnet) {
    TableScan scan(cursor, subnet ? TableScan::Pass::Forward : TableScan::Pass::WholeTable);
    RowTexts text(scan);
    // Node heads: the head and the temperature are the fifth and the sixth
    // column. For the whole network the same pass takes the rows with an
    // owner: the heads of inner-scheme nodes met at the ends of links.
    const ResultColumns heads(cursor, "US_OUT",
                              {"nomer", "kod", "uzel", "pr", "pih", "kod_p", "uzel_p", "pr_p"}, {4, 5});
    dao::SqlText headRows = selectBySubnet("US_OUT", subnet, heads.names());
    if (!subnet)
        headRows.sql(" OR ").field("uzel_p").sql(" <> ").value(std::string());
    if (scan.Open(headRows)) {
        const int nomerColumn = scan.Column("nomer");
        const int kodColumn = scan.Column("kod"), uzelColumn = scan.Column("uzel"),
                  prColumn = scan.Column("pr");
        const int pihColumn = scan.Column("pih");
        const int headColumn = heads.positioned(scan, 0), temperatureColumn = heads.positioned(scan, 1);
        const int kodPColumn = scan.Column("kod_p"), uzelPColumn = scan.Column("uzel_p");
        const int prPColumn = scan.Column("pr_p");
        const auto takeHead = [&] {
            const char32_t pipe = text.pipe(prColumn);
            ElementRecord* node = graph.FindNodeAnyPipe(text(kodColumn), text(uzelColumn), pipe);
            if (!node)
                return;
            const int nomer = scan.Integer(nomerColumn, -1);
            if (namesSupply(pipe)) {
                node->headRowSupply = nomer;
                if (pihColumn >= 0)
                    node->pihSupply = scan.Number(pihColumn);
                node->headSupply = scan.Number(headColumn);
                node->tSupply = scan.Number(temperatureColumn);
            }
            if (namesReturn(pipe)) {
                node->headRowReturn = nomer;
                if (pihColumn >= 0)
                    node->pihReturn = scan.Number(pihColumn);
                node->headReturn = scan.Number(headColumn);
                node->tReturn = scan.Number(temperatureColumn);
            }
        };
        const auto takeEnd = [&](std::string_view ownerName) {
            ElementRecord* owner =
                graph.FindNodeAnyPipe(text(kodPColumn), ownerName, text.pipe(prPColumn));
            if (!owner)
                return;
            const std::string_view rowKod = fitKeyText(text(kodColumn), kKodChars);
            const std::string_view rowUzel = fitKeyText(text(uzelColumn), kUzelChars);
            const char32_t pipe = text.pipe(prColumn);
            const int nomer = scan.Integer(nomerColumn, -1);
            const double pih = scan.Number(pihColumn);
            for (LinkRef ref : linksOf(owner)) {
                const ElementRecord* other = ref.other();
                if (other->key.kod != rowKod || other->key.uzel != rowUzel)
                    continue;
                if (namesSupply(pipe)) {
                    ref.link->endHeadsToWrite().rowSupply[ref.end] = nomer;
                    ref.link->endHeadsToWrite().headSupply[ref.end] = pih;
                }
                if (namesReturn(pipe)) {
                    ref.link->endHeadsToWrite().rowReturn[ref.end] = nomer;
                    ref.link->endHeadsToWrite().headReturn[ref.end] = pih;
                }
            }
        };
        for (; !scan.AtEnd(); scan.Next()) {
            if (subnet) {
                takeHead();
                continue;
            }
            // Only an empty text equals the empty one, so a row with an owner
            // is never one of the network itself; the two take different fields.
            const std::string_view ownerName = text(uzelPColumn);
            if (ownerName.empty())
                takeHead();
            else
                takeEnd(ownerName);
        }
    }
}

void readConsumers(dbaccess::CDbFile& cursor, CNetworkGraph& graph, const ElementRecord* subnet) {
    TableScan scan(cursor, subnet ? TableScan::Pass::Forward : TableScan::Pass::WholeTable);
    RowTexts text(scan);
    if (!subnet) {
        // Consumers.
        const ResultColumns consumers(cursor, "PT_OUT",
                                      {"nomer", "kod", "uzel", "pr", "a15", "a16", "a17", "a3"});
        if (scan.Open(selectColumns("PT_OUT", consumers.names()))) {
            const int nomerColumn = scan.Column("nomer");
            const int kodColumn = scan.Column("kod"), uzelColumn = scan.Column("uzel"),
                      prColumn = scan.Column("pr");
            const int a15 = scan.Column("a15"), a16 = scan.Column("a16"), a17 = scan.Column("a17");
            const int a3 = scan.Column("a3");
            for (; !scan.AtEnd(); scan.Next()) {
                ElementRecord* node =
                    graph.FindNodeAnyPipe(text(kodColumn), text(uzelColumn), text.pipe(prColumn));
                if (!node)
                    continue;
                if (a15 >= 0)
                    node->resultA15 = scan.Number(a15);
                if (a16 >= 0)
                    node->resultA16 = scan.Number(a16);
                if (a17 >= 0)
                    node->resultA17 = scan.Number(a17);
                if (scan.Number(a15) == 0.0 && scan.Number(a16) == 0.0 && scan.Number(a17) == 0.0 &&
                    text(a3) == "отключен")
                    node->disconnected = 1;
                node->resultRow = scan.Integer(nomerColumn, -1);
            }
        }
        // Pump stations (rows of the network itself).
        if (scan.Open(selectBySubnet("NST_OUT", nullptr))) {
            const int nomerColumn = scan.Column("nomer");
            const int kodColumn = scan.Column("kod"), uzelColumn = scan.Column("uzel"),
                      prColumn = scan.Column("pr");
            for (; !scan.AtEnd(); scan.Next())
                if (ElementRecord* node =
                        graph.FindNodeAnyPipe(text(kodColumn), text(uzelColumn), text.pipe(prColumn)))
                    node->resultRow = scan.Integer(nomerColumn, -1);
        }
    }
}

// The rows of the `which`-th result table of links. Each entry's rows find
// links of its own kind alone (a pressure regulator's, those of the
// regulator kinds no other entry has), so the entries never meet.
void readLinks(dbaccess::CDbFile& cursor, CNetworkGraph& graph, const ElementRecord* subnet,
               std::size_t which) {
    TableScan scan(cursor, subnet ? TableScan::Pass::Forward : TableScan::Pass::WholeTable);
    RowTexts text(scan);
    // Links.
    {
        const ResultLinkEntry& entry = resultLinkList()[which];
        const bool pipeSection = entry.elementIndex == PipeSection;
        const bool checkValve = entry.elementIndex == CheckValve;
        const ResultColumns columns =
            pipeSection
                ? ResultColumns(cursor, entry.resultTable,
                                {"nomer", "kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", entry.flowColumn,
                                 "a7", "a8", "a14", "a15", "a16", "a17", "a11", "a9", "a10", "tzam"})
                : ResultColumns(cursor, entry.resultTable,
                                {"nomer", "kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", entry.flowColumn,
                                 checkValve ? "sost" : "nomer"});
        if (!scan.Open(selectBySubnet(entry.resultTable, subnet, columns.names())))
            return;
        const int nomerColumn = scan.Column("nomer");
        const int kod1 = scan.Column("kod1"), uzel1 = scan.Column("uzel1"), pr1 = scan.Column("pr1");
        const int kod2 = scan.Column("kod2"), uzel2 = scan.Column("uzel2"), pr2 = scan.Column("pr2");
        const int flowColumn = scan.Column(entry.flowColumn);
        const int sostColumn = checkValve ? scan.Column("sost") : -1;
        const int lengthColumn = pipeSection ? scan.Column("a7") : -1;
        const int diameterColumn = pipeSection ? scan.Column("a8") : -1;
        struct Copied {
            double PipeData::*field;
            int column;
        };
        std::vector<Copied> copied;
        if (pipeSection) {
            for (auto [name, field] : {std::pair{"a14", &PipeData::a14}, std::pair{"a15", &PipeData::a15},
                                       std::pair{"a16", &PipeData::a16}, std::pair{"a17", &PipeData::a17},
                                       std::pair{"a11", &PipeData::a11}, std::pair{"a9", &PipeData::a9},
                                       std::pair{"a10", &PipeData::a10}, std::pair{"tzam", &PipeData::tzam}})
                if (const int column = scan.Column(name); column >= 0)
                    copied.push_back({field, column});
        }
        for (; !scan.AtEnd(); scan.Next()) {
            const char32_t pipe = text.pipe(pr1);
            ElementRecord* x = graph.FindNodeAnyPipe(text(kod1), text(uzel1), pipe);
            ElementRecord* v = graph.FindNodeAnyPipe(text(kod2), text(uzel2), text.pipe(pr2));
            if (!x || !v)
                continue;
            // A row common to both pipes is looked for on the supply pipe,
            // which a link carrying both pipes always has.
            const char32_t lookupPipe = pipe == kCommonPipe ? kSupplyPipe : pipe;
            const double length = scan.Number(lengthColumn);
            const double diameter = scan.Number(diameterColumn);
            LinkRef ref =
                CNetworkGraph::FindLinkForResult(x, v, lookupPipe, length, diameter, entry.elementIndex);
            if (!ref && entry.elementIndex == PressureRegulator) {
                ref = CNetworkGraph::FindSectionLink(x, v, lookupPipe, FlowRegulator);
                if (!ref)
                    ref = CNetworkGraph::FindSectionLink(x, v, lookupPipe, DifferentialPressureRegulator);
            }
            if (!ref)
                continue;
            SectionLink* link = ref.link;
            const double sign = ref.end == 0 ? 1.0 : -1.0;
            const int nomer = scan.Integer(nomerColumn, -1);
            if (namesSupply(pipe))
                link->resultRowSupply = nomer;
            if (namesReturn(pipe))
                link->resultRowReturn = nomer;
            if (checkValve) {
                forNamedPipes(link, pipe, [](PipeData& data) { data.flow = 0.0; });
                if (sostColumn >= 0) {
                    const std::string_view sost = text(sostColumn);
                    if (!sost.empty() && sost[0] == '*') {
                        link->supplyData.stateMark = 1;
                        link->returnData.stateMark = 1;
                    } else {
                        const double flow = scan.Number(flowColumn);
                        forNamedPipes(link, pipe, [&](PipeData& data) { data.flow = flow; });
                    }
                }
            } else if (flowColumn >= 0) {
                const double flow = sign * scan.Number(flowColumn);
                forNamedPipes(link, pipe, [&](PipeData& data) { data.flow = flow; });
            }
            for (const Copied& c : copied) {
                const double value = scan.Number(c.column);
                forNamedPipes(link, pipe, [&](PipeData& data) { data.*(c.field) = value; });
            }
        }
    }
}

// Every result table of `model`'s network (or of the inner scheme of `subnet`)
// onto its records, the tables read at once.
void readResultTables(CSchemeModel& model, const ElementRecord* subnet) {
    if (!model.graph || !model.schemeDb || !model.schemeDb->GetDatabase())
        return;
    CNetworkGraph& network = *model.graph;
    // The largest tables first.
    std::vector<std::function<void(dbaccess::CDbFile&)>> reads{
        [&](dbaccess::CDbFile& cursor) { readHeads(cursor, network, subnet); }};
    std::vector<std::size_t> links(resultLinkList().size());
    std::iota(links.begin(), links.end(), std::size_t{0});
    std::stable_partition(links.begin(), links.end(),
                          [](std::size_t i) { return resultLinkList()[i].elementIndex == PipeSection; });
    for (std::size_t i : links) {
        reads.push_back([&, i](dbaccess::CDbFile& cursor) { readLinks(cursor, network, subnet, i); });
        if (reads.size() == 2)
            reads.push_back([&](dbaccess::CDbFile& cursor) { readConsumers(cursor, network, subnet); });
    }
    readAtOnce(*model.schemeDb, reads);
}

} // namespace

bool CSchemeModel::LoadSpecialNodes(const ElementRecord* subnet) {
    if (!graph || !schemeDb || !schemeDb->GetDatabase())
        return true;
    for (auto& [key, node] : graph->nodes()) {
        node.fixedHeadRow = -1;
        node.makeupRow = -1;
        node.hasDrawOffDevice = 0;
    }
    dbaccess::CDbFile cursor(schemeDb);
    TableScan scan(cursor, subnet ? TableScan::Pass::Forward : TableScan::Pass::WholeTable);
    auto rowNode = [&](char32_t firstKind) -> ElementRecord* {
        const std::string kod = scan.Text(scan.Column("kod"));
        const std::string uzel = scan.Text(scan.Column("uzel"));
        ElementRecord* node = nullptr;
        if (firstKind != 0)
            node = graph->FindNodeAnyPipe(makeNodeKey(kod, uzel, firstKind));
        if (!node)
            node = graph->FindNodeAnyPipe(makeNodeKey(kod, uzel, scan.Pipe(scan.Column("pr"))));
        return node;
    };
    auto walk = [&](std::string_view table, const ElementRecord* restriction, char32_t firstKind,
                    auto&& apply) {
        if (!scan.Open(selectBySubnet(table, restriction)))
            return;
        const int nomerColumn = scan.Column("nomer");
        for (; !scan.AtEnd(); scan.Next())
            if (ElementRecord* node = rowNode(firstKind))
                apply(*node, scan.Integer(nomerColumn, -1));
    };
    walk("Узел с заданным напором", subnet, kReturnPipe,
         [&](ElementRecord& node, int nomer) { node.fixedHeadRow = nomer; });
    // The enclosing-network flag: any fixed-head row naming a node of it.
    if (scan.Open(selectBySubnet("Узел с заданным напором", subnet))) {
        for (const int column = scan.Column("uzel_m"); !scan.AtEnd(); scan.Next())
            if (!scan.Text(column).empty())
                graph->SetFlag();
    }
    walk("Узел подпитки", currentSubnet, 0, [](ElementRecord& node, int nomer) { node.makeupRow = nomer; });
    walk("Водоразборный прибор", currentSubnet, 0,
         [](ElementRecord& node, int) { node.hasDrawOffDevice = 1; });
    walk("Объекты с измеряемыми параметрами", subnet, kReturnPipe,
         [](ElementRecord& node, int nomer) { node.measuredRow = nomer; });
    walk("Прибор учета тепловой энергии", subnet, kReturnPipe,
         [](ElementRecord& node, int nomer) { node.meterRow = nomer; });
    return true;
}

bool CSchemeModel::ResetResults() {
    if (!graph)
        return true;
    for (auto& [key, node] : graph->nodes()) {
        node.headRowSupply = -1;
        node.headRowReturn = -1;
        for (LinkRef ref : linksOf(&node)) {
            if (ref.end != 0)
                continue;
            ref.link->supplyData.flow = 0.0;
            ref.link->returnData.flow = 0.0;
            ref.link->resultRowSupply = -1;
            ref.link->resultRowReturn = -1;
        }
    }
    return true;
}

bool CSchemeModel::LoadResults(const ElementRecord* subnet) {
    ResetResults();
    readResultTables(*this, subnet);
    return true;
}

bool CSchemeModel::ReloadResults() {
    if (!graph)
        return true;
    // The tables' next page is read on a thread of its own while the rows before it are taken.
    std::optional<dao::ReadAhead> readAhead;
    if (schemeDb && schemeDb->GetDatabase())
        readAhead.emplace(*schemeDb->GetDatabase());
    // A check valve's closed mark is the row's own until a result says otherwise.
    std::unordered_map<std::int32_t, std::pair<bool, bool>> valveMarks;
    if (schemeDb && schemeDb->GetDatabase()) {
        dbaccess::CDbFile cursor(schemeDb);
        TableScan scan(cursor, TableScan::Pass::WholeTable);
        if (const ElementTableEntry* entry = elementTableEntry(CheckValve);
            entry && scan.OpenTable(entry->table))
            for (const int nomerColumn = scan.Column("nomer"); !scan.AtEnd(); scan.Next()) {
                bool supply = false, back = false;
                cursor.GetStateMarks(supply, back);
                valveMarks[scan.Integer(nomerColumn, -1)] = {supply, back};
            }
    }
    const auto clearPipe = [](PipeData& data) {
        data.flow = 0.0;
        data.a14 = data.a15 = data.a16 = data.a17 = 0.0;
        data.a11 = data.a9 = data.a10 = data.tzam = 0.0;
    };
    for (auto& [key, node] : graph->nodes()) {
        node.headRowSupply = node.headRowReturn = -1;
        node.pihSupply = node.pihReturn = 0.0;
        node.headSupply = node.headReturn = 0.0;
        node.tSupply = node.tReturn = 0.0;
        node.resultA15 = node.resultA16 = node.resultA17 = 0.0;
        node.disconnected = 0;
        node.resultRow = -1;
        for (LinkRef ref : linksOf(&node)) {
            if (ref.end != 0)
                continue;
            SectionLink& link = *ref.link;
            link.resultRowSupply = link.resultRowReturn = -1;
            link.clearEndHeads();
            clearPipe(link.supplyData);
            clearPipe(link.returnData);
            if (link.elementIndex == CheckValve) {
                const auto supply = valveMarks.find(link.supplyRow);
                const auto back = valveMarks.find(link.returnRow);
                link.supplyData.stateMark = supply != valveMarks.end() && supply->second.first ? 1 : 0;
                link.returnData.stateMark = back != valveMarks.end() && back->second.second ? 1 : 0;
            }
        }
    }
    readResultTables(*this, currentSubnet);
    return true;
}

} // namespace pelta::model
