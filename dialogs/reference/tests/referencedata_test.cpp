/*
 * Checks lookups in tables held in memory: help texts with their units, the user's units, and the
 * consumer layouts by scheme code. The fixture writes three database files into a base folder, a
 * test adds its layout rows, and load() then fills the tables that the lookups answer from. The
 * loaded state is shared by the process and a second load changes nothing, so each test begins
 * with a reset and must insert its layout rows before loading. Names of networks work differently:
 * they are read from the scheme database at the path set last.
 */
#include <gtest/gtest.h>

#include "dialogs/reference/referencedata.h"
#include "dialogs/reference/tests/referencefixture.h"

namespace pelta::dialogs {
namespace {

// Used for both creating and filling the table, so the two statements cannot drift apart.
constexpr const char* kRealLayout = "Исходные данные реального потребителя по вкладкам";

// A base folder with the help, unit and layout tables the loading reads.
class LibraryTables : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the reset the load of the previous test would still count, and the files written
        // below would not be read.
        resetLibraryTables();
        testing::makeDatabase(folder.file("Единицы.mdb"),
                              {"CREATE TABLE [ЕдиницыПользователя] (Velichina TEXT(50), KodVelichini LONG, "
                               "Stand_Razmer TEXT(15))",
                               "INSERT INTO [ЕдиницыПользователя] VALUES ('Давление', 3, 'кгс/см2')",
                               "INSERT INTO [ЕдиницыПользователя] VALUES ('Расход', 1, 'т/ч')"});
        const std::string help =
            "(English TEXT(50), Help TEXT(130), Velichina TEXT(50), Stand_Razmer TEXT(15))";
        // The three rows of the first table cover a unit of its own, a NULL unit whose quantity
        // has a user's unit, and an empty unit whose quantity has none. The second table has the
        // same columns in reverse order and a name stored in mixed case.
        testing::makeDatabase(
            folder.file("Help_Основная.mdb"),
            {"CREATE TABLE [Help_Узел] " + help,
             "INSERT INTO [Help_Узел] VALUES ('GEODZ', 'Геодезическая отметка', 'Длина', 'м')",
             "INSERT INTO [Help_Узел] VALUES ('p_raspol', 'Располагаемый напор', 'Давление', NULL)",
             "INSERT INTO [Help_Узел] VALUES ('g', 'Расход', 'Энергия', '')",
             "CREATE TABLE [Help_Задвижка] (Stand_Razmer TEXT(15), Velichina TEXT(50), Help TEXT(130), "
             "English TEXT(50))",
             "INSERT INTO [Help_Задвижка] VALUES (NULL, 'Расход', 'Расход через задвижку', 'Geodz')",
             "CREATE TABLE [Help_TN_График нормативных температур] " + help,
             "INSERT INTO [Help_TN_График нормативных температур] VALUES ('t1_r', 'Подача', 'Давление', "
             "NULL)"});
        // The real consumer layout starts empty and is filled by layout(). The generalized one
        // gets two rows that differ in both fields, so it can be seen which of them is kept.
        testing::makeDatabase(
            folder.file("Вспомогат.mdb"),
            {std::string("CREATE TABLE [") + kRealLayout +
                 "] (nomer LONG, cxema TEXT(10), sost SHORT, otoplz SHORT, otopln SHORT, ventil SHORT, "
                 "gvop SHORT, gvoo SHORT, gvpr SHORT, gvsm SHORT, gvps SHORT, gvpw SHORT, rez SHORT, a14 "
                 "SHORT, "
                 "name_building SHORT)",
             "CREATE TABLE [Исходные данные обобщенного потребителя по вкладкаам] (nomer LONG, sost SHORT, "
             "geodz SHORT)",
             "INSERT INTO [Исходные данные обобщенного потребителя по вкладкаам] VALUES (1, 1, 2)",
             "INSERT INTO [Исходные данные обобщенного потребителя по вкладкаам] VALUES (2, 3, 0)"});
    }
    // A layout row: cxema, loads otoplz … gvpw, rez, a14.
    void layout(const char* cxema, std::array<int, 9> loads, int rez, int a14) {
        // The values go in by position and must follow the column order of the CREATE statement:
        // nomer counted from 1, cxema, sost fixed at 1, nine loads, rez, a14, and name_building
        // fixed at 0.
        std::string sql = std::string("INSERT INTO [") + kRealLayout + "] VALUES (" +
                          std::to_string(++rows_) + ", '" + cxema + "', 1";
        for (int load : loads)
            sql += ", " + std::to_string(load);
        sql += ", " + std::to_string(rez) + ", " + std::to_string(a14) + ", 0)";
        testing::execute(folder.file("Вспомогат.mdb"), sql);
    }
    // The scheme database does not exist at this point; the load takes its tables from the base
    // folder and does not need it.
    void load() { loadLibraryTables("Узел", folder.base(), folder.file("scheme.mdb")); }

    testing::Folder folder;
    int rows_ = 0;
};

TEST_F(LibraryTables, HelpUnitsTakeTheUsersUnitOnlyForElementRowsWithoutOne) {
    load();
    std::string help, unit;
    ASSERT_TRUE(findHelpUnit("Help_Узел", "p_raspol", help, unit));
    EXPECT_EQ(help, "Располагаемый напор");
    // The row has no unit, its quantity is 'Давление', and the user's unit for that quantity is
    // filled in.
    EXPECT_EQ(unit, "кгс/см2");
    // Both names are given in another case than the stored one, Cyrillic letters included.
    ASSERT_TRUE(findHelpUnit("help_узел", "G", help, unit));
    EXPECT_EQ(unit, ""); // no user unit for the quantity
    // The graph help rows keep the unit they have.
    ASSERT_TRUE(findHelpUnit("Help_TN_График нормативных температур", "t1_r", help, unit));
    EXPECT_EQ(help, "Подача");
    // t1_r has the same NULL unit and the same quantity as p_raspol above, yet its unit stays
    // empty.
    EXPECT_EQ(unit, "");
    // Field names found without regard to case, whatever the stored case and column order.
    for (const char* name : {"geodz", "GEODZ", "Geodz"}) {
        ASSERT_TRUE(findHelpUnit("Help_Узел", name, help, unit)) << name;
        EXPECT_EQ(unit, "м");
        ASSERT_TRUE(findHelpUnit("HELP_ЗАДВИЖКА", name, help, unit)) << name;
        EXPECT_EQ(help, "Расход через задвижку");
        EXPECT_EQ(unit, "т/ч");
    }
    help = "before";
    EXPECT_FALSE(findHelpUnit("Help_Узел", "absent", help, unit));
    // A failed lookup leaves the output strings as they were, so a caller must test the result
    // before using them.
    EXPECT_EQ(help, "before");
    EXPECT_EQ(findUserUnit("Давление"), "кгс/см2");
    // Quantities are matched exactly, unlike the table and field names above.
    EXPECT_EQ(findUserUnit("давление"), "");
}

TEST_F(LibraryTables, LoadOncePerProcessAndKeepTheGeneralizedLayoutsLastRow) {
    layout("1", {1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0);
    load();
    // An edited table shows only after the next start.
    testing::execute(folder.file("Единицы.mdb"),
                     "UPDATE [ЕдиницыПользователя] SET Stand_Razmer = 'МПа' WHERE Velichina = 'Давление'");
    // This second load is meant to have no effect: the unit changed in the file must not appear.
    load();
    EXPECT_EQ(findUserUnit("Давление"), "кгс/см2");

    // The generalized layout is filed under the code "100". Its rows are (1, 2) and then (3, 0)
    // for sost and geodz, and the later one is kept whole: 3 and 0, not a mix.
    const std::map<std::string, int>* general = findConsumerField("100");
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->at("sost"), 3);
    EXPECT_EQ(general->at("geodz"), 0);
    EXPECT_EQ(general->count("nomer"), 0u);
    const std::map<std::string, int>* real = findConsumerField("1");
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->at("otoplz"), 1);
    // The scheme code is the key of the map and is not repeated among its fields, just as nomer is
    // left out above.
    EXPECT_EQ(real->count("cxema"), 0u);
    const RealConsumerLayoutRow* row = findRealConsumerField("1");
    ASSERT_NE(row, nullptr);
    // The stored row has nomer 1 and name_building 0, but the struct gives -1 and 1: these two do
    // not repeat the database values.
    EXPECT_EQ(row->nomer, -1);
    EXPECT_EQ(row->value("name_building"), 1);
    EXPECT_EQ(findRealConsumerField("9"), nullptr);
}

TEST_F(LibraryTables, SchemeForLoadsIsTheFirstLayoutInCodeOrderThatPassesEveryTest) {
    //        otoplz otopln ventil gvop gvoo gvpr gvsm gvps gvpw
    layout("5", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1); // no load, whatever rez and a14
    // Differs from "5" only in rez and a14, which do not count without a load, so both fit and the
    // order of the codes decides.
    layout("6", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0);
    // "10" and "11" differ in a14 alone, "12" and "13" in rez alone, so each pair tests one
    // condition.
    layout("10", {1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1);
    layout("11", {1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0);
    layout("12", {1, 0, 0, 1, 0, 0, 0, 0, 0}, 1, 1);
    layout("13", {1, 0, 0, 1, 0, 0, 0, 0, 0}, 0, 1);
    load();
    struct Case {
        std::array<double, 9> loads;
        double rez;
        int a14Mode;
        const char* cxema;
    };
    // A load matches a layout flag by being zero or not: 5 fits the flag 1. With gvop at 2, a rez
    // of 7 selects "12" and a rez of 0 selects "13". Both have a14 set, so mode 1 finds nothing.
    // The last case has only otopln, which no layout marks.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, "5"},  // "5" before "6" by code
        {{5, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, "10"}, // a14 set
        {{5, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, "11"}, // a14 clear
        {{5, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 2, "10"}, // either
        {{5, 0, 0, 0, 0, 0, 0, 0, 0}, 7, 1, "11"}, // rez ignored without hot water
        {{5, 0, 0, 2, 0, 0, 0, 0, 0}, 7, 0, "12"}, {{5, 0, 0, 2, 0, 0, 0, 0, 0}, 0, 0, "13"},
        {{5, 0, 0, 2, 0, 0, 0, 0, 0}, 0, 1, ""}, // no row with a14 clear
        {{0, 3, 0, 0, 0, 0, 0, 0, 0}, 0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findSchemeForLoads(c.loads, c.rez, c.a14Mode), c.cxema) << c.cxema;
}

TEST_F(LibraryTables, MissingFilesGiveEmptyTablesAndTheNamesOfASchemeCodeAreFoundWithTheCodeBound) {
    // Only the help file is missing, and only the help lookups come back empty; the units still
    // load.
    std::filesystem::remove(folder.file("Help_Основная.mdb"));
    load();
    std::string help, unit;
    EXPECT_FALSE(findHelpUnit("Help_Узел", "geodz", help, unit));
    EXPECT_EQ(findUserUnit("Расход"), "т/ч");

    // Made after the load, which shows that the names below are read from the scheme database when
    // asked for.
    testing::makeDatabase(
        folder.file("scheme.mdb"),
        {"CREATE TABLE [Расчетная схема] (kod_rs TEXT(5), nomer_magistral LONG, nomer_raspred LONG)",
         "CREATE TABLE [Магистраль] (nomer_magistral LONG, name_magistral TEXT(100))",
         "CREATE TABLE [Распределительная сеть] (nomer_raspred LONG, name_raspred TEXT(100))",
         "INSERT INTO [Расчетная схема] VALUES ('R1', 4, 8)",
         "INSERT INTO [Магистраль] VALUES (4, 'Магистраль М4')",
         "INSERT INTO [Распределительная сеть] VALUES (8, 'Сеть 8')"});
    setLibraryPaths("Узел", folder.base(), folder.file("scheme.mdb"));
    EXPECT_EQ(getBaseFolder(), folder.base());
    // The code leads to the number 4 in the scheme table, and that number to the name in the trunk
    // line table; the network name goes the same way through 8.
    EXPECT_EQ(getTrunkLineName("R1"), "Магистраль М4");
    EXPECT_EQ(getDistributionNetworkName("R1"), "Сеть 8");
    EXPECT_EQ(getTrunkLineName("R2"), "");
    // As a bound value this is just a code that no row has. Joined into the statement, its OR
    // would be true for each row and return the name for R1.
    EXPECT_EQ(getTrunkLineName("R1' OR '1'='1"), "");
    setLibraryPaths("Узел", folder.base(), folder.file("absent.mdb"));
    // A scheme file that is not there gives an empty name, not an exception.
    EXPECT_EQ(getTrunkLineName("R1"), "");
}

} // namespace
} // namespace pelta::dialogs
