/*
 * Reads and writes the SQLite form of the archive. On the reading side connect finds the file,
 * opens it read-only, checks that it holds a real table and prepares one query, which lastValue
 * then binds and runs again for each piece of a window until disconnect finalizes it. On the
 * writing side ArchiveWriter fills a temporary file inside one transaction, and commit gives that
 * file its final name. Both sides keep their SQLite handles in an Impl whose destructor releases
 * them, so a handle released early has to be set to null.
 */
#include "platform/archive/processarchive.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/fs/folders.h"

namespace pelta::archive {

namespace {

const char* typeName(ValueType type) {
    switch (type) {
    case ValueType::Integer:
        return "integer";
    case ValueType::Text:
        return "text";
    case ValueType::Real:
        break;
    }
    return "real";
}

// The reverse of typeName; a null or unknown name counts as Real.
ValueType typeOf(const char* name) {
    const std::string text = name ? name : "";
    if (text == "integer")
        return ValueType::Integer;
    if (text == "text")
        return ValueType::Text;
    return ValueType::Real;
}

// The text is copied because SQLite's pointer dies with the next step, reset or finalize. A NULL
// value, which the table allows, becomes an empty string.
std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

} // namespace

struct ProcessArchive::Impl {
    sqlite3* db = nullptr;
    Statement read;
    ~Impl() { close(); }
    void close() {
        // The statement goes before the connection: sqlite3_close refuses with SQLITE_BUSY while a
        // statement is still alive. Nulling both makes a second close harmless, including the one
        // from ~Impl and the finalize in ~Statement.
        sqlite3_finalize(read.handle);
        read.handle = nullptr;
        sqlite3_close(db);
        db = nullptr;
    }
};

ProcessArchive::ProcessArchive() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it. Deleting Impl also closes
// a connection that was left open.
ProcessArchive::~ProcessArchive() = default;

std::filesystem::path ProcessArchive::filePath(const std::string& server, const std::string& project) {
    if (!server.empty())
        return std::filesystem::path(server) / project;
    std::error_code error;
    const std::filesystem::path own = fs::userDataFolder("pelta") / project;
    if (std::filesystem::is_regular_file(own, error))
        return own;
    // Returned without a check, so a file missing from both folders is reported by connect under
    // this path.
    return fs::programFolder() / project;
}

std::optional<std::string> ProcessArchive::connect(const std::string& server, const std::string& project) {
    impl_->close();
    if (project.empty())
        return std::string("Архив не задан: не указан проект");
    const std::filesystem::path path = filePath(server, project);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return "Архив не найден: " + path.string();
    // Counts the attempts that reach SQLite, including files refused further down; a missing file
    // is not counted.
    ++fileOpens_;
    if (sqlite3_open_v2(path.c_str(), &impl_->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // The reason is copied before close, since the message belongs to the connection. A failed
        // open can still leave a handle that needs closing.
        const std::string reason = sqlite3_errmsg(impl_->db);
        impl_->close();
        return "Архив " + path.string() + " не открывается: " + reason;
    }
    // Only the archive's own table is read: a view in its place (one over an
    // endless recursive query, say) would run whatever it says on each read.
    sqlite3_db_config(impl_->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_stmt* kind = nullptr;
    std::string archiveType;
    // SQLite reads the file header when a statement first needs it, so a file that is no database
    // can pass the open. The prepare then fails, archiveType stays empty and the check below
    // refuses the file.
    if (sqlite3_prepare_v2(impl_->db, "SELECT type FROM sqlite_master WHERE name = 'archive'", -1, &kind,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(kind) == SQLITE_ROW)
        archiveType = columnText(kind, 0);
    sqlite3_finalize(kind);
    if (archiveType != "table") {
        impl_->close();
        return "Файл " + path.string() + " не является архивом: в нём нет таблицы archive";
    }
    // lastValue reads these columns by position, 0 to 3. For equal times the higher rowid comes
    // first.
    const char* sql = "SELECT value, type, time, rowid FROM archive WHERE tag = ?1 AND time >= ?2 AND "
                      "time <= ?3 ORDER BY time DESC, rowid DESC LIMIT 1";
    // Preparing already resolves the column names, so a table of another shape is refused at open
    // rather than at the first read.
    if (sqlite3_prepare_v2(impl_->db, sql, -1, &impl_->read.handle, nullptr) != SQLITE_OK) {
        const std::string reason = sqlite3_errmsg(impl_->db);
        impl_->close();
        return "Файл " + path.string() + " не является архивом: " + reason;
    }
    return std::nullopt;
}

void ProcessArchive::disconnect() {
    impl_->close();
}

std::optional<ArchivedValue> ProcessArchive::lastValue(const std::string& tag, std::int64_t from,
                                                       std::int64_t to) {
    sqlite3_stmt* s = impl_->read.handle;
    if (!s)
        throw std::runtime_error("Архив не открыт");
    // Stored times are texts: those of this writer with a two-digit hour,
    // older ones with the hour as it comes ("9:59:00.000"), which sorts after
    // "10:00:00.000". Within one hour both forms sort as the moments do, so
    // the window is asked hour by hour in each form, and the latest moment
    // found wins.
    std::optional<ArchivedValue> best;
    std::int64_t bestMoment = 0;
    sqlite3_int64 bestRow = 0;
    for (std::int64_t pieceFrom = from; pieceFrom <= to;) {
        // The last second of the hour pieceFrom lies in: 7150 is 3550 into its hour and gives
        // 7199. The second modulo keeps the remainder from going negative for moments before 1970,
        // so -1 gives -1.
        const std::int64_t hourEnd = pieceFrom - ((pieceFrom % 3600) + 3600) % 3600 + 3599;
        const std::int64_t pieceTo = std::min(to, hourEnd);
        const bool lastPiece = pieceTo == to;
        // Lower and upper bound in each form. For 09:59:00 to 10:01:00 the first piece ends at
        // 09:59:59 and is asked as "09:" and as "9:"; the second starts at 10:00:00 and needs one
        // form.
        const std::string forms[][2] = {
            {formatArchiveStamp(pieceFrom), formatArchiveStamp(pieceTo)},
            {formatArchiveTime(pieceFrom), formatArchiveTime(pieceTo)},
        };
        for (std::size_t f = 0; f < std::size(forms); ++f) {
            if (f > 0 && forms[f][0] == forms[0][0])
                continue; // an hour of two digits: one form
            // Without the change below, a row stored at 09:59:59.997 would fall between this piece
            // and the next, which starts at 10:00:00.000. The last piece keeps .000, so nothing
            // after `to` gets in.
            std::string upper = forms[f][1];
            // A piece that ends before `to` takes the fractions of its last second.
            if (!lastPiece && upper.size() >= 3)
                upper.replace(upper.size() - 3, 3, "999");
            // SQLite refuses to bind to a statement that has been stepped and not reset, and the
            // SQLITE_DONE path below skips the reset at the end of the loop.
            sqlite3_reset(s);
            sqlite3_bind_text(s, 1, tag.data(), static_cast<int>(tag.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, forms[f][0].data(), static_cast<int>(forms[f][0].size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
            const int step = sqlite3_step(s);
            if (step == SQLITE_DONE)
                continue;
            if (step != SQLITE_ROW) {
                const std::string reason = sqlite3_errmsg(impl_->db);
                sqlite3_reset(s);
                throw std::runtime_error("Архив не читается: " + reason);
            }
            const std::optional<std::int64_t> moment =
                parseArchiveTime(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
            const sqlite3_int64 row = sqlite3_column_int64(s, 3);
            // Moments are whole seconds, so rows from the two forms can tie; the higher rowid then
            // wins, as in the query. A row whose time does not parse is passed over.
            if (moment && (!best || *moment > bestMoment || (*moment == bestMoment && row > bestRow))) {
                best = ArchivedValue{columnText(s, 0),
                                     typeOf(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)))};
                bestMoment = *moment;
                bestRow = row;
            }
            sqlite3_reset(s);
        }
        pieceFrom = pieceTo + 1;
    }
    return best;
}

struct ArchiveWriter::Impl {
    std::filesystem::path path;
    std::filesystem::path temporary;
    sqlite3* db = nullptr;
    Statement insert;
    bool committed = false;

    // Also runs when the ArchiveWriter constructor throws, as impl_ is complete by then, so a
    // half-made temporary file goes too.
    ~Impl() {
        sqlite3_finalize(insert.handle);
        insert.handle = nullptr;
        sqlite3_close(db);
        if (!committed) {
            std::error_code error;
            std::filesystem::remove(temporary, error);
        }
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("Архив " + path.string() + " не записан: " + what +
                                 (db ? std::string(": ") + sqlite3_errmsg(db) : std::string()));
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
};

ArchiveWriter::ArchiveWriter(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    impl_->temporary = path;
    // Appended to the whole name, "project.db" becoming "project.db.tmp", so both files share a
    // folder and the rename stays within it.
    impl_->temporary += ".tmp";
    std::error_code error;
    // A leftover from an interrupted run would make CREATE TABLE fail.
    std::filesystem::remove(impl_->temporary, error);
    if (sqlite3_open_v2(impl_->temporary.c_str(), &impl_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        impl_->fail("файл не создаётся");
    impl_->exec("PRAGMA journal_mode=OFF");
    impl_->exec("PRAGMA synchronous=OFF");
    impl_->exec(
        "CREATE TABLE archive (tag TEXT NOT NULL, time TEXT NOT NULL, type TEXT NOT NULL, value TEXT)");
    impl_->exec("BEGIN");
    if (sqlite3_prepare_v2(impl_->db, "INSERT INTO archive (tag, time, type, value) VALUES (?1, ?2, ?3, ?4)",
                           -1, &impl_->insert.handle, nullptr) != SQLITE_OK)
        impl_->fail("INSERT");
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::add(const std::string& tag, std::int64_t moment, const std::string& value,
                        ValueType type) {
    sqlite3_stmt* s = impl_->insert.handle;
    const std::string time = formatArchiveStamp(moment);
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, tag.data(), static_cast<int>(tag.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, time.data(), static_cast<int>(time.size()), SQLITE_TRANSIENT);
    // SQLITE_STATIC skips the copy, which is allowed because typeName returns string literals.
    sqlite3_bind_text(s, 3, typeName(type), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 4, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE)
        impl_->fail("строка тега " + tag);
}

void ArchiveWriter::commit() {
    // Built once after the rows are in, instead of being updated by each insert.
    impl_->exec("CREATE INDEX archive_tag_time ON archive (tag, time)");
    impl_->exec("COMMIT");
    sqlite3_finalize(impl_->insert.handle);
    impl_->insert.handle = nullptr;
    if (sqlite3_close(impl_->db) != SQLITE_OK)
        impl_->fail("файл не закрывается");
    // Nulled so that ~Impl does not close it twice and fail, if the rename goes wrong, does not
    // ask a closed connection for its message.
    impl_->db = nullptr;
    std::error_code error;
    std::filesystem::rename(impl_->temporary, impl_->path, error);
    if (error)
        impl_->fail(error.message());
    // Set last: if an earlier step throws, ~Impl removes the temporary file and an existing
    // archive keeps its content.
    impl_->committed = true;
}

} // namespace pelta::archive
