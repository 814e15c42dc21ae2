#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <limits>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/consumerschemedata.h"
#include "model/networktables.h"
#include "model/readconnection.h"
#include "model/resultreadsahead.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"

namespace pelta::model {
namespace {

using testing::SchemeFixture;
using Variant = dao::Variant;

std::string programFile(const char* name) {
    return (std::filesystem::path(PELTA_PROGRAM_DIR) / name).string();
}

// A small network: a source, two common nodes, a node split per pipe, a
// common node beyond it and a real consumer in its building.
//
//   ИСТ ── #17 ══ #5 ── ТК1(П/О) ── N4 ── П1
void fillNetwork(SchemeFixture& f) {
    for (const char* table : {"Расчетная схема", "Район эксплуатации", "Система теплоснабжения"})
        f.exec(std::string("DELETE FROM [") + table + "]");
    f.exec("INSERT INTO [Район эксплуатации] ([name_rn]) VALUES ('Северный')");
    f.exec("INSERT INTO [Расчетная схема] ([kod_rs], [kod_ist], [nomer_rn]) VALUES ('1', 'И1', ?)",
           {Variant(f.db().lastInsertRowId())});
    f.exec("INSERT INTO [Система теплоснабжения] ([name_sys]) VALUES ('Город')");
    f.exec("INSERT INTO [Здание] ([name_building], [h], [geodz]) VALUES ('Школа', 12.5, 0)");
    f.exec("INSERT INTO [Источник тепла] ([kod_ist], [kod], [uzel], [pr], [x], [y], [geodz]) "
           "VALUES ('И1', '1', 'ИСТ', ' ', 50, 100, 120)");
    f.addNode("Узел", "1", "#17", " ", 100, 100);
    f.addNode("Узел", "1", "#5", " ", 200, 100);
    f.addNode("Узел", "1", "ТК1", "П", 300, 100);
    f.addNode("Узел", "1", "ТК1", "О", 300, 90);
    f.addNode("Узел", "1", "N4", " ", 400, 100);
    f.addNode("Узел", "1", "У30", " ", 450, 100);
    f.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [cxema], [nomer_building], "
           "[geodz], [otoplz], [f_otoplz], [gvpr]) VALUES ('1', 'П1', ' ', 500, 100, '1', 1, 131, 0.5, 0, "
           "0.25)");
    // The inner scheme of N4.
    f.addNode("Узел", "1", "У2", " ", 10, 10, "1", "N4");
    f.addNode("Узел", "1", "У41", " ", 20, 10, "1", "N4");
    f.addNode("Узел присоединения", "1", "N4", " ", 5, 10, "1", "N4");
    f.addElement("Участок теплопровода", "1", "ИСТ", " ", "#17", " ", "", 60, 0.5);
    f.addElement("Участок теплопровода", "1", "#17", " ", "#5", " ", "150 100 ", 100, 0.3);
    f.addElement("Участок теплопровода", "1", "#17", " ", "#5", " ", "150 120 ", 150, 0.3);
    f.addElement("Участок теплопровода", "1", "#5", " ", "ТК1", " ", "", 100, 0.2);
    f.addElement("Участок теплопровода", "1", "ТК1", " ", "N4", " ", "", 100, 0.2);
    f.addElement("Участок теплопровода", "1", "N4", " ", "П1", " ", "", 100, 0.1);
    f.addElement("Участок теплопровода", "1", "У2", " ", "У41", " ", "");
    f.exec("UPDATE [Участок теплопровода] SET [kod_p] = '1', [uzel_p] = 'N4' WHERE [uzel1] = 'У2'");
    // A valve with its supply and return rows on one polyline, another with two polylines.
    f.addElement("Задвижка", "1", "#17", "П", "#5", "П", "150 140 ");
    f.addElement("Задвижка", "1", "#17", "О", "#5", "О", "150 140 ");
    f.addElement("Задвижка", "1", "N4", "П", "П1", "П", "450 140 ");
    f.addElement("Задвижка", "1", "N4", "О", "П1", "О", "450 60 ");
    f.exec("UPDATE [Задвижка] SET [sost] = '*' WHERE [nomer] = 4");
    f.addElement("Регулятор расхода", "1", "#17", "П", "#5", "П", "150 80 ");
    f.exec("INSERT INTO [Узел с заданным напором] ([kod], [uzel], [uzel_m]) VALUES ('1', 'ИСТ', '')");
}

// A result table of two-node elements: the end keys, the given number
// columns and the owner key, as the engine writes them.
// US_OUT with the columns the load reads: heads, temperatures, the owner.
void addHeadTable(SchemeFixture& f) {
    f.addTable("US_OUT", {{"nomer", "COUNTER"},
                          {"kod", "TEXT(6)"},
                          {"uzel", "TEXT(26)"},
                          {"pr", "TEXT(1)"},
                          {"pih", "DOUBLE"},
                          {"t", "DOUBLE"},
                          {"kod_p", "TEXT(6)"},
                          {"uzel_p", "TEXT(26)"},
                          {"pr_p", "TEXT(1)"}});
}

// PT_OUT with the consumer's state text and the three numbers the load reads.
void addConsumerResultTable(SchemeFixture& f) {
    f.addTable("PT_OUT", {{"nomer", "COUNTER"},
                          {"kod", "TEXT(6)"},
                          {"uzel", "TEXT(26)"},
                          {"pr", "TEXT(1)"},
                          {"a3", "TEXT(50)"},
                          {"a15", "DOUBLE"},
                          {"a16", "DOUBLE"},
                          {"a17", "DOUBLE"}});
}

void linkResultTable(SchemeFixture& f, const std::string& name, const std::vector<std::string>& numbers) {
    std::vector<std::pair<std::string, std::string>> columns{{"nomer", "COUNTER"}};
    for (const char* end : {"1", "2"}) {
        columns.emplace_back(std::string("kod") + end, "TEXT(6)");
        columns.emplace_back(std::string("uzel") + end, "TEXT(26)");
        columns.emplace_back(std::string("pr") + end, "TEXT(1)");
    }
    for (const std::string& number : numbers)
        columns.emplace_back(number, "DOUBLE");
    columns.emplace_back("kod_p", "TEXT(6)");
    columns.emplace_back("uzel_p", "TEXT(26)");
    f.addTable(name, columns);
}

class LoaderTest : public ::testing::Test {
protected:
    void load() {
        schemes.loadConsumerTabLayout(programFile("Вспомогат.mdb"));
        model.schemeDb = &fixture.cursor();
        model.consumerSchemeData = &schemes;
        model.LoadNetwork(nullptr);
    }
    ElementRecord* node(const std::string& uzel, const std::string& pr = " ") {
        return model.graph->FindNode(makeNodeKey("1", uzel, pr));
    }
    SchemeFixture fixture;
    CConsumerSchemeData schemes;
    CSchemeModel model;
};

TEST_F(LoaderTest, WholeNetworkNodesLinksAndSchemeValues) {
    fillNetwork(fixture);
    load();
    ASSERT_NE(model.graph, nullptr);
    EXPECT_EQ(model.graph, model.wholeGraph());
    EXPECT_TRUE(model.loadMessages.empty()) << model.loadMessages.front();
    // Seven top-level nodes (ТК1 twice), none of N4's inner scheme.
    EXPECT_EQ(model.graph->nodes().size(), 8u);
    EXPECT_EQ(node("У2"), nullptr);
    EXPECT_EQ(model.systemName, "Город");
    EXPECT_EQ(model.schemeCode, "1");
    EXPECT_EQ(model.schemeDistrict.at("1"), "Северный");
    EXPECT_EQ(model.sourceNodes.at("И1"), makeNodeKey("1", "ИСТ", " "));
    EXPECT_EQ(model.lastNodeNumber, 17); // "#17" and "#5"; "У30" counts only inside an inner scheme

    // Node classes, rows and what the tables add.
    ElementRecord* source = node("ИСТ");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->nodeClass, HeatSource);
    EXPECT_EQ(source->fixedHeadRow, 1);
    EXPECT_EQ(source->geodz, 120);
    ElementRecord* consumer = node("П1");
    ASSERT_NE(consumer, nullptr);
    EXPECT_EQ(consumer->nodeClass, RealConsumer);
    EXPECT_EQ(consumer->hasInnerScheme, 1);
    EXPECT_EQ(consumer->hz, 12.5);   // the building's height
    EXPECT_EQ(consumer->geodz, 131); // the building's ground mark is 0
    EXPECT_EQ(consumer->heatingLoad, 0.5);
    EXPECT_EQ(consumer->hotWaterLoad, 0.25);
    EXPECT_EQ(consumer->hasDesignLoads, 1);
    EXPECT_EQ(consumer->hasActualLoads, 0);
    EXPECT_EQ(consumer->cxema, "1");
    EXPECT_EQ(consumer->layoutFlagA14, 1); // scheme 1 has an elevator
    EXPECT_EQ(consumer->layoutFlagOtopln, 0);
    EXPECT_EQ(node("N4")->hasInnerScheme, 1); // rows owned by it
    EXPECT_EQ(node("#5")->hasInnerScheme, 0);
    ElementRecord* supply = node("ТК1", "П");
    ElementRecord* ret = node("ТК1", "О");
    EXPECT_EQ(supply->supplyRow, 3);
    EXPECT_EQ(supply->returnRow, -1);
    EXPECT_EQ(ret->returnRow, 4);
    EXPECT_EQ(node("#5")->supplyRow, node("#5")->returnRow);

    // A common section row next to a split node: one link on each pipe.
    ElementRecord* five = node("#5");
    const LinkRef toSupply = CNetworkGraph::findLink(five, supply);
    const LinkRef toReturn = CNetworkGraph::findLink(five, ret);
    ASSERT_TRUE(toSupply);
    ASSERT_TRUE(toReturn);
    EXPECT_EQ(toSupply.link->supplyRow, 4);
    EXPECT_EQ(toSupply.link->returnRow, -1);
    EXPECT_EQ(toReturn.link->returnRow, 4);
    EXPECT_EQ(toReturn.link->supplyRow, -1);
    EXPECT_EQ(CNetworkGraph::linkCount(supply), 2);
    EXPECT_EQ(CNetworkGraph::linkCount(ret), 2);
    // Parallel sections, the two valve rows on one polyline sharing a link, the regulator.
    ElementRecord* seventeen = node("#17");
    EXPECT_EQ(CNetworkGraph::linkCount(seventeen), 1 + 2 + 1 + 1);
    const LinkRef valve = CNetworkGraph::FindLinkOfKind(seventeen, five, GateValve);
    ASSERT_TRUE(valve);
    EXPECT_EQ(valve.link->supplyRow, 1);
    EXPECT_EQ(valve.link->returnRow, 2);
    EXPECT_EQ(CNetworkGraph::linkCount(consumer), 1 + 2); // the valve rows on two polylines: two links
    int closedPipes = 0;
    for (LinkRef ref : linksOf(consumer))
        closedPipes += ref.link->returnData.stateMark;
    EXPECT_EQ(closedPipes, 1);
    const LinkRef section = CNetworkGraph::FindLinkOfKind(node("ИСТ"), seventeen, PipeSection);
    ASSERT_TRUE(section);
    EXPECT_EQ(section.link->supplyData.dlina, 60);
    EXPECT_EQ(section.link->returnData.diametr, 0.5);
    // Average span: end to end, 0.01 m per unit, once per section row of the
    // network itself: 50, 100, 100, 100 (to the supply node ТК1), 100, 100 units.
    EXPECT_NEAR(model.averageSpan, (0.5 + 1 + 1 + 1 + 1 + 1) / 6, 1e-12);
    EXPECT_EQ(model.bounds, (DRect{50, 60, 500, 140}));
    // Column numbers kept per model: dru_home of Диафрагма, sost and dlina of the tables.
    EXPECT_GT(model.orificeHomeColumn, 0);
    EXPECT_EQ(model.elementColumns[GateValve].sost, 2);
    EXPECT_EQ(model.elementColumns[GateValve].dlina, -1);
    EXPECT_GT(model.elementColumns[PipeSection].dlina, 0);
    // Numbers in the table, whatever columns the load read: the windows count them so.
    const std::vector<dao::FieldDef> fields = fixture.db().tableDef("Участок теплопровода").fields;
    auto numberOf = [&](std::string_view name) {
        for (const dao::FieldDef& field : fields)
            if (field.name == name)
                return field.ordinalPosition + 1;
        return -1;
    };
    EXPECT_EQ(model.elementColumns[PipeSection].dlina, numberOf("dlina"));
    EXPECT_EQ(model.elementColumns[PipeSection].diametr, numberOf("diametr"));
    EXPECT_EQ(model.elementColumns[PipeSection].sost, numberOf("sost"));
}

// An orifice carries the diameter its sizing found (dru_home); a row without one gives 0.
TEST_F(LoaderTest, AnOrificeCarriesTheDiameterOfItsSizing) {
    fillNetwork(fixture);
    fixture.addElement("Диафрагма", "1", "#17", " ", "#5", " ", "150 160 ");
    const int sized = fixture.addElement("Диафрагма", "1", "#17", " ", "#5", " ", "150 170 ");
    fixture.exec("UPDATE [Диафрагма] SET [dru_home] = 7.5 WHERE [nomer] = ?", {Variant(sized)});
    load();
    std::vector<std::pair<std::int32_t, double>> orifices;
    for (LinkRef ref : linksOf(node("#17")))
        if (ref.link->elementIndex == Orifice)
            orifices.emplace_back(ref.link->supplyRow, ref.link->supplyData.dru_home);
    std::sort(orifices.begin(), orifices.end());
    ASSERT_EQ(orifices.size(), 2u);
    EXPECT_EQ(orifices[0].second, 0.0);
    EXPECT_EQ(orifices[1], (std::pair<std::int32_t, double>{sized, 7.5}));
}

TEST_F(LoaderTest, InnerSchemeOfANodeAndBackToTheKeptWholeNetwork) {
    fillNetwork(fixture);
    load();
    CNetworkGraph* whole = model.graph;
    ElementRecord* n4 = node("N4");
    model.FreeNetwork();
    model.LoadNetwork(n4);
    ASSERT_NE(model.graph, whole);
    EXPECT_EQ(model.currentSubnet->key, n4->key);
    EXPECT_EQ(model.graph->nodes().size(), 3u); // У2, У41 and the connection node
    EXPECT_EQ(model.lastNodeNumber, 41);
    ElementRecord* u2 = model.graph->FindNode(makeNodeKey("1", "У2", " "));
    ASSERT_NE(u2, nullptr);
    EXPECT_EQ(CNetworkGraph::linkCount(u2), 1);
    EXPECT_EQ(model.graph->FindNode(makeNodeKey("1", "N4", " "))->nodeClass, ConnectionNode);
    // The whole network comes back without reading.
    model.FreeNetwork();
    fixture.exec("DELETE FROM [Узел] WHERE [uzel] = '#17'");
    model.LoadNetwork(nullptr);
    EXPECT_EQ(model.graph, whole);
    EXPECT_NE(node("#17"), nullptr);
    EXPECT_EQ(model.currentSubnet, nullptr);
}

TEST_F(LoaderTest, SelectionBySubnetBindsTheNodeKey) {
    ElementRecord owner(makeNodeKey("12", "N1' OR 1=1 --", " "));
    const dao::SqlText statement = selectBySubnet("Узел", &owner);
    EXPECT_EQ(statement.text().find("DROP"), std::string::npos);
    ASSERT_EQ(statement.params().size(), 2u);
    EXPECT_EQ(statement.params()[0].toText(), "12");
    EXPECT_EQ(statement.params()[1].toText(), "N1' OR 1=1 --");
    fixture.addNode("Узел", "12", "A", "П", 1, 1, "12", "N1' OR 1=1 --");
    fixture.addNode("Узел", "12", "B", " ", 1, 1, "12", "N2");
    dbaccess::CDbFile cursor(&fixture.cursor());
    ASSERT_TRUE(cursor.OpenRecordset(statement, true));
    EXPECT_EQ(cursor.GetRecordCount(), 1);
}

TEST_F(LoaderTest, ResultsAttachToNodesAndLinks) {
    fillNetwork(fixture);
    linkResultTable(fixture, "UT_OUT", {"a7", "a8", "a9", "a13", "a14", "tzam"});
    auto utRow = [&](const char* u1, const char* p1, const char* u2, const char* p2, double a7, double a13) {
        fixture.exec(
            "INSERT INTO [UT_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [a7], [a8], [a9], [a13], "
            "[a14], [tzam]) VALUES ('1', ?, ?, '1', ?, ?, ?, 0, 1.5, ?, 2.5, 3.5)",
            {Variant(std::string(u1)), Variant(std::string(p1)), Variant(std::string(u2)),
             Variant(std::string(p2)), Variant(a7), Variant(a13)});
    };
    utRow("#17", "П", "#5", "П", 150, 11); // 1: the longer of the parallel sections
    utRow("#17", "П", "#5", "П", 100, 12); // 2: the shorter
    utRow("#5", "О", "#17", "О", 100, 13); // 3: given from end B: opposite sign
    utRow("ИСТ", " ", "#17", " ", 60, 14); // 4: a common row: both pipes of the section
    linkResultTable(fixture, "RS_OUT", {"a11"});
    fixture.exec("INSERT INTO [RS_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [a11]) "
                 "VALUES ('1', '#17', 'П', '1', '#5', 'П', 42)");
    addHeadTable(fixture);
    fixture.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t]) VALUES ('1', 'ТК1', 'О', 31.5, 70)");
    fixture.exec(
        "INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t]) VALUES ('1', 'ТК1', 'П', 58.25, 110)");
    fixture.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [kod_p], [uzel_p], [pr_p]) "
                 "VALUES ('1', 'N4', ' ', 44, '1', 'N4', ' ')");
    load();

    ElementRecord* seventeen = node("#17");
    ElementRecord* five = node("#5");
    SectionLink* longer = nullptr;
    SectionLink* shorter = nullptr;
    for (LinkRef ref : linksOf(seventeen))
        if (ref.other() == five && ref.link->elementIndex == PipeSection)
            (ref.link->supplyData.dlina == 150 ? longer : shorter) = ref.link;
    ASSERT_NE(longer, nullptr);
    ASSERT_NE(shorter, nullptr);
    EXPECT_EQ(longer->resultRowSupply, 1);
    EXPECT_EQ(longer->supplyData.flow, 11);
    EXPECT_EQ(shorter->resultRowSupply, 2);
    EXPECT_EQ(shorter->supplyData.flow, 12);
    EXPECT_EQ(shorter->resultRowReturn, 3);
    EXPECT_EQ(shorter->returnData.flow, -13);
    EXPECT_EQ(shorter->supplyData.a9, 1.5);
    EXPECT_EQ(shorter->supplyData.a14, 2.5);
    EXPECT_EQ(shorter->returnData.tzam, 3.5);
    EXPECT_EQ(longer->resultRowReturn, -1);
    const LinkRef first = CNetworkGraph::FindLinkOfKind(node("ИСТ"), seventeen, PipeSection);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.link->resultRowSupply, 4);
    EXPECT_EQ(first.link->resultRowReturn, 4);
    EXPECT_EQ(first.link->supplyData.flow, 14);
    EXPECT_EQ(first.link->returnData.flow, 14);
    // The regulator row of RS_OUT finds the flow regulator.
    const LinkRef regulator = CNetworkGraph::FindLinkOfKind(seventeen, five, FlowRegulator);
    ASSERT_TRUE(regulator);
    EXPECT_EQ(regulator.link->resultRowSupply, 1);
    EXPECT_EQ(regulator.link->supplyData.flow, 42);
    // Heads.
    EXPECT_EQ(node("ТК1", "О")->headRowReturn, 1);
    EXPECT_EQ(node("ТК1", "О")->headReturn, 31.5);
    EXPECT_EQ(node("ТК1", "О")->tReturn, 70);
    EXPECT_EQ(node("ТК1", "П")->headSupply, 58.25);
    EXPECT_EQ(node("ТК1", "П")->headRowReturn, -1);
    // The inner-scheme node N4 met from N4's own links: none leads to a node named N4.
    EXPECT_EQ(node("N4")->headRowSupply, -1);
}

// A run that writes only result tables: the results read onto the network the
// model holds are those a model loading the file afresh finds, whatever the
// rows before them set (rows gone, values changed, a check valve closed by a
// result and open again, a consumer disconnected and back).
TEST_F(LoaderTest, ResultsReadAgainAreThoseOfAFreshLoad) {
    fillNetwork(fixture);
    fixture.addElement("Обратный клапан", "1", "#5", "П", "ТК1", "П", "250 100 ");
    fixture.addElement("Обратный клапан", "1", "#5", "О", "ТК1", "О", "250 90 ");
    fixture.exec("UPDATE [Обратный клапан] SET [sost] = '*' WHERE [pr1] = 'О'");
    linkResultTable(fixture, "UT_OUT", {"a7", "a8", "a9", "a13", "a14", "a15", "a16", "a17", "tzam"});
    linkResultTable(fixture, "OK_OUT", {"ras"});
    fixture.exec("ALTER TABLE [OK_OUT] ADD COLUMN [sost] TEXT(1)");
    addHeadTable(fixture);
    addConsumerResultTable(fixture);
    // The rows of one run: `k` tells the runs apart in every value.
    auto writeRun = [&](double k, bool valveClosedByResult, bool disconnected, bool innerHead = true) {
        for (const char* table : {"UT_OUT", "OK_OUT", "US_OUT", "PT_OUT"})
            fixture.exec(std::string("DELETE FROM [") + table + "]");
        const char* sections[][4] = {
            {"#17", "П", "#5", "П"}, {"#5", "О", "#17", "О"}, {"ИСТ", " ", "#17", " "}};
        for (const auto& row : sections)
            fixture.exec(
                "INSERT INTO [UT_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [a7], [a8], [a9], "
                "[a13], [a14], [a15], [a16], [a17], [tzam]) "
                "VALUES ('1', ?, ?, '1', ?, ?, 100, 0, ?, ?, ?, ?, ?, ?, ?)",
                {Variant(std::string(row[0])), Variant(std::string(row[1])), Variant(std::string(row[2])),
                 Variant(std::string(row[3])), Variant(k + 1), Variant(k + 2), Variant(k + 3), Variant(k + 4),
                 Variant(k + 5), Variant(k + 6), Variant(k + 7)});
        fixture.exec("INSERT INTO [OK_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [ras], [sost]) "
                     "VALUES ('1', '#5', 'П', '1', 'ТК1', 'П', ?, ?)",
                     {Variant(k + 8), Variant(std::string(valveClosedByResult ? "*" : " "))});
        fixture.exec("INSERT INTO [OK_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [ras], [sost]) "
                     "VALUES ('1', '#5', 'О', '1', 'ТК1', 'О', ?, ' ')",
                     {Variant(k + 9)});
        fixture.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t]) VALUES ('1', 'ТК1', 'О', ?, ?)",
                     {Variant(k + 10), Variant(k + 11)});
        if (k < 100)
            fixture.exec(
                "INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t]) VALUES ('1', 'ТК1', 'П', ?, ?)",
                {Variant(k + 12), Variant(k + 13)});
        if (innerHead)
            fixture.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [kod_p], [uzel_p], [pr_p]) "
                         "VALUES ('1', 'П1', ' ', ?, '1', 'N4', ' ')",
                         {Variant(k + 14)});
        fixture.exec("INSERT INTO [PT_OUT] ([kod], [uzel], [pr], [a3], [a15], [a16], [a17]) "
                     "VALUES ('1', 'П1', ' ', ?, ?, ?, ?)",
                     {Variant(std::string(disconnected ? "отключен" : "работает")),
                      Variant(disconnected ? 0.0 : k + 15), Variant(0.0), Variant(0.0)});
    };
    writeRun(10, true, true);
    load();
    const std::string first = testing::resultValues(*model.graph);
    const SectionLink* valve = CNetworkGraph::FindLinkOfKind(node("#5"), node("ТК1", "П"), CheckValve).link;
    ASSERT_NE(valve, nullptr);
    EXPECT_EQ(valve->supplyData.stateMark, 1);
    EXPECT_EQ(node("П1")->disconnected, 1);

    // With `ahead`, the reload's connections open before the run's rows are
    // written on another connection, as they open while pelta reopens its own;
    // with `clear` the records' results are cleared on a thread meanwhile too.
    struct Run {
        double k;
        bool valveClosed, disconnected, innerHead, ahead, clear;
    };
    const std::string path = fixture.cursor().GetDatabase()->path();
    for (const Run& run :
         {Run{200, false, false, true, true, true}, Run{30, true, false, true, false, false},
          Run{400, false, true, true, true, false}, Run{70, true, false, true, true, true},
          Run{50, false, false, false, true, true}}) {
        std::optional<ResultReadsAhead> ahead;
        if (run.ahead) {
            ahead.emplace(path, fixture.cursor().Policy(), run.clear ? model.graph : nullptr);
            ahead->awaitOpen();
            if (run.clear) {
                // Once awaited, the clearing has left nothing of the run before.
                ahead->awaitClearing();
                EXPECT_EQ(valve->supplyData.flow, 0.0) << run.k;
                EXPECT_EQ(node("П1")->disconnected, 0) << run.k;
                EXPECT_EQ(node("П1")->resultRow, -1) << run.k;
            }
        }
        writeRun(run.k, run.valveClosed, run.disconnected, run.innerHead);
        const CNetworkGraph* held = model.graph;
        const ElementRecord* consumer = node("П1");
        model.ReloadResults();
        EXPECT_EQ(ahead && ahead->taken(), run.ahead) << run.k;
        // The same network: its records stay where they were.
        EXPECT_EQ(model.graph, held);
        EXPECT_EQ(node("П1"), consumer);
        CSchemeModel fresh;
        fresh.schemeDb = &fixture.cursor();
        fresh.consumerSchemeData = &schemes;
        fresh.LoadNetwork(nullptr);
        const std::string reread = testing::resultValues(*model.graph);
        EXPECT_EQ(reread, testing::resultValues(*fresh.graph)) << run.k;
        EXPECT_NE(reread, first) << run.k;
        EXPECT_EQ(valve->supplyData.stateMark, run.valveClosed ? 1 : 0) << run.k;
        EXPECT_EQ(valve->supplyData.flow, run.valveClosed ? 0.0 : run.k + 8) << run.k;
        EXPECT_EQ(node("П1")->disconnected, run.disconnected ? 1 : 0) << run.k;
        EXPECT_EQ(node("ТК1", "П")->headRowSupply == -1, run.k >= 100) << run.k;
        // The head of the consumer's row under N4, at N4's end of the section to it.
        const LinkRef toConsumer = CNetworkGraph::FindLinkOfKind(node("N4"), node("П1"), PipeSection);
        ASSERT_TRUE(toConsumer);
        const EndHeads& heads = toConsumer.link->endHeads();
        EXPECT_EQ(std::max(heads.headSupply[0], heads.headSupply[1]), run.innerHead ? run.k + 14 : 0.0) << run.k;
        // Without the row, no head is left from the run before.
        EXPECT_EQ(std::max(heads.rowSupply[0], heads.rowSupply[1]) == -1, !run.innerHead) << run.k;
        EXPECT_EQ(std::max(heads.rowReturn[0], heads.rowReturn[1]) == -1, !run.innerHead) << run.k;
        EXPECT_EQ(std::max(heads.headReturn[0], heads.headReturn[1]), run.innerHead ? run.k + 14 : 0.0) << run.k;
    }
    // The return valve's own closed mark stays through every reread.
    const SectionLink* returnValve =
        CNetworkGraph::FindLinkOfKind(node("#5"), node("ТК1", "О"), CheckValve).link;
    ASSERT_NE(returnValve, nullptr);
    EXPECT_EQ(returnValve->returnData.stateMark, 1);
}

// The result tables are read on connections of their own, all at once; what
// they find is what the model's own connection finds, read one table after
// another: two sections between the same nodes taken in row order, a
// pressure regulator's row on the flow regulator, heads, a consumer. With a
// transaction open on the model's connection its changes, which no other
// connection sees yet, are read all the same.
TEST_F(LoaderTest, ResultsReadAtOnceAreThoseOfTheOwnConnection) {
    fillNetwork(fixture);
    linkResultTable(fixture, "UT_OUT", {"a7", "a8", "a13", "a14"});
    linkResultTable(fixture, "ZD_OUT", {"a9"});
    linkResultTable(fixture, "RS_OUT", {"a11"});
    addHeadTable(fixture);
    addConsumerResultTable(fixture);
    struct LinkRow {
        const char* table;
        const char* uzel1;
        const char* pr1;
        const char* uzel2;
        const char* pr2;
        const char* flowColumn;
        double flow;
    };
    // Without length or diameter the two #17-#5 sections are told apart by row order alone.
    const LinkRow linkRows[] = {
        {"UT_OUT", "#17", " ", "#5", " ", "a13", 11},  {"UT_OUT", "#17", " ", "#5", " ", "a13", 12},
        {"UT_OUT", "ИСТ", " ", "#17", " ", "a13", 13}, {"UT_OUT", "N4", " ", "П1", " ", "a13", 14},
        {"ZD_OUT", "#17", "П", "#5", "П", "a9", 15},   {"ZD_OUT", "#17", "О", "#5", "О", "a9", 16},
        {"RS_OUT", "#17", "П", "#5", "П", "a11", 17},
    };
    for (const LinkRow& row : linkRows)
        fixture.exec(std::string("INSERT INTO [") + row.table +
                         "] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [" + row.flowColumn +
                         "]) VALUES ('1', ?, ?, '1', ?, ?, ?)",
                     {Variant(std::string(row.uzel1)), Variant(std::string(row.pr1)),
                      Variant(std::string(row.uzel2)), Variant(std::string(row.pr2)), Variant(row.flow)});
    for (const char* uzel : {"#17", "#5", "N4"})
        fixture.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t]) VALUES ('1', ?, ' ', 50, 70)",
                     {Variant(std::string(uzel))});
    fixture.exec("INSERT INTO [PT_OUT] ([kod], [uzel], [pr], [a3], [a15], [a16], [a17]) "
                 "VALUES ('1', 'П1', ' ', 'работает', 1.5, 0, 0)");
    load();
    const std::string apart = testing::resultValues(*model.graph);
    // Each section between #17 and #5 took its own row, in the order of the rows.
    const auto sections = [&] {
        std::vector<std::pair<std::int32_t, double>> taken;
        for (LinkRef ref : linksOf(node("#17")))
            if (ref.link->elementIndex == PipeSection && ref.other() == node("#5"))
                taken.emplace_back(ref.link->resultRowSupply, ref.link->supplyData.flow);
        std::sort(taken.begin(), taken.end());
        return taken;
    };
    using Taken = std::vector<std::pair<std::int32_t, double>>;
    EXPECT_EQ(sections(), (Taken{{1, 11.0}, {2, 12.0}}));
    const LinkRef regulator = CNetworkGraph::FindLinkOfKind(node("#17"), node("#5"), FlowRegulator);
    ASSERT_TRUE(regulator);
    EXPECT_EQ(regulator.link->supplyData.flow, 17.0);
    EXPECT_EQ(node("#5")->headSupply, 50.0);
    EXPECT_EQ(node("П1")->resultA15, 1.5);

    fixture.db().beginTrans();
    model.ReloadResults();
    EXPECT_EQ(testing::resultValues(*model.graph), apart);
    fixture.exec("UPDATE [UT_OUT] SET [a13] = 21 WHERE [nomer] = 1");
    fixture.exec("UPDATE [US_OUT] SET [pih] = 22 WHERE [uzel] = '#5'");
    fixture.exec("UPDATE [PT_OUT] SET [a15] = 23");
    model.ReloadResults();
    EXPECT_EQ(sections(), (Taken{{1, 21.0}, {2, 12.0}}));
    EXPECT_EQ(node("#5")->headSupply, 22.0);
    EXPECT_EQ(node("П1")->resultA15, 23.0);
    fixture.db().rollback();
    model.ReloadResults();
    EXPECT_EQ(testing::resultValues(*model.graph), apart);
}

// The large result tables are read at once in row-id ranges; whatever the
// ranges, each record ends with what one read of the rows in their order
// leaves: the later of two rows of a node wins, sections between the same
// nodes take their rows in row order (a third finds none free), and the head
// at a link's end is that of the later row. Rows deleted between two others
// leave gaps in the row ids.
TEST_F(LoaderTest, ResultsReadInRowRangesAreThoseOfOneRead) {
    fillNetwork(fixture);
    linkResultTable(fixture, "UT_OUT", {"a7", "a8", "a13", "a14"});
    linkResultTable(fixture, "RS_OUT", {"a11"});
    addHeadTable(fixture);
    addConsumerResultTable(fixture);
    const auto section = [&](const char* uzel1, const char* uzel2, double flow, double a14) {
        fixture.exec("INSERT INTO [UT_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [a13], [a14]) "
                     "VALUES ('1', ?, ' ', '1', ?, ' ', ?, ?)",
                     {Variant(std::string(uzel1)), Variant(std::string(uzel2)), Variant(flow), Variant(a14)});
    };
    const auto head = [&](const char* uzel, const char* pr, double pih, const char* owner = "") {
        fixture.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t], [kod_p], [uzel_p], [pr_p]) "
                     "VALUES ('1', ?, ?, ?, ?, ?, ?, ' ')",
                     {Variant(std::string(uzel)), Variant(std::string(pr)), Variant(pih), Variant(pih + 20),
                      Variant(std::string(*owner ? "1" : "")), Variant(std::string(owner))});
    };
    section("#17", "#5", 11, 1);
    section("ИСТ", "#17", 12, 2);
    head("#5", " ", 51);
    head("П1", " ", 61, "N4");
    section("#17", "#5", 13, 3);
    head("ТК1", "П", 52);
    head("ТК1", "О", 53);
    section("#5", "ТК1", 14, 4);
    head("#5", " ", 54); // the later row of #5
    section("#17", "#5", 15, 5); // no section left free between #17 and #5
    head("П1", " ", 62, "N4"); // the later head at N4's end of the section to П1
    head("ТК1", "П", 55);
    section("N4", "П1", 16, 6);
    fixture.exec("INSERT INTO [RS_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [a11]) "
                 "VALUES ('1', '#17', 'П', '1', '#5', 'П', 17)");
    fixture.exec("DELETE FROM [US_OUT] WHERE [nomer] = 3");
    fixture.exec("DELETE FROM [UT_OUT] WHERE [nomer] = 4");
    section("ТК1", "N4", 18, 7);
    const auto consumer = [&](const char* uzel, const char* a3, double a15, double a16) {
        fixture.exec("INSERT INTO [PT_OUT] ([kod], [uzel], [pr], [a3], [a15], [a16], [a17]) "
                     "VALUES ('1', ?, ' ', ?, ?, ?, 0)",
                     {Variant(std::string(uzel)), Variant(std::string(a3)), Variant(a15), Variant(a16)});
    };
    consumer("П1", "работает", 1.5, 0);
    consumer("#17", "отключен", 0, 0); // disconnected, and kept so by a later row
    consumer("У30", "отключен", 0, 0.5);  // a flow: not disconnected
    consumer("#17", "работает", 2.5, 0);
    consumer("П1", "отключен", 0, 0); // the later row of П1
    consumer("N4", "работает", 3.5, 1);
    // A station's row names its node's result row after every consumer row.
    fixture.addTable("NST_OUT",
                     {{"nomer", "COUNTER"}, {"kod", "TEXT(6)"}, {"uzel", "TEXT(26)"}, {"pr", "TEXT(1)"},
                      {"kod_p", "TEXT(6)"}, {"uzel_p", "TEXT(26)"}});
    fixture.exec("INSERT INTO [NST_OUT] ([nomer], [kod], [uzel], [pr], [kod_p], [uzel_p]) "
                 "VALUES (40, '1', 'N4', ' ', '', '')");
    fixture.exec("INSERT INTO [NST_OUT] ([nomer], [kod], [uzel], [pr], [kod_p], [uzel_p]) "
                 "VALUES (41, '1', 'У30', ' ', '', '')");

    struct RowsPerRead {
        std::int64_t& value;
        const std::int64_t kept = value;
        ~RowsPerRead() { value = kept; }
    } restore{CSchemeModel::resultRowsPerRead};
    CSchemeModel::resultRowsPerRead = std::numeric_limits<std::int64_t>::max();
    load();
    const std::string oneRead = testing::resultValues(*model.graph);
    // What one read leaves, worked out from the rows above.
    EXPECT_EQ(node("#5")->headSupply, 54.0);
    EXPECT_EQ(node("#5")->tReturn, 74.0);
    EXPECT_EQ(node("ТК1", "П")->headSupply, 55.0);
    EXPECT_EQ(node("ТК1", "О")->headReturn, 53.0);
    const LinkRef toConsumer = CNetworkGraph::FindLinkOfKind(node("N4"), node("П1"), PipeSection);
    ASSERT_TRUE(toConsumer);
    EXPECT_EQ(toConsumer.link->endHeads().headSupply[toConsumer.end], 62.0);
    EXPECT_EQ(toConsumer.link->supplyData.flow, 16.0);
    std::vector<double> between;
    for (LinkRef ref : linksOf(node("#17")))
        if (ref.link->elementIndex == PipeSection && ref.other() == node("#5"))
            between.push_back(ref.link->supplyData.a14);
    std::sort(between.begin(), between.end());
    EXPECT_EQ(between, (std::vector<double>{1, 3}));
    EXPECT_EQ(CNetworkGraph::FindLinkOfKind(node("#17"), node("#5"), FlowRegulator).link->supplyData.flow, 17.0);
    EXPECT_EQ(node("П1")->resultRow, 5);
    EXPECT_EQ(node("П1")->disconnected, 1);
    EXPECT_EQ(node("П1")->resultA15, 0.0);
    EXPECT_EQ(node("#17")->resultRow, 4);
    EXPECT_EQ(node("#17")->resultA15, 2.5);
    EXPECT_EQ(node("#17")->disconnected, 1);
    EXPECT_EQ(node("У30")->disconnected, 0);
    EXPECT_EQ(node("У30")->resultA16, 0.5);
    EXPECT_EQ(node("У30")->resultRow, 41);
    EXPECT_EQ(node("N4")->resultRow, 40);
    EXPECT_EQ(node("N4")->resultA17, 0.0);
    EXPECT_EQ(node("N4")->resultA16, 1.0);

    for (const std::int64_t rowsPerRead : {1, 2, 3, 5}) {
        CSchemeModel::resultRowsPerRead = rowsPerRead;
        // Read again many times: the ranges finish in any order.
        for (int round = 0; round < 20; ++round) {
            model.ReloadResults();
            ASSERT_EQ(testing::resultValues(*model.graph), oneRead) << rowsPerRead << " " << round;
        }
        CSchemeModel fresh;
        fresh.schemeDb = &fixture.cursor();
        fresh.consumerSchemeData = &schemes;
        fresh.LoadNetwork(nullptr);
        EXPECT_EQ(testing::resultValues(*fresh.graph), oneRead) << rowsPerRead;
    }
}

// Many rows a table, so that the readers take them in batches and the batches
// meet the ranges: each node keeps its last row, each section the first row
// that finds it free, rows of unknown nodes change nothing, and the heads at
// an inner scheme's end, met between the other rows, keep their last row too.
TEST_F(LoaderTest, ManyResultRowsLeaveTheLastRowOfEachNode) {
    fillNetwork(fixture);
    linkResultTable(fixture, "UT_OUT", {"a13", "a14"});
    addHeadTable(fixture);
    addConsumerResultTable(fixture);
    const std::array<std::pair<const char*, const char*>, 4> heads{
        {{"#5", " "}, {"ТК1", "П"}, {"ТК1", "О"}, {"Нет", " "}}};
    const std::array<const char*, 4> consumers{"П1", "#17", "У30", "Нет"};
    const std::array<std::pair<const char*, const char*>, 4> sections{
        {{"#17", "#5"}, {"#5", "ТК1"}, {"ТК1", "N4"}, {"Нет", "#5"}}};
    constexpr int kRows = 150;
    fixture.db().beginTrans();
    for (int i = 0; i < kRows; ++i) {
        if (i % 11 == 5)
            fixture.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [kod_p], [uzel_p], [pr_p]) "
                         "VALUES ('1', 'П1', ' ', ?, '1', 'N4', ' ')",
                         {Variant(1000.0 + i)});
        else
            fixture.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t]) VALUES ('1', ?, ?, ?, ?)",
                         {Variant(std::string(heads[i % 4].first)), Variant(std::string(heads[i % 4].second)),
                          Variant(double(i)), Variant(i + 20.0)});
        fixture.exec("INSERT INTO [PT_OUT] ([kod], [uzel], [pr], [a3], [a15], [a16], [a17]) "
                     "VALUES ('1', ?, ' ', 'работает', ?, 0, 0)",
                     {Variant(std::string(consumers[i % 4])), Variant(i + 0.5)});
        fixture.exec("INSERT INTO [UT_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [a13], [a14]) "
                     "VALUES ('1', ?, ' ', '1', ?, ' ', ?, ?)",
                     {Variant(std::string(sections[i % 4].first)), Variant(std::string(sections[i % 4].second)),
                      Variant(double(i)), Variant(i + 0.25)});
    }
    fixture.db().commitTrans();

    struct RowsPerRead {
        std::int64_t& value;
        const std::int64_t kept = value;
        ~RowsPerRead() { value = kept; }
    } restore{CSchemeModel::resultRowsPerRead};
    // Worked out from the rows (row numbers are one above i): #5 takes i = 4k
    // but 148, an inner-scheme row (i = 11k + 5); ТК1 П i = 4k + 1, ТК1 О i = 4k + 2.
    const auto check = [&](const std::string& how) {
        EXPECT_EQ(node("#5")->headSupply, 144.0) << how;
        EXPECT_EQ(node("#5")->headRowReturn, 145) << how;
        EXPECT_EQ(node("#5")->tReturn, 164.0) << how;
        EXPECT_EQ(node("ТК1", "П")->headSupply, 149.0) << how;
        EXPECT_EQ(node("ТК1", "П")->headRowSupply, 150) << how;
        EXPECT_EQ(node("ТК1", "О")->headReturn, 146.0) << how;
        EXPECT_EQ(node("ТК1", "О")->headRowReturn, 147) << how;
        EXPECT_EQ(node("ТК1", "О")->headRowSupply, -1) << how;
        const LinkRef toConsumer = CNetworkGraph::FindLinkOfKind(node("N4"), node("П1"), PipeSection);
        ASSERT_TRUE(toConsumer) << how;
        EXPECT_EQ(toConsumer.link->endHeads().headSupply[toConsumer.end], 1148.0) << how;
        EXPECT_EQ(toConsumer.link->endHeads().rowReturn[toConsumer.end], 149) << how;
        EXPECT_EQ(node("П1")->resultRow, 149) << how;
        EXPECT_EQ(node("П1")->resultA15, 148.5) << how;
        EXPECT_EQ(node("#17")->resultA15, 149.5) << how;
        EXPECT_EQ(node("У30")->resultRow, 147) << how;
        std::vector<double> between;
        for (LinkRef ref : linksOf(node("#17")))
            if (ref.link->elementIndex == PipeSection && ref.other() == node("#5"))
                between.push_back(ref.link->supplyData.a14);
        std::sort(between.begin(), between.end());
        EXPECT_EQ(between, (std::vector<double>{0.25, 4.25})) << how;
        const LinkRef onward = CNetworkGraph::FindLinkOfKind(node("#5"), node("ТК1", "П"), PipeSection);
        ASSERT_TRUE(onward) << how;
        EXPECT_EQ(onward.link->supplyData.flow, 1.0) << how;
        EXPECT_EQ(onward.link->resultRowSupply, 2) << how;
    };
    CSchemeModel::resultRowsPerRead = std::numeric_limits<std::int64_t>::max();
    load();
    check("one read");
    for (const std::int64_t rowsPerRead : {7, 40}) {
        CSchemeModel::resultRowsPerRead = rowsPerRead;
        model.ReloadResults();
        check(std::to_string(rowsPerRead) + " rows a range");
    }
}

// The graph as text: every node in key order with the values the load gives
// it, and its links in list order with theirs.
std::string networkDump(const CSchemeModel& model) {
    std::ostringstream out;
    out.precision(17);
    const auto pipe = [&](const PipeData& d) {
        out << " [" << int(d.stateMark) << " " << d.dlina << " " << d.diametr << " " << d.diametr_usl << " "
            << d.tol << " " << d.dru_home << "]";
    };
    for (const auto& [key, node] : model.graph->nodes()) {
        out << describeNodeKey(key) << " class " << node.nodeClass << " rows " << node.supplyRow << "/"
            << node.returnRow << " at " << node.position.x << "," << node.position.y << " inner "
            << int(node.hasInnerScheme) << " " << node.opc.str() << "|" << node.labelText.str() << "|"
            << node.cxema.str() << " " << node.geodz << " " << node.hz << " " << node.heatingLoad << " "
            << node.hotWaterLoad << " " << node.ventilationLoad << " " << int(node.hasDesignLoads) << "\n";
        for (LinkRef ref : linksOf(&node)) {
            const SectionLink& link = *ref.link;
            out << "  " << int(ref.end) << " to " << describeNodeKey(ref.other()->key) << " slot "
                << link.graphSlot << " kind " << link.elementIndex << " rows " << link.supplyRow << "/"
                << link.returnRow << " " << link.opc.str() << "|" << link.opc2.str() << " "
                << int(link.labelShown) << " " << std::uint32_t(link.layingType);
            pipe(link.supplyData);
            pipe(link.returnData);
            for (const dbaccess::MapPoint& p : link.shape.points)
                out << " " << p.x << "," << p.y;
            out << "\n";
        }
    }
    for (const std::string& message : model.loadMessages)
        out << message << "\n";
    out << model.lastNodeNumber << " " << model.averageSpan;
    for (const ElementColumns& columns : model.elementColumns)
        out << " " << columns.sost << "/" << columns.diametr << "/" << columns.dlina;
    return out.str();
}

// The tables read on threads of their own give the graph, the messages and
// the values the model's own connection gives, row for row; inside an open
// transaction the load reads what the transaction wrote.
TEST_F(LoaderTest, TablesReadAtOnceGiveTheGraphOfTheOwnConnection) {
    fillNetwork(fixture);
    fixture.addElement("Участок теплопровода", "1", "#5", " ", "Нет", " "); // no node row
    fixture.addNode("Узел", "1", "#5", " ", 999, 999);                      // the key again in its table
    fixture.addNode("Узел присоединения", "1", "#17", " ", 7, 7);           // and in a later table
    fixture.addNode("Узел присоединения", "1", "#90", " ", 7, 8);
    fixture.addNode("Узел присоединения", "1", "#90", " ", 7, 9);
    const int damaged = fixture.addElement("Задвижка", "1", "#17", " ", "N4", " ");
    fixture.exec("UPDATE [Задвижка] SET [coord] = ? WHERE [nomer] = ?",
                 {Variant::binary(std::string("\x01\x02\xff", 3).data(), 3), Variant(damaged)});
    fixture.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [cxema]) "
                 "VALUES ('1', 'П9', ' ', 700, 100, '99')");
    fixture.addElement("Участок теплопровода", "1", "N4", " ", "П9", " ", "550 100 600 110 ", 30, 0.1);
    fixture.exec("UPDATE [Участок теплопровода] SET [opc] = 'в канале', [podp] = '-' WHERE [uzel2] = 'П9'");
    // Many rows, so that the elements come in several parts.
    fixture.db().beginTrans();
    for (int i = 0; i < 1100; ++i)
        fixture.addElement("Задвижка", "1", "#5", " ", "N4", " ", std::to_string(210 + i % 7) + " 100 ");
    fixture.db().commitTrans();
    load();
    const std::string apart = networkDump(model);
    EXPECT_EQ(model.loadMessages.size(), 6u) << ::testing::PrintToString(model.loadMessages);
    EXPECT_EQ(model.lastNodeNumber, 90);
    EXPECT_EQ(CNetworkGraph::linkCount(node("#5")), 6 + 1100);
    EXPECT_EQ(node("#90")->position.y, 8); // the first of the two rows

    fixture.db().beginTrans();
    {
        CSchemeModel own;
        own.schemeDb = &fixture.cursor();
        own.consumerSchemeData = &schemes;
        own.LoadNetwork(nullptr);
        EXPECT_EQ(networkDump(own), apart);
    }
    fixture.addNode("Узел", "1", "#95", " ", 1, 1);
    fixture.addElement("Задвижка", "1", "#95", " ", "N4", " ");
    {
        CSchemeModel written;
        written.schemeDb = &fixture.cursor();
        written.LoadNetwork(nullptr);
        const ElementRecord* added = written.graph->FindNode(makeNodeKey("1", "#95", " "));
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(CNetworkGraph::linkCount(added), 1);
        EXPECT_EQ(written.lastNodeNumber, 95);
    }
    fixture.db().rollback();
}

// Node and element tables read in parts by row ids give the graph, the
// messages and the values of one read, whatever the parts' size: the first
// row of a key wins across parts and tables, the keys of the parts,
// interleaved, end in key order, and the links come in row order.
TEST_F(LoaderTest, NetworkTablesReadInPartsGiveTheGraphOfOneRead) {
    fillNetwork(fixture);
    fixture.addNode("Узел", "1", "#3", " ", 1, 1);
    fixture.addNode("Узел", "1", "#3", " ", 2, 2);           // the key again, next row
    fixture.exec("DELETE FROM [Узел] WHERE [uzel] = 'У30'"); // a gap in the row ids
    fixture.addNode("Узел", "1", "А1", " ", 3, 3);
    fixture.addNode("Узел", "1", "#90", " ", 4, 4);
    fixture.addNode("Узел", "1", "#1", "П", 5, 5);
    fixture.addNode("Узел", "1", "#1", "О", 6, 6);
    fixture.addNode("Узел", "1", "#5", " ", 999, 999); // the key of an early row, rows later
    fixture.addNode("Узел", "1", "#1", " ", 7, 7);     // the blank pipe of a split node
    fixture.addNode("Узел", "1", "#07", " ", 8, 8);
    fixture.addNode("Узел", "1", "У5", " ", 9, 9, "1", "N4"); // of an inner scheme
    fixture.addNode("Узел", "1", "#2", " ", 10, 10);
    fixture.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y]) VALUES "
                 "('1', 'П2', ' ', 11, 11), ('1', 'П1', ' ', 12, 12), ('1', '#3', ' ', 13, 13), "
                 "('1', 'П0', ' ', 14, 14)");
    fixture.addNode("Узел присоединения", "1", "#2", " ", 15, 15);
    fixture.addElement("Участок теплопровода", "1", "#3", " ", "#90", " ");
    fixture.addElement("Участок теплопровода", "1", "П0", " ", "#07", " ");

    fixture.db().beginTrans(); // one read per table on the model's own connection
    CSchemeModel own;
    own.schemeDb = &fixture.cursor();
    own.consumerSchemeData = &schemes;
    own.LoadNetwork(nullptr);
    const std::string oneRead = networkDump(own);
    fixture.db().rollback();
    // What one read gives, worked out from the rows above.
    const auto at = [&](const char* uzel, const char* pr) {
        const ElementRecord* found = own.graph->FindNode(makeNodeKey("1", uzel, pr));
        return found ? std::pair(found->position.x, found->position.y) : std::pair(-1.0, -1.0);
    };
    EXPECT_EQ(at("#3", " "), std::pair(1.0, 1.0));
    EXPECT_EQ(at("#5", " "), std::pair(200.0, 100.0));
    EXPECT_EQ(at("#2", " "), std::pair(10.0, 10.0));
    EXPECT_EQ(at("П1", " "), std::pair(500.0, 100.0));
    EXPECT_EQ(at("П0", " "), std::pair(14.0, 14.0));
    EXPECT_EQ(at("#1", "О"), std::pair(6.0, 6.0));
    EXPECT_EQ(at("У5", " "), std::pair(-1.0, -1.0));
    EXPECT_EQ(own.lastNodeNumber, 90);
    EXPECT_EQ(own.loadMessages.size(), 5u) << ::testing::PrintToString(own.loadMessages);
    EXPECT_EQ(own.graph->nodes().size(), 17u);

    struct RowsPerRead {
        std::int64_t kept = networkRowsPerRead;
        ~RowsPerRead() { networkRowsPerRead = kept; }
    } restore;
    for (const std::int64_t rowsPerRead : {1, 2, 3, 5, 8, 64}) {
        networkRowsPerRead = rowsPerRead;
        for (int round = 0; round < 3; ++round) { // the parts end in any order
            CSchemeModel apart;
            apart.schemeDb = &fixture.cursor();
            apart.consumerSchemeData = &schemes;
            apart.LoadNetwork(nullptr);
            ASSERT_EQ(networkDump(apart), oneRead) << rowsPerRead << " " << round;
            for (const auto& [key, record] : apart.graph->nodes())
                ASSERT_EQ(apart.graph->FindNode(key), &record) << describeNodeKey(key) << " " << rowsPerRead;
        }
    }
}

// Results read while a transaction is open on the scheme are the rows as that
// transaction sees them, written and not yet committed, and the same as a
// read outside it when it changed nothing.
TEST_F(LoaderTest, ResultsReadInsideATransactionAreTheRowsItSees) {
    fillNetwork(fixture);
    linkResultTable(fixture, "UT_OUT", {"a7", "a8", "a13"});
    fixture.exec("INSERT INTO [UT_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [a7], [a8], [a13]) "
                 "VALUES ('1', '#17', 'П', '1', '#5', 'П', 100, 0, 11)");
    addHeadTable(fixture);
    fixture.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih], [t]) VALUES ('1', 'ТК1', 'О', 31.5, 70)");
    load();
    const std::string committed = testing::resultValues(*model.graph);
    const LinkRef shorter = CNetworkGraph::FindLinkForResult(node("#17"), node("#5"), kSupplyPipe, 100, 0, -1);
    auto flow = [&] {
        for (LinkRef ref : linksOf(node("#17")))
            if (ref.other() == node("#5") && ref.link->resultRowSupply == 1)
                return ref.link->supplyData.flow;
        return -1.0;
    };
    EXPECT_FALSE(shorter); // its slot taken by the row
    EXPECT_EQ(flow(), 11);

    fixture.db().beginTrans();
    {
        CSchemeModel fresh;
        fresh.schemeDb = &fixture.cursor();
        fresh.consumerSchemeData = &schemes;
        fresh.LoadNetwork(nullptr);
        EXPECT_EQ(testing::resultValues(*fresh.graph), committed);
    }
    fixture.exec("UPDATE [UT_OUT] SET [a13] = 21");
    fixture.exec("UPDATE [US_OUT] SET [pih] = 41.5");
    model.ReloadResults();
    EXPECT_EQ(flow(), 21);
    EXPECT_EQ(node("ТК1", "О")->headReturn, 41.5);
    fixture.db().rollback();
    model.ReloadResults();
    EXPECT_EQ(flow(), 11);
    EXPECT_EQ(testing::resultValues(*model.graph), committed);
}

TEST(LoaderResults, ConsumerIsDisconnectedOnlyWithoutAnyLoadResult) {
    struct Case {
        const char* state;
        double a15, a16, a17;
        int disconnected;
    };
    const Case cases[] = {
        {"отключен", 0, 0, 0, 1},
        {"отключен", 0, 0.5, 0, 0},
        {"отключен", 0, 0, -1, 0},
        {"работает", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SchemeFixture fixture;
        fillNetwork(fixture);
        addConsumerResultTable(fixture);
        fixture.exec("INSERT INTO [PT_OUT] ([kod], [uzel], [pr], [a3], [a15], [a16], [a17]) "
                     "VALUES ('1', 'П1', ' ', ?, ?, ?, ?)",
                     {Variant(std::string(c.state)), Variant(c.a15), Variant(c.a16), Variant(c.a17)});
        CSchemeModel model;
        model.schemeDb = &fixture.cursor();
        model.LoadNetwork(nullptr);
        const ElementRecord* consumer = model.graph->FindNode(makeNodeKey("1", "П1", " "));
        ASSERT_NE(consumer, nullptr);
        EXPECT_EQ(consumer->disconnected, c.disconnected) << c.state << " " << c.a16 << " " << c.a17;
        EXPECT_EQ(consumer->resultRow, 1);
        EXPECT_EQ(consumer->resultA16, c.a16);
        EXPECT_EQ(consumer->resultA17, c.a17);
    }
}

TEST_F(LoaderTest, BadRowsAreSkippedByNameAndNothingIsWritten) {
    fillNetwork(fixture);
    fixture.addElement("Участок теплопровода", "1", "#5", " ", "Нет", " "); // no node row
    fixture.addElement("Участок теплопровода", "1", "", " ", "Пусто", " "); // no name: silent
    fixture.addNode("Узел", "1", "#5", " ", 999, 999);                      // the key again
    const int damaged = fixture.addElement("Задвижка", "1", "#17", " ", "N4", " ");
    fixture.exec("UPDATE [Задвижка] SET [coord] = ? WHERE [nomer] = ?",
                 {Variant::binary(std::string("\x01\x02\xff", 3).data(), 3), Variant(damaged)});
    fixture.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [cxema]) "
                 "VALUES ('1', 'П9', ' ', 700, 100, '99')");
    fixture.reopen();
    const std::string before = fixture.fileBytes();
    load();

    ASSERT_EQ(model.loadMessages.size(), 4u) << ::testing::PrintToString(model.loadMessages);
    auto mentions = [&](const std::string& part) {
        for (const std::string& message : model.loadMessages)
            if (message.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(mentions("Нет"));
    EXPECT_TRUE(mentions("1 #5"));
    EXPECT_TRUE(mentions("Задвижка, nomer " + std::to_string(damaged)));
    EXPECT_TRUE(mentions("\"99\""));
    // The rest loads; the duplicate row did not move the node.
    EXPECT_EQ(node("#5")->position.x, 200);
    EXPECT_NE(node("П9"), nullptr);
    EXPECT_EQ(CNetworkGraph::FindLinkOfKind(node("#17"), node("N4"), GateValve).link, nullptr);
    fixture.reopen();
    EXPECT_TRUE(fixture.fileBytes() == before);
}

TEST_F(LoaderTest, OrganisationRowIsWrittenUnderTheLockAndTheLockFileMade) {
    SchemeFixture empty(false);
    fillNetwork(empty);
    CSchemeModel fresh;
    fresh.schemeDb = &empty.cursor();
    fresh.LoadNetwork(nullptr);
    EXPECT_TRUE(fresh.loadMessages.empty());
    EXPECT_EQ(std::filesystem::file_size(empty.path() + ".lck"), 256u);
    EXPECT_EQ(empty.db().execute("UPDATE [Организация] SET [pr_videlen] = 0"), 1);

    // A writer elsewhere holds the lock: the row is not written and the load says why.
    SchemeFixture blocked(false);
    fillNetwork(blocked);
    SchemeLockFile holder;
    ASSERT_TRUE(holder.Open(blocked.path()));
    const fs::RangeLock held = holder.Lock();
    ASSERT_TRUE(held);
    CSchemeModel other;
    other.schemeDb = &blocked.cursor();
    other.writeLockOptions = fs::LockOptions{1, std::chrono::milliseconds(1), true};
    other.LoadNetwork(nullptr);
    ASSERT_EQ(other.loadMessages.size(), 1u);
    EXPECT_NE(other.loadMessages[0].find("Организация"), std::string::npos);
    EXPECT_NE(other.graph->FindNode(makeNodeKey("1", "#17", " ")), nullptr);
    EXPECT_EQ(blocked.db().execute("UPDATE [Организация] SET [pr_videlen] = 0"), 0);
}

TEST(SchemeModels, TwoOpenSchemesKeepTheirOwnStateAndReachEachOther) {
    SchemeFixture first;
    fillNetwork(first);
    SchemeFixture second;
    second.exec("DELETE FROM [Здание]");
    second.exec("INSERT INTO [Здание] ([name_building], [h], [geodz]) VALUES ('Склад', 4, 90)");
    second.exec("INSERT INTO [Здание] ([name_building], [h], [geodz]) VALUES ('Цех', 9, 95)");
    second.exec("INSERT INTO [Узел с заданным напором] ([kod], [uzel], [uzel_m]) VALUES ('2', 'В1', 'ИСТ')");
    second.addNode("Узел", "2", "В1", " ", 5000, 5000);
    second.addNode("Узел", "2", "В2", " ", 5100, 5000);
    second.addElement("Участок теплопровода", "2", "В1", " ", "В2", " ");
    // An older layout of one element table: its column numbers differ.
    second.exec("DROP TABLE [Диафрагма]");
    second.exec(
        "CREATE TABLE [Диафрагма] ([nomer] COUNTER, [dru_home] DOUBLE, [kod_p] TEXT(5), [uzel_p] TEXT(25), "
        "[kod1] TEXT(5), [uzel1] TEXT(25), [kod2] TEXT(5), [uzel2] TEXT(25), [sost] TEXT(1))");

    CSchemeModel active;
    active.schemeDb = &first.cursor();
    active.rotation.setSchemeRotation(0, 0, 0.5);
    active.LoadNetwork(nullptr);
    auto added = std::make_unique<CSchemeModel>();
    added->schemeDb = &second.cursor();
    added->LoadNetwork(nullptr);
    CSchemeModel* enclosing = added.get();
    active.additionalSchemes.emplace(second.path(), std::move(added));

    EXPECT_EQ(active.buildingMap.size(), 1u);
    EXPECT_EQ(enclosing->buildingMap.size(), 2u);
    EXPECT_EQ(enclosing->orificeHomeColumn, 2);
    EXPECT_GT(active.orificeHomeColumn, 2);
    EXPECT_EQ(enclosing->elementColumns[Orifice].sost, 9);
    EXPECT_EQ(active.elementColumns[Orifice].sost, 2);
    EXPECT_TRUE(enclosing->rotation.angle() == 0.0);
    // Rotated positions in one model only.
    EXPECT_NE(active.graph->FindNode(makeNodeKey("1", "#17", " "))->position.y, 100.0);
    EXPECT_EQ(enclosing->graph->FindNode(makeNodeKey("2", "В1", " "))->position.y, 5000.0);
    // Lookups and picks fall through to the additional scheme.
    ElementRecord* b1 = active.graph->FindNodeByKeyTextAll("2", "В1");
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(b1->graph, enclosing->graph);
    EXPECT_TRUE(enclosing->graph->GetFlag());
    EXPECT_EQ(active.graph->NearestNodeAll(5001, 5000, 5), b1);
    EXPECT_EQ(active.graph->NearestNodeAll(5101, 5000, 5), nullptr); // В2 has no fixed head
    enclosing->graph->SelectReachable(b1);
    EXPECT_TRUE(active.graph->AnySelectedAll());
    EXPECT_TRUE(active.graph->ClearMarksAll());
    EXPECT_FALSE(enclosing->graph->AnySelected());
}

TEST(NodeKinds, NamesTablesAndSymbolClassesByCode) {
    EXPECT_EQ(nodeKindName(1), "ТРП");
    EXPECT_EQ(geobaseTableForKind(2), "Насосные_станции");
    EXPECT_EQ(geobaseKindOfNodeKind(2), 4);
    EXPECT_EQ(geobaseKindOfNodeKind(5), 3);
    EXPECT_EQ(geobaseKindOfNodeKind(4), 1);
    EXPECT_EQ(nodeKindName(9), "Неустановленный узел");
    EXPECT_EQ(geobaseTableForKind(9), "Здания");
    for (int code : {0, 10, -1}) {
        EXPECT_EQ(nodeKindName(code), "");
        EXPECT_EQ(geobaseTableForKind(code), "");
        EXPECT_EQ(geobaseKindOfNodeKind(code), 0);
    }
}

TEST_F(LoaderTest, GeobaseNamesFromThePsDatabase) {
    fillNetwork(fixture);
    load();
    QTemporaryDir folder;
    const std::string ps = folder.path().toStdString() + "/PS.mdb";
    std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, ps);
    {
        dao::Database db;
        dao::OpenOptions options;
        db.open(ps, options);
        db.execute("INSERT INTO [ТРП] ([kod], [uzel], [Наименование]) VALUES ('1', '#17', 'ТРП-3')");
        db.execute(
            "INSERT INTO [Тепловая камера] ([kod], [uzel], [Наименование]) VALUES ('1', '#17', 'ТК-17')");
        db.execute(
            "INSERT INTO [Тепловая камера] ([kod], [uzel], [Наименование]) VALUES ('1', 'ТК1', 'ТК-1')");
        db.execute("INSERT INTO [Павильон] ([kod], [uzel], [Наименование]) VALUES ('1', '#5', 'Павильон 5')");
    }
    const std::string before = [&] {
        std::ifstream in(ps, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    model.psDatabasePath = ps;
    model.LoadGeobaseNames();
    // A node in two kinds' tables ends with the later (higher) kind.
    EXPECT_EQ(node("#17")->name, "ТК-17");
    EXPECT_EQ(node("#17")->geoKind, 4);
    EXPECT_EQ(node("#5")->name, "Павильон 5");
    EXPECT_EQ(node("#5")->geoKind, 3);
    // Only split nodes under that name: the exact common key finds none.
    EXPECT_EQ(node("ТК1", "П")->name, "");
    EXPECT_EQ(node("ТК1", "П")->geoKind, -1);
    std::ifstream in(ps, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == before);
}

} // namespace
} // namespace pelta::model
