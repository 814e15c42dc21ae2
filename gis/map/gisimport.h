#pragma once
// A city's heat network kept as three map layers (chambers "PAV_TEP",
// buildings "Zdaniya", pipes "TR_TEP") turned into a new network database:
// a section per pipe, a node per distinct pipe end, a real consumer where an
// end lies in a building; ends in one chamber or building share its node.

#include <filesystem>
#include <string>
#include <vector>

namespace pelta::gismap {

class CDigitalMap;

// The "#" numbers of the nodes made by imports: the program keeps one for
// its whole run, so a second import goes on where the first stopped.
struct GisImportCounter {
    int next = 1;
};

struct GisImportReport {
    bool written = false; // the new database is at its path
    long sections = 0, nodes = 0, consumers = 0;
    long pipesSkipped = 0; // one point, a "м" kind or no record
    std::string error;     // why nothing was written
};

// "Street number" of a building: the street cut to 20 characters less the
// number's, a blank, the number; empty without a street.
std::string gisBuildingAddress(const std::string& street, const std::string& number);

// Writes the network of the loaded map's layers into a new database at
// `path`, made from the template "Основная.mdb" of `programFolder`; an
// existing file there is replaced only when the whole import worked.
GisImportReport importGisText(CDigitalMap& map, const std::filesystem::path& path,
                              const std::filesystem::path& programFolder, GisImportCounter& counter);

} // namespace pelta::gismap
