// Deleting nodes and lines, moving nodes, the drawn geometry of lines and the
// lengths taken from it. Each operation is one SchemeWrite; the graph follows
// only after it has committed.

#include <cmath>
#include <optional>
#include <set>

#include "dbaccess/dbfile.h"
#include "dbaccess/shapegeometry.h"
#include "gis/core/affinefit.h"
#include "model/networktables.h"
#include "model/ownedobjects.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tablescan.h"
#include "platform/text/numtext.h"

namespace pelta::model {

namespace {

// Looks up the table through elementIndex, and gives an empty name for a null link or an index
// outside the list. Callers take the empty name as "no table" and stop or skip before any
// statement is built with it.
std::string_view elementTableOf(const SectionLink* link) {
    return link && link->elementIndex >= 0 && link->elementIndex < static_cast<int>(elementTableList().size())
               ? elementTableList()[static_cast<std::size_t>(link->elementIndex)].table
               : std::string_view();
}

// The node counterpart of elementTableOf. A record that was never classed still has nodeClass -1,
// which fails the range check and gives an empty name.
std::string_view nodeTableOf(const ElementRecord* node) {
    return node && node->nodeClass >= 0 && node->nodeClass < static_cast<int>(nodeTableList().size())
               ? nodeTableList()[static_cast<std::size_t>(node->nodeClass)].table
               : std::string_view();
}

// The rows of a node or line: the supply row, and the return row when it is another.
std::vector<std::int32_t> rowsOf(std::int32_t supply, std::int32_t ret) {
    // Row numbers start at 1 here, so 0 and the default -1 both mean "no row". Supply 5 and return
    // 5 give {5}, 5 and 6 give {5, 6}, -1 and 7 give {7}, 0 and -1 give an empty list.
    std::vector<std::int32_t> rows;
    if (supply > 0)
        rows.push_back(supply);
    if (ret > 0 && ret != supply)
        rows.push_back(ret);
    return rows;
}

// Issues one DELETE per row number inside the caller's write, so an empty list does nothing. The
// table name must not be empty; the callers check that first.
void deleteRows(SchemeWrite& write, std::string_view table, const std::vector<std::int32_t>& rows) {
    for (const std::int32_t nomer : rows) {
        dao::SqlText statement("DELETE FROM ");
        statement.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
        write.execute(statement);
    }
}

// Writes the same column values to every listed row, which keeps the supply and return rows of one
// node or line alike.
void updateRows(SchemeWrite& write, std::string_view table, const std::vector<std::int32_t>& rows,
                const std::vector<ColumnValue>& set) {
    for (const std::int32_t nomer : rows)
        write.update(table, set, {{"nomer", dao::Variant(nomer)}});
}

} // namespace

// Works inside a write that is already open, so DeleteNode and DeleteSelected can remove a node
// and its inner scheme as one operation. Tables absent from this database are passed over instead
// of failing the whole write.
void CSchemeModel::DeleteConnectedObjects(SchemeWrite& write, const NodeKey& owner) {
    const std::string pr = pipeText(owner.kind);
    for (const std::string_view table : ownedObjectTables()) {
        if (!write.hasTable(table))
            continue;
        write.execute(
            ownedObjectsDelete(write.database().resolveTableName(table), owner.kod, owner.uzel, pr));
    }
}

// Opens its own write for a single node and leaves the node's record and rows in place. A null
// node gives false without a write being started.
bool CSchemeModel::DeleteConnectedObjects(const ElementRecord* node) {
    if (!node)
        return false;
    return RunWrite("Внутренняя схема узла " + describeNodeKey(node->key) + " не удалена", std::nullopt,
                    [&](SchemeWrite& write) { DeleteConnectedObjects(write, node->key); });
}

// All owners share one write, so the inner schemes go together or the call reports failure.
// Calling the single-node form in a loop would commit them one by one.
bool CSchemeModel::DeleteConnectedObjectsOf(const std::vector<NodeKey>& owners) {
    return RunWrite("Внутренние схемы узлов не удалены", std::nullopt, [&](SchemeWrite& write) {
        for (const NodeKey& owner : owners)
            DeleteConnectedObjects(write, owner);
    });
}

bool CSchemeModel::DeleteNode(ElementRecord* node) {
    if (!node || !graph)
        return false;
    // Nodes of class ConnectionNode are not deleted by this method; DeleteSelected passes over
    // them as well.
    if (node->nodeClass == ConnectionNode)
        return false;
    const std::string_view table = nodeTableOf(node);
    const std::vector<std::int32_t> rows = rowsOf(node->supplyRow, node->returnRow);
    // Without a row or a table there is nothing to delete in the database. The method then reports
    // success and leaves the node in the graph.
    if (rows.empty() || table.empty())
        return true;
    // The key is copied because RemoveNode below destroys the record, and a reference to node->key
    // would go with it.
    const NodeKey key = node->key;
    if (!RunWrite("Узел " + describeNodeKey(key) + " не удален", ChangeKind::DeleteNode,
                  [&](SchemeWrite& write) {
                      // fixedHeadRow is -1 unless the node has a row in this second table, so the
                      // extra DELETE runs only for nodes that have one.
                      if (node->fixedHeadRow > 0)
                          deleteRows(write, "Узел с заданным напором", {node->fixedHeadRow});
                      deleteRows(write, table, rows);
                      DeleteConnectedObjects(write, key);
                  }))
        return false;
    // Reached only when the write has succeeded. After a failed write the record, its links and
    // the caller's pointer stay as they were.
    graph->RemoveNode(key);
    return true;
}

// Deletes the line's one or two rows, then takes the link out of the graph. The nodes at both ends
// stay.
bool CSchemeModel::DeleteLink(LinkRef ref) {
    if (!ref || !graph)
        return false;
    const std::string_view table = elementTableOf(ref.link);
    const std::vector<std::int32_t> rows = rowsOf(ref.link->supplyRow, ref.link->returnRow);
    if (rows.empty() || table.empty())
        return true;
    if (!RunWrite("Линия не удалена", ChangeKind::DeleteLink,
                  [&](SchemeWrite& write) { deleteRows(write, table, rows); }))
        return false;
    // The link is freed here, so the caller must not use ref or a saved pointer to the link after
    // a successful return.
    graph->unlinkAndFreeLink(ref);
    return true;
}

bool CSchemeModel::DeleteSelected() {
    if (!graph)
        return true;
    std::vector<ElementRecord*> nodes;
    // A set, because a line between two selected nodes hangs in both link lists. With nodes A and
    // B selected and one line between them, the line is met twice but its rows are deleted once.
    std::set<SectionLink*> links;
    for (auto& [key, node] : graph->nodes())
        if (node.selected && node.nodeClass != ConnectionNode) {
            nodes.push_back(&node);
            for (LinkRef ref : linksOf(&node))
                links.insert(ref.link);
        }
    if (nodes.empty())
        return true;
    if (!RunWrite("Выделенные элементы не удалены", ChangeKind::DeleteNode, [&](SchemeWrite& write) {
            // Rows of the lines go for every line touching a selected node, even when the node at
            // its far end is not selected.
            for (const SectionLink* link : links)
                if (const std::string_view table = elementTableOf(link); !table.empty())
                    deleteRows(write, table, rowsOf(link->supplyRow, link->returnRow));
            for (const ElementRecord* node : nodes) {
                const std::vector<std::int32_t> rows = rowsOf(node->supplyRow, node->returnRow);
                // A selected node without rows is skipped in the database only. It is still in the
                // list, so the loop after the write removes it from the graph.
                if (rows.empty() || nodeTableOf(node).empty())
                    continue;
                if (node->fixedHeadRow > 0)
                    deleteRows(write, "Узел с заданным напором", {node->fixedHeadRow});
                deleteRows(write, nodeTableOf(node), rows);
                DeleteConnectedObjects(write, node->key);
            }
        }))
        return false;
    // Set to 1 when at least one line went; otherwise the earlier value is kept, not reset.
    lastLinkDeleted = links.empty() ? lastLinkDeleted : 1;
    // Keys are gathered by value before the first removal, so the removal loop does not read from
    // records that may already be gone.
    std::vector<NodeKey> keys;
    for (const ElementRecord* node : nodes)
        keys.push_back(node->key);
    for (const NodeKey& key : keys)
        graph->RemoveNode(key); // frees the links hanging on it
    return true;
}

// Adds to the selection and clears nothing: nodes and lines selected earlier stay selected.
bool CSchemeModel::SelectInsideShape(const dbaccess::MapShape& area) {
    if (!graph)
        return true;
    for (auto& [key, node] : graph->nodes()) {
        if (!area.Contains(node.position.x, node.position.y))
            continue;
        node.selected = 1;
        // A line is selected only when the nodes at both its ends lie inside the area; its
        // intermediate points are not tested. Looking only from end A (end 0) handles each line
        // once.
        for (LinkRef ref : linksOf(&node))
            if (ref.end == 0 && area.Contains(ref.other()->position.x, ref.other()->position.y))
                ref.link->selected = 1;
    }
    return true;
}

bool CSchemeModel::AnyNodeSelected() const {
    return graph && graph->AnySelected();
}

// Swaps the ends in the line's rows and stores its points in the opposite order. Only the database
// is written: the shape is reversed in a copy, and the link in memory keeps its ends and points.
bool CSchemeModel::ReverseLinkRows(LinkRef ref) {
    if (!ref)
        return true;
    const std::string_view table = elementTableOf(ref.link);
    if (table.empty())
        return false;
    dbaccess::MapShape reversed = ref.link->shape;
    reversed.Reverse();
    const std::string coord = reversed.FormatPoints(rotation);
    return RunWrite("Направление линии не изменено", ChangeKind::ReverseLink, [&](SchemeWrite& write) {
        reverseLinkRowsIn(write, table, rowsOf(ref.link->supplyRow, ref.link->returnRow), coord);
    });
}

// Takes the write as an argument, so the reversal can be one step of a larger operation. The
// caller supplies the points already reversed and formatted, since only the text is stored here.
void reverseLinkRowsIn(SchemeWrite& write, std::string_view table, const std::vector<std::int32_t>& rows,
                       const std::string& coord) {
    for (const std::int32_t nomer : rows) {
        dao::SqlText statement("UPDATE ");
        statement.table(table).sql(" SET ");
        // Each pair is exchanged within one UPDATE, as in kod1 = kod2, kod2 = kod1. This relies on
        // both right-hand sides being read from the old row; split into two statements, the second
        // would copy back the value just written.
        const std::array<std::pair<std::string_view, std::string_view>, 3> swaps{
            {{"kod1", "kod2"}, {"uzel1", "uzel2"}, {"pr1", "pr2"}}};
        for (const auto& [first, second] : swaps) {
            statement.field(first).sql(" = ").field(second).sql(", ");
            statement.field(second).sql(" = ").field(first).sql(", ");
        }
        // coord closes the SET list. Each swap above ends with a comma, so some assignment has to
        // follow them.
        statement.field("coord").sql(" = ").value(coord);
        statement.sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
        write.execute(statement);
    }
}

// Moves one node through SaveNodesRows without any line shapes. The position is in drawing
// coordinates, as the graph holds it, not in the stored ones.
bool CSchemeModel::SaveNodeRows(ElementRecord* node, const dbaccess::MapPoint& position) {
    if (!node || rowsOf(node->supplyRow, node->returnRow).empty() || nodeTableOf(node).empty())
        return false;
    return SaveNodesRows({{node, position}});
}

// Runs in three stages: check every node and prepare its values, write all rows in one write, then
// update the graphs. A refusal in the first stage therefore leaves both the database and the
// drawing untouched.
bool CSchemeModel::SaveNodesRows(const std::vector<std::pair<ElementRecord*, dbaccess::MapPoint>>& moves,
                                 const std::vector<std::pair<LinkRef, dbaccess::MapShape>>& links) {
    struct Rows {
        std::string_view table;
        std::vector<std::int32_t> rows;
        dbaccess::MapPoint stored;
    };
    std::vector<Rows> writes;
    std::string names;
    CSchemeModel* owner = nullptr;
    for (const auto& [node, position] : moves) {
        if (!node)
            return Refuse("Узел не найден");
        Rows next{nodeTableOf(node), rowsOf(node->supplyRow, node->returnRow), {}};
        if (next.rows.empty() || next.table.empty())
            return Refuse("Узел " + describeNodeKey(node->key) + " не записан в базе схемы");
        // A node of an additional scheme is written to that scheme's database.
        CSchemeModel* nodeOwner = node->graph && node->graph->owner() ? node->graph->owner() : this;
        // One write goes to one database, so all nodes must have the same owner. The first node
        // sets it, and a later node of another scheme refuses the whole move.
        if (owner && owner != nodeOwner)
            return Refuse("Узлы разных схем не перемещаются вместе");
        owner = nodeOwner;
        // The graph holds rotated positions and the tables hold unrotated ones, so the owner's
        // rotation is undone for storing. The unrotated pair goes to the rows, the original
        // position to the graph.
        next.stored = owner->rotation.unrotatePoint(position.x, position.y);
        writes.push_back(std::move(next));
        names += (names.empty() ? "" : ", ") + describeNodeKey(node->key);
    }
    // Only an empty list of moves gets here without an owner. Line shapes passed without any move
    // are not written.
    if (!owner)
        return true;
    struct LineRows {
        std::string_view table;
        std::vector<std::int32_t> rows;
        std::string coord;
    };
    std::vector<LineRows> lines;
    for (const auto& [ref, shape] : links) {
        if (!ref)
            continue;
        LineRows next{elementTableOf(ref.link), rowsOf(ref.link->supplyRow, ref.link->returnRow),
                      shape.FormatPoints(owner->rotation)};
        // Lines without a table or rows are left out of the write, but the loop at the end still
        // gives them their new points in the graph.
        if (!next.table.empty() && !next.rows.empty())
            lines.push_back(std::move(next));
    }
    const std::string failure =
        moves.size() == 1 ? "Узел " + names + " не перемещен" : "Узлы " + names + " не перемещены";
    if (!owner->RunWrite(failure, ChangeKind::MoveNode, [&](SchemeWrite& write) {
            for (const Rows& w : writes)
                updateRows(write, w.table, w.rows,
                           {{"x", dao::Variant(w.stored.x)}, {"y", dao::Variant(w.stored.y)}});
            for (const LineRows& line : lines)
                updateRows(write, line.table, line.rows, {{"coord", dao::Variant(line.coord)}});
        }))
        return false;
    for (const auto& [node, position] : moves) {
        // SetNodePosition belongs to the node's own graph, which may be that of an additional
        // scheme. A record outside any graph just has its position assigned.
        if (node->graph)
            node->graph->SetNodePosition(node, position.x, position.y);
        else
            node->position = position;
    }
    for (const auto& [ref, shape] : links) {
        if (!ref)
            continue;
        const ElementRecord* end = ref.node();
        // The points go to the graph that holds the node at this end of the line; this model's
        // graph serves only when the node names none.
        if (CNetworkGraph* holder = end && end->graph ? end->graph : graph)
            holder->SetLinkPoints(ref.link, shape.points);
    }
    return true;
}

// Stores new intermediate points for one line. The text is formatted with the scheme's rotation,
// while the graph receives the points as given, because it works in drawing coordinates.
bool CSchemeModel::SetLinkCoord(LinkRef ref, const dbaccess::MapShape& shape) {
    if (!ref)
        return false;
    const std::string_view table = elementTableOf(ref.link);
    const std::vector<std::int32_t> rows = rowsOf(ref.link->supplyRow, ref.link->returnRow);
    if (table.empty() || rows.empty())
        return false;
    if (!RunWrite("Линия не изменена", ChangeKind::ReplacePolyline, [&](SchemeWrite& write) {
            updateRows(write, table, rows, {{"coord", dao::Variant(shape.FormatPoints(rotation))}});
        }))
        return false;
    if (graph)
        graph->SetLinkPoints(ref.link, shape.points);
    return true;
}

// Measures from the node at ref's end, through the intermediate points, to the other node. Both
// end nodes must exist, because their positions are read unchecked.
double linkLengthFromCoords(LinkRef ref, bool geographic) {
    if (!ref)
        return 0.0;
    const ElementRecord* near = ref.node();
    const ElementRecord* far = ref.other();
    // The points run from end A: from end B they are walked the other way.
    const dbaccess::MapShape shape = CNetworkGraph::linkShapeFrom(ref);
    double metres = 0.0;
    if (shape.points.empty()) {
        metres = dbaccess::pointDistance(near->position, far->position, geographic);
    } else {
        // The shape holds only the points between the nodes, so the first and last stretches are
        // added. With plane distances, a line from (0, 0) through (3, 0) and (3, 4) to (3, 10)
        // gives 3 + 4 + 6 = 13.
        metres = dbaccess::pointDistance(near->position, shape.points.front(), geographic) +
                 shape.GetLengthGeo(geographic) +
                 dbaccess::pointDistance(shape.points.back(), far->position, geographic);
    }
    // Formatting and reading back rounds to one decimal, so 12.34 becomes 12.3 and the stored
    // length equals the one shown with one decimal.
    return std::stod(text::formatC("%.1f", metres));
}

bool CSchemeModel::SetLengthFromCoords(LinkRef ref, bool geographic) {
    if (!ref)
        return false;
    const std::string_view table = elementTableOf(ref.link);
    if (table.empty())
        return false;
    const double dlina = linkLengthFromCoords(ref, geographic);
    const std::vector<std::int32_t> rows = rowsOf(ref.link->supplyRow, ref.link->returnRow);
    if (!RunWrite("Длина линии не записана", std::nullopt, [&](SchemeWrite& write) {
            updateRows(write, table, rows, {{"dlina", dao::Variant(dlina)}});
        }))
        return false;
    // Both pipes follow the same drawn line, so they get the same length, and only after the rows
    // have been written.
    ref.link->supplyData.dlina = ref.link->returnData.dlina = dlina;
    return true;
}

// Returns the row that is left to serve both pipes. With supply row 12 and return row 13, row 12
// is rewritten, 13 is deleted and 12 is returned; if the update of 12 changes nothing, 13 is
// rewritten and returned.
std::int32_t CSchemeModel::JoinPipeRows(SchemeWrite& write, const SectionLink& link) {
    const std::string_view table = elementTableOf(&link);
    const std::vector<ColumnValue> common{{"pr1", dao::Variant(std::string(" "))},
                                          {"pr2", dao::Variant(std::string(" "))}};
    // The supply row serves both pipes; the return row goes only once the
    // supply row has been rewritten. A line with a return row only keeps it.
    if (link.supplyRow > 0 && write.update(table, common, {{"nomer", dao::Variant(link.supplyRow)}}) > 0) {
        // When both numbers are already equal, deleting the return row would delete the row just
        // rewritten.
        if (link.returnRow > 0 && link.returnRow != link.supplyRow)
            deleteRows(write, table, {link.returnRow});
        return link.supplyRow;
    }
    if (link.returnRow > 0 && write.update(table, common, {{"nomer", dao::Variant(link.returnRow)}}) > 0)
        return link.returnRow;
    // Throwing from inside the write keeps the callers from taking a row number that was never
    // updated.
    throw WriteRefused("в таблице \"" + std::string(table) + "\" нет строк линии");
}

bool CSchemeModel::MakeLinkCommon(SectionLink* link) {
    if (elementTableOf(link).empty())
        return false;
    // Filled inside the write and copied to the link only after it has succeeded, so the -1 cannot
    // reach the link.
    std::int32_t common = -1;
    if (!RunWrite("Линия не объединена", std::nullopt,
                  [&](SchemeWrite& write) { common = JoinPipeRows(write, *link); }))
        return false;
    link->supplyRow = link->returnRow = common;
    return true;
}

// Joins the rows as MakeLinkCommon does, but leaves supplyRow and returnRow of the link as they
// were. A caller that goes on using the link must set them itself.
bool CSchemeModel::MakeLinkCommonCached(SectionLink* link) {
    if (elementTableOf(link).empty())
        return false;
    return RunWrite("Линия не объединена", std::nullopt,
                    [&](SchemeWrite& write) { JoinPipeRows(write, *link); });
}

namespace {

// The affine transform that takes each pair's first point onto its second.
std::optional<std::array<double, 6>> transformOf(const CoordinatePairs& pairs) {
    // Room for three points, so pairs may hold no more than three entries. The pairs (0, 0) to
    // (10, 5), (1, 0) to (11, 5) and (0, 1) to (10, 6) give a plain shift by 10 and 5, which takes
    // (3, 4) to (13, 9).
    std::array<gis::Point3, 3> from, to;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        from[i] = {pairs[i].from.x, pairs[i].from.y, 0.0};
        to[i] = {pairs[i].to.x, pairs[i].to.y, 0.0};
    }
    std::array<double, 6> coefficients{};
    if (!gis::affineFromThreePoints(from, to, coefficients))
        return std::nullopt;
    // Targets in a line or at one point would fold the scheme onto them.
    std::array<double, 6> inverse{};
    if (!gis::affineFromThreePoints(to, from, inverse))
        return std::nullopt;
    return coefficients;
}

dbaccess::MapPoint transformed(const std::array<double, 6>& c, double x, double y) {
    const gis::Point3 p = gis::applyAffine(c, {x, y, 0.0});
    return {p.x, p.y, 0.0};
}

constexpr std::string_view kNoTransform =
    "по трем парам точек (лежащим на одной прямой) преобразование не строится";

} // namespace

// Transforms the loaded scheme in memory: line points, nodes, texts and bounds. No rows are
// written here; ShiftScheme does the same mapping on the rows.
bool CSchemeModel::TransformCoordinates(const CoordinatePairs& pairs) {
    const std::optional<std::array<double, 6>> c = transformOf(pairs);
    if (!c)
        return Refuse("Координаты схемы не изменены: " + std::string(kNoTransform));
    if (!graph)
        return true;
    for (auto& [key, node] : graph->nodes()) {
        // A zero coordinate stands for "no position". Under a shift by 10 and 5, a node at (0, 0)
        // would otherwise turn up at (10, 5) as if it had been placed.
        if (node.position.x == 0.0 || node.position.y == 0.0)
            continue;
        for (LinkRef ref : linksOf(&node)) {
            // Each line hangs in the lists of both its nodes. Without this test its points would
            // be transformed twice, a shift by 10 becoming one by 20.
            if (ref.end != 0)
                continue;
            std::vector<dbaccess::MapPoint> points = ref.link->shape.points;
            for (dbaccess::MapPoint& point : points)
                point = transformed(*c, point.x, point.y);
            graph->SetLinkPoints(ref.link, points);
        }
        const dbaccess::MapPoint moved = transformed(*c, node.position.x, node.position.y);
        graph->SetNodePosition(&node, moved.x, moved.y);
    }
    // The texts are ordered by position and elements of a std::set cannot be changed in place, so
    // a new set is built from moved copies and swapped in.
    std::set<SchemeText, TextPositionLess> movedTexts;
    for (SchemeText entry : texts) {
        const dbaccess::MapPoint moved = transformed(*c, entry.x, entry.y);
        entry.x = moved.x;
        entry.y = moved.y;
        movedTexts.insert(std::move(entry));
    }
    texts = std::move(movedTexts);
    bounds = graph->Bounds();
    return true;
}

// Transforms the coordinates stored in the rows and leaves the loaded graph alone. Values are read
// into drawing coordinates, transformed there, and turned back for storing, because the point
// pairs refer to the drawing.
bool CSchemeModel::ShiftScheme(const CoordinatePairs& pairs) {
    const std::optional<std::array<double, 6>> c = transformOf(pairs);
    if (!c)
        return Refuse("Схема не сдвинута: " + std::string(kNoTransform));
    return RunWrite("Схема не сдвинута", std::nullopt, [&](SchemeWrite& write) {
        // Rows of the network itself only: inner schemes keep their drawing.
        auto topLevelRows = [&](std::string_view table) {
            dao::SqlText select("SELECT * FROM ");
            // NULL needs a test of its own, since in SQL a comparison with = does not match it.
            select.table(table).sql(" WHERE ").field("kod_p").sql(" IS NULL OR ").field("kod_p").sql(" = ");
            select.value(std::string());
            return select;
        };
        struct Moved {
            std::int32_t nomer;
            std::vector<ColumnValue> set;
        };
        // New values are collected from all tables first and written after the last scan. Updating
        // during a scan could let the cursor meet a row already moved and transform it again.
        std::vector<std::pair<std::string_view, Moved>> rows;
        dbaccess::CDbFile cursor(schemeDb);
        std::vector<std::string_view> pointTables;
        for (const NodeTableEntry& entry : nodeTableList())
            pointTables.push_back(entry.table);
        // Texts store x and y as nodes do, so their table goes through the same loop.
        pointTables.push_back("Текст");
        for (const std::string_view table : pointTables) {
            TableScan scan(cursor);
            if (!write.hasTable(table) || !scan.Open(topLevelRows(table)))
                continue;
            for (const int nomer = scan.Column("nomer"); !scan.AtEnd(); scan.Next()) {
                double x = 0.0, y = 0.0;
                cursor.GetPoint(x, y, rotation);
                if (x == 0.0 || y == 0.0)
                    continue;
                const dbaccess::MapPoint moved = transformed(*c, x, y);
                const dbaccess::MapPoint stored = rotation.unrotatePoint(moved.x, moved.y);
                rows.push_back(
                    {table,
                     {scan.Integer(nomer), {{"x", dao::Variant(stored.x)}, {"y", dao::Variant(stored.y)}}}});
            }
        }
        for (const ElementTableEntry& entry : elementTableList()) {
            TableScan scan(cursor);
            if (!write.hasTable(entry.table) || !scan.Open(topLevelRows(entry.table)))
                continue;
            for (const int nomer = scan.Column("nomer"); !scan.AtEnd(); scan.Next()) {
                std::string coord;
                cursor.GetCoordText(coord);
                dbaccess::MapShape shape;
                shape.ParsePoints(coord, rotation);
                // A line without intermediate points runs straight between its nodes and needs no
                // new text.
                if (shape.points.empty())
                    continue;
                for (dbaccess::MapPoint& point : shape.points)
                    point = transformed(*c, point.x, point.y);
                rows.push_back(
                    {entry.table,
                     {scan.Integer(nomer), {{"coord", dao::Variant(shape.FormatPoints(rotation))}}}});
            }
        }
        for (const auto& [table, row] : rows)
            write.update(table, row.set, {{"nomer", dao::Variant(row.nomer)}});
    });
}

} // namespace pelta::model
