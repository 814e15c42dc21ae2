#include <unistd.h>

#include <algorithm>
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
    return BuildPolicy{.programName = "netgen",
                       .promptsForPassword = false,
                       .stampsEdits = false,
                       .bindsFullColumnList = false,
                       .looksForPrimaryIndex = false,
                       .makesPrimaryIndexCurrent = false,
                       .parsesDates = false};
}

TableRows readTable(dao::Database& db, const std::string& table) {
    TableRows t;
    t.name = table;
    dao::Recordset rs(db);
    rs.open(table, dao::RecordsetType::Snapshot);
    for (int i = 0; i < rs.fieldCount(); ++i)
        t.columns.push_back(rs.field(i).name);
    for (; !rs.isEOF(); rs.moveNext()) {
        std::vector<std::string> row;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const dao::Variant& v = rs.value(i);
            row.push_back(v.isNullish() ? std::string() : v.toText());
        }
        t.add(row);
    }
    return t;
}

void openReadOnly(dao::Database& db, const std::string& path) {
    if (!fs::exists(path))
        throw std::runtime_error("missing database " + path);
    dao::OpenOptions oo;
    oo.readOnly = true;
    db.open(path, oo);
}

} // namespace

ReferenceData loadReferenceData(const std::string& programDir) {
    ReferenceData ref;
    std::vector<std::pair<double, double>> correction; // (outdoor temperature, factor) by temperature
    const fs::path dir(programDir);
    try {
        {
            dao::Database db;
            openReadOnly(db, (dir / "СтандОбор.mdb").string());
            const TableRows pipes = readTable(db, "TP_Трубы стандартные");
            auto col = [&](const char* name) {
                for (std::size_t i = 0; i < pipes.columns.size(); ++i)
                    if (pipes.columns[i] == name)
                        return i;
                throw std::runtime_error(std::string("TP_Трубы стандартные lacks ") + name);
            };
            const auto code = col("kod_truba"), stand = col("stand"), dn = col("diametr_usl"),
                       inner = col("diametr"), wall = col("tol");
            for (std::size_t i = 0; i < pipes.rows.size(); ++i) {
                const auto r = pipes.row(i);
                StandardPipe p;
                p.code = text::parseLong(r[code]);
                p.standard = std::string(r[stand]);
                p.nominal = text::atofC(r[dn]);
                p.inner = text::atofC(r[inner]);
                p.wall = text::atofC(r[wall]);
                if (p.inner > 0)
                    ref.pipes.push_back(p);
            }
            // One pipe per nominal diameter, the first of the list; by inner diameter.
            std::stable_sort(
                ref.pipes.begin(), ref.pipes.end(),
                [](const StandardPipe& a, const StandardPipe& b) { return a.nominal < b.nominal; });
            ref.pipes.erase(std::unique(ref.pipes.begin(), ref.pipes.end(),
                                        [](const StandardPipe& a, const StandardPipe& b) {
                                            return a.nominal == b.nominal;
                                        }),
                            ref.pipes.end());
            std::stable_sort(ref.pipes.begin(), ref.pipes.end(),
                             [](const StandardPipe& a, const StandardPipe& b) { return a.inner < b.inner; });
            if (db.tableExists("EV_Элеватор стандартный")) {
                dao::Recordset rs(db);
                rs.open(
                    "SELECT nomer_elv, name_elv, d_chamber FROM [EV_Элеватор стандартный] ORDER BY d_chamber",
                    dao::RecordsetType::Snapshot);
                for (; !rs.isEOF(); rs.moveNext())
                    if (!rs.value(2).isNullish() && rs.value(2).toDouble() > 0)
                        ref.elevators.push_back(
                            {rs.value(0).toLong(), rs.value(1).toText(), rs.value(2).toDouble()});
            }
        }
        {
            dao::Database db;
            openReadOnly(db, (dir / "Вспомогат.mdb").string());
            dao::Recordset rs(db);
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
            if (!rs.isEOF()) {
                if (!rs.value(0).isNullish())
                    ref.designOutdoor = rs.value(0).toDouble();
                if (!rs.value(1).isNullish())
                    ref.coldWater = rs.value(1).toDouble();
            }
            ref.expandedGraphs = readTable(db, "TG_Развернутый температурный график");
        }
    } catch (const dao::DaoException& e) {
        throw std::runtime_error(std::string("reference data: ") + e.what());
    }
    if (ref.pipes.empty())
        throw std::runtime_error("reference data: no standard pipes in СтандОбор.mdb");
    if (!correction.empty()) {
        const double t = ref.designOutdoor;
        if (t <= correction.front().first) {
            ref.heatingCorrection = correction.front().second;
        } else if (t >= correction.back().first) {
            ref.heatingCorrection = correction.back().second;
        } else {
            for (std::size_t i = 1; i < correction.size(); ++i)
                if (t <= correction[i].first) {
                    const auto [t0, a0] = correction[i - 1];
                    const auto [t1, a1] = correction[i];
                    ref.heatingCorrection = t1 == t0 ? a1 : a0 + (a1 - a0) * (t - t0) / (t1 - t0);
                    break;
                }
        }
    }
    return ref;
}

namespace {

void writeTable(CDbFile& file, dao::Workspace& ws, const TableRows& table) {
    if (!file.OpenRecordset(table.name, false, false))
        throw std::runtime_error("cannot open table " + table.name);
    std::vector<int> fields;
    std::vector<char> isDate;
    for (const std::string& c : table.columns) {
        const int n = file.FindField(c);
        if (n <= 0)
            throw std::runtime_error("table " + table.name + " has no field " + c);
        fields.push_back(n);
        isDate.push_back(file.GetFieldType(n) == static_cast<int>(dao::DataType::Date));
    }
    dao::Transaction tx(ws);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto cells = table.row(r);
        if (cells.size() != fields.size())
            throw std::runtime_error("row of " + table.name + " does not fit its columns");
        const std::vector<std::string> row(cells.begin(), cells.end());
        file.AddNew();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (row[i].empty())
                continue;
            bool ok = false;
            if (isDate[i]) {
                // Dates travel as ISO text, which the cursor's text form does not read.
                if (const auto d = dao::oleDateFromText(row[i])) {
                    file.GetRecordset()->setValue(fields[i] - 1, dao::Variant::date(*d));
                    ok = true;
                }
            } else {
                ok = file.SetFieldText(fields[i], row[i]) != 0;
            }
            if (!ok)
                throw std::runtime_error("table " + table.name + ", field " + table.columns[i] +
                                         ": bad value \"" + row[i] + "\"");
        }
        file.Update();
    }
    tx.commit();
    file.CloseRecordset();
}

// One prepared insert per table through the layer; every value parsed by its
// column's type as the cursor would store it: integers, doubles, dates, texts.
void writeTablePrepared(dao::Database& db, dao::Workspace& ws, const TableRows& table) {
    dao::RowInserter inserter(db, table.name, table.columns);
    dao::Transaction tx(ws);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto row = table.row(r);
        if (row.size() != inserter.columnCount())
            throw std::runtime_error("row of " + table.name + " does not fit its columns");
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string_view v = row[i];
            auto bad = [&] {
                return std::runtime_error("table " + table.name + ", field " + table.columns[i] +
                                          ": bad value \"" + std::string(v) + "\"");
            };
            if (v.empty())
                continue; // Null
            switch (inserter.type(i)) {
            case dao::DataType::Byte:
            case dao::DataType::Integer:
            case dao::DataType::Long: {
                const std::optional<long> n = text::parseWholeLong(v);
                if (!n)
                    throw bad();
                inserter.setInteger(i, *n);
                break;
            }
            case dao::DataType::Single:
            case dao::DataType::Double: {
                const std::optional<double> d = text::parseWholeDouble(v);
                if (!d)
                    throw bad();
                inserter.setDouble(i, *d);
                break;
            }
            case dao::DataType::Date: {
                const auto d = dao::oleDateFromText(v);
                if (!d)
                    throw bad();
                inserter.setDate(i, *d);
                break;
            }
            case dao::DataType::Text:
            case dao::DataType::Memo:
                inserter.setText(i, v);
                break;
            default:
                throw bad();
            }
        }
        try {
            inserter.insert();
        } catch (const dao::DaoException& e) {
            throw std::runtime_error("table " + table.name + ", row " + std::to_string(r + 1) + ": " +
                                     e.what());
        }
    }
    tx.commit();
}

// An existing target is replaced only when it is a scheme database of ours,
// so that a mistyped --out destroys no other file.
void checkReplaceable(const std::string& outPath) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(outPath, ec);
    if (ec || !fs::exists(status))
        return;
    const std::string refusal = "refusing to overwrite " + outPath + ": ";
    if (!fs::is_regular_file(status))
        throw std::runtime_error(refusal + "not a regular file");
    try {
        dao::Database db;
        openReadOnly(db, outPath);
        if (!db.tableExists("Узел") || !db.tableExists("Участок теплопровода"))
            throw std::runtime_error(refusal + "not a scheme database");
    } catch (const dao::DaoException& e) {
        throw std::runtime_error(refusal + "not a scheme database (" + e.what() + ")");
    }
}

} // namespace

void writeSchemeDatabase(const std::string& templatePath, const std::string& outPath, const Network& network,
                         WriteMode mode) {
    if (!fs::exists(templatePath))
        throw std::runtime_error("missing template " + templatePath);
    checkReplaceable(outPath);
    try {
        dbaccess::NewSchemeDatabase output(outPath, templatePath, "netgen");
        {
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
                tx.commit();
            }
            if (mode == WriteMode::Cursor) {
                CDbFile file(db, writerPolicy());
                for (const TableRows& t : network.tables)
                    writeTable(file, ws, t);
                file.CloseRecordset();
            } else {
                for (const TableRows& t : network.tables)
                    writeTablePrepared(db, ws, t);
            }
            db.close();
        }
        output.commit();
    } catch (const dao::DaoException& e) {
        throw std::runtime_error(std::string("writing ") + outPath + ": " + e.what());
    } catch (const dbaccess::NewDatabaseError& e) {
        throw std::runtime_error(std::string("writing ") + outPath + ": " + e.what());
    } catch (const pelta::fs::FsError& e) {
        throw std::runtime_error(std::string("writing ") + outPath + ": " + e.what());
    }
}

} // namespace pelta::netgen
