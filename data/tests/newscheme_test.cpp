// A new scheme database made from the template as the document does it: copy
// "Основная.mdb", then empty the element, detail and temperature-graph tables
// in one transaction. The rows the template keeps must still be there.

#include "data/schemacatalogue.h"
#include "data/schemefamilies.h"
#include "data/tests/shippeddb.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/workspace.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace pelta;
using namespace pelta::data;

namespace {

// Takes a bare table name rather than a query, so names with spaces go in without the brackets
// that the DELETE below needs.
long rowCount(dao::Database& db, std::string_view table) {
    dao::Recordset rs(db);
    rs.open(table, dao::RecordsetType::Snapshot);
    return rs.recordCount();
}

// Copies the template and empties the tables for which `empties` is true.
template <class Pred>
std::unique_ptr<dao::Database> makeFromTemplate(const std::string& folder, const std::string& name,
                                                dao::Workspace& ws, Pred empties) {
    std::string path = folder + "/" + name;
    // The deletions run on a copy, so the shipped template keeps its rows. With no options given,
    // copy_file throws if the target exists, so a name can be used once per folder.
    std::filesystem::copy_file(shipped::shippedPath("Основная.mdb"), path);
    auto db = std::make_unique<dao::Database>(ws);
    db->open(path);
    dao::Transaction tr(ws);
    // The names come from the copied database itself, so a table keeps its rows only when the
    // predicate returns false for it.
    for (const auto& t : db->tableNames())
        if (empties(t))
            db->execute("DELETE FROM " + dao::bracketName(t));
    tr.commit();
    return db;
}

} // namespace

TEST(NewSchemeDatabase, KeepsTheStartingRowsAndEmptiesTheElementTables) {
    // Folder and workspace are declared before the database, so the database is destroyed before
    // either of them.
    shipped::TempFolder tmp;
    dao::Workspace ws;
    auto db = makeFromTemplate(tmp.path(), "Новая сеть.mdb", ws,
                               [](const std::string& t) { return isEmptiedInNewScheme(t); });

    // Kept: one system, one calculation scheme, the climate row and the reference rows.
    const std::pair<const char*, long> kept[] = {
        {"Система теплоснабжения", 1}, {"Расчетная схема", 1},
        {"Район эксплуатации", 1},     {"GT_Месячные температуры воздуха и грунта", 1},
        {"Расчетные температуры", 1},  {"Организация", 1},
        {"Коэффициенты вариации", 1},  {"Удельные расходы", 1},
        {"График нагрузки ГВС", 1},    {"users", 1}};
    // The counts are exact: a surplus row fails just as a lost one does.
    for (auto [table, rows] : kept)
        EXPECT_EQ(rowCount(*db, table), rows) << table;
    for (auto t : elementTables())
        EXPECT_EQ(rowCount(*db, t), 0) << t;
    for (auto t : emptiedGraphTables())
        EXPECT_EQ(rowCount(*db, t), 0) << t;

    // The kept rows are the ones the engine starts from.
    dao::Recordset rs(*db);
    rs.open("SELECT [kod_rs], [nomer_rn], [kod_ist] FROM [Расчетная схема]", dao::RecordsetType::Snapshot);
    EXPECT_EQ(rs.value(0).toText(), "1");
    rs.close();
    // Values are read by their place in the SELECT list, so its order must match the checks below.
    rs.open("SELECT [t_or], [t_vnew], [sezon] FROM [Система теплоснабжения]", dao::RecordsetType::Snapshot);
    EXPECT_DOUBLE_EQ(rs.value(0).toDouble(), -25.0);
    EXPECT_DOUBLE_EQ(rs.value(1).toDouble(), 8.0);
    EXPECT_EQ(rs.value(2).toText(), "З");
}

TEST(NewSchemeDatabase, ANewElementRowGetsAKeyAndTheDefaults) {
    shipped::TempFolder tmp;
    dao::Workspace ws;
    auto db = makeFromTemplate(tmp.path(), "a.mdb", ws,
                               [](const std::string& t) { return isEmptiedInNewScheme(t); });
    dao::Recordset rs(*db);
    rs.open("Узел");
    rs.addNew();
    // Only three columns are set; the key and the two values checked at the end must come from the
    // database.
    rs.setValue("kod", dao::Variant("1"));
    rs.setValue("uzel", dao::Variant("Камера 1"));
    rs.setValue("pr", dao::Variant(" "));
    rs.update();
    // As in DAO, update() does not leave the new row current, so the bookmark moves to it before
    // reading.
    rs.setBookmark(rs.lastModified());
    // Any positive key will do, since deleting the template's rows need not restart the numbering.
    EXPECT_GE(rs.value("nomer").toLong(), 1);
    EXPECT_EQ(rs.value("podp").toText(), "+");
    EXPECT_EQ(rs.value("pr_videlen").toLong(), 0);
}

TEST(NewSchemeDatabase, TheConverterKeepsOnlyDesignTemperaturesAndOrganisations) {
    shipped::TempFolder tmp;
    dao::Workspace ws;
    // The predicate is inverted here: every table is emptied unless its name equals an entry of
    // keptByConverter().
    auto db = makeFromTemplate(tmp.path(), "conv.mdb", ws, [](const std::string& t) {
        for (auto k : keptByConverter())
            if (k == t)
                return false;
        return true;
    });
    for (const auto& t : db->tableNames()) {
        // The two names are spelled out instead of taken from keptByConverter(), so adding a table
        // with template rows to that list fails here.
        bool kept = t == "Расчетные температуры" || t == "Организация";
        if (kept) {
            EXPECT_GT(rowCount(*db, t), 0) << t;
        } else {
            EXPECT_EQ(rowCount(*db, t), 0) << t;
        }
    }
}

TEST(NewSchemeDatabase, FamiliesNameTablesOfTheTemplate) {
    const DatabaseInfo* m = database("Основная.mdb");
    ASSERT_NE(m, nullptr);
    // A misspelt entry in keptByConverter() would match no table, and the table it meant would be
    // emptied; looking up each name catches that.
    for (auto list : {elementTables(), detailTables(), emptiedGraphTables(), keptByConverter()})
        for (auto t : list)
            EXPECT_NE(m->table(t), nullptr) << t;
}
