#pragma once
// The lists a table's lookup-list file "tabs/<table>.tab" gives its columns,
// with the file's query sources resolved for a table window. The file's SQL
// runs only as one SELECT on a read-only connection (anything else gives no
// rows); "$PS$" names the PS database attached under a fixed name.

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "results/columnrules.h"

namespace pelta::results {

// Where the sources of a window's lookup queries lie.
struct LookupSources {
    std::filesystem::path programFolder;
    std::string mainDatabase;   // MAIN: the window's database
    std::string psDatabase;     // PS
    std::string schemeDatabase; // ORTAN: the owner view's scheme database; empty without an owner
    // MAP: the database of a map layer by its name; empty when there is no such layer.
    std::function<std::string(const std::string& layer)> mapLayerDatabase;
};

// The database path a source names ("MAIN", "PS", "PS2", "MapSprav", "ORTAN", "MAP", or a path);
// "PS2", "MapSprav" and a relative path lie in the program folder, found without regard to case.
std::string resolveLookupSource(const LookupSources& sources, const std::string& source,
                                const std::string& layer);

// A query source that does not open: the build stops with this message.
class LookupSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LookupFileLists {
    std::map<std::string, ValueList> lists; // by column name
    std::vector<std::string> warnings;      // L2 records longer than the cap
};

// The lists of `file`; none when it does not exist. Throws LookupSourceError
// when a query's database does not open.
LookupFileLists readLookupFileLists(const std::filesystem::path& file, const LookupSources& sources);

// The lookup-list file of `table` in the program folder (found without regard to case); empty when none.
std::filesystem::path lookupFileOf(const std::filesystem::path& programFolder, const std::string& table);

} // namespace pelta::results
