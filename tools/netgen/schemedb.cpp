#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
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
#include "platform/dao/workspace.h"
#include "platform/fs/fserror.h"
#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

namespace pelta::netgen {

namespace fs = std::filesystem;
using dbaccess::Build;
using dbaccess::BuildPolicy;
using dbaccess::CDbFile;

namespace {

// The converter's policy: no edit stamps (which would make a seed's tables
// depend on the day), no prompts.
BuildPolicy writerPolicy() {
    return BuildPolicy(Build::Pelta3cnv);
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
    oo.wal = false;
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
            const auto code = col("kod_truba"), stand = col("stand"), dn = col("diametr_usl"), inner = col("diametr"),
                       wall = col("tol");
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
            std::stable_sort(ref.pipes.begin(), ref.pipes.end(),
                             [](const StandardPipe& a, const StandardPipe& b) { return a.nominal < b.nominal; });
            ref.pipes.erase(std::unique(ref.pipes.begin(), ref.pipes.end(),
                                        [](const StandardPipe& a, const StandardPipe& b) { return a.nominal == b.nominal; }),
                            ref.pipes.end());
            std::stable_sort(ref.pipes.begin(), ref.pipes.end(),
                             [](const StandardPipe& a, const StandardPipe& b) { return a.inner < b.inner; });
            if (db.tableExists("EV_Элеватор стандартный")) {
                dao::Recordset rs(db);
                rs.open("SELECT nomer_elv, name_elv, d_chamber FROM [EV_Элеватор стандартный] ORDER BY d_chamber",
                        dao::RecordsetType::Snapshot);
                for (; !rs.isEOF(); rs.moveNext())
                    if (!rs.value(2).isNullish() && rs.value(2).toDouble() > 0)
                        ref.elevators.push_back({rs.value(0).toLong(), rs.value(1).toText(), rs.value(2).toDouble()});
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
                t.open(std::string("SELECT * FROM [") + layout + "] ORDER BY cxema", dao::RecordsetType::Snapshot);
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
                rs.open(std::string("SELECT tn, a FROM [") + table + "] ORDER BY tn", dao::RecordsetType::Snapshot);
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
            rs.open("SELECT t_or, tx FROM [Система теплоснабжения] ORDER BY nomer_sys", dao::RecordsetType::Snapshot);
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
                throw std::runtime_error("table " + table.name + ", field " + table.columns[i] + ": bad value \"" +
                                         row[i] + "\"");
        }
        file.Update();
    }
    tx.commit();
    file.CloseRecordset();
}

std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

class Statement {
public:
    Statement(sqlite3* h, const std::string& sql) : h_(h) {
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(h));
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return s_; }
    sqlite3* db() const { return h_; }

private:
    sqlite3* h_;
    sqlite3_stmt* s_ = nullptr;
};

std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// One INSERT per table, values bound by the column's DAO type as the
// database layer stores them: integers, doubles, dates as ISO text, texts.
void writeTablePrepared(dao::Database& db, dao::Workspace& ws, const TableRows& table) {
    const dao::TableDef def = db.tableDef(table.name);
    std::vector<dao::DataType> types;
    std::vector<int> sizes;
    int counter = -1;
    std::string cols, marks;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const dao::FieldDef* field = nullptr;
        for (const dao::FieldDef& f : def.fields)
            if (f.name == table.columns[i])
                field = &f;
        if (!field)
            throw std::runtime_error("table " + table.name + " has no field " + table.columns[i]);
        types.push_back(field->type);
        sizes.push_back(field->size);
        if (field->isAutoIncrement())
            counter = static_cast<int>(i);
        cols += (i ? ", " : "") + quoted(field->name);
        marks += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    if (counter >= 0) {
        // A given counter value is the row id too.
        cols = "rowid, " + cols;
        marks = "?" + std::to_string(counter + 1) + ", " + marks;
    }
    Statement st(db.handle(), "INSERT INTO " + quoted(def.name) + " (" + cols + ") VALUES (" + marks + ")");
    sqlite3_stmt* s = st.get();
    dao::Transaction tx(ws);
    std::string iso;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto row = table.row(r);
        if (row.size() != types.size())
            throw std::runtime_error("row of " + table.name + " does not fit its columns");
        sqlite3_reset(s);
        for (std::size_t i = 0; i < types.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            const std::string_view v = row[i];
            auto bad = [&] {
                return std::runtime_error("table " + table.name + ", field " + table.columns[i] + ": bad value \"" +
                                          std::string(v) + "\"");
            };
            if (v.empty()) {
                sqlite3_bind_null(s, at);
                continue;
            }
            std::size_t used = 0;
            switch (types[i]) {
            case dao::DataType::Byte:
            case dao::DataType::Integer:
            case dao::DataType::Long: {
                const long n = text::parseLong(v, &used);
                if (used != v.size())
                    throw bad();
                sqlite3_bind_int64(s, at, n);
                break;
            }
            case dao::DataType::Single:
            case dao::DataType::Double: {
                const double d = text::parseDouble(v, &used);
                if (used != v.size() || !std::isfinite(d))
                    throw bad();
                sqlite3_bind_double(s, at, d);
                break;
            }
            case dao::DataType::Date: {
                const auto d = dao::oleDateFromText(v);
                if (!d)
                    throw bad();
                iso = dao::oleDateToIso(*d);
                sqlite3_bind_text(s, at, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
                break;
            }
            case dao::DataType::Text:
                if (characters(v) > static_cast<std::size_t>(sizes[i] > 0 ? sizes[i] : 255))
                    throw std::runtime_error("table " + table.name + ", field " + table.columns[i] +
                                             ": text too long \"" + std::string(v) + "\"");
                [[fallthrough]];
            case dao::DataType::Memo:
                sqlite3_bind_text(s, at, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
                break;
            default:
                throw bad();
            }
        }
        if (sqlite3_step(s) != SQLITE_DONE)
            throw std::runtime_error("table " + table.name + ": " + sqlite3_errmsg(st.db()));
    }
    sqlite3_reset(s);
    tx.commit();
}

} // namespace

void writeSchemeDatabase(const std::string& templatePath, const std::string& outPath, const Network& network,
                         WriteMode mode) {
    if (!fs::exists(templatePath))
        throw std::runtime_error("missing template " + templatePath);
    try {
        dbaccess::NewSchemeDatabase output(outPath, templatePath, "netgen");
        {
            dao::Workspace ws;
            dao::Database db(ws);
            dao::OpenOptions oo;
            oo.wal = false; // the demo lands in the read-only program folder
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

std::string canonicalDump(const std::string& path) {
    dao::Database db;
    openReadOnly(db, path);
    std::vector<std::string> tables = db.tableNames();
    std::sort(tables.begin(), tables.end());
    sqlite3* h = db.handle();
    std::string out;
    for (const std::string& t : tables) {
        std::string quoted = "\"";
        for (char c : t)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, ("SELECT * FROM " + quoted + " ORDER BY rowid").c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot read table " + t);
        out += "table " + t + "\n";
        const int n = sqlite3_column_count(s);
        for (int i = 0; i < n; ++i)
            out += std::string(i ? "," : "") + sqlite3_column_name(s, i);
        out += "\n";
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                if (i)
                    out += ",";
                switch (sqlite3_column_type(s, i)) {
                case SQLITE_NULL:
                    out += "N";
                    break;
                case SQLITE_INTEGER:
                    out += "I" + std::to_string(sqlite3_column_int64(s, i));
                    break;
                case SQLITE_FLOAT:
                    out += "F" + text::formatC("%.17g", sqlite3_column_double(s, i));
                    break;
                default: {
                    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
                    const int len = sqlite3_column_bytes(s, i);
                    out += sqlite3_column_type(s, i) == SQLITE_TEXT ? "T" : "B";
                    for (int k = 0; k < len; ++k)
                        out += text::formatC("%02x", p[k]);
                }
                }
            }
            out += "\n";
        }
        sqlite3_finalize(s);
    }
    return out;
}

} // namespace pelta::netgen
