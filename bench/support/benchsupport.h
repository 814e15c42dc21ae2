#pragma once

// Helpers the benchmark programs share: timing, peak resident size, the
// command line, a child process per measurement (so that its peak resident
// size is its own), a bare SQLite scan of tables, and the rows of tables
// read and inserted again through the SQLite C API (what a writer through the
// database layer is measured against).

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::benchsupport {

using Clock = std::chrono::steady_clock;

// A fresh folder "/tmp/<prefix>XXXXXX" for the networks of a run, removed
// with everything in it when the object goes.
class TemporaryFolder {
public:
    // `path()` is empty when the folder could not be made (errno tells why).
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Seconds from `start` to now.
double secondsSince(Clock::time_point start);

// Seconds from `start` to `end`.
double secondsBetween(Clock::time_point start, Clock::time_point end);

// Processor time (user and system) this process has used so far, in seconds.
double processorSeconds();

// Peak resident size of this process so far, in kilobytes.
long peakMemoryKb();

// Writes what the page cache holds of the file to the disk. A run timed on a
// file just written would otherwise pay, at its first commit, for flushing
// the whole file (ext4 syncs the data written before it).
void flushToDisk(const std::string& path);

// The command line of a benchmark: options that take a value, options that
// take none (flags), and the numbers given without an option (network sizes),
// each named when it is built. "--help" (or "-h") prints `usage` and ends the
// program with 0; anything else the benchmark does not know (an unknown
// option, an option without its value, a value or a size that is not a
// number, a number given to a benchmark that takes none) is refused: a line
// naming it and the usage on stderr, and the program ends with 2 before it
// measures anything.
// The program folder whose data the code a benchmark runs reads (the
// build's unless a benchmark is told another).
void useProgramFolder(const std::string& folder);

class BenchArguments {
public:
    // Whether the benchmark takes numbers without an option.
    enum class Sizes { Taken, None };

    // Reads the arguments (refusing what the benchmark does not know) and
    // names the build's program folder to the code the benchmark runs.
    BenchArguments(int argc, char** argv, std::string_view usage,
                   std::initializer_list<std::string_view> valueOptions,
                   std::initializer_list<std::string_view> flags = {}, Sizes sizes = Sizes::Taken);

    // The last value given to `option`, or `fallback`.
    std::string text(std::string_view option, const std::string& fallback) const;
    // The same read as a number; a value that is not one is refused.
    int integer(std::string_view option, int fallback) const;
    double number(std::string_view option, double fallback) const;
    // Whether the flag was given.
    bool flag(std::string_view option) const;

    // The numbers given without an option, or `fallback` when there are none.
    std::vector<int> sizes(std::vector<int> fallback) const;

    // Prints "program: `reason`" and the usage on stderr and ends the program with 2.
    [[noreturn]] void refuse(const std::string& reason) const;

private:
    const std::string* find(std::string_view option) const;

    std::string program_;
    std::string usage_;
    std::vector<std::pair<std::string, std::string>> options_;
    std::vector<std::string> flags_;
    std::vector<int> sizes_;
};

// Every column of every row of `tables`, read as a reader that keeps the
// values would touch them; the number of rows, or -1 when the file does not
// open. Tables that do not exist are passed over.
long bareScan(const std::string& path, const std::vector<std::string>& tables);

// One stored value as SQLite gave it.
struct StoredValue {
    int type = 5; // SQLITE_NULL
    double number = 0.0;
    std::int64_t integer = 0;
    std::string text; // a text, or a blob's bytes
};

// The rows of one table, in rowid order, of the columns named.
struct TableRows {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<StoredValue>> rows;
};

// Every row of `table` in the file at `path`, the columns named; no rows when
// the table does not exist. Throws std::runtime_error when the file does not open.
TableRows readTableRows(const std::string& path, const std::string& table, std::vector<std::string> columns);

// Inserts the rows into the tables of the same names in the file at `path`
// through the SQLite C API as a writer that knows its rows would: one
// prepared statement and one transaction per table. Returns the seconds it
// took; throws std::runtime_error on an SQLite error.
double insertTableRows(const std::string& path, const std::vector<TableRows>& tables);

// The floor of writing the rows: a new database at `path` with a plain table
// per table (its columns, no types, keys, indexes or triggers) and the rows
// inserted through the SQLite C API as fast as a writer can: one prepared
// statement per table that inserts many rows at once (and one for the rows
// left over), every table in one transaction. Returns the seconds of the
// inserts, the tables' creation included; throws std::runtime_error on an
// SQLite error.
double insertTableRowsBatched(const std::string& path, const std::vector<TableRows>& tables);
// The same into the tables the file at `path` already holds, as they are
// defined there (their indexes kept up), with their checks and triggers off as
// for rows a writer has checked itself; the seconds of the inserts.
double insertTableRowsBatchedIntoTables(const std::string& path, const std::vector<TableRows>& tables);

// Runs `work` in a child process and brings back the trivially copyable value
// it returns; a value-initialised Result when the child fails. An exception
// leaving `work` is printed as "`program`: message".
template <class Result, class Work> Result runInChild(const char* program, Work&& work) {
    int fds[2];
    Result result{};
    if (::pipe(fds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Result value{};
        try {
            value = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", program, e.what());
        }
        const ssize_t written = ::write(fds[1], &value, sizeof value);
        ::_exit(written == static_cast<ssize_t>(sizeof value) ? 0 : 1);
    }
    ::close(fds[1]);
    if (::read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result))
        result = Result{};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

} // namespace pelta::benchsupport
