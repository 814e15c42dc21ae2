/*
 * Checks copying of table structure and rows between real databases in a temporary folder. The
 * structure goes first, through copyTable, and the rows follow through copyTableRows or copyRows;
 * the result is read back through a recordset, or straight through SQLite where the layer would
 * hide a detail. Rows may travel by one SQL statement or value by value, and the later tests check
 * which way rowCopyWay picks and that both store the same. Failures must leave the target as it
 * was.
 */
#include "dbaccess/tablecopy.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/databaseinternals.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/scriptedprompter.h"

using namespace pelta::dbaccess;
namespace dao = pelta::dao;
using dao::DataType;
using dao::FieldDef;
using dao::Variant;
using pelta::prompt::Answer;
using pelta::prompt::ScopedPrompter;
using pelta::prompt::ScriptedPrompter;

namespace {

// The SQL texts below spell this name out in brackets, so a change here must be made there too.
const char* const kPipes = "Участок теплопровода";

// Two databases: the source holds a table with a column of every type.
class TableCopyTest : public ::testing::Test {
protected:
    // Leaves three rows in the source, with ID 1, 2 and 10. Row 1 fills every column, while rows 2
    // and 3 leave most of them Null.
    void SetUp() override {
        const std::string sourcePath = (dir.path() + "/Основная.mdb").toStdString();
        const std::string targetPath = (dir.path() + "/Копия.mdb").toStdString();
        dao::Database::createDatabase(sourcePath);
        dao::Database::createDatabase(targetPath);
        source.open(sourcePath);
        target.open(targetPath);

        // The order of the fields matters: tests read values by position, with ID at 0, uzel at 1
        // and L at 7.
        dao::TableDef pipes(kPipes);
        pipes.addField(FieldDef::counter("ID"));
        pipes.addField(FieldDef::text("uzel", 25));
        pipes.addField(FieldDef::memo("prim"));
        pipes.addField("b", DataType::Byte);
        pipes.addField("d", DataType::Integer);
        pipes.addField("n", DataType::Long);
        pipes.addField("s", DataType::Single);
        pipes.addField("L", DataType::Double);
        pipes.addField("c", DataType::Currency);
        pipes.addField("dt", DataType::Date);
        pipes.addField("flag", DataType::Boolean);
        pipes.addField("SHAPE", DataType::LongBinary);
        pipes.addField("g", DataType::Guid);
        pipes.addIndex(dao::IndexDef::primaryKey("ID"));
        source.createTable(pipes);
        dao::Recordset rs(source);
        rs.open(kPipes);
        rs.addNew();
        rs.setValue("uzel", Variant("У1"));
        // Far longer than the 255 characters of a Text field, so a memo handled as Text would come
        // out cut.
        rs.setValue("prim", Variant(std::string(3000, 'x')));
        rs.setValue("b", Variant::byteValue(200));
        // The lowest 16-bit number, and below it the highest 32-bit one: a copy through a narrower
        // type would change them.
        rs.setValue("d", Variant::shortValue(-32768));
        rs.setValue("n", Variant(std::int32_t{2147483647}));
        rs.setValue("s", Variant::singleValue(0.1f));
        rs.setValue("L", Variant(0.1234567890123456789));
        rs.setValue("c", Variant::currency(123456789));
        // The fraction is the time of day, here 18:00, so a copy that kept just the day would
        // differ.
        rs.setValue("dt", Variant::date(45000.75));
        rs.setValue("flag", Variant(true));
        // The leading zero byte would end the value at once if it were passed on as a C string.
        rs.setValue("SHAPE", Variant::binary(std::vector<std::uint8_t>{0, 1, 2, 255}));
        rs.setValue("g", Variant("{0FD2FFC8-8CBC-11CF-ABDE-08003601B769}"));
        rs.update();
        rs.addNew();
        rs.setValue("uzel", Variant("")); // empty text: stored as Null by the copy
        rs.setValue("L", Variant(-1e300));
        rs.update();
        // A gap in the counter: the copy keeps the numbers.
        source.execute("INSERT INTO [Участок теплопровода] (ID, uzel) VALUES (10, 'У10')");

        // Installed last, for the whole test. The raw pointer stays usable after the move because
        // scoped holds the prompter, so a test can still add expected message boxes.
        auto p =
            std::make_unique<ScriptedPrompter>([](const std::string& problem) { ADD_FAILURE() << problem; });
        script = p.get();
        scoped = std::make_unique<ScopedPrompter>(std::move(p));
    }

    // Reads the table in the recordset's own order, without sorting, so row positions in the tests
    // rely on that order.
    std::vector<std::vector<Variant>> rows(dao::Database& db, const std::string& table) {
        dao::Recordset rs(db);
        rs.open(table);
        std::vector<std::vector<Variant>> out;
        for (; !rs.isEOF(); rs.moveNext()) {
            std::vector<Variant> row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row.push_back(rs.value(i));
            out.push_back(std::move(row));
        }
        return out;
    }

    // Members are destroyed from the bottom up: the databases go before the folder that holds
    // their files, so dir must stay first.
    QTemporaryDir dir;
    dao::Database source;
    dao::Database target;
    ScriptedPrompter* script = nullptr;
    std::unique_ptr<ScopedPrompter> scoped;
};

} // namespace

TEST_F(TableCopyTest, EveryColumnTypeBetweenDatabases) {
    // Makes just the definition, without rows. In these tests the last argument is true when the
    // source is a table name and false when it is a SELECT.
    ASSERT_TRUE(copyTable(source, kPipes, target, "Участок копия", true));
    const dao::TableDef from = source.tableDef(kPipes);
    const dao::TableDef to = target.tableDef("Участок копия");
    ASSERT_EQ(to.fields.size(), from.fields.size());
    for (std::size_t i = 0; i < from.fields.size(); ++i) {
        SCOPED_TRACE(from.fields[i].name);
        EXPECT_EQ(to.fields[i].name, from.fields[i].name);
        EXPECT_EQ(to.fields[i].type, from.fields[i].type);
        EXPECT_EQ(to.fields[i].size, from.fields[i].size);
    }
    EXPECT_TRUE(to.fields[0].isAutoIncrement());
    // A null pointer has to stop the test here, as the next lines go through it.
    ASSERT_NE(to.primaryIndex(), nullptr);
    EXPECT_EQ(to.primaryIndex()->name, "PrimaryKey");
    EXPECT_EQ(to.primaryIndex()->fields.at(0).name, "ID");

    ASSERT_TRUE(copyTableRows(source, kPipes, target, "Участок копия"));
    const auto a = rows(source, kPipes);
    const auto b = rows(target, "Участок копия");
    // Asserted because the loop indexes b by the positions of a.
    ASSERT_EQ(b.size(), 3u);
    for (std::size_t r = 0; r < a.size(); ++r)
        for (std::size_t i = 0; i < a[r].size(); ++i) {
            SCOPED_TRACE(from.fields[i].name + " row " + std::to_string(r));
            if (r == 1 && from.fields[i].name == "uzel")
                EXPECT_TRUE(b[r][i].isNull()); // the empty text
            else
                EXPECT_TRUE(a[r][i] == b[r][i]) << a[r][i].toText() << " / " << b[r][i].toText();
        }
    EXPECT_EQ(b[0][7].toDouble(), 0.1234567890123456789); // every digit, not "%lg"
    // The third row keeps its number 10 and is not renumbered to 3.
    EXPECT_EQ(b[2][0].toLong(), 10);

    // Copied again: the old table is dropped first.
    ASSERT_TRUE(copyTable(source, kPipes, target, "Участок копия", true));
    // Being empty shows that the second call replaced the table and did not keep the three rows.
    EXPECT_TRUE(rows(target, "Участок копия").empty());
}

TEST_F(TableCopyTest, WithinOneDatabaseAsBetweenTwo) {
    // Within one file the rows go by one statement; they must come out as the
    // copy value by value gives them.
    ASSERT_TRUE(copyTable(source, kPipes, source, "Участок копия", true));
    ASSERT_TRUE(copyTableRows(source, kPipes, source, "Участок копия"));
    ASSERT_TRUE(copyTable(source, kPipes, target, "Участок копия", true));
    ASSERT_TRUE(copyTableRows(source, kPipes, target, "Участок копия"));
    // The copy in the target serves as the reference, since rows between two files must come out
    // the same.
    const auto within = rows(source, "Участок копия");
    const auto between = rows(target, "Участок копия");
    ASSERT_EQ(within.size(), 3u);
    ASSERT_EQ(within.size(), between.size());
    for (std::size_t r = 0; r < within.size(); ++r)
        for (std::size_t i = 0; i < within[r].size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(r) + " field " + std::to_string(i));
            EXPECT_TRUE(within[r][i] == between[r][i])
                << within[r][i].toText() << " / " << between[r][i].toText();
        }
    EXPECT_TRUE(within[1][1].isNull()); // the empty text
    // The counter goes on after the copied numbers.
    dao::Recordset rs(source);
    rs.open("Участок копия");
    rs.addNew();
    rs.setValue("uzel", Variant("новый"));
    rs.update();
    rs.close();
    // The highest copied number is 10, so the next is 11, although the table holds just three rows
    // before it.
    EXPECT_EQ(rows(source, "Участок копия").back()[0].toLong(), 11);

    // A field of another type in the target: the copy goes value by value.
    dao::TableDef other("Другая");
    // Here n is Double where the source has Long, and the other source columns have no
    // counterpart.
    other.addField(FieldDef::counter("ID"));
    other.addField("n", DataType::Double);
    source.createTable(other);
    ASSERT_TRUE(copyTableRows(source, kPipes, source, "Другая"));
    const auto converted = rows(source, "Другая");
    ASSERT_EQ(converted.size(), 3u);
    EXPECT_EQ(converted[0][1].kind(), Variant::Kind::Double);
    // A double holds each 32-bit integer exactly, so the comparison may be exact.
    EXPECT_EQ(converted[0][1].toDouble(), 2147483647.0);
}

TEST_F(TableCopyTest, QueryCopyKeepsTypesWithoutIndex) {
    // The condition picks row 2 alone: L is positive in row 1 and Null in row 3, and a comparison
    // with Null does not hold.
    ASSERT_TRUE(copyTable(source, "SELECT uzel, L, dt FROM [Участок теплопровода] WHERE L < 0", target,
                          "Выборка", false));
    const dao::TableDef to = target.tableDef("Выборка");
    ASSERT_EQ(to.fields.size(), 3u);
    EXPECT_EQ(to.fields[0].type, DataType::Text);
    // The declared length comes through the query, not just the type.
    EXPECT_EQ(to.fields[0].size, 25);
    EXPECT_EQ(to.fields[1].type, DataType::Double);
    EXPECT_EQ(to.fields[2].type, DataType::Date);
    EXPECT_EQ(to.primaryIndex(), nullptr);
    ASSERT_TRUE(copyRows(source, "SELECT uzel, L, dt FROM [Участок теплопровода] WHERE L < 0", target,
                         "Выборка", false));
    const auto b = rows(target, "Выборка");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0][1].toDouble(), -1e300);
}

TEST_F(TableCopyTest, RowsMatchByNameAndSkipMissingFields) {
    // Both the field UZEL and, in the call below, the table name differ from the real ones in
    // case, Cyrillic letters included.
    dao::TableDef narrow("Узкая");
    narrow.addField("L", DataType::Double);
    narrow.addField(FieldDef::text("UZEL", 25)); // other case, other order
    target.createTable(narrow);
    std::string message;
    ASSERT_TRUE(copyTableRows(source, kPipes, target, "узкая", &message)) << message;
    // Position 1 is UZEL in the target's own order, so a copy by position would put other values
    // here.
    const auto b = rows(target, "Узкая");
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0][1].toText(), "У1");
    EXPECT_EQ(b[2][1].toText(), "У10");

    // An empty source adds nothing and succeeds.
    source.execute("DELETE FROM [Участок теплопровода]");
    EXPECT_TRUE(copyTableRows(source, kPipes, target, "Узкая"));
    // Still the three rows of the first copy: copying rows adds to a table and does not clear it
    // first.
    EXPECT_EQ(rows(target, "Узкая").size(), 3u);
}

TEST_F(TableCopyTest, TemperatureGraphKeepsEmptyFirstField) {
    // copyTableRows needs the table in the target beforehand, so both databases get the same
    // definition.
    for (dao::Database* db : {&source, &target}) {
        dao::TableDef graph("TN_График нормативных температур");
        graph.addField(FieldDef::text("name", 20));
        graph.addField(FieldDef::text("note", 20));
        graph.addField("t", DataType::Double);
        db->createTable(graph);
    }
    // Both text fields are empty, to show the difference: in this table the first stays empty
    // text, while the second becomes Null as elsewhere.
    source.execute("INSERT INTO [TN_График нормативных температур] (name, note, t) VALUES ('', '', 150)");
    ASSERT_TRUE(copyTableRows(source, "tn_график нормативных температур", target,
                              "TN_График нормативных температур"));
    const auto b = rows(target, "TN_График нормативных температур");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0][0].kind(), Variant::Kind::Text);
    EXPECT_EQ(b[0][0].toText(), "");
    EXPECT_TRUE(b[0][1].isNull());
}

// The first two rows fit and the third fails, so rows already written must be taken back. "У1" has
// two characters but three bytes in UTF-8, so the size 2 counts characters.
TEST_F(TableCopyTest, FailedRowCopyLeavesTargetUnchanged) {
    dao::TableDef small("Мало");
    small.addField(FieldDef::counter("ID"));
    small.addField(FieldDef::text("uzel", 2)); // "У10" does not fit
    small.addIndex(dao::IndexDef::primaryKey("ID"));
    target.createTable(small);
    target.execute("INSERT INTO [Мало] (ID, uzel) VALUES (50, 'ok')");
    const auto before = rows(target, "Мало");

    std::string message;
    EXPECT_FALSE(copyTableRows(source, kPipes, target, "Мало", &message));
    // The message must name the field and the row, counted from 1.
    EXPECT_NE(message.find("uzel"), std::string::npos) << message;
    EXPECT_NE(message.find("строка 3"), std::string::npos) << message;
    const auto after = rows(target, "Мало");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after[0][1] == before[0][1]);
}

TEST_F(TableCopyTest, DuplicateKeyLeavesTargetUnchanged) {
    ASSERT_TRUE(copyTable(source, kPipes, target, "Копия", true));
    // ID 10 clashes with the source's third row, so the failure again comes after two rows that
    // would have gone in.
    target.execute("INSERT INTO [Копия] (ID, uzel) VALUES (10, 'занято')");
    std::string message;
    EXPECT_FALSE(copyTableRows(source, kPipes, target, "Копия", &message));
    const auto after = rows(target, "Копия");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][1].toText(), "занято");
    // Missing tables are reported, not created.
    EXPECT_FALSE(copyTableRows(source, kPipes, target, "Нет такой", &message));
    EXPECT_FALSE(copyTableRows(source, "Нет такой", target, "Копия", &message));
}

TEST_F(TableCopyTest, FailedTableCopyKeepsOldTarget) {
    ASSERT_TRUE(copyTable(source, kPipes, target, "Копия", true));
    target.execute("INSERT INTO [Копия] (uzel) VALUES ('старая')");
    // Two fields of one name: the new table cannot be made after the old one is dropped.
    script->expectMessageBox(Answer::Ok);
    std::string message;
    EXPECT_FALSE(copyTable(source, "SELECT uzel AS x, L AS x FROM [Участок теплопровода]", target, "Копия",
                           false, &message));
    EXPECT_FALSE(message.empty());
    const auto after = rows(target, "Копия");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][1].toText(), "старая");
    // The old definition has to come back with its rows, counter attribute included.
    EXPECT_TRUE(target.tableDef("Копия").fields[0].isAutoIncrement());

    // A missing source, and a table onto itself, are refused before anything is dropped.
    script->expectMessageBox(Answer::Ok).expectMessageBox(Answer::Ok, "сама в себя");
    EXPECT_FALSE(copyTable(source, "Нет такой", target, "Копия", true));
    EXPECT_FALSE(copyTable(target, "Копия", target, "копия", true));
    EXPECT_EQ(rows(target, "Копия").size(), 1u);
}

TEST_F(TableCopyTest, TheCopiedTableKeepsAFieldsValidationRule) {
    dao::TableDef limited("Ограничение");
    limited.addField(FieldDef::counter("ID"));
    FieldDef share = FieldDef::of("dolya", DataType::Double, 0);
    // The rule must work in the target and not just be stored there: 50 is accepted and 101 is
    // refused.
    share.validationRule = ">=0 And <=100";
    limited.addField(share);
    source.createTable(limited);
    ASSERT_TRUE(copyTable(source, "Ограничение", target, "Ограничение", true));
    EXPECT_EQ(target.tableDef("Ограничение").field("dolya")->validationRule, ">=0 And <=100");
    target.execute("INSERT INTO [Ограничение] (dolya) VALUES (50)");
    EXPECT_THROW(target.execute("INSERT INTO [Ограничение] (dolya) VALUES (101)"), dao::DaoException);
    EXPECT_EQ(rows(target, "Ограничение").size(), 1u);
}

// The reference points into table.fields, so it must not be kept past a call that adds a field.
// The name must match exactly, and a wrong one throws, so a case cannot silently test an unchanged
// table.
FieldDef& fieldOf(dao::TableDef& table, const std::string& name) {
    for (FieldDef& f : table.fields)
        if (f.name == name)
            return f;
    throw std::logic_error("no field " + name);
}

// Every way copyRows takes stores the rows the copy value by value stores,
// and the counter goes on from the same number after either.
TEST_F(TableCopyTest, EveryWayStoresWhatTheValueByValueCopyStores) {
    using Shape = std::function<void(dao::TableDef&)>;
    struct Case {
        const char* what;
        bool sameFile;
        Shape shape; // changes the source's definition into the target's
        RowCopyWay way;
        bool copies;
    };
    // Leaves the definition as it is, for the cases where source and target match.
    const Shape asIs = [](dao::TableDef&) {};
    // The order counts: the position becomes the number in the table names, and the checks after
    // the loop use cases 0 and 4. The narrower text goes value by value although its longest value
    // has 3 characters, so the definitions decide and not the data.
    const std::vector<Case> cases = {
        {"the copied structure in another file", false, asIs, RowCopyWay::OneStatementVouched, true},
        {"the copied structure in the same file", true, asIs, RowCopyWay::OneStatementVouched, true},
        {"a validation rule the source lacks", false,
         [](dao::TableDef& t) { fieldOf(t, "n").validationRule = ">=0"; }, RowCopyWay::OneStatementChecked,
         true},
        {"a field the source lacks", true, [](dao::TableDef& t) { t.addField(FieldDef::text("extra", 5)); },
         RowCopyWay::OneStatementChecked, true},
        {"a counter the source fills from a plain number", false,
         [](dao::TableDef& t) {
             // ID becomes a plain number and loses its index, while the new field K is the
             // counter. The copied rows thus get K from 1 to 3, whatever their ID.
             t.fields[0].attributes = 0;
             t.indexes.clear();
             t.addField(FieldDef::counter("K"));
         },
         RowCopyWay::OneStatementChecked, true},
        {"a narrower text", false, [](dao::TableDef& t) { fieldOf(t, "uzel").size = 10; },
         RowCopyWay::ValueByValue, true},
        // The second row has no Single: Null in a required field fails every way.
        {"a required field the source leaves Null", false,
         [](dao::TableDef& t) { fieldOf(t, "s").required = true; }, RowCopyWay::OneStatementVouched, false},
    };
    // Read once before the loop, which adds tables to the source; each target starts from a fresh
    // copy of it.
    const dao::TableDef pipes = source.tableDef(kPipes);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dao::Database& into = c.sameFile ? source : target;
        // The two tables share one definition, one filled the way under test and the other value
        // by value.
        const std::string byWay = "Путь" + std::to_string(n);
        const std::string reference = "Образец" + std::to_string(n++);
        for (const std::string& name : {byWay, reference}) {
            dao::TableDef def = pipes;
            def.name = name;
            c.shape(def);
            into.createTable(def);
        }
        EXPECT_EQ(rowCopyWay(source, kPipes, into, byWay, true), c.way);
        std::string message;
        EXPECT_EQ(copyRows(source, kPipes, into, byWay, true, &message), c.copies) << message;
        EXPECT_EQ(copyRowsValueByValue(source, kPipes, into, reference, true, &message), c.copies) << message;
        // The attached file leaves the target's connection with the copy.
        EXPECT_TRUE(dao::DatabaseInternals::connection(target).attached.empty());
        // The added row goes into both tables, so comparing them also compares where their
        // counters go on. It sets s because the last case requires it.
        for (const std::string& name : {byWay, reference}) {
            dao::Recordset rs(into);
            rs.open(name);
            rs.addNew();
            rs.setValue("uzel", Variant("новый"));
            rs.setValue("s", Variant::singleValue(1.5f));
            rs.update();
        }
        const auto got = rows(into, byWay);
        const auto expected = rows(into, reference);
        // Three copied rows and the added one make 4. A failed copy leaves nothing, so just the
        // added row remains.
        ASSERT_EQ(got.size(), c.copies ? 4u : 1u);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t r = 0; r < got.size(); ++r)
            for (std::size_t i = 0; i < got[r].size(); ++i) {
                SCOPED_TRACE("row " + std::to_string(r) + " field " + std::to_string(i));
                EXPECT_TRUE(got[r][i] == expected[r][i])
                    << got[r][i].toText() << " / " << expected[r][i].toText();
            }
        if (c.copies) {
            EXPECT_TRUE(got[1][1].isNull()); // the empty text
            EXPECT_EQ(got[2][0].toLong(), 10);
        }
    }
    // The counters after the copied numbers 1, 2 and 10 and after the rows numbered 1 to 3.
    EXPECT_EQ(rows(target, "Путь0").back()[0].toLong(), 11);
    // K is the last field, hence the second back().
    EXPECT_EQ(rows(target, "Путь4").back().back().toLong(), 4);
}

// A copied counter stays its row's id, so the counter goes on after the
// highest number, whether the source is numbered from 1 without gaps or not
// and whether the target held rows before.
TEST_F(TableCopyTest, ACopiedCounterStaysItsRowsId) {
    struct Case {
        const char* what;
        std::vector<int> sourceIds;
        std::vector<int> targetIds; // rows the target holds before the copy
        bool sameFile;
        // One more than the highest number from either side: 1 to 3 into a table holding 5 gives
        // 6.
        int next; // the counter of a row added after the copy
        bool idsSwapped = false; // rows 1 and 3 swap ids past the layer
    };
    const std::vector<Case> cases = {
        {"1 to 3 into an empty table", {1, 2, 3}, {}, false, 4},
        {"1 to 3 into an empty table of the same file", {1, 2, 3}, {}, true, 4},
        {"1 to 3 into a table holding 50", {1, 2, 3}, {50}, false, 51},
        {"1 to 3 into a table holding 5", {1, 2, 3}, {5}, true, 6},
        {"2 to 4", {2, 3, 4}, {}, false, 5},
        {"1, 3 and 4", {1, 3, 4}, {}, false, 5},
        {"0, 1 and 3", {0, 1, 3}, {}, false, 4},
        {"a single row numbered 1", {1}, {}, false, 2},
        {"1 to 3 whose ids were swapped by hand", {1, 2, 3}, {}, false, 4, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string from = "Счёт" + std::to_string(n);
        const std::string into = "Копия" + std::to_string(n++);
        dao::TableDef def(from);
        def.addField(FieldDef::counter("ID"));
        def.addField(FieldDef::text("uzel", 10));
        def.addIndex(dao::IndexDef::primaryKey("ID"));
        source.createTable(def);
        for (int id : c.sourceIds)
            source.execute("INSERT INTO [" + from + "] (ID, uzel) VALUES (" + std::to_string(id) + ", 'у" +
                           std::to_string(id) + "')");
        // The first update turns 1, 2, 3 into 103, 102, 101 and the second into 3, 2, 1. Going
        // straight to 4 - rowid would hit an id still in use. The ID column keeps its values, so a
        // copy that carried row ids over in place of ID would show.
        if (c.idsSwapped)
            for (const char* sql :
                 {"UPDATE \"%s\" SET rowid = 104 - rowid", "UPDATE \"%s\" SET rowid = rowid - 100"}) {
                // The text is allocated by SQLite and has to be released with sqlite3_free.
                char* text = sqlite3_mprintf(sql, from.c_str());
                ASSERT_EQ(
                    sqlite3_exec(dao::DatabaseInternals::handle(source), text, nullptr, nullptr, nullptr),
                    SQLITE_OK);
                sqlite3_free(text);
            }
        dao::Database& db = c.sameFile ? source : target;
        // Reusing the definition under another name keeps the structures equal, which the
        // one-statement way expected below depends on.
        def.name = into;
        db.createTable(def);
        for (int id : c.targetIds)
            db.execute("INSERT INTO [" + into + "] (ID, uzel) VALUES (" + std::to_string(id) + ", 'было')");
        // Asserted first, since a copy value by value could give the right numbers without testing
        // the statement.
        ASSERT_EQ(rowCopyWay(source, from, db, into, true), RowCopyWay::OneStatementVouched);
        std::string message;
        ASSERT_TRUE(copyRows(source, from, db, into, true, &message)) << message;
        dao::Recordset rs(db);
        rs.open(into);
        rs.addNew();
        rs.setValue("uzel", Variant("новый"));
        rs.update();
        rs.close();
        // Every row's id is its counter, read past the layer.
        sqlite3_stmt* q = nullptr;
        // Ordered by ID so that the collected numbers can be compared with the sorted list.
        ASSERT_EQ(sqlite3_prepare_v2(dao::DatabaseInternals::handle(db),
                                     ("SELECT rowid, ID, uzel FROM \"" + into + "\" ORDER BY ID").c_str(), -1,
                                     &q, nullptr),
                  SQLITE_OK);
        std::vector<int> ids;
        while (sqlite3_step(q) == SQLITE_ROW) {
            // Compares SQLite's own row id with the stored counter, which a recordset would not
            // show apart.
            EXPECT_EQ(sqlite3_column_int(q, 0), sqlite3_column_int(q, 1));
            ids.push_back(sqlite3_column_int(q, 1));
            const std::string uzel = reinterpret_cast<const char*>(sqlite3_column_text(q, 2));
            const int id = ids.back();
            // The text tells where a row came from. With 50 in the target, the rows 1, 2, 3, 50
            // and 51 read "у1", "у2", "у3", "было" and "новый".
            EXPECT_EQ(uzel, id == c.next ? "новый"
                            : std::find(c.targetIds.begin(), c.targetIds.end(), id) != c.targetIds.end()
                                ? "было"
                                : "у" + std::to_string(id));
        }
        // Releases the statement, which would otherwise keep the connection from closing.
        sqlite3_finalize(q);
        // Numbers from both sides and the added row, for example 1, 2, 3, 5 and 6 for the target
        // that held 5.
        std::vector<int> expected = c.sourceIds;
        expected.insert(expected.end(), c.targetIds.begin(), c.targetIds.end());
        expected.push_back(c.next);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected);
    }
}

// A source the target's connection cannot read as its own connection does goes value by value.
TEST_F(TableCopyTest, AnUnsettledOrLockedSourceGoesValueByValue) {
    // Only the structure is made here, so the row counts below come from the row copies alone.
    ASSERT_TRUE(copyTable(source, kPipes, target, "Копия", true));
    // Uncommitted rows of the source are copied as its own connection sees them.
    source.beginTrans();
    source.execute("INSERT INTO [Участок теплопровода] (ID, uzel) VALUES (20, 'У20')");
    // Another connection does not see uncommitted rows, so one statement run by the target would
    // miss row 20.
    EXPECT_EQ(rowCopyWay(source, kPipes, target, "Копия", true), RowCopyWay::ValueByValue);
    ASSERT_TRUE(copyTableRows(source, kPipes, target, "Копия"));
    source.rollback();
    // The three settled rows and row 20. The rollback takes that row from the source but not from
    // the finished copy.
    EXPECT_EQ(rows(target, "Копия").size(), 4u);

    // An exclusive open of the source does not let the file be attached.
    target.execute("DELETE FROM [Копия]");
    // Taken before closing, as the same file is opened again below.
    const std::string path = source.path();
    source.close();
    dao::OpenOptions exclusive;
    exclusive.exclusive = true;
    source.open(path, exclusive);
    std::string message;
    ASSERT_TRUE(copyTableRows(source, kPipes, target, "Копия", &message)) << message;
    // The fallback still copies the whole source. The target had to be emptied first, or the
    // numbers 1, 2 and 10 would clash.
    EXPECT_EQ(rows(target, "Копия").size(), 3u);
}
