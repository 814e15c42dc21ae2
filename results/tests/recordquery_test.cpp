// The window's queries: the statement and its bound values for each kind of
// condition, typed input refused before any SQL runs, the totals row kept
// single, and what "select on scheme" and copying make of a row.
#include <gtest/gtest.h>

#include <clocale>

#include "dbaccess/geometryblob.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"
#include "results/recordquery.h"
#include "results/tablecommands.h"
#include "results/tests/tablefixture.h"

namespace pelta::results {
namespace {

// The table the fixture's pipeDatabase fills. Its name contains a space, so the statements have to
// put it in brackets.
const std::string kTable = "Участок теплопровода";

// Turns the bound values into text in binding order, so a case can list them as plain strings
// beside the statement with its question marks.
std::vector<std::string> paramTexts(const dao::SqlText& statement) {
    std::vector<std::string> texts;
    for (const dao::Variant& value : statement.params())
        texts.push_back(value.toText());
    return texts;
}

// The kod1 values of the rows a statement gives, in kod1 order.
std::vector<long> kodsOf(dao::Database& db, const RowQuery& query) {
    dao::Recordset rows(db);
    // Works on a copy, so the query under test stays as it was. Appending is possible because a
    // RowQuery keeps its order in sort and not in the statement.
    dao::SqlText ordered = query.statement;
    ordered.sql(" ORDER BY [kod1]");
    rows.open(ordered, dao::RecordsetType::Snapshot);
    std::vector<long> kods;
    for (; !rows.isEOF(); rows.moveNext())
        kods.push_back(rows.value("kod1").isNull() ? -1 : rows.value("kod1").toLong());
    return kods;
}

// Makes the condition from typed input, as the tests that expect valid input need it. If the input
// is refused, the message is reported and an empty condition lets the test run on instead of
// reading an empty optional.
QueryCondition condition(dao::DataType type, const QueryInput& input, const std::string& field = "dlina") {
    std::string error;
    const auto made = makeQueryCondition(field, type, input, error);
    EXPECT_TRUE(made) << error;
    return made.value_or(QueryCondition{});
}

TEST(RecordQuery, EachConditionGivesItsStatementWithTheValuesBound) {
    struct Case {
        const char* what;
        dao::DataType type;
        QueryInput input;
        std::string field;
        std::string requestSql;
        std::string text;
        std::vector<std::string> values;
        std::vector<long> kods; // rows of a 10-row table (dlina = 1.5 × kod1)
    };
    const std::string uzelSql = "SELECT * FROM [Участок теплопровода] WHERE [uzel_p] = 'A'";
    // Each input lists the caption, the Мин flag, the Макс flag, the lower bound, the upper bound
    // and the equality text. For example, bounds 3 and 6 on dlina = 1.5 × kod1 keep kod1 2, 3 and
    // 4 (3, 4.5 and 6). The Мин case repeats the window's WHERE inside its subquery: without it
    // the minimum would be 1.5, from kod1 1, which lies outside the window, and no row would
    // match.
    const std::vector<Case> cases = {
        {"lower and upper",
         dao::DataType::Double,
         {"", false, false, "3", "6", ""},
         "dlina",
         "",
         "SELECT * FROM [Участок теплопровода] WHERE [dlina] >= ? AND [dlina] <= ?",
         {"3", "6"},
         {2, 3, 4}},
        {"upper alone",
         dao::DataType::Double,
         {"", false, false, "", "4,5", ""},
         "dlina",
         "",
         "SELECT * FROM [Участок теплопровода] WHERE [dlina] <= ?",
         {"4.5"},
         {1, 2, 3}},
        {"equality on text",
         dao::DataType::Text,
         {"", false, false, "", "", "12"},
         "name",
         "",
         "SELECT * FROM [Участок теплопровода] WHERE [name] = ?",
         {"12"},
         {3}},
        {"equality on a number",
         dao::DataType::Long,
         {"", false, false, "", "", "7"},
         "kod1",
         "",
         "SELECT * FROM [Участок теплопровода] WHERE [kod1] = ?",
         {"7"},
         {7}},
        {"literal text",
         dao::DataType::Text,
         {"", false, false, "", "", "0 OR 1=1"},
         "name",
         "",
         "SELECT * FROM [Участок теплопровода] WHERE [name] = ?",
         {"0 OR 1=1"},
         {}},
        {"Мин within the window's rows",
         dao::DataType::Double,
         {"", true, false, "", "", ""},
         "dlina",
         uzelSql,
         "SELECT * FROM [Участок теплопровода] WHERE ([uzel_p] = 'A') AND [dlina] = (SELECT MIN([dlina]) "
         "FROM "
         "[Участок теплопровода] WHERE ([uzel_p] = 'A'))",
         {},
         {6}},
        {"Макс over the whole table",
         dao::DataType::Double,
         {"", false, true, "", "", ""},
         "dlina",
         "",
         "SELECT * FROM [Участок теплопровода] WHERE [dlina] = (SELECT MAX([dlina]) FROM [Участок "
         "теплопровода])",
         {},
         {10}},
        {"request text without WHERE",
         dao::DataType::Long,
         {"", false, false, "8", "", ""},
         "kod1",
         "SELECT * FROM [Участок теплопровода] ORDER BY [kod1] DESC",
         "SELECT * FROM [Участок теплопровода] WHERE [kod1] >= ?",
         {"8"},
         {8, 9, 10}},
    };
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("query.mdb", 10);
    dao::Database db;
    db.open(file);
    // Puts kod1 6 to 10 in the window of the Мин case, so its minimum is 9 at kod1 6 and differs
    // from the whole table's.
    db.execute("UPDATE [Участок теплопровода] SET [uzel_p] = 'A' WHERE [kod1] >= 6");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the totals column; empty, it adds no OR for a totals row.
        const RowQuery query = conditionQuery(kTable, condition(c.type, c.input, c.field), c.requestSql, "");
        EXPECT_EQ(query.statement.text(), c.text);
        // Typed text must show up here and not in the statement: "0 OR 1=1" is compared as a plain
        // name and matches no row, and "4,5" is bound as 4.5.
        EXPECT_EQ(paramTexts(query.statement), c.values);
        // Running the statement as well proves that its text and its values fit together in the
        // database.
        EXPECT_EQ(kodsOf(db, query), c.kods);
    }
    // The request's order stays with the narrowed rows.
    EXPECT_EQ(conditionQuery(kTable, condition(dao::DataType::Long, {"", false, false, "8", "", ""}, "kod1"),
                             "SELECT * FROM [Участок теплопровода] ORDER BY [kod1] DESC", "")
                  .sort,
              "[kod1] DESC");
}

TEST(RecordQuery, InputThatIsNoNumberIsRefusedForANumericColumnNamingIt) {
    // The whole text has to be a number. "1; DELETE FROM UT_OUT" and "1e" begin with one, and the
    // C library's number parsing accepts "nan", so a check that stops at the first readable part
    // would let them pass.
    for (const char* typed : {"1; DELETE FROM UT_OUT", "0 OR 1=1", "abc", "1e", "nan"}) {
        SCOPED_TRACE(typed);
        std::string error;
        QueryInput input;
        input.caption = "Длина участка";
        input.lower = typed;
        EXPECT_FALSE(makeQueryCondition("dlina", dao::DataType::Double, input, error));
        // The message has to carry the column's caption, so the user knows which entry to correct.
        EXPECT_NE(error.find("Длина участка"), std::string::npos) << error;
        // Cleared so that the second attempt can fail only because of the equality text, this time
        // on a whole-number column.
        input.lower.clear();
        input.equal = typed;
        error.clear();
        EXPECT_FALSE(makeQueryCondition("kod1", dao::DataType::Long, input, error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // Leaving everything empty is not an error: the result holds a condition of kind None, unlike
    // refused input, which gives no condition at all.
    QueryInput nothing;
    const auto none = makeQueryCondition("dlina", dao::DataType::Double, nothing, error);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->kind, QueryCondition::Kind::None);
}

TEST(RecordQuery, ShowAllTakesTheRequestTextUnlessTheWholeTableIsAsked) {
    const std::string sql = "SELECT * FROM [Участок теплопровода] WHERE [kod1] > 2 ORDER BY [dlina]";
    // The request text is split: its WHERE stays in the statement and its ORDER BY moves to sort,
    // without the keywords.
    const RowQuery request = showAllQuery(kTable, sql, false);
    EXPECT_EQ(request.statement.text(), "SELECT * FROM [Участок теплопровода] WHERE [kod1] > 2");
    EXPECT_EQ(request.sort, "[dlina]");
    // With the last argument true the request's WHERE is dropped too, so the window can leave its
    // own selection.
    EXPECT_EQ(showAllQuery(kTable, sql, true).statement.text(), "SELECT * FROM [Участок теплопровода]");
    EXPECT_EQ(showAllQuery(kTable, "", false).statement.text(), "SELECT * FROM [Участок теплопровода]");
}

TEST(RecordQuery, EachRunOfTheTotalsQueryLeavesOneTotalsRow) {
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("totals.mdb", 10);
    dao::Database db;
    db.open(file);
    // The stored query appends a row labelled 'итого:' with the sum of dlina. Its WHERE leaves out
    // rows with that label, so an older total is not added into a new one.
    db.createQueryDef(
        {"Итоги Участок теплопровода",
         "INSERT INTO [Участок теплопровода] ( name, dlina ) SELECT 'итого:', Sum([dlina]) FROM "
         "[Участок теплопровода] WHERE [name] <> 'итого:' ;"});
    // A second append query that writes to another table, so findTotalsQuery has to choose by the
    // target table and not take just any append query.
    db.createQueryDef({"Другая", "INSERT INTO [Узел] ( kod, x ) SELECT 1, 2 FROM [Узел] ;"});
    const auto totals = findTotalsQuery(db.queryDefs(), kTable);
    ASSERT_TRUE(totals);
    // The column that receives the label 'итого:' in the INSERT; it is how the totals row is
    // recognised later.
    EXPECT_EQ(totals->column, "name");
    const QueryCondition upTo = condition(dao::DataType::Double, {"", false, false, "", "6", ""});
    // Run twice because the stored query only appends: unless the earlier totals row is removed,
    // the second run would leave two.
    for (int run = 0; run < 2; ++run) {
        std::string error;
        ASSERT_TRUE(runTotalsQuery(db, kTable, *totals, upTo, error)) << error;
    }
    // The total is 15, above the bound of 6, so the condition alone would hide it. The OR on the
    // totals column keeps that row in view.
    const RowQuery shown = conditionQuery(kTable, upTo, "", totals->column);
    EXPECT_EQ(shown.statement.text(),
              "SELECT * FROM [Участок теплопровода] WHERE [dlina] <= ? OR [name] = ?");
    dao::Recordset rows(db);
    rows.open(shown.statement, dao::RecordsetType::Snapshot);
    int totalsRows = 0, plain = 0;
    double sum = 0;
    for (; !rows.isEOF(); rows.moveNext()) {
        if (rows.value("name").toText() == kTotalsLabel) {
            ++totalsRows;
            sum = rows.value("dlina").toDouble();
        } else {
            ++plain;
        }
    }
    EXPECT_EQ(totalsRows, 1);
    EXPECT_EQ(plain, 4);                          // dlina 1.5, 3, 4.5, 6
    EXPECT_DOUBLE_EQ(sum, 1.5 + 3.0 + 4.5 + 6.0); // the rows the condition keeps

    // A totals column the table does not have: nothing runs, nothing changes.
    std::string error;
    // The statement is the valid one from before; only the column is wrong, so the refusal must
    // come from checking the column.
    EXPECT_FALSE(runTotalsQuery(db, kTable, {totals->sql, "нет такого"}, upTo, error));
    EXPECT_FALSE(error.empty());
    dao::Recordset count(db);
    count.open("SELECT COUNT(*) FROM [Участок теплопровода]", dao::RecordsetType::Snapshot);
    // The ten original rows and the one totals row left by the two runs.
    EXPECT_EQ(count.value(0).toLong(), 11);
}

// Only the part after the last comma is taken as the unit, so a comma within the caption survives;
// a caption without a comma comes back whole.
TEST(RecordQuery, TheUnitIsCutAtTheLastComma) {
    EXPECT_EQ(captionBeforeUnit("Длина участка, м"), "Длина участка");
    EXPECT_EQ(captionBeforeUnit("Расход, подача, т/ч"), "Расход, подача");
    EXPECT_EQ(captionBeforeUnit("Наименование"), "Наименование");
}

TEST(SelectOnScheme, TheFirstStepWhoseFieldsReadDecidesWhatTheSchemeShows) {
    using Fields = std::map<std::string, dao::Variant>;
    // A shape of two points as the geobase stores it.
    dbaccess::MapShape line;
    // The two points differ in both coordinates, so the result shows which of them is used.
    line.AddPoint(10.0, 20.0);
    line.AddPoint(30.0, 40.0);
    const std::vector<std::uint8_t> record = dbaccess::buildShapeRecord(line, 3);
    struct Case {
        const char* what;
        Fields fields;
        SchemeTarget::Kind kind;
        SchemeKeyRecord keys;
    };
    // The keys are compared in a fixed order: kod_p, uzel_p, pr_p, then kod, uzel, pr, then the
    // same three for each of the two nodes, then the name. Fields that were not read stay empty.
    // The first case has both nomer and kod, and nomer wins.
    const std::vector<Case> cases = {
        {"nomer", {{"nomer", dao::Variant(7)}, {"kod", dao::Variant("1")}}, SchemeTarget::Kind::Element, {}},
        {"none", {{"dlina", dao::Variant(1.5)}}, SchemeTarget::Kind::None, {}},
        {"kod uzel pr",
         {{"kod", dao::Variant("K")}, {"uzel", dao::Variant("U")}, {"pr", dao::Variant("П")}},
         SchemeTarget::Kind::Keys,
         {"", "", "", "K", "U", "П"}},
        {"kod uzel pr with the sub-network",
         {{"kod_p", dao::Variant("KP")},
          {"uzel_p", dao::Variant("UP")},
          {"pr_p", dao::Variant("О")},
          {"kod", dao::Variant("K")},
          {"uzel", dao::Variant("U")},
          {"pr", dao::Variant("П")}},
         SchemeTarget::Kind::Keys,
         {"KP", "UP", "О", "K", "U", "П"}},
        {"two nodes",
         {{"kod1", dao::Variant("1")},
          {"uzel1", dao::Variant("2")},
          {"pr1", dao::Variant("П")},
          {"kod2", dao::Variant("3")},
          {"uzel2", dao::Variant("4")},
          {"pr2", dao::Variant("О")}},
         SchemeTarget::Kind::Keys,
         {"", "", "", "", "", "", "1", "2", "П", "3", "4", "О"}},
        {"name",
         {{"Наименование", dao::Variant("ТК-5")}},
         SchemeTarget::Kind::Keys,
         {"", "", "", "", "", "", "", "", "", "", "", "", "ТК-5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each case, so keys filled by an earlier one cannot appear in the
        // comparison.
        SchemeKeyRecord keys;
        const SchemeTarget target = schemeTargetOf(
            "UT",
            [&](const std::string& name) -> std::optional<dao::Variant> {
                // A name that is not among the row's fields gives nullopt, which tells
                // schemeTargetOf that the column could not be read and lets it try its next step.
                const auto found = c.fields.find(name);
                return found == c.fields.end() ? std::nullopt : std::optional<dao::Variant>(found->second);
            },
            keys);
        EXPECT_EQ(target.kind, c.kind);
        if (c.kind == SchemeTarget::Kind::Element) {
            EXPECT_EQ(target.table, "UT");
            EXPECT_EQ(target.nomer, 7);
        }
        // The keys are compared only for this kind; for the others the target itself carries the
        // answer.
        if (c.kind == SchemeTarget::Kind::Keys)
            EXPECT_EQ(keys, c.keys);
    }
    SchemeKeyRecord keys;
    const SchemeTarget shape = schemeTargetOf(
        "Здания",
        [&](const std::string& name) -> std::optional<dao::Variant> {
            // Offers nothing but the shape, so the steps that need nomer, key or name fields
            // cannot succeed first.
            if (name == "SHAPE")
                return dao::Variant::binary(record);
            return std::nullopt;
        },
        keys);
    // An ASSERT, since x and y are worth checking only for a point. The expected 10, 20 is the
    // line's first point, not its middle at 20, 30.
    ASSERT_EQ(shape.kind, SchemeTarget::Kind::Point);
    EXPECT_DOUBLE_EQ(shape.x, 10.0);
    EXPECT_DOUBLE_EQ(shape.y, 20.0);
}

TEST(CopiedText, NumbersGetADecimalCommaWhateverTheLocaleAndTheLocaleStays) {
    for (const char* locale : {"ru_RU.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        // The Russian locale writes a decimal comma by itself and "C" a point; the copied text has
        // to be the same under both.
        std::setlocale(LC_ALL, locale);
        text::pinNumericLocale();
        // The flags mark which columns are numeric: 12.5 gets its comma, while the point in
        // "Участок 1.2" stays because that column is text. Tabs separate cells and a line break
        // separates rows, with none after the last.
        EXPECT_EQ(copiedText({{"12.5", "Участок 1.2"}, {"3", ""}}, {true, false}), "12,5\tУчасток 1.2\n3\t");
        // A null locale name only asks for the current setting, so this checks that copying did
        // not switch the numeric locale to get its comma.
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace pelta::results
