/*
 * Reads the lookup lists of an element kind into the export session and answers questions about
 * the kind read last. loadLookupLists finds the kind's file, runs the queries in it through a
 * callback that picks the database from the query's source, and stores the result under the kind.
 * The two lookup functions depend on that call having set the session's current kind.
 */
#include "dialogs/framework/lookuplists.h"

#include <filesystem>

#include "dialogs/framework/elementkinds.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/libraryprofile.h"

namespace pelta::dialogs {

namespace stdfs = std::filesystem;

std::string lookupListPath(const std::string& baseFolder, const std::string& kind) {
    // The kind becomes part of a path, so a name that is not a plain file name gives an empty
    // path, which loadLookupLists takes as "no file".
    if (!isPlainFileName(kind))
        return {};
    return (stdfs::path(baseFolder) / "tabs" / (kind + ".tab")).string();
}

std::string psDatabasePath(const std::string& baseFolder) {
    return libraryProfile().getString(kSettingsSection, "PS_FILE",
                                      (stdfs::path(baseFolder) / "PS.mdb").string());
}

namespace {

// The database file a query's source names.
std::string sourcePath(const dbaccess::LookupQuery& query, const std::string& baseFolder,
                       const std::string& schemePath, const std::string& psPath) {
    const std::string& source = query.source;
    if (source == "MAIN")
        return schemePath;
    if (source == "PS")
        return psPath;
    // Sources of the host's own: opened under their own name, which fails.
    if (source == "ORTAN" || source == "MAP" || source == "PS2" || source == "MapSprav")
        return source;
    // The colon test keeps a drive path such as "C:\x.mdb" whole even where the platform's
    // is_absolute does not recognise it; any other name is taken relative to the base folder.
    if (source.find(':') != std::string::npos || stdfs::path(source).is_absolute())
        return source;
    return (stdfs::path(baseFolder) / source).string();
}

} // namespace

void loadLookupLists(const std::string& baseFolder, const std::string& schemePath, const std::string& kind) {
    ExportSession& session = exportSession();
    dbaccess::LookupLists lists;
    const std::string file = lookupListPath(baseFolder, kind);
    // With no usable file the reading is skipped, but the kind is still stored with empty lists
    // and made current, so the previous kind's lists stop being found.
    if (!file.empty()) {
        const std::string psPath = psDatabasePath(baseFolder);
        auto run = [&](const dbaccess::LookupQuery& query) {
            const std::string database = sourcePath(query, baseFolder, schemePath, psPath);
            // A "MAIN" query with an empty scheme path comes here and yields no rows, without an
            // attempt to open a database.
            if (database.empty())
                return std::vector<std::vector<std::string>>{};
            return dbaccess::runLookupQuery(database, query.sql, query.columns, psPath);
        };
        dbaccess::readLookupListFile(file, run, lists);
    }
    // The kind's earlier lists are replaced only after the reading is over, so an exception on the
    // way leaves them in place.
    session.lookupLists[kind] = std::move(lists);
    session.lookupKind = kind;
}

// The pointer leads into the session's own store: loading the same kind again changes the lists
// behind it.
const dbaccess::LookupLists* currentLookupLists() {
    const ExportSession& session = exportSession();
    const auto it = session.lookupLists.find(session.lookupKind);
    return it == session.lookupLists.end() ? nullptr : &it->second;
}

// `items` is written only on success; when the result is false it keeps what the caller had in it.
bool findLookupList(const std::string& name, dbaccess::LookupList& items) {
    const dbaccess::LookupLists* lists = currentLookupLists();
    if (!lists)
        return false;
    const auto it = lists->find(name);
    if (it == lists->end())
        return false;
    items = it->second;
    return true;
}

} // namespace pelta::dialogs
