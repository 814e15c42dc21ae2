#pragma once
// The behaviour switches of the table layer where the programs that share it
// differ. The layer knows no program by name: each program builds its policy
// and installs it once at start-up. A default policy is the full behaviour of
// the windowed program (prompts, edit stamps, the full column list).

#include <string_view>

namespace pelta::dbaccess {

// How a date value reads as text.
enum class DateTextStyle {
    DayMonthYearDotted,      // "17.08.2015"
    DayMonthShortYearDotted, // "17.08.15"
    DayMonthShortYearSpaced, // "17 08 15"
};

struct BuildPolicy {
    // Title of the layer's message boxes: the program's name.
    std::string_view programName;

    // Opening a database -----------------------------------------------------
    // The session's password is kept under the database's profile section
    // (true) or under its path without extension (false).
    bool passwordKeyIsProfileSection = true;
    // Error 3031: ask the user and retry (true) or forget the password and fail.
    bool promptsForPassword = true;
    // Open failures other than 3031 and a locked file are shown in a message box.
    bool showsOpenErrors = false;
    // Database names relative to the program folder are accepted.
    bool opensByProgramFileName = false;

    // Reading and writing ----------------------------------------------------
    // A Memo column reads as "<MEMO>" through GetFieldText.
    bool memoAsPlaceholder = false;
    // A Memo column reads as "MEMO" through GetFieldString.
    bool memoAsMarkerInFieldString = false;
    // Update writes the operator and date_archives columns.
    bool stampsEdits = true;
    // All well-known columns (true) or the reduced list.
    bool bindsFullColumnList = true;
    // Primary index at binding: looked for at all, and made the current index.
    bool looksForPrimaryIndex = true;
    bool makesPrimaryIndexCurrent = true;
    // FindByKey: present at all; by "nomer" instead of the key column; errors shown.
    bool hasFindByKey = true;
    bool findsByNomer = false;
    bool findErrorsShown = false;
    // OpenRecordset(text, read-only, show errors) shows errors at all.
    bool recordsetErrorsMayShow = true;
    // OpenRecordset(text, type) hands the text to the database as it is.
    bool passesRecordsetTextThrough = false;
    // SetFieldDouble writes "%g" (true) or the shortest text that reads back to the same double.
    bool writesDoublesShortest = false;
    // Text written for dates, and whether text converts into Date and Bool values.
    DateTextStyle dateTextStyle = DateTextStyle::DayMonthYearDotted;
    bool parsesDates = true;
    bool parsesBools = false;

    // Shared utilities -------------------------------------------------------
    // trimRight returns the index of the last kept character (else 0).
    bool trimRightReturnsIndex = true;
    // readLine returns the last character read (else the count kept).
    bool readLineReturnsLastChar = false;
    // The font reader keeps the caller's values when the section has no face name.
    bool fontReaderKeepsValues = false;
};

// The policy the running program installed; a default policy until then.
BuildPolicy programPolicy();
// Installs the program's policy (at start-up, before any table is opened).
void installProgramPolicy(const BuildPolicy& policy);

} // namespace pelta::dbaccess
