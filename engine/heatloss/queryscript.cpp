/*
 * Turns a script file into one line of SQL, together with the line where the query starts and the
 * includes that failed. The public function starts a recursive reader at depth 0; an include line
 * calls the same reader one level deeper and splices the text it returns in at that place. A file
 * that does not open shows only in the result, as a cleared opened flag or an entry in the problem
 * list.
 */
#include "engine/heatloss/queryscript.h"

#include "platform/text/codepage.h"
#include "platform/text/utf8.h"
#include "platform/text/utf8validity.h"

#include <fstream>

namespace pelta::engine::heatloss {

namespace {

// The files are read in binary mode, so a CRLF line still ends in a carriage return, which must go
// before the text reaches the SQL. The encoding is chosen line by line.
std::string lineText(std::string raw) {
    if (!raw.empty() && raw.back() == '\r')
        raw.pop_back();
    return text::utf8OrCp1251(raw);
}

bool startsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

std::string_view withoutLeadingBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return s.substr(i);
}

// Characters of "#include " before the file name.
constexpr std::size_t kIncludePrefixChars = 9;

QueryScript readScript(const std::filesystem::path& folder, std::string_view fileName, ScriptForm form,
                       int depth) {
    QueryScript script;
    const std::filesystem::path path = folder / std::filesystem::u8path(fileName);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return script;
    script.opened = true;
    std::string raw;
    if (!std::getline(in, raw))
        return script;
    int lineNumber = 1;
    std::string first = lineText(std::move(raw));
    std::string query;
    if (form == ScriptForm::Line) {
        if (!startsWith(first, "#")) {
            // Trimming after the blank is added turns a blank first line into an empty query.
            script.text = std::string(withoutLeadingBlanks(first + " "));
            script.firstLine = 1;
            return script;
        }
    } else {
        query = first + " ";
        script.firstLine = 1;
    }
    const std::filesystem::path currentFolder = path.parent_path();
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string line = lineText(std::move(raw));
        std::string taken;
        if (startsWith(line, "#i")) {
            const std::string name = text::midChars(line, kIncludePrefixChars);
            // The top file has depth 0, so with the limit of 16 a file including itself is read 17
            // times before the include is refused.
            if (depth >= kMaxIncludeDepth) {
                script.problems.push_back("вложенность включений глубже " + std::to_string(kMaxIncludeDepth) +
                                          ": " + name);
            } else {
                QueryScript included = readScript(currentFolder, name, ScriptForm::Text, depth + 1);
                if (!included.opened)
                    script.problems.push_back("не открывается включаемый файл " + name);
                for (std::string& p : included.problems)
                    script.problems.push_back(std::move(p));
                taken = std::move(included.text);
            }
        } else if (startsWith(line, "#")) {
            break;
        } else {
            taken = std::string(withoutLeadingBlanks(line));
        }
        if (script.firstLine == 0)
            script.firstLine = lineNumber;
        query += taken;
        query += ' ';
    }
    script.text = std::string(withoutLeadingBlanks(query));
    return script;
}

} // namespace

QueryScript readQueryScript(const std::filesystem::path& folder, std::string_view fileName, ScriptForm form) {
    return readScript(folder, fileName, form, 0);
}

} // namespace pelta::engine::heatloss
