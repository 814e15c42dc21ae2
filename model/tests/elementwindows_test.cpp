/*
 * Drives EditNode and EditLink with scripted windows that change the element's row by SQL, then
 * checks what the model makes of it. After a window closes, the model has to stamp the row, read
 * its values back into the loaded graph, and carry a new name to the rows that refer to it. A
 * refused or failed change has to put both rows and graph back as they were. The fixture loads the
 * small network before each test, so rows added later are seen only after another load. The last
 * tests cover rows attached to a node: given heads, makeup and heat meters.
 */
#include <gtest/gtest.h>

#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "model/tests/writechecks.h"
#include "platform/dao/daoexception.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

// Code "1": A ── НС (pump station with a pump unit inside), the supply node
// "1 B П" and the generalised consumer О1.
void fillWindows(SchemeFixture& f) {
    f.addNode("Узел", "1", "A", " ", 1, 1);
    f.addNode("Узел", "1", "B", "П", 2, 2);
    f.addNode("Насосная станция", "1", "НС", " ", 3, 3);
    f.addNode("Потребитель обобщенный", "1", "О1", " ", 5, 5);
    f.addElement("Участок теплопровода", "1", "A", " ", "НС", " ", {}, 10.0, 0.2);
    f.addElement("Насосный агрегат", "1", "X", "П", "Y", "П");
    // There is no WHERE, so this must run while the table holds just the one pump unit; it puts
    // that unit inside НС.
    f.exec("UPDATE [Насосный агрегат] SET [kod_p] = '1', [uzel_p] = 'НС', [pr_p] = ' '");
    // A known operator in the rows lets a test recognise the stamp as any other value.
    f.exec("UPDATE [Узел] SET [operator] = 'старый'");
    f.exec("UPDATE [Участок теплопровода] SET [operator] = 'старый'");
}

class ElementWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fillWindows(f);
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
        model.elementWindows = &windows;
        // Loading comes last: the rows must exist and the model must have its database, prompter
        // and windows by then.
        ASSERT_TRUE(model.LoadNetwork(nullptr));
    }
    ElementRecord* node(const std::string& uzel, char32_t pipe = kCommonPipe) {
        return model.graph->FindNode(makeNodeKey("1", uzel, pipe));
    }
    // The window writes `column` = `value` into its row.
    void windowWrites(const std::string& column, const Variant& value) {
        // The lambda runs later, inside EditNode or EditLink, so column and value are captured by
        // copy. The table comes from the request, which lets one helper serve nodes and lines
        // alike.
        windows.edit = [this, column, value](const ElementWindowRequest& request) {
            f.exec("UPDATE [" + request.table + "] SET [" + column + "] = ? WHERE [nomer] = ?",
                   {value, Variant(request.row)});
        };
    }
    // The model holds pointers to the three members above it. Members are destroyed in reverse
    // order, so it has to stay declared last to go first.
    SchemeFixture f;
    RecordingPrompter prompter;
    testing::ScriptedWindows windows;
    CSchemeModel model;
};

TEST_F(ElementWindowTest, ANewNameInTheWindowRenamesTheNodeEverywhere) {
    windowWrites("uzel", Variant("A2"));
    // The window changes only the node's own row. The new key in the graph and the new uzel1 in
    // the pipe row, checked below, must both come from EditNode.
    EXPECT_EQ(model.EditNode(node("A")), 1);
    ASSERT_EQ(windows.requests.size(), 1u);
    EXPECT_EQ(windows.requests[0].table, "Узел");
    EXPECT_EQ(windows.requests[0].resultTable, "US_OUT");
    EXPECT_EQ(model.changeKind, ChangeKind::ElementWindow);
    EXPECT_NE(node("A2"), nullptr);
    EXPECT_EQ(node("A"), nullptr);
    EXPECT_EQ(f.column("Участок теплопровода", "uzel1"), (std::vector<std::string>{"A2"}));
    EXPECT_EQ(model.schemeCode, "1");
}

TEST_F(ElementWindowTest, AnEmptyCodeOrATakenKeyPutsTheRowBack) {
    const struct {
        const char* column;
        const char* value;
        const char* message;
    } cases[] = {
        {"kod", "", "Не задан код расчетной схемы"},
        // "B" exists only as a supply node: the lookup tries the pipes too.
        {"uzel", "B", "Узел с таким названием уже существует"},
    };
    for (const auto& c : cases) {
        const std::string before = f.dump();
        // The empty value is written as null, so the code column really has no value when the
        // model reads the row.
        windowWrites(c.column, std::string(c.value).empty() ? Variant::null() : Variant(c.value));
        // The result is 1 although the change is refused: it reports how the window closed, not
        // whether the edit was kept. Only the dump and the message show the refusal.
        EXPECT_EQ(model.EditNode(node("A")), 1);
        EXPECT_EQ(f.dump(), before) << c.column;
        EXPECT_NE(node("A"), nullptr);
        ASSERT_FALSE(prompter.messages.empty());
        // The prompter gathers messages over both passes, so the last one belongs to this case.
        EXPECT_EQ(prompter.messages.back(), c.message);
    }
}

TEST_F(ElementWindowTest, AStationNameGoesToItsPumpUnitsAndCancelAppliesNothing) {
    windowWrites("name_nas_stanzii", Variant("Северная"));
    EXPECT_EQ(model.EditNode(node("НС")), 1);
    EXPECT_EQ(f.column("Насосный агрегат", "name_nas_stanzii"), (std::vector<std::string>{"Северная"}));

    // The second name differs from the first, so a copy made in spite of the cancel would show up
    // as "Южная".
    windows.result = kWindowCancelled;
    windowWrites("name_nas_stanzii", Variant("Южная"));
    EXPECT_EQ(model.EditNode(node("НС")), kWindowCancelled);
    EXPECT_EQ(f.column("Насосный агрегат", "name_nas_stanzii"), (std::vector<std::string>{"Северная"}));
}

TEST_F(ElementWindowTest, ALineWindowBringsBackStateLengthAndDefaults) {
    LinkRef line = CNetworkGraph::findLink(node("A"), node("НС"));
    // One row still serves both pipes here. The mark goes into the supply column alone, while
    // length and diameter are shared, so the checks expect stateMark 1 and 0 but the same 0.3 on
    // the return side.
    windows.edit = [this](const ElementWindowRequest& request) {
        f.exec("UPDATE [Участок теплопровода] SET [key_ut_p] = '*', [dlina] = 42, [diametr] = 0.3, "
               "[tol] = 0.007 WHERE [nomer] = ?",
               {Variant(request.row)});
    };
    EXPECT_EQ(model.EditLink(line), 1);
    EXPECT_EQ(line.link->supplyData.stateMark, 1);
    EXPECT_EQ(line.link->returnData.stateMark, 0);
    EXPECT_EQ(line.link->supplyData.dlina, 42.0);
    EXPECT_EQ(line.link->returnData.diametr, 0.3);
    // The values just entered also become the model's defaults for diametr and tol.
    EXPECT_EQ(model.defaultDiametr, 0.3);
    EXPECT_EQ(model.defaultTol, 0.007);
    // Separate rows: the pipe is asked; cancelled, no window.
    ASSERT_TRUE(model.SplitLinkCommonRow(line.link));
    // The count is taken before the cancelled question, to prove that no window request was added
    // by it.
    const std::size_t shown = windows.requests.size();
    EXPECT_EQ(model.EditLink(line), kWindowCancelled);
    EXPECT_EQ(windows.requests.size(), shown);
    // Choice 1 picks the return pipe, so the window must be asked for returnRow and not for the
    // row of the supply pipe.
    prompter.choice = 1;
    EXPECT_EQ(model.EditLink(line), 1);
    EXPECT_EQ(windows.requests.back().row, line.link->returnRow);
}

TEST_F(ElementWindowTest, InTheObjectCardModeTheMapCardOpens) {
    model.menuMode = MenuMode::ObjectCards;
    EXPECT_EQ(model.EditNode(node("A")), 1);
    EXPECT_TRUE(windows.requests.empty());
    ASSERT_EQ(windows.cards.size(), 1u);
    EXPECT_EQ(windows.cards[0].table, "Узел");
    EXPECT_EQ(windows.cards[0].row, node("A")->supplyRow);
}

TEST_F(ElementWindowTest, TheEditedRowIsStampedAndItsValuesReadBack) {
    windowWrites("geodz", Variant(12.5));
    EXPECT_EQ(model.EditNode(node("A")), 1);
    // The filter matters: the other nodes keep "старый", because only the edited row is stamped.
    EXPECT_NE(f.column("Узел", "operator", "[uzel] = 'A'").at(0), "старый");
    EXPECT_EQ(node("A")->geodz, 12.5);
    // A line row too.
    windowWrites("dlina", Variant(33.0));
    EXPECT_EQ(model.EditLink(CNetworkGraph::findLink(node("A"), node("НС"))), 1);
    EXPECT_NE(f.column("Участок теплопровода", "operator").at(0), "старый");
}

TEST_F(ElementWindowTest, AConsumersLoadsAndFlagsAreReadAgainAfterItsWindow) {
    // The pointer is taken before the window and read after it, so the loads have to be refreshed
    // in the same record, not in a replacement.
    ElementRecord* consumer = node("О1");
    ASSERT_EQ(consumer->heatingLoad, 0.0);
    windows.edit = [this](const ElementWindowRequest& request) {
        f.exec("UPDATE [Потребитель обобщенный] SET [otopl_zco] = 5, [otopl_pr] = 1.5, [gv_oo] = 2, "
               "[ventil_cv] = 0.25, [f_gv_oo] = 1 WHERE [nomer] = ?",
               {Variant(request.row)});
    };
    EXPECT_EQ(model.EditNode(consumer), 1);
    EXPECT_EQ(windows.requests.back().resultTable, "PT_OUT");
    EXPECT_EQ(consumer->heatingLoad, 6.5); // otopl_zco + otopl_pr
    EXPECT_EQ(consumer->hotWaterLoad, 2.0);
    EXPECT_EQ(consumer->ventilationLoad, 0.25);
    EXPECT_EQ(consumer->hasDesignLoads, 1);
    EXPECT_EQ(consumer->hasActualLoads, 1);
}

TEST_F(ElementWindowTest, WhatTheWindowWroteGoesBackWhenTheRowCannotFollow) {
    // Statements of the write after a renaming window, counted on a scheme of its own.
    int total = 0;
    {
        // A separate database keeps the counting run, which really renames the node, from changing
        // the scheme that the failing runs start from.
        SchemeFixture probe;
        fillWindows(probe);
        CSchemeModel counting;
        RecordingPrompter quiet;
        testing::ScriptedWindows renaming;
        counting.schemeDb = &probe.cursor();
        counting.prompter = &quiet;
        counting.elementWindows = &renaming;
        ASSERT_TRUE(counting.LoadNetwork(nullptr));
        renaming.edit = [&](const ElementWindowRequest& request) {
            probe.exec("UPDATE [Узел] SET [uzel] = 'A2' WHERE [nomer] = ?", {Variant(request.row)});
        };
        // Set after LoadNetwork, so the count covers EditNode alone.
        counting.beforeStatement = [&](int, const dao::SqlText&) { ++total; };
        EXPECT_EQ(counting.EditNode(counting.graph->FindNode(makeNodeKey("1", "A", kCommonPipe))), 1);
        ASSERT_NE(counting.graph->FindNode(makeNodeKey("1", "A2", kCommonPipe)), nullptr);
    }
    // With more than two statements, 1, 2 and the last are three different points of failure.
    ASSERT_GT(total, 2);
    const std::string before = f.dump();
    // Rows and graph are compared separately, since either could be restored without the other.
    const std::string graphBefore = testing::graphDump(*model.graph);
    windowWrites("uzel", Variant("A2"));
    // The stamp, the first and the last statement of the renaming (which
    // fails at each statement in the renaming tests).
    for (const int failing : {1, 2, total}) {
        // Only the failing statement fails, so that the row can go back.
        int seen = 0;
        // The test is for equality, not "from here on": the statements that restore the row come
        // after the failing one and have to get through.
        model.beforeStatement = [&](int, const dao::SqlText&) {
            if (++seen == failing)
                throw dao::DaoException(3146, "сбой");
        };
        EXPECT_EQ(model.EditNode(node("A")), 1);
        // Each pass starts from what the previous one restored, so a mismatch stops the test at
        // once instead of spoiling the later passes.
        ASSERT_EQ(f.dump(), before) << "statement " << failing;
        ASSERT_EQ(testing::graphDump(*model.graph), graphBefore) << "statement " << failing;
    }
    // A line window whose row cannot be stored.
    LinkRef line = CNetworkGraph::findLink(node("A"), node("НС"));
    // 77 replaces the length 10 given when the scheme was filled. The first statement after the
    // window fails, so the row must read "10" again and the link in memory must still hold 10.0.
    windowWrites("dlina", Variant(77.0));
    int seen = 0;
    model.beforeStatement = [&](int, const dao::SqlText&) {
        if (++seen == 1)
            throw dao::DaoException(3146, "сбой");
    };
    EXPECT_EQ(model.EditLink(line), 1);
    model.beforeStatement = nullptr;
    EXPECT_EQ(f.column("Участок теплопровода", "dlina"), (std::vector<std::string>{"10"}));
    EXPECT_EQ(line.link->supplyData.dlina, 10.0);
}

TEST_F(ElementWindowTest, AttachmentsAreAddedAndDeleted) {
    ElementRecord* a = node("A");
    ASSERT_TRUE(model.AddGivenHeadNode(a));
    ASSERT_TRUE(model.AddMakeupNode(a));
    EXPECT_GT(a->fixedHeadRow, 0);
    EXPECT_EQ(f.column("Узел с заданным напором", "uzel"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(f.column("Узел подпитки", "uzel"), (std::vector<std::string>{"A"}));
    ASSERT_TRUE(model.DeleteGivenHeadRow(a));
    // -1 means that the node has no such row; a real row number is above zero.
    EXPECT_EQ(a->fixedHeadRow, -1);
    EXPECT_TRUE(f.column("Узел с заданным напором", "uzel").empty());
    EXPECT_FALSE(model.DeleteGivenHeadRow(a)); // none left
}

TEST_F(ElementWindowTest, AHeatMeterTakesTheAddressAndMarksTheConsumer) {
    // The table is emptied first, so the row inserted below is the only one that can give code "1"
    // its source and district.
    f.exec("DELETE FROM [Расчетная схема]");
    f.exec("INSERT INTO [Район эксплуатации] ([nomer_rn], [name_rn]) VALUES (7, 'Центральный')");
    f.exec("INSERT INTO [Расчетная схема] ([kod_rs], [kod_ist], [nomer_rn]) VALUES ('1', 'ТЭЦ', 7)");
    f.exec("INSERT INTO [Здание] ([nomer_building], [street], [house_numer]) VALUES (5, 'Лесная', '12')");
    f.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [otv], [kod_owner], "
           "[nomer_building]) VALUES ('1', 'П1', ' ', 4, 4, 'Иванов', 33, 5)");
    // П1 was inserted after SetUp had loaded the network, so it can be found only after loading
    // again.
    model.DeleteSecondGraph();
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    ElementRecord* consumer = node("П1");
    // The meter's values come from several tables: the consumer's row gives otv and kod_owner, its
    // nomer_building 5 leads to the street "Лесная", and nomer_rn 7 of the calculation scheme
    // leads to "Центральный".
    ASSERT_TRUE(model.AddMeterWithBuilding(consumer)) << model.lastError;
    const auto meter = [&](const char* column) {
        return f.column("Прибор учета тепловой энергии", column, "[uzel] = 'П1'").at(0);
    };
    EXPECT_EQ(meter("typ"), "Потребитель реальный");
    EXPECT_EQ(meter("otv"), "Иванов");
    EXPECT_EQ(meter("kod_owner"), "33");
    EXPECT_EQ(meter("street"), "Лесная");
    EXPECT_EQ(meter("name_rn"), "Центральный");
    EXPECT_EQ(meter("name_ist"), "ТЭЦ");
    EXPECT_EQ(f.column("Потребитель реальный", "pr_uchet"), (std::vector<std::string>{"У"}));
    // Deleting the meter must also take back the mark "У", which goes back to a blank, not to
    // null.
    ASSERT_TRUE(model.DeleteHeatMeterRow(consumer));
    EXPECT_EQ(f.column("Потребитель реальный", "pr_uchet"), (std::vector<std::string>{" "}));
    EXPECT_TRUE(f.column("Прибор учета тепловой энергии", "nomer").empty());
    // A plain node: no owner, no address.
    ASSERT_TRUE(model.AddMeterWithBuilding(node("A")));
    EXPECT_EQ(f.column("Прибор учета тепловой энергии", "kod_owner", "[uzel] = 'A'"),
              (std::vector<std::string>{"-1"}));
    EXPECT_EQ(f.column("Прибор учета тепловой энергии", "street", "[uzel] = 'A'"),
              (std::vector<std::string>{""}));
}

} // namespace
} // namespace pelta::model
