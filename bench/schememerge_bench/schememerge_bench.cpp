// Merging scheme databases and rebuilding one on the template: two netgen
// schemes of 10^4 consumers (unless given), then measured side by side:
//   - CSchemeModel::MergeSchemeDatabase of the second into a copy of the first,
//     against "INSERT INTO … SELECT" of the same tables and columns over the
//     ATTACHed second file through the SQLite C API (column lists prepared
//     once per table), one transaction;
//   - createEmptyDatabaseCopy of the first on the template, against a copy of
//     the template emptied and filled the same way over the ATTACHed source.
// Each timing is the best of three, the two kinds taking turns; the ratios
// should stay within 2.
//
//   schememerge_bench [--program-dir DIR] [CONSUMERS ...]

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "dbaccess/dbfile.h"
#include "model/schememodel.h"
#include "model/templatecopy.h"
#include "platform/dao/database.h"
#include "platform/prompt/prompter.h"
#include "platform/text/utf8.h"
#include "tools/netgen/netgen.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

// Seconds for each way. ok stays 0 until measure has finished all its runs, so main can tell a
// complete set of figures from one that broke off.
struct Figures {
    int ok = 0;
    double merge = 0, bareMerge = 0, rebuild = 0, bareRebuild = 0;
};

// The message is copied before sqlite3_free releases it. The exception quotes at most the first 80
// bytes of the statement, enough to find it without printing a long column list.
void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(sql.substr(0, 80) + ": " + text);
    }
}

// Makes an SQL identifier, doubling the quotes inside it: a"b becomes "a""b".
std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Collects one column, counted from 0, of all result rows. The statement is finalized before the
// list is returned, so the caller can change tables while going through it.
std::vector<std::string> strings(sqlite3* db, const std::string& sql, int column) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::vector<std::string> values;
    while (sqlite3_step(statement) == SQLITE_ROW)
        values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    sqlite3_finalize(statement);
    return values;
}

// SQLite passes lengths along with the pointers and does not promise a closing zero, so the texts
// are compared as views of exactly that length.
int compareNoCase(void*, int a, const void* x, int b, const void* y) {
    return text::compareNoCase(std::string_view(static_cast<const char*>(x), static_cast<std::size_t>(a)),
                               std::string_view(static_cast<const char*>(y), static_cast<std::size_t>(b)));
}

// SQLite keeps collations with the connection and not in the file. Each new connection therefore
// has to register JETNOCASE, or statements that need a column or index declared with it fail to
// prepare.
sqlite3* openBare(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    sqlite3_create_collation(db, "JETNOCASE", SQLITE_UTF8, nullptr, compareNoCase);
    return db;
}

// Tells whether the merge takes a table. Six tables are left out by their exact names, others for
// "_OUT" anywhere in the name or for the prefix "pelta_" or "sqlite_"; rfind with position 0
// matches only at the start.
bool mergedTable(const std::string& name) {
    for (const char* kept :
         {"TG_Развернутый температурный график", "TK_График температур качественного регулирования",
          "TN_График нормативных температур", "GO_Месячный график работы источника",
          "GT_Месячные температуры воздуха и грунта", "Район эксплуатации"})
        if (name == kept)
            return false;
    return name.find("_OUT") == std::string::npos && name.rfind("pelta_", 0) != 0 &&
           name.rfind("sqlite_", 0) != 0;
}

// Appends (merge) or replaces (rebuild) the rows of every table the two files
// share over ATTACH; the key column is left to the target when merging.
double bareCopy(const std::string& target, const std::string& source, bool merge) {
    // The time returned includes opening and attaching the files, the commit and the close.
    const auto start = Clock::now();
    sqlite3* db = openBare(target);
    // The path is put into the statement as an SQL text with each ' doubled; its closing quote is
    // added in the ATTACH line.
    std::string literal = "'";
    for (char c : source)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    exec(db, "ATTACH DATABASE " + literal + "' AS other");
    // One transaction spans all tables, so there is a single commit at the end. An exception
    // before it leaves the target uncommitted.
    exec(db, "BEGIN IMMEDIATE");
    for (const std::string& table :
         strings(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY rowid", 0)) {
        // The two ways choose differently: a rebuild passes over only the "pelta_" and "sqlite_"
        // tables, so it does copy the "_OUT" tables and the six named ones that a merge leaves
        // alone.
        if (merge ? !mergedTable(table) : table.rfind("pelta_", 0) == 0 || table.rfind("sqlite_", 0) == 0)
            continue;
        const std::vector<std::string> own = strings(db, "PRAGMA main.table_info(" + quoted(table) + ")", 1);
        const std::vector<std::string> theirs =
            strings(db, "PRAGMA other.table_info(" + quoted(table) + ")", 1);
        if (own.empty() || theirs.empty())
            continue;
        // Only columns present in both files are copied. With nomer, a, b in the target and nomer,
        // a in the source, a merge lists just a, and the target numbers the new rows itself; a
        // rebuild lists nomer and a, keeping the old numbers.
        std::string columns;
        for (std::size_t i = 0; i < own.size(); ++i) {
            if (merge && i == 0 && (own[0] == "nomer" || own[0] == "nomer_building"))
                continue;
            if (std::find(theirs.begin(), theirs.end(), own[i]) == theirs.end())
                continue;
            columns += (columns.empty() ? "" : ", ") + quoted(own[i]);
        }
        // The target of a rebuild starts as a copy of the template, whose own rows would otherwise
        // stay among the copied ones.
        if (!merge)
            exec(db, "DELETE FROM main." + quoted(table));
        // The same list names the columns on both sides, so values are matched by name even where
        // the files order them differently. When merging, a row that breaks a unique key is passed
        // over; in a rebuild it raises an error.
        exec(db, std::string(merge ? "INSERT OR IGNORE" : "INSERT") + " INTO main." + quoted(table) + " (" +
                     columns + ") SELECT " + columns + " FROM other." + quoted(table));
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
    return secondsSince(start);
}

// Lets the merge run unattended: a message box returns the answer its caller passed in, and the
// other questions return nothing, as if cancelled.
class QuietPrompter : public prompt::Prompter {
public:
    prompt::Answer messageBox(const std::string&, const std::string&, prompt::Buttons, prompt::Icon,
                              prompt::Answer answer) override {
        return answer;
    }
    std::optional<std::string> inputText(const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> inputPassword(const std::string&) override { return std::nullopt; }
    std::optional<int> chooseItem(const std::string&, const std::vector<std::string>&, int) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// Only MergeSchemeDatabase is timed; opening the target and setting up the model come before the
// clock. The model gets plain pointers to the cursor and the prompter, both locals of this
// function.
double timedMerge(const std::string& target, const std::string& other) {
    dao::Database database;
    database.open(target);
    dbaccess::CDbFile cursor(database, dbaccess::BuildPolicy{});
    model::CSchemeModel scheme;
    scheme.schemeDb = &cursor;
    QuietPrompter quiet;
    scheme.prompter = &quiet; // the counter keys not named nomer are told as duplicates
    const auto start = Clock::now();
    if (!scheme.MergeSchemeDatabase(other))
        throw std::runtime_error("merge failed: " + scheme.lastError);
    return secondsSince(start);
}

Figures measure(const std::string& programDir, const std::string& dir, int consumers) {
    Figures f;
    const std::string templatePath = (stdfs::path(programDir) / "Основная.mdb").string();
    const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
    const std::string first = dir + "/first.mdb", second = dir + "/second.mdb";
    // Two seeds give two different networks of the same size, and being fixed they give the same
    // ones in every run.
    for (const auto& [path, seed] : {std::pair{first, 42}, std::pair{second, 43}}) {
        netgen::Options options;
        options.consumers = consumers;
        options.seed = static_cast<unsigned>(seed);
        options.sources = 0;
        netgen::writeSchemeDatabase(templatePath, path, netgen::generateNetwork(options, reference));
        flushToDisk(path);
    }
    // Larger than any real time, so the first run replaces it in each minimum.
    f.merge = f.bareMerge = f.rebuild = f.bareRebuild = 1e300;
    for (int run = 0; run < 3; ++run) {
        const std::string work = dir + "/work.mdb";
        // A merge changes its target, so both ways start from a new copy of the first scheme. The
        // copy is flushed before the clock starts, to keep its pending disk writes out of the
        // timing.
        stdfs::copy_file(first, work, stdfs::copy_options::overwrite_existing);
        flushToDisk(work);
        f.merge = std::min(f.merge, timedMerge(work, second));
        stdfs::copy_file(first, work, stdfs::copy_options::overwrite_existing);
        flushToDisk(work);
        f.bareMerge = std::min(f.bareMerge, bareCopy(work, second, true));

        const std::string rebuilt = dir + "/rebuilt.mdb";
        // Clears away the file of the run before, outside the timing. In the first run there is
        // none, and remove simply returns false.
        stdfs::remove(rebuilt);
        auto start = Clock::now();
        const model::DatabaseRebuild rebuild = model::createEmptyDatabaseCopy(templatePath, first, rebuilt);
        if (!rebuild.rebuilt)
            throw std::runtime_error("rebuild failed: " + rebuild.error);
        f.rebuild = std::min(f.rebuild, secondsSince(start));
        start = Clock::now();
        // bareCopy times only its own work, so the copying of the template is timed apart and
        // added: 0.02 s for the copy and 0.50 s for the rows count as 0.52 s.
        stdfs::copy_file(templatePath, rebuilt, stdfs::copy_options::overwrite_existing);
        const double copy = secondsSince(start);
        f.bareRebuild = std::min(f.bareRebuild, copy + bareCopy(rebuilt, first, false));
    }
    f.ok = 1;
    return f;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: schememerge_bench [--program-dir DIR] [CONSUMERS ...]\n"
    "  merging scheme databases and rebuilding one on the template (10000 consumers unless given)\n"
    "  --program-dir DIR    the program folder with the shipped databases\n";

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, kUsage, {"--program-dir"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const std::vector<int> sizes = arguments.sizes({10000});
    const TemporaryFolder temporary("schememerge_bench_");
    if (temporary.path().empty()) {
        std::perror("schememerge_bench");
        return 1;
    }
    std::printf("scheme databases: merge and rebuild on the template (best of 3)\n");
    // Shows the heading before the long measurements even when the output goes to a file or a
    // pipe.
    std::fflush(stdout);
    int failures = 0;
    for (int consumers : sizes) {
        // Each size is measured on its own. One that fails is reported and counted, and the loop
        // goes on with the next.
        const Figures f = runInChild<Figures>(
            "schememerge_bench", [&] { return measure(programDir, temporary.path(), consumers); });
        if (!f.ok) {
            std::printf("%d consumers: failed\n", consumers);
            ++failures;
            continue;
        }
        std::printf("%d consumers\n", consumers);
        // The factor is the time divided by that of the bare way printed below it: 1.5 s against
        // 1.0 s shows as 1.50 x.
        std::printf("  merge (MergeSchemeDatabase)           %8.3f s   %.2f x\n", f.merge,
                    f.merge / f.bareMerge);
        std::printf("  merge, INSERT ... SELECT over ATTACH  %8.3f s\n", f.bareMerge);
        std::printf("  rebuild (createEmptyDatabaseCopy)     %8.3f s   %.2f x\n", f.rebuild,
                    f.rebuild / f.bareRebuild);
        std::printf("  rebuild, INSERT ... SELECT over ATTACH %7.3f s\n", f.bareRebuild);
    }
    return failures ? 1 : 0;
}
