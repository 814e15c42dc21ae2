#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "model/tests/writechecks.h"

namespace pelta::model {
namespace {

using testing::SchemeFixture;
using Strings = std::vector<std::string>;

// Code "1": A (100,100), B (200,100) and D (150,200) lie inside
// the square (50..300, 50..250); C (500,100) outside. Lines: A─B and D─A
// inside, B─C and C─A (stored from C) crossing. The station НС owns a line
// naming A inside its own scheme, which must stay as it is.
void fillMoveScheme(SchemeFixture& f) {
    f.addNode("Узел", "1", "A", " ", 100, 100);
    f.addNode("Узел", "1", "B", " ", 200, 100);
    f.addNode("Узел", "1", "C", " ", 500, 100);
    f.addNode("Узел", "1", "D", " ", 150, 200);
    f.addNode("Насосная станция", "1", "НС", " ", 900, 900);
    f.addElement("Участок теплопровода", "1", "A", " ", "B", " ");
    f.addElement("Участок теплопровода", "1", "B", " ", "C", " ");
    f.addElement("Участок теплопровода", "1", "C", " ", "A", " ");
    f.addElement("Задвижка", "1", "D", " ", "A", " ");
    const int inner = f.addElement("Задвижка", "1", "A", " ", "X", " ");
    f.exec("UPDATE [Задвижка] SET [kod_p] = '1', [uzel_p] = 'НС', [pr_p] = ' ' WHERE [nomer] = ?",
           {dao::Variant(inner)});
}

dbaccess::MapShape square() {
    dbaccess::MapShape shape;
    shape.kind = dbaccess::MapShape::Area;
    for (const auto [x, y] :
         {std::pair{50.0, 50.0}, {300.0, 50.0}, {300.0, 250.0}, {50.0, 250.0}, {50.0, 50.0}})
        shape.AddPoint(x, y);
    return shape;
}

class MoveIntoSubnetTest : public testing::EditingTest<fillMoveScheme> {
protected:
    void selectInside() {
        for (const char* name : {"A", "B", "D"})
            node(name)->selected = 1;
    }
    // "uzel1>uzel2 owner" of every row of a line table, in row order.
    Strings lines(const std::string& table) {
        const Strings first = f.column(table, "uzel1");
        const Strings second = f.column(table, "uzel2");
        const Strings owner = f.column(table, "uzel_p");
        Strings rows;
        for (std::size_t i = 0; i < first.size(); ++i)
            rows.push_back(first[i] + ">" + second[i] + " " + (owner[i] == "<null>" ? "-" : owner[i]));
        return rows;
    }
};

TEST_F(MoveIntoSubnetTest, InsideRowsMoveAndCrossingLinesEndAtTheNewNode) {
    selectInside();
    ASSERT_TRUE(model.MoveIntoSubnet(square()));

    // The new node "#1" on the network itself, at the middle of the widest
    // run of the square's mid-height line y = 150: x = (50 + 300) / 2 = 175.
    EXPECT_EQ(f.column("Узел", "uzel", "uzel_p IS NULL OR uzel_p = ''"), (Strings{"C", "#1"}));
    EXPECT_EQ(f.column("Узел", "uzel", "uzel_p = '#1' AND kod_p = '1' AND pr_p = ' '"),
              (Strings{"A", "B", "D"}));
    const Strings x = f.column("Узел", "x", "uzel = '#1'"), y = f.column("Узел", "y", "uzel = '#1'");
    ASSERT_EQ(x.size(), 1u);
    EXPECT_DOUBLE_EQ(std::stod(x[0]), 175.0);
    EXPECT_DOUBLE_EQ(std::stod(y[0]), 150.0);
    EXPECT_EQ(lines("Участок теплопровода"), (Strings{"A>B #1", "#1>C -", "C>#1 -"}));
    EXPECT_EQ(lines("Задвижка"), (Strings{"D>A #1", "A>X НС"}));
    // One connection node for C, although two lines cross towards it.
    EXPECT_EQ(f.column("Узел присоединения", "uzel", "kod_p = '1' AND uzel_p = '#1' AND kod = '1'"),
              (Strings{"C"}));
    EXPECT_EQ(f.column("Узел присоединения", "uzel").size(), 1u);

    // Read again, the network has #1 joined to C twice and the rest inside.
    ASSERT_TRUE(model.DeleteSecondGraph());
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    ElementRecord* owner = node("#1");
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(owner->hasInnerScheme);
    EXPECT_EQ(node("A"), nullptr);
    EXPECT_EQ(node("D"), nullptr);
    int toC = 0;
    for (LinkRef ref : linksOf(owner))
        toC += ref.other() == node("C") ? 1 : 0;
    EXPECT_EQ(toC, 2);
    ASSERT_TRUE(model.LoadNetwork(owner));
    Strings inside;
    for (const auto& [key, record] : model.graph->nodes())
        inside.push_back(key.uzel);
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (Strings{"A", "B", "C", "D"}));
}

TEST_F(MoveIntoSubnetTest, AFailureAtAnyStatementLeavesTheFileAsItWas) {
    selectInside();
    expectAtomic([](CSchemeModel& m) {
        for (const char* name : {"A", "B", "D"})
            m.graph->FindNode(makeNodeKey("1", name, kCommonPipe))->selected = 1;
        return m.MoveIntoSubnet(square());
    });
}

// An inner scheme shows plain nodes only: a station moved inside would vanish.
TEST_F(MoveIntoSubnetTest, RefusedWithoutSelectionForAStationOrInsideAnInnerScheme) {
    const std::string before = f.dump();
    EXPECT_FALSE(model.MoveIntoSubnet(square()));
    selectInside();
    node("НС")->selected = 1;
    EXPECT_FALSE(model.MoveIntoSubnet(square()));
    EXPECT_EQ(f.dump(), before);
    // A node with an inner scheme of its own stays where it is.
    node("НС")->selected = 0;
    node("A")->hasInnerScheme = 1;
    EXPECT_FALSE(model.MoveIntoSubnet(square()));
    EXPECT_EQ(f.dump(), before);
    node("A")->hasInnerScheme = 0;
    ASSERT_TRUE(model.LoadNetwork(node("НС")));
    const std::string inside = f.dump();
    for (auto& [key, record] : model.graph->nodes())
        record.selected = 1;
    EXPECT_FALSE(model.MoveIntoSubnet(square()));
    EXPECT_EQ(f.dump(), inside);
    ASSERT_EQ(prompter.messages.size(), 4u);
    EXPECT_NE(prompter.messages[1].find("НС"), std::string::npos);
    EXPECT_NE(prompter.messages[2].find("своя внутренняя схема"), std::string::npos) << prompter.messages[2];
}

} // namespace
} // namespace pelta::model
