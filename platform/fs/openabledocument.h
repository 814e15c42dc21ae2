#pragma once
// Which files the desktop may be handed to open (the stand-in of the shell's
// "open"): an existing regular file that is not a program.

#include <string>

namespace pelta::fs {

// True for an existing regular file (links followed) that is not executable,
// nor a script, desktop entry or program by its content type.
bool isOpenableDocument(const std::string& path);

} // namespace pelta::fs
