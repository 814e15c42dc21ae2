// The table window's record model on generated networks, without a window.
//
// For each size (10^3, 10^4 and 10^5 consumers unless given) netgen writes
// the network; UT_OUT gets one row per pipe section with the columns a
// regime run writes (32), written through the database layer in one
// statement. Then, each figure beside its baseline of the same run:
//   - open: the query, the row count, the captions from the help database
//     and the first 60 rows, against the same at the smallest size;
//   - full scroll a screen (60 rows) at a time through every row, against a
//     bare "SELECT *" walk through the SQLite C API, and against the same
//     walk on a connection without SQLite's mutex, as the layer opens its own;
//   - 1000 random jumps reading a screen each, against one keyed SELECT of
//     a screen each through the C API;
//   - the peak resident size of a child that scrolls the largest table,
//     against a child that opens the model on an empty table;
//   - one COUNT of the largest table through the layer on a fresh open,
//     against the same through the C API with SQLite's plain reads;
//   - a query of the window (one column between two bounds, sorted by a
//     numeric column) to its first screen, against the same SELECT with the
//     same bound values stepped to its first screen through the C API;
//   - the workbook export of the largest table's first 30 columns, against
//     libxlsxwriter writing the same cells read through the C API, each with
//     the peak resident size of its child.
//
//   tablewindow_bench [--program-dir DIR] [SIZE ...]

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "exchange/excelsink.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "results/recordquery.h"
#include "results/tableexport.h"
#include "results/tablehelp.h"
#include "results/tablerecordmodel.h"
#include "tools/netgen/netgen.h"

namespace {

using namespace pelta;
using benchsupport::Clock;
namespace stdfs = std::filesystem;

// Rows in one screen. The model's reads and the screen-sized C API baselines both use it, so a
// change here keeps each ratio comparing equal amounts of work.
constexpr int kScreen = 60;

// Needs the scheme database already written at path, because the rows are selected from its
// section table. No index is created on the result columns, so the later range and sort query has
// to scan and sort.
void writeResultTable(const std::string& path) {
    dao::Database db;
    db.open(path);
    std::string columns =
        "[nomer] COUNTER, [sos] TEXT(1), [kod1] TEXT(6), [uzel1] TEXT(26), [pr1] TEXT(1), "
        "[kod2] TEXT(6), [uzel2] TEXT(26), [pr2] TEXT(1), [name] TEXT(7), [n1] LONG, [n2] LONG, "
        "[pr_videlen] BIT";
    // The names and the values below pair up by position, so a column added to one needs its
    // partner at the same place in the other. [nomer] is in neither list: as a COUNTER it is
    // filled by the database.
    std::string names =
        "[sos], [kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [name], [n1], [n2], [pr_videlen]";
    // The [nomer] read here is that of the source section. Section 10 gives n1 = 10 and n2 = 20.
    std::string values = "' ', [kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], 'r', [nomer], [nomer] * 2, 0";
    // Adds a7 to a26, which with the twelve columns above makes 32. Each is the source number
    // times 1.25 + i: i = 1 gives a8 = 2.25 * nomer and i = 6 gives a13 = 7.25 * nomer, the two
    // columns the query comparison sorts and filters by.
    for (int i = 0; i < 20; ++i) {
        columns += ", [a" + std::to_string(7 + i) + "] DOUBLE";
        names += ", [a" + std::to_string(7 + i) + "]";
        values += ", [nomer] * " + std::to_string(1.25 + i);
    }
    db.execute("CREATE TABLE [UT_OUT] (" + columns + ")");
    // Has the same columns as UT_OUT and stays without rows, so a model opened on it shows the
    // memory the model costs before any row is read.
    db.execute("CREATE TABLE [EMPTY_OUT] (" + columns + ")");
    db.beginTrans();
    db.execute("INSERT INTO [UT_OUT] (" + names + ") SELECT " + values + " FROM [Участок теплопровода]");
    db.commitTrans();
}

// Reads every column of rows [first, first + count) as the grid would show them.
long readScreen(results::TableRecordModel& rows, int first) {
    // Converts every cell to text, because a value that is fetched but not converted would cost
    // less than a displayed one. The result is the sum of the text lengths.
    long touched = 0;
    // Cuts the last screen at the end of the table: with 130 rows and first = 120, last is 130 and
    // ten rows are read. A first at or past the row count reads nothing.
    const int last = std::min(first + kScreen, rows.rowCount());
    for (int row = first; row < last; ++row)
        for (int column = 0; column < rows.columnCount(); ++column)
            touched += rows.data(rows.index(row, column)).toString().size();
    return touched;
}

struct OpenFigures {
    double seconds = 0;
    long rows = 0;
};

// Times the whole way from opening the database to the first screen, captions included. The row
// count is taken after the clock has been read; main passes it on to timeKeyedSelects as the range
// to draw from.
OpenFigures timeOpen(const std::string& path, const std::string& help) {
    OpenFigures f;
    const auto start = Clock::now();
    dao::Database db;
    db.open(path);
    results::TableRecordModel rows;
    rows.open(db, "SELECT * FROM [UT_OUT]", "");
    // Parallel lists: tables[i] names the table that fields[i] comes from. Every column of this
    // query comes from UT_OUT, so that name is repeated once per column.
    std::vector<std::string> fields, tables;
    for (int column = 0; column < rows.columnCount(); ++column) {
        fields.push_back(rows.fieldName(column));
        tables.push_back("UT_OUT");
    }
    const auto captions = results::columnCaptions(help, results::TableKind::Scheme, tables, fields);
    // Captions are applied by position, so this relies on their coming back in the order of the
    // fields passed in. The loop is bounded by the captions, not by the model's columns.
    for (std::size_t column = 0; column < captions.size(); ++column)
        rows.setCaption(static_cast<int>(column), QString::fromStdString(captions[column].caption), {});
    readScreen(rows, 0);
    f.seconds = benchsupport::secondsSince(start);
    f.rows = rows.rowCount();
    return f;
}

// The database is opened before the clock starts, while opening the model is part of the figure.
double timeFullScroll(const std::string& path) {
    dao::Database db;
    db.open(path);
    results::TableRecordModel rows;
    const auto start = Clock::now();
    rows.open(db, "SELECT * FROM [UT_OUT]", "");
    // The row count is asked again on every pass, so the loop follows the model should its count
    // change while it scrolls. With 130 rows the screens start at 0, 60 and 120.
    for (int first = 0; first < rows.rowCount(); first += kScreen)
        readScreen(rows, first);
    return benchsupport::secondsSince(start);
}

// The bare walk of bench support (every column of every row, texts copied
// out) on a connection opened as the layer opens its own: without SQLite's
// mutex, which the C API otherwise takes on every column read.
double timeBareWalkWithoutMutex(const std::string& path) {
    const auto start = Clock::now();
    sqlite3* handle = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves out the per-connection lock, which is allowed as long as only one
    // thread uses the connection at a time, as here.
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT * FROM \"UT_OUT\"", -1, &statement, nullptr);
    // Collects numbers and text lengths alike, so that every value read has a use.
    double sink = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) {
            // The type is asked before the value is read, because SQLite leaves the reported type
            // undefined once a read has converted the value. NULL falls to the default branch and
            // adds nothing.
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                sink += sqlite3_column_double(statement, c);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                // The length comes from SQLite instead of a search for the terminating zero, so a
                // text with a zero byte inside is copied whole.
                const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
                sink += static_cast<double>(text.size());
                break;
            }
            default:
                break;
            }
        }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    const double seconds = benchsupport::secondsSince(start);
    // The test makes the result depend on sink, which keeps the compiler from dropping the sum.
    return sink < 0 ? -1 : seconds;
}

// Only the jumps are timed; the database and the model are opened before the clock starts.
double timeRandomJumps(const std::string& path, int jumps) {
    dao::Database db;
    db.open(path);
    results::TableRecordModel rows;
    rows.open(db, "SELECT * FROM [UT_OUT]", "");
    // A fixed seed makes every run jump to the same rows, so figures from different runs can be
    // compared.
    std::mt19937 random(7);
    // The upper bound leaves room for a full screen: 130 rows give starts from 0 to 70, and 70
    // reads rows 70 to 129. With fewer than 60 rows the bound is 0 and every jump reads the table
    // from its top.
    std::uniform_int_distribution<int> pick(0, std::max(0, rows.rowCount() - kScreen));
    const auto start = Clock::now();
    for (int i = 0; i < jumps; ++i)
        readScreen(rows, pick(random));
    return benchsupport::secondsSince(start);
}

// The counterpart of timeRandomJumps. The statement is prepared once, outside the timing, so a
// jump costs two binds, the steps and a reset. count has to be the row count of UT_OUT.
double timeKeyedSelects(const std::string& path, int jumps, long count) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT * FROM \"UT_OUT\" WHERE rowid BETWEEN ?1 AND ?2", -1, &statement,
                       nullptr);
    std::mt19937 random(7);
    // Row ids count from 1, unlike the model's rows. UT_OUT is filled by a single INSERT into a
    // new table, so its ids run without gaps and a range of ids gives a full screen. The seed is
    // the one of timeRandomJumps but the range differs, so the jumps match in number and spread,
    // not row for row.
    std::uniform_int_distribution<long> pick(1, std::max<long>(1, count - kScreen));
    long touched = 0;
    const auto start = Clock::now();
    for (int i = 0; i < jumps; ++i) {
        const long first = pick(random);
        sqlite3_bind_int64(statement, 1, first);
        // BETWEEN includes both ends, hence the -1: first = 70 reads ids 70 to 129, which is 60
        // rows.
        sqlite3_bind_int64(statement, 2, first + kScreen - 1);
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                touched += sqlite3_column_bytes(statement, column) +
                           (sqlite3_column_text(statement, column) ? 1 : 0);
        // The statement has to be reset before the next pass, since SQLite refuses to bind values
        // to a statement that is still being stepped.
        sqlite3_reset(statement);
    }
    const double seconds = benchsupport::secondsSince(start);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return touched < 0 ? -1 : seconds;
}

// The peak of a process never falls, so each table is scrolled in a child of its own; measured in
// one process, the larger peak would hide the smaller. On EMPTY_OUT the loop does not run and the
// figure is the cost of the opened model alone. The table name goes into the statement as it is,
// so it must be a plain identifier.
long modelPeakKb(const std::string& path, const char* table) {
    return benchsupport::runInChild<long>("tablewindow_bench", [&path, table]() -> long {
        dao::Database db;
        db.open(path);
        results::TableRecordModel rows;
        rows.open(db, std::string("SELECT * FROM [") + table + "]", "");
        for (int first = 0; first < rows.rowCount(); first += kScreen)
            readScreen(rows, first);
        return benchsupport::peakMemoryKb();
    });
}

// One COUNT over the table through the layer, on a database opened afresh.
double timeLayerCount(const std::string& path, long& rows) {
    // The clock starts before the open, so the cost of a new connection is in the figure, as it is
    // in timeBareCount.
    const auto start = Clock::now();
    dao::Database db;
    db.open(path);
    dao::Recordset count(db);
    count.open("SELECT Count(*) AS [rows] FROM [UT_OUT]", dao::RecordsetType::Snapshot, dao::ReadOnly);
    // Count(*) without grouping gives exactly one row, even on an empty table, so its value is
    // read without checking for the end of the records.
    rows = static_cast<long>(count.value(0).toInt64());
    return benchsupport::secondsSince(start);
}

// The same through the C API with SQLite's plain reads.
double timeBareCount(const std::string& path, long& rows) {
    const auto start = Clock::now();
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT count(*) FROM \"UT_OUT\"", -1, &statement, nullptr);
    // A failed step gives -1, which shows up next to the layer's count in the printed line.
    rows = sqlite3_step(statement) == SQLITE_ROW ? static_cast<long>(sqlite3_column_int64(statement, 0)) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return benchsupport::secondsSince(start);
}

// The query of the comparison: a13 between two bounds, sorted by a8.
constexpr double kLow = 1000.0, kHigh = 60000.0;

// a13 is 7.25 times the source number, so the bounds keep sections 138 (1000.5) to 8275
// (59993.75). Past that size a larger network adds rows to scan but none to sort. The clock starts
// once the database is open and the condition filled in.
double timeQueryFirstScreen(const std::string& path) {
    dao::Database db;
    db.open(path);
    results::QueryCondition condition;
    condition.kind = results::QueryCondition::Kind::Range;
    condition.field = "a13";
    condition.lower = dao::Variant(kLow);
    condition.upper = dao::Variant(kHigh);
    const auto start = Clock::now();
    results::TableRecordModel rows;
    // The condition becomes a statement here, and the sort goes to the model as a separate
    // argument. Both steps are timed, since the window would go through them for each query.
    const results::RowQuery query = results::conditionQuery("UT_OUT", condition, "", "");
    rows.open(db, query.statement, "[a8]");
    readScreen(rows, 0);
    return benchsupport::secondsSince(start);
}

double timeBareQueryFirstScreen(const std::string& path) {
    const auto start = Clock::now();
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle,
                       "SELECT * FROM \"UT_OUT\" WHERE \"a13\" >= ?1 AND \"a13\" <= ?2 ORDER BY \"a8\"", -1,
                       &statement, nullptr);
    // The bounds are bound as doubles from the same constants that timeQueryFirstScreen uses, so
    // both sides select the same rows.
    sqlite3_bind_double(statement, 1, kLow);
    sqlite3_bind_double(statement, 2, kHigh);
    long touched = 0;
    // The row limit is tested before the step, so the 61st row is not fetched. The first step
    // carries most of the cost: with no index on a8, SQLite has to find and sort all matching rows
    // before it can return one.
    for (int row = 0; row < kScreen && sqlite3_step(statement) == SQLITE_ROW; ++row)
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            touched +=
                sqlite3_column_bytes(statement, column) + (sqlite3_column_text(statement, column) ? 1 : 0);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    const double seconds = benchsupport::secondsSince(start);
    return touched < 0 ? -1 : seconds;
}

// The first 30 of the 32 columns, nomer to a24; a25 and a26 are left out. Both exports and the
// printed line use this number. It must not exceed the table's column count.
constexpr int kExportColumns = 30;

// Both figures are taken inside the child and come back as its result.
struct ExportFigures {
    double seconds = 0;
    long peakKb = 0;
};

// Runs in a child, so that the peak belongs to this export and not to the measurements made before
// it in the parent.
ExportFigures timeExport(const std::string& path, const std::string& book) {
    return benchsupport::runInChild<ExportFigures>("tablewindow_bench", [&path, &book] {
        ExportFigures f;
        const auto start = Clock::now();
        dao::Database db;
        db.open(path);
        results::TableExport what;
        // Pairs a column index of the query with its heading. Indexes count from 0 and headings
        // from 1, so index 0 is headed "Столбец 1"; timeBareExport builds the same headings.
        for (int column = 0; column < kExportColumns; ++column)
            what.columns.push_back({column, "Столбец " + std::to_string(column + 1)});
        exchange::CExcelAutomation link;
        link.Open(book);
        std::string error;
        // A failed export is reported on standard error, and the figures up to that point are
        // still returned.
        if (!results::exportTableRows(db, dao::SqlText("SELECT * FROM [UT_OUT]"), "", what, link, error))
            std::fprintf(stderr, "export: %s\n", error.c_str());
        f.seconds = benchsupport::secondsSince(start);
        f.peakKb = benchsupport::peakMemoryKb();
        return f;
    });
}

// Sets the lower bound for timeExport: the same query, headings and columns, with nothing between
// SQLite and libxlsxwriter. It too has a child of its own for its peak.
ExportFigures timeBareExport(const std::string& path, const std::string& book) {
    return benchsupport::runInChild<ExportFigures>("tablewindow_bench", [&path, &book] {
        ExportFigures f;
        const auto start = Clock::now();
        sqlite3* handle = nullptr;
        sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, "SELECT * FROM \"UT_OUT\"", -1, &statement, nullptr);
        lxw_workbook_options options{};
        // In this mode libxlsxwriter keeps only the current row in memory and writes it out when a
        // later row begins. Cells must therefore be written row by row from the top; a cell for an
        // earlier row would be lost.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* workbook = workbook_new_opt(book.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format* heading = workbook_add_format(workbook);
        format_set_text_wrap(heading);
        format_set_border(heading, LXW_BORDER_THIN);
        lxw_format* bordered = workbook_add_format(workbook);
        format_set_border(bordered, LXW_BORDER_THIN);
        // The height of the heading row has to be set before the first cell of row 1 is written,
        // because row 0 is flushed at that point.
        worksheet_set_row(sheet, 0, 80, nullptr);
        for (int column = 0; column < kExportColumns; ++column)
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                                   ("Столбец " + std::to_string(column + 1)).c_str(), heading);
        // Sheet row 0 holds the headings, so the first record goes to row 1 and record n to row n.
        lxw_row_t row = 1;
        for (; sqlite3_step(statement) == SQLITE_ROW; ++row)
            for (int column = 0; column < kExportColumns; ++column) {
                const auto col = static_cast<lxw_col_t>(column);
                // A NULL takes the default branch and leaves its cell unwritten, without even a
                // border.
                switch (sqlite3_column_type(statement, column)) {
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    worksheet_write_number(sheet, row, col, sqlite3_column_double(statement, column),
                                           bordered);
                    break;
                case SQLITE_TEXT:
                    worksheet_write_string(
                        sheet, row, col,
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, column)), bordered);
                    break;
                default:
                    break;
                }
            }
        // Closing assembles and writes the xlsx file and frees the workbook with its formats. It
        // has to come before the clock is read, or the figure would miss a large part of the work.
        workbook_close(workbook);
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        f.seconds = benchsupport::secondsSince(start);
        f.peakKb = benchsupport::peakMemoryKb();
        return f;
    });
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: tablewindow_bench [--program-dir DIR] [SIZE ...]\n"
    "  the table window's record model on generated networks (1000 10000 100000 consumers unless given)\n"
    "  --program-dir DIR    the program folder with the shipped databases\n";

// For each size: write the network, add the result tables, flush, then time open, scroll and jumps
// beside their baselines. The memory, COUNT, query and export figures follow once, on the last
// database written. The measuring functions only read that database, so its tables stay the same
// throughout.
int main(int argc, char** argv) {
    try {
        const benchsupport::BenchArguments arguments(argc, argv, kUsage, {"--program-dir"});
        const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
        const std::vector<int> sizes = arguments.sizes({1000, 10000, 100000});
        benchsupport::TemporaryFolder folder("tablewindow_bench_");
        if (folder.path().empty()) {
            std::perror("tablewindow_bench: temporary folder");
            return 1;
        }
        const std::string help = (stdfs::path(programDir) / "Help_Основная.mdb").string();
        const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
        std::printf("%10s %9s %9s %9s %7s %9s %9s %7s %9s %9s %7s\n", "consumers", "rows", "open s",
                    "open@1st", "ratio", "scroll s", "bare s", "ratio", "jumps s", "keyed s", "ratio");
        // Zero means that no size has been measured yet. The first size becomes the baseline of
        // the "open@1st" column, and its own ratio is 1.00.
        double firstOpen = 0;
        // Overwritten on every pass, so after the loop it names the database of the last size.
        // That is the largest when the sizes ascend, as the default ones do.
        std::string largest;
        // Lines kept back until the main table is complete, so that they do not break up its rows.
        std::vector<std::string> withoutMutex;
        for (int consumers : sizes) {
            const std::string path = folder.path() + "/net_" + std::to_string(consumers) + ".mdb";
            netgen::Options options;
            options.consumers = consumers;
            // A fixed seed gives the same network for a given size on every run.
            options.seed = 42;
            const netgen::Network network = netgen::generateNetwork(options, reference);
            netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), path, network,
                                        netgen::WriteMode::Prepared);
            // Has to follow writeSchemeDatabase, which creates the file and the sections that are
            // copied here.
            writeResultTable(path);
            // Done before any timing, so that the disk is not still writing the new database while
            // it is being measured.
            benchsupport::flushToDisk(path);
            largest = path;
            // Best of three opens, so that the first file read does not decide.
            OpenFigures open = timeOpen(path, help);
            for (int i = 0; i < 2; ++i) {
                const OpenFigures again = timeOpen(path, help);
                open.seconds = std::min(open.seconds, again.seconds);
            }
            if (firstOpen == 0)
                firstOpen = open.seconds;
            benchsupport::bareScan(path, {"UT_OUT"}); // both walks find the file in the page cache
            const auto bareStart = Clock::now();
            // This second walk is the one that counts; the first only warmed the cache.
            benchsupport::bareScan(path, {"UT_OUT"});
            const double bare = benchsupport::secondsSince(bareStart);
            const double bareWithoutMutex = timeBareWalkWithoutMutex(path);
            const double scroll = timeFullScroll(path);
            const int jumps = 1000;
            const double jumped = timeRandomJumps(path, jumps);
            const double keyed = timeKeyedSelects(path, jumps, open.rows);
            std::printf("%10d %9ld %9.4f %9.4f %7.2f %9.4f %9.4f %7.2f %9.4f %9.4f %7.2f\n", consumers,
                        open.rows, open.seconds, firstOpen, open.seconds / firstOpen, scroll, bare,
                        scroll / bare, jumped, keyed, jumped / keyed);
            // snprintf cuts a line that would not fit, so the buffer cannot overflow.
            char line[160];
            std::snprintf(line, sizeof line, "%10d: walk %.4f s, scroll %.4f s, ratio %.2f", consumers,
                          bareWithoutMutex, scroll, scroll / bareWithoutMutex);
            withoutMutex.emplace_back(line);
        }
        std::printf(
            "full scroll against the bare walk on a connection without SQLite's mutex (as the layer's):\n");
        for (const std::string& line : withoutMutex)
            std::printf("%s\n", line.c_str());
        if (!largest.empty()) {
            const long empty = modelPeakKb(largest, "EMPTY_OUT");
            const long full = modelPeakKb(largest, "UT_OUT");
            std::printf("peak resident size scrolling the largest UT_OUT: %ld kB, empty model %ld kB, "
                        "difference %.1f MB (aim: within 64 MB)\n",
                        full, empty, (full - empty) / 1024.0);
            long counted = 0, bareCounted = 0;
            // One measurement here and four in the loop: the smallest of five is printed, as the
            // one least disturbed by other load. Layer and C API take turns, so a slow spell of
            // the machine falls on both.
            double count = timeLayerCount(largest, counted), bareCount = timeBareCount(largest, bareCounted);
            for (int i = 0; i < 4; ++i) {
                count = std::min(count, timeLayerCount(largest, counted));
                bareCount = std::min(bareCount, timeBareCount(largest, bareCounted));
            }
            std::printf(
                "COUNT of the largest UT_OUT (%ld rows, %ld by the C API) on a fresh open: layer %.4f s, "
                "C API with plain reads %.4f s, ratio %.2f\n",
                counted, bareCounted, count, bareCount, count / bareCount);
            // The smallest of three, again taken in turns.
            double query = timeQueryFirstScreen(largest), bareQuery = timeBareQueryFirstScreen(largest);
            for (int i = 0; i < 2; ++i) {
                query = std::min(query, timeQueryFirstScreen(largest));
                bareQuery = std::min(bareQuery, timeBareQueryFirstScreen(largest));
            }
            std::printf("query a13 in [%g, %g] sorted by a8, first screen: window %.4f s, C API %.4f s, "
                        "ratio %.2f (aim: within 1.5)\n",
                        kLow, kHigh, query, bareQuery, query / bareQuery);
            const ExportFigures exported = timeExport(largest, folder.path() + "/window.xlsx");
            const ExportFigures bareExport = timeBareExport(largest, folder.path() + "/bare.xlsx");
            std::printf(
                "workbook of UT_OUT x %d columns: window %.3f s, libxlsxwriter %.3f s, ratio %.2f (aim: "
                "within 2); peak %.1f MB against %.1f MB (aim: under 100 MB)\n",
                kExportColumns, exported.seconds, bareExport.seconds, exported.seconds / bareExport.seconds,
                exported.peakKb / 1024.0, bareExport.peakKb / 1024.0);
        }
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tablewindow_bench: %s\n", failure.what());
        return 1;
    }
}
