#pragma once
// The result tables of trelk ("*_OUT"): their fixed layouts (from the schema
// model, data/schema/results.schema), their creation, and one family of
// functions per table (tablefamily.h):
// UtOutRecord, readUtOutRecord, writeUtOutRecord, setUtOut_a13,
// setUtOutNonZero_a10, ...

#include "engine/driver/tablefamily.h"
#include "platform/dao/tabledef.h"

#include <ostream>
#include <string>
#include <vector>

#include "data/resulttables.def"

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

#define PELTA_RT_ID(Id, name, COLUMNS) Id,
enum class ResultTable : int { PELTA_RESULT_TABLES(PELTA_RT_ID) };
#undef PELTA_RT_ID

struct ResultColumn {
    const char* name;
    dao::DataType type;
    int size;           // characters of a text; 0 otherwise
    bool autoIncrement; // nomer
    bool emptyDefault;  // key texts: default value ""
};

struct ResultTableLayout {
    ResultTable id;
    const char* name;
    std::vector<ResultColumn> columns;

    // An auto-increment nomer with a "PrimaryKey" index on it.
    bool hasNomer() const;
    // The definition the table is created from.
    dao::TableDef tableDef() const;
};

// Every result table, in the order a regime run recreates them.
const std::vector<ResultTableLayout>& resultTableLayouts();
const ResultTableLayout& resultTableLayout(ResultTable table);

// Creates the table anew in one transaction; the old one is deleted when the
// caller's transaction commits (see Database::deleteTableAtCommit). On failure nothing changes,
// a line on `protocol` names the table and the reason, and the result is false:
// an old layout is never reused without notice.
bool recreateTable(dao::Database& db, ResultTable table, std::ostream& protocol);
// The tables of a regime run; DR_OUT only in throttling mode. Stops at the
// first table that cannot be recreated.
bool recreateResultTables(dao::Database& db, bool throttlingMode, std::ostream& protocol);
// TEPLO_OUT, TEPLO_T_OUT, UT_TEPLO_OUT and UT_KTP_OUT.
bool recreateHeatLossTables(dao::Database& db, std::ostream& protocol);

PELTA_RESULT_TABLES(PELTA_TABLE_FAMILY)

} // namespace pelta::engine
