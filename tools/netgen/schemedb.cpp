/*
 * Loads the reference data that network generation draws on, and writes a generated network into a
 * new scheme database. Loading reads four databases of the program directory one after another,
 * read-only, and derives the heating correction at the end, when both its table and the design
 * temperature are known. Writing empties the tables of a database made from the template, fills
 * them table by table through either a cursor or prepared inserts, and commits the output only
 * after everything has been written and closed. Failures of the database layer reach the caller as
 * std::runtime_error with some context added.
 */
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/schemefamilies.h"
#include "dbaccess/dbfile.h"
#include "dbaccess/newschemedatabase.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/rowinserter.h"
#include "platform/dao/workspace.h"
#include "platform/fs/fserror.h"
#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

namespace pelta::netgen {

namespace fs = std::filesystem;
using dbaccess::BuildPolicy;
using dbaccess::CDbFile;

namespace {

// A console writer's policy: no edit stamps (which would make a seed's tables
// depend on the day), no prompts, no text read as a date, the reduced column
// list bound without looking for the primary index.
BuildPolicy writerPolicy() {
    // With parsesDates off the cursor takes no text as a date, which is why writeTable converts
    // date cells itself.
    return BuildPolicy{.programName = "netgen",
                       .promptsForPassword = false,
                       .stampsEdits = false,
                       .bindsFullColumnList = false,
                       .looksForPrimaryIndex = false,
                       .makesPrimaryIndexCurrent = false,
                       .parsesDates = false};
}

// A table of the template as typed rows (its columns by the model's names).
TableRows readTable(dao::Database& db, const std::string& table) {
    TableRows t(table);
    dao::Recordset rs(db);
    rs.open(table, dao::RecordsetType::Snapshot);
    // Runs parallel to the recordset's fields, so the name lookup is done once and not for each
    // row.
    std::vector<std::string_view> names; // the model's spelling; empty for a column it lacks
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const int column = t.model().columnIndex(rs.field(i).name);
        names.push_back(column < 0 ? std::string_view()
                                   : t.model().columns[static_cast<std::size_t>(column)].name);
    }
    for (; !rs.isEOF(); rs.moveNext()) {
        TableRows::Row row = t.add();
        for (int i = 0; i < rs.fieldCount(); ++i) {
            if (names[static_cast<std::size_t>(i)].empty())
                continue;
            const dao::Variant& v = rs.value(i);
            // Null and empty text are passed on alike, as empty text.
            row.text(names[static_cast<std::size_t>(i)], v.isNullish() ? std::string() : v.toText());
        }
    }
    return t;
}

// The file is looked for first so that a missing one is reported by its path and not as a failure
// of the layer.
void openReadOnly(dao::Database& db, const std::string& path) {
    if (!fs::exists(path))
        throw std::runtime_error("missing database " + path);
    dao::OpenOptions oo;
    oo.readOnly = true;
    db.open(path, oo);
}

} // namespace

namespace {

// The generated consumers' row of "Удельные расходы" (kodur "1") times their
// row of "Коэффициенты вариации" (kodkv "1"): one multiplier for all loads
// when its kvpot is positive, else one per load (gvz for closed hot water).
void readSpecificFlows(dao::Database& db, SpecificFlows& flows) {
    // The fallback covers both a missing column and a Null, so a sparse table leaves the value it
    // was given unchanged.
    auto number = [](const dao::Recordset& rs, const char* column, double fallback) {
        const int i = rs.fieldIndex(column);
        return i < 0 || rs.value(i).isNullish() ? fallback : rs.value(i).toDouble();
    };
    if (db.tableExists("Удельные расходы")) {
        dao::Recordset rs(db);
        rs.open("SELECT * FROM [Удельные расходы] WHERE kodur = '1'", dao::RecordsetType::Snapshot);
        if (!rs.isEOF())
            for (auto [column, value] : {std::pair{"otoplz", &flows.otoplz},
                                         {"otopln", &flows.otopln},
                                         {"ventil", &flows.ventil},
                                         {"gvo", &flows.gvo},
                                         {"rez", &flows.rez},
                                         {"gvpr", &flows.gvpr},
                                         {"gvsm", &flows.gvsm},
                                         {"gvps", &flows.gvps},
                                         {"gvpw", &flows.gvpw}})
                *value = number(rs, column, *value);
    }
    // Multiplies in place, so it must follow the block that reads the flows. Without a row of
    // kodkv "1" the flows stay unscaled.
    if (db.tableExists("Коэффициенты вариации")) {
        dao::Recordset rs(db);
        rs.open("SELECT * FROM [Коэффициенты вариации] WHERE kodkv = '1'", dao::RecordsetType::Snapshot);
        if (rs.isEOF())
            return;
        // A missing or Null kvpot counts as 0 and so selects the factors per load.
        const double all = number(rs, "kvpot", 0);
        // With kvpot 1.2 each listed flow is multiplied by 1.2. With kvpot 0 and gvz 0.9 the four
        // flows gvpr, gvsm, gvps and gvpw are multiplied by 0.9, and gvo by its own gvop. rez is
        // not in the list and keeps its value.
        for (auto [column, value] : {std::pair{"otoplz", &flows.otoplz},
                                     {"otopln", &flows.otopln},
                                     {"ventil", &flows.ventil},
                                     {"gvop", &flows.gvo},
                                     {"gvz", &flows.gvpr},
                                     {"gvz", &flows.gvsm},
                                     {"gvz", &flows.gvps},
                                     {"gvz", &flows.gvpw}})
            *value *= all > 0 ? all : number(rs, column, 1);
    }
}

} // namespace

// Missing database files, or a pipe table without its columns or without a usable pipe, stop the
// load, whereas several other tables are optional and leave their lists empty when absent.
ReferenceData loadReferenceData(const std::string& programDir) {
    ReferenceData ref;
    std::vector<std::pair<double, double>> correction; // (outdoor temperature, factor) by temperature
    const fs::path dir(programDir);
    try {
        {
            // Each database has its own block, so it and its recordsets are gone before the next
            // one is opened.
            dao::Database db;
            openReadOnly(db, (dir / "СтандОбор.mdb").string());
            dao::Recordset pipes(db);
            pipes.open("TP_Трубы стандартные", dao::RecordsetType::Snapshot);
            // The needed columns are resolved before the first row is read, so a table without one
            // of them fails at once with the column's name.
            auto col = [&](const char* name) {
                const int i = pipes.fieldIndex(name);
                if (i < 0)
                    throw std::runtime_error(std::string("TP_Трубы стандартные lacks ") + name);
                return i;
            };
            const int code = col("kod_truba"), stand = col("stand"), dn = col("diametr_usl"),
                      inner = col("diametr"), wall = col("tol");
            auto textOf = [&](int i) {
                const dao::Variant& v = pipes.value(i);
                return v.isNullish() ? std::string() : v.toText();
            };
            for (; !pipes.isEOF(); pipes.moveNext()) {
                StandardPipe p;
                p.code = text::parseLong(textOf(code));
                p.standard = textOf(stand);
                p.nominal = text::atofC(textOf(dn));
                p.inner = text::atofC(textOf(inner));
                p.wall = text::atofC(textOf(wall));
                // Filtering comes before the choice of one pipe per nominal diameter; otherwise a
                // row without an inner diameter could be the one kept and push out a usable pipe.
                if (p.inner > 0)
                    ref.pipes.push_back(p);
            }
            // One pipe per nominal diameter, the first of the list; by inner diameter.
            std::stable_sort(
                ref.pipes.begin(), ref.pipes.end(),
                [](const StandardPipe& a, const StandardPipe& b) { return a.nominal < b.nominal; });
            // std::unique removes only neighbours, so the sort by nominal diameter has to come
            // first, and that sort must be stable for the earliest row to survive. Of two rows
            // with nominal 100 and inner 100 and 102, in that order, the one with 100 stays.
            ref.pipes.erase(std::unique(ref.pipes.begin(), ref.pipes.end(),
                                        [](const StandardPipe& a, const StandardPipe& b) {
                                            return a.nominal == b.nominal;
                                        }),
                            ref.pipes.end());
            std::stable_sort(ref.pipes.begin(), ref.pipes.end(),
                             [](const StandardPipe& a, const StandardPipe& b) { return a.inner < b.inner; });
            if (db.tableExists("NC_Насос стандартный")) {
                dao::Recordset rs(db);
                rs.open("SELECT tip_nas, q_nomin, h_nomin, d_nomin, rate_nomin FROM [NC_Насос стандартный] "
                        "ORDER BY tip_nas",
                        dao::RecordsetType::Snapshot);
                // Anything that is not a number, and any negative number, becomes 0, so the test
                // below needs only "> 0".
                const auto positive = [&rs](int column) {
                    return rs.value(column).isNumeric() ? std::max(rs.value(column).toDouble(), 0.0) : 0.0;
                };
                // A pump must have a type, a flow and a head; its diameter and rate may be missing
                // and are then 0.
                for (; !rs.isEOF(); rs.moveNext())
                    if (!rs.value(0).isNullish() && positive(1) > 0 && positive(2) > 0)
                        ref.pumps.push_back(
                            {rs.value(0).toText(), positive(1), positive(2), positive(3), positive(4)});
            }
            if (db.tableExists("EV_Элеватор стандартный")) {
                dao::Recordset rs(db);
                rs.open("SELECT nomer_elv, d_chamber FROM [EV_Элеватор стандартный] ORDER BY d_chamber",
                        dao::RecordsetType::Snapshot);
                // Rows without a positive chamber diameter are dropped, and the query's order
                // leaves the list ascending by that diameter.
                for (; !rs.isEOF(); rs.moveNext())
                    if (!rs.value(1).isNullish() && rs.value(1).toDouble() > 0)
                        ref.elevators.push_back({rs.value(0).toLong(), rs.value(1).toDouble()});
            }
        }
        {
            dao::Database db;
            openReadOnly(db, (dir / "Вспомогат.mdb").string());
            dao::Recordset rs(db);
            // The table holds rows of equipment, so DISTINCT is what gives each scheme number
            // once.
            rs.open("SELECT DISTINCT nomer_cx FROM [B5_Структура оборудования схемы] ORDER BY nomer_cx",
                    dao::RecordsetType::Snapshot);
            for (; !rs.isEOF(); rs.moveNext())
                if (!rs.value(0).isNullish())
                    ref.schemes.push_back(rs.value(0).toText());
            const char* layout = "Исходные данные реального потребителя по вкладкам";
            if (db.tableExists(layout)) {
                dao::Recordset t(db);
                t.open(std::string("SELECT * FROM [") + layout + "] ORDER BY cxema",
                       dao::RecordsetType::Snapshot);
                for (; !t.isEOF(); t.moveNext()) {
                    // A column the table lacks reads as false, like a Null, so a layout with fewer
                    // columns still loads.
                    auto flag = [&](const char* column) {
                        const int i = t.fieldIndex(column);
                        return i >= 0 && !t.value(i).isNullish() && t.value(i).toLong() != 0;
                    };
                    SchemeLoads s;
                    s.code = t.value("cxema").toText();
                    s.otoplz = flag("otoplz");
                    s.otopln = flag("otopln");
                    s.ventil = flag("ventil");
                    s.gvop = flag("gvop");
                    s.gvoo = flag("gvoo");
                    s.gvpr = flag("gvpr");
                    s.gvsm = flag("gvsm");
                    s.gvps = flag("gvps");
                    s.gvpw = flag("gvpw");
                    s.uf = flag("uf");
                    s.rez = flag("rez");
                    ref.schemeLoads.push_back(s);
                }
                // Sorts by the text of the code, whatever order the column's type gave in the
                // query: as text "10" comes before "9".
                std::stable_sort(ref.schemeLoads.begin(), ref.schemeLoads.end(),
                                 [](const SchemeLoads& a, const SchemeLoads& b) { return a.code < b.code; });
            }
        }
        {
            // Correction of the heating characteristic at the design outdoor
            // temperature, interpolated in its table (rows by temperature).
            dao::Database db;
            openReadOnly(db, (dir / "Справочная.mdb").string());
            const char* table = "40_Поправочный коэффициент к тепловым характеристикам зданий";
            if (db.tableExists(table)) {
                dao::Recordset rs(db);
                rs.open(std::string("SELECT tn, a FROM [") + table + "] ORDER BY tn",
                        dao::RecordsetType::Snapshot);
                // Only complete pairs are kept, so the interpolation gets a temperature with a
                // factor in every entry.
                for (; !rs.isEOF(); rs.moveNext())
                    if (!rs.value(0).isNullish() && !rs.value(1).isNullish())
                        correction.emplace_back(rs.value(0).toDouble(), rs.value(1).toDouble());
            }
        }
        {
            dao::Database db;
            openReadOnly(db, (dir / "Основная.mdb").string());
            ref.normativeGraphs = readTable(db, "TN_График нормативных температур");
            dao::Recordset rs(db);
            rs.open("SELECT t_or, tx FROM [Система теплоснабжения] ORDER BY nomer_sys",
                    dao::RecordsetType::Snapshot);
            // Only the first system by number is used, and a Null in it leaves the value that
            // ReferenceData started with.
            if (!rs.isEOF()) {
                if (!rs.value(0).isNullish())
                    ref.designOutdoor = rs.value(0).toDouble();
                if (!rs.value(1).isNullish())
                    ref.coldWater = rs.value(1).toDouble();
            }
            ref.expandedGraphs = readTable(db, "TG_Развернутый температурный график");
            readSpecificFlows(db, ref.specificFlows);
        }
    } catch (const dao::DaoException& e) {
        throw std::runtime_error(std::string("reference data: ") + e.what());
    }
    // Pipes are the one list that must not be empty; pumps, elevators and scheme loads may be.
    if (ref.pipes.empty())
        throw std::runtime_error("reference data: no standard pipes in СтандОбор.mdb");
    ref.heatingCorrections = std::move(correction);
    // Has to wait until all the databases are read: the table comes from the third one, the design
    // temperature from the fourth.
    ref.heatingCorrection = heatingCorrectionAt(ref.heatingCorrections, ref.designOutdoor);
    return ref;
}

namespace {

// The model's names of the columns a table's rows set, in the order first set.
std::vector<std::string> writtenNames(const TableRows& table) {
    // Follows the order of writtenColumns(), and writeTablePrepared relies on that when it numbers
    // the parameters of its insert.
    std::vector<std::string> names;
    for (int column : table.writtenColumns())
        names.emplace_back(table.model().columns[static_cast<std::size_t>(column)].name);
    return names;
}

std::runtime_error badValue(const TableRows& table, const TableRows::Cell& cell) {
    return std::runtime_error("table " + table.name() + ", field " +
                              std::string(table.model().columns[static_cast<std::size_t>(cell.column)].name) +
                              ": bad value \"" + std::string(cell.text) + "\"");
}

// Text of a number as the cursor reads it back exactly.
std::string numberText(const TableRows::Cell& cell) {
    // std::to_chars without a precision gives the shortest text that reads back as the same
    // double, and ignores the locale: 0.1 becomes "0.1". The longest such text for a double has 24
    // characters, so 32 are enough for either kind.
    char buffer[32];
    const auto end = cell.kind == TableRows::Kind::Integer
                         ? std::to_chars(buffer, buffer + sizeof buffer, cell.integer).ptr
                         : std::to_chars(buffer, buffer + sizeof buffer, cell.number).ptr;
    return std::string(buffer, end);
}

// Writes one table through the file's cursor. The fields are resolved before the first row, so a
// column the database lacks stops the write before any row is added.
void writeTable(CDbFile& file, dao::Workspace& ws, const TableRows& table) {
    if (table.size() == 0)
        return;
    if (!file.OpenRecordset(table.name(), false, false))
        throw std::runtime_error("cannot open table " + table.name());
    // Field numbers of the cursor count from 1, which leaves 0 free for model columns that no row
    // sets.
    std::vector<int> fields(table.model().columns.size(), 0); // by model position
    std::vector<char> isDate(fields.size(), 0);
    for (int column : table.writtenColumns()) {
        const std::string_view name = table.model().columns[static_cast<std::size_t>(column)].name;
        const int n = file.FindField(name);
        if (n <= 0)
            throw std::runtime_error("table " + table.name() + " has no field " + std::string(name));
        fields[static_cast<std::size_t>(column)] = n;
        isDate[static_cast<std::size_t>(column)] =
            file.GetFieldType(n) == static_cast<int>(dao::DataType::Date);
    }
    // One transaction spans all rows of the table, which spares a commit for every row.
    dao::Transaction tx(ws);
    std::vector<TableRows::Cell> cells;
    for (std::size_t r = 0; r < table.size(); ++r) {
        file.AddNew();
        table.row(r, cells);
        for (const TableRows::Cell& cell : cells) {
            const int field = fields[static_cast<std::size_t>(cell.column)];
            // Starts as false, so a date text that cannot be read falls through to the error below
            // just like a refused SetFieldText.
            bool ok = false;
            switch (cell.kind) {
            case TableRows::Kind::Null:
                // Goes on to the next cell, past the test of ok; the field keeps whatever AddNew
                // gave it.
                continue;
            case TableRows::Kind::Integer:
            case TableRows::Kind::Double:
                ok = file.SetFieldText(field, numberText(cell)) != 0;
                break;
            case TableRows::Kind::Text:
                if (isDate[static_cast<std::size_t>(cell.column)]) {
                    // Dates travel as ISO text, which the cursor's text form does not read.
                    if (const auto d = dao::oleDateFromText(cell.text)) {
                        // The recordset counts its fields from 0 and the cursor from 1, hence
                        // field - 1.
                        file.GetRecordset()->setValue(field - 1, dao::Variant::date(*d));
                        ok = true;
                    }
                } else {
                    ok = file.SetFieldText(field, std::string(cell.text)) != 0;
                }
                break;
            }
            if (!ok)
                throw badValue(table, cell);
        }
        file.Update();
    }
    tx.commit();
    file.CloseRecordset();
}

// One prepared insert per table through the layer, with the rows' typed
// values; a text left in a number column is a bad value.
void writeTablePrepared(dao::Database& db, dao::Workspace& ws, const TableRows& table) {
    if (table.size() == 0)
        return;
    const std::vector<int> columns = table.writtenColumns();
    // Maps a model column to its parameter in the insert: if columns 4 and 1 are written in that
    // order, position[4] is 0 and position[1] is 1.
    std::vector<std::size_t> position(table.model().columns.size(), 0); // by model position
    for (std::size_t i = 0; i < columns.size(); ++i)
        position[static_cast<std::size_t>(columns[i])] = i;
    dao::RowInserter inserter(db, table.name(), writtenNames(table));
    dao::Transaction tx(ws);
    std::vector<TableRows::Cell> cells;
    for (std::size_t r = 0; r < table.size(); ++r) {
        table.row(r, cells);
        for (const TableRows::Cell& cell : cells) {
            const std::size_t i = position[static_cast<std::size_t>(cell.column)];
            switch (cell.kind) {
            case TableRows::Kind::Null:
                break;
            case TableRows::Kind::Integer:
                inserter.setInteger(i, cell.integer);
                break;
            case TableRows::Kind::Double:
                inserter.setDouble(i, cell.number);
                break;
            case TableRows::Kind::Text:
                // The column's type decides what a text may be: a date column takes it only if it
                // parses, text and memo columns take it as it is, and other types refuse it.
                switch (inserter.type(i)) {
                case dao::DataType::Date: {
                    const auto d = dao::oleDateFromText(cell.text);
                    if (!d)
                        throw badValue(table, cell);
                    inserter.setDate(i, *d);
                    break;
                }
                case dao::DataType::Text:
                case dao::DataType::Memo:
                    inserter.setText(i, cell.text);
                    break;
                default:
                    throw badValue(table, cell);
                }
                break;
            }
        }
        // Adds the table and the row to the layer's message; rows count from 1 there, so r = 0 is
        // told as row 1.
        try {
            inserter.insert();
        } catch (const dao::DaoException& e) {
            throw std::runtime_error("table " + table.name() + ", row " + std::to_string(r + 1) + ": " +
                                     e.what());
        }
    }
    tx.commit();
}

// An existing target is replaced only when it is a scheme database of ours,
// so that a mistyped --out destroys no other file.
void checkReplaceable(const std::string& outPath) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a symbolic link is refused as not a regular
    // file, even when it points to a scheme database or to nothing.
    const fs::file_status status = fs::symlink_status(outPath, ec);
    if (ec || !fs::exists(status))
        return;
    const std::string refusal = "refusing to overwrite " + outPath + ": ";
    if (!fs::is_regular_file(status))
        throw std::runtime_error(refusal + "not a regular file");
    try {
        dao::Database db;
        openReadOnly(db, outPath);
        // The two tables serve as the mark of a scheme database. The error thrown here passes the
        // handler below, which takes only the layer's own exceptions.
        if (!db.tableExists("Узел") || !db.tableExists("Участок теплопровода"))
            throw std::runtime_error(refusal + "not a scheme database");
    } catch (const dao::DaoException& e) {
        throw std::runtime_error(refusal + "not a scheme database (" + e.what() + ")");
    }
}

} // namespace

// Runs in a fixed order: checks on both paths, emptying the tables, writing the rows, then the
// map, then the final commit. Each stage commits its own transaction, so after a failure midway
// the working database may hold a part of the tables, but output.commit() is not reached.
void writeSchemeDatabase(const std::string& templatePath, const std::string& outPath, const Network& network,
                         WriteMode mode) {
    if (!fs::exists(templatePath))
        throw std::runtime_error("missing template " + templatePath);
    checkReplaceable(outPath);
    try {
        // The rows go to the database at output.path(); the handover to outPath is left to
        // commit() at the end.
        dbaccess::NewSchemeDatabase output(outPath, templatePath, "netgen");
        {
            // The workspace is declared before the database so that it outlives it, and the
            // transactions below run on this same workspace.
            dao::Workspace ws;
            dao::Database db(ws);
            dao::OpenOptions oo;
            db.open(output.path().string(), oo);
            {
                // A new scheme database: the template with its element, detail
                // and graph tables emptied.
                dao::Transaction tx(ws);
                for (const std::string& name : db.tableNames())
                    if (data::isEmptiedInNewScheme(name))
                        db.execute("DELETE FROM [" + name + "]");
                // Without a design temperature in the network the template's value stays. The
                // update has no condition and so sets t_or in every row of the table.
                if (network.designOutdoor)
                    db.execute("UPDATE [Система теплоснабжения] SET [t_or] = ?",
                               dao::Params{dao::Variant(*network.designOutdoor)});
                tx.commit();
            }
            // Both ways take the same tables in the same order; they differ in whether each row
            // passes through CDbFile or straight into a prepared insert.
            if (mode == WriteMode::Cursor) {
                CDbFile file(db, writerPolicy());
                for (const TableRows& t : network.tables)
                    writeTable(file, ws, t);
                file.CloseRecordset();
            } else {
                for (const TableRows& t : network.tables)
                    writeTablePrepared(db, ws, t);
            }
            // The map is written after the tables and in a transaction of its own, and only when
            // the network asks for one.
            if (network.map) {
                dao::Transaction tx(ws);
                writeTownMap(db, network.town, network.kod);
                tx.commit();
            }
            // The database is closed before output.commit(), so the file is finished with no
            // connection of this function still open on it.
            db.close();
        }
        output.commit();
    } catch (const dao::DaoException& e) {
        // The three handlers give their errors one form with the output path. Errors already
        // thrown as std::runtime_error, such as a bad value, name their table and are not caught
        // for the layer's sake.
        throw std::runtime_error(std::string("writing ") + outPath + ": " + e.what());
    } catch (const dbaccess::NewDatabaseError& e) {
        throw std::runtime_error(std::string("writing ") + outPath + ": " + e.what());
    } catch (const pelta::fs::FsError& e) {
        throw std::runtime_error(std::string("writing ") + outPath + ": " + e.what());
    }
}

} // namespace pelta::netgen
