#pragma once
// The switch sets of the four programs, as the table layer's tests exercise
// them. The programs build and install their own policies; these mirror them.

#include "dbaccess/buildpolicy.h"

namespace pelta::dbaccess::testing {

inline BuildPolicy windowedPolicy() {
    return BuildPolicy{.programName = "pelta"};
}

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

inline BuildPolicy enginePolicy() {
    return BuildPolicy{.programName = "trelk",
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
                       .dateTextStyle = DateTextStyle::DayMonthShortYearDotted,
                       .parsesDates = false,
                       .trimRightReturnsIndex = false,
                       .readLineReturnsLastChar = true};
}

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
