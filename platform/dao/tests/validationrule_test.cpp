// Validation rules of fields: the Jet rule as an SQL check, refused rules,
// writes that break a rule (3317) and the rule read back from the table.
#include "platform/dao/rowinserter.h"
#include "platform/dao/tabledef.h"
#include "platform/dao/tests/testdb.h"
#include "platform/dao/validationrule.h"

using namespace pelta::dao;
using namespace pelta::dao::test;

// The SQL is compared as exact text, so spacing and parentheses count. The last case adds no
// parentheses around the And pair: the output relies on SQL binding AND tighter than OR, as the
// parser does.
TEST(ValidationRuleSql, RulesUnderstood) {
    const struct {
        const char* rule;
        const char* sql;
    } cases[] = {
        {">=0 And <=100", "(\"p\">=0) AND (\"p\"<=100)"},
        {">=0 AND <=100", "(\"p\">=0) AND (\"p\"<=100)"},
        {"<>0", "(\"p\"<>0)"},
        {"> -1.5E3", "(\"p\">-1.5E3)"},
        {"<.5", "(\"p\"<0.5)"},
        {"=+2", "(\"p\"=2)"},
        {"5", "(\"p\"=5)"},
        {"Between 0 And 255", "(\"p\" BETWEEN 0 AND 255)"},
        {"between -1 and 1 or Is Null", "(\"p\" BETWEEN -1 AND 1) OR (\"p\" IS NULL)"},
        {"Is Not Null", "(\"p\" IS NOT NULL)"},
        {"Not (<0 Or >10)", "NOT ((\"p\"<0) OR (\"p\">10))"},
        {"\"П\" Or \"О\"", "(\"p\"='П') OR (\"p\"='О')"},
        {"<>'it''s' And <>\"say \"\"x\"\"\"", "(\"p\"<>'it''s') AND (\"p\"<>'say \"x\"')"},
        {"<0 Or >1 And <2", "(\"p\"<0) OR (\"p\">1) AND (\"p\"<2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validationRuleSql(c.rule, "\"p\""), c.sql) << c.rule;
}

// errorOf gives 0 for a rule that is accepted, so letting one through fails the comparison. The
// cases stop at different stages: ">=[other]" has a character the tokenizer does not know,
// "Between 1 Or 2" breaks inside a condition, and ">=0 >=1" leaves tokens over after a complete
// one.
TEST(ValidationRuleSql, OtherRulesAreRefused) {
    for (const char* rule : {"",
                             "   ",
                             ">=",
                             ">=0 And",
                             "Like \"A*\"",
                             "In (1, 2)",
                             ">=[other]",
                             ">=Date()",
                             ">=#1/1/2000#",
                             "(>0",
                             ">0)",
                             ">0; DROP TABLE x",
                             "Between 1 Or 2",
                             "Is 5",
                             ">1e",
                             ">1x",
                             "\"open",
                             ">=0 And <=100 --",
                             "Not",
                             ">=0 >=1"})
        EXPECT_EQ(errorOf([&] { validationRuleSql(rule, "\"p\""); }), jet::kSyntaxError) << rule;
}

namespace {

// Has one numeric rule, one text rule with quotes inside it, and n without a rule for comparison.
TableDef ruledTable() {
    TableDef t("Доли");
    t.addField(FieldDef::counter("nomer"));
    t.addField("pct", DataType::Double).validationRule = ">=0 And <=100";
    t.addField(FieldDef::text("pr", 1)).validationRule = "\"П\" Or \"О\"";
    t.addField("n", DataType::Long);
    t.addIndex(IndexDef::primaryKey("nomer"));
    return t;
}

// Flattens a row to "pct|pr|n" so that a whole row can be compared at once; "none" means no row
// has that number.
std::string row(Database& db, long nomer) {
    Recordset rs(db);
    rs.open("SELECT pct, pr, n FROM [Доли] WHERE nomer = " + std::to_string(nomer));
    return rs.isEOF() ? "none"
                      : rs.value(0).toText() + "|" + rs.value(1).toText() + "|" + rs.value(2).toText();
}

} // namespace

// Adds the ruled table and one valid row, which the counter numbers 1. The base SetUp has to run
// first because it opens db.
class ValidationRuleTable : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        db.createTable(ruledTable());
        db.execute("INSERT INTO [Доли] (pct, pr, n) VALUES (50, 'П', 1)");
    }
};

// The rule must come back character for character. The rule of pr matters most here, since its own
// double quotes have to survive being part of a quoted constraint name.
TEST_F(ValidationRuleTable, RuleReadsBackWithTheField) {
    const TableDef back = db.tableDef("Доли");
    EXPECT_EQ(back.field("pct")->validationRule, ">=0 And <=100");
    EXPECT_EQ(back.field("pr")->validationRule, "\"П\" Or \"О\"");
    EXPECT_EQ(back.field("n")->validationRule, "");
    // A recordset on the table gives the rule with the field.
    Recordset rs(db);
    rs.open("SELECT pct FROM [Доли]");
    EXPECT_EQ(rs.field(0).validationRule, ">=0 And <=100");
}

TEST_F(ValidationRuleTable, BrokenRuleIsRefusedWith3317AndTheRowStays) {
    const std::string before = row(db, 1);
    // SQL text, a recordset edit, an insert of the layer: each keeps what is stored.
    try {
        db.execute("UPDATE [Доли] SET pct = 100.5 WHERE nomer = 1");
        FAIL() << "no error";
    } catch (const DaoException& e) {
        EXPECT_EQ(e.errorCode(), jet::kValidationRule);
        // The message has to carry both the rule and the field, so that the user can tell which
        // condition failed.
        EXPECT_NE(e.description().find(">=0 And <=100"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("pct"), std::string::npos) << e.description();
    }
    // The recordset lives inside the lambda, so it is destroyed with its unfinished edit before
    // the row is read again.
    EXPECT_EQ(errorOf([&] {
                  Recordset rs(db);
                  rs.open("SELECT * FROM [Доли] WHERE nomer = 1");
                  rs.edit();
                  rs.setValue("pr", Variant(std::string("X")));
                  rs.update();
              }),
              jet::kValidationRule);
    EXPECT_EQ(row(db, 1), before);
    EXPECT_EQ(errorOf([&] {
                  RowInserter in(db, "Доли", {"pct", "pr"}, 4);
                  EXPECT_FALSE(in.checksValues());
                  // Lies just below the lower bound, while the text in the other column is valid,
                  // so pct alone causes the refusal.
                  in.setDouble(0, -0.001);
                  in.setText(1, "П");
                  // Both calls sit inside the lambda, so the error may come from either of them.
                  in.insert();
                  in.flush();
              }),
              jet::kValidationRule);
    // Number 2 is the one the refused row would have taken after row 1.
    EXPECT_EQ(row(db, 2), "none");
    // Values inside the rule, Null and the bounds themselves pass.
    db.execute("UPDATE [Доли] SET pct = 100, pr = 'о' WHERE nomer = 1");
    // A comparison with Null yields Null, and an SQL CHECK fails only on a false result, so both
    // columns pass.
    db.execute("INSERT INTO [Доли] (pct, pr) VALUES (NULL, NULL)");
    // The lower-case letter passes a rule written with the capital and is stored as given: the
    // check ignores case but does not change the value.
    EXPECT_EQ(row(db, 1), "100|о|1");
}

// A rule that cannot be translated must stop the whole operation, leaving neither a table nor a
// column behind.
TEST_F(ValidationRuleTable, UnsupportedRuleMakesNoTable) {
    TableDef t("Плохо");
    t.addField("x", DataType::Double).validationRule = ">=[y]";
    EXPECT_EQ(errorOf([&] { db.createTable(t); }), jet::kSyntaxError);
    EXPECT_EQ(errorOf([&] { db.tableDef("Плохо"); }), jet::kTableNotFound);
    FieldDef f = FieldDef::of("bad", DataType::Long);
    // Splits into a valid word and number, so it is refused by the parser and not by the
    // tokenizer: a condition cannot start with this word.
    f.validationRule = "Like 1";
    EXPECT_EQ(errorOf([&] { db.appendField("Доли", f); }), jet::kSyntaxError);
    EXPECT_EQ(db.tableDef("Доли").field("bad"), nullptr);
}
