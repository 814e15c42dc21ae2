/*
 * Sorts export names by prefix, reduces map layers to one database entry each, and builds the
 * query and table list for changed objects. One prefix table serves both directions, name to kind
 * and kind to prefix, so the shown name loses exactly the prefix that was recognised. The
 * functions keep no state between calls.
 */
#include "app/shell/selectionchoices.h"

#include "model/fragmentselection.h"

namespace pelta::app {

namespace {
struct PrefixOf {
    ExportKind kind;
    const char* prefix;
};
// Scheme has no row, so both lookups reach their final return for it. No prefix begins another, so
// the row order does not affect the result.
constexpr PrefixOf kPrefixes[] = {{ExportKind::Full, "OUT_"},
                                  {ExportKind::Compact, "CMP_"},
                                  {ExportKind::Combined, "DBL_"},
                                  {ExportKind::HeatSupply, "HS_"}};
} // namespace

// The search from position 0 backwards tests only the start of the name, case-sensitively: "HS_a"
// is HeatSupply, "a_HS_" is Scheme.
ExportKind exportKindOf(const std::string& name) {
    for (const PrefixOf& p : kPrefixes)
        if (name.rfind(p.prefix, 0) == 0)
            return p.kind;
    return ExportKind::Scheme;
}

const char* exportPrefix(ExportKind kind) {
    for (const PrefixOf& p : kPrefixes)
        if (p.kind == kind)
            return p.prefix;
    return "";
}

std::string exportShownName(const std::string& name) {
    return name.substr(std::string(exportPrefix(exportKindOf(name))).size());
}

std::vector<std::string> layerDatabases(const std::vector<ChooserLayer>& layers, int kind) {
    std::vector<std::string> databases;
    databases.reserve(layers.size());
    for (const ChooserLayer& layer : layers)
        databases.push_back(!layer.databasePath.empty() && (kind == -1 || layer.kind == kind)
                                ? layer.databasePath
                                : std::string());
    return databases;
}

bool severalDatabases(const std::vector<std::string>& databases) {
    // Empty entries count as values: {"", "a.mdb"} gives true. An empty list gives false, as the
    // loop never runs.
    for (const std::string& database : databases)
        if (!databases.empty() && database != databases.front())
            return true;
    return false;
}

dao::SqlText changedObjectsStatement(const std::string& table, const std::string& user,
                                     const std::string& sinceIso) {
    dao::SqlText statement("SELECT * FROM ");
    statement.table(table).sql(" WHERE ").field("date_archives").sql(" >= ").value(sinceIso);
    if (user != kAllUsers)
        statement.sql(" AND ").field("operator").sql(" = ").value(user);
    statement.sql(" ORDER BY ").field("date_archives");
    return statement;
}

std::vector<std::string> changedObjectsTables() {
    std::vector<std::string> tables;
    // The name is added before the test, so "Элеватор" is kept as the last table; an empty name
    // also ends the loop and is taken off again below.
    for (int kind = 1;; ++kind) {
        const std::string_view table = model::tableNameOfKind(kind);
        tables.emplace_back(table);
        if (table.empty() || table == "Элеватор")
            break;
    }
    if (!tables.empty() && tables.back().empty())
        tables.pop_back();
    return tables;
}

} // namespace pelta::app
