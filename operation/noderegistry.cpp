/*
 * Builds a node's registry row from its key, its ground mark in the scheme database, the object
 * the lookup finds and the line, section or network it is filed under. The batch function opens
 * the database, remembers the names and kinds held in memory, and runs the single-node writer for
 * each node inside one transaction. A DAO failure there undoes both the tables and the memory.
 * Reading the ground mark swallows its own DAO errors, while the delete and the insert let theirs
 * through to end the batch.
 */
#include "operation/noderegistry.h"

#include <utility>
#include <vector>

#include "data/columnbinder.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "operation/registrytexts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"

namespace pelta::operation {

namespace {

// "geodz" of the node's row in its element table of the scheme database; 0
// when there is no such row or column.
double groundMarkOfRow(const model::ElementRecord& node) {
    // The scheme database is reached through the node's graph and its owner; a null at any link of
    // that chain ends in a mark of 0.
    const model::CSchemeModel* scheme = node.graph ? node.graph->owner() : nullptr;
    dao::Database* db = scheme && scheme->schemeDb ? scheme->schemeDb->GetDatabase() : nullptr;
    const model::NodeTableEntry* table = model::nodeTableEntry(node.nodeClass);
    // The supply row is preferred; the return row serves a node whose supply row is -1.
    const int row = node.supplyRow != -1 ? node.supplyRow : node.returnRow;
    if (!db || !table || row == -1)
        return 0.0;
    try {
        dao::Recordset rows(*db);
        rows.open("SELECT * FROM [" + std::string(table->table) + "] WHERE [nomer]=?", {row},
                  dao::RecordsetType::Snapshot);
        const int field = rows.fieldIndex("geodz");
        if (rows.isEOF() || field < 0 || rows.value(field).isNullish())
            return 0.0;
        return rows.value(field).toDouble();
    } catch (const dao::DaoException&) {
        return 0.0;
    }
}

// Whether a row of `table` holds geobase number `number`.
bool geobaseNumberTaken(dao::Database& ps, const std::string& table, std::int32_t number) {
    try {
        dao::Recordset rows(ps);
        rows.open("SELECT [nomer_geo] FROM [" + table + "] WHERE [nomer_geo]=?", {number},
                  dao::RecordsetType::Snapshot);
        return !rows.isEOF();
    } catch (const dao::DaoException&) {
        return true; // no such column: nothing to write into
    }
}

} // namespace

std::string registryNodeName(const model::ElementRecord& node, const DistributionSectionEntry* distribution,
                             bool force) {
    if (distribution) {
        std::string suffix;
        // With the short name "Т1" and the uzel "5К12" the suffix is "12" and the node is
        // registered as "Т1К12".
        if (nodeNameSuffix(node.key.uzel, suffix))
            return distribution->shortConnectionName + "К" + suffix;
        if (model::CNetworkGraph::linkCount(&node) == 2 && !force)
            return {};
        return node.key.uzel;
    }
    // The code is cleaned first and the blanks of the uzel go afterwards: kod "М 3" with uzel "ТК
    // 5" gives "ТК 5(3)", then "ТК5(3)".
    std::string name = formatNameWithCode(node.key.kod, node.key.uzel);
    std::erase(name, ' ');
    return name;
}

NodeWrite writeNodeRegistryRecord(dao::Database& ps, model::ElementRecord* node, int kind,
                                  const TrunkRegistryEntry* line, const TrunkRegistryEntry* section,
                                  const DistributionSectionEntry* distribution, bool force,
                                  const GeobaseLookup& geobase) {
    const std::string table(model::nodeKindName(kind));
    if (!node || table.empty())
        return NodeWrite::Skipped;
    const std::string name = registryNodeName(*node, distribution, force);
    if (name.empty())
        return NodeWrite::Skipped;
    // Memory changes before the table does, so a caller that catches an exception from here has to
    // put the old name and kind back, as the batch function does.
    node->name = name;
    node->geoKind = kind;
    const double groundMark = groundMarkOfRow(*node);
    const GeobaseObject object = geobase ? geobase(*node, kind) : GeobaseObject{};

    // The old row must go before the number check below; otherwise the node's own earlier row
    // would hold its geobase number and the rewritten row would lose it.
    ps.execute("DELETE FROM [" + table + "] WHERE kod=? AND uzel=?", {node->key.kod, node->key.uzel});
    dao::Recordset rows(ps);
    rows.open(table, dao::RecordsetType::Dynaset);
    data::ColumnBinder binder(data::BindMode::Probe, &ps);
    auto set = [&](std::string_view column, const dao::Variant& value) {
        // A column the table does not have gives a negative number and is passed over, so one list
        // of columns serves the tables of different kinds.
        const int field = binder.fieldNumber(rows, table, column);
        if (field >= 0)
            rows.setValue(field, value);
    };
    rows.addNew();
    set("uzel", node->key.uzel);
    set("kod", node->key.kod);
    set("Наименование", name);
    // "nomer_geo" is the table's key: without a geobase object, or when another
    // node's row holds that object already, the counter gives it.
    if (object.number > 0 && !geobaseNumberTaken(ps, table, object.number))
        set("nomer_geo", object.number);
    // Both elevation columns take the row's ground mark.
    set("Высотная отметка оси трубы", groundMark);
    set("Высотная отметка местности", groundMark);
    if (line)
        set("Инвентарный номер", line->inventoryNumber);
    if (section)
        set("Принадлежность участку МС", section->key);
    // Set after the trunk line's values, so the network's inventory number wins when both are
    // passed.
    if (distribution) {
        set("Инвентарный номер", distribution->inventoryNumber);
        set("Принадлежность РС", std::to_string(distribution->code));
        set("Вид сети", "РС");
    } else {
        set("Вид сети", "МС");
    }
    set("Улица", object.street);
    set("Номер дома", object.house);
    set("Организация", object.organisation);
    rows.update();
    return NodeWrite::Written;
}

NodeWriteResult writeNodeRegistryRecords(const std::string& psPath,
                                         const std::vector<model::ElementRecord*>& nodes, int kind,
                                         const TrunkRegistryEntry* line, const TrunkRegistryEntry* section,
                                         const DistributionSectionEntry* distribution, bool force,
                                         const GeobaseLookup& geobase) {
    NodeWriteResult result;
    if (nodes.empty())
        return result;
    std::unique_ptr<dao::Database> db = openPsDatabase(psPath, result.problem);
    if (!db) {
        result.status = NodeWrite::NoDatabase;
        return result;
    }
    const std::string table(model::nodeKindName(kind));
    // The nodes take their registry names as they are written: a rolled-back
    // batch gives the old ones back.
    std::vector<std::pair<std::string, int>> before;
    // A null node gets a placeholder too, which keeps the indexes of both lists equal for the
    // restore. All copies are taken before the first write, so a node listed twice still gets its
    // original name back.
    before.reserve(nodes.size());
    for (const model::ElementRecord* node : nodes)
        before.emplace_back(node ? node->name.str() : std::string(), node ? node->geoKind : -1);
    try {
        dao::DatabaseTransaction transaction(*db);
        int written = 0;
        for (model::ElementRecord* node : nodes)
            if (writeNodeRegistryRecord(*db, node, kind, line, section, distribution, force, geobase) ==
                NodeWrite::Written)
                ++written;
        transaction.commit();
        // Set after the commit, so a commit that throws leaves the reported count at 0.
        result.written = written;
    } catch (const dao::DaoException& error) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]) {
                nodes[i]->name = before[i].first;
                nodes[i]->geoKind = before[i].second;
            }
        result.status = NodeWrite::Failed;
        result.problem = "Реестр узлов [" + table + "]: " + error.description();
        return result;
    }
    // A batch in which each node was skipped is still committed, with nothing changed, and reports
    // Skipped.
    result.status = result.written > 0 ? NodeWrite::Written : NodeWrite::Skipped;
    return result;
}

} // namespace pelta::operation
