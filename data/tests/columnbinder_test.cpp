// The binder of the schema model on a scheme database: numbers as the open
// table has them, -1 for a column an older file lacks, a refusal for a name
// the model does not know.

#include "data/columnbinder.h"
#include "data/schemacatalogue.h"
#include "data/tests/shippeddb.h"

#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/dao/workspace.h"

#include <gtest/gtest.h>

using namespace pelta;

namespace {

// A new scheme file, open.
class ColumnBinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dao::Database::createDatabase(path);
        db.open(path);
    }

    data::shipped::TempFolder folder;
    const std::string path = folder.path() + "/scheme.mdb";
    dao::Workspace ws;
    dao::Database db{ws};
};

} // namespace

TEST_F(ColumnBinderTest, BindsByTheOpenTableAndRefusesNamesTheModelLacks) {
    // An older file: fewer columns, in another order than the model's.
    dao::TableDef old("Расчетная схема");
    old.addField(dao::FieldDef::counter("nomer"));
    old.addField(dao::FieldDef::text("kod_ist", 5));
    old.addField(dao::FieldDef::text("kod_rs", 5));
    db.createTable(old);
    dao::Recordset rs(db);
    rs.open("Расчетная схема", dao::RecordsetType::Dynaset);

    data::ColumnBinder binder;
    const data::TableInfo* model = data::schemeTable("Расчетная схема");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(binder.fieldNumber(rs, "Расчетная схема", "kod_ist"), 1);
    EXPECT_EQ(binder.fieldNumber(rs, "Расчетная схема", "KOD_IST"), 1);
    EXPECT_EQ(binder.fieldNumber(rs, "Расчетная схема", "pr_show"), -1);
    EXPECT_THROW(binder.fieldNumber(rs, "Расчетная схема", "pr_shw"), std::logic_error);
    EXPECT_EQ(binder.fieldNumbers(rs, "Расчетная схема", {"nomer", "pr_show", "kod_rs"}),
              (std::vector<int>{0, -1, 2}));
    // Result tables belong to the model too.
    EXPECT_NE(data::schemeTable("BP_OUT"), nullptr);
    EXPECT_EQ(data::schemeTable("Нет такой"), nullptr);
}

// Probe mode looks for names in any table; given the database, the binder
// notices a table recreated with its columns elsewhere.
TEST_F(ColumnBinderTest, ProbesAnyTableAndRebindsAfterASchemaChange) {
    auto layer = [](std::initializer_list<const char*> columns) {
        dao::TableDef def("Слой карты");
        for (const char* name : columns)
            def.addField(dao::FieldDef::text(name, 5));
        return def;
    };
    db.createTable(layer({"COORD", "EMINX"}));
    data::ColumnBinder binder(data::BindMode::Probe, &db);
    {
        dao::Recordset rs(db);
        rs.open("Слой карты", dao::RecordsetType::Dynaset);
        EXPECT_EQ(binder.fieldNumber(rs, "Слой карты", "eminx"), 1);
        EXPECT_EQ(binder.fieldNumber(rs, "Слой карты", "X1"), -1);
    }
    db.deleteTable("Слой карты");
    db.createTable(layer({"X1", "EMINX", "COORD"}));
    dao::Recordset rs(db);
    rs.open("Слой карты", dao::RecordsetType::Dynaset);
    EXPECT_EQ(binder.fieldNumbers(rs, "Слой карты", {"COORD", "EMINX", "X1"}), (std::vector<int>{2, 1, 0}));

    // Without the database the numbers stay until the owner forgets them.
    data::ColumnBinder blind(data::BindMode::Probe);
    EXPECT_EQ(blind.fieldNumber(rs, "Слой карты", "COORD"), 2);
    rs.close();
    db.deleteTable("Слой карты");
    db.createTable(layer({"EMINX", "COORD"}));
    rs.open("Слой карты", dao::RecordsetType::Dynaset);
    EXPECT_EQ(blind.fieldNumber(rs, "Слой карты", "COORD"), 2);
    blind.forget("Слой карты");
    EXPECT_EQ(blind.fieldNumber(rs, "Слой карты", "COORD"), 1);
    EXPECT_EQ(binder.fieldNumber(rs, "Слой карты", "COORD"), 1);
}
