#pragma once
// The commands that set one attribute of every object of the selected
// fragment: the technician, the district chief, the owner organisation, pipe
// data, consumer reference codes and the label switch. Each asks for its value
// (a choice from a reference table or a typed text), asks for confirmation and
// writes the value into the selected rows of its tables in one write of the
// model: a value any row refuses leaves every table as it was.
//
// Failures go to the user through the prompter (a list that does not read, a
// value that is no date or no whole number); nothing is written then.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/schememodel.h"

namespace pelta::prompt {
class Prompter;
}

namespace pelta::app {

namespace fragmentcommand {
inline constexpr int technicians = 15248;
inline constexpr int districtChiefs = 15381;
inline constexpr int organisations = 15249;
inline constexpr int relayingDate = 15286;
inline constexpr int workingHours = 15285;
inline constexpr int heatTestFactor = 15287;
inline constexpr int variationCodes = 15280;
inline constexpr int temperatureCodes = 15279;
inline constexpr int consumptionCodes = 15278;
inline constexpr int heatingVolume = 15288;
inline constexpr int ventilationVolume = 15289;
inline constexpr int roughness = 15281;
inline constexpr int showLabels = 15383;
inline constexpr int hideLabels = 15384;
inline constexpr int trunkChief = 15411;
} // namespace fragmentcommand

// How a command gets its value.
enum class AttributeSource { Choice, Text, Date, Hours, Labels };

// A reference list: `textColumn` of every row of `table` (of the PS database
// when `psDatabase`); with a `valueColumn` each item carries that integer.
struct ChoiceSource {
    std::string_view table;
    std::string_view textColumn;
    std::string_view valueColumn; // empty: the text is the value
    bool psDatabase = false;
};

struct FragmentAttributeCommand {
    int id;
    std::string_view menuText;
    AttributeSource source;
    ChoiceSource choice;      // Choice only
    std::string_view caption; // typed values
    std::string_view prompt;  // typed values
    std::string_view column;  // written field
    std::vector<model::SelectedRowsTable> tables;
    std::string_view question;   // %s: the value as chosen or typed
    std::string_view labelValue; // Labels: "+" or "-"
    std::string_view icon = {};  // the command's picture
};

// The fifteen commands, in menu order.
const std::vector<FragmentAttributeCommand>& fragmentAttributeCommands();
// The command of `id`; null for any other id.
const FragmentAttributeCommand* findFragmentAttributeCommand(int id);

// A typed date "d.m.y" (points or blanks between three whole numbers) as a
// calendar date with a year from 100 to 9999; nothing for anything else
// ("2007", "31.2.2007", "1.13.2007").
struct TypedDate {
    int day = 0, month = 0, year = 0;
    bool operator==(const TypedDate&) const = default;
};
std::optional<TypedDate> parseTypedDate(const std::string& text);
// Today as the date prompt presets it: "d.mm.yyyy".
std::string formatTypedDate(const TypedDate& date);

// Working hours as a whole number; nothing for any other text or a number
// beyond a 32-bit integer.
std::optional<long> parseWorkingHours(const std::string& text);

// The items of a reference list as read: texts and their integers.
struct ChoiceItems {
    std::vector<std::string> texts;
    std::vector<long long> values;
};
// Reads a list; false with the reason in `error` when the table does not open.
bool readChoiceItems(dao::Database& database, const ChoiceSource& source, ChoiceItems& items,
                     std::string& error);

// What a run of a command did.
enum class FragmentCommandOutcome { Cancelled, Refused, Written };

// Asks for the value, confirms and writes through `model`'s bulk writer.
// `today` presets the date prompt; `psDatabasePath` is the PS database of the
// trunk-chief list.
FragmentCommandOutcome runFragmentAttributeCommand(const FragmentAttributeCommand& command,
                                                   model::CSchemeModel& model, prompt::Prompter& prompter,
                                                   const TypedDate& today, const std::string& psDatabasePath);

} // namespace pelta::app
