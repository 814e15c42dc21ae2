#pragma once
// Which deliverable the table layer is running in. The four programs share one
// compiled library; the few points where their behaviour differs are read from
// a BuildPolicy instead of being compiled four times.

#include <string_view>

namespace pelta::dbaccess {

enum class Build { Pelta, Strova, Trelk, Pelta3cnv };

// The behaviour switches of one build, derived from its Build value.
class BuildPolicy {
public:
    constexpr explicit BuildPolicy(Build build = Build::Pelta) : build_(build) {}

    constexpr Build build() const { return build_; }
    constexpr bool isPelta() const { return build_ == Build::Pelta; }

    // The password comes from the caller (pelta) or from the per-database
    // "Password" entry kept for the session (the others).
    constexpr bool passwordFromCaller() const { return isPelta(); }
    // Error 3031: ask the user and retry (pelta) or forget the password and fail.
    constexpr bool promptsForPassword() const { return isPelta(); }
    // Open failures other than 3031 and a locked file are shown in a message box.
    constexpr bool showsOpenErrors() const { return build_ == Build::Strova || build_ == Build::Pelta3cnv; }
    // A Memo column reads as "<MEMO>" through GetFieldText.
    constexpr bool memoAsPlaceholder() const { return !isPelta(); }
    // Update writes the operator and date_archives columns.
    constexpr bool stampsEdits() const { return isPelta(); }
    // All well-known columns (pelta) or the reduced list.
    constexpr bool bindsFullColumnList() const { return isPelta(); }
    // Primary index at binding: looked for at all, and made the current index.
    constexpr bool looksForPrimaryIndex() const { return build_ != Build::Pelta3cnv; }
    constexpr bool makesPrimaryIndexCurrent() const {
        return build_ == Build::Pelta || build_ == Build::Strova;
    }
    // FindByKey: by key column (pelta, Strova), by "nomer" (trelk), absent (pelta3cnv).
    constexpr bool findsByNomer() const { return build_ == Build::Trelk; }
    constexpr bool hasFindByKey() const { return build_ != Build::Pelta3cnv; }
    constexpr bool findErrorsShown() const { return build_ == Build::Strova; }
    // OpenRecordset(text, read-only, show errors) shows errors at all.
    constexpr bool recordsetErrorsMayShow() const { return build_ != Build::Trelk; }
    // The child constructor shares a parent cursor (pelta) or a caller's database.
    constexpr bool childOfCursor() const { return isPelta(); }
    // Database names relative to the program folder are accepted.
    constexpr bool opensByProgramFileName() const { return !isPelta(); }
    constexpr bool hasOpenDbf() const { return build_ == Build::Strova || build_ == Build::Pelta3cnv; }
    // GetFieldInt scans "%ld" in pelta and "%d" elsewhere; the same on this
    // platform (both are 32-bit in the original), kept for the record.
    // Text written for dates, and whether text converts into Date and Bool values.
    constexpr std::string_view dateFormat() const {
        switch (build_) {
        case Build::Pelta:
            return "%d.%m.%Y";
        case Build::Trelk:
            return "%d.%m.%y";
        default:
            return "%d %m %y";
        }
    }
    constexpr bool parsesDates() const { return build_ == Build::Pelta || build_ == Build::Strova; }
    constexpr bool parsesBools() const { return build_ == Build::Strova; }
    // Shared utilities: trimRight returns 0, readLine returns the last character read.
    constexpr bool trimRightReturnsIndex() const { return isPelta(); }
    constexpr bool readLineReturnsLastChar() const {
        return build_ == Build::Trelk || build_ == Build::Pelta3cnv;
    }
    // The font reader keeps the caller's values when the section has no face name.
    constexpr bool fontReaderKeepsValues() const { return build_ == Build::Strova; }
    // Name of the program's profile.
    constexpr std::string_view programName() const {
        switch (build_) {
        case Build::Pelta:
            return "pelta";
        case Build::Strova:
            return "Strova";
        case Build::Trelk:
            return "trelk";
        default:
            return "pelta3cnv";
        }
    }

private:
    Build build_;
};

// The build of the running program; each program sets it once at start-up.
// Defaults to pelta.
BuildPolicy processBuild();
void setProcessBuild(Build build);

} // namespace pelta::dbaccess
