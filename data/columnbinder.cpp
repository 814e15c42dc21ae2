/*
 * Resolves column names to field numbers through a two-level cache, by table and then by column. A
 * lookup first drops stale numbers, then finds the table entry, and asks the recordset only for a
 * column not met before. The most recent table is kept as a pointer into the map, so whatever
 * removes entries must reset it.
 */
#include "data/columnbinder.h"

#include "data/schemacatalogue.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <stdexcept>

namespace pelta::data {

const TableInfo* schemeTable(std::string_view name) {
    // The template is asked first, so it wins if both know the name.
    if (const TableInfo* t = findTable("Основная.mdb", name))
        return t;
    return findResultTable(name);
}

ColumnBinder::ColumnBinder(BindMode mode, const dao::Database* database)
    : mode_(mode), database_(database), schemaGeneration_(database ? database->schemaGeneration() : 0) {}

void ColumnBinder::forgetIfSchemaChanged() {
    if (!database_)
        return;
    const std::uint64_t generation = database_->schemaGeneration();
    if (generation != schemaGeneration_) {
        clear();
        schemaGeneration_ = generation;
    }
}

ColumnBinder::Table& ColumnBinder::table(std::string_view name) {
    // The pointer stays good while other tables are added, because map nodes do not move.
    if (last_.table && name == last_.name)
        return *last_.table;
    auto it = tables_.find(name);
    if (it == tables_.end()) {
        it = tables_.emplace(std::string(name), Table{}).first;
        if (mode_ == BindMode::Model)
            it->second.model = schemeTable(name);
    }
    last_.table = &it->second;
    last_.name = name;
    return it->second;
}

int ColumnBinder::fieldNumber(const dao::Recordset& rs, std::string_view tableName, std::string_view column) {
    if (tableName.empty())
        return rs.fieldIndex(column);
    // Must run before table(), as clearing the map would leave the reference dangling.
    forgetIfSchemaChanged();
    Table& t = table(tableName);
    auto c = t.columns.find(column);
    if (c == t.columns.end()) {
        // Checked only on the first binding; a table without a model entry is exempt. An absent
        // column's -1 is cached as well.
        if (t.model && !t.model->column(column))
            throw std::logic_error("the schema model has no column " + std::string(column) + " in table " +
                                   std::string(tableName));
        c = t.columns.emplace(std::string(column), rs.fieldIndex(column)).first;
    }
    return c->second;
}

std::vector<int> ColumnBinder::fieldNumbers(const dao::Recordset& rs, std::string_view tableName,
                                            const std::vector<std::string>& columns) {
    std::vector<int> numbers;
    numbers.reserve(columns.size());
    for (const std::string& c : columns)
        numbers.push_back(fieldNumber(rs, tableName, c));
    return numbers;
}

void ColumnBinder::forget(std::string_view tableName) {
    if (auto it = tables_.find(tableName); it != tables_.end()) {
        // Reset before the erase, or the next lookup of this name would use a destroyed entry.
        if (last_.table == &it->second)
            last_.table = nullptr;
        tables_.erase(it);
    }
}

} // namespace pelta::data
