/*
 * Turns the selected part of a network into route tables, lists of nodes and objects, queries over
 * them and a worksheet. routeSectionPipeRows copies the selection into a scratch graph, lets
 * buildRouteSections join runs of links into route sections there, and walks those sections into
 * rows that serve both the database table and the workbook. The two VYD writers replace the same
 * table with different columns, so a query built for one must run before the other writes to that
 * database. The trunk search uses the graph's selection marks as its working state and changes
 * them.
 */
#include "exchange/selectionexport.h"

#include <algorithm>
#include <array>
#include <set>

#include "exchange/excelsink.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::exchange {

using model::CNetworkGraph;
using model::ElementRecord;
using model::LinkRef;
using model::SectionLink;

namespace {

// A run of links ends at a node with a positive geoKind, or where the link count is not 2: a dead
// end has 1, a branch 3 or more.
bool endsChain(const ElementRecord* node) {
    return node->geoKind > 0 || CNetworkGraph::linkCount(node) != 2;
}

// The first link of `node` that is not a route section and not yet walked.
LinkRef nextChainLink(const ElementRecord* node, const std::set<const SectionLink*>& visited) {
    // Route sections are added to the same graph during the walk; without the index test the walk
    // would chain its own results.
    for (LinkRef ref : model::linksOf(node))
        if (ref.link->elementIndex != kRouteSectionIndex && !visited.contains(ref.link))
            return ref;
    return {};
}

// A node without a name is shown by the uzel part of its key.
std::string displayName(const ElementRecord& node) {
    return node.name.empty() ? node.key.uzel : node.name.str();
}

} // namespace

// Copies in two passes, nodes before links, so that both ends of a link are in the work graph when
// it is added. Links with an unselected end are left out.
void copySelection(CNetworkGraph& graph, CNetworkGraph& work) {
    for (auto& [key, node] : graph.nodes()) {
        if (!node.selected)
            continue;
        ElementRecord copy = node;
        // The copied links and graph pointer belong to the source graph; they are cleared so that
        // the new node does not refer back into it.
        copy.links = {};
        copy.graph = nullptr;
        work.InsertNode(copy);
    }
    for (auto& [key, node] : graph.nodes()) {
        if (!node.selected)
            continue;
        for (LinkRef ref : model::linksOf(&node)) {
            // Each link once: from its end A.
            const SectionLink& source = *ref.link;
            if (ref.end != 0 || !source.selected || !source.end[1]->selected)
                continue;
            SectionLink* link = work.GetOrAddLinkFrom(source.end[0], source.end[1], source, false);
            if (!link)
                continue;
            link->elementIndex = source.elementIndex;
            link->opc = source.opc;
            link->opc2 = source.opc2;
            link->layingType = source.layingType;
            // Pipe data already on the link wins: supply and return are each taken over only while
            // the link has no row number above 0.
            if (link->supplyRow <= 0) {
                link->supplyRow = source.supplyRow;
                link->supplyData = source.supplyData;
            }
            if (link->returnRow <= 0) {
                link->returnRow = source.returnRow;
                link->returnData = source.returnData;
            }
            link->selected = 0;
        }
    }
}

// Walks depth first from the start, gathering links into a chain until endsChain stops it, then
// adds one link spanning the chain and files the chain under its number. For A-B-C, where only B
// is a plain node with two links, the chain is AB, BC and the result is one section A to C.
void buildRouteSections(CNetworkGraph& work, ElementRecord* start, RouteSections& sections) {
    if (!start)
        return;
    std::set<const SectionLink*> visited;
    std::vector<ElementRecord*> stack{start};
    std::vector<SectionLink*> chain;
    ElementRecord* chainFirst = nullptr;
    // Numbers go on from the sections already in the map: with 3 present, the next is 4.
    int number = static_cast<int>(sections.size());
    while (!stack.empty()) {
        ElementRecord* node = stack.back();
        stack.pop_back();
        const LinkRef ref = nextChainLink(node, visited);
        if (!ref)
            continue;
        if (chain.empty())
            chainFirst = node;
        chain.push_back(ref.link);
        visited.insert(ref.link);
        ElementRecord* far = ref.other();
        if (endsChain(far)) {
            // A chain that comes back to its own first node gives no section; its links stay
            // visited and are not walked again.
            if (chainFirst != far) {
                if (SectionLink* section = work.GetOrAddLinkOfStored(chainFirst, far, {}, true)) {
                    section->elementIndex = kRouteSectionIndex;
                    // The section's supplyRow carries its number, the key under which
                    // routeSectionPipeRows finds the chain again.
                    section->supplyRow = ++number;
                    section->selected = 0;
                    sections[number] = chain;
                }
            }
            chain.clear();
        }
        // The node goes back below the far one, so the walk first runs on from the far end and
        // returns here later for the remaining branches.
        stack.push_back(node);
        stack.push_back(far);
    }
}

// The start must be a selected node of the graph, because only selected nodes reach the work
// graph, where it is looked up again by key. The rows follow a second depth-first walk over the
// route sections alone: one head row with names and total lengths per section, then its rows of
// pipe sizes.
std::vector<RoutePipeRow> routeSectionPipeRows(CNetworkGraph& graph, const ElementRecord& start) {
    std::vector<RoutePipeRow> rows;
    if (!start.selected)
        return rows;
    CNetworkGraph work;
    copySelection(graph, work);
    ElementRecord* first = work.FindNode(start.key);
    RouteSections sections;
    buildRouteSections(work, first, sections);
    std::set<const SectionLink*> walked;
    std::vector<ElementRecord*> stack{first};
    while (!stack.empty()) {
        ElementRecord* node = stack.back();
        stack.pop_back();
        LinkRef found;
        for (LinkRef ref : model::linksOf(node))
            if (ref.link->elementIndex == kRouteSectionIndex && !walked.contains(ref.link)) {
                found = ref;
                break;
            }
        if (!found)
            continue;
        walked.insert(found.link);
        ElementRecord* far = found.other();
        RoutePipeRow head;
        head.uzel1 = displayName(*node);
        head.uzel2 = displayName(*far);
        const auto chain = sections.find(found.link->supplyRow);
        if (chain != sections.end())
            for (const SectionLink* link : chain->second) {
                head.dlinaP += link->supplyData.dlina;
                head.dlinaO += link->returnData.dlina;
            }
        rows.push_back(head);
        if (chain != sections.end()) {
            // No real size is expected at -1; besides, the head row has sizes unset, so the first
            // link starts a size row whatever its values.
            std::array<double, 4> previous{-1.0, -1.0, -1.0, -1.0};
            for (const SectionLink* link : chain->second) {
                const std::array<double, 4> sizes{link->supplyData.diametr_usl, link->returnData.diametr_usl,
                                                  link->supplyData.tol, link->returnData.tol};
                // Neighbouring links of equal sizes share a row. Diameters 100, 100, 80 with
                // lengths 50, 30, 20 and equal walls give a head row of 100, then size rows of 80
                // and 20. A size that returns later in the chain gets a new row.
                if (sizes != previous || !rows.back().sizes) {
                    RoutePipeRow row;
                    row.sizes = true;
                    row.diamP = sizes[0];
                    row.diamO = sizes[1];
                    row.tolP = sizes[2];
                    row.tolO = sizes[3];
                    row.dlinaP = link->supplyData.dlina;
                    row.dlinaO = link->returnData.dlina;
                    rows.push_back(row);
                    previous = sizes;
                } else {
                    rows.back().dlinaP += link->supplyData.dlina;
                    rows.back().dlinaO += link->returnData.dlina;
                }
            }
        }
        stack.push_back(node);
        stack.push_back(far);
    }
    return rows;
}

// The headings and their order match the titles in writeRouteSectionWorkbook, so a change to one
// belongs in the other as well.
std::string routePipeTableQuery() {
    return std::string("SELECT uzel1 AS [Начальный узел], uzel2 AS [Конечный узел], diamP AS [Условный "
                       "диаметр, подача], dlinaP AS [Длина, подача], diamO AS [Условный диаметр, обратка], "
                       "dlinaO AS [Длина, обратка], tolP AS [Толщина стенки, подача], tolO AS [Толщина "
                       "стенки, обратка] FROM [") +
           kRoutePipeTable + "]";
}

namespace {

// Drops and recreates `table` and fills it with `fill`, in one transaction.
template <typename Fill>
bool recreateTable(dao::Database& db, const dao::TableDef& table, Fill&& fill, std::string& error) {
    // Set only once beginTrans has succeeded, so that a failure to begin does not lead to a
    // rollback of a transaction that was not started.
    bool begun = false;
    try {
        db.beginTrans();
        begun = true;
        if (db.tableExists(table.name))
            db.deleteTable(table.name);
        db.createTable(table);
        fill();
        db.commitTrans();
        return true;
    } catch (const dao::DaoException& failure) {
        if (begun) {
            // A failing rollback is swallowed so that the caller gets the text of the first
            // failure, the one that stopped the work.
            try {
                db.rollback();
            } catch (const dao::DaoException&) {
            }
        }
        error = failure.description();
        return false;
    }
}

// Head rows get null diameters and walls, size rows null names; a null thus means "not of this
// kind of row", while a stored 0 is a value. Lengths are written for both kinds.
void insertPipeRow(dao::Database& vyd, const RoutePipeRow& row) {
    auto number = [&](double v, bool set) { return set ? dao::Variant(v) : dao::Variant::null(); };
    auto name = [](const std::string& v) { return v.empty() ? dao::Variant::null() : dao::Variant(v); };
    dao::SqlText insert("INSERT INTO ");
    insert.table(kRoutePipeTable)
        .sql(" (uzel1, uzel2, diamP, dlinaP, tolP, diamO, dlinaO, tolO) VALUES (")
        .value(name(row.uzel1))
        .sql(", ")
        .value(name(row.uzel2))
        .sql(", ")
        .value(number(row.diamP, row.sizes))
        .sql(", ")
        .value(row.dlinaP)
        .sql(", ")
        .value(number(row.tolP, row.sizes))
        .sql(", ")
        .value(number(row.diamO, row.sizes))
        .sql(", ")
        .value(row.dlinaO)
        .sql(", ")
        .value(number(row.tolO, row.sizes))
        .sql(")");
    vyd.execute(insert);
}

} // namespace

bool writeRouteSectionPipeTable(dao::Database& vyd, const std::vector<RoutePipeRow>& rows,
                                std::string& error) {
    dao::TableDef table(kRoutePipeTable);
    table.addField("uzel1", dao::DataType::Text, 255);
    table.addField("uzel2", dao::DataType::Text, 255);
    for (const char* name : {"diamP", "dlinaP", "tolP", "diamO", "dlinaO", "tolO"})
        table.addField(name, dao::DataType::Double);
    table.addField("vyd_nom", dao::DataType::Long);
    return recreateTable(
        vyd, table,
        [&] {
            for (const RoutePipeRow& row : rows)
                insertPipeRow(vyd, row);
        },
        error);
}

// Writes the two key parts of each selected node, the columns on which selectedKindQuery joins.
bool writeSelectedNodesVyd(dao::Database& vyd, const CNetworkGraph& graph, std::string& error) {
    dao::TableDef table("VYD");
    table.addField("kod", dao::DataType::Text, 5);
    table.addField("uzel", dao::DataType::Text, 25);
    table.addField("nom", dao::DataType::Long);
    return recreateTable(
        vyd, table,
        [&] {
            for (const auto& [key, node] : graph.nodes())
                if (node.selected)
                    vyd.execute(dao::SqlText("INSERT INTO [VYD] (kod, uzel) VALUES (")
                                    .value(key.kod)
                                    .sql(", ")
                                    .value(key.uzel)
                                    .sql(")"));
        },
        error);
}

// An empty result means that no query could be built, so the caller has to test for it before
// running anything.
std::string selectedKindQuery(const std::string& table, const std::string& vydPath) {
    // Names in brackets: a path or table name holding a bracket or quote cannot be named.
    if (table.empty() || vydPath.empty() || table.find_first_of("[]") != std::string::npos ||
        vydPath.find_first_of("[]\"") != std::string::npos)
        return {};
    return "SELECT T.* FROM [" + table + "] T, [" + vydPath +
           "].VYD V WHERE (T.[kod]=V.[kod] AND T.[uzel]=V.[uzel])";
}

void writeRouteSectionWorkbook(CExcelAutomation& link, const std::vector<RoutePipeRow>& rows) {
    static const std::array<const char*, 8> titles{"Начальный узел",
                                                   "Конечный узел",
                                                   "Условный диаметр, подача",
                                                   "Длина, подача",
                                                   "Условный диаметр, обратка",
                                                   "Длина, обратка",
                                                   "Толщина стенки, подача",
                                                   "Толщина стенки, обратка"};
    // One row more than the data, for the headings in row 1; the data start at row 2.
    link.CreateValueArray(static_cast<int>(rows.size()) + 1, static_cast<int>(titles.size()));
    for (std::size_t c = 0; c < titles.size(); ++c)
        link.SetCell(1, static_cast<int>(c) + 1, titles[c]);
    int r = 1;
    for (const RoutePipeRow& row : rows) {
        ++r;
        if (!row.uzel1.empty())
            link.SetCell(r, 1, row.uzel1);
        if (!row.uzel2.empty())
            link.SetCell(r, 2, row.uzel2);
        link.SetCellNumber(r, 4, row.dlinaP);
        link.SetCellNumber(r, 6, row.dlinaO);
        // Head rows leave the size cells empty instead of showing zeros.
        if (row.sizes) {
            link.SetCellNumber(r, 3, row.diamP);
            link.SetCellNumber(r, 5, row.diamO);
            link.SetCellNumber(r, 7, row.tolP);
            link.SetCellNumber(r, 8, row.tolO);
        }
    }
    // Puts the array on the active sheet from A1 with its first row styled as the heading. Writing
    // the file is left to the caller's Release.
    link.FormatRange();
}

// Tries the trunks one by one: selects the path through a trunk's node pairs, then looks whether
// the wanted node was marked on the way. The marks set before the call are lost; after a hit those
// of the matching trunk stay.
ElementRecord* findTrunkLineOfNode(dao::Database& ps, CNetworkGraph& graph, const ElementRecord* node) {
    if (!node)
        return nullptr;
    dao::Recordset trunks(ps);
    trunks.open(dao::SqlText("SELECT * FROM ").table("Магистрали"), dao::RecordsetType::Snapshot);
    // Looked up by key because the marks to be tested are those of this graph's own record, and
    // the given node may be another copy.
    const ElementRecord* target = graph.FindNode(node->key);
    for (; !trunks.isEOF(); trunks.moveNext()) {
        // Marks left from the trunk before would make the test below succeed for the wrong one.
        graph.ClearMarks();
        ElementRecord* first = nullptr;
        ElementRecord* previous = nullptr;
        for (int i = 1; i <= 8; ++i) {
            const int kod = trunks.fieldIndex(text::formatC("kod%d", i));
            const int uzel = trunks.fieldIndex(text::formatC("uzel%d", i));
            ElementRecord* found = nullptr;
            // A missing column pair is treated like a pair that was not found, so the table may
            // have fewer than eight.
            if (kod >= 0 && uzel >= 0) {
                const std::string k(text::trimRight(trunks.value(kod).toText()));
                const std::string u(text::trimRight(trunks.value(uzel).toText()));
                if (!k.empty() || !u.empty())
                    found = graph.FindNodeAnyPipe(model::makeNodeKey(k, u, U' '));
            }
            if (i == 1)
                first = found;
            // A path only between two consecutive pairs that were both found.
            if (found && previous)
                graph.SelectPath(previous, found);
            // Also set to null when nothing was found, so a gap breaks the path: with pairs 1, 2,
            // 4 and 5 found, 1 to 2 and 4 to 5 are selected but not 2 to 4.
            previous = found;
        }
        if (target && target->selected)
            return first;
    }
    graph.ClearMarks();
    return nullptr;
}

// Widens the given extent or starts a new one, and returns whether any point was added. Points (5,
// 7) and (2, 9) alone give left 2, right 5, top 7, bottom 9.
bool widenSelectionExtent(const CNetworkGraph& graph, std::optional<dbaccess::MapBounds>& extent) {
    bool taken = false;
    auto widen = [&](double x, double y) {
        if (!extent)
            extent = dbaccess::MapBounds{x, y, x, y};
        extent->left = std::min(extent->left, x);
        extent->right = std::max(extent->right, x);
        extent->top = std::min(extent->top, y);
        extent->bottom = std::max(extent->bottom, y);
        taken = true;
    };
    for (const auto& [key, node] : graph.nodes()) {
        // An x of exactly 0 counts as not placed. The node's links are passed over with it, but
        // can still be reached from their other end.
        if (!node.selected || node.position.x == 0)
            continue;
        widen(node.position.x, node.position.y);
        for (LinkRef ref : model::linksOf(&node))
            if (ref.link->selected)
                for (const dbaccess::MapPoint& p : ref.link->shape.points)
                    widen(p.x, p.y);
    }
    return taken;
}

// Filters in order of cost: first the object's box against the extent, then its shape, then the
// distance to the links of the work graph.
std::vector<std::int32_t> findObjectsOnSelection(SelectionObjectLayer& layer, const CNetworkGraph& work,
                                                 const dbaccess::MapBounds& extent, double tolerance) {
    // The bounds may come with either corner first, so they are put in order before comparing.
    const double left = std::min(extent.left, extent.right), right = std::max(extent.left, extent.right);
    const double top = std::min(extent.top, extent.bottom), bottom = std::max(extent.top, extent.bottom);
    std::vector<std::int32_t> found;
    const int count = layer.count();
    dbaccess::MapShape shape;
    for (int n = 1; n <= count; ++n) {
        const dbaccess::MapBounds e = layer.extent(n);
        // Borders included on both axes.
        if (std::max(e.left, e.right) < left || std::min(e.left, e.right) > right ||
            std::max(e.top, e.bottom) < top || std::min(e.top, e.bottom) > bottom)
            continue;
        if (!layer.shape(n, shape) || shape.points.empty())
            continue;
        // Only the object's first point is measured: one that starts far away is not found even if
        // it crosses a link.
        const dbaccess::MapPoint first = shape.GetFirstPoint();
        bool near = false;
        for (const auto& [key, node] : work.nodes()) {
            for (LinkRef ref : model::linksOf(&node))
                if (ref.end == 0 && CNetworkGraph::linkDistance(ref, first.x, first.y) < tolerance) {
                    near = true;
                    break;
                }
            if (near)
                break;
        }
        if (!near)
            continue;
        // The layer is marked by the object's number in it, counted from 1, while the result lists
        // the id; the two must not be mixed up.
        layer.markSelected(n);
        found.push_back(layer.id(n));
    }
    return found;
}

// The ids go into nom, the column that objectsOnSelectionQuery reads. An empty list still replaces
// the table, leaving it without rows.
bool writeObjectIdsVyd(dao::Database& vyd, const std::vector<std::int32_t>& ids, std::string& error) {
    dao::TableDef table("VYD");
    table.addField("nom", dao::DataType::Long);
    return recreateTable(
        vyd, table,
        [&] {
            for (std::int32_t id : ids)
                vyd.execute(dao::SqlText("INSERT INTO [VYD] (nom) VALUES (").value(id).sql(")"));
        },
        error);
}

std::string objectsOnSelectionQuery(const std::string& table, const std::string& vydPath) {
    if (table.empty() || vydPath.empty() || table.find_first_of("[]") != std::string::npos ||
        vydPath.find_first_of("[]\"") != std::string::npos)
        return {};
    // With IN, an id listed twice in VYD still yields its object once, where a join would repeat
    // it.
    return "SELECT * FROM [" + table + "] WHERE [ID] IN (SELECT [nom] FROM [" + vydPath + "].VYD)";
}

std::string formatNodeKey(const ElementRecord& record) {
    return record.key.kod + " " + record.key.uzel;
}

} // namespace pelta::exchange
