/*
 * Reads the two levels of the section tree from the PS database, chooses the entry that represents
 * a section, and collects the selected nodes that still need a kind. The code stored with each
 * head is what the query for its sections takes, so the levels are read one after the other. Both
 * queries run through one helper that opens the database, hands over row by row and turns failures
 * into a message. The other two functions use only the registry and the graph in memory.
 */
#include "operation/trunksectiontree.h"

#include <algorithm>

#include "model/networkgraph.h"
#include "operation/registrytexts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"

namespace pelta::operation {

namespace {

// The callback may already have stored some rows when a later one fails, so on false the caller
// must discard what it collected. Both callers below return an empty list in that case.
template <typename ReadRow>
bool readQuery(const std::string& psPath, const std::string& sql, const dao::Params& params,
               std::string& problem, ReadRow&& readRow) {
    std::unique_ptr<dao::Database> db = openPsDatabase(psPath, problem);
    if (!db)
        return false;
    try {
        dao::Recordset rows(*db);
        rows.open(sql, params, dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext())
            readRow(rows);
    } catch (const dao::DaoException& error) {
        problem = "База данных ПС: не читается реестр участков (" + error.description() + ")";
        return false;
    }
    return true;
}

std::string textOf(const dao::Variant& value) {
    return value.isNullish() ? std::string() : value.toText();
}

} // namespace

std::vector<TreeItem> sectionHeads(const std::string& psPath, const std::string& networkKind,
                                   std::string& problem) {
    std::vector<TreeItem> heads;
    // There is one item per exploitation section, so a head in charge of two sections appears
    // twice with different codes.
    if (!readQuery(psPath,
                   "SELECT M.[Начальник участка] AS FIO, U.[Код] AS ID FROM [Участки эксплуатации] U, "
                   "[Начальники участков] M WHERE M.[Код]=U.[Начальник участка] AND U.[Вид сети]=? ORDER BY "
                   "M.[Начальник участка]",
                   {networkKind}, problem, [&](const dao::Recordset& rows) {
                       heads.push_back({textOf(rows.value("FIO")), registryInteger(rows.value("ID"))});
                   }))
        heads.clear();
    return heads;
}

std::vector<TreeItem> sectionsOfHead(const std::string& psPath, int code, std::string& problem) {
    struct Row {
        std::int64_t sortKey;
        TreeItem item;
    };
    std::vector<Row> rows;
    // The join drops sections whose trunk line has no row in [Магистрали]. The order by inventory
    // number only matters for rows that tie in both sort key and nomer, because the later sort is
    // stable.
    if (!readQuery(
            psPath,
            "SELECT U.[Описание участка МС] AS Description, U.[Описание] AS Fallback, U.[nomer] AS nomer "
            "FROM [Участки МС] U, "
            "[Магистрали] M WHERE U.[Номер участка] = ? AND U.[Магистраль] = M.[ID] ORDER BY "
            "U.[Инвентарный номер]",
            {code}, problem, [&](const dao::Recordset& result) {
                // An empty section description shows the general one, as the cache has it.
                std::string text = textOf(result.value("Description"));
                if (text.empty())
                    text = textOf(result.value("Fallback"));
                TreeItem item{text, registryInteger(result.value("nomer"))};
                // Values in braces are evaluated from left to right, so the sort key is computed
                // from the text before the item is moved away.
                rows.push_back({descriptionSortKey(item.text), std::move(item)});
            }))
        return {};
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.item.data < b.item.data;
    });
    std::vector<TreeItem> items;
    for (Row& row : rows)
        items.push_back(std::move(row.item));
    return items;
}

const TrunkRegistryEntry* entryShowingSection(const NetworkRegistry& registry, int key) {
    const TrunkRegistryEntry* section = registry.findTrunkSection(key);
    // A section without a complete pair has nothing to draw itself, so its trunk line stands in;
    // the result is null if that line is not in the registry.
    if (section && section->pairCount == 0)
        return registry.findTrunkLine(section->trunkLine);
    return section;
}

std::vector<model::ElementRecord*> nodesToRegister(model::CNetworkGraph& graph) {
    std::vector<model::ElementRecord*> nodes;
    for (auto& [key, node] : graph.nodes()) {
        // Only x is tested here, so a node with x = 0 is skipped whatever its y.
        if (node.position.x == 0 || !node.selected || node.geoKind != -1)
            continue;
        const std::string_view uzel = node.key.uzel;
        // The comparison is by bytes and knows no letter case, so each spelling is listed. "ут-5"
        // and "П-7" pass, "ТК-5" does not.
        if (uzel.starts_with("УТ") || uzel.starts_with("Ут") || uzel.starts_with("уТ") ||
            uzel.starts_with("ут") || uzel.starts_with("П") || uzel.starts_with("п"))
            nodes.push_back(&node);
    }
    return nodes;
}

} // namespace pelta::operation
