/*
 * Makes throwaway databases in temporary folders, fills them by SQL and turns what they hold into
 * text that tests can compare. The scheme fixture copies the template, opens it and builds a
 * cursor on the open database, so the cursor is dropped before the database at each close. Between
 * close() and reopen() only the path and the file's bytes may be asked for, since the other calls
 * go through the open database. The auxiliary file starts empty and stays open for its whole life.
 */
#include "model/tests/schemefixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <algorithm>

#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"

namespace pelta::model::testing {

namespace fs = std::filesystem;

std::string resultValues(const CNetworkGraph& graph) {
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // values and not merely close ones.
    out.precision(17);
    // The mark is cast to int so that it prints as a number even if its type is a character.
    auto pipe = [&](const PipeData& d) {
        out << " [" << int(d.stateMark) << ' ' << d.flow << ' ' << d.a14 << ' ' << d.a15 << ' ' << d.a16 << ' '
            << d.a17 << ' ' << d.a11 << ' ' << d.a9 << ' ' << d.a10 << ' ' << d.tzam << ' ' << d.dlina << ' '
            << d.diametr << ' ' << d.dru_home << ']';
    };
    for (const auto& [key, n] : graph.nodes()) {
        out << describeNodeKey(key) << ": " << n.headRowSupply << ' ' << n.headRowReturn << ' ' << n.pihSupply
            << ' ' << n.pihReturn << ' ' << n.headSupply << ' ' << n.headReturn << ' ' << n.tSupply << ' '
            << n.tReturn << ' ' << n.resultA15 << ' ' << n.resultA16 << ' ' << n.resultA17 << ' '
            << int(n.disconnected) << ' ' << n.resultRow << '\n';
        for (LinkRef ref : linksOf(&n)) {
            // A link hangs in the lists of both its nodes. Printing it only where this node is end
            // 0 lists it once, under its first node.
            if (ref.end != 0)
                continue;
            const SectionLink& l = *ref.link;
            out << "  -> " << describeNodeKey(ref.other()->key) << ' ' << l.elementIndex << ' '
                << l.resultRowSupply << ' ' << l.resultRowReturn << ' ' << l.endHeads().rowSupply[0] << ' '
                << l.endHeads().rowSupply[1] << ' ' << l.endHeads().rowReturn[0] << ' '
                << l.endHeads().rowReturn[1] << ' ' << l.endHeads().headSupply[0] << ' '
                << l.endHeads().headSupply[1] << ' ' << l.endHeads().headReturn[0] << ' '
                << l.endHeads().headReturn[1];
            pipe(l.supplyData);
            pipe(l.returnData);
            out << '\n';
        }
    }
    return out.str();
}

SchemeFixture::SchemeFixture(bool withOrganisation) {
    // dir_ is declared before path_, so the folder already exists when the path is put together.
    path_ = (fs::path(dir_.path().toStdString()) / "Схема.mdb").string();
    // copy_file throws when the template is missing, so a test stops here and not later on an
    // empty database.
    fs::copy_file(fs::path(PELTA_PROGRAM_DIR) / "Основная.mdb", path_);
    reopen();
    // The template ships one organisation row.
    if (!withOrganisation)
        exec("DELETE FROM [Организация]");
}

// The cursor is built on the database and goes first. The folder is removed after this body, when
// the members are destroyed, and by then the file is closed.
SchemeFixture::~SchemeFixture() {
    cursor_.reset();
    db_.reset();
}

// Both objects are replaced, so references taken earlier from db() or cursor() are dead
// afterwards, and a model that goes on working needs its schemeDb set again. It may be called
// after close(), as resetting an empty pointer does nothing.
void SchemeFixture::reopen() {
    cursor_.reset();
    db_.reset();
    db_ = std::make_unique<dao::Database>();
    dao::OpenOptions options;
    db_->open(path_, options);
    cursor_ = std::make_unique<dbaccess::CDbFile>(*db_, dbaccess::BuildPolicy{});
}

// Until reopen() is called, db() and cursor() would dereference an empty pointer.
void SchemeFixture::close() {
    cursor_.reset();
    db_.reset();
}

void SchemeFixture::exec(const std::string& sql, const dao::Params& params) {
    db_->execute(sql, params);
}

void SchemeFixture::addNode(const std::string& table, const std::string& kod, const std::string& uzel,
                            const std::string& pr, double x, double y, const std::string& kodP,
                            const std::string& uzelP) {
    dao::SqlText insert("INSERT INTO ");
    insert.table(table).sql(" ([kod], [uzel], [pr], [x], [y], [kod_p], [uzel_p]) VALUES (");
    insert.value(kod).sql(", ").value(uzel).sql(", ").value(pr).sql(", ").value(x).sql(", ").value(y).sql(
        ", ");
    // An owner that isn't given is stored as null and not as empty text; the same goes for uzel_p.
    insert.value(kodP.empty() ? dao::Variant::null() : dao::Variant(kodP)).sql(", ");
    insert.value(uzelP.empty() ? dao::Variant::null() : dao::Variant(uzelP)).sql(")");
    db_->execute(insert);
}

// Both ends get the same kod, so an element between nodes of different kod can't be made with this
// helper.
int SchemeFixture::addElement(const std::string& table, const std::string& kod, const std::string& uzel1,
                              const std::string& pr1, const std::string& uzel2, const std::string& pr2,
                              const std::string& coord, double dlina, double diametr) {
    dao::SqlText insert("INSERT INTO ");
    insert.table(table).sql(" ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [coord]");
    // One size that isn't zero is enough to write both: a length of 100 with diameter 0 stores 100
    // and 0. With both zero the columns are left out of the statement altogether.
    const bool sized = dlina != 0.0 || diametr != 0.0;
    if (sized)
        insert.sql(", [dlina], [diametr]");
    insert.sql(") VALUES (").value(kod).sql(", ").value(uzel1).sql(", ").value(pr1).sql(", ");
    insert.value(kod).sql(", ").value(uzel2).sql(", ").value(pr2).sql(", ");
    insert.value(coord.empty() ? dao::Variant::null() : dao::Variant(coord));
    if (sized)
        insert.sql(", ").value(dlina).sql(", ").value(diametr);
    insert.sql(")");
    db_->execute(insert);
    // This must follow the insert directly, since another insert on the connection would change
    // the row id.
    return static_cast<int>(db_->lastInsertRowId());
}

void SchemeFixture::addTable(const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& columns) {
    // Names and types go into the statement as they are, so they must be valid SQL. For UT_OUT
    // with nomer LONG and a7 DOUBLE the result is CREATE TABLE [UT_OUT] ([nomer] LONG, [a7]
    // DOUBLE).
    std::string sql = "CREATE TABLE [" + name + "] (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", [" : "[") + columns[i].first + "] " + columns[i].second;
    sql += ")";
    db_->execute(sql);
}

std::string SchemeFixture::fileBytes() const {
    // Reads the file from disk, past the open connection, so tests call close() first to compare
    // what is really stored. Binary mode keeps line-end bytes from being translated.
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string SchemeFixture::dump() {
    std::vector<std::string> tables = db_->tableNames();
    // Sorting the names and ordering rows by rowid makes two dumps of the same data equal,
    // whatever order the database lists its tables in.
    std::sort(tables.begin(), tables.end());
    std::string out;
    for (const std::string& table : tables) {
        out += "== " + table + "\n";
        dao::Recordset rows(*db_);
        rows.open("SELECT * FROM " + dao::bracketName(table) + " ORDER BY rowid",
                  dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext()) {
            // Values stand in quotes and a null doesn't, so a null and the text <null> stay apart.
            // A row reads like '1'|'A'|<null>|.
            for (int i = 0; i < rows.fieldCount(); ++i)
                out += (rows.value(i).isNull() ? std::string("<null>") : "'" + rows.value(i).toText() + "'") +
                       "|";
            out += "\n";
        }
    }
    return out;
}

// The condition is put after WHERE as plain SQL, and its question marks take their values from
// params in order. Unlike dump(), values come back without quotes, with a null as <null>.
std::vector<std::string> SchemeFixture::column(const std::string& table, const std::string& column,
                                               const std::string& where, const dao::Params& params) {
    dao::Recordset rows(*db_);
    std::string sql = "SELECT " + dao::bracketName(column) + " FROM " + dao::bracketName(table);
    if (!where.empty())
        sql += " WHERE " + where;
    rows.open(sql + " ORDER BY rowid", params, dao::RecordsetType::Snapshot);
    std::vector<std::string> values;
    for (; !rows.isEOF(); rows.moveNext())
        values.push_back(rows.value(0).isNull() ? std::string("<null>") : rows.value(0).toText());
    return values;
}

// createDatabase makes the file and open then connects to it; no tables exist until structure() or
// the test adds them.
AuxiliaryFile::AuxiliaryFile() : path_((fs::path(dir_.path().toStdString()) / "Вспомогат.mdb").string()) {
    dao::CreateOptions options;
    dao::Database::createDatabase(path_, options);
    dao::OpenOptions open;
    db_.open(path_, open);
}

void AuxiliaryFile::structure() {
    exec("CREATE TABLE [B3_Перечень оборудования схем] ([nomer] COUNTER, [name_enginery] TEXT(100), "
         "[name_tabl] TEXT(100))");
    exec("CREATE TABLE [B4_Место установки оборудования] ([nomer_mesto] LONG, [name_enginery] TEXT(100), "
         "[destination] TEXT(100))");
    exec("CREATE TABLE [B5_Структура оборудования схемы] ([nomer] COUNTER, [nomer_cx] TEXT(10), "
         "[nomer_mesto] LONG, [uzel1] TEXT(25), [pr1] TEXT(1), [uzel2] TEXT(25), [pr2] TEXT(1), [x] DOUBLE, "
         "[y] DOUBLE, [x2] DOUBLE, [y2] DOUBLE)");
    // Equipment names and table names differ on purpose in two rows: place 60 is 'Подпитка' in B4,
    // and B3 leads from there to the table 'Узел подпитки'. Code that took the equipment name for
    // the table name would fail on it.
    exec("INSERT INTO [B3_Перечень оборудования схем] ([name_enginery], [name_tabl]) VALUES ('Задвижка', "
         "'Задвижка'), ('Подпитка', 'Узел подпитки'), ('Шайба', 'Диафрагма')");
    exec("INSERT INTO [B4_Место установки оборудования] VALUES (27, 'Задвижка', 'на вводе'), "
         "(39, 'Задвижка', 'перемычка'), (12, 'Задвижка', 'на выходе'), (60, 'Подпитка', 'подпитка'), "
         "(70, 'Шайба', 'шайба')");
}

// The ten values are bound by position and must keep the order of the column list. nomer is left
// to the counter, which gives positions() its row order.
void AuxiliaryFile::element(const char* scheme, int place, const char* u1, const char* p1, const char* u2,
                            const char* p2, double x, double y, double x2, double y2) {
    exec("INSERT INTO [B5_Структура оборудования схемы] ([nomer_cx], [nomer_mesto], [uzel1], [pr1], [uzel2], "
         "[pr2], [x], [y], [x2], [y2]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {dao::Variant(std::string(scheme)), dao::Variant(place), dao::Variant(std::string(u1)),
          dao::Variant(std::string(p1)), dao::Variant(std::string(u2)), dao::Variant(std::string(p2)),
          dao::Variant(x), dao::Variant(y), dao::Variant(x2), dao::Variant(y2)});
}

std::vector<std::string> AuxiliaryFile::positions(const std::string& scheme) {
    dao::Recordset rows(db_);
    rows.open("SELECT [x], [y], [x2], [y2] FROM [B5_Структура оборудования схемы] WHERE [nomer_cx] = ? "
              "ORDER BY [nomer]",
              {dao::Variant(scheme)}, dao::RecordsetType::Snapshot);
    std::vector<std::string> values;
    for (; !rows.isEOF(); rows.moveNext()) {
        std::string row;
        // The values are joined by single spaces, with none before the first, so a test can
        // compare a whole row with one string.
        for (int i = 0; i < 4; ++i)
            row += (i ? " " : "") + rows.value(i).toText();
        values.push_back(row);
    }
    return values;
}

} // namespace pelta::model::testing
