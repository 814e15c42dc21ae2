/*
 * Gives the benchmarks their shared tools: temporary folders, time and memory figures,
 * command-line arguments, and plain SQLite reads and writes to set beside other ways of doing the
 * same work. Rows travel as TableRows, filled from one file by readTableRows and put into another
 * by the insert functions, which return their own seconds with the opening of the file left out.
 * Arguments are sorted once, in the constructor of BenchArguments, and the other methods only look
 * them up or refuse them. SQLite handles are held by unique_ptr, so an exception from check still
 * finalizes the statement and closes the connection.
 */
#include "bench/support/benchsupport.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/fs/folders.h"

namespace pelta::benchsupport {

// mkdtemp replaces the X's with the real name in place. On failure nothing is thrown and path_
// stays empty, which callers have to test before using the folder.
TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

// The error code overload keeps remove_all from throwing on a file system error, since an
// exception leaving a destructor would end the program.
TemporaryFolder::~TemporaryFolder() {
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

double secondsSince(Clock::time_point start) {
    return secondsBetween(start, Clock::now());
}

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// User and system time of this process, summed over its threads, without child processes. With
// several busy threads it can exceed the elapsed time. 2 s and 500000 microseconds count as 2.5.
double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The highest resident size so far, which Linux gives in kilobytes. It does not fall when memory
// is freed, so a small measurement after a large one in the same process still shows the larger
// peak.
long peakMemoryKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Waits until the file's pending writes are on disk, so that they do not fall into a later timing.
// On Linux a descriptor opened for reading is enough for fsync. A file that cannot be opened is
// passed over silently.
void flushToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

namespace {

// The whole of `text` as a number of type T, or nothing.
template <class T> std::optional<T> wholeNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Accepts the text only if the number reaches its very end: "12" and "-5" pass, while "12x", "
    // 12", "+12", an empty text and a value too large for T give nothing.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

bool isListed(std::initializer_list<std::string_view> list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

void useProgramFolder(const std::string& folder) { pelta::fs::setProgramFolder(folder); }

BenchArguments::BenchArguments(int argc, char** argv, std::string_view usage,
                               std::initializer_list<std::string_view> valueOptions,
                               std::initializer_list<std::string_view> flags, Sizes sizes)
    : program_(argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "bench"), usage_(usage) {
    // Sets the built-in folder before any argument is looked at; a "--program-dir" value is only
    // stored and does not change this setting.
    useProgramFolder(PELTA_PROGRAM_DIR);
    if (!usage_.empty() && usage_.back() != '\n')
        usage_ += '\n';
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage_.c_str(), stdout);
            std::exit(0);
        }
        // A value option takes the next argument whatever it looks like, even another option's
        // name. Stepping i keeps that value from being read again as an argument of its own.
        if (isListed(valueOptions, argument)) {
            if (i + 1 >= argc)
                refuse(argument + " needs a value");
            options_.emplace_back(argument, argv[++i]);
        } else if (isListed(flags, argument)) {
            // A number is tried only after the listed names. Where sizes are not taken, it falls
            // through to the refusal below.
            flags_.push_back(argument);
        } else if (const auto size = wholeNumber<int>(argument); size && sizes == Sizes::Taken) {
            sizes_.push_back(*size);
        } else {
            refuse("unknown argument " + argument);
        }
    }
}

// Does not return: the program ends with status 2. The number getters rely on this when they
// dereference their result right after the check.
void BenchArguments::refuse(const std::string& reason) const {
    std::fprintf(stderr, "%s: %s\n%s", program_.c_str(), reason.c_str(), usage_.c_str());
    std::exit(2);
}

const std::string* BenchArguments::find(std::string_view option) const {
    const std::string* value = nullptr;
    for (const auto& [name, given] : options_)
        if (name == option)
            value = &given;
    return value;
}

std::string BenchArguments::text(std::string_view option, const std::string& fallback) const {
    const std::string* value = find(option);
    return value ? *value : fallback;
}

// The fallback stands in only for an option that was not given. One given with a malformed value
// ends the program instead of quietly using the fallback.
int BenchArguments::integer(std::string_view option, int fallback) const {
    const std::string* value = find(option);
    if (value == nullptr)
        return fallback;
    const auto number = wholeNumber<int>(*value);
    if (!number)
        refuse(std::string(option) + " takes a whole number, not " + *value);
    return *number;
}

// Also takes fractions and exponents, such as 0.5 or 1e3.
double BenchArguments::number(std::string_view option, double fallback) const {
    const std::string* value = find(option);
    if (value == nullptr)
        return fallback;
    const auto number = wholeNumber<double>(*value);
    if (!number)
        refuse(std::string(option) + " takes a number, not " + *value);
    return *number;
}

bool BenchArguments::flag(std::string_view option) const {
    return std::find(flags_.begin(), flags_.end(), option) != flags_.end();
}

// Sizes from the command line replace the fallback as a whole, in the order given and with repeats
// kept.
std::vector<int> BenchArguments::sizes(std::vector<int> fallback) const {
    return sizes_.empty() ? fallback : sizes_;
}

// Reads every column of every row of the tables and returns the number of rows, or -1 if the file
// cannot be opened. A table whose query cannot be prepared is skipped and adds nothing to the
// count.
long bareScan(const std::string& path, const std::vector<std::string>& tables) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(raw);
        return -1;
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    long rows = 0;
    double sink = 0;
    for (const std::string& table : tables) {
        const std::string sql = "SELECT * FROM \"" + table + "\"";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            continue;
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(statement, &sqlite3_finalize);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    sink += sqlite3_column_double(statement, c);
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    // The bytes are copied into a string, so the scan also pays for taking the
                    // text over and not just for stepping to it.
                    const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
                    sink += static_cast<double>(text.size());
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
    // The sum is kept so that the reads are not optimised away.
    return sink < 0 ? -1 : rows;
}

namespace {

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// The handle gets its owner before the result code is looked at, so a failed open is closed as
// well. The error text is built while the handle is still open.
Connection openFile(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Connection db(raw, &sqlite3_close);
    if (rc != SQLITE_OK)
        throw std::runtime_error(path + ": " + (raw ? sqlite3_errmsg(raw) : "cannot open"));
    return db;
}

// A step reports success as DONE or ROW and not as OK, so all three pass and the same check serves
// for exec, prepare and step.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

} // namespace

// Reads in rowid order, so that a later insert can repeat the order of the table. A file that
// cannot be opened throws, but a query that cannot be prepared returns the name and columns
// without rows.
TableRows readTableRows(const std::string& path, const std::string& table, std::vector<std::string> columns) {
    TableRows t;
    t.name = table;
    t.columns = std::move(columns);
    const Connection db = openFile(path, SQLITE_OPEN_READONLY);
    std::string select;
    for (const std::string& c : t.columns)
        select += (select.empty() ? "" : ", ") + quoted(c);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           ("SELECT " + select + " FROM " + quoted(table) + " ORDER BY rowid").c_str(), -1,
                           &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return t;
    }
    const Statement s(raw, &sqlite3_finalize);
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        // Each value keeps its SQLite type beside it, and integers stay 64-bit integers without
        // passing through double, so the insert functions can bind back the same kind of value.
        // For NULL only the type is set.
        std::vector<StoredValue> row(t.columns.size());
        for (std::size_t c = 0; c < row.size(); ++c) {
            const int i = static_cast<int>(c);
            row[c].type = sqlite3_column_type(s.get(), i);
            if (row[c].type == SQLITE_FLOAT)
                row[c].number = sqlite3_column_double(s.get(), i);
            else if (row[c].type == SQLITE_INTEGER)
                row[c].integer = sqlite3_column_int64(s.get(), i);
            else if (row[c].type == SQLITE_TEXT)
                row[c].text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), i));
            else if (row[c].type == SQLITE_BLOB) {
                // Every byte, zeros included.
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s.get(), i));
                // SQLite returns a null pointer for a blob of length zero. The text then stays
                // empty while the type still says blob.
                if (bytes != nullptr)
                    row[c].text.assign(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s.get(), i)));
            }
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

// One transaction and one prepared statement per table. If a row fails, the exception closes the
// connection and the current table is rolled back, while the tables committed before it stay.
double insertTableRows(const std::string& path, const std::vector<TableRows>& tables) {
    const Connection db = openFile(path, SQLITE_OPEN_READWRITE);
    const Clock::time_point start = Clock::now();
    for (const TableRows& t : tables) {
        std::string names, marks;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            // Columns a and b give the names "a", "b" and the marks ?, ?.
            names += (c ? ", " : "") + quoted(t.columns[c]);
            marks += c ? ", ?" : "?";
        }
        check(sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db.get());
        sqlite3_stmt* raw = nullptr;
        check(sqlite3_prepare_v2(
                  db.get(),
                  ("INSERT INTO " + quoted(t.name) + " (" + names + ") VALUES (" + marks + ")").c_str(), -1,
                  &raw, nullptr),
              db.get());
        const Statement s(raw, &sqlite3_finalize);
        for (const std::vector<StoredValue>& row : t.rows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                // SQLite numbers parameters from 1, while the columns here count from 0.
                const int i = static_cast<int>(c) + 1;
                switch (row[c].type) {
                case SQLITE_FLOAT:
                    sqlite3_bind_double(s.get(), i, row[c].number);
                    break;
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(s.get(), i, row[c].integer);
                    break;
                case SQLITE_TEXT:
                    // SQLITE_STATIC makes SQLite use the bytes in place without a copy. This holds
                    // because the rows belong to the caller and do not change before the step.
                    sqlite3_bind_text(s.get(), i, row[c].text.data(), static_cast<int>(row[c].text.size()),
                                      SQLITE_STATIC);
                    break;
                case SQLITE_BLOB:
                    sqlite3_bind_blob(s.get(), i, row[c].text.data(), static_cast<int>(row[c].text.size()),
                                      SQLITE_STATIC);
                    break;
                default:
                    sqlite3_bind_null(s.get(), i);
                }
            }
            check(sqlite3_step(s.get()), db.get());
            // A statement has to be reset before it can be bound and run again. Old bindings
            // survive the reset, and the next row overwrites them.
            sqlite3_reset(s.get());
        }
        check(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), db.get());
    }
    return secondsSince(start);
}

namespace {

// Rows one batched insert statement sends: as many as SQLite's bound
// parameters allow, at most this many.
constexpr std::size_t kRowsPerBatch = 64;

// "INSERT INTO t VALUES (?, ...), ... " for `rows` rows of `columns` values.
std::string batchedInsert(const std::string& table, std::size_t columns, std::size_t rows) {
    // For two columns and three rows the statement ends in VALUES (?, ?), (?, ?), (?, ?). It names
    // no columns, so each row must bring a value for every column of the table, in the table's own
    // order.
    std::string row = "(";
    for (std::size_t c = 0; c < columns; ++c)
        row += c ? ", ?" : "?";
    row += ")";
    std::string sql = "INSERT INTO " + quoted(table) + " VALUES ";
    for (std::size_t r = 0; r < rows; ++r)
        sql += (r ? ", " : "") + row;
    return sql;
}

// Texts and blobs are bound without a copy, so v must stay alive and unchanged until the statement
// has been stepped. A type other than the four listed is bound as NULL.
void bindValue(sqlite3_stmt* s, int index, const StoredValue& v) {
    switch (v.type) {
    case SQLITE_FLOAT:
        sqlite3_bind_double(s, index, v.number);
        break;
    case SQLITE_INTEGER:
        sqlite3_bind_int64(s, index, v.integer);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(s, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(s, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
        break;
    default:
        sqlite3_bind_null(s, index);
    }
}

// The persistent flag tells SQLite that the statement will be kept and used many times.
Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    check(sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr), db);
    return Statement(raw, &sqlite3_finalize);
}

} // namespace

namespace {

// The batched inserts of insertTableRowsBatched; `plainTables` makes the
// tables first, otherwise the file's own take the rows.
double insertBatched(const std::string& path, const std::vector<TableRows>& tables, bool plainTables) {
    // An old file at this path would already hold tables and make CREATE TABLE fail.
    if (plainTables)
        std::filesystem::remove(path);
    // Without the create flag a missing file is an error, so rows meant for existing tables cannot
    // end up in a new empty database.
    const Connection db = openFile(path, SQLITE_OPEN_READWRITE | (plainTables ? SQLITE_OPEN_CREATE : 0));
    if (!plainTables) {
        // With CHECK constraints ignored and triggers off, the tables take the rows as they were
        // stored and no trigger adds work or changes. Both settings belong to this connection and
        // are made before the clock starts.
        check(sqlite3_exec(db.get(), "PRAGMA ignore_check_constraints=ON", nullptr, nullptr, nullptr), db.get());
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    }
    const Clock::time_point start = Clock::now();
    // All tables share one transaction here, unlike in insertTableRows, so a failure anywhere
    // leaves none of the rows behind.
    check(sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db.get());
    for (const TableRows& t : tables) {
        std::string columns;
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            columns += (c ? ", " : "") + quoted(t.columns[c]);
        // The columns are declared without a type, so SQLite stores the values as they are bound,
        // with no conversion.
        if (plainTables)
            check(sqlite3_exec(db.get(), ("CREATE TABLE " + quoted(t.name) + " (" + columns + ")").c_str(),
                               nullptr, nullptr, nullptr),
                  db.get());
        // At least 1, as the width is a divisor below.
        const std::size_t width = std::max<std::size_t>(1, t.columns.size());
        // A new value of -1 only asks for the limit and leaves it unchanged.
        const std::size_t limit =
            static_cast<std::size_t>(sqlite3_limit(db.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
        // With 20 columns and a limit of 999 parameters, 999 / 20 = 49 rows fit; with a limit of
        // 32766 it would be 1638, and the cap of 64 decides.
        const std::size_t batch = std::max<std::size_t>(1, std::min(kRowsPerBatch, limit / width));
        const Statement full = prepare(db.get(), batchedInsert(t.name, t.columns.size(), batch));
        std::size_t next = 0;
        // next is shared by all calls and moves on with each row sent, so every call takes up
        // where the last one stopped. The parameter index runs on across the rows: with three
        // columns the second row starts at parameter 4.
        const auto send = [&](sqlite3_stmt* s, std::size_t rows) {
            int index = 1;
            for (std::size_t r = 0; r < rows; ++r, ++next)
                for (const StoredValue& v : t.rows[next])
                    bindValue(s, index++, v);
            check(sqlite3_step(s), db.get());
            sqlite3_reset(s);
        };
        // next never passes the number of rows, so the unsigned subtraction cannot wrap. With 150
        // rows and a batch of 64, two full batches go out and 22 rows remain.
        while (t.rows.size() - next >= batch)
            send(full.get(), batch);
        // The remainder needs a shorter statement of its own, because the full one would also
        // insert rows from the parameters left over from the batch before.
        if (next < t.rows.size()) {
            const Statement rest =
                prepare(db.get(), batchedInsert(t.name, t.columns.size(), t.rows.size() - next));
            send(rest.get(), t.rows.size() - next);
        }
    }
    check(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), db.get());
    return secondsSince(start);
}

} // namespace

// Deletes whatever file is at the path and fills a new one with untyped tables that have no keys
// or indexes.
double insertTableRowsBatched(const std::string& path, const std::vector<TableRows>& tables) {
    return insertBatched(path, tables, true);
}

// The file and its tables must exist already, and their keys and indexes are kept up during the
// insert. The rows are added to those already there.
double insertTableRowsBatchedIntoTables(const std::string& path, const std::vector<TableRows>& tables) {
    return insertBatched(path, tables, false);
}

} // namespace pelta::benchsupport
