#pragma once
// The caption files of the help databases (data/help/*.csv): caption, help
// text, stored unit and quantity of a field. The help databases and the
// schema catalogue are both made from them.

#include <map>
#include <string>

namespace pelta::dbbuild {

// Caption and units of one field for its help row.
struct FieldHelp {
    std::string caption;    // Russu and Name
    std::string help;       // Help
    std::string storedUnit; // Stand_Razmer (also Razm)
    std::string quantity;   // Velichina
};
// Keyed by table name + '\n' + field name.
using HelpCaptions = std::map<std::string, FieldHelp>;

// Reads a caption file: CSV with "# table:"/"# source:" lines naming nothing in
// particular and the header table,field,caption,help,unit,quantity. Throws
// SourceError naming the file and line of a bad row.
HelpCaptions readHelpCaptions(const std::string& path);

} // namespace pelta::dbbuild
