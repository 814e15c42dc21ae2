#pragma once
// The numbers of the unit dialog, the result page and the load summary: unit
// factors of "Единицы.mdb" and the conversion between two units of one
// quantity, the rows of a calculation-result record with their captions and
// the user's units, and the design loads of a scheme's consumers.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::dialogs {

// A factor not above this (negative, zero or not finite) converts nothing.
inline constexpr double kUnitFactorGuard = 1e-14;
bool usableUnitFactor(double factor);
// `value` given in the unit of factor `from` in the unit of factor `to`:
// value × from / to; nothing when `to` is not usable.
std::optional<double> convertUnitValue(double value, double from, double to);

// A value stored in one unit of a quantity shown in the user's unit of it.
struct UserUnitConversion {
    std::string unit; // the user's
    double storedFactor = 1;
    double userFactor = 1;
    // Both factors are usable, so convertUnitValue always gives a number.
    double toUser(double stored) const { return *convertUnitValue(stored, storedFactor, userFactor); }
    double toStored(double user) const { return *convertUnitValue(user, userFactor, storedFactor); }
};

// The user's unit text per quantity and the factor of each (quantity, unit) of
// "Единицы.mdb"; empty when it does not open.
struct UnitTables {
    std::map<std::string, std::string> userUnit;
    std::map<std::pair<std::string, std::string>, double> factor;

    explicit UnitTables(const std::string& path);
    std::optional<double> factorOf(const std::string& quantity, const std::string& unit) const;
    // Nothing when the quantity has no user unit or either factor is unusable.
    std::optional<UserUnitConversion> userConversion(const std::string& quantity,
                                                     const std::string& storedUnit) const;
};

// The units of one quantity ("Единицы_Измерения") in table order, and which
// of them the user chose ("ЕдиницыПользователя"): -1 when none.
struct UnitEntry {
    std::string razmer;
    double factor = 0;
};
struct UnitChoices {
    std::vector<UnitEntry> units;
    int userIndex = -1;
};
// Empty lists when the quantity has no user unit or no units; never throws.
UnitChoices readUnitChoices(dao::Database& units, std::string_view quantity);

// One row of a result page: the result column's position (1 at the second
// column of the table), its caption, the values of the two records and the unit.
struct ResultRow {
    int position = 0;
    std::string caption;
    std::string first;
    std::string second;
    std::string unit;
};
struct ResultPageData {
    std::vector<ResultRow> rows;
    int resultColumns = 0; // columns of the result table
    bool twoRecords = false;
    std::string title;
};
// Where the result page finds the help and the units.
struct ResultHelpFiles {
    std::string helpDatabase;  // "Help_Основная.mdb"
    std::string unitsDatabase; // "Единицы.mdb"
};
// The rows of records `firstKey` and `secondKey` (-1 for none; a first key of
// -1 takes the second) of `table`, the records found by their first column.
// Columns empty in both records and kod_p, uzel_p, pr_p are left out. A
// value whose help row names a quantity with a user unit, both units in the
// unit table, is shown converted into the user's unit; otherwise as stored
// with the stored unit. A table that does not open gives no rows.
ResultPageData readResultPage(dao::Database& results, std::string_view table, std::string_view helpBase,
                              int firstKey, int secondKey, const ResultHelpFiles& files);
// The long help and topic of result column `column` (its name by default).
void readResultRowHelp(const ResultHelpFiles& files, std::string_view helpBase, const std::string& column,
                       std::string& help, std::string& topic);

// Design loads of the scheme's real and generalised consumers whose sost is
// not "*": heating, ventilation, closed hot water, open hot water from the
// supply and from the return. A table that does not open adds nothing.
enum LoadGroup : int { HeatingLoad, VentilationLoad, ClosedHotWaterLoad, OpenSupplyLoad, OpenReturnLoad };
std::array<double, 5> consumerLoadSums(const std::string& schemePath);

} // namespace pelta::dialogs
