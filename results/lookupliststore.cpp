/*
 * Keeps the lookup lists of each table in memory. readQueryTabs finds the table's file, has it
 * parsed with a callback that runs its queries, and stores the result; getLookupList then copies
 * out one list by table and field. The read has to come first, since a lookup for a table not yet
 * read just returns false.
 */
#include "results/lookupliststore.h"

#include "results/lookupfilelists.h"

namespace pelta::results {

LookupListStore::LookupListStore(LookupStoreSources sources) : sources_(std::move(sources)) {}

std::string LookupListStore::resolveSource(const std::string& mainDatabase, const std::string& key,
                                           const std::string& layer) const {
    LookupSources sources;
    sources.programFolder = sources_.programFolder;
    sources.mainDatabase = mainDatabase;
    // The PS and scheme databases are asked for on every call, so a source follows the
    // application's current state; an unset callback leaves the path empty.
    if (sources_.psDatabase)
        sources.psDatabase = sources_.psDatabase();
    if (sources_.schemeDatabase)
        sources.schemeDatabase = sources_.schemeDatabase();
    sources.mapLayerDatabase = sources_.mapLayerDatabase;
    return resolveLookupSource(sources, key, layer);
}

void LookupListStore::readQueryTabs(const std::string& mainDatabase, const std::string& table) {
    const std::string psPath = sources_.psDatabase ? sources_.psDatabase() : std::string();
    const auto runQuery = [&](const dbaccess::LookupQuery& query) {
        std::vector<std::vector<std::string>> none;
        const std::string database = resolveSource(mainDatabase, query.source, query.layer);
        // "ORTAN" or "MAP" without a target name no database.
        if (database.empty() ||
            database == query.source && (query.source == "ORTAN" || query.source == "MAP"))
            return none;
        // The statement is checked before any database is opened for it.
        if (!isSingleStatement(query.sql))
            return none;
        return dbaccess::runLookupQuery(database, query.sql, query.columns, psPath);
    };
    dbaccess::LookupLists lists;
    const std::filesystem::path file = lookupFileOf(sources_.programFolder, table);
    if (!file.empty())
        dbaccess::readLookupListFile(file, runQuery, lists);
    // Stored even when no file was found, so that reading again drops the table's earlier lists.
    tables_[table] = std::move(lists);
}

bool LookupListStore::getLookupList(const std::string& table, const std::string& field,
                                    dbaccess::LookupList& out) const {
    const auto lists = tables_.find(table);
    if (lists == tables_.end())
        return false;
    const auto list = lists->second.find(field);
    if (list == lists->second.end())
        return false;
    out = list->second;
    return true;
}

bool isSingleStatement(std::string_view sql) {
    // Holds the character that closes the open quote or bracket, 0 outside. A doubled quote closes
    // and reopens at once, so the ";" in 'a'';b' stays inside.
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        else if (c == '[')
            quote = ']';
        else if (c == ';')
            return sql.find_first_not_of(" \t\r\n;", i) == std::string_view::npos;
    }
    return true;
}

} // namespace pelta::results
