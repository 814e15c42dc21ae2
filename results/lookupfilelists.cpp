/*
 * Turns a table's lookup file into value lists keyed by column name. lookupFileOf finds the file,
 * and readLookupFileLists scans its text for oversized records and then parses it. For queries in
 * the file, the parser gets a callback that finds the database through resolveLookupSource, tries
 * to open it and runs the statement. A database that does not open ends the reading with a
 * LookupSourceError.
 */
#include "results/lookupfilelists.h"

#include <QDir>
#include <QFile>

#include <sstream>

#include "dbaccess/lookuplistfile.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/fs/folders.h"

namespace pelta::results {

namespace {

// `name` in the program folder, found without regard to case; as written when there is none.
std::string inProgramFolder(const std::filesystem::path& programFolder, const std::string& name) {
    if (auto found = fs::findNoCase(programFolder, name))
        return found->string();
    return (programFolder / name).string();
}

} // namespace

// Maps a source word to a database path. ORTAN and MAP give back the word itself when no database
// is known for them, while MAIN and PS return the configured value even if it is empty. Other
// relative names are taken from the program folder.
std::string resolveLookupSource(const LookupSources& sources, const std::string& source,
                                const std::string& layer) {
    if (source == "MAIN")
        return sources.mainDatabase;
    if (source == "PS")
        return sources.psDatabase;
    if (source == "PS2")
        return inProgramFolder(sources.programFolder, "PS2.mdb");
    if (source == "MapSprav")
        return inProgramFolder(sources.programFolder, "MapSprav.mdb");
    if (source == "ORTAN")
        return sources.schemeDatabase.empty() ? source : sources.schemeDatabase;
    if (source == "MAP") {
        const std::string database =
            sources.mapLayerDatabase ? sources.mapLayerDatabase(layer) : std::string();
        return database.empty() ? source : database;
    }
    if (QDir::isAbsolutePath(QString::fromStdString(source)))
        return source;
    return inProgramFolder(sources.programFolder, source);
}

// An empty path means the table has no lookup file; readLookupFileLists accepts that and returns
// no lists.
std::filesystem::path lookupFileOf(const std::filesystem::path& programFolder, const std::string& table) {
    return fs::findNoCase(programFolder, "tabs/" + table + ".tab").value_or(std::filesystem::path());
}

LookupFileLists readLookupFileLists(const std::filesystem::path& file, const LookupSources& sources) {
    LookupFileLists result;
    QFile in(QString::fromStdString(file.string()));
    if (file.empty() || !in.open(QIODevice::ReadOnly))
        return result;
    const std::string content = in.readAll().toStdString();

    // The reader keeps the first 256 pairs of an L2 record; say so where a record holds more.
    {
        std::istringstream lines(content);
        std::string line, name, count;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Reading the name and the count here moves the scan past them.
            if (line != "L2" || !std::getline(lines, name) || !std::getline(lines, count))
                continue;
            if (!name.empty() && name.back() == '\r')
                name.pop_back();
            // A count of 300 gives a warning that 256 of 300 were read. The count needs no '\r'
            // removed, since atoi stops at the first character that is not a digit.
            if (std::atoi(count.c_str()) > dbaccess::kMaxLookupPairs)
                result.warnings.push_back("Список \"" + name + "\": прочитаны первые " +
                                          std::to_string(dbaccess::kMaxLookupPairs) + " значений из " +
                                          std::to_string(std::atoi(count.c_str())));
        }
    }

    std::map<std::string, int> textColumns;
    const auto runQuery = [&](const dbaccess::LookupQuery& query) {
        const std::string database = resolveLookupSource(sources, query.source, query.layer);
        try {
            // A trial opening, read-only, so that a database that cannot be opened is reported as
            // a LookupSourceError with the engine's description.
            dao::Database check;
            dao::OpenOptions options;
            options.readOnly = true;
            check.open(database, options);
        } catch (const dao::DaoException& failure) {
            throw LookupSourceError(failure.description());
        }
        return dbaccess::runLookupQuery(database, query.sql, query.columns, sources.psDatabase);
    };
    const dbaccess::LookupLists lists = dbaccess::parseLookupLists(content, runQuery);
    for (const auto& [name, items] : lists) {
        ValueList list;
        list.source = ValueListSource::LookupFile;
        // One row with a text is enough to show the text column for the whole list.
        bool anyText = false;
        for (const auto& [code, text] : items) {
            list.rows.push_back({code, text, {}});
            anyText = anyText || !text.empty();
        }
        // A list of codes alone (Q1) shows the code itself.
        list.textColumn = anyText ? 1 : 0;
        // A list without rows is left out, so a column does not get an empty choice.
        if (!list.empty())
            result.lists[name] = std::move(list);
    }
    return result;
}

} // namespace pelta::results
