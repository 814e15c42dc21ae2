#pragma once
// How the table layer behaves in trelk; the program installs it at start-up.
// Kept in a header of its own so the table layer's tests exercise the very
// switches trelk runs with.

#include "dbaccess/buildpolicy.h"

namespace pelta::engine {

// No prompts and no message boxes, the session's password under the path
// without extension, the reduced column list, finds by "nomer", doubles
// written with "%g", dates as "17.08.15".
inline dbaccess::BuildPolicy trelkTablePolicy() {
    return {.programName = "trelk",
            .passwordKeyIsProfileSection = false,
            .promptsForPassword = false,
            .opensByProgramFileName = true,
            .memoAsPlaceholder = true,
            .stampsEdits = false,
            .bindsFullColumnList = false,
            .makesPrimaryIndexCurrent = false,
            .findsByNomer = true,
            .recordsetErrorsMayShow = false,
            .writesDoublesShortest = true,
            .dateTextStyle = dbaccess::DateTextStyle::DayMonthShortYearDotted,
            .parsesDates = false,
            .trimRightReturnsIndex = false,
            .readLineReturnsLastChar = true};
}

} // namespace pelta::engine
