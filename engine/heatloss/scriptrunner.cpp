/*
 * Stores the result of a script's query as a table. Both public runs read the script and meet in
 * one storing step; only the POT_ path puts the source in place of markers and takes the table
 * name from the file name. The storing step builds the columns from the opened query, so the query
 * is opened before its table is created. The caller learns of a failure from the return value or
 * from the count.
 */
#include "engine/heatloss/scriptrunner.h"

#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/rowinserter.h"

#include <algorithm>
#include <vector>

namespace pelta::engine::heatloss {

namespace {

// The column a query's field becomes: declared columns keep their type; an
// expression (typed by its first value) becomes a double when numeric, a memo
// when text, so a later row never fails to fit.
dao::FieldDef columnOf(const dao::FieldDef& field) {
    using dao::DataType;
    const bool expression = field.sourceTable.empty();
    switch (field.type) {
    case DataType::Text:
        return expression ? dao::FieldDef::memo(field.name) : dao::FieldDef::text(field.name, field.size);
    case DataType::Byte:
    case DataType::Integer:
    case DataType::Long:
    case DataType::Single:
    case DataType::Currency:
        // A computed column whose first value is 1 must still take 2.5 further down, so the
        // smaller numeric types widen to double; currency does so even when declared.
        return expression || field.type == DataType::Currency
                   ? dao::FieldDef::of(field.name, DataType::Double)
                   : dao::FieldDef::of(field.name, field.type);
    default:
        return dao::FieldDef::of(field.name, field.type);
    }
}

// `texts` keeps the row's texts alive until the insert.
void setValue(dao::RowInserter& inserter, std::size_t column, const dao::Variant& v, std::string& text) {
    if (v.isNullish())
        return;
    // The type of the stored column decides the conversion, not the kind of the value: a whole
    // number in a widened column goes in as a double.
    switch (inserter.type(column)) {
    case dao::DataType::Text:
    case dao::DataType::Memo:
    case dao::DataType::Binary:
    case dao::DataType::LongBinary:
        text = v.kind() == dao::Variant::Kind::Binary ? std::string(v.bytes()) : v.toText();
        inserter.setText(column, text);
        break;
    case dao::DataType::Date:
        inserter.setDate(column, v.toDate());
        break;
    case dao::DataType::Double:
    case dao::DataType::Single:
        inserter.setDouble(column, v.toDouble());
        break;
    default:
        inserter.setInteger(column, v.toInt64());
        break;
    }
}

} // namespace

// Scans once, tracking which quote is open. With the source ТЭЦ, a = $IST$ and b = '$IST$' becomes
// a = ? and b = 'ТЭЦ' with one parameter. The inserted text is not scanned again, so a quote or
// marker in the source does not change the state.
std::optional<BoundQuery> bindSourceMarker(std::string_view query, std::string_view source) {
    BoundQuery bound;
    char quote = 0; // ' or " inside a literal, ] inside a name
    std::size_t i = 0;
    while (i < query.size()) {
        if (query.substr(i, kSourceMarker.size()) == kSourceMarker) {
            if (quote == ']')
                return std::nullopt;
            if (quote == 0) {
                bound.jetSql += '?';
                // Parameters are pushed in the order of their question marks, one for each marker
                // outside quotes, though the value is the same.
                bound.params.push_back(dao::Variant(std::string(source)));
            } else {
                // Only the quote that would end the literal is doubled: the source A'B becomes
                // A''B inside '...' and stays as it is inside "...".
                for (char c : source) {
                    bound.jetSql += c;
                    if (c == quote)
                        bound.jetSql += c;
                }
            }
            i += kSourceMarker.size();
            continue;
        }
        const char c = query[i];
        if (quote == 0) {
            if (c == '\'' || c == '"')
                quote = c;
            else if (c == '[')
                quote = ']';
        } else if (c == quote) {
            // A doubled quote stays inside the literal.
            if (quote != ']' && i + 1 < query.size() && query[i + 1] == quote) {
                bound.jetSql += c;
                ++i;
            } else {
                quote = 0;
            }
        }
        bound.jetSql += c;
        ++i;
    }
    return bound;
}

ScriptRunner::ScriptRunner(RunContext& run, dao::Database& db) : run_(run), db_(db) {}

void ScriptRunner::reportFailure(std::string_view fileName, int line, std::string_view reason) {
    ++failures_;
    run_.console() << "Скрипт " << fileName << ", строка " << line << ": " << reason << "\n";
}

bool ScriptRunner::store(const QueryScript& script, std::string_view fileName, const BoundQuery& query,
                         std::string_view tableName) {
    // Include problems are only printed: they do not count as failures, and the query still runs
    // without the included text.
    for (const std::string& problem : script.problems)
        run_.console() << "Скрипт " << fileName << ": " << problem << "\n";
    if (!script.opened) {
        reportFailure(fileName, 0, "файл не открывается");
        return false;
    }
    if (script.text.empty()) {
        reportFailure(fileName, script.firstLine, "в файле нет запроса");
        return false;
    }
    // The old result goes even when the query fails: no table shows a result of an earlier run.
    if (db_.tableExists(tableName))
        db_.deleteTable(tableName);
    try {
        // Begins after the drop: an exception leaves the block without a commit, which takes back
        // the new table and its rows but not the removal of the old table.
        dao::DatabaseTransaction savepoint(db_);
        dao::Recordset rs(db_);
        rs.open(query.jetSql, query.params, dao::RecordsetType::Snapshot);
        dao::TableDef def{std::string(tableName)};
        std::vector<std::string> names;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            def.addField(columnOf(rs.field(i)));
            names.push_back(rs.field(i).name);
        }
        db_.createTable(def);
        dao::RowInserter inserter(db_, tableName, names);
        std::vector<std::string> texts(names.size());
        for (; !rs.isEOF(); rs.moveNext()) {
            for (std::size_t c = 0; c < names.size(); ++c)
                setValue(inserter, c, rs.value(static_cast<int>(c)), texts[c]);
            inserter.insert();
        }
        rs.close();
        savepoint.commit();
        return true;
    } catch (const dao::DaoException& e) {
        reportFailure(fileName, script.firstLine, e.what());
        return false;
    }
}

bool ScriptRunner::materialiseScript(const std::filesystem::path& folder, std::string_view fileName,
                                     std::string_view tableName) {
    const QueryScript script = readQueryScript(folder, fileName, ScriptForm::Text);
    return store(script, fileName, BoundQuery{script.text, {}}, tableName);
}

bool ScriptRunner::runPotScript(const std::filesystem::path& folder, std::string_view fileName,
                                std::string_view source) {
    const QueryScript script = readQueryScript(folder, fileName, ScriptForm::Line);
    // POT_Нагрузки.txt gives the table POT_Нагрузки. A name without a dot is kept whole, because
    // the minimum catches the npos of rfind.
    const std::string_view tableName = fileName.substr(0, std::min(fileName.rfind('.'), fileName.size()));
    // A file that did not open has empty text, which binds to an empty query, so the storing step
    // is the one that reports it.
    const std::optional<BoundQuery> bound = bindSourceMarker(script.text, source);
    if (!bound) {
        reportFailure(fileName, script.firstLine, "метка $IST$ стоит в имени таблицы или поля");
        return false;
    }
    return store(script, fileName, *bound, tableName);
}

} // namespace pelta::engine::heatloss
