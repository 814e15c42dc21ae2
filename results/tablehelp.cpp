/*
 * Looks up captions, units, hints and help texts in a help database, which each public function
 * opens read-only for its own call, so nothing is shared between calls. The functions go the same
 * way: openHelp, a check that the table exists, then a query that binds the field name, caption or
 * key as a value. A DaoException on that way is caught and becomes a fallback: the field's own
 * name, an empty text or "-1". Callers therefore test the result and need no handler for a help
 * file that cannot be read.
 */
#include "results/tablehelp.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::results {

namespace {

// Turns a failed open into false, so that each caller can return its own fallback. The database
// object belongs to the caller and stays open as long as that object lives.
bool openHelp(dao::Database& database, const std::string& path) {
    try {
        dao::OpenOptions options;
        options.readOnly = true;
        database.open(path, options);
        return true;
    } catch (const dao::DaoException&) {
        return false;
    }
}

// A table name cannot be bound as a parameter, so it is bracketed here with each "]" doubled: a]b
// gives [Help_a]]b]. tableExists takes the plain name instead, without brackets.
std::string helpTable(const std::string& table) {
    return "[Help_" + [&] {
        std::string quoted;
        for (char c : table)
            quoted += c == ']' ? std::string("]]") : std::string(1, c);
        return quoted;
    }() + "]";
}

} // namespace

std::vector<ColumnCaption> columnCaptions(const std::string& helpDatabase, TableKind kind,
                                          const std::vector<std::string>& helpTables,
                                          const std::vector<std::string>& fields) {
    std::vector<ColumnCaption> captions;
    // The fallback comes first: with one entry per field already in place, every early return and
    // skipped row still gives a result that matches `fields` by position.
    for (const std::string& field : fields)
        captions.push_back({field, field});
    dao::Database help;
    if (!openHelp(help, helpDatabase))
        return captions;
    const bool scheme = kind == TableKind::Scheme;
    // Fields beyond the end of a shorter `helpTables` keep their names.
    for (std::size_t i = 0; i < fields.size() && i < helpTables.size(); ++i) {
        // Caught per field, because each may have a different help table: a failure costs only
        // that field its caption.
        try {
            if (!help.tableExists("Help_" + helpTables[i]))
                continue;
            dao::Recordset row(help);
            // Values are read below by their position in this list. Razm is added last and only
            // for a scheme, so index 4 exists only then.
            row.open(std::string("SELECT [Name], [Help], [Stand_Razmer], [Velichina]") +
                         (scheme ? ", [Razm]" : "") + " FROM " + helpTable(helpTables[i]) +
                         " WHERE [English] = ?",
                     dao::Params{dao::Variant(fields[i])}, dao::RecordsetType::Snapshot, dao::ReadOnly);
            if (row.isEOF())
                continue;
            std::string unit = row.value(2).toText();
            if (unit.empty() && scheme)
                unit = row.value(4).toText();
            const std::string name = row.value(0).toText();
            // Name "P" with unit "kPa" gives "P, kPa"; without a unit it is just "P".
            captions[i].caption = unit.empty() ? name : name + ", " + unit;
            captions[i].hint = row.value(1).toText();
        } catch (const dao::DaoException&) {
            // A help table of another form leaves the field's name.
        }
    }
    return captions;
}

std::vector<RecordCaption> recordCaptions(const std::string& helpDatabase, const std::string& table,
                                          const std::vector<std::string>& fields) {
    std::vector<RecordCaption> captions;
    for (const std::string& field : fields)
        captions.push_back({field, {}});
    dao::Database help;
    if (!openHelp(help, helpDatabase))
        return captions;
    // One try covers all fields, since they share a table: the first error ends the loop, entries
    // already filled stay and the rest keep their names.
    try {
        if (!help.tableExists("Help_" + table))
            return captions;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            dao::Recordset row(help);
            row.open("SELECT [Help], [Stand_Razmer] FROM " + helpTable(table) + " WHERE [English] = ?",
                     dao::Params{dao::Variant(fields[i])}, dao::RecordsetType::Snapshot, dao::ReadOnly);
            if (row.isEOF())
                continue;
            captions[i] = {row.value(0).toText(), row.value(1).toText()};
        }
    } catch (const dao::DaoException&) {
        // A help table of another form leaves the names.
    }
    return captions;
}

FieldHelp readFieldHelpText(const std::string& helpDatabase, const std::string& table,
                            const std::string& field) {
    FieldHelp result;
    dao::Database help;
    if (!openHelp(help, helpDatabase))
        return result;
    result.databaseOpened = true;
    // Set before the lookup, so a missing table, a missing row or a failed query all return the
    // field name.
    result.text = field;
    try {
        if (!help.tableExists("Help_" + table))
            return result;
        dao::Recordset row(help);
        row.open("SELECT [HelpShiftF1] FROM " + helpTable(table) + " WHERE [English] = ?",
                 dao::Params{dao::Variant(field)}, dao::RecordsetType::Snapshot, dao::ReadOnly);
        // A row whose help is Null gives an empty text, unlike a missing row, which leaves the
        // field name.
        if (!row.isEOF())
            result.text = row.value(0).isNull() ? std::string() : row.value(0).toText();
    } catch (const dao::DaoException&) {
    }
    return result;
}

// Searches by Name, not by English as the functions above do. The caller must pass the bare Name:
// "P, kPa" as built by columnCaptions does not match a row named "P".
std::string readColumnStatusHelp(const std::string& helpDatabase, const std::string& table,
                                 const std::string& captionName) {
    dao::Database help;
    if (!openHelp(help, helpDatabase))
        return {};
    try {
        if (!help.tableExists("Help_" + table))
            return {};
        dao::Recordset row(help);
        row.open("SELECT [Help] FROM " + helpTable(table) + " WHERE [Name] = ?",
                 dao::Params{dao::Variant(captionName)}, dao::RecordsetType::Snapshot, dao::ReadOnly);
        return row.isEOF() ? std::string() : row.value(0).toText();
    } catch (const dao::DaoException&) {
        return {};
    }
}

} // namespace pelta::results

namespace pelta::results {

// The table name is used as given, without the "Help_" prefix. A row that exists but holds no
// value returns an empty text, which keeps it apart from the "-1" of a failed lookup.
std::string readHelpValue(const std::string& database, const std::string& table, const std::string& keyColumn,
                          const std::string& key, const std::string& valueColumn) {
    dao::Database help;
    if (!openHelp(help, database))
        return "-1";
    try {
        if (!help.tableExists(table))
            return "-1";
        dao::Recordset row(help);
        row.open(
            dao::SqlText("SELECT * FROM ").table(table).sql(" WHERE ").field(keyColumn).sql(" = ").value(key),
            dao::RecordsetType::Snapshot, dao::ReadOnly);
        // The column is found by name in the result of SELECT *, so an unknown `valueColumn` shows
        // as a negative index and ends in "-1".
        const int value = row.fieldIndex(valueColumn);
        if (row.isEOF() || value < 0)
            return "-1";
        return row.value(value).isNullish() ? std::string() : row.value(value).toText();
    } catch (const dao::DaoException&) {
        return "-1";
    }
}

} // namespace pelta::results
