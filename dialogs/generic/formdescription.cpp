/*
 * Parses the text that describes a window's tabs and their grid lines. Loading reads the whole
 * file as bytes, the reader checks the encoding and sorts the lines into titles and raw field
 * lines, and a field line is split only when a page asks for it. The mode, argument and pair
 * helpers then read the fields by fixed position, so their order in the line is the contract
 * between them. Nothing that changes is kept between calls, and an unusable file or text comes
 * back as a message.
 */
#include "dialogs/generic/formdescription.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "dialogs/framework/databaseset.h"

namespace pelta::dialogs::generic {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct ModeName {
    std::string_view name;
    FieldMode mode;
};

// Spellings are matched exactly, so "Dialog_Call" and "EditCALL" must be written just so;
// "EditCall" would fall back to Edit.
constexpr ModeName kModes[] = {
    {"Edit", FieldMode::Edit},
    {"Combo", FieldMode::Combo},
    {"ComboTable", FieldMode::ComboTable},
    {"Table", FieldMode::Table},
    {"EditTable", FieldMode::EditTable},
    {"Dialog_Call", FieldMode::DialogCall},
    {"EditCALL", FieldMode::EditCall},
};

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlankOrTab(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlankOrTab(s.back()))
        s.remove_suffix(1);
    return s;
}

// True when every byte sequence is a well-formed UTF-8 character.
bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: D0 96 starts as 0x10 and becomes 0x10 << 6 | 0x16
            // = 0x416, the letter Ж.
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: a code below the smallest for its length is an overlong
        // form. C0 80 decodes to 0, below 0x80, and is refused, as are surrogates and codes past
        // 0x10FFFF.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

FieldMode fieldModeOf(std::string_view name) {
    for (const ModeName& entry : kModes)
        if (entry.name == name)
            return entry.mode;
    return FieldMode::Edit;
}

bool isActionMode(FieldMode mode) {
    return mode == FieldMode::Table || mode == FieldMode::EditTable || mode == FieldMode::DialogCall ||
           mode == FieldMode::EditCall;
}

bool isDropDownMode(FieldMode mode) {
    return mode == FieldMode::Combo || mode == FieldMode::ComboTable;
}

std::vector<std::string> splitFieldLine(std::string_view line) {
    // Runs of two or more blanks become one tab, then the line is cut at tabs.
    std::string tabbed;
    // "kod  Combo  0  Не задан" gives "kod", "Combo", "0" and "Не задан"; the single blank in the
    // last field survives. A single blank next to a tab stays in its piece.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ') {
            while (i + 1 < line.size() && line[i + 1] == ' ')
                ++i;
            tabbed.push_back('\t');
        } else {
            tabbed.push_back(line[i]);
        }
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= tabbed.size()) {
        std::size_t end = tabbed.find('\t', start);
        if (end == std::string::npos)
            end = tabbed.size();
        if (end > start) {
            std::string piece = tabbed.substr(start, end - start);
            fields.push_back(piece == "@" ? std::string(" ") : std::move(piece));
        }
        start = end + 1;
    }
    return fields;
}

// The reference points into fields or at a shared empty string, so the FieldLine must outlive its
// use.
const std::string& FieldLine::column() const {
    static const std::string none;
    return fields.empty() ? none : fields[0];
}

std::string FieldLine::modeName() const {
    return fields.size() > 1 ? fields[1] : std::string("Edit");
}

std::vector<std::string> FieldLine::arguments() const {
    return fields.size() > 2 ? std::vector<std::string>(fields.begin() + 2, fields.end())
                             : std::vector<std::string>();
}

FieldLine parseFieldLine(std::string_view line) {
    return FieldLine{splitFieldLine(line)};
}

std::vector<std::pair<std::string, std::string>> comboPairs(const FieldLine& line) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Fields 0 and 1 are the column and the mode. With "typ", "Combo", "1", "A", "2" the loop
    // yields (1, A) and stops, as 2 has no partner.
    for (std::size_t i = 2; i + 1 < line.fields.size(); i += 2)
        pairs.emplace_back(line.fields[i], line.fields[i + 1]);
    return pairs;
}

std::vector<std::pair<std::string, std::string>> tableColumnPairs(const FieldLine& line) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Fields 2 and 3 name the database and the table, so the pairs start at 4.
    for (std::size_t i = 4; i + 1 < line.fields.size(); i += 2)
        pairs.emplace_back(line.fields[i], line.fields[i + 1]);
    return pairs;
}

int databaseNumberOfName(std::string_view name) {
    if (name == "СтандОбор")
        return 6;
    if (name == "Справочная")
        return 8;
    if (name == "Вспомогат")
        return 10;
    return 0;
}

std::string databaseFileOfNumber(int number) {
    const char* file = CDatabaseSet::baseFileName(number);
    return file ? file : "Основная.mdb";
}

std::optional<FormDescription> readFormDescription(std::string_view text, std::string& problem) {
    problem.clear();
    // A NUL byte is valid UTF-8, so isUtf8() would let it pass; it needs a test of its own.
    if (text.find('\0') != std::string_view::npos) {
        problem = "в тексте есть нулевые байты";
        return std::nullopt;
    }
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    if (!isUtf8(text)) {
        problem = "текст не в кодировке UTF-8";
        return std::nullopt;
    }
    FormDescription description;
    std::size_t titles = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            break; // a last line without a line feed is not read
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The lines after this one are not parsed, but the checks above covered the whole text, so
        // a broken byte there still fails the description.
        if (line.starts_with('#'))
            break;
        // Only a space marks a field line, and only after a title; a line led by a tab counts as a
        // title.
        if (line.starts_with(' ') && titles > 0) {
            // Past the limit field lines are dropped with their title; without the test they would
            // land on the 256th tab. 258 titles give 256 tabs and leftOut 2.
            if (!description.tabs.empty() && titles <= kMaxTabs)
                description.tabs.back().fieldLines.emplace_back(trimBlanks(line));
            continue;
        }
        ++titles;
        if (titles <= kMaxTabs)
            description.tabs.push_back(FormTab{std::string(trimBlanks(line)), {}});
        else
            ++description.leftOut;
    }
    return description;
}

std::optional<FormDescription> loadFormDescription(const stdfs::path& file, std::string& problem) {
    std::error_code error;
    // Tested before opening, because on some systems a folder opens as a stream and fails only on
    // reading. The error_code form does not throw for a missing file; the open below reports that
    // case.
    if (stdfs::is_directory(file, error)) {
        problem = "это папка, а не файл";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problem = "файл не открывается";
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        problem = "файл не читается";
        return std::nullopt;
    }
    return readFormDescription(text, problem);
}

PlainColumnCell plainColumnCell(std::string_view table, std::string_view column, bool isDate) {
    PlainColumnCell cell;
    auto lists = [&cell](int codes) {
        cell.dropDown = true;
        cell.codesList = codes;
        cell.textsList = codes + 1;
        return cell;
    };
    if (isDate) {
        cell.date = true;
        return cell;
    }
    if (column == "nomer_sys")
        return lists(0);
    // Exact names go before the prefixes: tested after "kod", "kod_ist" would get lists 2 and 3
    // instead of 8 and 9.
    if (column == "kod_ist")
        return lists(8);
    if (column.starts_with("gvs_"))
        return lists(12);
    if (column == "typ")
        return lists(10);
    if (column.starts_with("kod") && column != "kod_stroki" && column != "kod_gvs")
        return lists(2);
    if (column.starts_with("pr"))
        return lists(4);
    if (column == "name_typ")
        return lists(14);
    if (column == "tip_owner" && table == "Организация")
        return lists(16);
    return cell;
}

} // namespace pelta::dialogs::generic
