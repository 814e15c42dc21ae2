#include "model/sectionorder.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

#include "data/schemareferences.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tablescan.h"
#include "platform/dao/connection.h"
#include "platform/dao/database.h"
#include "platform/dao/databaseinternals.h"
#include "platform/dao/ownchecks.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"

namespace pelta::model {

namespace {

constexpr std::string_view kSectionTable = "Участок теплопровода";
// The scratch table of the new order: one row per section row, in that order.
constexpr std::string_view kOrderTable = "UT2";

// The end the water comes from, seen from `ref`'s node, or null.
ElementRecord* upstreamEnd(LinkRef ref) {
    const double flow = ref.link->supplyData.flow;
    if (ref.end == 0)
        return flow < 0 ? ref.other() : nullptr;
    return flow >= 0 ? ref.other() : nullptr;
}

} // namespace

FlowOrder orderNodesAlongFlow(CNetworkGraph& graph) {
    enum State : unsigned char { InProgress = 1, Done = 2 };
    FlowOrder order;
    std::unordered_map<const ElementRecord*, unsigned char> state;
    state.reserve(graph.nodes().size());
    order.number.reserve(graph.nodes().size());
    struct Frame {
        ElementRecord* node;
        LinkRef next; // the next link of the node's list to look at
    };
    std::vector<Frame> stack;
    int counter = 1;
    for (auto& [key, start] : graph.nodes()) {
        if (state.contains(&start))
            continue;
        state[&start] = InProgress;
        stack.push_back({&start, start.links});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (!frame.next) {
                order.number[frame.node] = counter++;
                order.queue.push_back(frame.node);
                state[frame.node] = Done;
                stack.pop_back();
                continue;
            }
            const LinkRef ref = frame.next;
            frame.next = ref.next();
            ElementRecord* upstream = upstreamEnd(ref);
            if (!upstream)
                continue;
            const auto found = state.find(upstream);
            if (found == state.end()) {
                state[upstream] = InProgress;
                stack.push_back({upstream, upstream->links});
            } else if (found->second == InProgress) {
                // A ring: every node being visited keeps no number.
                stack.clear();
            }
        }
    }
    return order;
}

void numberBranchesAlongFlow(CNetworkGraph& graph) {
    FlowOrder order = orderNodesAlongFlow(graph);
    int branch = 1;
    while (!order.queue.empty()) {
        ElementRecord* node = order.queue.front();
        const int own = order.of(node);
        bool metNumbered = false;
        SectionLink* chosen = nullptr;
        ElementRecord* chosenEnd = nullptr;
        double largest = -1.0;
        for (LinkRef ref : linksOf(node)) {
            SectionLink* link = ref.link;
            if (link->supplyRow <= 0 || order.of(ref.other()) <= own)
                continue;
            if (link->branchNumber != 0) {
                metNumbered = true;
            } else if (link->supplyData.diametr > largest) {
                largest = link->supplyData.diametr;
                chosen = link;
                chosenEnd = ref.other();
            }
        }
        if (metNumbered)
            ++branch;
        if (chosen) {
            chosen->branchNumber = branch;
            order.queue.push_front(chosenEnd);
        } else {
            order.queue.pop_front();
        }
    }
}

namespace {

// Exchanges the ends of a link's rows and writes its reversed polyline.
void turnLinkRows(SchemeWrite& write, const SectionLink& link, const dbaccess::SchemeRotation& rotation) {
    const ElementTableEntry* entry = elementTableEntry(link.elementIndex);
    if (!entry)
        return;
    dbaccess::MapShape reversed = link.shape;
    reversed.Reverse();
    const std::string coord = reversed.FormatPoints(rotation);
    std::vector<std::int32_t> rows;
    for (const std::int32_t nomer : {link.supplyRow, link.returnRow})
        if (nomer > 0 && std::find(rows.begin(), rows.end(), nomer) == rows.end())
            rows.push_back(nomer);
    reverseLinkRowsIn(write, entry->table, rows, coord);
}

// The keys of the section table in their new order: the pipe sections leaving
// each numbered node (supply row, then return row), upstream nodes first; then
// every row not yet placed, in its old order.
std::vector<std::int32_t> newSectionOrder(CSchemeModel& model, const FlowOrder& order) {
    std::vector<std::int32_t> stored;
    {
        dbaccess::CDbFile child(model.schemeDb);
        TableScan scan(child);
        // The key alone: the rows are wide, and the key is the row id, so its
        // order is the table's either way.
        dao::SqlText keys("SELECT [nomer] FROM ");
        keys.table(kSectionTable);
        if (!scan.Open(keys))
            throw WriteRefused("таблица \"" + std::string(kSectionTable) + "\" не открывается");
        const int nomer = scan.Column("nomer");
        for (; !scan.AtEnd(); scan.Next())
            stored.push_back(scan.Integer(nomer));
    }
    const std::unordered_set<std::int32_t> present(stored.begin(), stored.end());
    std::unordered_set<std::int32_t> placed;
    std::vector<std::int32_t> result;
    result.reserve(stored.size());
    auto place = [&](std::int32_t nomer) {
        if (nomer > 0 && present.contains(nomer) && placed.insert(nomer).second)
            result.push_back(nomer);
    };
    for (const ElementRecord* node : order.queue) {
        const int own = order.of(node);
        for (LinkRef ref : linksOf(node)) {
            if (ref.link->elementIndex != PipeSection || order.of(ref.other()) <= own)
                continue;
            place(ref.link->supplyRow);
            place(ref.link->returnRow);
        }
    }
    for (const std::int32_t nomer : stored)
        place(nomer);
    return result;
}

// Appends a copy of each section row the order table lists, in its order,
// with consecutive new keys from the table's counter on, as one INSERT …
// SELECT without SQLite's checks and the counter's trigger: the rows are the
// table's own and passed its checks. False, with nothing written, when the
// table has checks or triggers the layer did not make or no counter first.
bool appendCopiesInOrder(SchemeWrite& write, const dao::TableDef& sections) {
    dao::Database& database = write.database();
    dao::Connection& c = dao::DatabaseInternals::connection(database);
    if (sections.fields.empty() || !sections.fields.front().isAutoIncrement() ||
        !dao::hasOwnChecksOnly(c, sections))
        return false;
    const std::string table = dao::quoteIdentifier(sections.name);
    const std::string key = dao::quoteIdentifier(sections.fields.front().name);
    std::string list = key;
    std::string source;
    for (std::size_t i = 1; i < sections.fields.size(); ++i) {
        const std::string name = dao::quoteIdentifier(sections.fields[i].name);
        list += ", " + name;
        source += ", t." + name;
    }
    write.countRowWrite();
    // The numbers the counter's trigger would give, one after another.
    const std::int64_t first = c.nextCounterValue(sections.name);
    const std::string sql = "INSERT INTO main." + table + " (rowid, " + list +
                            ") SELECT ?1 + o.\"pos\" - 1, ?1 + o.\"pos\" - 1" + source + " FROM main." +
                            dao::quoteIdentifier(kOrderTable) + " AS o CROSS JOIN main." + table +
                            " AS t ON t." + key + " = o.\"old_key\" ORDER BY o.\"pos\"";
    c.runWholeStatement(sql, sections.name, true, first);
    c.counterGiven(sections.name, 0);
    return true;
}

long countRows(CSchemeModel& model, std::string_view table) {
    dbaccess::CDbFile child(model.schemeDb);
    TableScan scan(child);
    dao::SqlText count("SELECT COUNT(*) AS [rows] FROM ");
    count.table(table);
    if (!scan.Open(count) || scan.AtEnd())
        throw WriteRefused("строки таблицы \"" + std::string(table) + "\" не считаются");
    return scan.Integer(0);
}

} // namespace

SectionOrderResult sortSectionsAlongFlow(CSchemeModel& model) {
    SectionOrderResult result;
    CNetworkGraph* graph = model.graph;
    if (!graph || !model.schemeDb) {
        result.message = "схема не загружена";
        return result;
    }
    std::vector<const SectionLink*> toTurn;
    for (auto& [key, node] : graph->nodes())
        for (LinkRef ref : linksOf(&node))
            if (ref.end == 0 && ref.link->supplyData.flow < 0 &&
                (ref.link->elementIndex == PipeSection || ref.link->elementIndex == GateValve))
                toTurn.push_back(ref.link);
    // Turning a link keeps the direction of its water, so the order is the same before and after.
    const FlowOrder order = orderNodesAlongFlow(*graph);

    std::vector<const data::ReferenceColumn*> referring;
    for (const data::ReferenceColumn& column : data::schemeReferenceColumns())
        if (column.referencedTable == kSectionTable)
            referring.push_back(&column);

    const bool written = model.RunWrite("Участки не упорядочены", std::nullopt, [&](SchemeWrite& write) {
        for (const SectionLink* link : toTurn)
            turnLinkRows(write, *link, model.rotation);
        const std::vector<std::int32_t> keys = newSectionOrder(model, order);
        result.rows = countRows(model, kSectionTable);
        if (static_cast<long>(keys.size()) != result.rows)
            throw WriteRefused("ключи строк таблицы \"" + std::string(kSectionTable) + "\" не однозначны");
        dao::Database& database = write.database();
        // The new order as a scratch table of the write: it goes with the
        // commit and with a rollback alike.
        if (database.tableExists(kOrderTable))
            database.deleteTable(kOrderTable);
        dao::TableDef orderDef{std::string(kOrderTable)};
        // Numbered by the statement (a counter would run its trigger on every row).
        orderDef.addField("pos", dao::DataType::Long);
        orderDef.addField("old_key", dao::DataType::Long);
        orderDef.addField("new_key", dao::DataType::Long);
        database.createTable(orderDef);
        const std::string orderTable = dao::bracketName(kOrderTable);
        // The keys in one bound text: one statement however long the table.
        std::string keyList = "[";
        for (const std::int32_t key : keys)
            keyList += (keyList.size() > 1 ? "," : "") + std::to_string(key);
        keyList += "]";
        write.execute(
            dao::SqlText("INSERT INTO " + orderTable +
                         " ([pos], [old_key]) SELECT [key] + 1, CAST([value] AS INTEGER) FROM json_each(")
                .value(keyList)
                .sql(") ORDER BY [key]"));

        const dao::TableDef sectionDef = database.tableDef(kSectionTable);
        const std::string table = dao::bracketName(sectionDef.name);
        const std::string key = dao::bracketName(sectionDef.fields.front().name);
        std::string list;
        std::string source;
        for (std::size_t i = 1; i < sectionDef.fields.size(); ++i) {
            const std::string name = dao::bracketName(sectionDef.fields[i].name);
            list += (list.empty() ? "" : ", ") + name;
            source += (source.empty() ? "t." : ", t.") + name;
        }
        if (!appendCopiesInOrder(write, sectionDef)) {
            write.execute(dao::SqlText("INSERT INTO " + table + " (" + list + ") SELECT " + source +
                                       " FROM " + table + " AS t INNER JOIN " + orderTable +
                                       " AS o ON o.[old_key] = t." + key + " ORDER BY o.[pos]"));
        }
        // Rows written in one statement take consecutive keys in the order written.
        write.execute(dao::SqlText("UPDATE " + orderTable + " SET [new_key] = [pos] - 1 + (SELECT MIN(" +
                                   key + ") FROM " + table + " WHERE " + key +
                                   " NOT IN (SELECT [old_key] FROM " + orderTable + "))"));
        write.execute(dao::SqlText("DELETE FROM " + table + " WHERE " + key + " IN (SELECT [old_key] FROM " +
                                   orderTable + ")"));
        for (const data::ReferenceColumn* column : referring) {
            if (!write.hasColumn(column->table, column->column))
                continue;
            const std::string referringTable = dao::bracketName(column->table);
            const std::string referringColumn = dao::bracketName(column->column);
            write.execute(dao::SqlText(
                "UPDATE " + referringTable + " SET " + referringColumn + " = (SELECT [new_key] FROM " +
                orderTable + " WHERE [old_key] = " + referringTable + "." + referringColumn + ") WHERE " +
                referringColumn + " IN (SELECT [old_key] FROM " + orderTable + ")"));
        }
        database.deleteTable(kOrderTable);
        const long after = countRows(model, kSectionTable);
        if (after != result.rows)
            throw WriteRefused("в таблице было " + std::to_string(result.rows) + " строк, стало бы " +
                               std::to_string(after));
    });
    if (!written) {
        result.message = model.lastError;
        return result;
    }
    result.done = true;
    result.turned = static_cast<int>(toTurn.size());
    result.keysRenumbered = true;
    model.DeleteSecondGraph();
    model.FreeNetwork();
    model.LoadNetwork(nullptr);
    return result;
}

} // namespace pelta::model
