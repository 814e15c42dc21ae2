/*
 * Opens engine recordsets and turns lists of field names into column numbers. A FieldList takes a
 * process-wide id, and each EngineRecordset keeps a slot under that id with the columns found, the
 * schema generation and the source they were found on. Reads go through columns(), which reuses
 * the slot while both still match and calls bind() otherwise. The two opening functions turn DAO
 * errors into a false result, except for the one error code that openColumnsReadOnly passes on.
 */
#include "engine/driver/enginerecordset.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/jetsql.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"

#include <algorithm>
#include <atomic>

namespace pelta::engine {

namespace {
// Ids index the bindings kept in each recordset; they name field lists, not runs.
std::atomic<int> nextFieldListId{0};
} // namespace

FieldList::FieldList(std::string tableName, std::vector<std::string> fieldNames)
    : tableName_(std::move(tableName)), fieldNames_(std::move(fieldNames)), id_(nextFieldListId++) {}

const std::vector<int>& FieldList::columns(EngineRecordset& rs) const {
    // A closed recordset has no source to compare, so it skips the cache and gets -1 for each name
    // from bind().
    if (!rs.isOpen())
        return bind(rs);
    // Ids count lists across the process, so a recordset may hold fewer slots than the id: with id
    // 7 and 3 slots, bind() grows the vector to 8.
    if (static_cast<std::size_t>(id_) < rs.bindings_.size()) {
        const EngineRecordset::Binding& b = rs.bindings_[static_cast<std::size_t>(id_)];
        if (b.schemaGeneration == rs.db_.schemaGeneration() && b.source == rs.sourceText())
            return b.columns;
    }
    return bind(rs);
}

// The returned reference points into a slot of bindings_, so binding a list with a higher id on
// the same recordset can grow the vector and invalidate it.
const std::vector<int>& FieldList::bind(EngineRecordset& rs) const {
    if (rs.bindings_.size() <= static_cast<std::size_t>(id_))
        rs.bindings_.resize(static_cast<std::size_t>(id_) + 1);
    EngineRecordset::Binding& b = rs.bindings_[static_cast<std::size_t>(id_)];
    const std::string source = rs.isOpen() ? rs.sourceText() : std::string();
    // A new slot has an empty source, so the first bind on an open recordset also clears what the
    // binder remembers for this table name.
    if (b.source != source)
        rs.binder_.forget(tableName_);              // another table of that name (the enclosing network's)
    b.schemaGeneration = rs.db_.schemaGeneration(); // the binder forgets by itself when it moves
    b.source = source;
    if (rs.isOpen())
        b.columns = rs.binder_.fieldNumbers(rs, tableName_, fieldNames_);
    else
        b.columns.assign(fieldNames_.size(), -1);
    return b.columns;
}

EngineRecordset::EngineRecordset(dao::Database& db, std::ostream& protocol)
    : dao::Recordset(db), db_(db), protocol_(protocol), binder_(data::BindMode::Model, &db) {}

int findFieldIndex(dao::Recordset& rs, std::string_view name) {
    try {
        return rs.fieldIndex(name);
    } catch (const dao::DaoException&) {
        return -1;
    }
}

namespace {

// "SELECT [a], [b] FROM [table]"; "SELECT *" for no names.
std::string selectOf(const std::string& table, const std::vector<std::string>& names) {
    std::string select;
    for (const std::string& name : names)
        select += (select.empty() ? "SELECT " : ", ") + dao::bracketName(name);
    return (select.empty() ? "SELECT *" : select) + " FROM " + dao::bracketName(table);
}

} // namespace

bool openColumnsReadOnly(dao::Database& db, dao::Recordset& rs, const std::string& table,
                         const std::vector<std::string>& names) {
    if (!db.tableExists(table))
        return false;
    const int options = dao::ReadOnly | dao::ForwardOnlyOption;
    try {
        rs.open(selectOf(table, names), dao::RecordsetType::Dynaset, options);
    } catch (const dao::DaoException& e) {
        // A damaged page is no missing column: the run must not go on without the table.
        if (e.errorCode() == dao::jet::kCannotOpen)
            throw;
        // A table of an older template that lacks some of the names is
        // opened on those it has.
        try {
            // Matches are collected in the table's order, not that of `names`: asking for a, b, c
            // of a table holding c, a selects [c], [a]. Callers must therefore find positions by
            // name. With no match at all, selectOf falls back to "SELECT *".
            std::vector<std::string> present;
            for (const dao::FieldDef& field : db.tableDef(table).fields)
                if (std::any_of(names.begin(), names.end(), [&](const std::string& name) {
                        return dao::jetCompareNoCase(name, field.name) == 0;
                    }))
                    present.push_back(field.name);
            rs.open(selectOf(table, present), dao::RecordsetType::Dynaset, options);
        } catch (const dao::DaoException&) {
            // An error while closing is swallowed so that the caller still gets false instead of
            // an exception.
            try {
                rs.close();
            } catch (const dao::DaoException&) {
            }
            return false;
        }
    }
    return true;
}

bool reopenRecordset(dao::Recordset* rs, std::string_view tableName, bool readOnly) {
    if (!rs)
        return false;
    try {
        // Closing comes first because the same object is opened again, possibly on another table
        // or in the other mode; it sits inside the try, so its failure also gives false.
        rs->close();
        dao::SqlText source("SELECT * FROM ");
        source.table(tableName);
        rs->open(source, dao::RecordsetType::Dynaset,
                 readOnly ? dao::ReadOnly | dao::ForwardOnlyOption : dao::SeeChanges);
        return rs->isOpen();
    } catch (const dao::DaoException&) {
        try {
            rs->close();
        } catch (const dao::DaoException&) {
        }
        return false;
    }
}

} // namespace pelta::engine
