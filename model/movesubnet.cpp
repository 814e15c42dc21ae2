// Moving the selected part of the whole network into the inner scheme of a
// new node: the node, the rows of the selected nodes and links, the crossing
// links turned to the new node and the connection nodes inside it, all in
// one write. The graph is not changed; the caller reads the network again.

#include <set>
#include <string>
#include <utility>

#include "dbaccess/dbfile.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"

namespace pelta::model {

namespace {

// Rows of the network itself: kod_p and uzel_p Null, or both empty.
void topLevelGuard(dao::SqlText& statement) {
    statement.sql("(").field("kod_p").sql(" IS NULL AND ").field("uzel_p").sql(" IS NULL OR ");
    statement.field("kod_p").sql(" = ").value(std::string()).sql(" AND ").field("uzel_p").sql(" = ");
    statement.value(std::string()).sql(")");
}

// "UPDATE [table] SET [kod_p] = K.kod, [uzel_p] = K.uzel, [pr_p] = ' '" (pr_p
// only where the table has it), for the rows the caller's WHERE picks.
dao::SqlText ownerUpdate(SchemeWrite& write, std::string_view table, const NodeKey& owner) {
    dao::SqlText statement("UPDATE ");
    statement.table(table).sql(" SET ").field("kod_p").sql(" = ").value(owner.kod);
    statement.sql(", ").field("uzel_p").sql(" = ").value(owner.uzel);
    if (write.hasColumn(table, "pr_p"))
        statement.sql(", ").field("pr_p").sql(" = ").value(pipeText(owner.kind));
    statement.sql(" WHERE ");
    topLevelGuard(statement);
    return statement;
}

void matchEnds(dao::SqlText& statement, const NodeKey& first, const NodeKey& second) {
    statement.sql(" AND ").field("kod1").sql(" = ").value(first.kod);
    statement.sql(" AND ").field("uzel1").sql(" = ").value(first.uzel);
    statement.sql(" AND ").field("kod2").sql(" = ").value(second.kod);
    statement.sql(" AND ").field("uzel2").sql(" = ").value(second.uzel);
}

// The end `side` (1 or 2) of the rows from `first` to `second` becomes `to`.
void turnEnd(SchemeWrite& write, std::string_view table, int side, const NodeKey& to, const NodeKey& first,
             const NodeKey& second) {
    const std::string kod = side == 1 ? "kod1" : "kod2";
    const std::string uzel = side == 1 ? "uzel1" : "uzel2";
    dao::SqlText statement("UPDATE ");
    statement.table(table).sql(" SET ").field(kod).sql(" = ").value(to.kod);
    statement.sql(", ").field(uzel).sql(" = ").value(to.uzel).sql(" WHERE ");
    topLevelGuard(statement);
    matchEnds(statement, first, second);
    write.execute(statement);
}

} // namespace

bool CSchemeModel::MoveIntoSubnet(const dbaccess::MapShape& outline) {
    if (!graph || !schemeDb)
        return false;
    if (currentSubnet)
        return Refuse(
            "Перенести во внутреннюю схему можно только узлы схемы сети, а не внутренней схемы узла");
    std::vector<const ElementRecord*> selected;
    for (const auto& [key, node] : graph->nodes())
        if (node.selected)
            selected.push_back(&node);
    if (selected.empty())
        return Refuse("Внутри многоугольника нет узлов");
    // An inner scheme holds plain nodes only; another node moved inside would
    // no longer be drawn or calculated.
    for (const ElementRecord* node : selected) {
        if (node->nodeClass != PlainNode)
            return Refuse("Узел " + describeNodeKey(node->key) +
                          " нельзя перенести во внутреннюю схему: в ней бывают только простые узлы");
        // Its own inner scheme could not be opened from inside another one.
        if (node->hasInnerScheme)
            return Refuse("Узел " + describeNodeKey(node->key) +
                          " нельзя перенести во внутреннюю схему: у него есть своя внутренняя схема");
    }
    const NodeKey owner = makeNodeKey(schemeCode, NextNodeName(), kCommonPipe);
    const dbaccess::MapPoint place = outline.GetLabelPoint();
    return RunWrite("Узлы не перенесены во внутреннюю схему", ChangeKind::AddNode, [&](SchemeWrite& write) {
        // The new node stands on the network itself, whatever scheme is shown.
        AppendNodeRow(write, PlainNode, owner, place);
        // A node on two pipes is two records with one name: its rows move once.
        std::set<std::pair<std::string, std::string>> movedNodes;
        std::set<std::pair<std::string, std::string>> connections;
        for (const ElementRecord* node : selected) {
            const auto name = std::make_pair(node->key.kod, node->key.uzel);
            if (node->nodeClass >= 0 && node->nodeClass < static_cast<int>(nodeTableList().size()) &&
                movedNodes.insert(name).second) {
                const std::string_view table =
                    nodeTableList()[static_cast<std::size_t>(node->nodeClass)].table;
                dao::SqlText statement = ownerUpdate(write, table, owner);
                statement.sql(" AND ").field("kod").sql(" = ").value(node->key.kod);
                statement.sql(" AND ").field("uzel").sql(" = ").value(node->key.uzel);
                write.execute(statement);
            }
            for (LinkRef ref : linksOf(node)) {
                const ElementRecord* other = ref.other();
                const SectionLink* link = ref.link;
                if (!other || link->elementIndex < 0 ||
                    link->elementIndex >= static_cast<int>(elementTableList().size()))
                    continue;
                const std::string_view table =
                    elementTableList()[static_cast<std::size_t>(link->elementIndex)].table;
                if (other->selected) {
                    dao::SqlText statement = ownerUpdate(write, table, owner);
                    matchEnds(statement, node->key, other->key);
                    write.execute(statement);
                    continue;
                }
                // The link crosses the outline: it now ends at the new node,
                // and inside it a connection node stands for the far end.
                turnEnd(write, table, 1, owner, node->key, other->key);
                turnEnd(write, table, 2, owner, other->key, node->key);
                if (!connections.insert({other->key.kod, other->key.uzel}).second)
                    continue;
                dbaccess::CDbFile child(schemeDb);
                if (!child.OpenRecordset("Узел присоединения", false, false))
                    throw WriteRefused("таблица \"Узел присоединения\" не открывается");
                child.AddNew();
                child.SetNodeKey(0, other->key.kod, other->key.uzel, pipeText(kCommonPipe));
                child.SetNodeKey(3, owner.kod, owner.uzel, pipeText(owner.kind));
                write.countRowWrite();
                child.Update();
            }
        }
    });
}

} // namespace pelta::model
