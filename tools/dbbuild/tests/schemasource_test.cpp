/*
 * Checks the schema language and what is generated from it. parseSchema turns text into tables,
 * columns, indexes and help aliases, or throws a SourceError that starts with source name and
 * line. Its result then goes through helpSchemaOf, which derives the help tables, and through
 * catalogueSource and resultTablesMacros, which produce C++ text. The generated text is searched
 * for expected fragments, so its layout elsewhere is free.
 */
#include "tools/dbbuild/cataloguewriter.h"
#include "tools/dbbuild/schemasource.h"

#include <gtest/gtest.h>

using namespace pelta::dbbuild;

TEST(SchemaSource, ReadsATable) {
    // The raw string opens with a line break, so the text starts with an empty line and a comment,
    // both of which the parser must pass over.
    SchemaSource s = parseSchema(R"(
-- nodes
TABLE "Узел"
  nomer     COUNTER             -- record key
  kod       TEXT(5)             -- scheme code
  sost      TEXT(1)  DEFAULT " "
  note      TEXT(20) DEFAULT "a -- b"
  h         DOUBLE   DEFAULT 0
  "Вид сети" TEXT(10)
  qp_1>5000 DOUBLE
  PRIMARY KEY PrimaryKey (nomer)
  UNIQUE INDEX code (kod, "Вид сети")
  INDEX h (h)
END
)",
                                 "x");
    ASSERT_EQ(s.tables.size(), 1u);
    const TableSource& t = s.tables[0];
    EXPECT_EQ(t.name, "Узел");
    ASSERT_EQ(t.columns.size(), 7u);
    EXPECT_EQ(t.columns[0].declaredType(), "COUNTER");
    // A COUNTER is not marked NOT NULL, although it is the primary key; the rejected sources below
    // show that writing it out is an error.
    EXPECT_FALSE(t.columns[0].notNull);
    // The comment after a column definition is kept as the column's note.
    EXPECT_EQ(t.columns[0].note, "record key");
    EXPECT_EQ(t.columns[1].declaredType(), "TEXT(5)");
    EXPECT_EQ(t.columns[1].size, 5);
    EXPECT_TRUE(t.columns[2].hasDefault);
    EXPECT_TRUE(t.columns[2].defaultIsText);
    // A quoted default keeps its blank and is flagged as text, while the bare 0 further down is
    // not.
    EXPECT_EQ(t.columns[2].defaultValue, " ");
    // Two dashes inside quotes belong to the value and start no comment.
    EXPECT_EQ(t.columns[3].defaultValue, "a -- b");
    EXPECT_EQ(t.columns[4].defaultValue, "0");
    EXPECT_FALSE(t.columns[4].defaultIsText);
    EXPECT_EQ(t.columns[5].name, "Вид сети");
    // An unquoted name runs up to the next blank, so signs such as > are part of it; a name with a
    // blank needs quotes.
    EXPECT_EQ(t.columns[6].name, "qp_1>5000");
    ASSERT_EQ(t.indexes.size(), 3u);
    EXPECT_TRUE(t.indexes[0].primary);
    EXPECT_TRUE(t.indexes[1].unique);
    EXPECT_EQ(t.indexes[1].columns, (std::vector<std::string>{"kod", "Вид сети"}));
    EXPECT_FALSE(t.indexes[2].unique);
    // Lookups ignore letter case, for Cyrillic names as well as Latin ones.
    EXPECT_NE(t.column("KOD"), nullptr);
    EXPECT_NE(s.table("узел"), nullptr);
}

TEST(SchemaSource, RejectsBadSourcesNamingTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // An error within a column gives that column's line. What concerns the table as a whole, such
    // as a duplicate column, an unknown index column or a second primary key, gives the line of
    // its TABLE, here 1 or, for the repeated table, 4. A missing END gives the last line. Sizes 0
    // and 256 lie just outside the allowed 1 to 255.
    const Case cases[] = {
        {"TABLE \"a\"\n  x TEXT\nEND\n", "x:2: TEXT needs a size"},
        {"TABLE \"a\"\n  x TEXT(0)\nEND\n", "x:2: TEXT size must be 1..255"},
        {"TABLE \"a\"\n  x TEXT(256)\nEND\n", "x:2: TEXT size must be 1..255"},
        {"TABLE \"a\"\n  x NUMBER\nEND\n", "x:2: unknown type NUMBER"},
        {"TABLE \"a\"\n  x LONG\n  X LONG\nEND\n", "x:1: duplicate column X in a"},
        {"TABLE \"a\"\n  x LONG\n  PRIMARY KEY PrimaryKey (y)\nEND\n",
         "x:1: index PrimaryKey names unknown column y"},
        {"TABLE \"a\"\n  x LONG\n", "x:2: TABLE a without END"},
        {"  x LONG\n", "x:1: text outside TABLE"},
        {"TABLE \"a\"\n  x LONG\nEND\nTABLE \"A\"\n  y LONG\nEND\n", "x:4: duplicate table A"},
        {"TABLE \"a\"\n  x LONG DEFAULT\nEND\n", "x:2: DEFAULT without value"},
        {"TABLE \"a\"\n  x COUNTER NOT NULL\nEND\n",
         "x:2: a COUNTER is filled by the database; drop NOT NULL"},
        {"TABLE \"a\"\n  x LONG\n  PRIMARY KEY k1 (x)\n  PRIMARY KEY k2 (x)\nEND\n",
         "x:1: two primary keys in a"},
    };
    for (const auto& c : cases) {
        try {
            parseSchema(c.text, "x");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& e) {
            // The whole message is compared, so a change of wording in the parser has to be
            // repeated here.
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

TEST(SchemaSource, HelpSchemaHasOneHelpTablePerTable) {
    SchemaSource data =
        parseSchema("TABLE \"Узел\"\n  nomer LONG\nEND\nTABLE \"Задвижка\"\n  nomer LONG\nEND\n", "x");
    SchemaSource help = helpSchemaOf(data);
    ASSERT_EQ(help.tables.size(), 2u);
    EXPECT_EQ(help.tables[0].name, "Help_Узел");
    // The help columns are the same whatever the data table holds; here it has a single column.
    const char* const expected[] = {"nomer", "stroka",      "English", "Russu",     "Name",
                                    "Help",  "HelpShiftF1", "Razm",    "Velichina", "Stand_Razmer"};
    ASSERT_EQ(help.tables[1].columns.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(help.tables[1].columns[i].name, expected[i]);
    // Captions get the largest size TEXT allows, the long help a MEMO, which needs none.
    EXPECT_EQ(help.tables[1].column("Name")->size, 255);
    EXPECT_EQ(help.tables[1].column("HelpShiftF1")->type, "MEMO");
    EXPECT_EQ(help.tables[1].indexes[0].name, "nomer_pk");
}

TEST(SchemaSource, HelpAliasesAddHelpTables) {
    SchemaSource data =
        parseSchema("TABLE \"08_R\"\n  a LONG\nEND\nHELP \"08_R of pipes\" FOR \"08_R\"\n", "x");
    ASSERT_EQ(data.helpAliases.size(), 1u);
    EXPECT_EQ(data.helpAliases[0].name, "08_R of pipes");
    EXPECT_EQ(data.helpAliases[0].table, "08_R");
    SchemaSource help = helpSchemaOf(data);
    // One data table gives two help tables: its own first, then the one for the alias.
    ASSERT_EQ(help.tables.size(), 2u);
    EXPECT_EQ(help.tables[1].name, "Help_08_R of pipes");
    // An alias must name a table known to the schema, and must have its FOR part.
    EXPECT_THROW(parseSchema("HELP \"a\" FOR \"nothing\"\n", "x"), SourceError);
    EXPECT_THROW(parseSchema("HELP \"a\"\n", "x"), SourceError);
}

TEST(SchemaSource, ReadsValidationRules) {
    // In the second rule the doubled quotes inside the quoted text each stand for one quote, so
    // the stored rule is "П" Or "О" with its inner quotes kept.
    SchemaSource s = parseSchema("TABLE \"a\"\n"
                                 "  pct DOUBLE DEFAULT 0 RULE \">=0 And <=100\" -- share, %\n"
                                 "  pr TEXT(1) RULE \"\"\"П\"\" Or \"\"О\"\"\"\n"
                                 "  n LONG\n"
                                 "END\n",
                                 "x");
    const TableSource& t = s.tables.at(0);
    EXPECT_EQ(t.columns.at(0).rule, ">=0 And <=100");
    EXPECT_EQ(t.columns.at(0).defaultValue, "0");
    EXPECT_EQ(t.columns.at(0).note, "share, %");
    EXPECT_EQ(t.columns.at(1).rule, "\"П\" Or \"О\"");
    // A column without RULE has an empty rule, not a missing one.
    EXPECT_EQ(t.columns.at(2).rule, "");
    std::string src = catalogueSource({{"a.mdb", s, {}}}, SchemaSource{});
    // The rule is the last value of a column's record, after an empty text.
    EXPECT_NE(src.find("\"\", \">=0 And <=100\"}"), std::string::npos) << src;

    for (const char* bad : {"  x DOUBLE RULE >=0\n", "  x DOUBLE RULE \">=0\n", "  x DOUBLE RULE \" \"\n"}) {
        try {
            parseSchema(std::string("TABLE \"a\"\n") + bad + "END\n", "x");
            ADD_FAILURE() << bad;
        } catch (const SourceError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("x:2: ", 0), 0u) << e.what();
        }
    }
}

TEST(CatalogueWriter, EscapesNonAsciiNamesAndListsEveryColumn) {
    SchemaSource s = parseSchema("TABLE \"Узел\"\n  nomer COUNTER\n  kod TEXT(5)\n"
                                 "  PRIMARY KEY PrimaryKey (nomer)\nEND\n",
                                 "x");
    std::string src = catalogueSource({{"Основная.mdb", s, {}}}, SchemaSource{});
    // The name is written as octal escapes of its UTF-8 bytes: У is D0 A3 in hexadecimal, hence
    // \320\243. An octal escape ends after three digits, so it cannot swallow the character that
    // follows.
    EXPECT_NE(src.find("\"\\320\\243\\320\\267\\320\\265\\320\\273\""), std::string::npos); // Узел
    // A COUNTER is listed as a Long of 4 bytes with the first flag set; the TEXT(5) column below
    // keeps its declared 5 and has that flag clear.
    EXPECT_NE(
        src.find(
            "{\"nomer\", \"COUNTER\", dao::DataType::Long, 4, true, false, false, \"\", \"\", \"\", \"\"}"),
        std::string::npos);
    EXPECT_NE(
        src.find(
            "{\"kod\", \"TEXT(5)\", dao::DataType::Text, 5, false, false, false, \"\", \"\", \"\", \"\"}"),
        std::string::npos);
    EXPECT_NE(src.find("{\"PrimaryKey\", "), std::string::npos);
}

TEST(CatalogueWriter, ResultTableMacrosNameTheEngineKinds) {
    SchemaSource s = parseSchema(
        "TABLE \"TEPLO_T_OUT\"\n  nomer COUNTER\n  pr TEXT(1)\n  kod_p TEXT(6) DEFAULT \"\"\n"
        "  pr_p TEXT(1) DEFAULT \"\"\n  sos TEXT(7)\n  n SHORT\n  f BIT\n  d DATETIME\n  m MEMO\nEND\n",
        "x");
    const std::string macros = resultTablesMacros(s);
    // The C++ name comes from the table name by dropping the underscores and capitalising each
    // part: TEPLO_T_OUT becomes TeploTOut.
    EXPECT_NE(macros.find("X(TeploTOut, \"TEPLO_T_OUT\", PELTA_COLUMNS_TeploTOut)"), std::string::npos)
        << macros;
    // TEXT(1) becomes Char and a longer TEXT becomes Text; with DEFAULT "" they turn into KeyChar
    // and KeyText. The last number is the text size, and 0 for the kinds that have no declared
    // size.
    for (const char* column : {"C(T, nomer, Counter, 0)", "C(T, pr, Char, 1)", "C(T, kod_p, KeyText, 6)",
                               "C(T, pr_p, KeyChar, 1)", "C(T, sos, Text, 7)", "C(T, n, Short, 0)",
                               "C(T, f, Bool, 0)", "C(T, d, Date, 0)", "C(T, m, Memo, 0)"})
        EXPECT_NE(macros.find(column), std::string::npos) << column;
    // A default other than "" or a name that is no C++ name cannot become a typed record.
    EXPECT_THROW(resultTablesMacros(parseSchema("TABLE \"A_OUT\"\n  a DOUBLE DEFAULT 0\nEND\n", "x")),
                 SourceError);
    EXPECT_THROW(resultTablesMacros(parseSchema("TABLE \"A_OUT\"\n  \"a b\" DOUBLE\nEND\n", "x")),
                 SourceError);
}
