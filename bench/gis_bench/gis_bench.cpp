// The import of a generated city into a new network database: chambers on a
// grid joined by pipes, every fifth chamber with a building served by a pipe
// of its own. Prints, per size, the import's time and its ratio to writing
// the same rows into the same template through the column binder alone.
// Then the fittings of generated networks of as many consumers tied to the
// network (armaturebench.cpp).
//
//   gis_bench [--program-dir DIR] [SIZES ...]   (default 10000 100000)

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/gis_bench/armaturebench.h"
#include "bench/support/benchsupport.h"
#include "data/columnbinder.h"
#include "gis/map/digitalmap.h"
#include "gis/map/gisimport.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

// The five points close the ring by repeating the first corner. Y is negated because the map text
// is written with y running the other way, and a space follows the last number too: square(0, 0,
// 100) gives "-100 100 100 100 100 -100 -100 -100 -100 100 ".
std::string square(double cx, double cy, double half) {
    return text::formatC("%.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f ", cx - half, -(cy - half),
                         cx + half, -(cy - half), cx + half, -(cy + half), cx - half, -(cy + half), cx - half,
                         -(cy - half));
}

// insert names COORD and the four extent columns in its SQL, so a table filled through it needs
// the layout built here; only the text columns, 50 characters each, differ between layers.
void addTable(dao::Database& db, const std::string& name, const std::vector<std::string>& texts) {
    dao::TableDef t(name);
    t.addField(dao::FieldDef::counter("ID"));
    t.addField(dao::FieldDef::memo("COORD"));
    for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
        t.addField(c, dao::DataType::Long);
    for (const std::string& c : texts)
        t.addField(dao::FieldDef::text(c, 50));
    t.addIndex(dao::IndexDef::primaryKey("ID"));
    db.createTable(t);
}

// The box is given with y not yet negated, x0 <= x1 and y0 <= y1. Negation swaps the y bounds: a
// chamber at y = 2000 has y0 = 1900 and y1 = 2100, stored as EMinY = -2100 and EMaxY = -1900.
// Floor and ceil round outwards, so the stored box still covers the shape. values needs at least
// as many entries as columns.
void insert(dao::Database& db, const std::string& table, const std::string& coord, double x0, double y0,
            double x1, double y1, const std::vector<std::string>& columns,
            const std::vector<std::string>& values) {
    std::string names = "COORD, EMinX, EMinY, EMaxX, EMaxY", marks = "?, ?, ?, ?, ?";
    dao::Params params = {dao::Variant(coord), static_cast<int>(std::floor(x0)),
                          static_cast<int>(std::floor(-y1)), static_cast<int>(std::ceil(x1)),
                          static_cast<int>(std::ceil(-y0))};
    // Names, marks and parameters grow in step, since each mark is bound by its position.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += ", [" + columns[i] + "]";
        marks += ", ?";
        params.push_back(dao::Variant(values[i]));
    }
    db.execute("INSERT INTO [" + table + "] (" + names + ") VALUES (" + marks + ")", params);
}

// A city of about `pipes` pipes; the path of its map database.
std::string writeCity(const std::string& folder, int pipes) {
    const std::string path = folder + "/city.mdb";
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    addTable(db, "PAV_TEP", {"NAME"});
    addTable(db, "Zdaniya", {"STREET_NAM", "NUMBER_1"});
    addTable(db, "TR_TEP", {"DIAMETR_UP", "POSITION", "NAME"});
    // n chambers in rows of w: n − rows pipes along the rows, n / 5 to buildings.
    const int chambers = static_cast<int>(pipes / 1.2) + 1;
    // The root is cut to an integer and raised by one, so the grid is never wider than needed by
    // much and has no more rows than columns. For 10000 pipes there are 8334 chambers, the width
    // is 92 and the rows 91; that makes 8243 pipes along the rows and 1667 to buildings, 9910 in
    // all.
    const int width = static_cast<int>(std::sqrt(chambers)) + 1;
    dao::DatabaseTransaction transaction(db);
    for (int k = 0; k < chambers; ++k) {
        const double x = (k % width) * 2000.0, y = (k / width) * 2000.0;
        insert(db, "PAV_TEP", square(x, y, 100), x - 100, y - 100, x + 100, y + 100, {"NAME"},
               {"ТК-" + std::to_string(k + 1)});
        // The last chamber of a row and the last of all have no right-hand neighbour to be joined
        // to. No pipe runs from one row to the next. Diameters cycle from 50 to 400 with k, so k =
        // 9 gives 100.
        if ((k + 1) % width != 0 && k + 1 < chambers)
            insert(db, "TR_TEP", text::formatC("%.0f %.0f %.0f %.0f ", x, -y, x + 2000, -y), x, y, x + 2000,
                   y, {"DIAMETR_UP", "POSITION", "NAME"},
                   {std::to_string(50 + k % 8 * 50), "подземная", "Т1"});
        // The offset of 600 by 800 makes each service pipe 1000 long, from centre to centre, and
        // keeps the building's square clear of the chamber's. Street and number together stay
        // unique: k = 105 gives street 1, number 6.
        if (k % 5 == 0) {
            const double bx = x + 600, by = y + 800;
            insert(db, "Zdaniya", square(bx, by, 150), bx - 150, by - 150, bx + 150, by + 150,
                   {"STREET_NAM", "NUMBER_1"},
                   {"Улица " + std::to_string(k / 100), std::to_string(k % 100 + 1)});
            insert(db, "TR_TEP", text::formatC("%.0f %.0f %.0f %.0f ", x, -y, bx, -by), x, y, bx, by,
                   {"DIAMETR_UP", "POSITION", "NAME"}, {"50", "надземная", "Т1"});
        }
    }
    transaction.commit();
    db.close();
    const std::string ki2 = "WIN32\n*,3,0,0,16777215,0,0,0,\"PAV_TEP\",\"\",\"NAME\",1\n"
                            "*,3,0,0,16777215,0,0,0,\"Zdaniya\",\"\",\"\",0\n"
                            "*,2,0,0,255,0,0,0,\"TR_TEP\",\"\",\"\",0\n";
    // The unnamed stream is closed at the end of the statement, so the listing is complete on disk
    // before the caller loads the map.
    std::ofstream(folder + "/city.ki2", std::ios::binary) << text::fromUtf8(text::CodePage::Cp1251, ki2);
    return path;
}

// The rows the import wrote, written again into a fresh copy of the template
// through recordsets and the binder, in one transaction; seconds.
double binderAlone(const std::string& written, const std::string& copy, const stdfs::path& templatePath) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
        {"Участок теплопровода",
         {"kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", "diametr", "diametr_usl", "name_typ", "dlina",
          "coord"}},
        {"Узел", {"kod", "uzel", "pr", "x", "y"}},
        {"Потребитель реальный", {"name_building", "kod", "uzel", "pr", "x", "y"}},
    };
    // The rows are read into memory, and the template copied and opened, before the clock starts,
    // so the baseline holds none of that cost.
    std::vector<TableRows> rows;
    for (const auto& [table, columns] : tables)
        rows.push_back(readTableRows(written, table, columns));
    stdfs::copy_file(templatePath, copy, stdfs::copy_options::overwrite_existing);
    dao::Database db;
    db.open(copy);
    const Clock::time_point t0 = Clock::now();
    data::ColumnBinder binder(data::BindMode::Model, &db);
    dao::DatabaseTransaction transaction(db);
    for (const TableRows& table : rows) {
        dao::Recordset rs(db);
        rs.open("SELECT * FROM [" + table.name + "]", dao::RecordsetType::Dynaset);
        // Looked up once per table, in the order of table.columns, so that fields[i] and row[i]
        // speak of the same column.
        const std::vector<int> fields = binder.fieldNumbers(rs, table.name, table.columns);
        for (const auto& row : table.rows) {
            rs.addNew();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const StoredValue& v = row[i];
                // A column with no field number, or a cell of type 5, is left unset in the new
                // row.
                if (fields[i] < 0 || v.type == 5)
                    continue;
                // Integers are passed as doubles; whatever is neither type 3 nor type 1 is taken
                // from the number member.
                rs.setValue(fields[i], v.type == 3   ? dao::Variant(v.text)
                                       : v.type == 1 ? dao::Variant(static_cast<double>(v.integer))
                                                     : dao::Variant(v.number));
            }
            rs.update();
        }
    }
    // Committed before the time is taken, so the baseline includes the cost of the commit.
    transaction.commit();
    return secondsSince(t0);
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: gis_bench [--program-dir DIR] [SIZES ...]\n"
    "  the import of generated cities of SIZES pipes (10000 100000 unless given),\n"
    "  then the fittings of networks of as many consumers\n"
    "  --program-dir DIR    the program folder with the shipped databases\n";

// Any failure in the import part ends the run with 1, and the fittings part is then not reached.
int main(int argc, char** argv) {
    const BenchArguments args(argc, argv, kUsage, {"--program-dir"});
    const stdfs::path program = args.text("--program-dir", PELTA_PROGRAM_DIR);
    std::printf("%10s %9s %9s %8s %10s %10s %10s %8s\n", "pipes", "sections", "nodes", "consum.", "import s",
                "binder s", "ratio", "aim");
    for (const int pipes : args.sizes({10000, 100000})) {
        // Made anew for each size and declared before the map, so it is destroyed after it.
        const TemporaryFolder folder("gis_bench");
        if (folder.path().empty())
            return 1;
        const std::string city = writeCity(folder.path(), pipes);
        gismap::CDigitalMap map;
        if (!map.LoadMap(city)) {
            std::fprintf(stderr, "gis_bench: %s\n", map.lastError().c_str());
            return 1;
        }
        gismap::GisImportCounter counter;
        const std::string target = folder.path() + "/network.mdb";
        // Loading the map is left out of the import's time.
        const Clock::time_point t0 = Clock::now();
        const gismap::GisImportReport report = gismap::importGisText(map, target, program, counter);
        const double import = secondsSince(t0);
        if (!report.written) {
            std::fprintf(stderr, "gis_bench: %s\n", report.error.c_str());
            return 1;
        }
        // Has to follow the import, because it reads back the rows just written to target.
        const double alone = binderAlone(target, folder.path() + "/alone.mdb", program / "Основная.mdb");
        // The aim is only printed: a ratio above 3 does not change the exit code.
        std::printf("%10d %9ld %9ld %8ld %10.3f %10.3f %10.2f %8s\n", pipes, report.sections, report.nodes,
                    report.consumers, import, alone, import / alone, "<= 3");
    }
    return runArmatureBench(program.string(), args.sizes({10000, 100000}));
}
