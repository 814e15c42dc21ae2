/*
 * Looks up how a table's fields are to be captioned and in which unit their values are shown, and
 * builds the bound query of the parameter analysis. userUnitCaptions starts from the bare field
 * names and improves each entry as far as the help and unit databases allow, so a failed look-up
 * costs detail but not the result.
 */
#include "results/fieldunits.h"

#include <filesystem>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/utf8.h"

namespace pelta::results {

namespace {

// The database of the program folder, read-only; false when it does not open
// or lacks `table`.
bool openLookup(dao::Database& database, const std::string& programFolder, const char8_t* file,
                const std::string& table) {
    // An open failure becomes the same false as a missing table, since the caller treats both
    // alike.
    try {
        dao::OpenOptions options;
        options.readOnly = true;
        database.open((std::filesystem::path(programFolder) / std::filesystem::path(file)).string(), options);
        return database.tableExists(table);
    } catch (const dao::DaoException&) {
        return false;
    }
}

} // namespace

// The result has one entry for each field, in the order of `fields`.
std::vector<FieldUnitCaption> userUnitCaptions(const std::string& programFolder, const std::string& table,
                                               const std::vector<std::string>& fields) {
    std::vector<FieldUnitCaption> captions;
    // The field name is the fallback caption and also the key of the search below, so it must be
    // in place before the loop.
    for (const std::string& field : fields)
        captions.push_back({field, {}});
    const std::string helpTable = "Help_" + table;
    dao::Database help;
    if (!openLookup(help, programFolder, u8"Help_Основная.mdb", helpTable))
        return captions;
    const dialogs::UnitTables units((std::filesystem::path(programFolder) / u8"Единицы.mdb").string());
    for (FieldUnitCaption& caption : captions) {
        // The try stands inside the loop so that a failure on one field leaves the others to be
        // looked up.
        try {
            dao::Recordset row(help);
            row.open(dao::SqlText("SELECT [Help], [Stand_Razmer], [Velichina] FROM ")
                         .table(helpTable)
                         .sql(" WHERE [English] = ")
                         .value(dao::Variant(caption.caption)),
                     dao::RecordsetType::Snapshot, dao::ReadOnly);
            // A field without a help row keeps its name and an empty unit.
            if (row.isEOF())
                continue;
            const std::string quantity = row.value(2).isNullish() ? std::string() : row.value(2).toText();
            // The new value is built in full before it is assigned, so a null Help can still fall
            // back on the old caption.
            caption = {row.value(0).isNullish() ? caption.caption : row.value(0).toText(),
                       row.value(1).isNullish() ? std::string() : row.value(1).toText(), std::nullopt};
            // Caption and stored unit are already set, so they survive if this call throws.
            // Trailing blanks are cut from the search texts only.
            caption.conversion = units.userConversion(std::string(text::trimRight(quantity)),
                                                      std::string(text::trimRight(caption.unit)));
            if (caption.conversion)
                caption.unit = caption.conversion->unit;
        } catch (const dao::DaoException&) {
            // A help table of another form keeps what was found so far.
        }
    }
    return captions;
}

// The values 2 and 6 on a field p give "WHERE [p] >= ? AND [p] <= ?".
dao::SqlText analysisQuery(const std::string& table, const std::vector<AnalysisCondition>& conditions) {
    dao::SqlText clause("SELECT * FROM ");
    clause.table(table);
    bool first = true;
    for (const AnalysisCondition& condition : conditions) {
        clause.sql(first ? " WHERE " : " AND ").field(condition.field);
        // The operator is chosen from two constants and `op` itself is not put into the SQL;
        // anything other than "<=" counts as ">=".
        clause.sql(condition.op == "<=" ? " <= " : " >= ").value(dao::Variant(condition.value));
        first = false;
    }
    return clause;
}

} // namespace pelta::results
