/*
 * Builds one BuildPolicy by value for a program kind, so a test can run the same table code under
 * different switches. The literal sets name just the members that matter to them, and a member
 * left out keeps the default BuildPolicy gives it. The engine's set is fetched from the engine
 * itself, so it cannot drift from the real one.
 */
#pragma once
// Switch sets the table layer's tests exercise: trelk's own policy, and sets
// like those of the windowed program, the dialog library and the converter.

#include "dbaccess/buildpolicy.h"
#include "engine/entry/trelkpolicy.h"

namespace pelta::dbaccess::testing {

// Everything but the name is a default, so a changed default in BuildPolicy changes this set
// first.
inline BuildPolicy windowedPolicy() {
    return BuildPolicy{.programName = "pelta"};
}

// Designated initialisers must follow the order in which BuildPolicy declares its members, or this
// does not compile.
inline BuildPolicy dialogLibraryPolicy() {
    return BuildPolicy{.programName = "Strova",
                       .passwordKeyIsProfileSection = false,
                       .promptsForPassword = false,
                       .showsOpenErrors = true,
                       .opensByProgramFileName = true,
                       .memoAsPlaceholder = true,
                       .memoAsMarkerInFieldString = true,
                       .stampsEdits = false,
                       .bindsFullColumnList = false,
                       .findErrorsShown = true,
                       .dateTextStyle = DateTextStyle::DayMonthShortYearSpaced,
                       .parsesBools = true,
                       .trimRightReturnsIndex = false,
                       .fontReaderKeepsValues = true};
}

// trelk's own policy.
inline BuildPolicy enginePolicy() {
    return pelta::engine::trelkTablePolicy();
}

// Close to the dialog library's set, but with primary index lookup, find by key and date parsing
// off. Members set there and not here, such as parsesBools, fall back to their defaults.
inline BuildPolicy converterPolicy() {
    return BuildPolicy{.programName = "pelta3cnv",
                       .passwordKeyIsProfileSection = false,
                       .promptsForPassword = false,
                       .showsOpenErrors = true,
                       .opensByProgramFileName = true,
                       .memoAsPlaceholder = true,
                       .stampsEdits = false,
                       .bindsFullColumnList = false,
                       .looksForPrimaryIndex = false,
                       .makesPrimaryIndexCurrent = false,
                       .hasFindByKey = false,
                       .passesRecordsetTextThrough = true,
                       .dateTextStyle = DateTextStyle::DayMonthShortYearSpaced,
                       .parsesDates = false,
                       .trimRightReturnsIndex = false,
                       .readLineReturnsLastChar = true};
}

} // namespace pelta::dbaccess::testing
