#pragma once
// The reference data every element window needs, read once per process at the
// first element window and never again while the host runs (an edited help or
// unit table shows at the next start): help text and unit per field, the unit
// the user chose per quantity, the real-consumer tab layouts by scheme code,
// the generalized-consumer layout and the standard heat-substation schemes.
// Also the two paths every window uses and the two scheme-code names of page
// captions. Nothing locks the tables: the library runs on the host's
// user-interface thread.
//
// Failures: a file or table that does not open or has no rows contributes
// nothing and loading goes on; the look-ups then report "not found".

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/reference/recordbinders.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::model {
class CConsumerSchemeData;
}

namespace pelta::dialogs {

// The library paths, kept in the library's session: the base folder the host
// passes (files are found in it) and the full path of the open scheme database.
void setLibraryPaths(std::string_view kind, const std::string& baseFolder, const std::string& databasePath);
std::string getBaseFolder();
std::string getDatabasePath();

// The first-call loading: the auxiliary database's schemes and layouts, the
// user units of "Единицы.mdb", the 45 element and 5 graph help tables. Runs
// once per process; later calls do nothing.
void loadLibraryTables(std::string_view kind, const std::string& baseFolder, const std::string& databasePath);
// The 45 element and 5 graph help tables the loading reads, in its order.
std::vector<std::string> libraryHelpTableNames();
// Empties every table and allows a new load (the library's unload; tests);
// the paths stay in the session.
void resetLibraryTables();
bool libraryTablesLoaded();

// The file `name` of the base folder, found without regard to case; for the
// files the library writes (help and unit databases) the user's own copy first.
std::string libraryFilePath(const std::string& baseFolder, const std::string& name);

// Help text and unit of a field of a help table ("Help_" + table), both names
// without regard to case; false and the outputs untouched when absent.
bool findHelpUnit(std::string_view helpTable, std::string_view english, std::string& help, std::string& unit);
// The unit the user chose for a quantity (exact name); empty when none.
std::string findUserUnit(std::string_view quantity);
// The layout row of a real-consumer scheme code; null when absent.
const RealConsumerLayoutRow* findRealConsumerField(std::string_view cxema);
// Column name → tab number of a scheme code, or of "100" for the generalized
// consumer; null when absent.
const std::map<std::string, int>* findConsumerField(std::string_view key);

// The loads a real consumer's scheme code is picked by, in this order.
inline constexpr std::array<std::string_view, 9> kSchemeLoadColumns = {
    "otoplz", "otopln", "ventil", "gvop", "gvoo", "gvpr", "gvsm", "gvps", "gvpw"};
// The first scheme code (in code order) whose layout has an entry exactly for
// the non-zero loads, passes the a14 test (when otoplz is set: mode 0 wants a14
// set, 1 wants it clear, other modes accept both) and the rez test (unless all
// six hot-water loads are 0); empty when none.
std::string findSchemeForLoads(const std::array<double, 9>& loads, double rez, int a14Mode);

// Names of a calculation scheme's trunk line and distribution network in the
// scheme database; empty when the query finds nothing or cannot run.
std::string getTrunkLineName(std::string_view kodRs);
std::string getDistributionNetworkName(std::string_view kodRs);

// Opens a reference database for reading; false when it is not there or does not open.
bool openForReading(dao::Database& db, const std::string& path);
// Calls `row` for each row of a table, at most `limit` rows when one is given;
// a table that is missing or cannot be read contributes what it gave.
template <typename Row> void forEachRow(dao::Database& db, std::string_view table, Row row, long limit = -1) {
    try {
        dao::Recordset rs(db);
        rs.open(table, dao::RecordsetType::Snapshot);
        for (long n = 0; !rs.isEOF() && n != limit; rs.moveNext(), ++n)
            row(rs);
    } catch (const dao::DaoException&) {
    }
}

// The standard heat-substation schemes read from "Вспомогат.mdb".
const model::CConsumerSchemeData& consumerSchemeData();

} // namespace pelta::dialogs
