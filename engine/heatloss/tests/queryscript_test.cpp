// The script reader's grammar and the binding of the source marker.

#include "engine/heatloss/queryscript.h"
#include "engine/heatloss/scriptrunner.h"
#include "engine/lookups/tests/lookupfixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelta::engine::heatloss {
namespace {

using lookups::testing::FixtureFolder;

// Binary mode keeps CR LF and code page 1251 bytes exactly as given. An existing file is replaced,
// which lets the cases reuse one name.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// expected is the joined text, with a blank after each line taken in. firstLine is the line of the
// script where that text starts, and 0 if there is none.
struct GrammarCase {
    const char* what;
    ScriptForm form;
    std::string script;
    std::string expected;
    int firstLine;
};

TEST(QueryScript, GrammarOfLinesAndIncludes) {
    FixtureFolder folder;
    // An included file: its first line stays even with "#", and its end line ends only its own text.
    writeFile(folder.path() / "inc.sql", "#first stays\n, b\n#end\nignored\n");
    // The path leads up from sub, so it resolves only against the folder of the including file,
    // not that of the script.
    writeFile(folder.path() / "sub" / "deep.sql", "c\n#include ../inc.sql\n");
    const std::string longLine(10000, 'x');
    // An include line adds its own blank after the blank of the included text. One include thus
    // leaves two blanks behind "b", and the nested one leaves three.
    const GrammarCase cases[] = {
        {"line form, comment then SQL", ScriptForm::Line, "# comment\nSELECT a\n  FROM t\n",
         "SELECT a FROM t ", 2},
        {"line form without comment: first line alone", ScriptForm::Line, "SELECT a\nFROM t\n", "SELECT a ",
         1},
        {"text form keeps a first line with #", ScriptForm::Text, "#x\nSELECT 1\n", "#x SELECT 1 ", 1},
        {"include from character 10", ScriptForm::Text, "SELECT a\n#include inc.sql\nFROM t\n",
         "SELECT a #first stays , b  FROM t ", 1},
        {"nested include beside the including file", ScriptForm::Text, "SELECT\n#include sub/deep.sql\n",
         "SELECT c #first stays , b   ", 1},
        {"an end line ends the text", ScriptForm::Text, "SELECT a\n#end\nFROM t\n", "SELECT a ", 1},
        {"#I is no include", ScriptForm::Text, "SELECT a\n#Include inc.sql\nFROM t\n", "SELECT a ", 1},
        {"leading blanks go, inner and trailing stay", ScriptForm::Text, "  SELECT  a  \n   FROM t\n",
         "SELECT  a   FROM t ", 1},
        {"CR LF line ends", ScriptForm::Line, "#c\r\nSELECT a\r\nFROM t\r\n", "SELECT a FROM t ", 2},
        {"a 10 000-character line", ScriptForm::Line, "#c\n" + longLine + "\n", longLine + " ", 2},
        {"code page 1251 text", ScriptForm::Text, "SELECT \xD2\xDD\xD6\n", "SELECT ТЭЦ ", 1},
        {"empty file", ScriptForm::Text, "", "", 0},
    };
    for (const GrammarCase& c : cases) {
        writeFile(folder.path() / "script.txt", c.script);
        const QueryScript s = readQueryScript(folder.path(), "script.txt", c.form);
        EXPECT_EQ(s.text, c.expected) << c.what;
        EXPECT_EQ(s.firstLine, c.firstLine) << c.what;
        // An empty file counts as opened, which sets it apart from a missing one with the same
        // empty text.
        EXPECT_TRUE(s.opened) << c.what;
        EXPECT_TRUE(s.problems.empty()) << c.what;
    }
}

TEST(QueryScript, MissingFilesAndEndlessIncludes) {
    FixtureFolder folder;
    const QueryScript missing = readQueryScript(folder.path(), "нет.sql", ScriptForm::Text);
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.text, "");

    writeFile(folder.path() / "a.sql", "SELECT 1\n#include нет.sql\nFROM t\n");
    const QueryScript noInclude = readQueryScript(folder.path(), "a.sql", ScriptForm::Text);
    // The missing include contributes only the blank of its line, hence two blanks, and reading
    // goes on with the next line.
    EXPECT_EQ(noInclude.text, "SELECT 1  FROM t ");
    ASSERT_EQ(noInclude.problems.size(), 1u);
    EXPECT_NE(noInclude.problems[0].find("нет.sql"), std::string::npos);

    // A file that includes itself ends with a problem instead of running out of stack.
    writeFile(folder.path() / "self.sql", "x\n#include self.sql\n");
    const QueryScript self = readQueryScript(folder.path(), "self.sql", ScriptForm::Text);
    EXPECT_FALSE(self.problems.empty());
    // Two levels of x are enough to show that the include was followed; the depth at which reading
    // stops is left open.
    EXPECT_EQ(self.text.substr(0, 4), "x x ");
}

TEST(SourceMarker, BoundAsAValueOrQuotedInsideALiteral) {
    const std::string source = "Т'Э\"Ц";
    struct Case {
        const char* query;
        // No value means that the marker must be refused, as inside brackets, where it would be
        // part of a name.
        std::optional<std::string> sql;
        std::size_t params;
    };
    // Only the quote that encloses the literal is doubled: the apostrophe inside '...', the double
    // quote inside "...". A doubled quote already in the query, as in it''s, does not end the
    // literal.
    const Case cases[] = {
        {"SELECT * FROM t WHERE kod_ist = $IST$", "SELECT * FROM t WHERE kod_ist = ?", 1},
        {"SELECT '$IST$' AS a, $IST$ AS b", "SELECT 'Т''Э\"Ц' AS a, ? AS b", 1},
        {"SELECT \"$IST$\" AS a", "SELECT \"Т'Э\"\"Ц\" AS a", 0},
        {"SELECT 'it''s $IST$' AS a", "SELECT 'it''s Т''Э\"Ц' AS a", 0},
        {"SELECT * FROM [$IST$]", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto bound = bindSourceMarker(c.query, source);
        // Stops on a mismatch, so past the next check both bound and c.sql hold a value and may be
        // dereferenced.
        ASSERT_EQ(bound.has_value(), c.sql.has_value()) << c.query;
        if (!bound)
            continue;
        EXPECT_EQ(bound->jetSql, *c.sql) << c.query;
        ASSERT_EQ(bound->params.size(), c.params) << c.query;
        // A bound value carries the name unchanged, without doubled quotes, since it is not part
        // of the SQL text.
        for (const dao::Variant& p : bound->params)
            EXPECT_EQ(p.toText(), source);
    }
}

} // namespace
} // namespace pelta::engine::heatloss
