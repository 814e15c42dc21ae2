// schemacat <catalogue.cpp> <resulttables.def> <results schema>
//           <file name>=[help:]<schema file>[|<captions.csv>] ...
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: schemacat <catalogue.cpp> <resulttables.def> <results schema> "
                     "<file name>=[help:]<schema file>[|<captions.csv>] ...\n";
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
            std::string path = arg.substr(eq + 1);
            std::string captions;
            if (std::size_t bar = path.find('|'); bar != std::string::npos) {
                captions = path.substr(bar + 1);
                path.resize(bar);
            }
            bool help = path.rfind("help:", 0) == 0;
            if (help)
                path = path.substr(5);
            SchemaSource schema = readSchemaFile(path);
            entry.schema = help ? helpSchemaOf(schema) : std::move(schema);
            if (!captions.empty())
                entry.captions = readHelpCaptions(captions);
            entries.push_back(std::move(entry));
        }
        const SchemaSource results = readSchemaFile(argv[3]);
        const std::pair<const char*, std::string> outputs[] = {
            {argv[1], catalogueSource(entries, results)},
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
