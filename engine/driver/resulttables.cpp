#include "engine/driver/resulttables.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"

#include <ostream>

namespace pelta::engine {

namespace {

#define PELTA_RT_COLUMN(T, col, kind, size)                                                                  \
    ResultColumn{#col, column_kind::kind::type, size, column_kind::kind::autoIncrement,                      \
                 column_kind::kind::emptyDefault},
#define PELTA_RT_LAYOUT(T, tableName, COLUMNS)                                                               \
    ResultTableLayout{ResultTable::T, tableName, {COLUMNS(PELTA_RT_COLUMN, T)}},

const std::vector<ResultTableLayout> kLayouts = {PELTA_RESULT_TABLES(PELTA_RT_LAYOUT)};

#undef PELTA_RT_LAYOUT
#undef PELTA_RT_COLUMN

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
        dao::Transaction transaction(db.workspace());
        if (db.tableExists(layout.name))
            db.deleteTable(layout.name);
        db.createTable(layout.tableDef());
        transaction.commit();
    } catch (const dao::DaoException& e) {
        protocol << "Не удалось пересоздать таблицу " << layout.name << ": " << e.description() << "\n";
        return false;
    }
    EngineRecordset::invalidateAllBindings();
    return true;
}

bool recreateResultTables(dao::Database& db, bool throttlingMode, std::ostream& protocol) {
    for (const ResultTableLayout& layout : kLayouts) {
        if (layout.id == ResultTable::DrOut && !throttlingMode)
            continue; // DR_OUT of the last throttling run stays
        if (!recreateTable(db, layout.id, protocol))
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
