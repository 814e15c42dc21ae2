/*
 * Builds the list of measured parameters of one object at one moment. The object's row is read by
 * its number, which measuredObjectKey can supply for a node; each tag column that is filled in is
 * then looked up in the archive. Names and units come from two optional databases, and failures
 * there only leave the plainer text in place. tabSeparatedText turns rows of cells into plain
 * text.
 */
#include "model/objectparams.h"

#include "model/measuredimport.h"

#include <memory>
#include <optional>

#include "platform/archive/archivesource.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"

namespace pelta::model {

namespace {

void replaceFirst(std::string& text, const std::string& from, const std::string& to) {
    if (const std::size_t at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
}

// A read-only database that may be missing.
std::unique_ptr<dao::Database> openLookup(const std::filesystem::path& path) {
    // With an error code the file test reports a bad path as false instead of throwing, so the
    // caller sees a null pointer as for a missing file.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return nullptr;
    try {
        auto db = std::make_unique<dao::Database>();
        dao::OpenOptions options;
        options.readOnly = true;
        db->open(path.string(), options);
        return db;
    } catch (const dao::DaoException&) {
        return nullptr;
    }
}

struct HelpEntry {
    std::string name;
    std::string unit;
    std::string quantity;
};

std::optional<HelpEntry> helpEntry(dao::Database& help, const std::string& table, const std::string& key) {
    try {
        // Not every table need have a help table. That case, an unknown key and a database error
        // all give an empty result, and the caller then keeps the column name.
        if (!help.tableExists("Help_" + table))
            return std::nullopt;
        dao::Recordset rs(help);
        rs.open("SELECT [Name], [Stand_Razmer], [Velichina] FROM " + dao::bracketName("Help_" + table) +
                    " WHERE [English] = ?",
                dao::Params{dao::Variant(key)}, dao::RecordsetType::Snapshot, dao::ReadOnly);
        if (rs.isEOF())
            return std::nullopt;
        return HelpEntry{rs.value(0).toText(), rs.value(1).toText(), rs.value(2).toText()};
    } catch (const dao::DaoException&) {
        return std::nullopt;
    }
}

std::optional<std::string> userUnit(dao::Database& units, const std::string& quantity) {
    try {
        dao::Recordset rs(units);
        rs.open("SELECT [Stand_Razmer] FROM [ЕдиницыПользователя] WHERE [Velichina] = ?",
                dao::Params{dao::Variant(quantity)}, dao::RecordsetType::Snapshot, dao::ReadOnly);
        if (rs.isEOF())
            return std::nullopt;
        return rs.value(0).toText();
    } catch (const dao::DaoException&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<long> measuredObjectKey(dao::Database& scheme, const NodeKey& node) {
    dao::Recordset rs(scheme);
    rs.open(std::string("SELECT [nomer], [pr] FROM ") + dao::bracketName(kMeasuredObjectsTable) +
                " WHERE [kod] = ? AND [uzel] = ?",
            dao::Params{dao::Variant(node.kod), dao::Variant(node.uzel)}, dao::RecordsetType::Snapshot,
            dao::ReadOnly);
    // The pipe is compared here and not in the statement: a null or empty pr has to count as the
    // blank of a common node, which an SQL equality would not match. The first fitting row wins.
    for (; !rs.isEOF(); rs.moveNext())
        if (pipeOfText(rs.value(1).isNullish() ? std::string() : rs.value(1).toText()) == node.kind)
            return static_cast<long>(rs.value(0).toLong());
    return std::nullopt;
}

std::string helpKeyOfTagColumn(const std::string& column) {
    std::string key = column;
    // The longer ending goes first: "T_fakt_tag" becomes "T_fakt" and the next call finds no
    // "_tag" left, while "T_tag" becomes "T_fakt". In the other order the first would end as
    // "T_fakt_fakt".
    replaceFirst(key, "_fakt_tag", "_fakt");
    replaceFirst(key, "_tag", "_fakt");
    return key;
}

std::vector<ObjectParamRow> objectParamRows(dao::Database& scheme, const std::string& table, long key,
                                            archive::ArchiveSource& archive, std::int64_t moment,
                                            const std::filesystem::path& helpDatabase,
                                            const std::filesystem::path& unitsDatabase) {
    std::vector<ObjectParamRow> rows;
    if (key <= 0 || !scheme.tableExists(table))
        return rows;
    dao::Recordset object(scheme);
    try {
        object.open("SELECT * FROM " + dao::bracketName(table) + " WHERE [nomer] = ?",
                    dao::Params{dao::Variant(static_cast<std::int64_t>(key))}, dao::RecordsetType::Snapshot,
                    dao::ReadOnly);
    } catch (const dao::DaoException&) {
        return rows;
    }
    if (object.isEOF())
        return rows;
    const std::unique_ptr<dao::Database> help = openLookup(helpDatabase);
    const std::unique_ptr<dao::Database> units = openLookup(unitsDatabase);
    // Column 0 is never examined, and row.column keeps the position within the table, so the
    // numbers in the result can have gaps.
    for (int column = 1; column < object.fieldCount(); ++column) {
        const std::string field = object.field(column).name;
        if (!isTagColumn(field))
            continue;
        const dao::Variant& tag = object.value(column);
        // Cleared for each column, so that an error left by one tag is not taken for one of the
        // next.
        archive.clearErrorFlag();
        if (tag.isNullish() || tag.toText().empty())
            continue;
        ObjectParamRow row;
        row.value = archive.ReadTagValues(moment, tag.toText());
        // A tag without a value at this moment gives no row at all, not a row with an empty value.
        if (row.value.empty())
            continue;
        row.column = column;
        row.field = field;
        row.name = field;
        if (help) {
            if (const std::optional<HelpEntry> entry = helpEntry(*help, table, helpKeyOfTagColumn(field))) {
                row.name = entry->name;
                row.unit = entry->unit;
                // The user's unit replaces the one from the help table only when the quantity is
                // named, the units database opened and it has an entry; otherwise the help unit
                // stays.
                if (!entry->quantity.empty() && units)
                    if (const std::optional<std::string> unit = userUnit(*units, entry->quantity))
                        row.unit = *unit;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string tabSeparatedText(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const std::vector<std::string>& row : rows) {
        // Tabs stand between cells only, while each row, the last included, ends with a line
        // break: {a, b} and {c} give "a\tb\r\nc\r\n".
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += '\t';
            text += row[i];
        }
        text += "\r\n";
    }
    return text;
}

} // namespace pelta::model
