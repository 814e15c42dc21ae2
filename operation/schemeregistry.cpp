/*
 * Edits registry rows of the PS database: moves or removes a node's row, and stores the nodes that
 * define a trunk or bound a distribution network. The writes share one helper that opens the
 * database, runs a callback in a transaction and commits an ok result alone, so a refusal or a DAO
 * error comes back as a status with a problem text. A node's kind and name in memory change after
 * the commit, not before. The remaining functions build the customer account search from a node's
 * key and look for nearest nodes in the graphs in memory.
 */
#include "operation/schemeregistry.h"

#include <cstdio>
#include <map>

#include "dbaccess/shapegeometry.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "operation/networkregistry.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::operation {

namespace {

// Upper bound of the menu walk; the first kind without a name normally ends it earlier.
constexpr int kMaxKindItems = 20;

// An empty result means the kind has no table, which the callers use as their test for a node that
// is not registered.
std::string kindTable(int kind) {
    return std::string(model::nodeKindName(kind));
}

RegistryResult failure(RegistryStatus status, std::string problem) {
    return {status, std::move(problem)};
}

// Opens the PS database and runs `write` in one transaction; a DAO failure
// rolls everything back and becomes the problem line.
template <typename Write> RegistryResult inTransaction(const std::string& psPath, Write&& write) {
    std::string problem;
    std::unique_ptr<dao::Database> db = openPsDatabase(psPath, problem);
    if (!db)
        return failure(RegistryStatus::NoDatabase, problem);
    try {
        dao::DatabaseTransaction transaction(*db);
        RegistryResult result = write(*db);
        // A callback can refuse without throwing: its failure result skips the commit, and the
        // transaction then ends without storing anything.
        if (result.ok())
            transaction.commit();
        return result;
    } catch (const dao::DaoException& error) {
        return failure(RegistryStatus::Failed, "База данных ПС: " + error.description());
    }
}

// ID and counter columns belong to the table a row stands in. Carrying them to another table could
// clash with its numbering, so the target assigns its own.
bool copiedField(const dao::FieldDef& field) {
    return !text::equalNoCase(field.name, "ID") && !field.isAutoIncrement();
}

// This table and the key column below must be chosen by the same mode, since trunk lines are found
// by "ID" and trunk sections by "nomer".
const char* definingTable(RegistryTarget mode) {
    return mode == RegistryTarget::TrunkLine ? "Магистрали" : "Участки МС";
}
const char* definingKey(RegistryTarget mode) {
    return mode == RegistryTarget::TrunkLine ? "ID" : "nomer";
}

// The row of a registry table with `keyField` = key, opened for editing; MissingRow without one.
template <typename Edit>
RegistryResult editKeyedRow(const std::string& psPath, const std::string& table, const std::string& keyField,
                            int key, Edit&& edit) {
    return inTransaction(psPath, [&](dao::Database& db) {
        // Checked first so that an absent table gets its own status and text instead of a general
        // DAO failure.
        if (!db.tableExists(table))
            return failure(RegistryStatus::NoTable, "В базе данных ПС нет таблицы \"" + table + "\"");
        dao::Recordset rows(db);
        rows.open("SELECT * FROM [" + table + "] WHERE [" + keyField + "]=?", {key});
        if (rows.isEOF())
            return failure(RegistryStatus::MissingRow,
                           "В таблице \"" + table + "\" нет строки " + std::to_string(key));
        rows.moveFirst();
        // The callback may only set values: the row is put into edit mode before it and stored
        // after it, and an exception in between leaves the row unchanged.
        rows.edit();
        edit(rows);
        rows.update();
        return RegistryResult{};
    });
}

// Passing over an absent column lets a table with fewer numbered columns take as many values as it
// has room for.
void setIfPresent(dao::Recordset& rows, std::string_view field, const dao::Variant& value) {
    const int index = rows.fieldIndex(field);
    if (index >= 0)
        rows.setValue(index, value);
}

} // namespace

// With base 100 the first kinds get the ids 101, 102 and so on, so the id minus the base gives the
// kind back. The walk stops at the first empty name, so kinds after a gap would not appear.
std::vector<KindMenuItem> registryKindMenu(int base) {
    std::vector<KindMenuItem> items;
    for (int kind = 1; kind <= kMaxKindItems; ++kind) {
        const std::string name = kindTable(kind);
        if (name.empty())
            break;
        items.push_back({base + kind, name});
    }
    return items;
}

// Moves the node's row to the table of another kind by copying its values, deleting it and
// inserting it anew, all in one transaction. The values go through memory because the two tables
// need not have the same columns.
RegistryResult changeRegistryKind(const std::string& psPath, model::ElementRecord& node, int kind) {
    const std::string from = kindTable(node.geoKind);
    const std::string to = kindTable(kind);
    if (from.empty())
        return failure(RegistryStatus::NotRegistered, "Узел не установлен в ТС");
    if (to.empty())
        return failure(RegistryStatus::NoTable, "Нет типа объекта " + std::to_string(kind));
    RegistryResult result = inTransaction(psPath, [&](dao::Database& db) {
        // Both tables are checked before anything is read or deleted, so an unknown target cannot
        // cost the node its old row.
        for (const std::string& table : {from, to})
            if (!db.tableExists(table))
                return failure(RegistryStatus::NoTable, "В базе данных ПС нет таблицы \"" + table + "\"");
        std::vector<std::pair<std::string, dao::Variant>> stored;
        {
            // The inner block closes this recordset before the delete touches the same table.
            dao::Recordset old(db);
            old.open("SELECT * FROM [" + from + "] WHERE kod=? AND uzel=?", {node.key.kod, node.key.uzel},
                     dao::RecordsetType::Snapshot);
            if (old.isEOF())
                return failure(RegistryStatus::MissingRow, "Узел " + node.key.kod + " " + node.key.uzel +
                                                               " не найден в таблице \"" + from + "\"");
            old.moveFirst();
            // Values are kept with their column names, as a column's position may differ in the
            // target table.
            for (int i = 0; i < old.fieldCount(); ++i)
                if (copiedField(old.field(i)))
                    stored.emplace_back(old.field(i).name, old.value(i));
        }
        // The delete has to come before the insert: when both kinds are the same, the reverse
        // order would remove the new row along with the old one.
        db.execute("DELETE FROM [" + from + "] WHERE kod=? AND uzel=?", {node.key.kod, node.key.uzel});
        dao::Recordset target(db);
        target.open(to, dao::RecordsetType::Dynaset);
        target.addNew();
        for (int i = 0; i < target.fieldCount(); ++i) {
            if (!copiedField(target.field(i)))
                continue;
            // Names are matched without regard to case. A target column with no counterpart is
            // left unset, and an old value with no counterpart is dropped.
            for (const auto& [name, value] : stored)
                if (text::equalNoCase(name, target.field(i).name)) {
                    target.setValue(i, value);
                    break;
                }
        }
        target.update();
        return RegistryResult{};
    });
    // Reached with ok only after the commit, so a failed move leaves the node with its old kind
    // and name. After a successful one the name in memory is empty, though the row may carry one.
    if (result.ok()) {
        node.name.clear();
        node.geoKind = kind;
    }
    return result;
}

// Deleting a row that is not there still counts as success, so a node whose row has already gone
// is simply marked as unregistered.
RegistryResult removeRegistryNode(const std::string& psPath, model::ElementRecord& node) {
    const std::string table = kindTable(node.geoKind);
    if (table.empty())
        return failure(RegistryStatus::NotRegistered, "Узел не установлен в ТС");
    RegistryResult result = inTransaction(psPath, [&](dao::Database& db) {
        if (!db.tableExists(table))
            return failure(RegistryStatus::NoTable, "В базе данных ПС нет таблицы \"" + table + "\"");
        db.execute("DELETE FROM [" + table + "] WHERE kod=? AND uzel=?", {node.key.kod, node.key.uzel});
        return RegistryResult{};
    });
    // The kind is needed to find the table, so it is reset last, once the deletion is stored.
    if (result.ok()) {
        node.geoKind = -1;
        node.name.clear();
    }
    return result;
}

// An empty optional covers an unregistered node, a database that does not open, an absent row or
// column and a DAO failure alike; the caller cannot tell them apart.
std::optional<std::string> registryRowName(const std::string& psPath, const model::ElementRecord& node) {
    const std::string table = kindTable(node.geoKind);
    std::string problem;
    std::unique_ptr<dao::Database> db = openPsDatabase(psPath, problem);
    if (table.empty() || !db)
        return std::nullopt;
    try {
        dao::Recordset rows(*db);
        rows.open("SELECT * FROM [" + table + "] WHERE kod=? AND uzel=?", {node.key.kod, node.key.uzel},
                  dao::RecordsetType::Snapshot);
        const int field = rows.fieldIndex("Наименование");
        if (rows.isEOF() || field < 0)
            return std::nullopt;
        rows.moveFirst();
        return rows.value(field).toText();
    } catch (const dao::DaoException&) {
        return std::nullopt;
    }
}

// Rewrites all the numbered slots of the row, not just the new one. With two nodes, slots 1 and 2
// are filled and those from 3 on are blanked, so nothing of a longer earlier list remains.
RegistryResult writeDefiningNodes(const std::string& psPath, int key,
                                  const std::vector<model::ElementRecord>& nodes, RegistryTarget mode) {
    return editKeyedRow(psPath, definingTable(mode), definingKey(mode), key, [&](dao::Recordset& rows) {
        for (int i = 1; i <= kMaxDefiningNodes; ++i) {
            // Slots count from 1 and the vector from 0; a slot beyond the list gets a null node
            // and thus empty texts.
            const model::ElementRecord* node =
                i <= static_cast<int>(nodes.size()) ? &nodes[static_cast<std::size_t>(i - 1)] : nullptr;
            const std::string n = std::to_string(i);
            setIfPresent(rows, "kod" + n, node ? node->key.kod : std::string());
            setIfPresent(rows, "uzel" + n, node ? node->key.uzel : std::string());
            setIfPresent(rows, "Имя " + n + " узла ТС", node ? node->name.str() : std::string());
        }
    });
}

// Any failure reads as no defining nodes, so the caller goes on without asking about an overwrite
// and meets the problem at the write itself.
bool hasDefiningNodes(const std::string& psPath, int key, RegistryTarget mode) {
    std::string problem;
    std::unique_ptr<dao::Database> db = openPsDatabase(psPath, problem);
    if (!db)
        return false;
    try {
        dao::Recordset rows(*db);
        rows.open(std::string("SELECT * FROM [") + definingTable(mode) + "] WHERE [" + definingKey(mode) +
                      "]=?",
                  {key}, dao::RecordsetType::Snapshot);
        if (rows.isEOF())
            return false;
        rows.moveFirst();
        int filled = 0;
        for (int i = 1; i <= kMaxDefiningNodes; ++i) {
            const int field = rows.fieldIndex("kod" + std::to_string(i));
            if (field >= 0 && !rows.value(field).isNullish() && !rows.value(field).toText().empty())
                ++filled;
        }
        // Two filled slots are needed: a row with a single node does not yet count as defined.
        return filled > 1;
    } catch (const dao::DaoException&) {
        return false;
    }
}

// Handles one pick of the defining-node tool. The picked nodes gather in the state from call to
// call, and each accepted pick stores the whole list so far. A refusal by the user leaves that
// list as it was.
DefiningStep addDefiningNode(RegistryPickState& state, const model::ElementRecord& node,
                             const std::string& psPath, prompt::Prompter& prompter) {
    const bool line = state.mode == RegistryTarget::TrunkLine;
    if ((state.trunkLineId < 0 && state.trunkSectionNomer < 0) || (!line && node.name.empty()))
        return DefiningStep::Ignored;
    // No is the default answer, so a write needs an explicit Yes.
    auto ask = [&prompter](const std::string& text) {
        return prompter.messageBox(text, {}, prompt::Buttons::YesNo, prompt::Icon::Question,
                                   prompt::Answer::No) == prompt::Answer::Yes;
    };
    // The pick that finds the list full is not stored. The list is emptied in memory while the row
    // keeps its nodes, so the next pick starts again at number 1.
    if (state.definingNodes.size() >= static_cast<std::size_t>(kMaxDefiningNodes)) {
        prompter.messageBox("Количество определяющих узлов магистрали не может быть больше 8-ми.", {},
                            prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
        state.definingNodes.clear();
        return DefiningStep::Refused;
    }
    const int key = line ? state.trunkLineId : state.trunkSectionNomer;
    // Asked for the first node alone, because from the second on the row holds what this same
    // series of picks wrote. After a No the list is still empty, so the next pick asks again.
    if (state.definingNodes.empty() && key >= 0 && hasDefiningNodes(psPath, key, state.mode)) {
        const std::string question = line ? text::formatC("Определяющие узлы магистрали %s заданы, обновить?",
                                                          state.trunkLineName.c_str())
                                          : text::formatC("Определяющие узлы участка МС %s заданы, обновить?",
                                                          state.trunkSectionName.c_str());
        if (!ask(question))
            return DefiningStep::Declined;
    }
    // The number is the slot the node will take: with two nodes already picked the question speaks
    // of node 3.
    const int number = static_cast<int>(state.definingNodes.size()) + 1;
    const std::string question =
        line ? text::formatC("Установить %d узел в магистраль %s", number, state.trunkLineName.c_str())
             : text::formatC("Установить %d узел в участок МС %s", number, state.trunkSectionName.c_str());
    if (!ask(question))
        return DefiningStep::Declined;
    // The node joins the list before the write and stays there if the write fails; since the whole
    // list is stored each time, the next accepted pick writes it again.
    state.definingNodes.push_back(node);
    return writeDefiningNodes(psPath, key, state.definingNodes, state.mode).ok() ? DefiningStep::Written
                                                                                 : DefiningStep::NotWritten;
}

// Stores the node's name alone, unlike the last node below, which is recorded with its kod and
// uzel as well.
RegistryResult writeNetworkConnectionNode(const std::string& psPath, int key,
                                          const model::ElementRecord& node) {
    return editKeyedRow(psPath, "Участки РС", "Код", key, [&](dao::Recordset& rows) {
        setIfPresent(rows, "Узел подключения", node.name.str());
    });
}

RegistryResult writeNetworkLastNode(const std::string& psPath, int key, const model::ElementRecord& node) {
    return editKeyedRow(psPath, "Участки РС", "Код", key, [&](dao::Recordset& rows) {
        setIfPresent(rows, "Конечный узел", node.name.str());
        setIfPresent(rows, "kod2", node.key.kod);
        setIfPresent(rows, "uzel2", node.key.uzel);
    });
}

// Takes the first run of digits and reads through dots inside it: "ТК-12.5а7" gives 125, since the
// letter ends the run before the 7. A text without digits gives -1, which differs from a real 0.
int parseNumberInText(std::string_view text, int /*flag*/) {
    std::string digits;
    bool inRun = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
            inRun = true;
        } else if (c == '.' && inRun) {
            continue;
        } else if (inRun) {
            break;
        }
    }
    if (digits.empty())
        return -1;
    // A run longer than an int holds reads as its leading digits.
    return static_cast<int>(text::parseLong(digits.substr(0, 9)));
}

// Kod "3" and uzel "ТК 7" give "*0307*". Two digits are a minimum width, so 123 and 7 give
// "*12307*". A number of 0 or none at all gives no pattern, as there is nothing to search by.
std::optional<std::string> customerAccountsPattern(std::string_view kod, std::string_view uzel) {
    const int a = parseNumberInText(kod, 0);
    const int b = parseNumberInText(uzel, 1);
    if (a < 1 || b < 1)
        return std::nullopt;
    return text::formatC("*%02d%02d*", a, b);
}

// The single parameter takes the pattern built above; its asterisks are the wildcards of LIKE in
// Access SQL.
std::string customerAccountsQuery() {
    return "SELECT [Код счета], [Преж лиц счет], [Договор], [Наименование абонента], [Наименование объекта - "
           "помещения], [Улица_Код], [№ дома], [№ помещения], [Здание], [№ камеры], [Отоп дог], [ГВС дог], "
           "[Вент "
           "дог], [Тип объекта_Код], [Контролер_Код] FROM [Таблица1] WHERE [№ камеры] LIKE ?";
}

// Nodes at (0, 0) have no place on the drawing and are skipped. The given node is not excluded:
// found in this graph, it is its own nearest at distance 0, unless the fixed-head condition passes
// it over.
std::optional<NearestNode> findNearestNodeInGraph(model::CNetworkGraph& graph,
                                                  const model::ElementRecord& node, bool fixedHeadOnly) {
    NearestNode best;
    for (auto& [key, other] : graph.nodes()) {
        if ((other.position.x == 0 && other.position.y == 0) || (fixedHeadOnly && other.fixedHeadRow < 0))
            continue;
        const double d =
            dbaccess::distanceMetres(node.position.x, node.position.y, other.position.x, other.position.y);
        // The strict comparison keeps the first of equally distant nodes in key order.
        if (d < best.metres)
            best = {&other, d};
    }
    if (!best.node)
        return std::nullopt;
    return best;
}

// Null graphs are allowed and skipped. At equal distances the earlier graph wins, so the order of
// the list matters. The result points into a graph and lasts no longer than its node.
std::optional<NearestNode> findNearestNode(const std::vector<model::CNetworkGraph*>& graphs,
                                           const model::ElementRecord& node, bool fixedHeadOnly) {
    std::optional<NearestNode> best;
    for (model::CNetworkGraph* graph : graphs) {
        if (!graph)
            continue;
        const std::optional<NearestNode> found = findNearestNodeInGraph(*graph, node, fixedHeadOnly);
        if (found && (!best || found->metres < best->metres))
            best = found;
    }
    return best;
}

std::optional<NearestNode> firstAcrossSchemesPick(model::ElementRecord& node,
                                                  const std::vector<model::CNetworkGraph*>& graphs) {
    // A node with a fixed head is its own answer. The 1e20 with it is not a measured distance and
    // exceeds any real one, so it should not be shown or compared as metres.
    if (node.fixedHeadRow >= 0)
        return NearestNode{&node, 1e20};
    // The node has no fixed head here, so the condition also keeps it from being found as its own
    // nearest.
    return findNearestNode(graphs, node, true);
}

} // namespace pelta::operation
