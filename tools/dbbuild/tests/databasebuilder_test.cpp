/*
 * Builds databases with buildDatabase from schema text and row text, then reads them back through
 * the dao layer to see what arrived. Most tests go the same way: a temporary folder, a
 * BuildRequest made of parsed schema and rows, the build, and a Recordset or table definition
 * opened on the result. The failing builds run over a good database, so that its survival can be
 * checked. The help tests stop short of a build and compare the generated help rows with the help
 * schema made from the same source.
 */
#include "tools/dbbuild/databasebuilder.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace pelta;
using namespace pelta::dbbuild;

namespace {

// Owns a fresh directory for one scope. Declare it before any Database on a file inside it: locals
// are destroyed in reverse order, so the database closes before the directory is deleted.
class Folder {
public:
    Folder() {
        // mkdtemp replaces the six X's in place, so it needs the writable buffer of t; its result
        // points into t and is copied to path before t goes away.
        std::string t = (std::filesystem::temp_directory_path() / "pelta-dbbuild-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Folder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// The tests lean on this order and on these constraints: h is column 3 counted from 0, kod must be
// given by the rows, nomer is numbered by the database, podp falls back to "+".
const char* const schemaText = R"(TABLE "Узел"
  nomer   COUNTER
  kod     TEXT(5)   NOT NULL
  uzel    TEXT(25)
  h       DOUBLE    RULE ">=0"
  n       SHORT
  d       DATETIME
  on      BIT
  podp    TEXT(1)   DEFAULT "+"
  PRIMARY KEY PrimaryKey (nomer)
END
)";

BuildRequest request(const std::string& out, const std::string& rows) {
    BuildRequest r;
    r.outputPath = out;
    r.schema = parseSchema(schemaText, "s");
    r.rows.push_back(parseRows("# table: Узел\n# source: test\n" + rows, "rows.csv"));
    return r;
}

} // namespace

TEST(DatabaseBuilder, WritesTablesAndTypedRows) {
    Folder f;
    std::string out = f.path + "/a.mdb";
    // The second row repeats kod 1, which is allowed because the key is nomer, and leaves h, n and
    // d empty without quotes, which stands for Null. The comma inside the quoted name must not
    // split the field.
    buildDatabase(
        request(out, "kod,uzel,h,n,d,on\n1,Камера 1,12.5,-3,2025-01-31,-1\n1,\"Узел, второй\",,,,0\n"));
    dao::Database db;
    db.open(out, dao::OpenOptions{false, true, ""});
    dao::Recordset rs(db);
    // The order is fixed by the counter, so the first record is the first source row.
    rs.open("SELECT * FROM [Узел] ORDER BY [nomer]", dao::RecordsetType::Snapshot);
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.value("nomer").toLong(), 1);
    EXPECT_EQ(rs.value("uzel").toText(), "Камера 1");
    EXPECT_DOUBLE_EQ(rs.value("h").toDouble(), 12.5);
    EXPECT_EQ(rs.value("n").toLong(), -3);
    // The first ten characters hold the date; whatever time text follows is left open.
    EXPECT_EQ(rs.value("d").toText().substr(0, 10), "2025-01-31");
    EXPECT_EQ(rs.value("on").toLong(), -1); // Jet True
    // podp is not in the header, so the value has to come from the column's default.
    EXPECT_EQ(rs.value("podp").toText(), "+");
    rs.moveNext();
    EXPECT_EQ(rs.value("nomer").toLong(), 2);
    EXPECT_EQ(rs.value("uzel").toText(), "Узел, второй");
    EXPECT_TRUE(rs.value("h").isNullish());
    EXPECT_EQ(rs.value("on").toLong(), 0);
}

// A bad source row stops the build with its file and line, and the database
// already in place stays as it was.
TEST(DatabaseBuilder, BadRowsStopTheBuildAndLeaveTheOldDatabase) {
    struct Case {
        const char* rows;
        // The start of the expected message; text after it may differ.
        const char* message;
    };
    const Case cases[] = {
        {"kod,uzel\n123456,x\n",
         "rows.csv:4: column kod (TEXT(5)): text longer than 5 characters: \"123456\""},
        {"kod,h\n1,1,5\n", "rows.csv:4: row has 3 fields, header 2"},
        {"kod,h\n1,abc\n", "rows.csv:4: column h (DOUBLE): not a number: \"abc\""},
        {"kod,n\n1,40000\n", "rows.csv:4: column n (SHORT): out of range: \"40000\""},
        {"kod,d\n1,31.01.2025\n",
         "rows.csv:4: column d (DATETIME): not a date (YYYY-MM-DD[ HH:MM:SS]): \"31.01.2025\""},
        {"kod,on\n1,maybe\n", "rows.csv:4: column on (BIT): not a yes/no value: \"maybe\""},
        {"kod,nothing\n1,2\n", "rows.csv: column nothing is not in table \"Узел\""},
        {"uzel\nx\n", "rows.csv: required column kod is missing"},
        {"kod,uzel\n,x\n", "rows.csv:4: required column kod is empty"},
        {"kod,nomer\n1,5\n2,5\n", "rows.csv:5: "},
        {"kod,h\n1,2\n1,-0.5\n",
         "rows.csv:5: Одно или несколько значений нарушают условие на значение '>=0'"},
    };
    for (const auto& c : cases) {
        Folder f;
        std::string out = f.path + "/a.mdb";
        // A good database with one row stands at the output path first, so that the failing build
        // has something to spoil.
        buildDatabase(request(out, "kod\n1\n"));
        auto before = std::filesystem::file_size(out);
        try {
            buildDatabase(request(out, c.rows));
            // ADD_FAILURE records the failure without throwing, so the checks after the catch
            // still run for this case.
            ADD_FAILURE() << "built: " << c.rows;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message) << e.what();
        }
        EXPECT_EQ(std::filesystem::file_size(out), before) << c.rows;
        // The build's working file beside the output must be gone after a failure too.
        EXPECT_FALSE(std::filesystem::exists(out + ".building")) << c.rows;
        dao::Database db;
        db.open(out, dao::OpenOptions{false, true, ""});
        dao::Recordset rs(db);
        // Equal size alone could hide a replaced file; opening it and finding the single row of
        // the first build settles it.
        rs.open("Узел", dao::RecordsetType::Snapshot);
        EXPECT_EQ(rs.recordCount(), 1) << c.rows;
    }
}

TEST(DatabaseBuilder, RulesReachTheTablesAndBadRulesStopTheBuild) {
    Folder f;
    std::string out = f.path + "/a.mdb";
    buildDatabase(request(out, "kod\n1\n"));
    {
        // The inner scope closes this database before the next build aims at the same path.
        dao::Database db;
        db.open(out, dao::OpenOptions{false, true, ""});
        EXPECT_EQ(db.tableDef("Узел").field("h")->validationRule, ">=0");
        EXPECT_EQ(db.tableDef("Узел").field("n")->validationRule, "");
    }
    const auto before = std::filesystem::file_size(out);
    BuildRequest r = request(out, "kod\n2\n");
    // The rule parses as plain quoted text, since this call stands outside the try; the refusal
    // has to come from buildDatabase.
    r.schema = parseSchema("TABLE \"Узел\"\n  kod TEXT(5)\n  x DOUBLE RULE \"Like 1\"\nEND\n", "s");
    try {
        buildDatabase(r);
        ADD_FAILURE() << "built";
    } catch (const std::exception& e) {
        // Table, rule and field are looked for separately, so the wording around them is free.
        const std::string what = e.what();
        EXPECT_NE(what.find("Узел"), std::string::npos) << what;
        EXPECT_NE(what.find("'Like 1'"), std::string::npos) << what;
        EXPECT_NE(what.find("'x'"), std::string::npos) << what;
    }
    EXPECT_EQ(std::filesystem::file_size(out), before);
    EXPECT_FALSE(std::filesystem::exists(out + ".building"));
}

TEST(DatabaseBuilder, HashesMarkedColumnsAndGatesTheFile) {
    Folder f;
    BuildRequest r;
    r.outputPath = f.path + "/p.mdb";
    r.schema = parseSchema("TABLE \"Password\"\n  user TEXT(50)\n  password TEXT(255)\nEND\n", "s");
    r.rows.push_back(parseRows("# table: Password\n# source: test\nuser,password\nadmin,secret\n", "p.csv"));
    // A column is named by its table and its own name joined with a newline, the same form as the
    // caption keys below.
    r.hashedColumns = {"Password\npassword"};
    r.password = "gate";
    buildDatabase(r);
    dao::Database db;
    db.open(r.outputPath, dao::OpenOptions{false, true, "gate"});
    EXPECT_TRUE(db.hasPassword());
    dao::Recordset rs(db);
    rs.open("Password", dao::RecordsetType::Snapshot);
    std::string stored = rs.value("password").toText();
    // rfind with position 0 matches at the very start or not at all, so 0 means the stored text
    // begins with the hash scheme's name.
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
    EXPECT_EQ(stored.find("secret"), std::string::npos);
}

TEST(DatabaseBuilder, HelpRowsFollowTheFieldsAndTheirCaptions) {
    SchemaSource data = parseSchema(schemaText, "s");
    HelpCaptions captions;
    // The fields are caption, help, unit and quantity, in the order of the caption files' columns.
    captions["Узел\nh"] = FieldHelp{"Напор", "Напор, м", "м", "Напор"};
    auto rows = helpRowsOf(data, captions);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].table, "Help_Узел");
    ASSERT_EQ(rows[0].rows.size(), data.tables[0].columns.size());
    // One help row stands for each data column in schema order, so row 3 is h and row 1 is kod.
    const auto& h = rows[0].rows[3];
    EXPECT_EQ(*h[0], "h");
    EXPECT_EQ(*h[1], "Напор");
    EXPECT_EQ(*h[7], "м");
    ASSERT_TRUE(h[4].has_value());
    // The long help is put together from the caption data and closes with the field and table
    // names; without a caption the cell stays Null, as for kod below.
    EXPECT_EQ(*h[4], "Напор.\nЕдиница измерения: м (Напор).\nПоле h таблицы \"Узел\".");
    EXPECT_EQ(*rows[0].rows[1][1], "kod");        // no caption: the field name
    EXPECT_FALSE(rows[0].rows[1][4].has_value()); // and no long help
    // Rows and schema are generated separately from the same data and must fit each other; an
    // exception here fails the test.
    checkRows(helpSchemaOf(data), rows);
}

// Several schemas make one help database; a caption file may mark a caption
// as derived, and anything else in that column is refused.
TEST(DatabaseBuilder, HelpOfSeveralSchemasAndTheirCaptionFiles) {
    Folder f;
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is handed back.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(f.path + "/" + name, std::ios::binary) << text;
        return f.path + "/" + name;
    };
    const std::string a = write("a.schema", "TABLE \"A\"\n  x DOUBLE\nEND\n");
    const std::string b = write("b.schema", "TABLE \"B_OUT\"\n  y DOUBLE\n  z LONG\nEND\n");
    // Differs from table A just in letter case, which counts as the same table across files.
    const std::string same = write("c.schema", "TABLE \"a\"\n  q DOUBLE\nEND\n");
    const std::string ca =
        write("a.csv", "# table: help\n# source: test\ntable,field,caption,help,unit,quantity\n"
                       "A,x,Икс,\"Икс, м\",м,Длина\n");
    const std::string cb =
        write("b.csv", "# table: help\n# source: test\ntable,field,caption,help,unit,quantity,basis\n"
                       "B_OUT,y,Игрек,Игрек,,,\nB_OUT,z,Резерв,Резерв,,,derived\n");
    const std::string bad =
        write("bad.csv", "# table: help\n# source: test\n"
                         "table,field,caption,help,unit,quantity,basis\nB_OUT,y,Игрек,Игрек,,,maybe\n");
    const std::string twice =
        write("twice.csv", "# table: help\n# source: test\ntable,field,caption,help,unit,quantity\n"
                           "A,x,Другой,Другой,,\n");
    SchemaSource data = readSchemaFiles({a, b});
    ASSERT_EQ(data.tables.size(), 2u);
    HelpCaptions captions = readHelpCaptions(std::vector<std::string>{ca, cb});
    // a.csv has no basis column at all, and its captions then count as not derived.
    EXPECT_FALSE(captions.at("A\nx").derived);
    EXPECT_TRUE(captions.at("B_OUT\nz").derived);
    auto rows = helpRowsOf(data, captions);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].table, "Help_B_OUT");
    EXPECT_EQ(*rows[1].rows[1][2], "Резерв");
    checkRows(helpSchemaOf(data), rows);
    EXPECT_THROW(readSchemaFiles({a, same}), SourceError);
    EXPECT_THROW(readHelpCaptions(bad), SourceError);
    // Both files caption field x of table A; the second caption is refused instead of replacing
    // the first.
    EXPECT_THROW(readHelpCaptions(std::vector<std::string>{ca, twice}), SourceError);
}
