/*
 * Builds paths to the program's own files, cuts path texts into folder, name and extension, and
 * trims and reads lines of UTF-8 text. openProgramFile relies on programFilePath, which takes its
 * base from getProgramFolder and tries the exact spelling before the search without regard to
 * case. The only state that changes between calls is the folder override, which getProgramFolder
 * consults first each time; the path cutters depend on their argument alone.
 */
#include "dbaccess/fileutils.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"
#include "platform/text/utf8.h"

namespace pelta::dbaccess {

namespace {

// Guards programFolderOverride, which one thread may replace while another copies it.
std::mutex programFolderMutex;
// Empty means that no override is set.
std::string programFolderOverride;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

std::size_t lastSeparator(std::string_view path) {
    const std::size_t pos = path.find_last_of("/\\");
    return pos;
}

} // namespace

std::string getProgramFolder() {
    {
        std::lock_guard lock(programFolderMutex);
        if (!programFolderOverride.empty())
            return programFolderOverride;
    }
    // Worked out on the first call that finds no override, then kept for the life of the process,
    // including the "./" used after an FsError. Because the override is tested before this point,
    // setProgramFolder still takes effect after the folder has been cached.
    static const std::string folder = [] {
        try {
            std::string f = fs::programFolder().string();
            if (f.empty() || f.back() != '/')
                f += '/';
            return f;
        } catch (const fs::FsError&) {
            return std::string("./");
        }
    }();
    return folder;
}

void setProgramFolder(const std::string& folder) {
    std::lock_guard lock(programFolderMutex);
    programFolderOverride = folder;
    // programFilePath joins folder and name without adding anything, so a separator must end the
    // text: "/opt/p" becomes "/opt/p/". An empty text stays empty, since a lone "/" would count as
    // an override.
    if (!programFolderOverride.empty() && !isSeparator(programFolderOverride.back()))
        programFolderOverride += '/';
}

std::string programFilePath(std::string_view name) {
    std::string relative(name);
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const std::string folder = getProgramFolder();
    std::string exact = folder + relative;
    if (fileExists(exact))
        return exact;
    if (auto found = fs::findNoCase(folder, relative))
        return found->string();
    // A path that matches nothing is still returned, so openProgramFile can create the file in a
    // writing mode.
    return exact;
}

FilePtr openProgramFile(std::string_view name, const char* mode) {
    return FilePtr(std::fopen(programFilePath(name).c_str(), mode));
}

std::string getParentFolder(std::string_view path) {
    const std::size_t pos = lastSeparator(path);
    if (pos == std::string_view::npos)
        return std::string(path);
    // The separator itself is dropped, so "/a" gives an empty text.
    return std::string(path.substr(0, pos));
}

std::string getFileName(std::string_view path) {
    const std::size_t pos = lastSeparator(path);
    if (pos == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(pos + 1));
}

std::string getFileTitle(std::string_view path) {
    std::string name = getFileName(path);
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty title.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::string getFileTitleUnderscored(std::string_view path) {
    std::string title = getFileTitle(path);
    for (char& c : title)
        if (c == ' ')
            c = '_';
    return title;
}

std::string removeExtension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t sep = lastSeparator(path);
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string getFileExt(std::string_view path) {
    const std::string name = getFileName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    return name.substr(dot + 1);
}

bool fileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

std::string profileSectionOfPath(std::string_view databasePath) {
    std::string section(databasePath);
    if (section.size() >= 2 && section[0] == '\\' && section[1] == '\\')
        section[0] = 'N';
    return section;
}

int trimRight(std::string& text, BuildPolicy policy) {
    if (text.empty())
        return 0;
    // Only the space character is trimmed; a tab or a line end stops the search.
    const std::size_t keep = text.find_last_not_of(' ');
    text.resize(keep == std::string::npos ? 0 : keep + 1);
    if (!policy.trimRightReturnsIndex)
        return 0;
    // Counted in characters, not bytes: "да " keeps four bytes but returns 1.
    return static_cast<int>(text::charLength(text)) - 1;
}

// Counts whole UTF-8 characters, including the one that ends the line, so at most size - 1 are
// kept. With size 3 and the input "abcd", "ab" is kept, "c" is dropped and the next call starts at
// "d". With a size of 0 or less nothing is read and the last character stays EOF.
int readLine(std::string& line, int size, std::FILE* file, BuildPolicy policy) {
    line.clear();
    int count = 0;
    int last = EOF;
    while (count < size) {
        const int c = std::fgetc(file);
        last = c;
        ++count;
        if (c == EOF || c == '\n' || c == 0)
            break;
        if (count == size) {
            // The size-th character is consumed and dropped; take all of its
            // UTF-8 sequence so that the next read starts on a character.
            std::string dropped(1, static_cast<char>(c));
            const unsigned char lead = static_cast<unsigned char>(c);
            const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            for (int i = 0; i < more; ++i) {
                const int next = std::fgetc(file);
                if (next == EOF)
                    break;
                dropped += static_cast<char>(next);
            }
            std::size_t pos = 0;
            last = static_cast<int>(text::decodeUtf8(dropped, pos));
            break;
        }
        line += static_cast<char>(c);
        const unsigned char lead = static_cast<unsigned char>(c);
        // The lead byte tells how many bytes should follow: 0xD0 announces one, 0xE2 two, 0xF0
        // three.
        const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        for (int i = 0; i < more; ++i) {
            const int next = std::fgetc(file);
            if (next == EOF)
                break;
            // A byte that does not continue the sequence goes back to the stream, so a broken
            // character cannot swallow a line feed.
            if ((next & 0xC0) != 0x80) {
                std::ungetc(next, file);
                break;
            }
            line += static_cast<char>(next);
        }
    }
    // A CR is dropped only when a line feed really followed it; before a NUL or the end of the
    // file it stays in the line.
    if (last == '\n' && !line.empty() && line.back() == '\r')
        line.pop_back();
    const int kept = static_cast<int>(text::charLength(line));
    return policy.readLineReturnsLastChar ? last : kept;
}

} // namespace pelta::dbaccess
