#pragma once
// Paths, program files, trimming and line reading shared by all four programs.
//
// Paths are UTF-8 texts. Both "/" and "\" separate folders (texts written on
// Windows still carry backslashes); the program folder ends with "/".

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "dbaccess/buildpolicy.h"

namespace pelta::dbaccess {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The folder of the running program with a trailing "/".
std::string getProgramFolder();
// Replaces the program folder (a program started from elsewhere, tests);
// an empty text returns to the folder of the executable.
void setProgramFolder(const std::string& folder);

// Program folder + `name` ("\" in `name` read as "/"); a name whose exact
// spelling is missing is looked up without regard to case, folder by folder.
std::string programFilePath(std::string_view name);
// fopen of programFilePath(name); null when it fails.
FilePtr openProgramFile(std::string_view name, const char* mode);

// The part before the last separator; the whole path when there is none.
std::string getParentFolder(std::string_view path);
// The part after the last separator; the whole path when there is none.
std::string getFileName(std::string_view path);
// getFileName cut before its last "."; "c" for "C:\a.b\c".
std::string getFileTitle(std::string_view path);
// getFileTitle with every blank replaced by "_".
std::string getFileTitleUnderscored(std::string_view path);
// The path without the extension of its file name; a dot in a folder name is
// not an extension ("C:\a.b\c" stays whole).
std::string removeExtension(std::string_view path);
// The text after the last "." of the file name, without the dot; empty when none.
std::string getFileExt(std::string_view path);
bool fileExists(const std::string& path);

// The profile section of a database's entries ("Password", "hide_tn",
// "hide_num"): the path itself, a network path "\\server\..." as "N\server\...".
std::string profileSectionOfPath(std::string_view databasePath);

// Removes trailing blanks from `text`. Returns, with trimRightReturnsIndex, the
// character index of the last character kept (-1 when only blanks were there,
// 0 for an empty text); otherwise 0.
int trimRight(std::string& text, BuildPolicy policy = programPolicy());

// Reads one line of at most `size` characters into `line`: stops at a line
// feed, a NUL, the end of the file or the size-th character; that last
// character is consumed and not kept (a CR before the line feed is dropped
// too). Returns the number of characters kept, or with readLineReturnsLastChar
// the last character read (a code point, '\n', 0 or EOF).
int readLine(std::string& line, int size, std::FILE* file, BuildPolicy policy = programPolicy());

} // namespace pelta::dbaccess
