/*
 * Shows a registry entry on the scheme as a selection with text lists, empties an entry's defining
 * pairs in the PS database, and holds the sorted list of trunk lines read from it. Showing works
 * purely in memory on an entry that has already been read, while the other two open the database
 * for the length of one call and turn its exceptions into false and a message. The list has to be
 * filled before it is searched, and each fill replaces the items, so pointers obtained from a
 * search do not outlive the next one.
 */
#include "operation/trunklinelist.h"

#include <algorithm>

#include "model/networkgraph.h"
#include "operation/registrytexts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::operation {

ShownEntry showRegistryEntry(model::CNetworkGraph& graph, const TrunkRegistryEntry& entry,
                             bool byCodeFallback) {
    ShownEntry shown;
    std::vector<model::ElementRecord*> found;
    // Once a pair is not found, later pairs are no longer looked up, though their key lines are
    // still listed. With pairs 1 and 2 found, 3 missing and 4 present, there are eight key lines
    // but foundCount is 2.
    bool chainOpen = true;
    for (int i = 0; i < kDefiningPairs; ++i) {
        shown.keyLines.push_back(keyText(entry.kod[i], entry.uzel[i]));
        model::ElementRecord* node =
            chainOpen ? graph.FindNodeByKeyText(entry.kod[i], entry.uzel[i]) : nullptr;
        if (!node) {
            chainOpen = false;
            continue;
        }
        found.push_back(node);
        shown.foundLines.push_back(node->name.empty() ? keyText(entry.kod[i], entry.uzel[i])
                                                      : nodeListText(*node));
    }
    shown.foundCount = static_cast<int>(found.size());
    selectElementChain(graph, found);
    if (found.size() >= 2) {
        // Along the selection from the first node: each node is unmarked as it
        // is passed, so the walk follows the chain once.
        for (model::ElementRecord* at = found.front(); at;) {
            at->selected = 0;
            if (!at->name.empty())
                shown.nodeLines.push_back(nodeListText(*at));
            // The first neighbour still marked is taken, so where marked paths fork only one
            // branch is listed. The walk ends when no marked neighbour is left.
            model::ElementRecord* next = nullptr;
            for (model::LinkRef ref : model::linksOf(at))
                if (ref.other()->selected) {
                    next = ref.other();
                    break;
                }
            at = next;
        }
        // The walk has cleared the marks of the nodes it passed, so the chain is selected again
        // for the scheme to show it.
        selectElementChain(graph, found);
    } else if (byCodeFallback) {
        for (auto& [key, node] : graph.nodes()) {
            // A node at exactly (0, 0) counts as not drawn; one non-zero coordinate is enough to
            // pass.
            if ((node.position.x == 0 && node.position.y == 0) || node.key.kod != entry.name)
                continue;
            node.selected = 1;
            // All links of the node are marked, including those that lead to nodes with another
            // kod.
            for (model::LinkRef ref : model::linksOf(&node))
                ref.link->selected = 1;
            if (!node.name.empty())
                shown.nodeLines.push_back(nodeListText(node));
        }
    }
    return shown;
}

bool clearDefiningNodes(const std::string& psPath, RegistryTarget target, int key, std::string& problem) {
    std::unique_ptr<dao::Database> db = openPsDatabase(psPath, problem);
    if (!db)
        return false;
    const bool section = target == RegistryTarget::TrunkSection;
    const std::string table = section ? "Участки МС" : "Магистрали";
    try {
        std::string assignments;
        // Values are bound by position, so they must be appended in the same order as the question
        // marks, with the key last.
        dao::Params values;
        // The names of the defining nodes only where the table keeps them.
        auto hasColumn = [&](const std::string& column) {
            // The condition 0=1 returns no rows but still gives the column list, which is all that
            // is needed here.
            dao::Recordset rows(*db);
            rows.open("SELECT * FROM [" + table + "] WHERE 0=1", dao::RecordsetType::Snapshot);
            return rows.fieldIndex(column) >= 0;
        };
        for (int i = 1; i <= kDefiningPairs; ++i) {
            const std::string n = std::to_string(i);
            if (!assignments.empty())
                assignments += ",";
            // For i = 3 this adds "[kod3]=?, [uzel3]=?" and two empty strings. A line thus binds
            // 16 values and the key, a section with all its name columns 24 and the key.
            assignments += "[kod" + n + "]=?, [uzel" + n + "]=?";
            values.insert(values.end(), {"", ""});
            if (section && hasColumn("Имя " + n + " узла ТС")) {
                assignments += ", [Имя " + n + " узла ТС]=?";
                values.emplace_back("");
            }
        }
        const std::string sql =
            "UPDATE [" + table + "] SET " + assignments + (section ? " WHERE [nomer]=?" : " WHERE [ID]=?");
        values.emplace_back(key);
        // The number of changed rows is not checked, so a key that matches no row also returns
        // true.
        db->execute(sql, values);
    } catch (const dao::DaoException& error) {
        problem = error.description();
        return false;
    }
    return true;
}

bool TrunkLineList::fill(const std::string& psPath, const std::string& sql) {
    items_.clear();
    problem_.clear();
    std::unique_ptr<dao::Database> db = openPsDatabase(psPath, problem_);
    if (!db)
        return false;
    try {
        dao::Recordset rows(*db);
        rows.open(sql, dao::RecordsetType::Snapshot);
        const TrunkColumns columns = trunkColumns(rows, {});
        for (; !rows.isEOF(); rows.moveNext()) {
            Item item;
            item.entry = readTrunkRow(rows, columns);
            // The page reads the line's own description, not a section's.
            item.sortKey = descriptionSortKey(item.entry.description);
            items_.push_back(std::move(item));
        }
    } catch (const dao::DaoException& error) {
        // Rows read before the failure are dropped, so callers see either the whole list or an
        // empty one.
        items_.clear();
        problem_ = "База данных ПС: не читается [Магистрали] (" + error.description() + ")";
        return false;
    }
    // Equal sort keys are ordered by the row's key, which makes the order independent of the one
    // in the query.
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.entry.key < b.entry.key;
    });
    return true;
}

const TrunkLineList::Item* TrunkLineList::findByDescription(const std::string& text) const {
    for (const Item& item : items_)
        if (item.entry.description == text)
            return &item;
    return nullptr;
}

const TrunkLineList::Item* TrunkLineList::findByKey(int key) const {
    for (const Item& item : items_)
        if (item.entry.key == key)
            return &item;
    return nullptr;
}

} // namespace pelta::operation
