#pragma once
// The colour ranges of the regime analysis: one result parameter, limits and
// three colours per pipe group (supply and return, or one group), kept in the
// profile per parameter; and the classification of a value against them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelta::profile {
class Profile;
}

namespace pelta::app {

// A parameter of the range dialogs: result field and default limits.
struct RangeParameter {
    const char* field;
    double first;
    double second;
};

// Which dialog: two groups over pipe-section results, or one over consumers.
enum class RangeDialogKind { Pipes, Consumers };

std::span<const RangeParameter> rangeParameters(RangeDialogKind kind);
int rangeGroupCount(RangeDialogKind kind);
// Profile sections: "ColorAn"/"ColorAn1" for the values, "ColorAnFN"/"ColorAnFN1" for the name.
const char* rangeSection(RangeDialogKind kind);
const char* rangeNameSection(RangeDialogKind kind);

// Limits 1..3 and their colours (0xRRGGBB) of one group.
struct RangeGroup {
    std::array<double, 3> limits{};
    std::array<std::uint32_t, 3> colours{0xFF0000, 0x00FF00, 0x0000FF};
    bool operator==(const RangeGroup&) const = default;
};
using RangeGroups = std::vector<RangeGroup>;

// Red, green, blue, the parameter's first and second limits (parameter 0 for
// a name not in the table), third limit 0, in every group.
RangeGroups defaultRanges(RangeDialogKind kind, const std::string& field);
// "%f %d " per limit and colour, colours stored as 0x00BBGGRR.
std::string formatRanges(const RangeGroups& groups);
// All 6 (or 3) pairs, or nothing: false for fewer numbers, text or non-finite values.
bool parseRanges(const std::string& text, int groupCount, RangeGroups& groups);
// The stored ranges of `field`, or its defaults.
RangeGroups loadRanges(const profile::Profile& profile, RangeDialogKind kind, const std::string& field);
// The ranges of `field` and the name chosen last ("fn").
void saveRanges(profile::Profile& profile, RangeDialogKind kind, const std::string& field,
                const RangeGroups& groups);
std::string lastRangeField(const profile::Profile& profile, RangeDialogKind kind);

// 1 up to the first limit, 2 above it up to the second, 3 above the second.
int rangeColourNumber(double value, double first, double second);
// The colour of `value` in `group` (0xRRGGBB).
std::uint32_t rangeColour(const RangeGroup& group, double value);

// A parameter's combo line: its help caption and stored unit from the help
// table "Help_<resultTable>" of `helpDatabase` (the field name and no unit
// when the database, the table or the row is missing).
struct RangeCaption {
    std::string caption;
    std::string unit;
    std::string text() const { return unit.empty() ? caption : caption + ", " + unit; }
};
std::vector<RangeCaption> rangeCaptions(const std::string& helpDatabase, const std::string& resultTable,
                                        RangeDialogKind kind);

} // namespace pelta::app
