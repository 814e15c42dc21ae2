/*
 * Feeds parseRows small texts and checks the table name, source, header, cells and line numbers it
 * returns, or the exact error it throws. A cell is optional, which is how Null and empty text stay
 * apart.
 */
#include "tools/dbbuild/rowsource.h"
#include "tools/dbbuild/schemasource.h"

#include <gtest/gtest.h>

using namespace pelta::dbbuild;

TEST(RowSource, ReadsDirectivesHeaderNullsAndQuotedFields) {
    RowSource rs = parseRows("# table: 18_Физические свойства воды\n"
                             "# source: computed\n"
                             "# another comment\n"
                             "t,ro,note\n"
                             "0,0.9998,\n"
                             "10,\"0,9997\",\"\"\n"
                             "\n"
                             "20,0.998,\"two\nlines, \"\"quoted\"\"\"\n",
                             "w.csv");
    EXPECT_EQ(rs.table, "18_Физические свойства воды");
    EXPECT_EQ(rs.source, "computed");
    EXPECT_EQ(rs.columns, (std::vector<std::string>{"t", "ro", "note"}));
    ASSERT_EQ(rs.rows.size(), 3u);
    EXPECT_FALSE(rs.rows[0][2].has_value()); // empty unquoted: Null
    EXPECT_EQ(*rs.rows[1][1], "0,9997");
    EXPECT_EQ(*rs.rows[1][2], ""); // "" : empty text
    EXPECT_EQ(*rs.rows[2][2], "two\nlines, \"quoted\"");
    EXPECT_EQ(rs.rowLines, (std::vector<int>{5, 6, 8}));
}

TEST(RowSource, RejectsFilesWithoutTableOrSourceAndRaggedRows) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"# source: x\na\n1\n", "f:1: missing \"# table:\" line"},
        {"# table: t\na\n1\n", "f:1: missing \"# source:\" line"},
        {"# table: t\n# source: s\na,b\n1\n", "f:4: row has 1 fields, header 2"},
        {"# table: t\n# source: s\na,,b\n", "f:3: empty column name in header"},
        {"# table: t\n# source: s\na\n\"1\n", "f:4: unterminated quoted field"},
        {"# table: t\n# source: s\na\n\"1\"x\n", "f:4: text after a closing quote"},
    };
    for (const auto& c : cases) {
        try {
            parseRows(c.text, "f");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

TEST(RowSource, AcceptsCrLfAndByteOrderMark) {
    // The mark stands before the first "#", and would hide the table directive if it were not
    // skipped; a carriage return left in place would make the last cell "2\r".
    RowSource rs = parseRows("\xEF\xBB\xBF# table: t\r\n# source: s\r\na,b\r\n1,2\r\n", "f");
    EXPECT_EQ(rs.table, "t");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(*rs.rows[0][1], "2");
}
