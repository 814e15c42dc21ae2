/*
 * Reads and writes query statements and lists of query files, and builds or tests short pieces of
 * query text. Both readers report failure through an empty optional plus a message for the user.
 * readQueryList goes through readQueryFile, so a list has the same size limit and the same
 * conversion to UTF-8, and its parser can then step by whole characters.
 */
#include "app/shell/queryfiles.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/text/utf8validity.h"

namespace pelta::app {

namespace {

std::string shown(const std::filesystem::path& path) {
    return path.string();
}

// Bytes of the UTF-8 character that begins with `lead`.
std::size_t characterBytes(unsigned char lead) {
    // Bytes below 0xC0 count as one, continuation bytes included, so a scan moves on from whatever
    // byte it meets; 0xD0, which leads a Cyrillic letter, gives 2.
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

std::optional<std::string> readQueryFile(const std::filesystem::path& path, std::string& error) {
    std::error_code failure;
    // The size is tested before the file is opened, so an oversized one is refused without being
    // loaded; exactly 1048576 bytes still passes.
    const std::uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure || !std::filesystem::is_regular_file(path, failure)) {
        error = "Не удается прочитать файл запроса " + shown(path);
        return std::nullopt;
    }
    if (size > kQueryFileLimit) {
        error = "Файл запроса " + shown(path) + " больше 1 Мб";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Не удается прочитать файл запроса " + shown(path);
        return std::nullopt;
    }
    // Files written by older tools are in code page 1251.
    return text::utf8OrCp1251(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::optional<std::vector<std::filesystem::path>> readQueryList(const std::filesystem::path& path,
                                                                std::string& error) {
    std::string unread;
    const std::optional<std::string> read = readQueryFile(path, unread);
    if (!read) {
        error = "Не удается прочитать список запросов " + shown(path);
        return std::nullopt;
    }
    const std::string& text = *read;
    std::vector<std::filesystem::path> files;
    std::size_t at = 0;
    while (at < text.size()) {
        // One line of at most kQueryListLine characters; the rest of a longer one comes next.
        std::string line;
        std::size_t characters = 0;
        while (at < text.size() && text[at] != '\n' && text[at] != '\0' && characters < kQueryListLine) {
            const std::size_t bytes = characterBytes(static_cast<unsigned char>(text[at]));
            // append stops at the end of the text, but `at` may step past it on a cut character,
            // so the tests below compare `at` with the size before indexing.
            line.append(text, at, bytes);
            at += bytes;
            ++characters;
        }
        // The line end right after a full line still ends that line.
        if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n')
            ++at;
        if (at < text.size() && (text[at] == '\n' || text[at] == '\0'))
            ++at;
        // With 253 characters before CR LF the loop takes the CR as character 254, and it is
        // dropped here; with 254 the CR is still unread and was skipped above.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        std::filesystem::path file(line);
        files.push_back(file.is_absolute() ? file : path.parent_path() / file);
    }
    return files;
}

bool writeQueryFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << text;
    // Closing flushes the buffer, so a write that fails only then still shows in the state
    // returned below.
    out.close();
    return static_cast<bool>(out);
}

std::string withoutLineBreaks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}

std::string schemeConnectionText(const std::string& schemePath) {
    return "DSN=База данных MS Access;DBQ=" + schemePath;
}

std::string composerStartQuery(const std::string& schemePath, const std::string& table) {
    const std::size_t dot = schemePath.rfind('.');
    const std::string base = dot == std::string::npos ? schemePath : schemePath.substr(0, dot);
    return "SELECT * FROM `" + base + "`.`" + table + "` `" + table + "`";
}

bool isSelectText(const std::string& text) {
    if (text.size() < 7)
        return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != "SELECT"[i])
            return false;
    return text[6] == ' ';
}

} // namespace pelta::app
