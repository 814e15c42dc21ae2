#pragma once
// The comparison of a solved fragment with the measured values of the scheme:
// the telemetry values of the run's moment are imported from the table Tag
// into "Объекты с измеряемыми параметрами", every measured object gets a row
// in RASPAR_OUT with its calculated values, its measured values and the
// deviations between them, and the rows go on into the operations-analysis
// database "База анализа работы.mdb" in the user's data folder.

#include "engine/driver/fieldaccess.h"

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

class CHeatNetwork;
class CharacteristicLookups;
class RunContext;

inline constexpr const char* kAnalysisBaseFileName = "База анализа работы.mdb";
inline constexpr const char* kMeasuredObjectTable = "Объекты с измеряемыми параметрами";

// The solution of the fragment just solved.
struct MeasuredFragmentSolution {
    std::span<const double> unknowns;     // heads (m) by headIndex, flows (t/h) by flowIndex
    std::span<const double> temperatures; // °C by headIndex
};

// The folder of the analysis database: trelk's user data folder.
std::filesystem::path defaultAnalysisFolder();

// The moment as the system shows it: "2011-01-05 3:00:00" (local time, hour
// without a leading zero); empty when local time cannot represent it.
std::string formatTimeText(CalendarTime moment);

// Tag name (compared byte by byte) to value, from the Tag rows of the moment;
// a later row replaces an earlier one, a value that is not a number counts as
// 0 with one line on the run's console. Empty without a Tag table.
std::map<std::string, double> readTagValues(RunContext& run, CalendarTime moment);

// What the tag import found for the moment.
enum class TagImportResult {
    Imported, // the moment has tag values
    NoTable,  // the scheme has no table Tag
    NoValues, // no Tag row carries the moment
};

// Fills the value column before every named tag column of the measured
// objects: Null, then the tag's value when the moment has one. One
// transaction; a failure leaves the table as it was and gives a line.
TagImportResult importTagValues(RunContext& run, CalendarTime moment);

// Whether the comparison imports the tag values itself; a caller that calls
// it for every fragment of a run imports once ahead.
enum class TagImport { Run, Done };

// Whether the scheme lists any measured object.
bool hasMeasuredObjects(dao::Database& scheme);

// After a solved fragment: the tag import (with option -time, unless `tags`
// says it was done), one RASPAR_OUT row per measured object, then the copy
// into the analysis database in `analysisFolder` (created only when there
// are measured objects). False when RASPAR_OUT cannot be written (the
// analysis database is not touched then).
bool writeMeasuredComparison(RunContext& run, CHeatNetwork& network, const CharacteristicLookups& lookups,
                             const MeasuredFragmentSolution& solution, double outdoorTemperature,
                             const std::filesystem::path& analysisFolder, TagImport tags = TagImport::Run);
// The same with the analysis database in defaultAnalysisFolder().
bool writeMeasuredComparison(RunContext& run, CHeatNetwork& network, const CharacteristicLookups& lookups,
                             const MeasuredFragmentSolution& solution, double outdoorTemperature);

// The copy of RASPAR_OUT and the pump units into the analysis database of
// `analysisFolder`, created with its tables when missing. A folder or file
// that cannot be written gives one line on the run's console.
void writeAnalysisBase(RunContext& run, double outdoorTemperature,
                       const std::filesystem::path& analysisFolder);

} // namespace pelta::engine
