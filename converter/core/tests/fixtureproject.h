#pragma once
// The standard test project: rows of every kind, chosen so that each rule of
// the table writers shows in the converted database, with its scheme file,
// coordinate texts and help file.

#include "converter/core/tests/fixturewriter.h"

#include <string>

namespace pelta::converter::testing {

ProjectFixture standardProject();
SchemeFixture standardScheme();
// "txt": code, node, x, y per line; "txt2": name, x, y.
std::string standardTxt();
std::string standardTxt2();
void writeStandardHelp(const std::string& path);
void writeTextFile(const std::string& path, const std::string& text);

} // namespace pelta::converter::testing
