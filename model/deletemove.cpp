// Deleting nodes and lines, moving nodes, the drawn geometry of lines and the
// lengths taken from it. Each operation is one SchemeWrite; the graph follows
// only after it has committed.

#include <cmath>

#include "dbaccess/shapegeometry.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/text/numtext.h"

namespace pelta::model {

namespace {

std::string_view elementTableOf(const SectionLink* link) {
    return link && link->elementIndex >= 0 && link->elementIndex < static_cast<int>(elementTableList().size())
               ? elementTableList()[static_cast<std::size_t>(link->elementIndex)].table
               : std::string_view();
}

std::string_view nodeTableOf(const ElementRecord* node) {
    return node && node->nodeClass >= 0 && node->nodeClass < static_cast<int>(nodeTableList().size())
               ? nodeTableList()[static_cast<std::size_t>(node->nodeClass)].table
               : std::string_view();
}

// The rows of a node or line: the supply row, and the return row when it is another.
std::vector<std::int32_t> rowsOf(std::int32_t supply, std::int32_t ret) {
    std::vector<std::int32_t> rows;
    if (supply > 0)
        rows.push_back(supply);
    if (ret > 0 && ret != supply)
        rows.push_back(ret);
    return rows;
}

void deleteRows(SchemeWrite& write, std::string_view table, const std::vector<std::int32_t>& rows) {
    for (const std::int32_t nomer : rows) {
        dao::SqlText statement("DELETE FROM ");
        statement.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
        write.execute(statement);
    }
}

void updateRows(SchemeWrite& write, std::string_view table, const std::vector<std::int32_t>& rows,
                const std::vector<ColumnValue>& set) {
    for (const std::int32_t nomer : rows)
        write.update(table, set, {{"nomer", dao::Variant(nomer)}});
}

} // namespace

void CSchemeModel::DeleteConnectedObjects(SchemeWrite& write, const NodeKey& owner) {
    std::vector<std::string_view> tables;
    for (const NodeTableEntry& entry : nodeTableList())
        tables.push_back(entry.table);
    tables.push_back("Водоразборный прибор");
    tables.push_back("Узел подпитки");
    for (const ElementTableEntry& entry : elementTableList())
        tables.push_back(entry.table);
    for (const std::string_view table : tables) {
        if (!write.hasTable(table))
            continue;
        dao::SqlText statement("DELETE FROM ");
        statement.table(table).sql(" WHERE ");
        // A node without a code owns the rows whose kod_p is empty or Null.
        if (owner.kod.empty())
            statement.sql("(").field("kod_p").sql(" = '' OR ").field("kod_p").sql(" IS NULL)");
        else
            statement.field("kod_p").sql(" = ").value(owner.kod);
        statement.sql(" AND ").field("uzel_p").sql(" = ").value(owner.uzel);
        statement.sql(" AND ").field("pr_p").sql(" = ").value(pipeText(owner.kind));
        write.execute(statement);
    }
}

bool CSchemeModel::DeleteNode(ElementRecord* node) {
    if (!node || !graph)
        return false;
    if (node->nodeClass == ConnectionNode)
        return false;
    const std::string_view table = nodeTableOf(node);
    const std::vector<std::int32_t> rows = rowsOf(node->supplyRow, node->returnRow);
    if (rows.empty() || table.empty())
        return true;
    const NodeKey key = node->key;
    if (!RunWrite("Узел " + describeNodeKey(key) + " не удален", ChangeKind::DeleteNode,
                  [&](SchemeWrite& write) {
                      if (node->fixedHeadRow > 0)
                          deleteRows(write, "Узел с заданным напором", {node->fixedHeadRow});
                      deleteRows(write, table, rows);
                      DeleteConnectedObjects(write, key);
                  }))
        return false;
    graph->RemoveNode(key);
    return true;
}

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
    graph->unlinkAndFreeLink(ref);
    return true;
}

bool CSchemeModel::DeleteSelected() {
    if (!graph)
        return true;
    std::vector<ElementRecord*> nodes;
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
            for (const SectionLink* link : links)
                if (const std::string_view table = elementTableOf(link); !table.empty())
                    deleteRows(write, table, rowsOf(link->supplyRow, link->returnRow));
            for (const ElementRecord* node : nodes) {
                const std::vector<std::int32_t> rows = rowsOf(node->supplyRow, node->returnRow);
                if (rows.empty() || nodeTableOf(node).empty())
                    continue;
                if (node->fixedHeadRow > 0)
                    deleteRows(write, "Узел с заданным напором", {node->fixedHeadRow});
                deleteRows(write, nodeTableOf(node), rows);
                DeleteConnectedObjects(write, node->key);
            }
        }))
        return false;
    lastLinkDeleted = links.empty() ? lastLinkDeleted : 1;
    std::vector<NodeKey> keys;
    for (const ElementRecord* node : nodes)
        keys.push_back(node->key);
    for (const NodeKey& key : keys)
        graph->RemoveNode(key); // frees the links hanging on it
    return true;
}

bool CSchemeModel::SelectInsideShape(const dbaccess::MapShape& area) {
    if (!graph)
        return true;
    for (auto& [key, node] : graph->nodes()) {
        if (!area.Contains(node.position.x, node.position.y))
            continue;
        node.selected = 1;
        for (LinkRef ref : linksOf(&node))
            if (ref.end == 0 && area.Contains(ref.other()->position.x, ref.other()->position.y))
                ref.link->selected = 1;
    }
    return true;
}

bool CSchemeModel::AnyNodeSelected() const {
    if (!graph)
        return false;
    for (const auto& [key, node] : graph->nodes())
        if (node.selected)
            return true;
    return false;
}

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
        for (const std::int32_t nomer : rowsOf(ref.link->supplyRow, ref.link->returnRow)) {
            dao::SqlText statement("UPDATE ");
            statement.table(table).sql(" SET ");
            const std::array<std::pair<std::string_view, std::string_view>, 3> swaps{
                {{"kod1", "kod2"}, {"uzel1", "uzel2"}, {"pr1", "pr2"}}};
            for (const auto& [first, second] : swaps) {
                statement.field(first).sql(" = ").field(second).sql(", ");
                statement.field(second).sql(" = ").field(first).sql(", ");
            }
            statement.field("coord").sql(" = ").value(coord);
            statement.sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
            write.execute(statement);
        }
    });
}

bool CSchemeModel::SaveNodeRows(ElementRecord* node, const dbaccess::MapPoint& position) {
    if (!node)
        return false;
    const std::vector<std::int32_t> rows = rowsOf(node->supplyRow, node->returnRow);
    const std::string_view table = nodeTableOf(node);
    if (rows.empty() || table.empty())
        return false;
    // A node of an additional scheme is written to that scheme's database.
    CSchemeModel& owner = node->graph && node->graph->owner() ? *node->graph->owner() : *this;
    const dbaccess::MapPoint stored = owner.rotation.unrotatePoint(position.x, position.y);
    if (!owner.RunWrite("Узел " + describeNodeKey(node->key) + " не перемещен", ChangeKind::MoveNode,
                        [&](SchemeWrite& write) {
                            updateRows(write, table, rows,
                                       {{"x", dao::Variant(stored.x)}, {"y", dao::Variant(stored.y)}});
                        }))
        return false;
    if (node->graph)
        node->graph->SetNodePosition(node, position.x, position.y);
    else
        node->position = position;
    return true;
}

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
        metres = dbaccess::pointDistance(near->position, shape.points.front(), geographic) +
                 shape.GetLengthGeo(geographic) +
                 dbaccess::pointDistance(shape.points.back(), far->position, geographic);
    }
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
    ref.link->supplyData.dlina = ref.link->returnData.dlina = dlina;
    return true;
}

bool CSchemeModel::MakeLinkCommon(SectionLink* link) {
    const std::string_view table = elementTableOf(link);
    if (table.empty())
        return false;
    if (!RunWrite("Линия не объединена", std::nullopt, [&](SchemeWrite& write) {
            if (link->supplyRow > 0)
                updateRows(
                    write, table, {link->supplyRow},
                    {{"pr1", dao::Variant(std::string(" "))}, {"pr2", dao::Variant(std::string(" "))}});
            if (link->returnRow > 0 && link->returnRow != link->supplyRow)
                deleteRows(write, table, {link->returnRow});
        }))
        return false;
    link->returnRow = link->supplyRow;
    return true;
}

} // namespace pelta::model
