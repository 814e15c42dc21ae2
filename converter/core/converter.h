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

enum ExitCode : int { ExitSuccess = 0, ExitFrameworkFailed = 1, ExitConversionFailed = 2 };

// Converts one project and prints its progress and any error to `out`.
// The database appears under its final name only when the whole conversion
// succeeded; the caller's files are only read; temporary files are private
// and removed. Returns an ExitCode.
int runConverter(const ConverterOptions& options, std::ostream& out);

} // namespace pelta::converter
