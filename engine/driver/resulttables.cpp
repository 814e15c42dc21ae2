#include "engine/driver/resulttables.h"

#include "data/schemacatalogue.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"

#include <optional>
#include <ostream>
#include <stdexcept>

namespace pelta::engine {

namespace {

#define PELTA_RT_NAME(Id, tableName, COLUMNS) tableName,
constexpr std::string_view kTableNames[] = {PELTA_RESULT_TABLES(PELTA_RT_NAME)};
#undef PELTA_RT_NAME

// The layouts as the schema model gives them; the typed records of
// resulttables.h are generated from the same source.
std::vector<ResultTableLayout> layoutsOfTheModel() {
    std::vector<ResultTableLayout> layouts;
    const auto tables = data::resultTables();
    if (tables.size() != std::size(kTableNames))
        throw std::logic_error("result tables of the schema model out of step");
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const data::TableInfo& table = tables[i];
        if (table.name != kTableNames[i])
            throw std::logic_error("result tables of the schema model out of step");
        // The model's names are literals, so their data is a C string.
        ResultTableLayout layout{static_cast<ResultTable>(i), table.name.data(), {}};
        for (const data::ColumnInfo& c : table.columns)
            layout.columns.push_back(ResultColumn{c.name.data(), c.type,
                                                  c.type == dao::DataType::Text ? c.size : 0, c.autoIncrement,
                                                  c.hasDefault && c.defaultValue.empty()});
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

const std::vector<ResultTableLayout> kLayouts = layoutsOfTheModel();

} // namespace

bool ResultTableLayout::hasNomer() const {
    return !columns.empty() && columns.front().autoIncrement &&
           std::string_view(columns.front().name) == "nomer";
}

dao::TableDef ResultTableLayout::tableDef() const {
    dao::TableDef def(name);
    if (hasNomer())
        def.addIndex(dao::IndexDef::primaryKey("nomer"));
    for (const ResultColumn& c : columns) {
        dao::FieldDef f =
            c.autoIncrement ? dao::FieldDef::counter(c.name) : dao::FieldDef::of(c.name, c.type, c.size);
        f.required = false;
        f.allowZeroLength = c.type == dao::DataType::Text || c.type == dao::DataType::Memo;
        if (c.emptyDefault)
            f.defaultValue = "\"\"";
        def.addField(std::move(f));
    }
    return def;
}

const std::vector<ResultTableLayout>& resultTableLayouts() {
    return kLayouts;
}

const ResultTableLayout& resultTableLayout(ResultTable table) {
    return kLayouts[static_cast<std::size_t>(table)];
}

bool recreateTable(dao::Database& db, ResultTable table, std::ostream& protocol) {
    const ResultTableLayout& layout = resultTableLayout(table);
    try {
        // A savepoint inside the caller's transaction.
        dao::DatabaseTransaction transaction(db);
        // Deleted when the run's results commit: the new rows do not refill
        // the old rows' pages, which would copy each to the journal first.
        if (db.tableExists(layout.name))
            db.deleteTableAtCommit(layout.name);
        db.createTable(layout.tableDef());
        transaction.commit();
    } catch (const dao::DaoException& e) {
        protocol << "Не удалось пересоздать таблицу " << layout.name << ": " << e.description() << "\n";
        return false;
    }
    return true; // the recordsets bound to it see the database's schema generation move
}

bool recreateResultTables(dao::Database& db, bool throttlingMode, std::ostream& protocol) {
    // One transaction: the file is synced once, and a table that cannot be
    // recreated leaves every result table as it was.
    std::optional<dao::DatabaseTransaction> transaction;
    try {
        transaction.emplace(db);
    } catch (const dao::DaoException& e) {
        // A database that refuses writing: the first table is the one refused.
        protocol << "Не удалось пересоздать таблицу " << kLayouts.front().name << ": " << e.description()
                 << "\n";
        return false;
    }
    for (const ResultTableLayout& layout : kLayouts) {
        if (layout.id == ResultTable::DrOut && !throttlingMode)
            continue; // DR_OUT of the last throttling run stays
        if (!recreateTable(db, layout.id, protocol))
            return false;
    }
    try {
        transaction->commit();
    } catch (const dao::DaoException& e) {
        protocol << "Не удалось пересоздать таблицы результатов: " << e.description() << "\n";
        return false;
    }
    return true;
}

bool recreateHeatLossTables(dao::Database& db, std::ostream& protocol) {
    for (ResultTable t :
         {ResultTable::TeploOut, ResultTable::TeploTOut, ResultTable::UtTeploOut, ResultTable::UtKtpOut})
        if (!recreateTable(db, t, protocol))
            return false;
    return true;
}

} // namespace pelta::engine
