// A property page of `fields` rows over one element's row: every value read
// through the page base (a statement per field, the field's type, size and
// rule), its caption and unit from the help table and its rule in words as
// the note, beside one prepared single-column SELECT per field through the
// SQLite C API on the same file, both in the window's read transaction.

#include "bench/dialogs_bench/pagebench.h"

#include "bench/dialogs_bench/gridbench.h"

#include <QApplication>
#include <cstdio>

#include "bench/support/benchsupport.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"

using namespace pelta;

namespace {

// A minimal page bound to the row with key 7, the one row that pageFill gives values. The
// constructor names the table, its help table and the key field, then declares one grid row per
// field, so FillGrid can run as soon as the page exists.
class BenchPage : public dialogs::CPageDialog {
public:
    BenchPage(dialogs::CDatabaseSet* databases, const std::vector<std::string>& names)
        : CPageDialog(databases, 7) {
        tableName = "Узел";
        helpTableName = "Help_Узел";
        keyFieldName = "nomer";
        grid()->SetupGrid(4, static_cast<int>(names.size()) + 1, combo(), &dialogs::strovaApp().gridColours(),
                          1, nullptr);
        // Field i goes to grid row i + 1, since row 0 is not a field row: p0 is in row 1. Text
        // fields get the same editor kind as the numeric ones.
        for (std::size_t i = 0; i < names.size(); ++i)
            grid()->AddFieldRow(2, static_cast<int>(i) + 1, dialogs::EditorSignedNumber, names[i], 0);
    }
};

} // namespace

int pageFill(int fields, int passes) {
    // Qt needs its application object before the first widget is made.
    benchApplication();
    benchsupport::TemporaryFolder folder("dialogs_bench_page");
    if (folder.path().empty()) {
        std::perror("dialogs_bench: temporary folder");
        return 1;
    }
    const std::string base = folder.path() + "/";
    const std::string path = base + "scheme.mdb";
    std::vector<std::string> names;
    {
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);
        dao::TableDef table("Узел");
        dao::FieldDef key;
        key.name = "nomer";
        key.type = dao::DataType::Long;
        table.addField(key);
        std::string insert = "INSERT INTO [Узел] VALUES (7";
        // Types repeat in threes: p0 is text, p1 double, p2 long, p3 text again. The INSERT names
        // no columns, so its values are appended in the same loop to stay in the order of the
        // fields.
        for (int f = 0; f < fields; ++f) {
            dao::FieldDef field;
            field.name = "p" + std::to_string(f);
            field.type = f % 3 == 0   ? dao::DataType::Text
                         : f % 3 == 1 ? dao::DataType::Double
                                      : dao::DataType::Long;
            field.size = f % 3 == 0 ? 20 : 0;
            // Only the numeric fields carry a rule; their values, 1.25 and 42, satisfy it.
            if (f % 3 != 0)
                field.validationRule = ">=0 And <=1000";
            table.addField(field);
            names.push_back(field.name);
            insert += f % 3 == 0 ? ", \"текст\"" : f % 3 == 1 ? ", 1.25" : ", 42";
        }
        db.createTable(table);
        // Reads select by nomer, so the index lets them find the row without scanning the table.
        db.execute("CREATE UNIQUE INDEX PrimaryKey ON [Узел] (nomer)");
        db.execute(insert + ")");
        // Brings the table to 1000 rows, the others holding just a key. Row 7 is skipped because
        // it is already there and the unique index would reject a second one.
        for (int row = 1; row <= 1000; ++row)
            if (row != 7)
                db.execute("INSERT INTO [Узел] (nomer) VALUES (" + std::to_string(row) + ")");
        dao::Database::createDatabase(base + "Help_Основная.mdb");
        dao::Database help;
        help.open(base + "Help_Основная.mdb");
        help.execute("CREATE TABLE [Help_Узел] (English TEXT(50), Help TEXT(130), HelpShiftF1 MEMO, "
                     "Velichina TEXT(50), Stand_Razmer TEXT(15))");
        // English holds the field's name and Help its caption, so p0 gets "Параметр p0", which the
        // check after the timing looks for.
        for (const std::string& field : names)
            help.execute("INSERT INTO [Help_Узел] VALUES (\"" + field + "\", \"Параметр " + field +
                         "\", \"\", NULL, \"м\")");
    }
    // Has to follow the block above, which writes the help rows, and precede the first fill, which
    // takes captions and units from the loaded tables.
    dialogs::loadLibraryTables("Узел", base, path);
    dialogs::strovaApp().createSharedResources();

    double pageSeconds = 1e9;
    double readSeconds = 1e9; // the values alone
    std::size_t pageBytes = 0;
    {
        dialogs::CDatabaseSet set;
        set.Open("bench", base, path);
        // One transaction spans the warming fill and both timed loops, matching the single read
        // transaction inside directReads.
        set.BeginTrans();
        BenchPage page(&set, names);
        page.FillGrid(); // warm: open, translate, prepare
        for (int pass = 0; pass < passes; ++pass) {
            const auto start = benchsupport::Clock::now();
            page.FillGrid();
            pageSeconds = std::min(pageSeconds, benchsupport::secondsSince(start));
        }
        readSeconds = 1e9;
        // Times the field reads without the grid work, to show their part of a fill. Its minimum
        // comes from a separate loop, so it is not a portion of the very pass that gave
        // pageSeconds.
        for (int pass = 0; pass < passes; ++pass) {
            int type = 0, size = 0;
            std::string text, rule;
            const auto start = benchsupport::Clock::now();
            for (const std::string& field : names)
                page.SelectFieldInfo(type, size, text, rule, field);
            readSeconds = std::min(readSeconds, benchsupport::secondsSince(start));
        }
        // GetCellText takes the row first and the column second, the reverse of AddFieldRow.
        for (int row = 1; row <= fields; ++row)
            pageBytes += page.grid()->GetCellText(row, 2).size();
        // Guards against timing an empty fill: the caption of p0 shows that the help table was
        // used, and row 2 must hold the value of p1, as text and as a stored value.
        if (page.grid()->GetCellText(1, 1) != "Параметр p0" || page.grid()->GetCellText(2, 2) != "1.25" ||
            page.grid()->GetCellStoredValue(2, 2).empty()) {
            std::fprintf(stderr, "dialogs_bench: the page was not filled\n");
            return 1;
        }
        set.Rollback();
    }
    std::size_t directBytes = 0;
    double directSeconds = 1e9;
    // Each call makes one pass and times just the reads, since opening and preparing come before
    // its clock starts. A failed call returns -1, which the minimum keeps, so one test after the
    // loop is enough.
    for (int pass = 0; pass < passes; ++pass)
        directSeconds = std::min(directSeconds, directReads(path, "Узел", names, 7, 1, directBytes));
    if (directSeconds < 0)
        return 1;
    // Seconds to microseconds per field: a fill of 0.0015 s over 150 fields is 10 us.
    const double pagePerField = pageSeconds / fields * 1e6;
    const double directPerField = directSeconds / fields * 1e6;
    // directBytes has grown over all the passes, so it is divided by them to compare with the
    // single reading of the grid in pageBytes.
    std::printf("page fill of %d fields, best of %d passes (value bytes %zu / %zu)\n", fields, passes,
                pageBytes, directBytes / static_cast<std::size_t>(passes));
    std::printf("  CPageDialog::FillGrid %9.2f us per field\n", pagePerField);
    std::printf("  of which the reads    %9.2f us per field\n", readSeconds / fields * 1e6);
    std::printf("  prepared C API read   %9.2f us per field\n", directPerField);
    std::printf("  ratio                 %9.2f (target within 5)\n", pagePerField / directPerField);
    dialogs::resetLibraryTables();
    return 0;
}
