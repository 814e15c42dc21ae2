// schemacat <output.cpp> <file name>=<schema file> | <file name>=help:<schema file> ...
// Writes the schema catalogue of the shipped databases. The output is
// rewritten only when its text changes, so an unchanged catalogue does not
// rebuild its users.

#include "tools/dbbuild/cataloguewriter.h"
#include "tools/dbbuild/schemasource.h"

#include <cstdio>
#include <fstream>
#include <iostream>

using namespace pelta::dbbuild;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: schemacat <output.cpp> <file name>=[help:]<schema file> ...\n";
        return 2;
    }
    try {
        std::vector<CatalogueEntry> entries;
        for (int i = 2; i < argc; ++i) {
            std::string arg = argv[i];
            std::size_t eq = arg.find('=');
            if (eq == std::string::npos || eq == 0)
                throw SourceError("bad argument " + arg);
            std::string fileName = arg.substr(0, eq);
            std::string path = arg.substr(eq + 1);
            bool help = path.rfind("help:", 0) == 0;
            if (help)
                path = path.substr(5);
            SchemaSource schema = readSchemaFile(path);
            entries.emplace_back(fileName, help ? helpSchemaOf(schema) : std::move(schema));
        }
        std::string text = catalogueSource(entries);
        std::string old;
        try {
            old = readTextFile(argv[1]);
        } catch (const SourceError&) {
        }
        if (old != text) {
            std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
            out << text;
            if (!out) {
                std::cerr << argv[1] << ": cannot be written\n";
                return 1;
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "schemacat: " << e.what() << "\n";
        return 1;
    }
}
