/*
 * Exercises deleteSchemeObjects, which removes the objects owned by K1/У1 from a scheme database
 * and writes those of the given scheme number in their place. The fixture builds an auxiliary
 * database with small schemes, loads it into the process-wide reference tables and seeds old rows
 * for two owners. change() then runs one replacement in a transaction, and owned() reads back what
 * the owner has. The last two tests need no database and check the node order and the table list.
 */
#include <gtest/gtest.h>

#include "dialogs/reference/consumerschemeobjects.h"
#include "dialogs/reference/referencedata.h"
#include "dialogs/reference/tests/referencefixture.h"
#include "model/consumerschemedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {
namespace {

using testing::rows;

// A scheme database made from the template, and an auxiliary database with
// the structure of two schemes:
// "1": valves 1П–2П at place 12, 2О–3О at 39 and 3П–4П at 50, an orifice
//      2П–5П (2П placed again, elsewhere), a non-return valve 7П–8П (a table
//      the scheme lacks), a row for a table of no element, a make-up node МО;
// "2": only one-node rows (a make-up node НП and a valve without second node).
class SchemeObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables load once per process, so without this reset the loading below would do
        // nothing after the first test.
        resetLibraryTables();
        scheme = folder.copyShipped("Основная.mdb");
        {
            dao::Database db;
            db.open(scheme);
            // Scheme 1 still leads to this table through its 'Клапан' row, which produces the
            // second message of the first test.
            db.deleteTable("Обратный клапан");
        }
        // A B5 row gives the place number, B4 turns it into an equipment name and destination, and
        // B3 turns the name into a table. Row 4 has place 70, which is 'Шайба' with 'перед
        // элеватором', so the object goes to 'Диафрагма' under that text. Scheme 3 has two valves
        // whose nodes share the name А and differ only in the pipe letter, the last one NULL.
        testing::makeDatabase(
            folder.file("Вспомогат.mdb"),
            {"CREATE TABLE [B3_Перечень оборудования схем] (name_enginery TEXT(100), name_tabl TEXT(100))",
             "CREATE TABLE [B4_Место установки оборудования] (nomer_mesto LONG, name_enginery TEXT(100), "
             "destination TEXT(100))",
             "CREATE TABLE [B5_Структура оборудования схемы] (nomer LONG, nomer_cx TEXT(10), nomer_mesto "
             "LONG, "
             "uzel1 TEXT(25), pr1 TEXT(1), uzel2 TEXT(25), pr2 TEXT(1), x DOUBLE, y DOUBLE, x2 DOUBLE, y2 "
             "DOUBLE)",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Задвижка', 'Задвижка')",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Шайба', 'Диафрагма')",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Клапан', 'Обратный клапан')",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Подпитка', 'Узел подпитки')",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Прочее', 'Не элемент')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (12, 'Задвижка', 'на вводе')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (39, 'Задвижка', 'перемычка')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (50, 'Задвижка', 'резерв')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (70, 'Шайба', 'перед элеватором')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (71, 'Клапан', 'на обратном')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (60, 'Подпитка', 'подпитка')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (90, 'Прочее', 'прочее')",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (1, '1', 12, '1', 'П', '2', 'П', "
             "100.123456789, "
             "0, 200, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (2, '1', 39, '2', 'О', '3', 'О', 0, 0, "
             "300, 5)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (3, '1', 50, '3', 'П', '4', 'П', 1, 1, 2, "
             "2)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (4, '1', 70, '2', 'П', '5', 'П', 999, "
             "999, 7, 7)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (5, '1', 71, '7', 'П', '8', 'П', 1, 1, 1, "
             "1)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (6, '1', 90, 'Х', 'П', 'Ц', 'П', 1, 1, 1, "
             "1)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (7, '1', 60, 'М', 'О', NULL, NULL, 50, "
             "60, 0, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (8, '2', 60, 'Н', 'П', NULL, NULL, 10, "
             "20, 0, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (9, '2', 12, 'А', 'П', '', NULL, 1, 1, 0, "
             "0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (10, '3', 12, 'А', 'П', 'Б', 'П', 1, 1, "
             "2, "
             "2)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (11, '3', 12, 'А', 'О', 'А', NULL, 3, 3, "
             "4, "
             "4)"});
        // Must follow the creation of both databases, because later changes to the auxiliary one
        // would not be read.
        loadLibraryTables("Потребитель реальный", folder.base(), scheme);
        // The consumer's old scheme, with rows of the two tables that used to stay behind.
        for (const char* table :
             {"Регулирующая арматура", "Регулятор перепада давления", "Задвижка", "Узел"}) {
            const std::string sql =
                std::string("INSERT INTO [") + table + "] (kod_p, uzel_p, pr_p) VALUES (?, ?, ' ')";
            // The owner whose objects change() replaces; the next row differs only in uzel_p and
            // has to survive.
            testing::execute(scheme, sql, {dao::Variant("K1"), dao::Variant("У1")});
            testing::execute(scheme, sql, {dao::Variant("K1"), dao::Variant("У2")}); // another owner's
        }
    }
    std::vector<std::string> change(const std::string& number) {
        std::vector<std::string> messages;
        dao::Database db;
        db.open(scheme);
        // The replacement runs inside the caller's transaction, so its deletions and insertions
        // are committed together.
        dao::DatabaseTransaction transaction(db);
        deleteSchemeObjects(db, "K1", "У1", number, messages);
        transaction.commit();
        return messages;
    }
    // Sorting by nomer makes the comparisons check the sequence of the rows as well as their
    // content. Fields come back joined by '|', with a null shown as NULL.
    std::vector<std::string> owned(const std::string& table, const std::string& columns) {
        return rows(scheme, "SELECT " + columns + " FROM [" + table +
                                "] WHERE kod_p = 'K1' AND uzel_p = 'У1' ORDER BY nomer");
    }

    // The test framework builds a new fixture object for each test, so no test sees another's
    // folder or scheme path.
    testing::Folder folder;
    std::string scheme;
};

TEST_F(SchemeObjects, ANewSchemeReplacesEveryObjectOfTheOldOne) {
    const std::vector<std::string> messages = change("1");
    using V = std::vector<std::string>;
    // name_zd takes the destination text of B4. The last column, sost, is blank for the valve at
    // place 12 and '*' for those at 39 and 50.
    EXPECT_EQ(owned("Задвижка", "kod1, uzel1, pr1, kod2, uzel2, pr2, pr_p, name_zd, sost"),
              (V{"K1|1|П|K1|2|П| |на вводе| ", "K1|2|О|K1|3|О| |перемычка|*", "K1|3|П|K1|4|П| |резерв|*"}));
    EXPECT_EQ(owned("Диафрагма", "uzel1, uzel2, name_mesto"), (V{"2|5|перед элеватором"}));
    // Nodes once each, in name order and return before supply, coordinates of
    // the first placement, to 7 digits, 0 not written.
    EXPECT_EQ(owned("Узел", "kod, uzel, pr, x, y"),
              (V{"K1|1|П|100.1235|NULL", "K1|2|О|NULL|NULL", "K1|2|П|200|NULL", "K1|3|О|300|5", "K1|3|П|1|1",
                 "K1|4|П|2|2", "K1|5|П|7|7", "K1|7|П|1|1", "K1|8|П|1|1", "K1|Х|П|1|1", "K1|Ц|П|1|1"}));
    // B5 row 7 has no second node: it becomes a draw-off device with its first coordinates, and М
    // gets no row in 'Узел'.
    EXPECT_EQ(owned("Водоразборный прибор", "kod, uzel, pr, x, y"), (V{"K1|М|О|50|60"}));
    // The old rows are gone, of every table; another owner's stay.
    EXPECT_TRUE(owned("Регулирующая арматура", "nomer").empty());
    EXPECT_TRUE(owned("Регулятор перепада давления", "nomer").empty());
    // The query has no owner filter, so У2 alone means that exactly the row of У1 was removed.
    EXPECT_EQ(rows(scheme, "SELECT uzel_p FROM [Регулятор перепада давления]"), (V{"У2"}));
    // The table the scheme lacks and the table of no element are named; the others written.
    ASSERT_EQ(messages.size(), 2u);
    // The table of no element is reported first, although its B5 row (6) comes after the valve's
    // row (5).
    EXPECT_NE(messages[0].find("Не элемент"), std::string::npos);
    EXPECT_NE(messages[1].find("Обратный клапан"), std::string::npos);
}

TEST_F(SchemeObjects, OneNodeRowsGiveOnlyTheDrawOffDeviceAndAnAbsentNumberOnlyDeletes) {
    EXPECT_TRUE(change("2").empty());
    // Row 9 is a valve whose second node is an empty string, not NULL; it counts as absent too, so
    // neither the valve nor its node А is written.
    EXPECT_TRUE(owned("Задвижка", "nomer").empty());
    EXPECT_TRUE(owned("Узел", "nomer").empty());
    EXPECT_EQ(owned("Водоразборный прибор", "uzel, pr, x, y"), (std::vector<std::string>{"Н|П|10|20"}));
    // No B5 row has number 77. The call starts from what scheme 2 left, so the draw-off device
    // must go and nothing replaces it, without a message.
    EXPECT_TRUE(change("77").empty());
    EXPECT_TRUE(owned("Водоразборный прибор", "nomer").empty());
    EXPECT_EQ(rows(scheme, "SELECT uzel_p FROM [Узел] WHERE kod_p = 'K1'"), (std::vector<std::string>{"У2"}));
}

TEST_F(SchemeObjects, NodesOfOneNameAreCreatedReturnAndSupplyBeforeTheBlank) {
    EXPECT_TRUE(change("3").empty());
    // A node is identified by name and pipe letter together, so А appears three times. The NULL
    // letter of row 11 is stored as a blank and sorts last among them, with that row's second
    // coordinates 4 and 4.
    EXPECT_EQ(owned("Узел", "uzel, pr, x, y"),
              (std::vector<std::string>{"А|О|3|3", "А|П|1|1", "А| |4|4", "Б|П|2|2"}));
    // Valves keep the order of their B5 rows, 10 then 11, while the nodes above are sorted.
    EXPECT_EQ(owned("Задвижка", "uzel1, pr1, uzel2, pr2"), (std::vector<std::string>{"А|П|Б|П", "А|О|А| "}));
}

// By character code a blank (U+0020) would come before О (U+041E) and П (U+041F), so the
// comparison has to place it last on purpose.
TEST(SchemeNodeOrder, ReturnAndSupplySortBeforeABlankOfTheSameName) {
    model::SchemeNodeLess less;
    const model::SchemeNodeRecord returnPipe{"А", U'О', 0, 0}, supply{"А", U'П', 0, 0},
        blank{"А", U' ', 0, 0}, next{"Б", U'О', 0, 0};
    EXPECT_TRUE(less(returnPipe, supply));
    EXPECT_TRUE(less(supply, blank));
    // The name decides before the pipe letter: a blank А still precedes Б with О.
    EXPECT_TRUE(less(blank, next));
    // The reverse of the second check; an ordering true in both directions would be unusable for a
    // sorted container.
    EXPECT_FALSE(less(blank, supply));
}

TEST(SchemeObjectTables, TenOwnedPointTablesAndEachTwoNodeTableOnce) {
    const std::vector<std::string_view> tables = schemeObjectTables();
    ASSERT_EQ(tables.size(), 24u);
    // Compares each pair once, 276 for 24 names, so a table listed twice fails wherever the two
    // entries stand.
    for (std::size_t i = 0; i < tables.size(); ++i)
        for (std::size_t k = i + 1; k < tables.size(); ++k)
            EXPECT_NE(tables[i], tables[k]);
}

} // namespace
} // namespace pelta::dialogs
