#pragma once
// The caption files of the help databases (data/help/*.csv): caption, help
// text, stored unit and quantity of a field. The help databases and the
// schema catalogue are both made from them.

#include <map>
#include <string>
#include <vector>

namespace pelta::dbbuild {

// Caption and units of one field for its help row.
struct FieldHelp {
    std::string caption;    // Russu and Name
    std::string help;       // Help
    std::string storedUnit; // Stand_Razmer (also Razm)
    std::string quantity;   // Velichina
    bool derived = false;   // captioned from what the engine writes, not from a stated meaning
};
// Keyed by table name + '\n' + field name.
using HelpCaptions = std::map<std::string, FieldHelp>;

// Reads a caption file: CSV with "# table:"/"# source:" lines naming nothing in
// particular and the header table,field,caption,help,unit,quantity, optionally
// followed by basis (empty, or "derived"). Throws SourceError naming the file
// and line of a bad row.
HelpCaptions readHelpCaptions(const std::string& path);

// Reads several caption files into one map; a field captioned twice is an error.
HelpCaptions readHelpCaptions(const std::vector<std::string>& paths);

// The long help (HelpShiftF1) of a field: its caption, its help line, its
// unit and quantity and where it is stored.
std::string longHelpText(const std::string& table, const std::string& field, const FieldHelp& help);

} // namespace pelta::dbbuild
