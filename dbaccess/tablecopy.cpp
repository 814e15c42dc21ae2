#include "dbaccess/tablecopy.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "dbaccess/buildpolicy.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/workspace.h"
#include "platform/prompt/prompter.h"
#include "platform/text/utf8.h"

namespace pelta::dbaccess {

namespace {

constexpr std::string_view kTemperatureGraph = "TN_График нормативных температур";

void openSource(dao::Recordset& rs, std::string_view nameOrSelect, bool isTable, int options) {
    if (isTable) {
        dao::SqlText q("SELECT * FROM ");
        q.table(nameOrSelect);
        rs.open(q, dao::RecordsetType::Dynaset, options);
    } else {
        rs.open(nameOrSelect, dao::RecordsetType::Dynaset, options);
    }
}

bool fail(std::string* message, const std::string& text) {
    if (message)
        *message = text;
    return false;
}

bool sameTable(const dao::Database& source, std::string_view sourceName, const dao::Database& target,
               std::string_view targetName) {
    return &source == &target && text::equalNoCase(sourceName, targetName);
}

// The fields of `target` that `source` has under the same name with the same
// type (a text no longer than the target's), each as the target's name and the
// source's field; none when any shared field differs, so that the copy must go
// value by value.
std::optional<std::vector<std::pair<std::string, dao::FieldDef>>>
sameTypedFields(const dao::TableDef& source, const dao::TableDef& target) {
    std::vector<std::pair<std::string, dao::FieldDef>> fields;
    for (const dao::FieldDef& to : target.fields) {
        for (const dao::FieldDef& from : source.fields) {
            if (!text::equalNoCase(from.name, to.name))
                continue;
            if (from.type != to.type)
                return std::nullopt;
            const auto width = [](int size) { return size == 0 ? 255 : size; };
            if (from.type == dao::DataType::Text && width(from.size) > width(to.size))
                return std::nullopt;
            fields.emplace_back(to.name, from);
            break;
        }
    }
    return fields;
}

// Every row of one table of a database appended to another of it by one
// INSERT … SELECT, as the copy value by value would store them (empty text
// as Null); false when the fields differ in type and the copy must go value
// by value.
bool copyWithinDatabase(dao::Database& database, std::string_view sourceTable, std::string_view targetTable) {
    const auto fields = sameTypedFields(database.tableDef(sourceTable), database.tableDef(targetTable));
    if (!fields || fields->empty())
        return false;
    dao::SqlText insert("INSERT INTO ");
    insert.table(targetTable).sql(" (");
    for (std::size_t i = 0; i < fields->size(); ++i) {
        if (i > 0)
            insert.sql(", ");
        insert.field((*fields)[i].first);
    }
    insert.sql(") SELECT ");
    for (std::size_t i = 0; i < fields->size(); ++i) {
        if (i > 0)
            insert.sql(", ");
        const dao::FieldDef& field = (*fields)[i].second;
        const bool isText = field.type == dao::DataType::Text || field.type == dao::DataType::Memo;
        if (isText)
            insert.sql("NULLIF(");
        insert.sql("[").sql(field.name).sql("]");
        if (isText)
            insert.sql(", '')");
    }
    insert.sql(" FROM ").table(sourceTable);
    database.execute(insert);
    return true;
}

} // namespace

void createPrimaryKey(dao::TableDef& table, const std::string& fieldName) {
    table.addIndex(dao::IndexDef::primaryKey(fieldName));
}

void createPrimaryKey(dao::Database& database, std::string_view table, const std::string& fieldName) {
    database.createIndex(table, dao::IndexDef::primaryKey(fieldName));
}

bool copyTable(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
               std::string_view targetTable, bool sourceIsTable, std::string* message) {
    auto report = [&](const std::string& text) {
        prompt::prompter().messageBox(text, std::string(programPolicy().programName), prompt::Buttons::Ok,
                                      prompt::Icon::Error, prompt::Answer::Ok);
        return fail(message, text);
    };
    if (sourceIsTable && sameTable(source, sourceNameOrSelect, target, targetTable))
        return report("Таблица не может быть скопирована сама в себя: " + std::string(targetTable));
    try {
        // A table's fields come from its definition: a cursor over it would
        // first gather the keys of every row.
        std::vector<dao::FieldDef> fields;
        if (sourceIsTable) {
            fields = source.tableDef(sourceNameOrSelect).fields;
        } else {
            dao::Recordset rs(source);
            openSource(rs, sourceNameOrSelect, sourceIsTable, 0);
            for (int i = 0; i < rs.fieldCount(); ++i)
                fields.push_back(rs.field(i));
        }

        dao::TableDef def{std::string(targetTable)};
        std::size_t first = 0;
        if (sourceIsTable && !fields.empty()) {
            def.addField(dao::FieldDef::counter(fields.front().name));
            first = 1;
        }
        for (std::size_t i = first; i < fields.size(); ++i) {
            const dao::FieldDef& f = fields[i];
            dao::FieldDef copy =
                dao::FieldDef::of(f.name, f.type, f.type == dao::DataType::Text ? f.size : 0);
            copy.attributes = f.attributes;
            copy.validationRule = f.validationRule;
            def.addField(std::move(copy));
        }
        if (sourceIsTable && !def.fields.empty())
            createPrimaryKey(def, def.fields.front().name);

        // Dropping the old table and creating the new one belong together.
        dao::DatabaseTransaction tx(target);
        if (target.tableExists(targetTable))
            target.deleteTable(targetTable);
        target.createTable(def);
        tx.commit();
        return true;
    } catch (const dao::DaoException& e) {
        return report(e.description());
    }
}

bool copyRows(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
              std::string_view targetTable, bool sourceIsTable, std::string* message) {
    if (sourceIsTable && sameTable(source, sourceNameOrSelect, target, targetTable))
        return fail(message,
                    "Строки таблицы не могут быть добавлены в неё саму: " + std::string(targetTable));
    const bool temperatureGraph = sourceIsTable && text::equalNoCase(sourceNameOrSelect, kTemperatureGraph);
    try {
        // Declared first so that it rolls back after both recordsets have closed.
        dao::DatabaseTransaction tx(target);
        // Within one file the rows need not pass through the program.
        if (sourceIsTable && !temperatureGraph && &source == &target &&
            copyWithinDatabase(target, sourceNameOrSelect, targetTable)) {
            tx.commit();
            return true;
        }
        dao::Recordset from(source);
        openSource(from, sourceNameOrSelect, sourceIsTable, dao::SeeChanges);
        dao::Recordset to(target);
        dao::SqlText q("SELECT * FROM ");
        q.table(targetTable);
        to.open(q, dao::RecordsetType::Dynaset, dao::SeeChanges);

        // Target field of each source field, -1 when the target has none.
        std::vector<int> targetField(static_cast<std::size_t>(from.fieldCount()));
        for (int i = 0; i < from.fieldCount(); ++i)
            targetField[static_cast<std::size_t>(i)] = to.fieldIndex(from.field(i).name);

        long row = 0;
        if (from.recordCount() > 0)
            from.moveFirst();
        for (; from.recordCount() > 0 && !from.isEOF(); from.moveNext()) {
            ++row;
            to.addNew();
            for (int i = 0; i < from.fieldCount(); ++i) {
                const int j = targetField[static_cast<std::size_t>(i)];
                if (j < 0)
                    continue;
                const dao::Variant& v = from.value(i);
                const bool blank =
                    v.isNullish() || (v.kind() == dao::Variant::Kind::Text && v.textRef().empty());
                try {
                    if (!blank)
                        to.setValue(j, v);
                    else if (i == 0 && temperatureGraph)
                        to.setValue(j, dao::Variant(""));
                    else
                        to.setValue(j, dao::Variant::null());
                } catch (const dao::DaoException& e) {
                    throw dao::DaoException(e.errorCode(), "строка " + std::to_string(row) + ", поле [" +
                                                               from.field(i).name + "]: " + e.description());
                }
            }
            to.update();
        }
        to.close();
        from.close();
        tx.commit();
        return true;
    } catch (const dao::DaoException& e) {
        return fail(message,
                    "Строки не скопированы в таблицу [" + std::string(targetTable) + "]: " + e.description());
    }
}

bool copyTableRows(dao::Database& source, std::string_view sourceTable, dao::Database& target,
                   std::string_view targetTable, std::string* message) {
    return copyRows(source, sourceTable, target, targetTable, true, message);
}

} // namespace pelta::dbaccess
