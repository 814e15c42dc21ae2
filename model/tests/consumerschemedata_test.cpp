/*
 * Checks how consumer schemes are read from an auxiliary database and written out as the inner
 * scheme of one consumer. loadConsumerSchemeStructure sorts the element rows of each scheme into
 * connections by table, nodes and make-up nodes; the valve state lookup and unfoldConsumerScheme
 * work from these, so the load has to come first. loadConsumerTabLayout is a separate read that
 * gives the tab flags of each scheme. Most tests build their own auxiliary file; the last reads
 * the one shipped with the program.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

#include "model/consumerschemedata.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::model {
namespace {

using Variant = dao::Variant;

using testing::AuxiliaryFile;

// A row with blank sides stands for both pipes and gives two connections, supply first. The first
// row therefore fills valves 0 and 1 and the second row valve 2, which makes three. A node takes
// its coordinates from the first row that names it, so "1 П" stays at 200, 0 although the second
// row says 200, 5.
TEST(ConsumerSchemeData, CommonRowsAreDoubledPerPipeAndFirstCoordinatesKept) {
    AuxiliaryFile file;
    file.structure();
    file.element("1", 27, "Т1", " ", "1", " ", 0, 0, 200, 0);    // blank side: one per pipe
    file.element("1", 12, "1", "П", "3", "О", 200, 5, 400, 0);   // sides as read; "1 П" was placed at 200 0
    file.element("1", 70, "3", "О", "4", "О", 999, 999, 600, 0); // "3 О" keeps its first coordinates
    file.element("1", 60, "М", "О", "", "", 50, 50, 0, 0);       // a make-up node, not an element
    file.element("2", 39, "А", "П", "Б", "П", 0, 0, 1, 1);
    CConsumerSchemeData data;
    data.loadConsumerSchemeStructure(file.path());

    const auto& valves = data.schemeConnections().at("1").at("Задвижка");
    ASSERT_EQ(valves.size(), 3u);
    EXPECT_EQ(valves[0].first.side, U'П');
    EXPECT_EQ(valves[0].second.side, U'П');
    EXPECT_EQ(valves[1].first.side, U'О');
    EXPECT_EQ(valves[1].second.side, U'О');
    EXPECT_EQ(valves[1].destination, "на вводе");
    EXPECT_EQ(valves[2].first.side, U'П');
    EXPECT_EQ(valves[2].second.side, U'О');
    // Both ends of this row carry a side, so it is not doubled.
    EXPECT_EQ(data.schemeConnections().at("1").at("Диафрагма").size(), 1u);
    EXPECT_EQ(data.schemeConnections().at("1").count("Узел подпитки"), 0u);

    const CConsumerSchemeData::NodeSet& nodes = data.schemeNodes().at("1");
    // Т1 and 1 on both pipes, 3 and 4 on the return: 6 entries.
    EXPECT_EQ(nodes.size(), 6u);
    // The zeros are placeholders: the set compares name and side, not coordinates, so the search
    // finds the node at 200, 0.
    const auto one = nodes.find(SchemeNodeRecord{"1", U'П', 0, 0});
    ASSERT_NE(one, nodes.end());
    EXPECT_EQ(one->x, 200);
    EXPECT_EQ(one->y, 0);
    const auto three = nodes.find(SchemeNodeRecord{"3", U'О', 0, 0});
    ASSERT_NE(three, nodes.end());
    EXPECT_EQ(three->x, 400);
    // Return before supply before blank for one name.
    EXPECT_EQ(nodes.begin()->name, "1");
    EXPECT_EQ(nodes.begin()->side, U'О');
    ASSERT_EQ(data.schemeMakeupNodes().at("1").size(), 1u);
    EXPECT_EQ(data.schemeMakeupNodes().at("1").begin()->name, "М");

    // A second read starts afresh.
    data.loadConsumerSchemeStructure(file.path());
    // Adding to the earlier result would give six.
    EXPECT_EQ(data.schemeConnections().at("1").at("Задвижка").size(), 3u);
}

// The place of installation decides the state: 27 gives 1, 39 gives 2 and others, such as 12, give
// 0. An unknown scheme or connection gives 0 as well, so 0 does not tell whether the valve exists.
TEST(ConsumerSchemeData, ValveStateAndTheReverseRule) {
    AuxiliaryFile file;
    file.structure();
    file.element("1", 27, "А", "П", "Б", "П", 0, 0, 1, 1);
    file.element("1", 39, "В", "О", "Г", "О", 0, 0, 1, 1);
    file.element("1", 12, "Д", "П", "Е", "О", 0, 0, 1, 1);
    CConsumerSchemeData data;
    data.loadConsumerSchemeStructure(file.path());
    EXPECT_EQ(data.getInternalValveState("1", "А", U'П', "Б", U'П'), 1);
    EXPECT_EQ(data.getInternalValveState("1", "В", U'О', "Г", U'О'), 2);
    EXPECT_EQ(data.getInternalValveState("1", "Д", U'П', "Е", U'О'), 0); // place 12
    // Reverse orientation: only when both ends lie on the first given side.
    EXPECT_EQ(data.getInternalValveState("1", "Б", U'П', "А", U'О'), 1);
    // Stored is А П to Б П. Asked from the other end, the first given side must equal both stored
    // sides and the second is ignored: П matches above, О fails here. Asked in the stored
    // direction, as in the next check, both sides must match.
    EXPECT_EQ(data.getInternalValveState("1", "Б", U'О', "А", U'П'), 0);
    EXPECT_EQ(data.getInternalValveState("1", "А", U'П', "Б", U'О'), 0);
    EXPECT_EQ(data.getInternalValveState("9", "А", U'П', "Б", U'П'), 0);
}

// Flags are numbered from the first column after the counter and the scheme number, so sost is 0,
// otopln is 1 and kod is 2. Text columns count too: "T" becomes 1 and "f" becomes 0.
TEST(ConsumerSchemeData, TabLayoutFlagsAndMissingColumns) {
    AuxiliaryFile file;
    file.exec("CREATE TABLE [Исходные данные реального потребителя по вкладкам] ([nomer] COUNTER, "
              "[cxema] TEXT(10), [sost] SHORT, [otopln] SHORT, [kod] TEXT(5))");
    file.exec(
        "INSERT INTO [Исходные данные реального потребителя по вкладкам] ([cxema], [sost], [otopln], [kod]) "
        "VALUES ('3', 1, 2, 'T'), ('1', 0, 0, 'f')");
    CConsumerSchemeData data;
    data.loadConsumerTabLayout(file.path());
    // The index is -1 when the column is missing, so callers must test it before using it.
    EXPECT_EQ(data.a14FlagIndex(), -1); // no a14 column
    EXPECT_EQ(data.otoplnFlagIndex(), 1);
    const CConsumerSchemeData::TabFlags* three = data.findConsumerTabFlags("3");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ((*three)[0], 1);
    EXPECT_EQ((*three)[1], 2);
    EXPECT_EQ((*three)[2], 1); // "T"
    EXPECT_EQ((*data.findConsumerTabFlags("1"))[2], 0);
    EXPECT_EQ(data.findConsumerTabFlags("7"), nullptr);

    // A file that does not exist is not an error: neither load throws, and the data stays empty.
    CConsumerSchemeData none;
    none.loadConsumerTabLayout(file.path() + ".нет");
    none.loadConsumerSchemeStructure(file.path() + ".нет");
    EXPECT_FALSE(none.hasTabLayout());
    EXPECT_TRUE(none.schemeConnections().empty());
}

TEST(ConsumerSchemeData, UnfoldingWritesTheInnerSchemeOfOneConsumer) {
    AuxiliaryFile file;
    file.structure();
    // Place 80 leads to a table that the unfolding does not write. Its element is passed over with
    // one message naming the table.
    file.exec("INSERT INTO [B3_Перечень оборудования схем] ([name_enginery], [name_tabl]) VALUES ('Шкаф', "
              "'Прочее')");
    file.exec("INSERT INTO [B4_Место установки оборудования] VALUES (80, 'Шкаф', 'шкаф')");
    // Blank sides here give two valve rows and the nodes Т1 and 1 on both pipes. The long x shows
    // the rounding: 12.345678912 is stored as 12.34568.
    file.element("1", 27, "Т1", " ", "1", " ", 12.345678912, 0, 200, 0);
    file.element("1", 39, "1", "П", "2", "П", 200, 0, 400, 0);
    file.element("1", 70, "2", "П", "3", "П", 400, 0, 600, 0);
    file.element("1", 60, "М", "О", "", "", 50, -50, 0, 0);
    file.element("1", 80, "3", "П", "4", "П", 600, 0, 800, 0);
    CConsumerSchemeData data;
    data.loadConsumerSchemeStructure(file.path());
    testing::SchemeFixture scheme;
    std::vector<std::string> messages;
    // The rows go under code "7" with П1 as their owner; "1" is the number of the scheme to
    // unfold. Messages are collected in the caller's list.
    data.unfoldConsumerScheme(scheme.cursor(), "7", "П1", "1", messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Прочее"), std::string::npos);

    // Joins the fields of a row with bars and shows a nullish value as "-", which lets the lists
    // below tell a stored 0 from a Null.
    auto rows = [&](const std::string& sql) {
        dao::Recordset rs(scheme.db());
        rs.open(sql, dao::RecordsetType::Snapshot);
        std::vector<std::string> out;
        for (; !rs.isEOF(); rs.moveNext()) {
            std::string row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row += (i ? "|" : "") + (rs.value(i).isNullish() ? std::string("-") : rs.value(i).toText());
            out.push_back(row);
        }
        return out;
    };
    // The two valves at place 27 are stored open with a blank state, the one at place 39 closed
    // with "*".
    EXPECT_EQ(
        rows("SELECT [kod1], [uzel1], [pr1], [uzel2], [pr2], [kod_p], [uzel_p], [pr_p], [name_zd], [sost] "
             "FROM [Задвижка] ORDER BY [nomer]"),
        (std::vector<std::string>{"7|Т1|П|1|П|7|П1| |на вводе| ", "7|Т1|О|1|О|7|П1| |на вводе| ",
                                  "7|1|П|2|П|7|П1| |перемычка|*"}));
    EXPECT_EQ(rows("SELECT [uzel1], [uzel2], [name_mesto] FROM [Диафрагма]"),
              std::vector<std::string>{"2|3|шайба"});
    // Nodes in set order (return before supply for one name), coordinates to 7
    // digits, a 0 left Null; the nodes of the passed-over table stay among them.
    EXPECT_EQ(
        rows("SELECT [uzel], [pr], [kod_p], [uzel_p], [x], [y] FROM [Узел] ORDER BY [nomer]"),
        (std::vector<std::string>{"1|О|7|П1|200|-", "1|П|7|П1|200|-", "2|П|7|П1|400|-", "3|П|7|П1|600|-",
                                  "4|П|7|П1|800|-", "Т1|О|7|П1|12.34568|-", "Т1|П|7|П1|12.34568|-"}));
    // A make-up node of the template becomes a row of this table and is not among the nodes above.
    EXPECT_EQ(rows("SELECT [uzel], [pr], [x], [y] FROM [Водоразборный прибор]"),
              std::vector<std::string>{"М|О|50|-50"});

    // A scheme number without entries writes nothing.
    data.unfoldConsumerScheme(scheme.cursor(), "7", "П2", "9", messages);
    // The seven rows are those of П1 from the first call.
    EXPECT_EQ(rows("SELECT [nomer] FROM [Узел]").size(), 7u);
}

TEST(ConsumerSchemeData, ShippedLayoutMarksTheElevatorScheme) {
    CConsumerSchemeData data;
    data.loadConsumerTabLayout((std::filesystem::path(PELTA_PROGRAM_DIR) / "Вспомогат.mdb").string());
    // Has to be an assertion that stops the test: -1 cast to an unsigned index below would read
    // far outside the flags.
    ASSERT_GE(data.a14FlagIndex(), 0);
    const CConsumerSchemeData::TabFlags* elevator = data.findConsumerTabFlags("1");
    ASSERT_NE(elevator, nullptr);
    EXPECT_NE((*elevator)[static_cast<std::size_t>(data.a14FlagIndex())], 0);
}

} // namespace
} // namespace pelta::model
