#include "dbaccess/tablecopy.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "dbaccess/buildpolicy.h"
#include "platform/dao/connection.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/databaseinternals.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/ownchecks.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/workspace.h"
#include "platform/prompt/prompter.h"
#include "platform/text/utf8.h"

namespace pelta::dbaccess {

namespace {

namespace stdfs = std::filesystem;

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

// How a table's rows reach another table: the plan of copyRows.
struct RowCopyPlan {
    RowCopyWay way = RowCopyWay::ValueByValue;
    dao::TableDef source;
    dao::TableDef target;
    // Target field name and source field of each copied field.
    std::vector<std::pair<std::string, dao::FieldDef>> fields;
    // The target's counter takes the source's counter: it gives the row ids.
    std::optional<std::string> givenCounter;
};

// Whether the values of the source's fields pass every check of the target's
// fields they go to, as both tables hold their values (the layer's own checks
// only): the same type, no narrower text, no validation rule the source's
// values were not checked against, and every target field filled, its counter
// from a counter. Empty texts become Null, which every check lets pass.
bool sourceChecksCoverTarget(dao::Database& source, dao::Database& target, RowCopyPlan& plan) {
    if (plan.fields.size() != plan.target.fields.size())
        return false;
    for (const auto& [name, from] : plan.fields) {
        const dao::FieldDef* to = plan.target.field(name);
        if (to == nullptr)
            return false;
        if (!to->validationRule.empty() && to->validationRule != from.validationRule)
            return false;
        if (to->isAutoIncrement()) {
            if (!from.isAutoIncrement())
                return false;
            plan.givenCounter = to->name;
        }
    }
    return dao::hasOwnChecksOnly(dao::DatabaseInternals::connection(source), plan.source) &&
           dao::hasOwnChecksOnly(dao::DatabaseInternals::connection(target), plan.target);
}

bool samePath(const std::string& a, const std::string& b) {
    std::error_code error;
    return a == b || stdfs::equivalent(a, b, error);
}

RowCopyPlan planRowCopy(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
                        std::string_view targetTable, bool sourceIsTable) {
    RowCopyPlan plan;
    if (!sourceIsTable || text::equalNoCase(sourceNameOrSelect, kTemperatureGraph))
        return plan;
    if (&source != &target) {
        // Read through the target's connection, the source file must show the
        // rows its own connection shows: nothing of it uncommitted, and a file
        // of its own.
        if (sqlite3_get_autocommit(dao::DatabaseInternals::handle(source)) == 0 ||
            samePath(source.path(), target.path()))
            return plan;
    }
    try {
        plan.source = source.tableDef(sourceNameOrSelect);
        plan.target = target.tableDef(targetTable);
    } catch (const dao::DaoException&) {
        // A saved query, or a name the cursors report.
        return plan;
    }
    auto fields = sameTypedFields(plan.source, plan.target);
    if (!fields || fields->empty())
        return plan;
    plan.fields = std::move(*fields);
    plan.way = sourceChecksCoverTarget(source, target, plan) ? RowCopyWay::OneStatementVouched
                                                             : RowCopyWay::OneStatementChecked;
    if (plan.way != RowCopyWay::OneStatementVouched)
        plan.givenCounter.reset();
    return plan;
}

// The rows of the plan's source (in `schema` of the target's connection)
// appended to its target by one INSERT … SELECT, as the copy value by value
// would store them (empty text as Null). Vouched rows go without SQLite's
// checks and the counter's trigger: the counter's value becomes the row id,
// as the layer stores a given counter.
void copyByStatement(dao::Database& target, const RowCopyPlan& plan, const std::string& schema) {
    dao::Connection& c = dao::DatabaseInternals::connection(target);
    const std::string from = dao::quoteIdentifier(schema) + "." + dao::quoteIdentifier(plan.source.name);
    const std::string into = "main." + dao::quoteIdentifier(plan.target.name);
    // The layer keeps a counter equal to its row's id. Source rows numbered 1
    // to their count, read in id order into an empty table, get those numbers
    // as new ids: SQLite then appends each row without looking its id up.
    // The counters are checked too: a row whose id was changed by hand must
    // keep its own counter, so such a table goes the way that gives ids.
    bool idsFollow = false;
    if (plan.givenCounter) {
        std::string counter;
        for (const auto& [name, field] : plan.fields)
            if (text::equalNoCase(name, *plan.givenCounter))
                counter = dao::quoteIdentifier(field.name);
        idsFollow =
            !counter.empty() &&
            c.queryInt("SELECT (SELECT min(rowid) FROM " + from + ") = 1 AND (SELECT max(rowid) FROM " +
                       from + ") = (SELECT count(*) FROM " + from + ") AND NOT EXISTS (SELECT 1 FROM " +
                       into + ") AND NOT EXISTS (SELECT 1 FROM " + from + " WHERE " + counter +
                       " IS NOT rowid)") == 1;
    }
    std::string insert = "INSERT INTO " + into + " (";
    std::string select = "SELECT ";
    if (plan.givenCounter && !idsFollow) {
        insert += "rowid, ";
        for (const auto& [name, from] : plan.fields)
            if (text::equalNoCase(name, *plan.givenCounter))
                select += dao::quoteIdentifier(from.name) + ", ";
    }
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        const auto& [name, from] = plan.fields[i];
        const char* comma = i > 0 ? ", " : "";
        insert += comma + dao::quoteIdentifier(name);
        const std::string column = dao::quoteIdentifier(from.name);
        // Compared byte by byte (only the empty text equals ''), inline rather
        // than through NULLIF's call.
        if (from.type == dao::DataType::Text || from.type == dao::DataType::Memo)
            select += comma + ("CASE WHEN " + column + " COLLATE BINARY <> '' THEN " + column + " END");
        else
            select += comma + column;
    }
    const std::string sql = insert + ") " + select + " FROM " + from + (idsFollow ? " ORDER BY rowid" : "");
    c.runWholeStatement(sql, plan.target.name, plan.way == RowCopyWay::OneStatementVouched);
    // The counter goes on past the rows given, and not from a number cached before them.
    if (plan.givenCounter)
        c.counterGiven(plan.target.name, 0);
    else
        c.nextCounter.erase(plan.target.name);
}

// The copy through two cursors, value by value.
void copyValueByValue(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
                      std::string_view targetTable, bool sourceIsTable, bool temperatureGraph) {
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
            const bool blank = v.isNullish() || (v.kind() == dao::Variant::Kind::Text && v.textRef().empty());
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
}

// The source file attached to the target's connection for one copy, and
// detached again when it was not attached before.
class AttachedSource {
public:
    AttachedSource(dao::Database& target, const std::string& path) : target_(target) {
        dao::Connection& c = dao::DatabaseInternals::connection(target);
        const auto known = c.attached.find(path);
        if (known != c.attached.end()) {
            alias_ = known->second;
            return;
        }
        alias_ = target.attach(path);
        own_ = true;
    }
    ~AttachedSource() {
        if (!own_)
            return;
        try {
            target_.detach(alias_);
        } catch (const dao::DaoException&) {
            // Left attached: the connection's next attach of the file reuses it.
        }
    }
    AttachedSource(const AttachedSource&) = delete;
    AttachedSource& operator=(const AttachedSource&) = delete;
    const std::string& alias() const { return alias_; }

private:
    dao::Database& target_;
    std::string alias_;
    bool own_ = false;
};

bool copyRowsBy(bool valueByValue, dao::Database& source, std::string_view sourceNameOrSelect,
                dao::Database& target, std::string_view targetTable, bool sourceIsTable,
                std::string* message) {
    if (sourceIsTable && sameTable(source, sourceNameOrSelect, target, targetTable))
        return fail(message,
                    "Строки таблицы не могут быть добавлены в неё саму: " + std::string(targetTable));
    const bool temperatureGraph = sourceIsTable && text::equalNoCase(sourceNameOrSelect, kTemperatureGraph);
    try {
        RowCopyPlan plan;
        if (!valueByValue)
            plan = planRowCopy(source, sourceNameOrSelect, target, targetTable, sourceIsTable);
        // Another file joins the target's connection before its transaction
        // (SQLite attaches none inside one); where it cannot, the rows go
        // value by value.
        std::optional<AttachedSource> attached;
        if (plan.way != RowCopyWay::ValueByValue && &source != &target) {
            try {
                attached.emplace(target, source.path());
            } catch (const dao::DaoException&) {
                plan.way = RowCopyWay::ValueByValue;
            }
        }
        // Declared after the attachment so that it ends first, and before the
        // recordsets so that it rolls back after they have closed.
        dao::DatabaseTransaction tx(target);
        if (plan.way == RowCopyWay::ValueByValue)
            copyValueByValue(source, sourceNameOrSelect, target, targetTable, sourceIsTable,
                             temperatureGraph);
        else
            copyByStatement(target, plan, attached ? attached->alias() : std::string("main"));
        tx.commit();
        return true;
    } catch (const dao::DaoException& e) {
        return fail(message,
                    "Строки не скопированы в таблицу [" + std::string(targetTable) + "]: " + e.description());
    }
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

RowCopyWay rowCopyWay(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
                      std::string_view targetTable, bool sourceIsTable) {
    return planRowCopy(source, sourceNameOrSelect, target, targetTable, sourceIsTable).way;
}

bool copyRows(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
              std::string_view targetTable, bool sourceIsTable, std::string* message) {
    return copyRowsBy(false, source, sourceNameOrSelect, target, targetTable, sourceIsTable, message);
}

bool copyRowsValueByValue(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
                          std::string_view targetTable, bool sourceIsTable, std::string* message) {
    return copyRowsBy(true, source, sourceNameOrSelect, target, targetTable, sourceIsTable, message);
}

bool copyTableRows(dao::Database& source, std::string_view sourceTable, dao::Database& target,
                   std::string_view targetTable, std::string* message) {
    return copyRows(source, sourceTable, target, targetTable, true, message);
}

} // namespace pelta::dbaccess
