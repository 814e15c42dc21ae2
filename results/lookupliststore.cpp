#include "results/lookupliststore.h"

#include "platform/fs/folders.h"

namespace pelta::results {

LookupListStore::LookupListStore(LookupStoreSources sources) : sources_(std::move(sources)) {}

std::string LookupListStore::resolveSource(const std::string& mainDatabase, const std::string& key,
                                           const std::string& layer) const {
    const auto inProgramFolder = [this](const std::string& name) {
        if (auto found = fs::findNoCase(sources_.programFolder, name))
            return found->string();
        return (sources_.programFolder / name).string();
    };
    if (key == "MAIN")
        return mainDatabase;
    if (key == "PS")
        return sources_.psDatabase ? sources_.psDatabase() : std::string();
    if (key == "PS2")
        return inProgramFolder("PS2.mdb");
    if (key == "MapSprav")
        return inProgramFolder("MapSprav.mdb");
    if (key == "ORTAN") {
        const std::string scheme = sources_.schemeDatabase ? sources_.schemeDatabase() : std::string();
        return scheme.empty() ? key : scheme;
    }
    if (key == "MAP") {
        const std::string database =
            sources_.mapLayerDatabase ? sources_.mapLayerDatabase(layer) : std::string();
        return database.empty() ? key : database;
    }
    if (std::filesystem::path(key).is_absolute() || key.find(':') != std::string::npos)
        return key;
    return inProgramFolder(key);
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
        if (!isSingleStatement(query.sql))
            return none;
        return dbaccess::runLookupQuery(database, query.sql, query.columns, psPath);
    };
    dbaccess::LookupLists lists;
    const auto file = fs::findNoCase(sources_.programFolder, "tabs/" + table + ".tab");
    if (file)
        dbaccess::readLookupListFile(*file, runQuery, lists);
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
