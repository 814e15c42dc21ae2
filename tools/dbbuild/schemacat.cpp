// schemacat <catalogue.cpp> <resulttables.def> <results schema>[|<captions.csv>]
//           <file name>=[help:]<schema file>[+<schema file>...][|<captions.csv>[+<captions.csv>...]] ...
// Writes the schema model: the catalogue of the databases (with the result
// tables of a scheme database) and the result tables' column macros. An
// output is rewritten only when its text changes, so an unchanged model does
// not rebuild its users.

#include "tools/dbbuild/cataloguewriter.h"
#include "tools/dbbuild/schemasource.h"

#include <cstdio>
#include <fstream>
#include <iostream>

using namespace pelta::dbbuild;

namespace {

// False when the file cannot be written.
bool writeIfChanged(const std::string& path, const std::string& text) {
    std::string old;
    try {
        old = readTextFile(path);
    } catch (const SourceError&) {
    }
    if (old == text)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// "a+b|c+d" -> ({a, b}, {c, d}): schema files and caption files of one argument.
std::pair<std::vector<std::string>, std::vector<std::string>> splitSources(const std::string& arg) {
    auto split = [](const std::string& s) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start < s.size()) {
            std::size_t plus = s.find('+', start);
            if (plus == std::string::npos)
                plus = s.size();
            if (plus > start)
                parts.push_back(s.substr(start, plus - start));
            start = plus + 1;
        }
        return parts;
    };
    const std::size_t bar = arg.find('|');
    if (bar == std::string::npos)
        return {split(arg), {}};
    return {split(arg.substr(0, bar)), split(arg.substr(bar + 1))};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: schemacat <catalogue.cpp> <resulttables.def> <results schema>[|<captions.csv>] "
                     "<file name>=[help:]<schema file>[+<schema file>...][|<captions.csv>[+...]] ...\n";
        return 2;
    }
    try {
        std::vector<CatalogueEntry> entries;
        for (int i = 4; i < argc; ++i) {
            std::string arg = argv[i];
            std::size_t eq = arg.find('=');
            if (eq == std::string::npos || eq == 0)
                throw SourceError("bad argument " + arg);
            CatalogueEntry entry;
            entry.fileName = arg.substr(0, eq);
            auto [path, captions] = splitSources(arg.substr(eq + 1));
            bool help = !path.empty() && path.front().rfind("help:", 0) == 0;
            if (help)
                path.front() = path.front().substr(5);
            SchemaSource schema = readSchemaFiles(path);
            entry.schema = help ? helpSchemaOf(schema) : std::move(schema);
            entry.captions = readHelpCaptions(captions);
            entries.push_back(std::move(entry));
        }
        const auto [resultPath, resultCaptionFiles] = splitSources(argv[3]);
        const SchemaSource results = readSchemaFiles(resultPath);
        const HelpCaptions resultCaptions = readHelpCaptions(resultCaptionFiles);
        const std::pair<const char*, std::string> outputs[] = {
            {argv[1], catalogueSource(entries, results, resultCaptions)},
            {argv[2], resultTablesMacros(results)},
        };
        for (const auto& [path, text] : outputs)
            if (!writeIfChanged(path, text)) {
                std::cerr << path << ": cannot be written\n";
                return 1;
            }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "schemacat: " << e.what() << "\n";
        return 1;
    }
}
