/*
 * Holds the parameter tables of the two range dialogs, stores limits and colours as text in the
 * profile, and picks the colour for a value. The dialog kind selects the table, the number of
 * groups and the profile sections, so loading and saving must be given the same kind. Loading goes
 * through parseRanges and falls back to defaultRanges when the stored text does not parse. Colours
 * are 0xRRGGBB in memory and have red and blue swapped in the stored text.
 */
#include "app/shell/colorranges.h"

#include <cmath>
#include <string_view>

#include "dbaccess/numberutils.h"
#include "platform/profile/profile.h"
#include "platform/text/numtext.h"
#include "results/tablehelp.h"

namespace pelta::app {

namespace {

// The first entry has a second role: defaultRanges takes its limits for a field name that is not
// in the table, so a change of order changes that fallback.
constexpr RangeParameter kPipeParameters[] = {{"a18", 6.0, 15.0},  {"a17", 0.01, 2.0},   {"a14", 0.1, 1.0},
                                              {"a7", 10.0, 100.0}, {"a8", 200.0, 400.0}, {"a9", 0.1, 10.0},
                                              {"a10", 0.5, 2.0},   {"t1", 0.0, 70.0},    {"a13", 0.0, 10.0},
                                              {"a20", 0.0, 360.0}, {"tzam", 0.0, 24.0}};

constexpr RangeParameter kConsumerParameters[] = {{"Qotz", 0.0, 1.0},
                                                  {"Qotn", 0.0, 1.0},
                                                  {"dop12", 0.0, 1.0},
                                                  {"dop13", 0.0, 1.0},
                                                  {"dop17", 0.0, 0.5},
                                                  {"dop18", 0.0, 0.5},
                                                  {"dop19", 0.0, 0.5},
                                                  {"dop20", 0.0, 0.2},
                                                  {"Qsum_z", 0.0, 1.5},
                                                  {"Qfact", 0.0, 1.5},
                                                  {"Q_obesp_min", 0.0, 95.0},
                                                  {"Q_obesp_otopl_min", 0.0, 95.0},
                                                  {"Q_obesp_gvs_min", 0.0, 95.0}};

} // namespace

// The spans point at constant tables that last as long as the program, so callers may keep them.
std::span<const RangeParameter> rangeParameters(RangeDialogKind kind) {
    if (kind == RangeDialogKind::Pipes)
        return kPipeParameters;
    return kConsumerParameters;
}

// The count also fixes how many numbers the stored text must hold: two groups of three pairs for
// pipes, one group for consumers. Changing it makes shorter stored texts fail to parse.
int rangeGroupCount(RangeDialogKind kind) {
    return kind == RangeDialogKind::Pipes ? 2 : 1;
}

const char* rangeSection(RangeDialogKind kind) {
    return kind == RangeDialogKind::Pipes ? "ColorAn" : "ColorAn1";
}

const char* rangeNameSection(RangeDialogKind kind) {
    return kind == RangeDialogKind::Pipes ? "ColorAnFN" : "ColorAnFN1";
}

// For pipes, "a17" gives the limits 0.01, 2 and 0 in both groups; an unknown name gives 6, 15 and
// 0 from the first entry. The colours are those RangeGroup starts with.
RangeGroups defaultRanges(RangeDialogKind kind, const std::string& field) {
    const std::span<const RangeParameter> parameters = rangeParameters(kind);
    RangeParameter chosen = parameters.front();
    for (const RangeParameter& parameter : parameters)
        if (field == parameter.field)
            chosen = parameter;
    RangeGroup group;
    group.limits = {chosen.first, chosen.second, 0.0};
    return RangeGroups(static_cast<std::size_t>(rangeGroupCount(kind)), group);
}

// Limit and colour alternate, group after group, in the order parseRanges reads them. The default
// group of "Qotz" becomes "0.000000 255 1.000000 65280 0.000000 16711680 ", where red 0xFF0000 is
// stored as 255. Limits keep six decimals, so finer digits are lost on saving.
std::string formatRanges(const RangeGroups& groups) {
    std::string text;
    for (const RangeGroup& group : groups)
        for (int i = 0; i < 3; ++i)
            text += text::formatC("%f %d ", group.limits[i],
                                  static_cast<int>(dbaccess::swapRedBlue(group.colours[i])));
    return text;
}

bool parseRanges(const std::string& text, int groupCount, RangeGroups& groups) {
    std::string_view rest = text;
    // The numbers go into a local copy first, so a failure halfway leaves the caller's groups
    // untouched.
    RangeGroups read(static_cast<std::size_t>(groupCount));
    for (RangeGroup& group : read)
        for (int i = 0; i < 3; ++i) {
            std::size_t used = 0;
            const double limit = text::parseDouble(rest, &used);
            // A count of zero used characters means that no number stands here, which is also how
            // a text that ends too early is noticed.
            if (used == 0 || !std::isfinite(limit))
                return false;
            // The used part is cut off so that the colour is read right behind its limit.
            rest.remove_prefix(used);
            const long colour = text::parseLong(rest, &used);
            if (used == 0)
                return false;
            rest.remove_prefix(used);
            group.limits[i] = limit;
            // Swapping red and blue twice restores the colour, so the same function serves for
            // reading and writing.
            group.colours[i] = dbaccess::swapRedBlue(static_cast<std::uint32_t>(colour));
        }
    // Reached once every pair has been read; text left over behind the last pair is not looked at.
    groups = std::move(read);
    return true;
}

RangeGroups loadRanges(const profile::Profile& profile, RangeDialogKind kind, const std::string& field) {
    RangeGroups groups;
    // A text with too few pairs is dropped as a whole: limits and colours are not mixed from
    // stored and default ones.
    if (parseRanges(profile.getString(rangeSection(kind), field, ""), rangeGroupCount(kind), groups))
        return groups;
    return defaultRanges(kind, field);
}

void saveRanges(profile::Profile& profile, RangeDialogKind kind, const std::string& field,
                const RangeGroups& groups) {
    // Without a field name there is no key to store ranges under, yet the name entry below is
    // still written, so the empty choice is what lastRangeField reads back.
    if (!field.empty())
        profile.writeString(rangeSection(kind), field, formatRanges(groups));
    profile.writeString(rangeNameSection(kind), "fn", field);
}

std::string lastRangeField(const profile::Profile& profile, RangeDialogKind kind) {
    return profile.getString(rangeNameSection(kind), "fn", "");
}

// A value equal to a limit belongs to the lower range. With limits 6 and 15, the values 6, 10, 15
// and 15.1 give 1, 2, 2 and 3. A NaN fails both comparisons and gives 3.
int rangeColourNumber(double value, double first, double second) {
    if (value <= first)
        return 1;
    return value <= second ? 2 : 3;
}

std::uint32_t rangeColour(const RangeGroup& group, double value) {
    // The range number starts at 1 and the colour array at 0, hence the subtraction. The third
    // limit takes no part in the choice.
    return group.colours[rangeColourNumber(value, group.limits[0], group.limits[1]) - 1];
}

std::vector<RangeCaption> rangeCaptions(const std::string& helpDatabase, const std::string& resultTable,
                                        RangeDialogKind kind) {
    std::vector<std::string> fields;
    for (const RangeParameter& parameter : rangeParameters(kind))
        fields.emplace_back(parameter.field);
    // The answers are matched to the fields by position, so the loop below relies on one entry per
    // field in the same order.
    const std::vector<results::RecordCaption> found =
        results::recordCaptions(helpDatabase, resultTable, fields);
    std::vector<RangeCaption> captions;
    // The captions keep the order of the parameter table, so a row chosen in the combo is also an
    // index into rangeParameters of the same kind.
    for (std::size_t i = 0; i < fields.size(); ++i)
        // An empty Help keeps the field name.
        captions.push_back({found[i].caption.empty() ? fields[i] : found[i].caption, found[i].unit});
    return captions;
}

} // namespace pelta::app
