// schemacat <catalogue.cpp> <resulttables.def> <results schema>[|<captions.csv>]
//           <file name>=[help:]<schema file>[|<captions.csv>] ...
// A file name given twice is one database with the tables of both schemas.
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

// "schema|captions" -> (schema, captions); captions empty when not given.
std::pair<std::string, std::string> splitSources(const std::string& arg) {
    const std::size_t bar = arg.find('|');
    if (bar == std::string::npos)
        return {arg, {}};
    return {arg.substr(0, bar), arg.substr(bar + 1)};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: schemacat <catalogue.cpp> <resulttables.def> <results schema>[|<captions.csv>] "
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
            const std::string fileName = arg.substr(0, eq);
            auto [path, captions] = splitSources(arg.substr(eq + 1));
            const bool help = path.rfind("help:", 0) == 0;
            if (help)
                path = path.substr(5);
            const SchemaSource read = readSchemaFile(path);
            SchemaSource schema = help ? helpSchemaOf(read) : read;
            HelpCaptions fileCaptions = captions.empty() ? HelpCaptions{} : readHelpCaptions(captions);
            CatalogueEntry* entry = nullptr;
            for (auto& known : entries)
                if (known.fileName == fileName)
                    entry = &known;
            if (!entry) {
                entries.push_back(CatalogueEntry{fileName, {}, {}});
                entry = &entries.back();
            }
            for (auto& t : schema.tables) {
                if (entry->schema.table(t.name))
                    throw SourceError(path + ": table \"" + t.name + "\" is in " + fileName + " twice");
                entry->schema.tables.push_back(std::move(t));
            }
            for (auto& [key, caption] : fileCaptions)
                entry->captions.emplace(key, caption);
        }
        const auto [resultPath, resultCaptionFile] = splitSources(argv[3]);
        const SchemaSource results = readSchemaFile(resultPath);
        const HelpCaptions resultCaptions =
            resultCaptionFile.empty() ? HelpCaptions{} : readHelpCaptions(resultCaptionFile);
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
