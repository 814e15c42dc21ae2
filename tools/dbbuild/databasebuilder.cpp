/*
 * Turns parsed schema and row sources into a finished database file. buildDatabase first runs
 * checkRows over all the rows, so a bad value is found before any file is created, then makes the
 * tables from tableDefOf and inserts the rows with bound parameters. valueFor is the shared
 * conversion from source text: checkRows calls it only for its exceptions, and the insert loop
 * calls it again for the value to store. helpRowsOf makes rows of the same form from schema and
 * captions, so they can go into a BuildRequest beside rows read from files.
 */
#include "tools/dbbuild/databasebuilder.h"

#include "data/userpassword.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/oledate.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

namespace pelta::dbbuild {

namespace {

// Succeeds only when the parser used the whole trimmed text: "12a" stops after 2 of 3 characters
// and fails, and an empty text fails on used > 0. `out` is overwritten even on failure, so it
// counts only when the result is true.
bool parseWholeLong(std::string_view s, long& out) {
    s = text::trim(s);
    std::size_t used = 0;
    out = text::parseLong(s, &used);
    return used > 0 && used == s.size();
}

// Works as parseWholeLong does, and also refuses infinity and NaN, which a column could not hold
// as a usable number.
bool parseWholeDouble(std::string_view s, double& out) {
    s = text::trim(s);
    std::size_t used = 0;
    out = text::parseDouble(s, &used);
    return used > 0 && used == s.size() && std::isfinite(out);
}

// Accepts -1 beside 1 because Access stores True as -1. Any other text returns false and leaves
// `out` as it was.
bool parseBit(std::string_view s, bool& out) {
    s = text::trim(s);
    if (s == "-1" || s == "1" || text::equalNoCase(s, "true") || text::equalNoCase(s, "да")) {
        out = true;
        return true;
    }
    if (s == "0" || text::equalNoCase(s, "false") || text::equalNoCase(s, "нет")) {
        out = false;
        return true;
    }
    return false;
}

// The stored value of one source text for column `c`; throws with `where` on a bad value.
dao::Variant valueFor(const ColumnSource& c, const std::string& v, const std::string& where) {
    // Always throws; the Variant return type only lets each branch of valueFor write `return
    // bad(...)`.
    auto bad = [&](const std::string& why) -> dao::Variant {
        throw SourceError(where + ": column " + c.name + " (" + c.declaredType() + "): " + why + ": \"" + v +
                          "\"");
    };
    const std::string& t = c.type;
    if (t == "TEXT") {
        // The width counts characters, not bytes: 50 Cyrillic letters take 100 bytes in UTF-8 and
        // still fit a text of 50.
        if (text::charLength(v) > static_cast<std::size_t>(c.size))
            return bad("text longer than " + std::to_string(c.size) + " characters");
        return dao::Variant(v);
    }
    if (t == "MEMO" || t == "GUID")
        return dao::Variant(v);
    if (t == "BYTE" || t == "SHORT" || t == "LONG" || t == "COUNTER") {
        long n = 0;
        if (!parseWholeLong(v, n))
            return bad("not a whole number");
        // The limits are tested on the long, before the narrowing casts below. 256 in a BYTE would
        // otherwise become 0, and 40000 in a SHORT would turn negative. LONG and COUNTER share the
        // 32-bit range.
        long lo = t == "BYTE" ? 0 : t == "SHORT" ? -32768 : std::numeric_limits<std::int32_t>::min();
        long hi = t == "BYTE" ? 255 : t == "SHORT" ? 32767 : std::numeric_limits<std::int32_t>::max();
        if (n < lo || n > hi)
            return bad("out of range");
        if (t == "BYTE")
            return dao::Variant::byteValue(static_cast<std::uint8_t>(n));
        if (t == "SHORT")
            return dao::Variant::shortValue(static_cast<std::int16_t>(n));
        return dao::Variant(static_cast<std::int32_t>(n));
    }
    if (t == "DOUBLE" || t == "SINGLE" || t == "CURRENCY") {
        double d = 0;
        if (!parseWholeDouble(v, d))
            return bad("not a number");
        if (t == "SINGLE")
            return dao::Variant::singleValue(static_cast<float>(d));
        if (t == "CURRENCY")
            return dao::Variant::currencyFromDouble(d);
        return dao::Variant(d);
    }
    if (t == "DATETIME") {
        auto d = dao::oleDateFromText(v);
        if (!d)
            return bad("not a date (YYYY-MM-DD[ HH:MM:SS])");
        return dao::Variant::date(*d);
    }
    if (t == "BIT") {
        bool b = false;
        if (!parseBit(v, b))
            return bad("not a yes/no value");
        return dao::Variant(b);
    }
    // LONGBINARY ends here, so such a column can only be left out of a row file or be empty in it.
    return bad("values of this type cannot come from a row file");
}

// COUNTER gives plain Long here, which says nothing of automatic numbering; tableDefOf therefore
// makes counters by a separate call and never asks this function about them.
dao::DataType dataTypeOf(const std::string& t) {
    if (t == "TEXT")
        return dao::DataType::Text;
    if (t == "MEMO")
        return dao::DataType::Memo;
    if (t == "BYTE")
        return dao::DataType::Byte;
    if (t == "SHORT")
        return dao::DataType::Integer;
    if (t == "LONG" || t == "COUNTER")
        return dao::DataType::Long;
    if (t == "SINGLE")
        return dao::DataType::Single;
    if (t == "DOUBLE")
        return dao::DataType::Double;
    if (t == "CURRENCY")
        return dao::DataType::Currency;
    if (t == "DATETIME")
        return dao::DataType::Date;
    if (t == "BIT")
        return dao::DataType::Boolean;
    if (t == "LONGBINARY")
        return dao::DataType::LongBinary;
    if (t == "GUID")
        return dao::DataType::Guid;
    throw SourceError("unknown type " + t);
}

dao::TableDef tableDefOf(const TableSource& t) {
    dao::TableDef def(t.name);
    for (const auto& c : t.columns) {
        dao::FieldDef f = c.type == "COUNTER" ? dao::FieldDef::counter(c.name)
                                              : dao::FieldDef::of(c.name, dataTypeOf(c.type), c.size);
        f.required = c.notNull;
        if (c.hasDefault) {
            // A text default is stored as a quoted literal with inner quotes doubled: a"b becomes
            // "a""b", and an empty default becomes "". Other defaults are passed on exactly as the
            // schema writes them.
            if (c.defaultIsText) {
                std::string quoted = "\"";
                for (char ch : c.defaultValue)
                    quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                f.defaultValue = quoted + "\"";
            } else {
                f.defaultValue = c.defaultValue;
            }
        }
        f.validationRule = c.rule;
        def.addField(std::move(f));
    }
    for (const auto& ix : t.indexes) {
        dao::IndexDef d;
        d.name = ix.name;
        d.primary = ix.primary;
        d.unique = ix.unique;
        for (const auto& col : ix.columns)
            d.fields.push_back({col, false});
        def.addIndex(std::move(d));
    }
    return def;
}

// Table and column are compared as one key joined by a line break, the form hashedColumns uses,
// without regard to case.
bool isHashed(const BuildRequest& r, const std::string& table, const std::string& column) {
    for (const auto& h : r.hashedColumns)
        if (text::equalNoCase(h, table + "\n" + column))
            return true;
    return false;
}

} // namespace

std::vector<RowSource> helpRowsOf(const SchemaSource& data, const HelpCaptions& captions) {
    std::vector<RowSource> out;
    // Pairs the name a help table is made for with the table that describes its fields. The
    // pointers refer into `data`, so nothing may change its tables while the loop runs.
    std::vector<std::pair<std::string, const TableSource*>> targets;
    for (const auto& t : data.tables)
        targets.emplace_back(t.name, &t);
    // An alias gets a help table of its own name, filled from the fields of the table it stands
    // for.
    for (const auto& alias : data.helpAliases)
        targets.emplace_back(alias.name, data.table(alias.table));
    for (const auto& [helpName, table] : targets) {
        const TableSource& t = *table;
        RowSource rs;
        rs.table = "Help_" + helpName;
        rs.source = "generated from the schema and the caption file";
        rs.origin = "help of " + t.name;
        rs.columns = {"English", "Russu", "Name", "Help", "HelpShiftF1", "Razm", "Velichina", "Stand_Razmer"};
        for (const auto& c : t.columns) {
            FieldHelp h;
            // The key uses the real table name, so an alias shares the captions of its table.
            auto it = captions.find(t.name + "\n" + c.name);
            if (it != captions.end())
                h = it->second;
            // A field without a caption is shown by its name.
            std::string caption = h.caption.empty() ? c.name : h.caption;
            // An empty text becomes Null in the help row instead of an empty string.
            auto opt = [](const std::string& s) {
                return s.empty() ? std::nullopt : std::optional<std::string>(s);
            };
            // Only a captioned field has a long help; the others keep Null, as a
            // user's own help database may.
            const std::string longHelp =
                it != captions.end() ? longHelpText(t.name, c.name, h) : std::string();
            // The values must keep the order of rs.columns, as they are matched by position. The
            // short columns are cut here because valueFor refuses a text that is too long and does
            // not shorten it.
            rs.rows.push_back({c.name, text::cutChars(caption, 50), caption, opt(text::cutChars(h.help, 130)),
                               opt(longHelp), opt(h.storedUnit), opt(h.quantity),
                               opt(text::cutChars(h.storedUnit, 15))});
            // Generated rows have no source line, but each needs an entry: buildDatabase reads
            // rowLines by row index without testing its length.
            rs.rowLines.push_back(0);
        }
        out.push_back(std::move(rs));
    }
    return out;
}

// Stops at the first fault. For each row source the table and column names are settled first, then
// missing required columns, then the single values.
void checkRows(const SchemaSource& schema, const std::vector<RowSource>& rows) {
    for (const auto& rs : rows) {
        const TableSource* t = schema.table(rs.table);
        if (!t)
            throw SourceError(rs.origin + ": table \"" + rs.table + "\" is not in the schema");
        std::vector<const ColumnSource*> cols;
        for (const auto& name : rs.columns) {
            const ColumnSource* c = t->column(name);
            if (!c)
                throw SourceError(rs.origin + ": column " + name + " is not in table \"" + rs.table + "\"");
            cols.push_back(c);
        }
        for (const auto& c : t->columns) {
            bool present = false;
            // Compares addresses, not names, so the pointers in `cols` must point into t->columns
            // itself.
            for (const auto* p : cols)
                present = present || p == &c;
            // A column may be left out when the database can fill it: a counter is numbered and a
            // default stands in.
            if (c.notNull && c.type != "COUNTER" && !c.hasDefault && !present)
                throw SourceError(rs.origin + ": required column " + c.name + " is missing");
        }
        for (std::size_t i = 0; i < rs.rows.size(); ++i) {
            std::string where = rs.origin + ":" + std::to_string(i < rs.rowLines.size() ? rs.rowLines[i] : 0);
            for (std::size_t k = 0; k < cols.size(); ++k) {
                const auto& v = rs.rows[i][k];
                if (!v) {
                    // A default does not help here: the column is named in the INSERT and Null is
                    // bound to it, so an empty required value is an error even if the column has a
                    // default.
                    if (cols[k]->notNull && cols[k]->type != "COUNTER")
                        throw SourceError(where + ": required column " + cols[k]->name + " is empty");
                    continue;
                }
                // Called only to make a bad value throw; the converted value is dropped.
                valueFor(*cols[k], *v, where);
            }
        }
    }
}

void buildDatabase(const BuildRequest& r) {
    checkRows(r.schema, r.rows);
    namespace fs = std::filesystem;
    // Built beside the target and moved over it at the end: a failed build
    // leaves no half-made database under the shipped name.
    const std::string temp = r.outputPath + ".building";
    // Clears what an interrupted build may have left. The error code keeps a missing file from
    // raising an exception.
    std::error_code ec;
    fs::remove(temp, ec);
    fs::remove(temp + "-wal", ec);
    fs::remove(temp + "-shm", ec);
    try {
        dao::CreateOptions co;
        co.password = r.password;
        co.userVersion = r.userVersion;
        co.overwrite = true;
        dao::Database::createDatabase(temp, co);
        dao::Workspace ws;
        {
            // This block ends before the rename, so the database and the transaction are gone by
            // the time the file is moved.
            dao::Database db(ws);
            dao::OpenOptions oo;
            oo.exclusive = true;
            oo.password = r.password;
            db.open(temp, oo);
            for (const auto& t : r.schema.tables) {
                // The layer's exception is caught only to add the table name, which the source's
                // maintainer needs to find the fault.
                try {
                    db.createTable(tableDefOf(t));
                } catch (const dao::DaoException& e) {
                    throw SourceError("table \"" + t.name + "\": " + e.what());
                }
            }
            // Begins after the tables exist and covers the inserts alone. An exception skips the
            // commit, and the outer handler then deletes the file.
            dao::Transaction tr(ws);
            for (const auto& rs : r.rows) {
                const TableSource* t = r.schema.table(rs.table);
                if (rs.rows.empty())
                    continue;
                std::string sql = "INSERT INTO " + dao::bracketName(t->name) + " (";
                std::string marks;
                // Names come from the schema, so its spelling is used and not the row file's. Two
                // columns give two names and the marks "?, ?", filled by position from `params`.
                for (std::size_t k = 0; k < rs.columns.size(); ++k) {
                    sql += (k ? ", " : "") + dao::bracketName(t->column(rs.columns[k])->name);
                    marks += k ? ", ?" : "?";
                }
                sql += ") VALUES (" + marks + ")";
                for (std::size_t i = 0; i < rs.rows.size(); ++i) {
                    std::string where = rs.origin + ":" + std::to_string(rs.rowLines[i]);
                    dao::Params params;
                    for (std::size_t k = 0; k < rs.columns.size(); ++k) {
                        const ColumnSource* c = t->column(rs.columns[k]);
                        const auto& v = rs.rows[i][k];
                        // Null is tested first, so an absent value in a hashed column stays Null
                        // and is not stored as the hash of an empty text.
                        if (!v)
                            params.push_back(dao::Variant::null());
                        else if (isHashed(r, t->name, c->name))
                            params.push_back(dao::Variant(data::hashUserPassword(*v)));
                        else
                            params.push_back(valueFor(*c, *v, where));
                    }
                    try {
                        db.execute(sql, params);
                    } catch (const dao::DaoException& e) {
                        throw SourceError(where + ": " + e.what());
                    }
                }
            }
            tr.commit();
            db.close();
        }
        // A failed rename throws and reaches the cleanup below. The removals after it use the
        // error code, so a leftover side file cannot fail a finished build.
        fs::rename(temp, r.outputPath);
        fs::remove(temp + "-wal", ec);
        fs::remove(temp + "-shm", ec);
    } catch (...) {
        // Removal errors are ignored so that the exception passed on is the one that stopped the
        // build.
        fs::remove(temp, ec);
        fs::remove(temp + "-wal", ec);
        fs::remove(temp + "-shm", ec);
        throw;
    }
}

} // namespace pelta::dbbuild
