#pragma once
// The state of an open recordset, shared by its parts: recordset.cpp (open,
// moves, fields, find and seek), keysetcursor.cpp (row ids and batches of rows
// of one table), recordwriter.cpp (AddNew/Edit written back). Internal to the
// layer.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dao/connection.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"
#include "platform/dao/valueconversion.h"
#include "platform/text/texthash.h"

namespace pelta::dao {

constexpr long kBatch = 512;
constexpr long kJumpBatch = 64; // rows read after a jump, about a screen
constexpr int kSetSize = 128;   // row ids per query of a batch in another order

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A statement a recordset owns while it is open; when it ends, it goes back
// reset to its connection's idle statements, so the next open of the same
// text does not prepare it again.
class OwnStatement {
public:
    OwnStatement() = default;
    OwnStatement(Connection* conn, Connection::IdleStatement stmt) : conn_(conn), stmt_(std::move(stmt)) {}
    OwnStatement(OwnStatement&& other) noexcept = default;
    OwnStatement& operator=(OwnStatement&& other) noexcept {
        if (this != &other) {
            reset();
            conn_ = other.conn_;
            stmt_ = std::move(other.stmt_);
        }
        return *this;
    }
    OwnStatement(const OwnStatement&) = delete;
    OwnStatement& operator=(const OwnStatement&) = delete;
    ~OwnStatement() { reset(); }

    sqlite3_stmt* get() const { return stmt_.empty() ? nullptr : stmt_.mapped().get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        if (!stmt_.empty() && conn_)
            conn_->keepIdleStatement(std::move(stmt_));
        stmt_ = Connection::IdleStatement();
    }

private:
    Connection* conn_ = nullptr;
    Connection::IdleStatement stmt_;
};

// The parts of a one-table source text.
struct RecordsetSplit {
    std::string table;     // stored spelling
    std::string qualifier; // "t" or the alias
    std::string fromClause;
    std::string selectList;
    std::string rest; // WHERE / ORDER BY / LIMIT
    // Without ORDER BY the keyset is read lazily (see Impl::complete).
    bool lazy = false;
    std::string whereCondition; // "" or the condition of the source's WHERE
};

// The columns of an open recordset as described by its statement.
struct RecordsetColumns {
    int counterField = -1;
    std::vector<FieldDef> fields;
    std::vector<ReadAs> readAs;
    std::vector<std::size_t> undeclared;              // computed columns, typed by their values
    std::vector<std::string> originColumn;            // stored column of the table, "" for expressions
    std::vector<std::string> defaultSql;              // SQL default of each field ("" none), shown by AddNew
    std::unordered_map<std::string, int> fieldByName; // upper-cased name -> index
    // Names as spelled in the source, looked up without building a string.
    std::unordered_map<std::string, int, text::TextHash, std::equal_to<>> fieldByExactName;
};

// What opening a recordset learns of its translated text, once per schema:
// the split of a one-table text and the columns as described, before computed
// columns are typed by their values.
struct RecordsetPlan {
    bool keyed = false;
    RecordsetSplit split;
    std::string valuesPageSql;
    std::string scanPageSql; // the same without indexes, for ScanTableOption
    // SQLite sorts the rows of each page (an OR over indexed columns, say):
    // every page would read all rows after it, so the keyset is read at once.
    enum class PageOrder : std::uint8_t { Unknown, ByRowId, Sorted } pageOrder = PageOrder::Unknown;
    bool described = false;
    RecordsetColumns columns;
};

struct Recordset::Impl : RecordsetSplit, RecordsetColumns {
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
    TranslatedSql translated;
    std::shared_ptr<RecordsetPlan> plan; // of `translated`
    std::vector<std::int64_t> ids;
    // Lazy keyset (no ORDER BY): row ids are read page by page in row-id order up to
    // the highest row id at open; `complete` once the end was reached.
    bool complete = true;
    std::int64_t maxId = 0;
    bool maxIdKnown = true;
    std::int64_t firstAfter = std::numeric_limits<std::int64_t>::min(); // the row id before the first read
    OwnStatement fetchPage;
    int afterIndex = 0, maxIndex = 0, limitIndex = 0;
    std::unordered_map<std::int64_t, long> positionOf; // built on demand
    bool positionsValid = false;
    OwnStatement fetchRange, fetchOne, fetchSet;
    std::unordered_map<std::int64_t, std::size_t> slotOf; // row id -> cache slot while a set is read
    int loIndex = 0, hiIndex = 0, oneIndex = 0;

    // Snapshot of a query: values row by row.
    std::vector<Variant> rows;

    // Row cache of a keyed recordset.
    long cacheFirst = 0, cacheCount = 0;
    std::vector<Variant> cache;
    std::vector<char> cachePresent;
    long sequentialRun = 0; // rows read in one run of moves next to each other

    long pos = -1;
    bool currentDeleted = false;

    EditMode mode = EditMode::None;
    std::vector<Variant> buffer;
    std::vector<char> dirty;
    std::int64_t editId = 0;
    std::int64_t lastModified = 0;
    bool haveLastModified = false;
    std::unordered_map<std::string, OwnStatement> writeStatements;
    std::string writeKey; // the key of the last Update's statement

    std::string indexName;
    IndexDef currentIndex;
    bool noMatch = false;

    explicit Impl(Database& d) : db(&d) {}

    Database& database() const {
        if (!db)
            throw DaoException(jet::kObjectClosed, "Объект недоступен: база данных закрыта.");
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
            // Pages with values while a long run of moves reads on from the
            // last row read; otherwise row ids only (a jump, a short run), the
            // values coming in batches as the moves reach them.
            const bool onFromLastRead =
                known() == 0 || (cacheCount > 0 && cacheFirst + cacheCount == known() &&
                                 sequentialRun >= kBatch && p < known() + kBatch);
            if (onFromLastRead) {
                if (!takePageAhead())
                    pageForward();
                askPageAhead();
            } else
                pageIds(p - known() + std::clamp(sequentialRun, kJumpBatch, kBatch));
        }
        return p < known();
    }
    void pageIds(long count);
    // The statement of the row ids after the last one read (with the values of
    // the select list when `withValues`), as many as the bound limit (-1: all).
    std::string pageSql(bool withValues, bool withoutIndexes = false) const;
    // Appends the row ids after the last one read; returns how many.
    long appendIds(long limit);
    void pageForward();
    // The page statement's plan sorts its rows.
    bool pageSorts();
    // Reads the page of rows after the row id `after` with the page
    // statement: appends their ids to `pageIds` and puts their values in
    // `values` from its start. Returns SQLite's last step code.
    int readPage(std::int64_t after, std::vector<std::int64_t>& pageIds, std::vector<Variant>& values);
    // The cache holds the `got` rows of the page read from position `first`.
    void finishPage(long first, long got);
    // Recordset::keepRowIds.
    bool keepRowIds(std::int64_t first, std::int64_t last);
    // Reading ahead (a forward-only, read-only recordset of a database with
    // a ReadAhead): the page after the last one read is asked of the reading
    // thread, and taken when the moves reach it, unless the connection
    // changed something meanwhile.
    struct PageAhead {
        bool asked = false; // and not taken
        bool failed = false;
        std::int64_t after = 0; // the last row id before the page
        std::vector<std::int64_t> ids;
        std::vector<Variant> values;
        sqlite3_int64 changes = 0; // the connection's row changes when read
        std::uint64_t schemaGeneration = 0;
    };
    std::unique_ptr<PageAhead> ahead;
    void askPageAhead();
    bool takePageAhead();
    void readPageAhead() noexcept;
    // Before the recordset uses its connection itself: waits for its turn (a
    // page being read ahead, a writer) and drops a page asked ahead.
    void claimConnection();
    // The statements of rows by a range of row ids and by one row id.
    sqlite3_stmt* rangeStatement();
    sqlite3_stmt* oneStatement();
    // Reads the highest row id of the table, the end of a lazy keyset, once.
    void fixMaxId();
    void completeKeyset();
    int columns() const { return static_cast<int>(fields.size()); }

    void requireOpen() const {
        if (!open)
            throw DaoException(jet::kObjectClosed, "Объект недоступен: набор записей не открыт.");
    }
    // An open recordset that can move backwards (not forward-only).
    void requireScrollable() const {
        requireOpen();
        if (type == RecordsetType::ForwardOnly)
            throw DaoException(jet::kOperationNotSupported,
                               "Операция не поддерживается для этого типа объекта.");
    }
    void requireCurrent() {
        requireOpen();
        if (currentDeleted || !has(pos))
            throwNoCurrentRecord();
    }
    [[noreturn]] void throwNoCurrentRecord() const {
        throw DaoException(jet::kNoCurrentRecord, "Нет текущей записи (" + describe() + ").");
    }
    // The table, or the source of a recordset over a query; no copy, as it
    // goes with every value converted.
    const std::string& describe() const { return table.empty() ? source : table; }

    OwnStatement prepareOwn(const std::string& sql) {
        claimConnection();
        if (Connection::IdleStatement idle = conn->takeIdleStatement(sql))
            return OwnStatement(conn, std::move(idle));
        sqlite3_stmt* raw = nullptr;
        const int rc =
            sqlite3_prepare_v3(conn->handle(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        StatementHandle s(raw);
        if (rc != SQLITE_OK)
            throwSqlite(conn->handle(), rc, describe());
        return OwnStatement(conn, conn->newIdleStatement(sql, std::move(s)));
    }

    void bindLiterals(sqlite3_stmt* s, const TranslatedSql& t, const Params& p) {
        if (p.size() < t.paramSlots.size())
            throw DaoException(jet::kTooFewParameters, "Слишком мало параметров. Ожидалось " +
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
    bool splitSingleTable(const std::string& sql);

    void describeColumns(sqlite3_stmt* s, int firstColumn);

    // A computed column (Count(*), Max(uzel), uzel & kod) takes the type of its
    // value, as Jet types an expression by its result; Memo while it has none.
    void typeByValue(std::size_t i, const Variant& v) { typeFieldByValue(fields[i], v); }

    // Types the computed columns by the first row of the source.
    void typeComputedColumnsByFirstRow();

    // The default value of field i as AddNew shows it (Null when there is none).
    Variant defaultOf(std::size_t i);

    void openSource();

    void openKeyed();

    void loadKeyset(const std::string& orderOverride);

    void openSnapshot();

    void invalidateCache() {
        cacheFirst = 0;
        cacheCount = 0;
        sequentialRun = 0;
    }

    // Makes room for `rows` rows in the row cache.
    void reserveCache(long rows);

    // Loads the batch that holds position p.
    void loadBatch(long p);

    // Reads afresh the few rows from p on, as a jump to p needs them.
    void loadJump(long p) {
        if (!keyed)
            return;
        invalidateCache();
        loadBatch(p);
    }

    // Reads the row at p afresh (after a jump: the row may have changed since its batch was read).
    void loadSingle(long p);

    const Variant* currentRow();

    void buildPositions();

    void checkEditable() const {
        requireOpen();
        if (!updatable)
            throw DaoException(jet::kReadOnly,
                               "Обновление невозможно: база данных или объект доступны только для чтения (" +
                                   describe() + ").");
    }

    Variant convert(int index, const Variant& v) const {
        return convertForField(fields[static_cast<std::size_t>(index)], v, describe());
    }

    std::int64_t nextCounterValue();

    sqlite3_stmt* writeStatement(const std::string& key, const std::string& sql);

    void update();

    // Binds the edit buffer's value of field i.
    void bindField(sqlite3_stmt* s, int marker, std::size_t i) { bindVariant(s, marker, buffer[i]); }
    enum class FindKind { First, Last, Next, Prev };
    bool find(FindKind kind, std::string_view criteria, const Params& params);
};

} // namespace pelta::dao
