/*
 * Checks the choices offered before a selection or an export: what a table name says about its
 * kind, which database each layer line belongs to, and how changed objects are queried. The query
 * is tested twice, once by running it on a small database made on the spot and once by comparing
 * its text and bound values. The first shows that odd user names stay plain data, the second fixes
 * the order of conditions and parameters.
 */
#include "app/shell/selectionchoices.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/fs/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelta::app {
namespace {

TEST(SelectionChoices, ExportKindsByPrefix) {
    struct Case {
        const char* name;
        ExportKind kind;
        const char* shown;
    };
    // A known prefix sets the kind and is cut from the shown name. The match depends on case, so
    // "out_малые" counts as a plain scheme table and keeps its whole name.
    for (const Case& c :
         {Case{"OUT_Участки", ExportKind::Full, "Участки"}, Case{"CMP_Узлы", ExportKind::Compact, "Узлы"},
          Case{"DBL_Насосы", ExportKind::Combined, "Насосы"},
          Case{"HS_Источники", ExportKind::HeatSupply, "Источники"},
          Case{"Потребители", ExportKind::Scheme, "Потребители"},
          Case{"out_малые", ExportKind::Scheme, "out_малые"}}) {
        EXPECT_EQ(exportKindOf(c.name), c.kind) << c.name;
        EXPECT_EQ(exportShownName(c.name), c.shown) << c.name;
    }
}

TEST(SelectionChoices, LayerDatabasesHoldEveryLayer) {
    std::vector<ChooserLayer> layers;
    for (int i = 0; i < 300; ++i)
        layers.push_back({i % 2 ? "a.mdb" : "b.mdb", i % 3});
    // With -1 every layer gives its database. Index 299 is odd, hence "a.mdb".
    const std::vector<std::string> all = layerDatabases(layers, -1);
    ASSERT_EQ(all.size(), 300u); // no cap at 256
    EXPECT_EQ(all[299], "a.mdb");
    EXPECT_TRUE(severalDatabases(all));
    // With a number given, the result still has one place per layer, so indexes keep matching the
    // lines. Layer 2 has 2 % 3 = 2 and shows its database, layer 3 has 3 % 3 = 0 and stays empty.
    const std::vector<std::string> lines = layerDatabases(layers, 2);
    EXPECT_EQ(lines[2], "b.mdb");
    EXPECT_EQ(lines[3], "");
    // Two layers of one database do not count as several; different names matter, not the number
    // of lines.
    EXPECT_FALSE(severalDatabases(layerDatabases({{"a.mdb", 1}, {"a.mdb", 1}}, 1)));
}

TEST(SelectionChoices, ChangedObjectsBindTheUserAndTheDate) {
    fs::TempFolder folder("pelta-changed");
    const std::string path = (folder.path() / "s.mdb").string();
    dao::Database::createDatabase(path);
    dao::Workspace workspace;
    dao::Database database(workspace);
    database.open(path);
    database.execute("CREATE TABLE [Узел] ([kod] TEXT(5), [operator] TEXT(50), [date_archives] TEXT(19))");
    for (const auto& [kod, user, date] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"1", "Иванов", "2026-01-10"},
                                                                        {"2", "Иванов", "2025-12-31"},
                                                                        {"3", "x' OR '1'='1", "2026-02-01"},
                                                                        {"4", "Петров", "2026-03-01"}})
        database.execute("INSERT INTO [Узел] VALUES (?, ?, ?)",
                         {dao::Variant(kod), dao::Variant(user), dao::Variant(date)});
    // Runs the statement for one user from the start of 2026 and gathers the kods in the order the
    // query returns them.
    auto codes = [&](const std::string& user) {
        dao::Recordset rs(database);
        rs.open(changedObjectsStatement("Узел", user, "2026-01-01"), dao::RecordsetType::Snapshot);
        std::vector<std::string> found;
        for (; !rs.isEOF(); rs.moveNext())
            found.push_back(rs.value("kod").toText());
        return found;
    };
    // Row 2 has the same user but is dated 2025-12-31, one day too early. Year, month and day
    // stand in that order, so comparing the texts compares the dates.
    EXPECT_EQ(codes("Иванов"), (std::vector<std::string>{"1"}));
    // Pasted into the SQL text, this name would make the condition true for other rows as well. As
    // a bound value it matches row 3 alone.
    EXPECT_EQ(codes("x' OR '1'='1"), (std::vector<std::string>{"3"}));
    // All users: no condition on the operator; a row never changed (no date) is not taken.
    database.execute("INSERT INTO [Узел] VALUES ('5', 'Иванов', NULL)");
    EXPECT_EQ(codes(kAllUsers), (std::vector<std::string>{"1", "3", "4"}));
    dao::Recordset rs(database);
    // A table name cannot be bound as a value, so one that closes the bracket has to be refused.
    // The check below makes sure the table is still there.
    EXPECT_ANY_THROW(rs.open(changedObjectsStatement("Узел]; DROP TABLE [Узел", "a", "b")));
    EXPECT_TRUE(database.tableExists("Узел"));
    // A table without the stamp columns: the query fails.
    database.execute("CREATE TABLE [Опора] ([kod] TEXT(5))");
    EXPECT_ANY_THROW(rs.open(changedObjectsStatement("Опора", kAllUsers, "2026-01-01")));
}

TEST(SelectionChoices, ChangedObjectsStatementTextAndValues) {
    const dao::SqlText all = changedObjectsStatement("Узел", kAllUsers, "2007-02-01");
    EXPECT_EQ(all.text(), "SELECT * FROM [Узел] WHERE [date_archives] >= ? ORDER BY [date_archives]");
    ASSERT_EQ(all.params().size(), 1u);
    EXPECT_EQ(all.params()[0].toText(), "2007-02-01");
    // The date comes first and the user second, in the order of the question marks. Swapping the
    // conditions without the parameters would compare each column with the wrong value.
    const dao::SqlText one = changedObjectsStatement("Узел", "О'Брайен", "2007-02-01");
    EXPECT_EQ(one.text(),
              "SELECT * FROM [Узел] WHERE [date_archives] >= ? AND [operator] = ? ORDER BY [date_archives]");
    ASSERT_EQ(one.params().size(), 2u);
    EXPECT_EQ(one.params()[1].toText(), "О'Брайен");
}

TEST(SelectionChoices, ChangedObjectsTablesRunFromBypassToElevator) {
    const std::vector<std::string> tables = changedObjectsTables();
    // Pins the size and both ends of the list, so a table added or removed has to be entered here
    // too.
    ASSERT_EQ(tables.size(), 40u);
    EXPECT_EQ(tables.front(), "Байпас");
    EXPECT_EQ(tables.back(), "Элеватор");
    EXPECT_NE(std::find(tables.begin(), tables.end(), "Участок теплопровода"), tables.end());
}

} // namespace
} // namespace pelta::app
