#pragma once
// Heat-loss runs of trelk (-poteri) for one heat source: the normative run on
// a private copy of the working database into which the additional schemes
// are merged, and the actual run on the working database itself. Both remove
// the result tables of an earlier heat-loss run first and build the engine's
// argument vector; the protocol bar runs it.

#include "app/runs/childrun.h"
#include "platform/fs/tempfolder.h"

#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::app {

// Run kinds the scheme view keeps for the export after the run.
enum class HeatLossRunKind : int { Normative = 256, Actual = 257 };

enum class LossSeason : int { Heating = 0, Summer = 1 }; // "Отопительный", "Летний"
enum class LossPeriod { Season, Month };                 // "Сезон", "Месяц"

// A normative run that cannot be prepared; the text says why.
class HeatLossError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Result tables of an earlier heat-loss run, removed in this order.
const std::vector<std::string>& heatLossResultTables();
// Removes them from `database`, passing over the absent ones; returns the
// tables removed, in the order they were removed.
std::vector<std::string> dropHeatLossTables(dao::Database& database);

// True for the tables the merge of an additional scheme leaves alone: results
// ("_OUT"), internal tables and the per-network tables of climate, schedules
// and organisation.
bool mergeLeavesAlone(std::string_view tableName);

// The heat-source codes of "Источник тепла" in reading order.
std::vector<std::string> readHeatSources(dao::Database& database);

// Appends the rows of another scheme database's tables to `copy`. Every table
// that is merged loses its indexes and gets a "PrimaryKey" on its first field
// when it had any; rows of a table keyed by nomer or nomer_building get new
// keys, other rows keep their first field. Failures are collected as
// "Ошибка 1 :" (field), "Ошибка 2 :" (row) and "Ошибка 3 :" (index) with the
// table and the reason, and the merge goes on. False when the other database
// does not open.
bool appendSchemeTables(dao::Database& copy, const std::string& otherPath, const std::string& otherPassword,
                        std::vector<std::string>& errors);

// The -f argument: the document path, "Pelta1.mdb" for a document without one.
QString documentArgument(const QString& documentPath);

// trelk <copy> -f <document> -poteri <source> -sezon <season>
QStringList normativeLossArguments(const QString& copyPath, const QString& documentPath,
                                   const QString& source, LossSeason season);

// What the actual-loss dialog gives.
struct ActualLossSettings {
    QString source;
    LossPeriod period = LossPeriod::Season;
    LossSeason season = LossSeason::Heating;
    int month = 0; // 0 "Январь" .. 11 "Декабрь"
};

// trelk <database> -f <document> -poteri <source> -fakt (-month <m> | -sezon <s>)
QStringList actualLossArguments(const QString& workingPath, const QString& documentPath,
                                const ActualLossSettings& settings);

// A private copy of the working database in a folder of its own, made through
// the database layer (so the last committed state, whatever the journal) and
// checked to open with the same tables. It lives as long as this object.
class HeatLossCopy {
public:
    // Throws HeatLossError when the copy cannot be made or does not check out.
    HeatLossCopy(const std::string& workingPath, const std::string& password);
    const std::string& path() const { return path_; }

private:
    fs::TempFolder folder_;
    std::string path_;
};

struct NormativeLossInputs {
    std::filesystem::path programFolder;
    std::string workingDatabasePath;
    QString documentPath;
    std::optional<std::string> password; // of the working database (and so of the copy)
    QString source;
    LossSeason season = LossSeason::Heating;
    // Databases of the additional schemes, in the model's order, with their passwords.
    std::vector<std::pair<std::string, std::string>> additionalSchemes;
    // Writes the selection table VYD into the copy (the scheme model's part).
    std::function<void(dao::Database& copy)> writeSelection;
};

struct NormativeLossRun {
    std::unique_ptr<HeatLossCopy> copy; // kept until the export has read it
    RunRequest request;
    std::vector<std::string> mergeErrors;
};

// Copies, merges, removes the old results, writes the selection and builds
// the run. Throws HeatLossError: no run on a copy that failed.
NormativeLossRun prepareNormativeLossRun(const NormativeLossInputs& inputs);

// Removes the old results from the open working database and builds the run.
RunRequest prepareActualLossRun(dao::Database& workingDatabase, const std::filesystem::path& programFolder,
                                const QString& documentPath, const std::optional<std::string>& password,
                                const ActualLossSettings& settings);

} // namespace pelta::app
