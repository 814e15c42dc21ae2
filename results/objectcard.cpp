/*
 * Supplies an object card with its layout, records and captions, and writes the user's changes
 * back. The layout file is cut into lines and grouped into tabs; a field line is then split into
 * tokens and decoded by position. Records are copied into CardRecordCache, so the cursor is closed
 * again before the card uses them. Load and writeCardChanges read the key the same way: -1 takes
 * all records by position, a key above 0 one record, any other the first. Changes are filed under
 * the cache's record index, so a write needs the source and key of the load.
 */
#include "results/objectcard.h"

#include <fstream>
#include <sstream>

#include "dbaccess/dbfile.h"
#include "dbaccess/valuetext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/fs/folders.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::results {

namespace {

constexpr int kBoolType = static_cast<int>(dao::DataType::Boolean);
// A description line holds at most this many characters.
constexpr std::size_t kDescriptionLineChars = 1022;

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The lines of a description as they are read: cut at kDescriptionLineChars
// characters, never inside one.
std::vector<std::string> descriptionLines(std::string_view content) {
    // The UTF-8 mark has to go first: left in place, it would hide a "#" or a blank at the start
    // of the first line, and parseCardDescription decides by that character.
    if (content.starts_with("\xEF\xBB\xBF"))
        content.remove_prefix(3);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = pos;
        std::size_t chars = 0;
        // The limit counts characters, not bytes, so Cyrillic text is not cut earlier than Latin.
        // A line of 1500 characters gives two lines, of 1022 and 478.
        while (end < content.size() && content[end] != '\n' && chars < kDescriptionLineChars) {
            text::decodeUtf8(content, end);
            ++chars;
        }
        lines.emplace_back(content.substr(pos, end - pos));
        pos = end;
        // The line break is consumed with the line it ends, also when the cut falls just before
        // it, so no extra empty line appears.
        if (pos < content.size() && content[pos] == '\n')
            ++pos;
    }
    return lines;
}

} // namespace

std::string cardFieldKey(std::string_view name) {
    return text::toUpper(name);
}

// A key of -1 has no special meaning here and leads to the first record; Load and writeCardChanges
// handle it before they call this. False when the key is not found or there is no first record.
bool gotoRecord(dbaccess::CDbFile& table, int key) {
    if (key > 0)
        return table.FindByKey(key);
    return table.MoveTo(1) != 0;
}

void CardRecordCache::ReadRecord(dbaccess::CDbFile& table, int index) {
    const int nomerGeo = table.FindField("nomer_geo");
    // Field numbers start at 1, so a result of 0 or less means that the column is absent.
    geobaseNumber_ = nomerGeo > 0 ? static_cast<int>(text::parseLong(table.GetFieldString(nomerGeo))) : 0;
    fieldCount_ = table.GetFieldCount();
    for (int i = 0; i < fieldCount_; ++i) {
        const std::string name = cardFieldKey(table.GetFieldName(i + 1));
        // Column positions start at 0 in fieldNames_, but the ordinal stored with the value starts
        // at 1: the first column is fieldNames_[0] with ordinal 1.
        fieldNames_[i] = name;
        records_[index][name] = CardFieldValue{table.GetFieldString(i + 1), table.GetFieldType(i + 1), i + 1,
                                               table.GetFieldWidth(i + 1)};
    }
}

int CardRecordCache::Load(dbaccess::CDbFile& table, const std::string& name, const std::string& source,
                          int key) {
    records_.clear();
    if (!table.OpenRecordset(source.empty() ? name : source, true, false))
        return 0;
    int count = 0;
    try {
        // A single record is filed under index 0. With key -1 the records get 0, 1, 2 and so on in
        // cursor order, which writeCardChanges walks again to find them.
        if (key != -1) {
            if (gotoRecord(table, key)) {
                ReadRecord(table, 0);
                count = 1;
            }
        } else {
            const int records = table.GetRecordCount();
            for (int i = 1; i <= records && table.MoveTo(i); ++i)
                ReadRecord(table, count++);
        }
    } catch (const dao::DaoException&) {
        // what was read stays
    }
    // Reached after a read error too, so the cursor is closed on every path that opened it.
    table.CloseRecordset();
    return count;
}

bool CardRecordCache::GetValue(const std::string& name, int index, CardFieldValue& out) const {
    const auto record = records_.find(index);
    if (record == records_.end())
        return false;
    const auto value = record->second.find(cardFieldKey(name));
    if (value == record->second.end())
        return false;
    out = value->second;
    return true;
}

std::string CardRecordCache::GetFieldName(int column) const {
    const auto found = fieldNames_.find(column);
    return found == fieldNames_.end() ? std::string() : found->second;
}

// A single blank stays inside its token, so "AREA  Title  Plot area" gives "AREA", "Title", "Plot
// area". Two tabs in a row give an empty token between them, which keeps the later tokens at their
// positions for decodeCardLine.
std::vector<std::string> splitCardTokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::string token;
    bool any = false;
    const auto finish = [&] {
        // "@" lets a line carry a token of one blank, which could not be written as such among
        // blank separators.
        tokens.push_back(token == "@" ? std::string(" ") : token);
        token.clear();
    };
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\t') {
            finish();
            any = false;
            ++i;
        } else if (c == ' ' && i + 1 < line.size() && line[i + 1] == ' ') {
            while (i < line.size() && line[i] == ' ')
                ++i;
            // Blanks before a tab belong to that separator.
            if (i < line.size() && line[i] == '\t')
                continue;
            finish();
            any = false;
        } else {
            token.push_back(c);
            any = true;
            ++i;
        }
    }
    // A separator at the end still yields a last, empty token: "A" and a tab give "A" and "". Only
    // an empty line gives no tokens.
    if (any || !token.empty() || !tokens.empty())
        finish();
    return tokens;
}

std::vector<CardTab> parseCardDescription(std::string_view content) {
    std::vector<CardTab> tabs;
    for (std::string& raw : descriptionLines(content)) {
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // Tested on the untrimmed line, so only a "#" in the first column ends the description; an
        // indented one is part of a field line.
        if (!raw.empty() && raw.front() == '#')
            break;
        const std::string line = trimmed(raw);
        if (line.empty())
            continue;
        // The indent is what tells a field line from a tab, so it is taken from the raw line;
        // trimming has already removed it from `line`.
        const bool fieldLine = raw.front() == ' ' || raw.front() == '\t';
        // An indented line before the first tab both names a new tab and becomes that tab's first
        // field line.
        if (!fieldLine || tabs.empty())
            tabs.push_back({line, {}});
        if (fieldLine)
            tabs.back().lines.push_back(line);
    }
    return tabs;
}

bool readCardDescription(const std::filesystem::path& programFolder, const std::string& table,
                         std::vector<CardTab>& tabs) {
    // Until the file has been opened `tabs` is not touched, so on false the caller keeps what it
    // had.
    const auto file = fs::findNoCase(programFolder, "tabs1/" + table + ".txt");
    if (!file)
        return false;
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    tabs = parseCardDescription(content.str());
    return true;
}

CardFieldLine decodeCardLine(const std::vector<std::string>& tokens) {
    CardFieldLine line;
    if (tokens.empty())
        return line;
    line.field = tokens[0];
    // g is the position of the caption, or of the name that stands in for it. "AREA", "Title",
    // "Plot", "Combo", "x" gives g = 2, caption "Plot", kind "Combo" and operand "x"; "AREA",
    // "Combo", "x" gives g = 0 and caption "AREA". "Title" with nothing after it is taken as the
    // kind.
    const std::size_t g = tokens.size() > 2 && tokens[1] == "Title" ? 2 : 0;
    line.caption = g == 2 ? tokens[2] : tokens[0];
    line.kind = g + 1 < tokens.size() ? tokens[g + 1] : "Edit";
    for (std::size_t i = g + 2; i < tokens.size(); ++i)
        line.operands.push_back(tokens[i]);
    // Starts at g, so the caption comes first and the kind second whether or not the line had
    // "Title".
    for (std::size_t i = g; i < tokens.size(); ++i)
        line.command.push_back(tokens[i]);
    return line;
}

std::map<std::string, std::string> readCardCaptions(const std::filesystem::path& programFolder,
                                                    const std::string& table) {
    std::map<std::string, std::string> captions;
    const auto file = fs::findNoCase(programFolder, "Help_Основная.mdb");
    if (!file)
        return captions;
    try {
        dao::Database db;
        dao::OpenOptions options;
        options.readOnly = true;
        db.open(file->string(), options);
        const std::string help = "Help_" + table;
        if (!db.tableExists(help))
            return captions;
        dao::Recordset rs(db);
        rs.open(dao::SqlText("SELECT English, Help, HelpShiftF1 FROM ").table(db.resolveTableName(help)),
                dao::RecordsetType::Snapshot, dao::ReadOnly);
        // If a column name occurs twice, the later row wins. An error in mid-read keeps the
        // captions gathered so far.
        for (; !rs.isEOF(); rs.moveNext())
            captions[dbaccess::variantToText(rs.value(0))] = dbaccess::variantToText(rs.value(1));
    } catch (const dao::DaoException&) {
        // no captions
    }
    return captions;
}

namespace {

// The changes of one record into the cursor's current row.
void applyRecordChanges(dbaccess::CDbFile& table, const std::map<std::string, std::string>& fields) {
    dao::Recordset& rs = *table.GetRecordset();
    // The values set below go into the edit opened here and reach the table only with update(). An
    // exception in between skips the update and passes to writeCardChanges.
    rs.edit();
    for (const auto& [name, text] : fields) {
        const int index = rs.requireField(name);
        const int type = static_cast<int>(rs.field(index).type);
        if (text.empty()) {
            rs.setValue(index, dao::Variant::null());
        } else if (type == kBoolType) {
            // These three spellings, in this exact case, mean Yes; any other non-empty text stores
            // No and is not refused.
            rs.setValue(index, dao::Variant(text == "TRUE" || text == "1" || text == "-1"));
        } else {
            dao::Variant value;
            // Thrown rather than returned, so that the caller's transaction is left without a
            // commit and the records already written are undone as well.
            if (!dbaccess::parseFieldText(text, type, value))
                throw dao::DaoException(dao::jet::kConversionError,
                                        "Недопустимое значение \"" + text + "\" поля " + name);
            rs.setValue(index, value);
        }
    }
    rs.update();
}

} // namespace

std::string writeCardChanges(dbaccess::CDbFile& table, const std::string& tableName,
                             const std::string& source, int key, const CardChanges& changes) {
    if (changes.empty())
        return {};
    dao::Database* db = table.GetDatabase();
    if (!db)
        return "База данных не открыта";
    if (!table.OpenRecordset(source.empty() ? tableName : source, false, false))
        return "Не открывается " + (source.empty() ? tableName : source);
    std::string failure;
    try {
        // Declared inside the try block, so that it is destroyed, and uncommitted writes rolled
        // back, before the handler runs and the cursor is closed.
        dao::DatabaseTransaction transaction(*db);
        if (key == -1) {
            // Walks the records in the order Load used, so change index 2 goes to the third
            // record. An index past the last record matches nothing.
            const int records = table.GetRecordCount();
            for (int i = 0; i < records && table.MoveTo(i + 1); ++i)
                if (const auto found = changes.find(i); found != changes.end())
                    applyRecordChanges(table, found->second);
        } else if (gotoRecord(table, key)) {
            // Load files a single record under index 0, so changes under other indexes are not
            // looked at here.
            if (const auto found = changes.find(0); found != changes.end())
                applyRecordChanges(table, found->second);
        }
        transaction.commit();
    } catch (const dao::DaoException& error) {
        failure = error.description();
        // An empty result means success to the caller, so an error without a description must
        // still give some text.
        if (failure.empty())
            failure = error.what();
    }
    table.CloseRecordset();
    return failure;
}

std::string readFieldText(const std::string& databasePath, const std::string& table, int key,
                          const std::string& field) {
    // Uses a cursor of its own, so reading one field does not move or close a recordset the caller
    // has open.
    dbaccess::CDbFile cursor;
    if (!cursor.OpenDatabase(databasePath, ""))
        return {};
    std::string text;
    if (cursor.OpenRecordset(table, true, false) && gotoRecord(cursor, key))
        text = cursor.GetFieldString(field);
    cursor.CloseDatabase();
    return text;
}

} // namespace pelta::results
