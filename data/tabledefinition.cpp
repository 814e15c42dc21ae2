/*
 * Translates one table of the schema model into a DAO definition: first the fields in model order,
 * then the indexes that name them. The model's text views are copied into strings on the way.
 */
#include "data/tabledefinition.h"

namespace pelta::data {

dao::TableDef tableDefinition(const TableInfo& table) {
    dao::TableDef def{std::string(table.name)};
    for (const ColumnInfo& c : table.columns) {
        // Only a Text column passes its size on; other types pass 0, so the byte width the model
        // gives a number is not handed over.
        dao::FieldDef field = c.autoIncrement ? dao::FieldDef::counter(std::string(c.name))
                                              : dao::FieldDef::of(std::string(c.name), c.type,
                                                                  c.type == dao::DataType::Text ? c.size : 0);
        field.required = c.required;
        if (c.hasDefault) {
            // A text default becomes a quoted literal with inner quotes doubled: a"b turns into
            // "a""b", and an empty default into "", which still differs from having no default.
            if (c.type == dao::DataType::Text || c.type == dao::DataType::Memo) {
                std::string quoted = "\"";
                for (char ch : c.defaultValue)
                    quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                field.defaultValue = quoted + "\"";
            } else {
                field.defaultValue = std::string(c.defaultValue);
            }
        }
        field.validationRule = std::string(c.rule);
        def.addField(std::move(field));
    }
    for (const IndexInfo& index : table.indexes) {
        std::vector<dao::IndexField> fields;
        for (std::string_view column : index.columns)
            fields.push_back({std::string(column), false});
        def.addIndex(
            dao::IndexDef::make(std::string(index.name), std::move(fields), index.primary, index.unique));
    }
    return def;
}

} // namespace pelta::data
