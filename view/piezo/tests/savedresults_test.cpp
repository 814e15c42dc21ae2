/*
 * Checks how named copies of the US_OUT result table are saved, listed, read back and deleted, and
 * how named node lists are kept in the Направления table. The functions run against a database
 * filled by fillPiezoScheme. Some are called on the database itself and report through a `why`
 * string; others go through a model wired to that database and to a recording prompter, where a
 * failure shows up as a message. The direction tests reuse the same wiring and add a reader for
 * their own table.
 */
#include <gtest/gtest.h>

#include "model/savedresults.h"
#include "model/schememodel.h"
#include "view/piezo/savedheads.h"
#include "view/piezo/tests/piezoscheme.h"

namespace pelta::piezo {
namespace {

using Variant = dao::Variant;

class SavedResultsTest : public ::testing::Test {
protected:
    // The scheme is filled before the model gets the cursor. The model holds plain pointers to `f`
    // and `prompter`, so both must outlive it.
    void SetUp() override {
        testing::fillPiezoScheme(f);
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
    }
    // Joins four columns by row index into strings such as "1|ТК|П|51". It relies on the separate
    // column reads returning the rows in the same order.
    std::vector<std::string> rowsOf(const std::string& table) {
        std::vector<std::string> out;
        const auto kod = f.column(table, "kod");
        const auto uzel = f.column(table, "uzel");
        const auto pr = f.column(table, "pr");
        const auto pih = f.column(table, "pih");
        for (std::size_t i = 0; i < kod.size(); ++i)
            out.push_back(kod[i] + "|" + uzel[i] + "|" + pr[i] + "|" + pih[i]);
        return out;
    }
    // Declared before `model` so that they are destroyed after it, since the model points into
    // both.
    model::testing::SchemeFixture f;
    model::testing::RecordingPrompter prompter;
    model::CSchemeModel model;
};

TEST_F(SavedResultsTest, SaveCopiesUsOutRowForRowAndReplaces) {
    std::string why;
    ASSERT_TRUE(model::saveResultTables(f.db(), "зима", &why)) << why;
    EXPECT_EQ(rowsOf("US_OUT_зима"), rowsOf("US_OUT"));
    // rowsOf leaves `nomer` out, so it is compared separately.
    EXPECT_EQ(f.column("US_OUT_зима", "nomer"), f.column("US_OUT", "nomer"));
    // The fixed count keeps the comparisons above from passing on two empty lists.
    EXPECT_EQ(rowsOf("US_OUT").size(), 15u);
    // Saving again under the name replaces the whole table.
    testing::writeHeads(f, 5.0);
    // Takes out the two rows of Y, 15 - 2 = 13. A save that appended, or that only updated
    // matching rows, would leave more than 13 in the copy.
    f.exec("DELETE FROM [US_OUT] WHERE [uzel] = 'Y'");
    ASSERT_TRUE(model::SaveResultsAs(model, "зима")) << model.lastError;
    EXPECT_EQ(rowsOf("US_OUT_зима"), rowsOf("US_OUT"));
    EXPECT_EQ(rowsOf("US_OUT_зима").size(), 13u);
    // The empty name saves "US_OUT_"; a run that wrote no rows gives an empty copy.
    f.exec("DELETE FROM [US_OUT]");
    ASSERT_TRUE(model::SaveResultsAs(model, ""));
    ASSERT_TRUE(f.db().tableExists("US_OUT_"));
    EXPECT_TRUE(rowsOf("US_OUT_").empty());
    // An empty copy must still have the table's structure: field names and their order are
    // compared, field types are not.
    std::vector<std::string> columns;
    for (const auto& field : f.db().tableDef("US_OUT_").fields)
        columns.push_back(field.name);
    std::vector<std::string> expected;
    for (const auto& field : f.db().tableDef("US_OUT").fields)
        expected.push_back(field.name);
    EXPECT_EQ(columns, expected);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SavedResultsTest, ReadOnlyDatabaseReportsAndLeavesNoTable) {
    dao::Database readOnly;
    // A second, read-only connection to the file that `f` holds open for writing.
    readOnly.open(f.path(), false, true, "");
    std::string why;
    EXPECT_FALSE(model::saveResultTables(readOnly, "лето", &why));
    EXPECT_FALSE(why.empty());
    // Looked up through both connections, so a table left behind would show in either of them.
    EXPECT_FALSE(readOnly.tableExists("US_OUT_лето"));
    EXPECT_FALSE(f.db().tableExists("US_OUT_лето"));
}

TEST_F(SavedResultsTest, ListingByExactPrefixAndDeleting) {
    // The fixture already has US_OUT itself, which must not be listed as a saved result.
    EXPECT_TRUE(model::listSavedResults(f.db()).empty());
    ASSERT_TRUE(model::saveResultTables(f.db(), "", nullptr));
    ASSERT_TRUE(model::saveResultTables(f.db(), "a", nullptr));
    // Shares "US_OUT" but lacks the underscore after it, so it must stay out of the list.
    f.addTable("US_OUTX1", {{"pih", "DOUBLE"}});
    std::vector<std::string> names = model::listSavedResults(f.db());
    // Sorted because the test does not depend on the order of the listing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"", "a"}));
    ASSERT_TRUE(model::deleteSavedResult(f.db(), "a"));
    EXPECT_EQ(model::listSavedResults(f.db()), std::vector<std::string>{""});
    std::string why;
    // Deleting an unknown name is a failure, and the message has to contain that name.
    EXPECT_FALSE(model::deleteSavedResult(f.db(), "нет", &why));
    EXPECT_NE(why.find("нет"), std::string::npos);
}

TEST_F(SavedResultsTest, SavedHeadsByColumnNameWhateverTheOrder) {
    // A saved table whose columns come in another order: pih is no longer column 5.
    f.addTable("US_OUT_other", {{"pih", "DOUBLE"},
                                {"uzel_p", "TEXT(26)"},
                                {"pr", "TEXT(1)"},
                                {"kod_p", "TEXT(6)"},
                                {"uzel", "TEXT(26)"},
                                {"kod", "TEXT(6)"}});
    for (const auto& row : std::vector<std::tuple<const char*, const char*, double, const char*>>{
             {"ТК", "П", 51, ""}, {"ТК", "О", 24, ""}, {"У1", " ", 57, ""}, {"У1", "П", 99, "У4"}})
        f.exec("INSERT INTO [US_OUT_other] ([kod], [uzel], [pr], [pih], [uzel_p]) VALUES ('1', ?, ?, ?, ?)",
               {Variant(std::get<0>(row)), Variant(std::get<1>(row)), Variant(std::get<2>(row)),
                Variant(std::get<3>(row))});
    const auto heads = readSavedHeads(f.db(), "US_OUT_other");
    ASSERT_TRUE(heads);
    PiezoProfile p;
    // All three keys are made with "П", yet ТК is expected to get its return head from the "О"
    // row: the kind in the point's key does not limit which rows are used.
    for (const char* uzel : {"У1", "ТК", "У4"}) {
        ProfilePoint q;
        q.key = model::makeNodeKey("1", uzel, "П");
        p.points.push_back(q);
    }
    applySavedHeads(p, *heads);
    // A blank row gives both heads; the row of an inner scheme (uzel_p set) is left out.
    EXPECT_DOUBLE_EQ(p.points[0].savedSupplyHead, 57);
    EXPECT_DOUBLE_EQ(p.points[0].savedReturnHead, 57);
    EXPECT_DOUBLE_EQ(p.points[1].savedSupplyHead, 51);
    EXPECT_DOUBLE_EQ(p.points[1].savedReturnHead, 24);
    // The second heads of ТК come from the same two saved rows, 51 and 24.
    EXPECT_DOUBLE_EQ(p.points[1].secondSupplyHeadIn, 51);
    EXPECT_DOUBLE_EQ(p.points[1].secondReturnHeadIn, 24);
    // У4 occurs only in uzel_p, not as a node of its own, so its head stays 0.
    EXPECT_DOUBLE_EQ(p.points[2].savedSupplyHead, 0);
    // A table that does not open gives nothing.
    EXPECT_FALSE(readSavedHeads(f.db(), "US_OUT_нет"));
}

class DirectionTest : public SavedResultsTest {
protected:
    // Returns the rows of one direction as "uzel|pr" in the order they are read; a null kind
    // appears as "<null>". The name is passed as a parameter, so quotes in it do no harm to the
    // query.
    std::vector<std::string> direction(const std::string& name) {
        std::vector<std::string> out;
        const auto uzel = f.column("Направления", "uzel", "[name] = ?", {Variant(name)});
        const auto pr = f.column("Направления", "pr", "[name] = ?", {Variant(name)});
        for (std::size_t i = 0; i < uzel.size(); ++i)
            out.push_back(uzel[i] + "|" + pr[i]);
        return out;
    }
};

TEST_F(DirectionTest, SaveReplaceAndFindAgain) {
    const std::vector<model::NodeKey> nodes = {
        model::makeNodeKey("1", "ИСТ", " "), model::makeNodeKey("1", "ТК", "П"),
        model::makeNodeKey("1", "Х", U'X'), model::makeNodeKey("1", "У4", "О")};
    EXPECT_EQ(model::directionExists(f.db(), "Север"), false);
    ASSERT_TRUE(model::SaveDirection(model, "Север", nodes)) << model.lastError;
    EXPECT_EQ(model::directionExists(f.db(), "Север"), true);
    // The kind is written for blank, "П" and "О" only.
    EXPECT_EQ(direction("Север"), (std::vector<std::string>{"ИСТ| ", "ТК|П", "Х|<null>", "У4|О"}));
    // Replacing: all old rows go, the new ones follow the list.
    ASSERT_TRUE(model::SaveDirection(model, "Север", {nodes[3], nodes[0]}));
    EXPECT_EQ(direction("Север"), (std::vector<std::string>{"У4|О", "ИСТ| "}));
    // A name holding a quote is a value, stored and found again.
    const std::string quoted = "O'Brien']; DROP TABLE [Направления]; --";
    ASSERT_TRUE(model::SaveDirection(model, quoted, {nodes[1]}));
    EXPECT_EQ(model::directionExists(f.db(), quoted), true);
    EXPECT_EQ(direction(quoted), std::vector<std::string>{"ТК|П"});
    // The two rows of the other direction are still there, so the quoted name was not run as SQL.
    EXPECT_EQ(direction("Север").size(), 2u);
}

TEST_F(DirectionTest, FailureAfterTheDeleteKeepsTheOldRows) {
    const std::vector<model::NodeKey> nodes = {model::makeNodeKey("1", "ИСТ", " "),
                                               model::makeNodeKey("1", "У1", " ")};
    ASSERT_TRUE(model::SaveDirection(model, "Юг", nodes));
    // The second row's code is longer than its column: refused after the DELETE and one row.
    const model::NodeKey tooLong{"123456", "ПЛОХОЙ", model::kCommonPipe};
    EXPECT_FALSE(model::SaveDirection(model, "Юг", {nodes[1], tooLong}));
    // Both old rows are back, and У1 appears once, so the delete and the first insert were undone
    // together.
    EXPECT_EQ(direction("Юг"), (std::vector<std::string>{"ИСТ| ", "У1| "}));
    // The successful save before it gave no message; the failed one gives exactly one, naming the
    // direction.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("Юг"), std::string::npos);
}

} // namespace
} // namespace pelta::piezo
