#include "platform/dao/recordset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/dao/connection.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/oledate.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dao {

namespace {

constexpr long kBatch = 512;
constexpr int kSetSize = 128; // row ids per query of a batch in another order

// How a column's stored value becomes a Variant.
enum class ReadAs { Text, Short, Byte, Long, Bool, Single, Double, Currency, Date, Binary, Any };

ReadAs readAsOf(const FieldDef& f, bool declared) {
    if (!declared)
        return ReadAs::Any;
    switch (f.type) {
    case DataType::Text:
    case DataType::Memo:
    case DataType::Guid:
        return ReadAs::Text;
    case DataType::Integer:
        return ReadAs::Short;
    case DataType::Byte:
        return ReadAs::Byte;
    case DataType::Long:
        return ReadAs::Long;
    case DataType::Boolean:
        return ReadAs::Bool;
    case DataType::Single:
        return ReadAs::Single;
    case DataType::Double:
        return ReadAs::Double;
    case DataType::Currency:
        return ReadAs::Currency;
    case DataType::Date:
        return ReadAs::Date;
    case DataType::Binary:
    case DataType::LongBinary:
        return ReadAs::Binary;
    }
    return ReadAs::Any;
}

// Reads through the column's value object: one call per column instead of
// several checked ones (this is the inner loop of every scan).
void readColumn(sqlite3_stmt* s, int col, ReadAs as, Variant& out) {
    using K = Variant::Kind;
    sqlite3_value* v = sqlite3_column_value(s, col);
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
        out.setNull();
        return;
    }
    switch (as) {
    case ReadAs::Text: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        out.setText(std::string_view(t, static_cast<std::size_t>(sqlite3_value_bytes(v))));
        return;
    }
    case ReadAs::Long:
        out.setInt(K::Long, sqlite3_value_int64(v));
        return;
    case ReadAs::Short:
        out.setInt(K::Short, sqlite3_value_int64(v));
        return;
    case ReadAs::Byte:
        out.setInt(K::Byte, sqlite3_value_int64(v));
        return;
    case ReadAs::Bool:
        out.setInt(K::Bool, sqlite3_value_int64(v) != 0 ? -1 : 0);
        return;
    case ReadAs::Single:
        out.setReal(K::Single, static_cast<float>(sqlite3_value_double(v)));
        return;
    case ReadAs::Double:
        out.setReal(K::Double, sqlite3_value_double(v));
        return;
    case ReadAs::Currency:
        out.setInt(K::Currency, static_cast<std::int64_t>(std::llround(sqlite3_value_double(v) * 10000.0)));
        return;
    case ReadAs::Date: {
        if (type == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const std::string_view text(t, static_cast<std::size_t>(sqlite3_value_bytes(v)));
            if (auto d = oleDateFromText(text))
                out.setReal(K::Date, *d);
            else
                out.setText(text);
        } else {
            out.setReal(K::Date, sqlite3_value_double(v));
        }
        return;
    }
    case ReadAs::Binary:
        out.setBinary(sqlite3_value_blob(v), static_cast<std::size_t>(sqlite3_value_bytes(v)));
        return;
    case ReadAs::Any:
        switch (type) {
        case SQLITE_INTEGER:
            out.setInt(K::Long, sqlite3_value_int64(v));
            return;
        case SQLITE_FLOAT:
            out.setReal(K::Double, sqlite3_value_double(v));
            return;
        case SQLITE_BLOB:
            out.setBinary(sqlite3_value_blob(v), static_cast<std::size_t>(sqlite3_value_bytes(v)));
            return;
        default: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            out.setText(std::string_view(t, static_cast<std::size_t>(sqlite3_value_bytes(v))));
            return;
        }
        }
    }
}

// Hash of names that accepts string views (lookup without a temporary string).
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string unquote(const std::string& q) {
    if (q.size() >= 2 && q.front() == '"') {
        std::string out;
        for (std::size_t i = 1; i + 1 < q.size(); ++i) {
            if (q[i] == '"' && q[i + 1] == '"')
                ++i;
            out.push_back(q[i]);
        }
        return out;
    }
    return q;
}

// Strict number from text (the whole text, blanks around allowed).
bool numberFromText(std::string_view t, double& out) {
    t = text::trim(t);
    if (t.empty())
        return false;
    std::size_t used = 0;
    out = text::parseDouble(t, &used);
    return used == t.size();
}

} // namespace

struct Recordset::Impl {
    Database* db; // null once the database has ended
    Connection* conn = nullptr;
    bool open = false;
    RecordsetType type = RecordsetType::Dynaset;
    int options = 0;
    std::string source;
    Params params;

    // Keyed: rows by row id of one table.
    bool keyed = false;
    bool updatable = false;
    std::string table;     // stored spelling
    std::string qualifier; // "t" or the alias
    std::string fromClause;
    std::string selectList;
    std::string rest; // WHERE / ORDER BY / LIMIT
    TranslatedSql translated;
    std::vector<std::int64_t> ids;
    // Lazy keyset (no ORDER BY): row ids are read page by page in row-id order up to
    // the highest row id at open; `complete` once the end was reached.
    bool lazy = false;
    bool complete = true;
    std::int64_t maxId = 0;
    std::string whereCondition; // "" or the condition of the source's WHERE
    StatementHandle fetchPage;
    int afterIndex = 0, maxIndex = 0;
    std::unordered_map<std::int64_t, long> positionOf; // built on demand
    bool positionsValid = false;
    StatementHandle fetchRange, fetchOne, fetchSet;
    std::unordered_map<std::int64_t, std::size_t> slotOf; // row id -> cache slot while a set is read
    int loIndex = 0, hiIndex = 0, oneIndex = 0;
    int counterField = -1;

    // Snapshot of a query: values row by row.
    std::vector<Variant> rows;

    std::vector<FieldDef> fields;
    std::vector<ReadAs> readAs;
    std::vector<std::size_t> undeclared;              // computed columns, typed by their values
    std::vector<std::string> originColumn;            // stored column of the table, "" for expressions
    std::vector<std::string> defaultSql;              // SQL default of each field ("" none), shown by AddNew
    std::unordered_map<std::string, int> fieldByName; // upper-cased name -> index
    // Names as spelled in the source, looked up without building a string.
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> fieldByExactName;

    // Row cache of a keyed recordset.
    long cacheFirst = 0, cacheCount = 0;
    std::vector<Variant> cache;
    std::vector<char> cachePresent;

    long pos = -1;
    bool currentDeleted = false;

    EditMode mode = EditMode::None;
    std::vector<Variant> buffer;
    std::vector<char> dirty;
    std::int64_t editId = 0;
    std::int64_t lastModified = 0;
    bool haveLastModified = false;
    std::unordered_map<std::string, StatementHandle> writeStatements;

    std::string indexName;
    IndexDef currentIndex;
    bool noMatch = false;

    explicit Impl(Database& d) : db(&d) {}

    Database& database() const {
        if (!db)
            throw DaoException(jet::kObjectClosed,
                               "Object invalid or no longer set: the database has closed.");
        return *db;
    }

    long known() const {
        return keyed ? static_cast<long>(ids.size())
                     : static_cast<long>(rows.size() / std::max<std::size_t>(1, fields.size()));
    }
    long count() {
        if (keyed && !complete)
            completeKeyset();
        return known();
    }
    // True when position p exists, reading pages of a lazy keyset as needed.
    bool has(long p) {
        if (p < 0)
            return false;
        while (p >= known() && keyed && !complete) {
            if (p >= known() + kBatch)
                pageIds(p - known() + 1); // a far jump: row ids only
            else
                pageForward();
        }
        return p < known();
    }
    void pageIds(long count);
    void pageForward();
    void completeKeyset();
    int columns() const { return static_cast<int>(fields.size()); }

    void requireOpen() const {
        if (!open)
            throw DaoException(jet::kObjectClosed,
                               "Object invalid or no longer set: the recordset is not open.");
    }
    void requireCurrent() {
        requireOpen();
        if (currentDeleted || !has(pos))
            throw DaoException(jet::kNoCurrentRecord, "No current record (" + describe() + ").");
    }
    std::string describe() const { return table.empty() ? source : table; }

    StatementHandle prepareOwn(const std::string& sql) {
        sqlite3_stmt* raw = nullptr;
        const int rc =
            sqlite3_prepare_v3(conn->handle(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        StatementHandle s(raw);
        if (rc != SQLITE_OK)
            throwSqlite(conn->handle(), rc, describe());
        return s;
    }

    void bindLiterals(sqlite3_stmt* s, const TranslatedSql& t, const Params& p) {
        if (p.size() < t.paramSlots.size())
            throw DaoException(jet::kTooFewParameters, "Too few parameters. Expected " +
                                                           std::to_string(t.paramSlots.size()) + " (" +
                                                           describe() + ").");
        const int available = sqlite3_bind_parameter_count(s);
        std::size_t next = 0;
        for (std::size_t i = 0; i < t.literals.size(); ++i) {
            const int marker = static_cast<int>(i + 1);
            const Variant* v = &t.literals[i];
            if (next < t.paramSlots.size() && t.paramSlots[next] == marker)
                v = &p[next++];
            if (marker <= available)
                bindVariant(s, marker, *v);
        }
    }

    // Splits a translated SELECT over one table; false for anything else.
    bool splitSingleTable(const std::string& sql) {
        const std::vector<SqlWord> words = topLevelWords(sql);
        std::size_t from = words.size();
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string& w = words[i].upper;
            if (w == "DISTINCT" || w == "GROUP" || w == "HAVING" || w == "UNION" || w == "JOIN" ||
                w == "INTERSECT" || w == "EXCEPT" || w == "WINDOW")
                return false;
            if (w == "FROM" && from == words.size())
                from = i;
            if (w == "OVER")
                return false;
            // An aggregate in the select list makes one row of many.
            if (from == words.size() && (w == "COUNT" || w == "SUM" || w == "MIN" || w == "MAX" ||
                                         w == "AVG" || w == "TOTAL" || w == "GROUP_CONCAT")) {
                std::size_t k = words[i].end;
                while (k < sql.size() && isSpace(sql[k]))
                    ++k;
                if (k < sql.size() && sql[k] == '(')
                    return false;
            }
        }
        if (from == words.size() || words.empty() || words[0].upper != "SELECT")
            return false;
        std::size_t i = from + 1;
        if (i >= words.size() || words[i].upper != "\"")
            return false;
        const SqlWord& name = words[i];
        std::string aliasText;
        std::size_t end = name.end;
        ++i;
        if (i < words.size() && words[i].upper == ".")
            return false; // schema-qualified (attached) table: read-only snapshot
        if (i < words.size() && words[i].upper == "AS")
            ++i;
        static const char* const clauseWords[] = {"WHERE", "ORDER", "LIMIT"};
        auto isClause = [&](const std::string& w) {
            for (const char* c : clauseWords)
                if (w == c)
                    return true;
            return false;
        };
        if (i < words.size() && !isClause(words[i].upper) && words[i].upper != ",") {
            aliasText = sql.substr(words[i].begin, words[i].end - words[i].begin);
            end = words[i].end;
            ++i;
        }
        if (i < words.size() && !isClause(words[i].upper))
            return false; // a comma join or something else
        const std::string stored = conn->findTable(unquote(sql.substr(name.begin, name.end - name.begin)));
        if (stored.empty())
            return false;
        table = stored;
        qualifier = aliasText.empty() ? quoteIdentifier(stored) : aliasText;
        selectList = sql.substr(words[0].end, words[from].begin - words[0].end);
        fromClause = sql.substr(words[from].end, end - words[from].end);
        rest = sql.substr(end);
        return true;
    }

    void describeColumns(sqlite3_stmt* s, int firstColumn) {
        fields.clear();
        readAs.clear();
        originColumn.clear();
        defaultSql.clear();
        fieldByName.clear();
        fieldByExactName.clear();
        counterField = -1;
        const int n = sqlite3_column_count(s);
        const std::vector<Connection::ColumnInfo>* tableColumns = keyed ? &conn->columns(table) : nullptr;
        for (int i = firstColumn; i < n; ++i) {
            FieldDef f;
            f.name = sqlite3_column_name(s, i);
            const char* decl = sqlite3_column_decltype(s, i);
            const char* origin = sqlite3_column_origin_name(s, i);
            const char* originTable = sqlite3_column_table_name(s, i);
            if (decl)
                parseDeclaredType(decl, f);
            else
                f.type = DataType::Memo;
            std::string originName;
            if (keyed && origin && originTable && text::equalNoCase(originTable, table)) {
                originName = origin;
                for (const Connection::ColumnInfo& c : *tableColumns)
                    if (c.name == originName) {
                        f.required = c.notNull;
                        if (!c.defaultSql.empty()) {
                            f.defaultValue = defaultValueFromSql(c.defaultSql);
                            defaultSql.resize(fields.size() + 1);
                            defaultSql[fields.size()] = c.defaultSql;
                        }
                    }
                f.sourceTable = table;
                if (!f.isAutoIncrement())
                    f.attributes |= UpdatableField;
                else
                    counterField = static_cast<int>(fields.size());
            } else if (originTable) {
                f.sourceTable = originTable;
            }
            f.ordinalPosition = static_cast<int>(fields.size());
            fieldByName.emplace(text::toUpper(f.name), static_cast<int>(fields.size()));
            fieldByExactName.emplace(f.name, static_cast<int>(fields.size()));
            readAs.push_back(readAsOf(f, decl != nullptr));
            originColumn.push_back(originName);
            fields.push_back(std::move(f));
        }
        buffer.assign(fields.size(), Variant());
        dirty.assign(fields.size(), 0);
        defaultSql.resize(fields.size());
        undeclared.clear();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (readAs[i] == ReadAs::Any)
                undeclared.push_back(i);
    }

    // A computed column (Count(*), Max(uzel), uzel & kod) takes the type of its
    // value, as Jet types an expression by its result; Memo while it has none.
    void typeByValue(std::size_t i, const Variant& v) {
        FieldDef& f = fields[i];
        switch (v.kind()) {
        case Variant::Kind::Long:
            f.type = v.rawInt() >= std::numeric_limits<std::int32_t>::min() &&
                             v.rawInt() <= std::numeric_limits<std::int32_t>::max()
                         ? DataType::Long
                         : DataType::Double;
            break;
        case Variant::Kind::Double:
            f.type = DataType::Double;
            break;
        case Variant::Kind::Binary:
            f.type = DataType::LongBinary;
            break;
        case Variant::Kind::Text:
            f.type = text::charLength(v.textRef()) <= static_cast<std::size_t>(kMaxTextSize) ? DataType::Text
                                                                                             : DataType::Memo;
            break;
        default:
            return;
        }
        f.size = f.type == DataType::Text ? kMaxTextSize : dataTypeSize(f.type);
    }

    // Types the computed columns by the first row of the source.
    void typeComputedColumnsByFirstRow() {
        if (undeclared.empty())
            return;
        StatementHandle s = prepareOwn(translated.sql);
        bindLiterals(s.get(), translated, params);
        const int rc = sqlite3_step(s.get());
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE)
                throwSqlite(conn->handle(), rc, describe());
            return;
        }
        Variant v;
        for (std::size_t i : undeclared) {
            readColumn(s.get(), static_cast<int>(i), ReadAs::Any, v);
            typeByValue(i, v);
        }
    }

    // The default value of field i as AddNew shows it (Null when there is none).
    Variant defaultOf(std::size_t i) {
        if (defaultSql[i].empty())
            return Variant::null();
        try {
            StatementHandle s = prepareOwn("SELECT " + defaultSql[i]);
            if (sqlite3_step(s.get()) != SQLITE_ROW)
                return Variant::null();
            Variant raw;
            readColumn(s.get(), 0, ReadAs::Any, raw);
            return convert(static_cast<int>(i), raw);
        } catch (const DaoException&) {
            return Variant::null();
        }
    }

    void openSource() {
        conn = &database().connection();
        conn->trimCaches();
        std::string_view src = source;
        while (!src.empty() && isSpace(src.front()))
            src.remove_prefix(1);
        auto startsWith = [&](const char* w) {
            const std::size_t n = std::strlen(w);
            return src.size() >= n && text::equalNoCase(src.substr(0, n), w) &&
                   (src.size() == n || !std::isalnum(static_cast<unsigned char>(src[n])));
        };
        std::string jet;
        if (startsWith("SELECT") || startsWith("PARAMETERS") || startsWith("TRANSFORM")) {
            jet = std::string(src);
        } else {
            // A table name (or a stored query).
            const std::string stored = conn->findTable(source);
            if (stored.empty()) {
                for (const QueryDef& q : database().queryDefs())
                    if (text::equalNoCase(q.name, text::trim(source))) {
                        jet = q.sql;
                        break;
                    }
                if (jet.empty())
                    throw DaoException(jet::kTableNotFound, "Could not find the table or query '" + source +
                                                                "' ('" + conn->path + "').");
            } else {
                jet = "SELECT * FROM [" + stored + "]";
            }
        }
        translated = conn->translate(jet);
        if (!translated.isSelect || !translated.intoTable.empty())
            throw DaoException(jet::kOperationNotSupported, "Not a SELECT text: '" + source + "'.");
        keyed = splitSingleTable(translated.sql);
        updatable = keyed && !conn->readOnly && (options & ReadOnly) == 0 &&
                    type != RecordsetType::Snapshot && type != RecordsetType::ForwardOnly;
        if (type == RecordsetType::Table && !keyed)
            throw DaoException(jet::kOperationNotSupported,
                               "A table-type recordset needs a table name ('" + source + "').");
        if (keyed)
            openKeyed();
        else
            openSnapshot();
        open = true;
        pos = has(0) ? 0 : -1;
        currentDeleted = false;
        mode = EditMode::None;
        noMatch = false;
    }

    void openKeyed() {
        // The fetch statements also describe the fields.
        // Markers of our own follow those of the source's values.
        const int first = static_cast<int>(translated.literals.size()) + 1;
        loIndex = first;
        hiIndex = first + 1;
        oneIndex = first;
        afterIndex = first;
        maxIndex = first + 1;
        const std::string m1 = "?" + std::to_string(first), m2 = "?" + std::to_string(first + 1);
        fetchRange = prepareOwn("SELECT " + qualifier + ".rowid," + selectList + " FROM" + fromClause +
                                " WHERE " + qualifier + ".rowid BETWEEN " + m1 + " AND " + m2 + " ORDER BY " +
                                qualifier + ".rowid");
        fetchOne = prepareOwn("SELECT " + qualifier + ".rowid," + selectList + " FROM" + fromClause +
                              " WHERE " + qualifier + ".rowid = " + m1);
        describeColumns(fetchRange.get(), 1);
        typeComputedColumnsByFirstRow();
        // Without ORDER BY or LIMIT the keyset is read lazily in row-id order.
        lazy = true;
        whereCondition.clear();
        const std::vector<SqlWord> words = topLevelWords(rest);
        for (const SqlWord& w : words)
            if (w.upper == "ORDER" || w.upper == "LIMIT" || w.upper == "OFFSET")
                lazy = false;
        if (lazy && !words.empty()) {
            if (words[0].upper != "WHERE")
                lazy = false;
            else
                whereCondition = rest.substr(words[0].end);
        }
        // The condition is pasted into the paging statements: it must not leave its parentheses.
        if (!whereCondition.empty())
            requireStandaloneExpression(whereCondition);
        if (lazy) {
            std::string sql = "SELECT " + qualifier + ".rowid," + selectList + " FROM" + fromClause +
                              " WHERE " + qualifier + ".rowid > " + m1 + " AND " + qualifier +
                              ".rowid <= " + m2;
            if (!whereCondition.empty())
                sql += " AND (" + whereCondition + ")";
            sql += " ORDER BY " + qualifier + ".rowid LIMIT " + std::to_string(kBatch);
            fetchPage = prepareOwn(sql);
            maxId = conn->queryInt("SELECT coalesce(max(rowid), 0) FROM " + quoteIdentifier(table));
            ids.clear();
            complete = false;
            positionsValid = false;
            invalidateCache();
        } else {
            loadKeyset(std::string());
        }
    }

    void loadKeyset(const std::string& orderOverride) {
        std::string sql = "SELECT " + qualifier + ".rowid FROM" + fromClause;
        if (orderOverride.empty()) {
            sql += rest;
        } else {
            // Table-type recordset in index order.
            sql += " ORDER BY " + orderOverride;
        }
        StatementHandle keys = prepareOwn(sql);
        bindLiterals(keys.get(), translated, params);
        ids.clear();
        complete = true;
        int rc;
        while ((rc = sqlite3_step(keys.get())) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(keys.get(), 0));
        if (rc != SQLITE_DONE)
            throwSqlite(conn->handle(), rc, describe());
        positionsValid = false;
        invalidateCache();
    }

    void openSnapshot() {
        StatementHandle s = prepareOwn(translated.sql);
        bindLiterals(s.get(), translated, params);
        describeColumns(s.get(), 0);
        rows.clear();
        const int n = columns();
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const std::size_t base = rows.size();
            rows.resize(base + static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                readColumn(s.get(), i, readAs[static_cast<std::size_t>(i)],
                           rows[base + static_cast<std::size_t>(i)]);
        }
        if (rc != SQLITE_DONE)
            throwSqlite(conn->handle(), rc, describe());
        const std::size_t width = fields.size();
        for (std::size_t i : undeclared)
            for (std::size_t base = 0; base < rows.size(); base += width)
                if (!rows[base + i].isNullish()) {
                    typeByValue(i, rows[base + i]);
                    break;
                }
    }

    void invalidateCache() {
        cacheFirst = 0;
        cacheCount = 0;
    }

    // Loads the batch that holds position p.
    void loadBatch(long p) {
        const long n = known();
        long first = p;
        if (cacheCount > 0 && p < cacheFirst)
            first = std::max(0L, p - kBatch + 1); // moving backwards
        const long last = std::min(n, first + kBatch);
        const long size = last - first;
        const std::size_t cols = fields.size();
        if (cache.size() < static_cast<std::size_t>(kBatch) * cols) {
            cache.resize(static_cast<std::size_t>(kBatch) * cols);
            cachePresent.resize(static_cast<std::size_t>(kBatch));
        }
        std::fill(cachePresent.begin(), cachePresent.end(), 0);
        bool increasing = true;
        for (long i = first + 1; i < last && increasing; ++i)
            increasing = ids[static_cast<std::size_t>(i)] > ids[static_cast<std::size_t>(i - 1)];
        const std::int64_t lo = ids[static_cast<std::size_t>(first)];
        const std::int64_t hi = ids[static_cast<std::size_t>(last - 1)];
        if (increasing && hi - lo < 4 * kBatch) {
            sqlite3_stmt* s = fetchRange.get();
            StatementScope scope(s);
            bindLiterals(s, translated, params);
            sqlite3_bind_int64(s, loIndex, lo);
            sqlite3_bind_int64(s, hiIndex, hi);
            long j = first;
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                const std::int64_t id = sqlite3_column_int64(s, 0);
                while (j < last && ids[static_cast<std::size_t>(j)] < id)
                    ++j;
                if (j >= last)
                    break;
                if (ids[static_cast<std::size_t>(j)] != id)
                    continue;
                const std::size_t slot = static_cast<std::size_t>(j - first);
                Variant* row = &cache[slot * cols];
                for (std::size_t c = 0; c < cols; ++c)
                    readColumn(s, static_cast<int>(c + 1), readAs[c], row[c]);
                cachePresent[slot] = 1;
                ++j;
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                throwSqlite(conn->handle(), rc, describe());
        } else {
            // Rows in another order (ORDER BY, an index): by sets of row ids.
            if (!fetchSet) {
                std::string list;
                for (int k = 0; k < kSetSize; ++k)
                    list += (k ? ",?" : "?") + std::to_string(oneIndex + k);
                fetchSet = prepareOwn("SELECT " + qualifier + ".rowid," + selectList + " FROM" + fromClause +
                                      " WHERE " + qualifier + ".rowid IN (" + list + ")");
            }
            sqlite3_stmt* s = fetchSet.get();
            for (long from = first; from < last; from += kSetSize) {
                const long to = std::min(last, from + kSetSize);
                slotOf.clear();
                StatementScope scope(s);
                bindLiterals(s, translated, params);
                for (long j = from; j < to; ++j) {
                    sqlite3_bind_int64(s, oneIndex + static_cast<int>(j - from),
                                       ids[static_cast<std::size_t>(j)]);
                    slotOf.emplace(ids[static_cast<std::size_t>(j)], static_cast<std::size_t>(j - first));
                }
                int rc;
                while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                    auto it = slotOf.find(sqlite3_column_int64(s, 0));
                    if (it == slotOf.end())
                        continue;
                    Variant* row = &cache[it->second * cols];
                    for (std::size_t c = 0; c < cols; ++c)
                        readColumn(s, static_cast<int>(c + 1), readAs[c], row[c]);
                    cachePresent[it->second] = 1;
                }
                if (rc != SQLITE_DONE)
                    throwSqlite(conn->handle(), rc, describe());
            }
        }
        cacheFirst = first;
        cacheCount = size;
    }

    // Reads the row at p afresh (after a jump: the row may have changed since its batch was read).
    void loadSingle(long p) {
        if (!keyed || !has(p))
            return;
        const std::size_t cols = fields.size();
        if (cache.size() < static_cast<std::size_t>(kBatch) * cols) {
            cache.resize(static_cast<std::size_t>(kBatch) * cols);
            cachePresent.resize(static_cast<std::size_t>(kBatch));
        }
        sqlite3_stmt* s = fetchOne.get();
        StatementScope scope(s);
        bindLiterals(s, translated, params);
        sqlite3_bind_int64(s, oneIndex, ids[static_cast<std::size_t>(p)]);
        const int rc = sqlite3_step(s);
        cachePresent[0] = 0;
        if (rc == SQLITE_ROW) {
            for (std::size_t c = 0; c < cols; ++c)
                readColumn(s, static_cast<int>(c + 1), readAs[c], cache[c]);
            cachePresent[0] = 1;
        } else if (rc != SQLITE_DONE) {
            throwSqlite(conn->handle(), rc, describe());
        }
        cacheFirst = p;
        cacheCount = 1;
    }

    const Variant* currentRow() {
        requireCurrent();
        if (!keyed)
            return &rows[static_cast<std::size_t>(pos) * fields.size()];
        if (pos < cacheFirst || pos >= cacheFirst + cacheCount)
            loadBatch(pos);
        const std::size_t slot = static_cast<std::size_t>(pos - cacheFirst);
        if (!cachePresent[slot])
            throw DaoException(jet::kNoCurrentRecord, "Record is deleted (" + describe() + ").");
        return &cache[slot * fields.size()];
    }

    void buildPositions() {
        if (!complete)
            completeKeyset();
        if (positionsValid)
            return;
        positionOf.clear();
        positionOf.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            positionOf.emplace(ids[i], static_cast<long>(i));
        positionsValid = true;
    }

    void checkEditable() const {
        requireOpen();
        if (!updatable)
            throw DaoException(jet::kReadOnly,
                               "Cannot update. Database or object is read-only (" + describe() + ").");
    }

    Variant convert(int index, const Variant& v) const;

    std::int64_t nextCounterValue() {
        auto it = conn->nextCounter.find(table);
        if (it != conn->nextCounter.end() && sqlite3_get_autocommit(conn->handle()) == 0)
            return it->second;
        const std::int64_t next =
            conn->queryInt("SELECT coalesce(max(rowid), 0) + 1 FROM " + quoteIdentifier(table));
        return std::max(next, conn->storedCounterNext(table));
    }

    sqlite3_stmt* writeStatement(const std::string& key, const std::string& sql) {
        auto it = writeStatements.find(key);
        if (it != writeStatements.end())
            return it->second.get();
        return writeStatements.emplace(key, prepareOwn(sql)).first->second.get();
    }

    void update();

    // Binds the edit buffer's value of field i.
    void bindField(sqlite3_stmt* s, int marker, std::size_t i) { bindVariant(s, marker, buffer[i]); }
    enum class FindKind { First, Last, Next, Prev };
    bool find(FindKind kind, std::string_view criteria, const Params& params);
};

void Recordset::Impl::pageForward() {
    sqlite3_stmt* s = fetchPage.get();
    StatementScope scope(s);
    bindLiterals(s, translated, params);
    sqlite3_bind_int64(s, afterIndex, ids.empty() ? std::numeric_limits<std::int64_t>::min() : ids.back());
    sqlite3_bind_int64(s, maxIndex, maxId);
    const std::size_t cols = fields.size();
    if (cache.size() < static_cast<std::size_t>(kBatch) * cols) {
        cache.resize(static_cast<std::size_t>(kBatch) * cols);
        cachePresent.resize(static_cast<std::size_t>(kBatch));
    }
    const long first = known();
    long got = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(s, 0));
        Variant* row = &cache[static_cast<std::size_t>(got) * cols];
        for (std::size_t c = 0; c < cols; ++c)
            readColumn(s, static_cast<int>(c + 1), readAs[c], row[c]);
        cachePresent[static_cast<std::size_t>(got)] = 1;
        ++got;
    }
    if (rc != SQLITE_DONE)
        throwSqlite(conn->handle(), rc, describe());
    positionsValid = false;
    if (got < kBatch)
        complete = true;
    if (got > 0) {
        cacheFirst = first;
        cacheCount = got;
    }
}

void Recordset::Impl::pageIds(long count) {
    std::string sql = "SELECT " + qualifier + ".rowid FROM" + fromClause + " WHERE " + qualifier +
                      ".rowid > ?" + std::to_string(afterIndex) + " AND " + qualifier + ".rowid <= ?" +
                      std::to_string(maxIndex);
    if (!whereCondition.empty())
        sql += " AND (" + whereCondition + ")";
    sql += " ORDER BY " + qualifier + ".rowid LIMIT " + std::to_string(count);
    StatementHandle s = prepareOwn(sql);
    bindLiterals(s.get(), translated, params);
    sqlite3_bind_int64(s.get(), afterIndex,
                       ids.empty() ? std::numeric_limits<std::int64_t>::min() : ids.back());
    sqlite3_bind_int64(s.get(), maxIndex, maxId);
    long got = 0;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(s.get(), 0));
        ++got;
    }
    if (rc != SQLITE_DONE)
        throwSqlite(conn->handle(), rc, describe());
    if (got < count)
        complete = true;
    positionsValid = false;
}

void Recordset::Impl::completeKeyset() {
    if (ids.empty() && whereCondition.empty()) {
        // All row ids of the table: SQLite may read them from its smallest index,
        // in that index's order, so they are put in row-id order here.
        StatementHandle s = prepareOwn("SELECT rowid FROM " + quoteIdentifier(table));
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const std::int64_t id = sqlite3_column_int64(s.get(), 0);
            if (id <= maxId)
                ids.push_back(id);
        }
        if (rc != SQLITE_DONE)
            throwSqlite(conn->handle(), rc, describe());
        if (!std::is_sorted(ids.begin(), ids.end()))
            std::sort(ids.begin(), ids.end());
        complete = true;
        positionsValid = false;
        invalidateCache();
        return;
    }
    std::string sql = "SELECT " + qualifier + ".rowid FROM" + fromClause + " WHERE " + qualifier +
                      ".rowid > ?" + std::to_string(afterIndex) + " AND " + qualifier + ".rowid <= ?" +
                      std::to_string(maxIndex);
    if (!whereCondition.empty())
        sql += " AND (" + whereCondition + ")";
    sql += " ORDER BY " + qualifier + ".rowid";
    StatementHandle s = prepareOwn(sql);
    bindLiterals(s.get(), translated, params);
    sqlite3_bind_int64(s.get(), afterIndex,
                       ids.empty() ? std::numeric_limits<std::int64_t>::min() : ids.back());
    sqlite3_bind_int64(s.get(), maxIndex, maxId);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(s.get(), 0));
    if (rc != SQLITE_DONE)
        throwSqlite(conn->handle(), rc, describe());
    complete = true;
    positionsValid = false;
}

Variant Recordset::Impl::convert(int index, const Variant& v) const {
    const FieldDef& f = fields[static_cast<std::size_t>(index)];
    if (v.isNullish())
        return Variant::null();
    auto mismatch = [&]() -> DaoException {
        return DaoException(jet::kConversionError, "Data type conversion error: '" + v.toText() +
                                                       "' does not fit the field '" + f.name + "' (" +
                                                       describe() + ").");
    };
    auto overflow = [&]() -> DaoException {
        return DaoException(jet::kNumericOverflow, "Numeric field overflow: '" + v.toText() + "' in field '" +
                                                       f.name + "' (" + describe() + ").");
    };
    auto number = [&]() -> double {
        if (v.kind() == Variant::Kind::Text) {
            double d;
            if (!numberFromText(v.textRef(), d))
                throw mismatch();
            return d;
        }
        if (v.kind() == Variant::Kind::Binary)
            throw mismatch();
        return v.toDouble();
    };
    switch (f.type) {
    case DataType::Text:
    case DataType::Memo:
    case DataType::Guid: {
        Variant out(v.kind() == Variant::Kind::Text ? v : Variant(v.toText()));
        if (f.type == DataType::Text && f.size > 0 &&
            text::charLength(out.textRef()) > static_cast<std::size_t>(f.size))
            throw DaoException(jet::kFieldTooSmall, "The field '" + f.name +
                                                        "' is too small to accept the amount of "
                                                        "data you attempted to add (" +
                                                        std::to_string(f.size) + " characters, table '" +
                                                        describe() + "').");
        return out;
    }
    case DataType::Byte:
    case DataType::Integer:
    case DataType::Long: {
        const double d = number();
        const double r = std::nearbyint(d);
        const double lo = f.type == DataType::Byte ? 0 : f.type == DataType::Integer ? -32768 : -2147483648.0;
        const double hi = f.type == DataType::Byte ? 255 : f.type == DataType::Integer ? 32767 : 2147483647.0;
        if (!(r >= lo && r <= hi))
            throw overflow();
        Variant out;
        out.setInt(f.type == DataType::Byte      ? Variant::Kind::Byte
                   : f.type == DataType::Integer ? Variant::Kind::Short
                                                 : Variant::Kind::Long,
                   static_cast<std::int64_t>(r));
        return out;
    }
    case DataType::Boolean: {
        if (v.kind() == Variant::Kind::Text) {
            const std::string_view t = text::trim(v.textRef());
            if (text::equalNoCase(t, "True") || text::equalNoCase(t, "Yes"))
                return Variant(true);
            if (text::equalNoCase(t, "False") || text::equalNoCase(t, "No"))
                return Variant(false);
        }
        return Variant(number() != 0);
    }
    case DataType::Single: {
        const double d = number();
        if (std::fabs(d) > 3.402823466e38)
            throw overflow();
        return Variant::singleValue(static_cast<float>(d));
    }
    case DataType::Double:
        return Variant(number());
    case DataType::Currency:
        return Variant::currencyFromDouble(number());
    case DataType::Date: {
        if (v.kind() == Variant::Kind::Date)
            return v;
        if (v.kind() == Variant::Kind::Text) {
            const auto d = oleDateFromText(v.textRef());
            if (!d)
                throw mismatch();
            return Variant::date(*d);
        }
        return Variant::date(number());
    }
    case DataType::Binary:
    case DataType::LongBinary:
        if (v.kind() == Variant::Kind::Binary)
            return v;
        if (v.kind() == Variant::Kind::Text)
            return Variant::binary(v.textRef().data(), v.textRef().size());
        throw mismatch();
    }
    return v;
}

void Recordset::Impl::update() {
    requireOpen();
    if (mode == EditMode::None)
        throw DaoException(jet::kUpdateWithoutEdit,
                           "Update or CancelUpdate without AddNew or Edit (" + describe() + ").");
    const std::size_t n = fields.size();
    std::string key(n + 1, '0');
    key[0] = mode == EditMode::Add ? 'A' : 'E';
    for (std::size_t i = 0; i < n; ++i)
        if (dirty[i])
            key[i + 1] = '1';
    const std::string t = quoteIdentifier(table);
    if (mode == EditMode::Add) {
        const bool autoCounter = counterField >= 0 && !dirty[static_cast<std::size_t>(counterField)];
        if (autoCounter)
            key.push_back('C');
        sqlite3_stmt* s = nullptr;
        {
            auto it = writeStatements.find(key);
            if (it != writeStatements.end()) {
                s = it->second.get();
            } else {
                std::string cols, vals;
                int marker = 1;
                if (autoCounter) {
                    cols = "rowid, " + quoteIdentifier(originColumn[static_cast<std::size_t>(counterField)]);
                    vals = "?1, ?1";
                    marker = 2;
                }
                for (std::size_t i = 0; i < n; ++i) {
                    if (!dirty[i])
                        continue;
                    if (!cols.empty()) {
                        cols += ", ";
                        vals += ", ";
                    }
                    if (static_cast<int>(i) == counterField) {
                        // A given counter value is the row id too.
                        cols += "rowid, ";
                        vals += "?" + std::to_string(marker) + ", ";
                    }
                    cols += quoteIdentifier(originColumn[i]);
                    vals += "?" + std::to_string(marker++);
                }
                const std::string sql = cols.empty()
                                            ? "INSERT INTO " + t + " DEFAULT VALUES"
                                            : "INSERT INTO " + t + " (" + cols + ") VALUES (" + vals + ")";
                s = writeStatement(key, sql);
            }
        }
        if (!complete)
            completeKeyset(); // added rows go after every row of the source
        // Outside a transaction the counter's next value, the row and the counter's
        // mark are written as one (another process may be adding rows too).
        std::optional<Savepoint> own;
        if (counterField >= 0 && sqlite3_get_autocommit(conn->handle()) != 0)
            own.emplace(*conn);
        StatementScope scope(s);
        int marker = 1;
        std::int64_t counter = 0;
        if (autoCounter) {
            counter = nextCounterValue();
            sqlite3_bind_int64(s, marker++, counter);
        }
        for (std::size_t i = 0; i < n; ++i)
            if (dirty[i])
                bindField(s, marker++, i);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            throwSqlite(conn->handle(), rc, describe());
        const std::int64_t id = sqlite3_last_insert_rowid(conn->handle());
        if (counterField >= 0) {
            // The counter's high-water mark: at once outside a transaction, at commit inside one.
            const bool inTransaction = !own; // the caller's transaction, not the one of this row
            if (autoCounter && inTransaction) {
                conn->nextCounter[table] = counter + 1;
                if (std::find(conn->dirtyCounters.begin(), conn->dirtyCounters.end(), table) ==
                    conn->dirtyCounters.end())
                    conn->dirtyCounters.push_back(table);
            } else {
                conn->nextCounter.erase(table);
                conn->storeCounterNext(table, id + 1);
            }
        } else {
            conn->nextCounter.erase(table);
        }
        if (own)
            own->release();
        ids.push_back(id);
        if (positionsValid)
            positionOf.emplace(id, static_cast<long>(ids.size() - 1));
        lastModified = id;
        haveLastModified = true;
    } else {
        bool any = false;
        for (std::size_t i = 0; i < n; ++i)
            any = any || dirty[i];
        if (any) {
            sqlite3_stmt* s;
            auto it = writeStatements.find(key);
            if (it != writeStatements.end()) {
                s = it->second.get();
            } else {
                std::string sql = "UPDATE " + t + " SET ";
                int marker = 1;
                for (std::size_t i = 0; i < n; ++i) {
                    if (!dirty[i])
                        continue;
                    if (marker > 1)
                        sql += ", ";
                    sql += quoteIdentifier(originColumn[i]) + "=?" + std::to_string(marker++);
                }
                sql += " WHERE rowid=?" + std::to_string(marker);
                s = writeStatement(key, sql);
            }
            StatementScope scope(s);
            int marker = 1;
            for (std::size_t i = 0; i < n; ++i)
                if (dirty[i])
                    bindField(s, marker++, i);
            sqlite3_bind_int64(s, marker, editId);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE)
                throwSqlite(conn->handle(), rc, describe());
            if (sqlite3_changes(conn->handle()) == 0)
                throw DaoException(jet::kNoCurrentRecord, "Record is deleted (" + describe() + ").");
            invalidateCache();
        }
        lastModified = editId;
        haveLastModified = true;
    }
    mode = EditMode::None;
    std::fill(dirty.begin(), dirty.end(), 0);
}

Recordset::Recordset(Database& db) : d_(std::make_unique<Impl>(db)) {
    db.recordsets_.push_back(this);
}

Recordset::~Recordset() {
    row_ = nullptr;
    close();
    if (d_->db) {
        auto& list = d_->db->recordsets_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void Recordset::detachFromDatabase() {
    row_ = nullptr;
    close();
    d_->db = nullptr;
}

void Recordset::open(std::string_view source, RecordsetType type, int options) {
    row_ = nullptr;
    open(source, Params{}, type, options);
}

void Recordset::open(const SqlText& source, RecordsetType type, int options) {
    row_ = nullptr;
    d_->database().connection().checkNames(source);
    open(source.text(), source.params(), type, options);
}

void Recordset::open(std::string_view jetSql, const Params& params, RecordsetType type, int options) {
    row_ = nullptr;
    close();
    d_->source = std::string(jetSql);
    d_->params = params;
    d_->type = type;
    d_->options = options;
    try {
        d_->openSource();
    } catch (...) {
        close();
        throw;
    }
}

void Recordset::close() {
    row_ = nullptr;
    Impl& d = *d_;
    d.open = false;
    d.keyed = false;
    d.updatable = false;
    d.fetchRange.reset();
    d.fetchOne.reset();
    d.fetchSet.reset();
    d.writeStatements.clear();
    d.ids.clear();
    d.positionOf.clear();
    d.positionsValid = false;
    d.rows.clear();
    d.fields.clear();
    d.fieldByName.clear();
    d.fieldByExactName.clear();
    d.invalidateCache();
    d.pos = -1;
    d.mode = EditMode::None;
    d.indexName.clear();
    d.haveLastModified = false;
    d.table.clear();
}

bool Recordset::isOpen() const {
    return d_->open;
}
RecordsetType Recordset::type() const {
    return d_->type;
}
bool Recordset::canUpdate() const {
    return d_->open && d_->updatable;
}
const std::string& Recordset::tableName() const {
    return d_->table;
}
const std::string& Recordset::sourceText() const {
    return d_->source;
}

long Recordset::recordCount() const {
    row_ = nullptr;
    d_->requireOpen();
    return d_->count();
}

bool Recordset::isBOF() const {
    row_ = nullptr;
    d_->requireOpen();
    return d_->pos < 0 || !d_->has(0);
}

bool Recordset::isEOF() const {
    Impl& d = *d_;
    if (d.open && d.pos >= 0 && d.pos < d.known())
        return false;
    row_ = nullptr;
    d.requireOpen();
    if (!d.has(0))
        return true;
    return d.pos >= 0 && !d.has(d.pos);
}

void Recordset::moveFirst() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (!d.has(0))
        throw DaoException(jet::kNoCurrentRecord, "No current record (" + d.describe() + ").");
    d.pos = 0;
    d.currentDeleted = false;
    d.mode = EditMode::None;
}

void Recordset::moveLast() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (d.type == RecordsetType::ForwardOnly)
        throw DaoException(jet::kOperationNotSupported,
                           "Operation is not supported for this type of object.");
    if (d.count() == 0)
        throw DaoException(jet::kNoCurrentRecord, "No current record (" + d.describe() + ").");
    d.pos = d.count() - 1;
    d.currentDeleted = false;
    d.mode = EditMode::None;
    d.loadSingle(d.pos);
}

void Recordset::moveNext() {
    Impl& d = *d_;
    if (d.open && d.mode == EditMode::None && !d.currentDeleted && d.pos >= 0 && d.pos + 1 < d.known()) {
        ++d.pos; // within the rows read so far
        const long slot = d.pos - d.cacheFirst;
        if (d.keyed && slot >= 0 && slot < d.cacheCount && d.cachePresent[static_cast<std::size_t>(slot)]) {
            row_ = &d.cache[static_cast<std::size_t>(slot) * d.fields.size()];
            rowFields_ = d.columns();
        } else {
            row_ = nullptr;
        }
        return;
    }
    row_ = nullptr;
    d.requireOpen();
    if (!d.has(0) || (d.pos >= 0 && !d.has(d.pos) && !d.currentDeleted))
        throw DaoException(jet::kNoCurrentRecord, "No current record (" + d.describe() + ").");
    if (d.currentDeleted)
        d.currentDeleted = false; // the row that followed the deleted one is already at pos
    else
        ++d.pos;
    if (!d.has(d.pos))
        d.pos = d.known();
    d.mode = EditMode::None;
}

void Recordset::movePrev() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (d.type == RecordsetType::ForwardOnly)
        throw DaoException(jet::kOperationNotSupported,
                           "Operation is not supported for this type of object.");
    if (!d.has(0) || d.pos < 0)
        throw DaoException(jet::kNoCurrentRecord, "No current record (" + d.describe() + ").");
    d.currentDeleted = false;
    --d.pos;
    if (d.pos >= 0 && !d.has(d.pos))
        d.pos = d.count() - 1;
    d.mode = EditMode::None;
}

void Recordset::move(long rows) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (rows == 0)
        return;
    if (d.currentDeleted && rows > 0) {
        d.currentDeleted = false;
        --rows;
    }
    d.currentDeleted = false;
    long target = d.pos + rows;
    if (target < 0)
        target = -1;
    else if (!d.has(target))
        target = d.known();
    d.pos = target;
    d.mode = EditMode::None;
}

long Recordset::absolutePosition() const {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (!d.has(d.pos) || d.currentDeleted)
        return -1;
    return d.pos;
}

void Recordset::setAbsolutePosition(long position) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (!d.has(position))
        throw DaoException(jet::kInvalidArgument, "Invalid argument: position " + std::to_string(position) +
                                                      " of " + std::to_string(d.count()) + " (" +
                                                      d.describe() + ").");
    d.pos = position;
    d.currentDeleted = false;
    d.mode = EditMode::None;
    d.loadSingle(position);
}

int Recordset::fieldCount() const {
    d_->requireOpen();
    return d_->columns();
}

const FieldDef& Recordset::field(int index) const {
    d_->requireOpen();
    if (index < 0 || index >= d_->columns())
        throw DaoException(jet::kItemNotFound, "Item " + std::to_string(index) +
                                                   " not found in this collection (" + d_->describe() + ").");
    return d_->fields[static_cast<std::size_t>(index)];
}

int Recordset::fieldIndex(std::string_view name) const {
    auto exact = d_->fieldByExactName.find(name);
    if (exact != d_->fieldByExactName.end())
        return exact->second;
    auto it = d_->fieldByName.find(text::toUpper(text::trim(name)));
    return it == d_->fieldByName.end() ? -1 : it->second;
}

int Recordset::requireField(std::string_view name) const {
    d_->requireOpen();
    const int i = fieldIndex(name);
    if (i < 0)
        throw DaoException(jet::kItemNotFound, "Item '" + std::string(name) +
                                                   "' not found in this collection (" + d_->describe() +
                                                   ").");
    return i;
}

const Variant& Recordset::valueOfCurrentRow(int index) const {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (index < 0 || index >= d.columns())
        throw DaoException(jet::kItemNotFound, "Item " + std::to_string(index) +
                                                   " not found in this collection (" + d.describe() + ").");
    if (d.mode != EditMode::None)
        return d.buffer[static_cast<std::size_t>(index)];
    const Variant* row = d.currentRow();
    // Until the next call other than value or moveNext, the row stays where it is.
    row_ = row;
    rowFields_ = d.columns();
    return row[index];
}

void Recordset::setValue(int index, const Variant& v) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (index < 0 || index >= d.columns())
        throw DaoException(jet::kItemNotFound, "Item " + std::to_string(index) +
                                                   " not found in this collection (" + d.describe() + ").");
    if (d.mode == EditMode::None)
        throw DaoException(jet::kUpdateWithoutEdit,
                           "Update or CancelUpdate without AddNew or Edit (" + d.describe() + ").");
    const std::size_t i = static_cast<std::size_t>(index);
    if (d.originColumn[i].empty() || (index == d.counterField && d.mode == EditMode::InProgress))
        throw DaoException(jet::kFieldNotUpdatable,
                           "Field '" + d.fields[i].name + "' cannot be updated (" + d.describe() + ").");
    d.buffer[i] = d.convert(index, v);
    d.dirty[i] = 1;
}

void Recordset::setValueFromText(int index, std::string_view textValue) {
    row_ = nullptr;
    if (textValue.empty())
        setValue(index, Variant::null());
    else
        setValue(index, Variant(textValue));
}

void Recordset::addNew() {
    row_ = nullptr;
    Impl& d = *d_;
    d.checkEditable();
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        // Not marked as written: the file's own default applies on Update.
        if (d.defaultSql[i].empty())
            d.buffer[i].setNull();
        else
            d.buffer[i] = d.defaultOf(i);
        d.dirty[i] = 0;
    }
    d.mode = EditMode::Add;
}

void Recordset::edit() {
    row_ = nullptr;
    Impl& d = *d_;
    d.checkEditable();
    d.requireCurrent();
    d.loadSingle(d.pos); // edit what is stored now
    const Variant* row = d.currentRow();
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        d.buffer[i] = row[i];
        d.dirty[i] = 0;
    }
    d.editId = d.ids[static_cast<std::size_t>(d.pos)];
    d.mode = EditMode::InProgress;
}

void Recordset::update() {
    row_ = nullptr;
    d_->update();
}

void Recordset::cancelUpdate() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (d.mode == EditMode::None)
        throw DaoException(jet::kUpdateWithoutEdit,
                           "Update or CancelUpdate without AddNew or Edit (" + d.describe() + ").");
    d.mode = EditMode::None;
    std::fill(d.dirty.begin(), d.dirty.end(), 0);
}

void Recordset::deleteRecord() {
    row_ = nullptr;
    Impl& d = *d_;
    d.checkEditable();
    d.requireCurrent();
    const std::int64_t id = d.ids[static_cast<std::size_t>(d.pos)];
    sqlite3_stmt* s = d.writeStatement("D", "DELETE FROM " + quoteIdentifier(d.table) + " WHERE rowid=?1");
    StatementScope scope(s);
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        throwSqlite(d.conn->handle(), rc, d.describe());
    d.ids.erase(d.ids.begin() + d.pos);
    d.positionsValid = false;
    d.invalidateCache();
    d.currentDeleted = true;
    d.mode = EditMode::None;
    if (d.haveLastModified && d.lastModified == id)
        d.haveLastModified = false;
}

EditMode Recordset::editMode() const {
    return d_->mode;
}

Bookmark Recordset::bookmark() const {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireCurrent();
    return d.keyed ? d.ids[static_cast<std::size_t>(d.pos)] : d.pos + 1;
}

void Recordset::setBookmark(Bookmark bookmark) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    long p = -1;
    if (d.keyed) {
        d.buildPositions();
        auto it = d.positionOf.find(bookmark);
        if (it != d.positionOf.end())
            p = it->second;
    } else if (bookmark >= 1 && d.has(static_cast<long>(bookmark - 1))) {
        p = static_cast<long>(bookmark - 1);
    }
    if (p < 0)
        throw DaoException(jet::kInvalidArgument, "Not a valid bookmark (" + d.describe() + ").");
    d.pos = p;
    d.currentDeleted = false;
    d.mode = EditMode::None;
    d.loadSingle(p);
}

Bookmark Recordset::lastModified() const {
    row_ = nullptr;
    d_->requireOpen();
    if (!d_->haveLastModified)
        throw DaoException(jet::kNoCurrentRecord,
                           "No current record: nothing was modified (" + d_->describe() + ").");
    return d_->lastModified;
}

void Recordset::requery() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    const std::string source = d.source;
    const Params params = d.params;
    const std::string index = d.indexName;
    open(source, params, d.type, d.options);
    if (!index.empty())
        setIndex(index);
}

std::vector<IndexDef> Recordset::indexes() const {
    row_ = nullptr;
    d_->requireOpen();
    if (!d_->keyed)
        return {};
    return d_->database().tableDef(d_->table).indexes;
}

void Recordset::setIndex(std::string_view indexName) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (d.type != RecordsetType::Table)
        throw DaoException(jet::kOperationNotSupported,
                           "Operation is not supported for this type of object (index on '" + d.describe() +
                               "').");
    const TableDef def = d.database().tableDef(d.table);
    const IndexDef* index = def.index(indexName);
    if (!index)
        throw DaoException(jet::kIndexNotFound, "'" + std::string(indexName) +
                                                    "' isn't an index in this table ('" + d.table + "').");
    d.currentIndex = *index;
    d.indexName = index->name;
    std::string order;
    for (const IndexField& f : index->fields) {
        if (!order.empty())
            order += ", ";
        order += d.qualifier + "." + quoteIdentifier(f.name) + (f.descending ? " DESC" : "");
    }
    d.loadKeyset(order + ", " + d.qualifier + ".rowid");
    d.pos = d.count() > 0 ? 0 : -1;
    d.currentDeleted = false;
}

const std::string& Recordset::index() const {
    return d_->indexName;
}

bool Recordset::seek(std::string_view op, const std::vector<Variant>& keys) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (d.indexName.empty())
        throw DaoException(jet::kOperationNotSupported,
                           "Operation is not supported: no current index (" + d.describe() + ").");
    const std::string o(text::trim(op));
    if (o != "=" && o != "<" && o != "<=" && o != ">" && o != ">=")
        throw DaoException(jet::kInvalidArgument, "Invalid argument: seek comparison '" + o + "'.");
    const std::size_t k = std::min(keys.size(), d.currentIndex.fields.size());
    if (k == 0)
        throw DaoException(jet::kInvalidArgument, "Invalid argument: seek without key values.");
    // The keyset is in index order: the first (or, for < and <=, the last) row that satisfies the comparison.
    std::string cols, marks, order;
    for (std::size_t i = 0; i < k; ++i) {
        cols += (i ? ", " : "") + quoteIdentifier(d.currentIndex.fields[i].name);
        marks += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    std::string sql =
        "SELECT rowid FROM " + quoteIdentifier(d.table) + " WHERE (" + cols + ") " + o + " (" + marks + ")";
    StatementHandle s = d.prepareOwn(sql);
    std::vector<Variant> values; // bound without copying: they must live until the steps are done
    values.reserve(k);
    for (std::size_t i = 0; i < k; ++i) {
        const int fi = fieldIndex(d.currentIndex.fields[i].name);
        values.push_back(fi >= 0 ? d.convert(fi, keys[i]) : keys[i]);
        bindVariant(s.get(), static_cast<int>(i + 1), values.back());
    }
    d.buildPositions();
    long best = -1;
    const bool backwards = o == "<" || o == "<=";
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        auto it = d.positionOf.find(sqlite3_column_int64(s.get(), 0));
        if (it == d.positionOf.end())
            continue;
        if (best < 0 || (backwards ? it->second > best : it->second < best))
            best = it->second;
    }
    if (rc != SQLITE_DONE)
        throwSqlite(d.conn->handle(), rc, d.describe());
    d.noMatch = best < 0;
    d.currentDeleted = false;
    d.mode = EditMode::None;
    d.pos = best < 0 ? d.count() : best;
    if (best >= 0)
        d.loadSingle(best);
    return !d.noMatch;
}

bool Recordset::Impl::find(FindKind kind, std::string_view criteria, const Params& params) {
    Impl& d = *this;
    d.requireOpen();
    if (!d.keyed)
        throw DaoException(jet::kOperationNotSupported,
                           "Operation is not supported for this type of object (find in '" + d.describe() +
                               "').");
    const TranslatedSql crit = d.conn->translateIn(criteria, {d.table});
    requireStandaloneExpression(crit.sql);
    const std::string sql =
        "SELECT " + d.qualifier + ".rowid FROM" + d.fromClause + " WHERE (" + crit.sql + ")";
    StatementHandle s = d.prepareOwn(sql);
    d.bindLiterals(s.get(), crit, params);
    d.buildPositions();
    const long current = d.currentDeleted ? d.pos - 1 : d.pos;
    long best = -1;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        auto it = d.positionOf.find(sqlite3_column_int64(s.get(), 0));
        if (it == d.positionOf.end())
            continue;
        const long p = it->second;
        switch (kind) {
        case FindKind::First:
            if (best < 0 || p < best)
                best = p;
            break;
        case FindKind::Last:
            if (p > best)
                best = p;
            break;
        case FindKind::Next:
            if (p > current && (best < 0 || p < best))
                best = p;
            break;
        case FindKind::Prev:
            if (p < current && p > best)
                best = p;
            break;
        }
    }
    if (rc != SQLITE_DONE)
        throwSqlite(d.conn->handle(), rc, d.describe());
    d.noMatch = best < 0;
    if (best >= 0) {
        d.pos = best;
        d.currentDeleted = false;
        d.mode = EditMode::None;
        d.loadSingle(best);
    }
    return best >= 0;
}

bool Recordset::findFirst(std::string_view criteria, const Params& params) {
    row_ = nullptr;
    return d_->find(Impl::FindKind::First, criteria, params);
}
bool Recordset::findLast(std::string_view criteria, const Params& params) {
    row_ = nullptr;
    return d_->find(Impl::FindKind::Last, criteria, params);
}
bool Recordset::findNext(std::string_view criteria, const Params& params) {
    row_ = nullptr;
    return d_->find(Impl::FindKind::Next, criteria, params);
}
bool Recordset::findPrev(std::string_view criteria, const Params& params) {
    row_ = nullptr;
    return d_->find(Impl::FindKind::Prev, criteria, params);
}
bool Recordset::noMatch() const {
    return d_->noMatch;
}

} // namespace pelta::dao
