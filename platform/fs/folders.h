#pragma once
// The folders the programs read from and write to: the program folder (the
// folder of the running executable, read-only at run time), the user's data
// folder ("Orvest LTD/<program>" under the user's data location), and file
// names looked up there without regard to case.

#include <filesystem>
#include <optional>
#include <string>

namespace pelta::fs {

// The folder of the running executable.
std::filesystem::path programFolder();
// A benchmark or tool built outside the program folder names it before
// anything asks for it.
void setProgramFolder(const std::filesystem::path& folder);

// The user's data folder of `program` ("pelta", "Strova", "trelk",
// "pelta3cnv"): "Orvest LTD/<program>" under the user's data location
// ($XDG_DATA_HOME, by default ~/.local/share). Not created.
std::filesystem::path userDataFolder(const std::string& program);

// userDataFolder, created (private to the user) when missing. Throws FsError
// when it cannot be created.
std::filesystem::path makeUserDataFolder(const std::string& program);

// The entry of `folder` whose relative name matches `name` without regard to
// case (Latin and Cyrillic letters, Ё included), one path component at a time:
// "PICS/узел.PNG" finds "pics/Узел.png". An exact match wins; among several
// names differing in case only, the first in byte order. Nothing for a name
// that is empty, absolute or climbs out of the folder with "..".
std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& folder, const std::string& name);

// A data file of `program`: the user's copy in the user's data folder first,
// then the one shipped in the program folder; both looked up without regard
// to case.
std::optional<std::filesystem::path> locateDataFile(const std::string& program, const std::string& name);

// The user's own copy of data file `name` of `program`, for writing: the copy
// in the user's data folder, made from the one in `sourceFolder` (by default
// the program folder, which is never written) when missing. The copy is
// written beside its place and renamed into it, so a failed copy leaves
// nothing behind. Throws FsError when there is no source or it cannot be copied.
std::filesystem::path writableDataFile(const std::string& program, const std::string& name,
                                       const std::filesystem::path& sourceFolder = programFolder());

} // namespace pelta::fs
