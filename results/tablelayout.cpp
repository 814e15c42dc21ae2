/*
 * Maps table names to layout files and converts a TableLayout to and from their text. A table's
 * layout is found with layoutFileToRead and parsed by readTableLayout; it is saved by passing the
 * path from layoutFileToWrite to writeTableLayout. Each line is a record: a keyword, then
 * tab-separated fields, escaped so that user text cannot break the structure. Reader and writer
 * must agree on keywords, field counts and order, because the reader rejects a file with a line it
 * does not know. The print defaults are an ordinary layout file of which only the three print
 * texts are used.
 */
#include "results/tablelayout.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <optional>
#include <sstream>

#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"
#include "platform/text/numtext.h"

namespace pelta::results {

namespace {

constexpr const char* kProgram = "pelta";
constexpr const char* kFolder = "DocTemplate";

// Keeps tabs and line breaks out of a field, since they separate fields and records. The backslash
// is doubled too, or a text holding a backslash followed by "t" would come back as a tab.
std::string escapeField(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Undoes escapeField. A backslash before any other character yields that character, which also
// covers the doubled backslash; a lone one at the very end is kept.
std::string unescapeField(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Gives at least one field, even for an empty line, so the caller may read f[0] unchecked. A tab
// at the end adds an empty last field: a print record with an empty footer still has its four
// fields.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Cut first, unescape after: the other order would turn an escaped tab inside a text into
        // a separator.
        fields.push_back(
            unescapeField(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// The whole text must be the number: "12px" stops after 2 of 4 characters and fails. Empty and
// out-of-range texts make stoi throw and also give false.
bool parseInt(const std::string& text, int& value) {
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::string layoutFileName(const std::string& table) {
    std::string name;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fall under the
        // control character test.
        const auto c = static_cast<unsigned char>(table[i]);
        // "%" is escaped as well, which keeps different tables in different files: "a/b" becomes
        // "a%2Fb", while a table really named "a%2Fb" becomes "a%252Fb".
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '%' || c == ':' || (i == 0 && c == '.')) {
            // Room for "%", two hex digits and the closing zero.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            name += code;
        } else {
            name += static_cast<char>(c);
        }
    }
    // No other name gives "%00" unless it is a single zero byte, because a literal "%" is written
    // as "%25".
    return name.empty() ? std::string("%00") : name;
}

std::filesystem::path layoutFileToRead(const std::string& table) {
    // The empty path for no file is what readTableLayout reports as Missing.
    return fs::locateDataFile(kProgram, std::string(kFolder) + "/" + layoutFileName(table))
        .value_or(std::filesystem::path());
}

std::filesystem::path layoutFileToWrite(const std::string& table) {
    const std::filesystem::path folder = fs::makeUserDataFolder(kProgram) / kFolder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder / layoutFileName(table);
}

namespace {
constexpr const char* kPrintDefaults = ".print-defaults";
} // namespace

// Changes only the three print texts, and only when the defaults file loads completely; otherwise
// the layout keeps what it has.
void applyPrintDefaults(TableLayout& layout) {
    const std::optional<std::filesystem::path> file =
        fs::locateDataFile(kProgram, std::string(kFolder) + "/" + kPrintDefaults);
    TableLayout defaults;
    if (!file || readTableLayout(*file, defaults) != LayoutRead::Loaded)
        return;
    layout.printHeaderLeft = defaults.printHeaderLeft;
    layout.printHeaderRight = defaults.printHeaderRight;
    layout.printFooter = defaults.printFooter;
}

bool savePrintDefaults(const TableLayout& layout, std::string& error) {
    // Starts from a fresh layout, so the columns, font and page of the current table do not get
    // into the defaults.
    TableLayout defaults;
    defaults.printHeaderLeft = layout.printHeaderLeft;
    defaults.printHeaderRight = layout.printHeaderRight;
    defaults.printFooter = layout.printFooter;
    try {
        // The "x" stands for any table: the call is made for the folder, which it creates, and the
        // file name is then replaced.
        return writeTableLayout(layoutFileToWrite("x").parent_path() / kPrintDefaults, defaults, error);
    } catch (const fs::FsError& failure) {
        error = failure.what();
        return false;
    }
}

LayoutRead readTableLayout(const std::filesystem::path& file, TableLayout& layout) {
    QFile in(QString::fromStdString(file.string()));
    if (file.empty() || !in.exists())
        return LayoutRead::Missing;
    if (!in.open(QIODevice::ReadOnly))
        return LayoutRead::Damaged;
    const QByteArray bytes = in.readAll();
    if (bytes.size() < 2)
        return LayoutRead::Damaged;
    // Low byte first: bytes 01 00 give 1, bytes 00 01 give 256. The unsigned casts keep a byte
    // from 0x80 up from spreading its sign over the result.
    const int schema = static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
    // Tested before the lines are parsed, so a file of a later schema is told apart from a damaged
    // one.
    if (schema > kLayoutSchema)
        return LayoutRead::NewerSchema;
    if (schema != kLayoutSchema)
        return LayoutRead::Damaged;
    // Parsed into a local layout and moved out only at the end, so a failure halfway leaves the
    // caller's layout untouched.
    TableLayout read;
    std::istringstream lines(bytes.mid(2).toStdString());
    std::string line;
    bool sawEnd = false;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        const std::vector<std::string> f = splitTabs(line);
        if (f[0] == "column" && f.size() == 5) {
            ColumnLayout column;
            int hidden = 0, source = 0;
            // The range is checked before the cast below, so no number outside the enum becomes a
            // ValueListSource. LookupFile has to stay the last enumerator for this test to hold.
            if (!parseInt(f[2], column.width) || !parseInt(f[3], hidden) || !parseInt(f[4], source) ||
                source < 0 || source > static_cast<int>(ValueListSource::LookupFile))
                return LayoutRead::Damaged;
            column.hidden = hidden != 0;
            column.listSource = static_cast<ValueListSource>(source);
            // Replaces the whole entry, including any format read before it; a column's format
            // record must therefore follow its column record.
            read.columns[f[1]] = column;
        } else if (f[0] == "font" && f.size() == 2) {
            if (!parseInt(f[1], read.fontPointSize))
                return LayoutRead::Damaged;
        } else if (f[0] == "print" && f.size() == 4) {
            read.printHeaderLeft = f[1];
            read.printHeaderRight = f[2];
            read.printFooter = f[3];
        } else if (f[0] == "format" && f.size() == 7) {
            // Adds to the entry made by the column record, or creates one with default width and
            // visibility if there was none.
            ColumnLayout& column = read.columns[f[1]];
            int bold = 0, italic = 0;
            column.fontFamily = f[2];
            if (!parseInt(f[3], column.fontPointSize) || !parseInt(f[4], bold) || !parseInt(f[5], italic) ||
                !parseInt(f[6], column.alignment))
                return LayoutRead::Damaged;
            column.bold = bold != 0;
            column.italic = italic != 0;
        } else if (f[0] == "page" && f.size() == 7) {
            int landscape = 0;
            if (!parseInt(f[1], landscape))
                return LayoutRead::Damaged;
            read.page.landscape = landscape != 0;
            read.page.pageSize = f[2];
            // Same order as the writer puts them: left, top, right, bottom, in fields 3 to 6.
            double* const margins[] = {&read.page.left, &read.page.top, &read.page.right, &read.page.bottom};
            for (int i = 0; i < 4; ++i) {
                const auto margin = text::parseWholeDouble(f[3 + i]);
                if (!margin || *margin < 0)
                    return LayoutRead::Damaged;
                *margins[i] = *margin;
            }
        } else if (f[0] == "end" && f.size() == 1) {
            sawEnd = true;
        } else {
            return LayoutRead::Damaged;
        }
    }
    if (!sawEnd) // a file cut short
        return LayoutRead::Damaged;
    layout = std::move(read);
    return LayoutRead::Loaded;
}

bool writeTableLayout(const std::filesystem::path& file, const TableLayout& layout, std::string& error) {
    std::string text;
    text.push_back(static_cast<char>(kLayoutSchema & 0xff));
    text.push_back(static_cast<char>((kLayoutSchema >> 8) & 0xff));
    for (const auto& [name, column] : layout.columns)
        text += "column\t" + escapeField(name) + "\t" + std::to_string(column.width) + "\t" +
                (column.hidden ? "1" : "0") + "\t" + std::to_string(static_cast<int>(column.listSource)) +
                "\n";
    // A second pass, so that all format records come after the column records, which would
    // otherwise reset them on reading. Columns without a format of their own get no record.
    for (const auto& [name, column] : layout.columns)
        if (column.hasFormat())
            text += "format\t" + escapeField(name) + "\t" + escapeField(column.fontFamily) + "\t" +
                    std::to_string(column.fontPointSize) + "\t" + (column.bold ? "1" : "0") + "\t" +
                    (column.italic ? "1" : "0") + "\t" + std::to_string(column.alignment) + "\n";
    text += "font\t" + std::to_string(layout.fontPointSize) + "\n";
    text += "page\t" + std::string(layout.page.landscape ? "1" : "0") + "\t" +
            escapeField(layout.page.pageSize) + "\t" + text::formatC("%g", layout.page.left) + "\t" +
            text::formatC("%g", layout.page.top) + "\t" + text::formatC("%g", layout.page.right) + "\t" +
            text::formatC("%g", layout.page.bottom) + "\n";
    text += "print\t" + escapeField(layout.printHeaderLeft) + "\t" + escapeField(layout.printHeaderRight) +
            "\t" + escapeField(layout.printFooter) + "\n";
    // Written last: its absence tells the reader that the file lost its tail.
    text += "end\n";
    QSaveFile out(QString::fromStdString(file.string()));
    // The order matters: commit, which replaces the old file, is reached only after a complete
    // write. On a failure before it the QSaveFile is destroyed uncommitted and its temporary file
    // is dropped.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !out.commit()) {
        error = out.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace pelta::results
