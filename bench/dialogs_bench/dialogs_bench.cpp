// Speed of a page's read of an element's row through the dialogs' database
// work: every field of one row read by SelectFieldInfo (a statement per
// field, as a property page reads its grid), beside one prepared
// single-column SELECT per field through the SQLite C API on the same file.
// Prints the time per field of each and the ratio (work / direct).
// Then the first-window loading of the reference tables (the schemes and
// layouts of "Вспомогат.mdb", the user units, the 50 help tables) from the
// shipped databases of the program folder, beside a bare scan of the same
// tables through the SQLite C API; the ratio (loading / scan).
//
// dialogs_bench [fields] [passes]   (defaults 150 and 200)
// dialogs_bench reference [passes]  (the reference tables alone; default 20)
// dialogs_bench grid [rows] [passes] (a parameter grid's set-up; defaults 200 and 50)
// dialogs_bench page [fields] [passes] (a property page's fill; defaults 150 and 50)

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/dialogs_bench/gridbench.h"
#include "bench/dialogs_bench/pagebench.h"
#include "bench/support/benchsupport.h"
#include "dialogs/framework/daowork.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/database.h"

using namespace pelta;

namespace {

// The reference tables of the first element window, loaded `passes` times
// from the build's program folder, beside a bare scan of every table they come from.
int referenceLoading(int passes) {
    const std::string base = std::string(PELTA_PROGRAM_DIR) + "/";
    const std::string auxiliary = base + "Вспомогат.mdb";
    const std::string units = base + "Единицы.mdb";
    const std::string help = base + "Help_Основная.mdb";
    const std::vector<std::string> helpTables = dialogs::libraryHelpTableNames();
    // Warm the page cache and the layer's statements.
    dialogs::loadLibraryTables("", base, "");
    std::string helpText, unit;
    if (!dialogs::findHelpUnit("Help_Узел", "geodz", helpText, unit)) {
        std::fprintf(stderr, "dialogs_bench: the help of Узел was not loaded from %s\n", base.c_str());
        return 1;
    }
    // Passes of the loading and of the scan alternate, and each keeps its
    // fastest pass: on a busy machine both then meet the same load.
    const std::vector<std::string> auxiliaryTables = {
        "B3_Перечень оборудования схем", "B4_Место установки оборудования", "B5_Структура оборудования схемы",
        "Исходные данные реального потребителя по вкладкам",
        "Исходные данные обобщенного потребителя по вкладкаам"};
    double loadSeconds = 0, scanSeconds = 0, loadTotal = 0, scanTotal = 0;
    long rows = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = benchsupport::Clock::now();
        dialogs::resetLibraryTables();
        dialogs::loadLibraryTables("", base, "");
        const double load = benchsupport::secondsSince(start);
        const auto scanStart = benchsupport::Clock::now();
        rows = benchsupport::bareScan(auxiliary, auxiliaryTables);
        rows += benchsupport::bareScan(units, {"ЕдиницыПользователя"});
        rows += benchsupport::bareScan(help, helpTables);
        const double scan = benchsupport::secondsSince(scanStart);
        loadSeconds = pass == 0 ? load : std::min(loadSeconds, load);
        scanSeconds = pass == 0 ? scan : std::min(scanSeconds, scan);
        loadTotal += load;
        scanTotal += scan;
    }
    std::printf("reference tables of the first window (%ld rows, %zu help tables, %d passes)\n", rows,
                helpTables.size(), passes);
    std::printf("  loadLibraryTables    %10.2f ms (mean %.2f)\n", loadSeconds * 1e3,
                loadTotal / passes * 1e3);
    std::printf("  bare C API scan      %10.2f ms (mean %.2f)\n", scanSeconds * 1e3,
                scanTotal / passes * 1e3);
    std::printf("  ratio                %10.2f (fastest passes; target within 2)\n",
                loadSeconds / scanSeconds);
    return 0;
}

} // namespace

// `passes` reads of every field of row `key` through the C API: one
// prepared statement per field, kept, in one read transaction (as a
// window's reads are in its transaction). Seconds; negative on failure.
double directReads(const std::string& path, const std::string& table, const std::vector<std::string>& names,
                   int key, int passes, std::size_t& bytes) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<sqlite3_stmt*> statements;
    for (const std::string& name : names) {
        sqlite3_stmt* s = nullptr;
        const std::string sql = "SELECT \"" + name + "\" FROM \"" + table + "\" WHERE nomer = ?";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "dialogs_bench: %s\n", sqlite3_errmsg(db));
            sqlite3_close(db);
            return -1;
        }
        statements.push_back(s);
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const auto start = benchsupport::Clock::now();
    for (int pass = 0; pass < passes; ++pass)
        for (sqlite3_stmt* s : statements) {
            sqlite3_bind_int64(s, 1, key);
            if (sqlite3_step(s) == SQLITE_ROW) {
                const unsigned char* value = sqlite3_column_text(s, 0);
                bytes += value ? std::string(reinterpret_cast<const char*>(value)).size() : 0;
            }
            sqlite3_reset(s);
        }
    const double seconds = benchsupport::secondsSince(start);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* s : statements)
        sqlite3_finalize(s);
    sqlite3_close(db);
    return seconds;
}

// What --help prints.
constexpr const char* kUsage =
    "usage: dialogs_bench [FIELDS] [PASSES]        a page's read of FIELDS fields (150) x PASSES (200),\n"
    "                                              then the reference tables\n"
    "       dialogs_bench reference [PASSES]       the reference tables alone (20 passes)\n"
    "       dialogs_bench grid [ROWS] [PASSES]     a parameter grid's set-up (200 rows, 50 passes)\n"
    "       dialogs_bench page [FIELDS] [PASSES]   a property page's fill (150 fields, 50 passes)\n"
    "  DIALOGS_BENCH_KEEP=1 keeps the scheme read as /tmp/dialogs_bench_kept.mdb\n";

int main(int argc, char** argv) {
    // The mode's name comes first, its numbers after it.
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool named = mode == "reference" || mode == "page" || mode == "grid";
    std::vector<char*> rest(argv, argv + argc);
    if (named)
        rest.erase(rest.begin() + 1);
    const benchsupport::BenchArguments arguments(static_cast<int>(rest.size()), rest.data(), kUsage, {});
    const std::vector<int> numbers = arguments.sizes({});
    if (numbers.size() > (mode == "reference" ? 1u : 2u))
        arguments.refuse("too many numbers");
    const auto number = [&](std::size_t i, int fallback) {
        return i < numbers.size() ? std::max(1, numbers[i]) : fallback;
    };
    if (mode == "reference")
        return referenceLoading(number(0, 20));
    if (mode == "page")
        return pageFill(number(0, 150), number(1, 50));
    if (mode == "grid")
        return gridSetup(number(0, 200), number(1, 50));
    const int fields = number(0, 150);
    const int passes = number(1, 200);
    benchsupport::TemporaryFolder folder("dialogs_bench");
    const bool keep = std::getenv("DIALOGS_BENCH_KEEP") != nullptr;
    if (folder.path().empty()) {
        std::perror("dialogs_bench: temporary folder");
        return 1;
    }
    const std::string path = folder.path() + "/scheme.mdb";
    std::vector<std::string> names;
    {
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);
        std::string create = "CREATE TABLE [Элемент] (nomer LONG";
        std::string insert = "INSERT INTO [Элемент] VALUES (7";
        for (int f = 0; f < fields; ++f) {
            names.push_back("p" + std::to_string(f));
            create += ", " + names.back() + (f % 3 == 0 ? " TEXT(20)" : f % 3 == 1 ? " DOUBLE" : " LONG");
            insert += f % 3 == 0 ? ", \"текст\"" : f % 3 == 1 ? ", 1.25" : ", 42";
        }
        db.execute(create + ")");
        db.execute("CREATE UNIQUE INDEX PrimaryKey ON [Элемент] (nomer)");
        db.execute(insert + ")");
        for (int row = 1; row <= 1000; ++row)
            if (row != 7)
                db.execute("INSERT INTO [Элемент] (nomer) VALUES (" + std::to_string(row) + ")");
    }

    // The dialogs' work, in a window's set and transaction.
    double workSeconds = 0;
    std::size_t workBytes = 0;
    {
        dialogs::CDatabaseSet set;
        set.Open("bench", folder.path(), path);
        set.BeginTrans();
        dialogs::CDaoWork work(&set);
        int type = 0, size = 0;
        std::string text, rule;
        for (const std::string& name : names) // warm: open, translate, prepare
            work.SelectFieldInfo(type, size, text, rule, 0, "Элемент", name, "nomer", "7");
        const auto start = benchsupport::Clock::now();
        for (int pass = 0; pass < passes; ++pass)
            for (const std::string& name : names) {
                if (!work.SelectFieldInfo(type, size, text, rule, 0, "Элемент", name, "nomer", "7")) {
                    std::fprintf(stderr, "dialogs_bench: %s was not read\n", name.c_str());
                    return 1;
                }
                workBytes += text.size();
            }
        workSeconds = benchsupport::secondsSince(start);
        set.Rollback();
    }

    // The same reads through the C API: one prepared statement per field, kept.
    std::size_t directBytes = 0;
    const double directSeconds = directReads(path, "Элемент", names, 7, passes, directBytes);
    if (directSeconds < 0)
        return 1;

    const double reads = static_cast<double>(passes) * fields;
    const double workPerField = workSeconds / reads * 1e6;
    const double directPerField = directSeconds / reads * 1e6;
    std::printf("page read of %d fields x %d passes (bytes %zu / %zu)\n", fields, passes, workBytes,
                directBytes);
    std::printf("  SelectFieldInfo      %10.2f us per field\n", workPerField);
    std::printf("  prepared C API read  %10.2f us per field\n", directPerField);
    std::printf("  ratio                %10.2f (target within 4)\n", workPerField / directPerField);
    if (keep)
        std::filesystem::copy_file(path, "/tmp/dialogs_bench_kept.mdb",
                                   std::filesystem::copy_options::overwrite_existing);
    return referenceLoading(passes / 20 + 1);
}
