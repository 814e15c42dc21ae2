#pragma once
// The totals of the loaded network that the scheme view reports: the volume
// and the insulation heat losses from UT_OUT, the pipe length from the pipe
// section table, the lengths by nominal diameter (and laying kind), and the
// heat consumption of the consumers from PT_OUT; each for the whole system and
// for the selected fragment. Nothing here shows a window: the view formats
// the messages and lists these functions give.
//
// A table that does not open gives zero totals; a table without the column
// a total needs gives no total at all (std::nullopt), with one line naming it
// in `problem` for the protocol.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelta::dbaccess {
class CDbFile;
}
namespace pelta::model {
class CNetworkGraph;
}

namespace pelta::reports {

// A total over the system and over the selected part of it.
struct FragmentTotal {
    double system = 0.0;
    double fragment = 0.0;
};

// The UT_OUT column a result total adds up: a9 (volume, closed pipes left
// out) or tpot (insulation losses, every pipe).
enum class ResultTotal { Volume, HeatLosses };

// Adds the UT_OUT values of the supply and return pipes of every pipe-section
// link of `graph` (each link once, from its first end).
std::optional<FragmentTotal> resultTotal(dbaccess::CDbFile& scheme, const model::CNetworkGraph& graph,
                                         ResultTotal which, std::string* problem = nullptr);

// The length of the top-level pipe sections: dlina times the number of pipes
// of the link the row joins (2 for a common row of a link with both a supply
// and a return row, 1 for a row of one pipe);
// rows whose link is not in `graph` count nowhere.
std::optional<FragmentTotal> pipeLengthTotal(dbaccess::CDbFile& scheme, model::CNetworkGraph& graph,
                                             std::string* problem = nullptr);

// The message box text of a total: `heading` ("Объем сети, м3", ...), the
// system line, and the fragment line when the fragment total is not 0.
std::string totalMessage(const std::string& heading, const FragmentTotal& total);
inline constexpr const char* kVolumeHeading = "Объем сети, м3";
inline constexpr const char* kLengthHeading = "Длина теплопроводов, м";
inline constexpr const char* kLossHeading = "Тепловые потери, Гкал/ч";

// Lengths by nominal diameter over the whole pipe-section table (a row of
// diameter 1000 and length 1 left out; a row whose pr1 is blank counts twice).
// With `byLaying` each diameter also keeps its length per laying letter.
struct DiameterLengths {
    FragmentTotal length;
    bool selectedSeen = false;              // a selected link added to it
    std::map<std::string, double> byLaying; // first letter of name_typ → length
};
using DiameterTable = std::map<double, DiameterLengths>;
std::optional<DiameterTable> lengthsByDiameter(dbaccess::CDbFile& scheme, model::CNetworkGraph& graph,
                                               bool byLaying, std::string* problem = nullptr);
// The list lines of the two diameter reports: "%5lg \t\t%6lg" (with
// "\t\t%6lg" of the selected length when there is one) and the "Всего" line;
// by laying, one column per letter "Н", "Б", "К", "П".
std::vector<std::string> diameterLines(const DiameterTable& table);
std::vector<std::string> diameterLayingLines(const DiameterTable& table);

// The consumption totals (23 values, see consumptionRows for the ones shown).
using ConsumptionTotals = std::array<double, 23>;
enum class ConsumerKind { All, Closed, Open };
struct ConsumptionReport {
    ConsumptionTotals all{};
    ConsumptionTotals selected{};
};
// Adds the PT_OUT rows of the consumers of `kind` (closed: a12 + a13 = 0;
// open: a12 + a13 > 0); the selected totals take a consumer whose node has a
// selected link. Empty totals when PT_OUT does not open or has no rows.
ConsumptionReport consumptionTotals(dbaccess::CDbFile& scheme, model::CNetworkGraph& graph,
                                    ConsumerKind kind);

// A row of the totals dialog: its text and the totals index it shows.
struct ConsumptionRow {
    const char* text;
    int index;
};
const std::array<ConsumptionRow, 14>& consumptionRows();
// The dialog caption of a kind.
const char* consumptionCaption(ConsumerKind kind);

} // namespace pelta::reports
