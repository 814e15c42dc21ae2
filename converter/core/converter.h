#pragma once
// One run of the converter: an old project (and optionally its scheme file or
// a coordinate text) into a new scheme database made from the template.

#include <filesystem>
#include <ostream>
#include <string>

namespace pelta::converter {

struct ConverterOptions {
    std::string outputBase;              // path of the new database without ".mdb"
    std::string projectPath;             // old project file (*.mag); empty: none
    std::string schemePath;              // "txt", "txt2" or an old scheme file; empty: none
    std::filesystem::path programFolder; // holds "Основная.mdb", "Вспомогат.mdb", "devuzed.hlp"
    std::string databasePassword;        // of the template and so of its copy; empty: none
};

// Exit codes of a run. ExitIncomplete: the database was written, but rows the
// database refused or scheme elements with values out of range are missing
// from it (each is listed); a caller must not take it for a clean run. ExitConversionFailed and ExitUsage
// write nothing.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitFrameworkFailed = 1,
    ExitConversionFailed = 2,
    ExitIncomplete = 3,
    ExitUsage = 4,
};

// The program's name for its private run folders.
inline constexpr const char* ConverterProgramName = "pelta3cnv";

// Converts one project and prints its progress and any error to `out`.
// The database appears under its final name only when the conversion wrote
// it; the caller's files are only read, in place; temporary files live in a
// private run folder beside the output and are removed. Returns an ExitCode.
int runConverter(const ConverterOptions& options, std::ostream& out);

} // namespace pelta::converter
