#pragma once
// The query scripts of the heat-loss mode: one query spread over the lines of
// a text file. Kinds of line, by their first two characters:
//   "#..." as the first line of a line-form file  a comment (dropped)
//   "#i..."                                        an include: the file named
//                                                  from character 10 on, read
//                                                  in text form beside the
//                                                  current file
//   any other "#..."                               the end of the query
//   anything else                                  text, leading blanks removed
// The taken lines are joined with one blank. A line-form file without its
// comment line is its first line alone. Lines have no length limit. Files are
// UTF-8 or, when they are not valid UTF-8, code page 1251.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::engine::heatloss {

enum class ScriptForm {
    Line, // top-level POT_ scripts: an optional comment line, then the query
    Text, // the sql scripts and every included file: all lines are the query
};

struct QueryScript {
    std::string text;                  // one line of SQL; empty when the file does not open
    bool opened = false;               // the file itself opened
    int firstLine = 0;                 // line of the file the query begins on (1-based; 0 for none)
    std::vector<std::string> problems; // includes that did not open or nest too deep
};

// Includes nested deeper than this insert nothing (a file including itself).
inline constexpr int kMaxIncludeDepth = 16;

QueryScript readQueryScript(const std::filesystem::path& folder, std::string_view fileName, ScriptForm form);

} // namespace pelta::engine::heatloss
