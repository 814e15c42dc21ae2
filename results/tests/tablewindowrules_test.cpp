// The request the openers fill, the tabs and their queries, titles, key
// columns and the fixed value lists.
#include <gtest/gtest.h>

#include "results/columnrules.h"
#include "results/tablewindowrequest.h"

namespace pelta::results {
namespace {

// The same arguments and owner go to all four openers, so each difference in the table comes from
// the opener alone. Request drops the owner although one is passed, and it stays writable even
// with ownerCanEdit false. Only Refresh keeps the open database.
TEST(TableWindowRequest, EachOpenerFillsOwnerHelpReadOnlyAndBorrowedDatabase) {
    QObject owner;
    // The address belongs to no object. The filling may pass the pointer on but must not follow
    // it, and the test only asks whether the request's pointer is null.
    dao::Database* open = reinterpret_cast<dao::Database*>(0x1000);
    struct Case {
        TableOpener opener;
        bool hasOwner;
        const char* help;
        bool readOnly;
        bool borrowed;
    };
    const Case cases[] = {
        {TableOpener::SchemeView, true, "/p/Help_Основная.mdb", true, false},
        {TableOpener::Request, false, "/p/Help_Основная.mdb", false, false},
        {TableOpener::MapTable, true, "/p/Help_Map.mdb", true, false},
        {TableOpener::Refresh, true, "/p/Help_Основная.mdb", true, true},
    };
    for (const Case& c : cases) {
        TableOpenArguments arguments;
        arguments.database = "/s/scheme.mdb";
        arguments.table = "Узел";
        arguments.ownerCanEdit = false;
        arguments.openDatabase = open;
        arguments.programFolder = "/p";
        const TableWindowRequest request = fillTableWindowRequest(c.opener, arguments, &owner);
        SCOPED_TRACE(static_cast<int>(c.opener));
        EXPECT_EQ(request.m_pOwnerView.data() != nullptr, c.hasOwner);
        EXPECT_EQ(request.m_strHelpDatabase, c.help);
        EXPECT_EQ(request.m_bReadOnly, c.readOnly);
        EXPECT_EQ(request.m_pOpenDatabase != nullptr, c.borrowed);
        // Refresh takes its reference tables from the program folder, while the other three
        // openers use the opened scheme file itself. The units database comes from the program
        // folder for all four.
        EXPECT_EQ(request.m_strReferenceDatabase,
                  c.opener == TableOpener::Refresh ? "/p/Справочная.mdb" : "/s/scheme.mdb");
        EXPECT_EQ(request.m_strUnitsDatabase, "/p/Единицы.mdb");
    }
}

// One arguments object is changed step by step, so the second and third calls both run with record
// 12. The help flag turns false only in the middle case, where the statement is generated from the
// table name. A statement given by the caller is kept as it is and leaves the flag true.
TEST(TableWindowRequest, RecordMinusOneIsNoneAndARecordWithoutSqlOpensTheWholeTable) {
    TableOpenArguments arguments;
    arguments.table = "Узел";
    arguments.record = -1;
    arguments.sql = "";
    TableWindowRequest request = fillTableWindowRequest(TableOpener::Request, arguments, nullptr);
    EXPECT_EQ(request.m_nRecord, 0);
    EXPECT_EQ(request.m_strSQL, "");
    EXPECT_TRUE(request.m_bHelpBySourceTable);

    arguments.record = 12;
    request = fillTableWindowRequest(TableOpener::Request, arguments, nullptr);
    EXPECT_EQ(request.m_nRecord, 12);
    EXPECT_EQ(request.m_strSQL, "SELECT * FROM [Узел]");
    EXPECT_FALSE(request.m_bHelpBySourceTable);

    arguments.sql = "SELECT * FROM [Узел] WHERE [nomer] > 3";
    request = fillTableWindowRequest(TableOpener::Request, arguments, nullptr);
    EXPECT_EQ(request.m_strSQL, arguments.sql);
    EXPECT_TRUE(request.m_bHelpBySourceTable);
}

// Two tabs need three things at once: the scheme kind, a table that is not one of the two totals
// tables, and m_bSelectedTab set. The second check in the loop clears the flag and expects a
// single tab even for the first row.
TEST(TableWindowTabs, OnlyAKindZeroTableOtherThanTheTotalsGetsTheSelectedTab) {
    struct Case {
        TableKind kind;
        const char* table;
        int tabs;
    };
    const Case cases[] = {{TableKind::Scheme, "Узел", 2},
                          {TableKind::Scheme, "ITOG_OUT", 1},
                          {TableKind::Scheme, "ITOG2_OUT", 1},
                          {TableKind::Reference, "1_Трубы", 1},
                          {TableKind::StandardEquipment, "Насосы", 1},
                          {TableKind::Geobase, "Здания", 1}};
    for (const Case& c : cases) {
        TableWindowRequest request;
        request.m_nKind = c.kind;
        request.m_strTable = c.table;
        request.m_bSelectedTab = true;
        EXPECT_EQ(tableTabCount(request), c.tabs) << c.table;
        request.m_bSelectedTab = false;
        EXPECT_EQ(tableTabCount(request), 1) << c.table;
    }
}

// The main network condition is added only when the request has no statement of its own and the
// table is a scheme table. No selected keys are set here, so the second tab filters by the
// [pr_videlen] column instead of a key list.
TEST(TableWindowTabs, TabZeroShowsTheMainNetworkAndTabOneTheSelectedRows) {
    TableWindowRequest request;
    request.m_strTable = "Узел";
    std::vector<std::string> queries = buildTabQueries(request, 2);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0], "SELECT * FROM [Узел] WHERE ([uzel_p] = \"\" OR [uzel_p] IS NULL)");
    EXPECT_EQ(queries[1],
              "SELECT * FROM [Узел] WHERE [pr_videlen] AND ([uzel_p] = \"\" OR [uzel_p] IS NULL)");

    // With its own statement the request loses the [uzel_p] condition, and the selection becomes
    // the whole WHERE.
    request.m_strSQL = "SELECT * FROM [Узел]";
    queries = buildTabQueries(request, 2);
    EXPECT_EQ(queries[1], "SELECT * FROM [Узел] WHERE [pr_videlen]");

    // The lower-case where is recognised and replaced by the inserted WHERE, and the old condition
    // moves into brackets. The first tab still gets the statement unchanged.
    request.m_strSQL = "select * from [Узел] where [kod] = 1";
    queries = buildTabQueries(request, 2);
    EXPECT_EQ(queries[0], request.m_strSQL);
    EXPECT_EQ(queries[1], "select * from [Узел] WHERE [pr_videlen] AND ([kod] = 1)");

    // A reference table has no main network filter, so clearing the statement gives a plain select
    // of the whole table.
    request.m_nKind = TableKind::Reference;
    request.m_strSQL.clear();
    queries = buildTabQueries(request, 1);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], "SELECT * FROM [Узел]");
}

// The old condition has to be bracketed because AND binds tighter than OR. Without brackets,
// [nomer] IN (3, 5) AND [kod] = 1 OR [kod] = 2 would also return every row with [kod] 2, selected
// or not. Only a WHERE, GROUP BY or ORDER BY outside brackets, square brackets and quotes counts
// as a clause of the statement. The blanks around the old condition shrink to single spaces, while
// a line break inside ORDER BY itself survives.
TEST(TableWindowTabs, TheSelectedRowsTabAddsItsConditionToTheStatementsOwnWhere) {
    struct Case {
        const char* sql;
        const char* selected;
    };
    const Case cases[] = {
        // ORDER BY without WHERE: the condition goes before it, not after.
        {"SELECT * FROM [UT_OUT] ORDER BY [dlina] DESC",
         "SELECT * FROM [UT_OUT] WHERE [nomer] IN (3, 5) ORDER BY [dlina] DESC"},
        {"select * from [UT_OUT] order by [kod1], [uzel1]",
         "select * from [UT_OUT] WHERE [nomer] IN (3, 5) order by [kod1], [uzel1]"},
        // An OR keeps its rows apart from the condition; ORDER BY stays last.
        {"Select * From [T] Where ([year]=2020 AND [month] >= 10) OR ([year]=2021 AND [month] < 10)  Order by "
         "[year], [month]",
         "Select * From [T] WHERE [nomer] IN (3, 5) AND (([year]=2020 AND [month] >= 10) OR ([year]=2021 AND "
         "[month] < 10)) Order by [year], [month]"},
        // A subquery's WHERE is the subquery's own.
        {"select * from [PT_OUT] where [uzel] in (select [uzel] from [Потребитель реальный] where sost = '*')",
         "select * from [PT_OUT] WHERE [nomer] IN (3, 5) AND ([uzel] in (select [uzel] from [Потребитель "
         "реальный] where sost = '*'))"},
        {"SELECT * FROM [PT_OUT] WHERE [uzel] IN (SELECT [uzel] FROM [X] ORDER BY [uzel])",
         "SELECT * FROM [PT_OUT] WHERE [nomer] IN (3, 5) AND ([uzel] IN (SELECT [uzel] FROM [X] ORDER BY "
         "[uzel]))"},
        // Keywords inside names and texts are no clauses.
        {"SELECT * FROM [where order by] WHERE [name] = 'a where b order by c'",
         "SELECT * FROM [where order by] WHERE [nomer] IN (3, 5) AND ([name] = 'a where b order by c')"},
        {"SELECT * FROM [Узел]\nWHERE\t[kod] = 1 OR [kod] = 2\nORDER\n BY [kod]",
         "SELECT * FROM [Узел] WHERE [nomer] IN (3, 5) AND ([kod] = 1 OR [kod] = 2) ORDER\n BY [kod]"},
        {"SELECT [kod], Count(*) AS n FROM [Узел] WHERE [kod] > 0 OR [kod] < -5 GROUP BY [kod]",
         "SELECT [kod], Count(*) AS n FROM [Узел] WHERE [nomer] IN (3, 5) AND ([kod] > 0 OR [kod] < -5) GROUP "
         "BY [kod]"},
    };
    for (const Case& c : cases) {
        TableWindowRequest request;
        request.m_strTable = "UT_OUT";
        request.m_strSQL = c.sql;
        // Once the keys are set, the condition becomes a [nomer] list in place of the [pr_videlen]
        // test seen in the previous test.
        request.m_selectedKeys = std::vector<std::int32_t>{3, 5};
        const std::vector<std::string> queries = buildTabQueries(request, 2);
        ASSERT_EQ(queries.size(), 2u);
        EXPECT_EQ(queries[0], c.sql);
        EXPECT_EQ(queries[1], c.selected) << c.sql;
    }
}

// The sort text leaves out the words ORDER BY and keeps directions and several columns as written.
// The query loses the blank before the clause too, so no trailing space remains. A statement
// without the clause comes back whole with an empty sort text.
TEST(TableWindowTabs, AnOrderByIsCutFromTheQueryAndBecomesTheSortText) {
    SplitQuery split = splitOrderBy("SELECT * FROM [UT_OUT] ORDER BY [dlina] DESC");
    EXPECT_EQ(split.sql, "SELECT * FROM [UT_OUT]");
    EXPECT_EQ(split.sort, "[dlina] DESC");
    split = splitOrderBy("select * from [UT_OUT] order by [kod1], [uzel1]");
    EXPECT_EQ(split.sql, "select * from [UT_OUT]");
    EXPECT_EQ(split.sort, "[kod1], [uzel1]");
    split = splitOrderBy("SELECT * FROM [UT_OUT]");
    EXPECT_EQ(split.sql, "SELECT * FROM [UT_OUT]");
    EXPECT_EQ(split.sort, "");
}

// For a scheme table the name decides the ending: PT_OUT has a title of its own, XX_OUT keeps its
// name but still counts as a calculation result, and an ordinary table is source data. For the
// other kinds listed, the kind picks the ending.
TEST(TableWindowTitle, ResultTablesReportsAndKindsEachGetTheirText) {
    struct Case {
        TableKind kind;
        const char* table;
        const char* title;
    };
    const Case cases[] = {
        {TableKind::Scheme, "PT_OUT", "Потребители - результат расчета режима"},
        {TableKind::Scheme, "XX_OUT", "XX_OUT - результат расчета режима"},
        {TableKind::Scheme, "Отклонения", "Отклонения - анализ работы системы"},
        {TableKind::Scheme, "Узел", "Узел - исходная информация"},
        {TableKind::Geobase, "Здания", "Здания - исходная информация"},
        {TableKind::Reference, "1_Трубы", "1_Трубы - справочная информация"},
        {TableKind::StandardEquipment, "Насосы", "Насосы - стандартное оборудование"},
    };
    for (const Case& c : cases) {
        TableWindowRequest request;
        request.m_nKind = c.kind;
        request.m_strTable = c.table;
        EXPECT_EQ(tableWindowTitle(request), c.title);
    }
    // A kind number without an ending of its own yields the bare name, with no dash after it.
    EXPECT_EQ(titleForKind(7, "Имя"), "Имя");
}

// Whole names are compared without regard to case, not prefixes: Coord is taken but coord1 is
// free. The empty name is the odd one, being free and hidden at the same time.
TEST(TableColumns, KeyAndGeometryColumnsAreNotFreeInAnyCase) {
    for (const char* name : {"Coord", "NOMER", "Kod_P", "kod1", "Uzel1", "cxema", "x", "Y2"})
        EXPECT_FALSE(isFreeColumn(name)) << name;
    for (const char* name : {"coord1", "dlina", "name", ""})
        EXPECT_TRUE(isFreeColumn(name)) << name;
    EXPECT_TRUE(isHiddenColumn("Shape_Length"));
    EXPECT_TRUE(isHiddenColumn(""));
    EXPECT_FALSE(isHiddenColumn("dlina"));
    EXPECT_TRUE(isStateColumn("KEY_UT_P"));
}

// The number of states depends on the table: three for the valve, four for the bypass and two for
// the node.
TEST(ValueLists, StateListsAreChosenByTable) {
    const ValueList valve = stateList("Задвижка");
    ASSERT_EQ(valve.rows.size(), 3u);
    EXPECT_EQ(valve.rows[0].code, "*");
    EXPECT_EQ(valve.rows[1].code, "Ч");
    // This code is one space, not an empty string, so trimming it would break the match with the
    // stored value.
    EXPECT_EQ(valve.rows[2].code, " ");
    EXPECT_EQ(valve.rows[1].text, "частично открыта");
    // Text column 0 is the code itself. The list therefore shows the letter for a partly open
    // valve, although the row also carries the full wording.
    EXPECT_EQ(valve.textColumn, 0);
    EXPECT_EQ(valve.shownText("Ч"), "Ч");
    EXPECT_EQ(stateList("Байпас").rows.size(), 4u);
    EXPECT_EQ(stateList("Узел").rows.size(), 2u);
    // A state column of any table gets its state list before the lookup rules.
    EXPECT_EQ(fixedValueList("Задвижка", "SOST", {}).rows.size(), 3u);
}

// Codes are compared as exact characters, so a look-alike letter from the other alphabet would not
// match. shownText goes from code to text and codeOf goes back, which is how a picked text becomes
// the stored value.
TEST(ValueLists, FixedLookupColumnsStoreTheCodeTheirPagesStore) {
    const ValueList exchanger = lookupRule("Теплообменник", "tip_to").list;
    ASSERT_EQ(exchanger.rows.size(), 2u);
    EXPECT_EQ(exchanger.rows[0].code, "P"); // Latin
    EXPECT_EQ(exchanger.rows[1].code, "T");
    EXPECT_EQ(exchanger.shownText("T"), "Трубчатый");
    const ValueList makeUp = lookupRule("Узел подпитки", "prz_r").list;
    ASSERT_EQ(makeUp.rows.size(), 2u);
    // This is the Cyrillic letter that begins the word, not the digit 3.
    EXPECT_EQ(makeUp.rows[1].code, "З");
    EXPECT_EQ(makeUp.codeOf("Зарядка"), "З");
    // The same column name gets a different effect depending on the table, so a rule has to be
    // looked up by both.
    EXPECT_EQ(lookupRule("Потребитель реальный", "cxema").effect, LookupRule::Effect::ReadOnly);
    EXPECT_EQ(lookupRule("Калориферная установка", "cxema").effect, LookupRule::Effect::Editable);
    // A column without a rule gives an empty list rather than an error.
    EXPECT_TRUE(lookupRule("Узел", "nothing").list.empty());
}

// The rows come from a reader passed in by the caller, so the test needs no database. Each row
// follows the order of the requested columns: the full name first as the code, then the short name
// as the shown text, then the type. Swapping the first two columns would store short names in the
// table.
TEST(ValueLists, NodeTypesShowTheShortNameAndStoreTheFullOne) {
    const ValueList types = fixedValueList(
        "Узел", "name_typ", [](const std::string& table, const std::vector<std::string>& columns) {
            EXPECT_EQ(table, "A4_Типы узлов");
            EXPECT_EQ(columns, (std::vector<std::string>{"name_typ", "krat_name", "typ"}));
            return std::vector<ValueListRow>{{"Тепловая камера", "ТК", "1"}, {"Павильон", "П", "2"}};
        });
    EXPECT_EQ(types.shownText("Тепловая камера"), "ТК");
    EXPECT_EQ(types.codeOf("П"), "Павильон");
}

} // namespace
} // namespace pelta::results
