// The equipment tree on a small auxiliary database and on the shipped one.

#include "substation/tree/equipmenttree.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/reference/consumerschemeobjects.h"
#include "dialogs/reference/referencedata.h"
#include "dialogs/reference/tests/referencefixture.h"
#include "platform/dao/database.h"

#include <gtest/gtest.h>

namespace pelta::substation {
namespace {

using dialogs::testing::rows;
using V = std::vector<std::string>;

// Records each call as text such as "1/1=0", the object's number, its string and the value sent,
// so a test can compare a whole sequence at once.
class RecordingTreeHost : public EquipmentTreeHost {
public:
    bool askSchemeChange(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
    void showError(const std::string& text) override { errors.push_back(text); }
    void setSchemeDeviceValue(int n, const std::string& s, int state) override {
        devices.push_back(std::to_string(n) + "/" + s + "=" + std::to_string(state));
    }
    void setSchemeInstrumentValue(int n, const std::string& s, int value) override {
        instruments.push_back(std::to_string(n) + "/" + s + "=" + std::to_string(value));
    }
    bool answer = true;
    V questions, errors, devices, instruments;
};

// Types: valves, orifices, pumps, gauges, flowmeters, elevators (never placed).
// Scheme "1": a valve, an orifice, a second valve (after the orifice), a
// flowmeter on the orifice's nodes, a pump; "2": one valve standing first, a
// pump; "3": a place B4 lacks; "4": a flowmeter alone.
class EquipmentTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Library tables are shared between tests, so each test starts by resetting them.
        dialogs::resetLibraryTables();
        scheme = folder.copyShipped("Основная.mdb");
        dialogs::testing::makeDatabase(
            folder.file("Вспомогат.mdb"),
            {"CREATE TABLE [B3_Перечень оборудования схем] (name_enginery TEXT(100), name_tabl TEXT(100))",
             "CREATE TABLE [B4_Место установки оборудования] (nomer_mesto LONG, name_enginery TEXT(100), "
             "destination TEXT(100), image_index TEXT(5), out TEXT(20), g_p_t_out TEXT(20))",
             "CREATE TABLE [B5_Структура оборудования схемы] (nomer LONG, nomer_cx TEXT(10), nomer_mesto "
             "LONG, "
             "Nomer_v_gr TEXT(10), uzel1 TEXT(25), pr1 TEXT(1), uzel2 TEXT(25), pr2 TEXT(1), x DOUBLE, y "
             "DOUBLE, "
             "x2 DOUBLE, y2 DOUBLE)",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Задвижка', 'Задвижка')",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Элеватор', 'Элеватор')",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Шайба', 'Диафрагма')",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Насос', 'Насосный агрегат')",
             "INSERT INTO [B3_Перечень оборудования схем] VALUES ('Расходомер', 'Расходомер')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (1, 'Задвижка', 'на вводе', '0', '', '')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (2, 'Задвижка', 'на обратном', '0', '', "
             "'')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (3, 'Шайба', 'шайба', '1', 'DR_OUT', 'd')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (4, 'Насос', 'насос', '3', 'NS_OUT', 'h')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (5, 'Расходомер', 'расход', '5', '', '')",
             "INSERT INTO [B4_Место установки оборудования] VALUES (6, 'Задвижка', 'резерв', '0', '', '')",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (1, '1', 1, '1', '1', 'П', '2', 'П', 0, "
             "0, 1, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (2, '1', 3, '2', '2', 'П', '3', 'П', 1, "
             "0, 2, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (3, '1', 2, '3', '4', 'О', '5', 'О', 2, "
             "0, 3, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (4, '1', 5, '4', '2', 'П', '3', 'П', 3, "
             "0, 4, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (5, '1', 4, '5', '6', 'П', '7', 'П', 4, "
             "0, 5, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (6, '2', 6, '1', '1', 'П', '2', 'П', 0, "
             "0, 1, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (7, '2', 4, '2', '6', 'П', '7', 'П', 4, "
             "0, 5, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (8, '3', 99, '1', '1', 'П', '2', 'П', 0, "
             "0, 1, 0)",
             "INSERT INTO [B5_Структура оборудования схемы] VALUES (9, '4', 5, '1', '8', 'П', '9', 'П', 0, "
             "0, 1, 0)"});
        // Runs once both databases are in the folder, as the loading and the opening below work on
        // them.
        dialogs::loadLibraryTables("Потребитель реальный", folder.base(), scheme);
        set.Open("tree", folder.base(), scheme);
    }
    void TearDown() override { set.Close(); }

    // Display texts of a list in order.
    static V texts(const PlainEquipmentList& list) {
        V out;
        for (const auto& item : list.items)
            out.push_back(item.text);
        return out;
    }
    // Writes each item as "name first..last", so one comparison checks the types, their order and
    // their ranges.
    static V typeTexts(const CTreeChoice& tree) {
        V out;
        for (const auto& item : tree.items())
            out.push_back(item.Text + " " + std::to_string(item.First) + ".." + std::to_string(item.Last));
        return out;
    }
    // Reads the valve rows straight from the file, with the set closed meanwhile. The set is
    // opened again because the tree keeps a pointer to it and goes on using it.
    V ownedValves() {
        set.Close();
        V out = rows(scheme, "SELECT uzel1, uzel2, sost FROM [Задвижка] WHERE kod_p = 'K1' AND uzel_p = 'П1' "
                             "ORDER BY uzel1, uzel2");
        set.Open("tree", folder.base(), scheme);
        return out;
    }
    // The consumer's objects of scheme "1".
    void createObjects() {
        std::vector<std::string> messages;
        dialogs::createSchemeObjects(set.database(dialogs::SchemeDatabase), "K1", "П1", "1", messages);
    }
    // Passes the same two lists and the same owner each time, so a second call meets the lists as
    // the first one left them.
    int set_(CTreeChoice& tree, const std::string& number) {
        return tree.SetScheme(&set, &types, &objects, number, "K1", "П1", " ");
    }

    // Members are destroyed in reverse order, so the folder outlives the set opened on its files.
    dialogs::testing::Folder folder;
    std::string scheme;
    dialogs::CDatabaseSet set;
    RecordingTreeHost host;
    PlainEquipmentList types, objects;
};

// The rows of scheme "1" come as places 1, 3, 2, 5, 4. Grouping has to bring the valve of place 2
// up to index 1 and put the pump before the flowmeter, because the types are listed in that order.
TEST_F(EquipmentTreeTest, TypesWithObjectsInTypeOrderAndTheirObjectsTogetherInReadOrder) {
    CTreeChoice tree(&host);
    ASSERT_EQ(set_(tree, "1"), 1);
    EXPECT_TRUE(host.questions.empty()) << "a first number is taken without the question";
    // The elevator has no object and is left out; the second valve joins the first.
    EXPECT_EQ(typeTexts(tree),
              (V{"Оборудование 0..4", "Задвижка 0..1", "Шайба 2..2", "Насос 3..3", "Расходомер 4..4"}));
    EXPECT_EQ(texts(objects), (V{"на вводе", "на обратном", "шайба", "насос", "расход"}));
    // The third row read now stands second, which shows that the whole entry moved and not just
    // its text.
    EXPECT_EQ(objects.items[1].entry->userString, "3");
    // The table name from the types table, not the equipment name "Шайба" that the place gives.
    EXPECT_EQ(objects.items[2].entry->kindName, "Диафрагма");
    EXPECT_EQ(objects.items[2].image, 1);
    EXPECT_EQ(objects.items[0].entry->kod, "K1");
    // The root is selected: the type list shows every object.
    EXPECT_EQ(tree.selectedItem(), 0);
    // Equal contents in equal order: the root's range is the whole object list.
    EXPECT_EQ(texts(types), texts(objects));
    tree.SelectTreeItem(1);
    EXPECT_EQ(texts(types), (V{"на вводе", "на обратном"}));

    // Picks: the type is selected and the object in it; an unknown pair selects nothing.
    tree.SelectObject(4, "5", true);
    EXPECT_EQ(tree.selectedItem(), 3);
    EXPECT_EQ(types.selected, 0);
    EXPECT_TRUE(types.activated);
    // The second valve is object 1 in range 0..1, so it is row 1.
    tree.SelectObject(2, "3", false);
    EXPECT_EQ(tree.selectedItem(), 1);
    EXPECT_EQ(types.selected, 1);
    // Place 2 exists but not with group number "9", and place 77 does not exist at all; neither
    // call may move the selection.
    tree.SelectObject(2, "9", false);
    tree.SelectObject(77, "", false);
    EXPECT_EQ(tree.selectedItem(), 1);
    EXPECT_EQ(types.selected, 1);
    tree.NotifyObject(3, "2", true);
    // The orifice of place 3 has group number "2", so "x" finds nothing and a single record
    // remains.
    tree.NotifyObject(3, "x", true);
    ASSERT_EQ(objects.reported.size(), 1u);
}

// Takes one tree through two failed loads and a good one. Comparing the consumer's valve rows
// before and after shows that changing the number leaves the database alone.
TEST_F(EquipmentTreeTest, AnotherNumberRebuildsTheTreeAndWritesNothing) {
    CTreeChoice tree(&host);
    ASSERT_EQ(set_(tree, "1"), 1);
    createObjects();
    const V before = ownedValves();
    // Scheme "1" has two valves; without this check, two empty results would also compare equal.
    ASSERT_EQ(before.size(), 2u);

    // A number without structure rows: the message.
    EXPECT_EQ(set_(tree, "5"), 0);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Невозможна работа со схемой :5");
    // A place B4 lacks fails the same way.
    EXPECT_EQ(set_(tree, "3"), 0);
    EXPECT_EQ(host.errors.back(), "Невозможна работа со схемой :3");

    // Another number: the tree is rebuilt, with no question and the objects as they were.
    EXPECT_EQ(set_(tree, "2"), 1);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(ownedValves(), before);
    EXPECT_EQ(tree.schemeNumber(), "2");
    EXPECT_EQ(typeTexts(tree), (V{"Оборудование 0..1", "Задвижка 0..0", "Насос 1..1"}));
}

// Gives the created objects known values and checks what reaches the host, first for their owner
// and then for an owner without such rows.
TEST_F(EquipmentTreeTest, ValveStatesAndOrificeValuesGoToTheDrawing) {
    CTreeChoice tree(&host);
    ASSERT_EQ(set_(tree, "1"), 1);
    createObjects();
    {
        dao::Database& db = set.database(dialogs::SchemeDatabase);
        // Node 1 belongs to the valve of place 1 and node 4 to the valve of place 2, so one valve
        // gets the mark and the other a different text.
        db.execute("UPDATE [Задвижка] SET sost = '*' WHERE uzel1 = '1' AND kod_p = 'K1'");
        db.execute("UPDATE [Задвижка] SET sost = 'x' WHERE uzel1 = '4' AND kod_p = 'K1'");
        db.execute("UPDATE [Диафрагма] SET dru_home = 12 WHERE kod_p = 'K1'");
    }
    tree.ShowValveStates("K1", "П1", " ");
    // "*" gives state 0 and "x" gives 1. The calls follow the order of the object list.
    EXPECT_EQ(host.devices, (V{"1/1=0", "2/3=1"}));
    tree.ShowDiaphragmValues("K1", "П1", " ");
    EXPECT_EQ(host.instruments, (V{"3/2=12"}));
    // Another owner's rows are not there: unreadable, so open and 0.
    host.devices.clear();
    host.instruments.clear();
    // The owner passed here replaces the section of the key, so nothing matches although the tree
    // itself was loaded for K1.
    tree.ShowValveStates("K2", "П1", " ");
    tree.ShowDiaphragmValues("K2", "П1", " ");
    EXPECT_EQ(host.devices, (V{"1/1=1", "2/3=1"}));
    EXPECT_EQ(host.instruments, (V{"3/2=0"}));
}

// The valve is the only one of its type and stands at index 0, so its range is 0..0. That is a
// range of one object and must not be taken for an empty one.
TEST_F(EquipmentTreeTest, AGateValveStandingFirstAloneIsStillSent) {
    CTreeChoice tree(&host);
    ASSERT_EQ(set_(tree, "2"), 1);
    ASSERT_EQ(tree.items()[1].First, 0);
    ASSERT_EQ(tree.items()[1].Last, 0);
    tree.ShowValveStates("K1", "П1", " ");
    // No objects were created for this scheme, and state 1 is what a failed read sends.
    EXPECT_EQ(host.devices, (V{"6/1=1"}));
}

// Loads two schemes in turn through the calculated-mode tree, which keeps the earlier objects in
// the list.
TEST_F(EquipmentTreeTest, TheCalculatedTreeLinksFlowmetersAndNeverAsks) {
    CCalcTreeChoice tree(&host);
    ASSERT_EQ(set_(tree, "1"), 1);
    // The flowmeter takes the orifice's table and field (same nodes).
    const auto& meter = *objects.items[4].entry;
    EXPECT_EQ(meter.kindName, "Расходомер");
    EXPECT_EQ(meter.table, "DR_OUT");
    EXPECT_EQ(meter.valueField, "d");
    // The pump keeps its own place's table: linking changes flowmeters only.
    EXPECT_EQ(objects.items[3].entry->table, "NS_OUT");
    // Another number: no question, no deletion; the lists are added to.
    ASSERT_EQ(set_(tree, "4"), 1);
    EXPECT_TRUE(host.questions.empty());
    const auto& alone = *objects.items.back().entry;
    EXPECT_EQ(alone.kindName, "Расходомер");
    // Nothing else stands on nodes 8 and 9, so the empty columns of its place remain.
    EXPECT_EQ(alone.table, "");
    EXPECT_EQ(alone.valueField, "");
    EXPECT_EQ(tree.SetScheme(&set, &types, &objects, "5", "K1", "П1", " "), 0);
    // This message has a space after the colon, which the base tree's message lacks.
    EXPECT_EQ(host.errors.back(), "Невозможна работа со схемой : 5");
}

// Runs the tree on the shipped databases, where the exact contents are not spelled out; it checks
// instead what must hold for any scheme that loads.
TEST(ShippedEquipmentTree, EveryShippedSchemeBuildsItsTree) {
    dialogs::resetLibraryTables();
    dialogs::testing::Folder folder;
    folder.copyShipped("Вспомогат.mdb");
    const std::string scheme = folder.copyShipped("Основная.mdb");
    dialogs::CDatabaseSet set;
    set.Open("tree", folder.base(), scheme);
    for (const char* number : {"1", "2", "3", "4", "5"}) {
        // A new host, new lists and a new tree for each number, so nothing carries over from the
        // scheme before. Only the opened databases are shared.
        RecordingTreeHost host;
        PlainEquipmentList types, objects;
        CTreeChoice tree(&host);
        ASSERT_EQ(tree.SetScheme(&set, &types, &objects, number, "1", "П1", " "), 1) << number;
        EXPECT_TRUE(host.errors.empty());
        // More than the root alone: at least one type must have objects.
        ASSERT_GT(tree.items().size(), 1u);
        // The types' ranges cover the list without gaps, in order.
        int next = 0;
        for (std::size_t i = 1; i < tree.items().size(); ++i) {
            // Each range must start right after the previous one ends: after 0..1 the next begins
            // at 2.
            EXPECT_EQ(tree.items()[i].First, next) << number;
            next = tree.items()[i].Last + 1;
        }
        // Not an equality, because objects whose equipment name matches no type stay behind the
        // last range.
        EXPECT_LE(next, static_cast<int>(objects.items.size()));
        // Such leftover objects are checked here too: each one needs the text its place supplies.
        for (const auto& item : objects.items)
            EXPECT_FALSE(item.entry->displayText.empty());
    }
    set.Close();
}

} // namespace
} // namespace pelta::substation
