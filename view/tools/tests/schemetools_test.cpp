/*
 * Drives the scheme editing tools the way a user does, by choosing a tool and clicking at world
 * coordinates, and then checks messages, database rows and the graph in memory. A scene joins a
 * filled database, a loaded model, a scripted prompter and a host that counts modifications.
 * Clicks go to the tools, which ask through the prompter and change rows and graph together. Many
 * edits are also repeated with each of their database statements failing in turn, to show that a
 * half-done edit leaves nothing behind. Other tests cover missing rights, cancelled questions and
 * a change of the graph shown.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "model/tests/writechecks.h"
#include "view/tools/schemetools.h"
#include "view/tools/toolids.h"

namespace pelta::view {
namespace {

using model::makeNodeKey;
using model::testing::SchemeFixture;
using prompt::Answer;

// Answers message boxes from a script (No once it runs out) and keeps every text.
class ScriptPrompter : public prompt::Prompter {
public:
    // A box with only an Ok button returns its default and takes nothing from the script, so
    // `answers` holds replies to real questions only. That lets a test queue one Yes although
    // several notices come before the question.
    Answer messageBox(const std::string& text, const std::string& caption, prompt::Buttons buttons,
                      prompt::Icon, Answer defaultAnswer) override {
        messages.push_back(text);
        captions.push_back(caption);
        if (buttons == prompt::Buttons::Ok)
            return defaultAnswer;
        if (answers.empty())
            return Answer::No;
        const Answer next = answers.front();
        answers.pop_front();
        return next;
    }
    // An unset `typed` acts as a cancelled input. The text is kept after use, so each later input
    // gets the same one until the test changes it.
    std::optional<std::string> inputText(const std::string& prompt, const std::string& caption,
                                         const std::string&) override {
        inputs.push_back(caption + ": " + prompt);
        return typed;
    }
    std::optional<std::string> inputPassword(const std::string&) override { return std::nullopt; }
    // An unset `choice` acts as a cancel. The titles pile up in `choices`, while `chosenFrom`
    // holds only the items of the latest list.
    std::optional<int> chooseItem(const std::string& text, const std::vector<std::string>& items,
                                  int) override {
        choices.push_back(text);
        chosenFrom = items;
        return choice;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::deque<Answer> answers;
    std::vector<std::string> messages, captions, inputs, choices, chosenFrom;
    std::optional<int> choice;
    std::optional<std::string> typed;
};

// Stands in for the view around the tools. Its pointers own nothing, and `script` has to be set
// before a tool asks anything, since it is dereferenced unchecked. The single `edit` flag drives
// both kinds of editing right and the view state.
class TestHost : public ToolHost {
public:
    model::CSchemeModel* schemeModel() override { return model; }
    std::vector<model::CNetworkGraph*> behindGraphs() override {
        return behind ? std::vector<model::CNetworkGraph*>{behind} : std::vector<model::CNetworkGraph*>{};
    }
    prompt::Prompter& toolPrompter() override { return *script; }
    bool canEdit() const override { return edit; }
    bool canEditInRegistry() const override { return edit; }
    ViewState viewState() const override {
        ViewState state;
        state.canEdit = edit;
        state.rotationAngle = rotation;
        return state;
    }
    // With one world unit to the pixel, a distance in pixels reads directly as world units in the
    // clicks below.
    double unitsPerDevicePixel() const override { return 1.0; }
    double unitsPerPixel() const override { return 1.0; }
    // Clicks snap to tens: (1504, 1003) becomes (1500, 1000). The tests click slightly off on
    // purpose, to tell the snapped point from the raw one.
    int gridStep() const override { return 10; }
    void markModified() override { ++modified; }
    void redrawNetwork() override { ++redraws; }

    model::CSchemeModel* model = nullptr;
    ScriptPrompter* script = nullptr;
    model::CNetworkGraph* behind = nullptr;
    bool edit = true;
    double rotation = 0.0;
    int modified = 0;
    int redraws = 0;
};

// Code "1", plain nodes and pipe sections (world units, 100 to the metre):
//
//   A(1000,1000) ── B(2000,1000) ── C(3000,1000) ── F(4000,1000)
//                                     │
//                                   D(3000,2000)
//   G(1000,3000) given head, L(5000,3000) alone
//   P(1000,5000) ══ R(1500,5000) ── Q(2000,5000)   (P–R: separate supply and return rows)
//   text "Надпись" at (8000,8000)
void fillTools(SchemeFixture& f) {
    const std::pair<const char*, std::pair<double, double>> nodes[] = {
        {"A", {1000, 1000}}, {"B", {2000, 1000}}, {"C", {3000, 1000}}, {"D", {3000, 2000}},
        {"F", {4000, 1000}}, {"G", {1000, 3000}}, {"L", {5000, 3000}}, {"P", {1000, 5000}},
        {"R", {1500, 5000}}, {"Q", {2000, 5000}}};
    for (const auto& [name, at] : nodes)
        f.addNode("Узел", "1", name, " ", at.first, at.second);
    const char* pipe = "Участок теплопровода";
    f.addElement(pipe, "1", "A", " ", "B", " ", {}, 10.0, 0.1);
    f.addElement(pipe, "1", "B", " ", "C", " ", {}, 10.0, 0.1);
    f.addElement(pipe, "1", "C", " ", "D", " ", {}, 10.0, 0.1);
    f.addElement(pipe, "1", "C", " ", "F", " ", {}, 10.0, 0.1);
    // The two P–R rows differ only in their pipe mark and load as one link that holds both a
    // supply and a return row. The other sections have one common row each.
    f.addElement(pipe, "1", "P", "П", "R", "П", {}, 5.0, 0.1);
    f.addElement(pipe, "1", "P", "О", "R", "О", {}, 5.0, 0.1);
    f.addElement(pipe, "1", "R", " ", "Q", " ", {}, 5.0, 0.1);
    // G has its ordinary node row as well as this one, so the given head can be deleted while the
    // node stays.
    f.exec("INSERT INTO [Узел с заданным напором] ([kod], [uzel]) VALUES ('1', 'G')");
    f.exec("INSERT INTO [Текст] ([text], [font], [height], [X], [Y]) VALUES ('Надпись', 'Arial', 10, 8000, "
           "8000)");
}

// The members are declared in the order they depend on each other: the tools are built on the
// host, and the host points to the model and the script. Being last, the tools are also destroyed
// first.
struct Scene {
    Scene() {
        // The prompter and the filled database have to be in place before LoadNetwork. The load is
        // checked with EXPECT because a constructor cannot use ASSERT.
        model.prompter = &script;
        host.model = &model;
        host.script = &script;
        fillTools(f);
        model.schemeDb = &f.cursor();
        EXPECT_TRUE(model.LoadNetwork(nullptr));
        model.schemeCode = "1";
    }
    // Looks the node up anew on each call and gives null when it is gone, so it can be used after
    // a deletion or a reload. It finds only nodes under the common pipe mark.
    model::ElementRecord* node(const std::string& uzel) {
        return model.graph->FindNode(makeNodeKey("1", uzel, model::kCommonPipe));
    }
    void choose(int id) { tools.OnToolCommand(id); }
    bool click(double x, double y) { return tools.OnToolPoint({x, y, 0}); }
    std::string graph() { return model::testing::graphDump(*model.graph); }

    SchemeFixture f;
    ScriptPrompter script;
    model::CSchemeModel model;
    TestHost host;
    SchemeTools tools{host};
};

// Each statement of what `act` writes failing in turn leaves rows and graph
// as they were and the document unmodified.
void expectFailuresChangeNothing(const std::function<void(Scene&)>& act) {
    // A first run without failures finds how many statements the edit takes. With a total of 3,
    // three fresh scenes follow, failing at statement 1, 2 and 3.
    int total = 0;
    {
        Scene probe;
        // The hook is set after the scene has loaded, so only the statements of the edit are seen.
        // The highest number is kept as the total.
        probe.model.beforeStatement = [&](int number, const dao::SqlText&) {
            total = std::max(total, number);
        };
        act(probe);
        // Without this check, an edit that did nothing would pass: there would be no change to
        // undo.
        ASSERT_GT(probe.host.modified, 0) << "the edit did not succeed without a failure";
    }
    ASSERT_GT(total, 0);
    // Each failure gets a scene of its own, so that what one run leaves behind cannot hide or
    // cause a difference in the next.
    for (int failing = 1; failing <= total; ++failing) {
        Scene s;
        const std::string before = s.f.dump();
        const std::string graphBefore = s.graph();
        // Set after both dumps and after the load, so that the numbers match those counted in the
        // first run.
        model::testing::failStatement(s.model, failing);
        act(s);
        EXPECT_EQ(s.f.dump(), before) << "statement " << failing;
        EXPECT_EQ(s.graph(), graphBefore) << "statement " << failing;
        EXPECT_EQ(s.host.modified, 0) << "statement " << failing;
        EXPECT_FALSE(s.script.messages.empty()) << "the failure was not told";
    }
}

TEST(SchemeTools, DeletingTheSelectionAsksTwiceAndLeavesTheToolAsItWas) {
    struct Case {
        std::vector<Answer> answers;
        bool deleted;
    } cases[] = {
        {{Answer::No}, false}, {{Answer::Yes, Answer::No}, false}, {{Answer::Yes, Answer::Yes}, true}};
    for (const Case& c : cases) {
        Scene s;
        // Another tool is chosen first, so that the test can tell whether deleting the selection
        // changes the current tool.
        s.choose(tool::addNode);
        s.node("L")->selected = 1;
        s.script.answers.assign(c.answers.begin(), c.answers.end());
        s.choose(tool::deleteObject);
        EXPECT_EQ(s.tools.currentTool(), tool::addNode);
        EXPECT_EQ(s.node("L") == nullptr, c.deleted);
        EXPECT_EQ(s.host.modified, c.deleted ? 1 : 0);
        // As many boxes as scripted answers: a No to the first question means that the second is
        // not asked.
        EXPECT_EQ(s.script.messages.size(), c.answers.size());
    }
    // Without a selected node it is a tool like any other.
    Scene s;
    s.choose(tool::deleteObject);
    EXPECT_EQ(s.tools.currentTool(), tool::deleteObject);
    EXPECT_TRUE(s.script.messages.empty());
}

TEST(SchemeTools, ANewNodeOnANodeIsRefusedAndOnAnotherSchemeNothingHappens) {
    Scene s;
    const std::string before = s.f.dump();
    s.choose(tool::addNode);
    // The point is 3 and 4 units off B, so 5 units away, and still counts as too close for a new
    // node.
    EXPECT_FALSE(s.click(2003, 1004));
    EXPECT_EQ(s.script.messages, (std::vector<std::string>{"Слишком близко к узлу B"}));
    EXPECT_TRUE(s.script.choices.empty());
    // A scheme behind with a node where the shown one has nothing.
    model::CNetworkGraph behind;
    // The record has another scheme code and lies where the shown graph is empty, so the click can
    // only meet the scheme behind.
    model::ElementRecord far(makeNodeKey("2", "Z", model::kCommonPipe));
    far.position = {7000, 7000, 0};
    behind.InsertNode(far);
    s.host.behind = &behind;
    EXPECT_FALSE(s.click(7002, 7001));
    EXPECT_EQ(s.script.messages.size(), 1u);
    EXPECT_TRUE(s.script.choices.empty());
    // Far away, at 1e9: a new node is asked for, and the cancelled kind writes nothing.
    EXPECT_FALSE(s.click(1e9, 1e9));
    // `choice` is unset, so the list of kinds is shown and then cancelled.
    EXPECT_EQ(s.script.choices, (std::vector<std::string>{"Установка узла и его типа"}));
    EXPECT_EQ(s.f.dump(), before);
    EXPECT_EQ(s.host.modified, 0);
}

TEST(SchemeTools, ANewNodeOnALinkIsInsertedOnlyAfterYes) {
    Scene s;
    s.choose(tool::addNode);
    const std::string before = s.f.dump();
    s.script.answers = {Answer::No};
    // The same click is made twice, first answered No and then Yes, so the answer alone decides
    // whether anything is written.
    s.click(1504, 1003);
    EXPECT_EQ(s.script.messages.back(), "Вставить узел в Участок A - B");
    EXPECT_EQ(s.f.dump(), before);
    s.script.answers = {Answer::Yes};
    s.click(1504, 1003);
    // Inserted at the snapped point (1500, 1000): A–new and new–B.
    const std::string name = "#" + std::to_string(s.model.lastNodeNumber);
    // The inserted node is looked up by the number the model gave out last, since its name is not
    // known beforehand.
    model::ElementRecord* inserted = s.node(name);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->position.x, 1500.0);
    EXPECT_EQ(inserted->position.y, 1000.0);
    EXPECT_EQ(s.f.column("Узел", "x", "[uzel] = ?", {dao::Variant(name)}),
              (std::vector<std::string>{"1500"}));
    // Either direction is accepted, because what matters here is that A and the new node are
    // joined.
    EXPECT_TRUE(model::CNetworkGraph::findLink(s.node("A"), inserted) ||
                model::CNetworkGraph::findLink(inserted, s.node("A")));
    EXPECT_EQ(s.host.modified, 1);
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::addNode);
        t.script.answers = {Answer::Yes};
        t.click(1504, 1003);
    });
}

TEST(SchemeTools, ALineEnteredThroughTwoPointsIsCreatedAndBackToItsStartIsNot) {
    Scene s;
    s.choose(tool::addLine);
    s.click(5001, 3002); // L
    EXPECT_EQ(s.tools.state().mouseState, MouseState::LineEntry);
    s.tools.OnToolMove({5000, 3500, 0});
    // At 100 units to the metre, the 500 units from L to the cursor read as 5.00. With only one
    // stretch so far, the total equals the current length.
    EXPECT_EQ(s.tools.entryLengthText(), "  Полная длина 5.00, Длина 5.00");
    s.click(5004, 3496); // (5000, 3500)
    s.click(4496, 3504); // (4500, 3500)
    s.tools.OnToolMove({4500, 3800, 0});
    // The total adds the stretches 5, 5 and 3 up to 13. The second value covers only the stretch
    // from the last entered point to the cursor.
    EXPECT_EQ(s.tools.entryLengthText(), "  Полная длина 13.00, Длина 3.00");
    // The start node counts as an entered point, followed by the two bends.
    ASSERT_EQ(s.tools.state().enteredPoints.size(), 3u);
    s.click(4003, 1002); // F
    EXPECT_EQ(s.tools.state().mouseState, MouseState::Idle);
    const model::LinkRef line = model::CNetworkGraph::findLink(s.node("L"), s.node("F"));
    ASSERT_TRUE(line);
    // The finished shape keeps only the bends between the ends: three points were entered, and the
    // first of them belongs to node L.
    ASSERT_EQ(line.link->shape.points.size(), 2u);
    EXPECT_EQ(line.link->shape.points[0].x, 5000.0);
    EXPECT_EQ(line.link->shape.points[1].x, 4500.0);
    EXPECT_EQ(s.f.column("Участок теплопровода", "uzel2", "[uzel1] = 'L'"), (std::vector<std::string>{"F"}));
    EXPECT_EQ(s.host.modified, 1);

    // Back to the first node: nothing is created.
    Scene t;
    const std::string before = t.f.dump();
    t.choose(tool::addLine);
    t.click(5000, 3000);
    t.click(5500, 3500);
    // The click is about 1.4 units from L, where the line began, so it ends the entry with no line
    // made.
    t.click(5001, 2999);
    EXPECT_EQ(t.tools.state().mouseState, MouseState::Idle);
    EXPECT_TRUE(t.tools.state().enteredPoints.empty());
    EXPECT_EQ(t.f.dump(), before);
    EXPECT_EQ(t.host.modified, 0);

    expectFailuresChangeNothing([](Scene& u) {
        u.choose(tool::addLine);
        u.click(5000, 3000);
        u.click(5000, 3500);
        u.click(4000, 1000);
    });
}

TEST(SchemeTools, MovingANodeWritesItsSnappedPosition) {
    Scene s;
    s.choose(tool::moveObject);
    // Moving takes two clicks: the first picks the node and switches to the tool that waits for
    // its new place.
    s.click(5002, 2998);
    EXPECT_EQ(s.tools.currentTool(), tool::moveNodeTo);
    // Onto another node: refused.
    s.click(4001, 1001);
    EXPECT_EQ(s.script.messages.back(), "Слишком близко к узлу F");
    EXPECT_EQ(s.tools.currentTool(), tool::moveObject);
    // The refusal has returned the tool to its first step, so L has to be picked again before the
    // second try.
    s.click(5002, 2998);
    s.click(6004, 3996);
    EXPECT_EQ(s.tools.currentTool(), tool::moveObject);
    EXPECT_EQ(s.node("L")->position.x, 6000.0);
    EXPECT_EQ(s.f.column("Узел", "y", "[uzel] = 'L'"), (std::vector<std::string>{"4000"}));
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::moveObject);
        t.click(5000, 3000);
        t.click(6000, 4000);
    });
}

TEST(SchemeTools, SplittingACommonNodeMovesItsReturnNode) {
    Scene s;
    s.choose(tool::splitLines);
    s.click(2000, 1000); // B: common, class 0, both rows
    EXPECT_EQ(s.tools.currentTool(), tool::splitNodeTo);
    s.click(2000, 1200);
    EXPECT_EQ(s.tools.currentTool(), tool::splitLines);
    // The one common row of B becomes a supply and a return row. The next check shows the return
    // row at the clicked y, 1200.
    EXPECT_EQ(s.f.column("Узел", "pr", "[uzel] = 'B'"), (std::vector<std::string>{"П", "О"}));
    EXPECT_EQ(s.f.column("Узел", "y", "[uzel] = 'B' AND [pr] = 'О'"), (std::vector<std::string>{"1200"}));
    EXPECT_EQ(s.host.modified, 1);
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::splitLines);
        t.click(2000, 1000);
        t.click(2000, 1200);
    });
}

TEST(SchemeTools, ReversingALinkSwapsItsEndsInRowsAndGraph) {
    Scene s;
    s.choose(tool::flowDirection);
    s.click(3001, 1500); // C–D
    EXPECT_TRUE(model::CNetworkGraph::findLink(s.node("D"), s.node("C")));
    // Two rows now end at C: B–C, which was not touched, and the former C–D with its ends swapped.
    EXPECT_EQ(s.f.column("Участок теплопровода", "uzel1", "[uzel2] = 'C'"),
              (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(s.host.modified, 1);
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::flowDirection);
        t.click(3001, 1500);
    });
}

TEST(SchemeTools, AnEndOfALineMovesToAnotherNodeAfterYes) {
    Scene s;
    s.choose(tool::moveLinkEnd);
    // The point lies 100 units from D and 900 from C, so the end at D is the one picked to move.
    s.click(3002, 1900); // C–D near D
    EXPECT_EQ(s.tools.currentTool(), tool::moveLinkEndTo);
    s.script.answers = {Answer::Yes};
    s.click(5000, 3000); // L
    EXPECT_EQ(s.script.messages.back(), "Присоединить Участок теплопровода к узлу?");
    EXPECT_EQ(s.tools.currentTool(), tool::moveLinkEnd);
    EXPECT_TRUE(model::CNetworkGraph::findLink(s.node("C"), s.node("L")));
    EXPECT_FALSE(model::CNetworkGraph::findLink(s.node("C"), s.node("D")));
    // The changed row keeps its place before C–F, so the edit rewrote the far end of the existing
    // row and left the number of rows from C as it was.
    EXPECT_EQ(s.f.column("Участок теплопровода", "uzel2", "[uzel1] = 'C'"),
              (std::vector<std::string>{"L", "F"}));
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::moveLinkEnd);
        t.click(3002, 1900);
        t.script.answers = {Answer::Yes};
        t.click(5000, 3000);
    });
}

TEST(SchemeTools, ATextIsAddedAtTheSnappedPointAndAnOverlongOneIsRefused) {
    Scene s;
    s.choose(tool::schemeText);
    s.script.typed = "Котельная";
    s.click(204, 306);
    // The recorder joins caption and prompt with a colon, so the part before it is the caption.
    EXPECT_EQ(s.script.inputs, (std::vector<std::string>{"Введите текст: Исходный текст"}));
    EXPECT_EQ(s.f.column("Текст", "X", "[text] = 'Котельная'"), (std::vector<std::string>{"200"}));
    EXPECT_EQ(s.host.modified, 1);
    const std::string before = s.f.dump();
    // The overlong text has to fail without a trace: rows are unchanged, the count stays at 1 from
    // the first text, and a message tells of it.
    s.script.typed = std::string(10000, 'x');
    s.click(400, 400);
    EXPECT_EQ(s.f.dump(), before);
    EXPECT_EQ(s.host.modified, 1);
    EXPECT_FALSE(s.script.messages.empty());
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::schemeText);
        t.script.typed = "Котельная";
        t.click(204, 306);
    });
}

TEST(SchemeTools, TheShiftTakesSixPointsAndAsksOnEveryClickAfter) {
    Scene s;
    s.choose(tool::shiftScheme);
    // From (0,0), (1000,0), (0,1000) to the same moved by (100, 200).
    const double points[6][2] = {{0, 0}, {100, 200}, {1000, 0}, {1100, 200}, {0, 1000}, {100, 1200}};
    for (int i = 0; i < 5; ++i)
        s.click(points[i][0], points[i][1]);
    EXPECT_EQ(s.script.messages, (std::vector<std::string>{"Выберите 1 точку куда нужно передвинуть",
                                                           "Выберите 2 точку откуда нужно передвинуть",
                                                           "Выберите 2 точку куда нужно передвинуть",
                                                           "Выберите 3 точку откуда нужно передвинуть",
                                                           "Выберите 3 точку куда нужно передвинуть"}));
    const std::string before = s.f.dump();
    s.click(points[5][0], points[5][1]); // sixth: the question, answered No
    s.click(9999, 9999);                 // seventh: only the question again
    // The seventh click asks again but adds no point, so the six points stay as entered until the
    // question gets a Yes.
    EXPECT_EQ(s.tools.shiftPoints.size(), 6u);
    EXPECT_EQ(s.script.messages.back(), "Внимание!\nПри выполнении этой операции \nВыполнить операцию?");
    // Five notices and two questions make seven. Both questions were answered No, because the
    // script was empty.
    EXPECT_EQ(s.script.messages.size(), 7u);
    EXPECT_EQ(s.f.dump(), before);
    s.script.answers = {Answer::Yes};
    s.click(9999, 9999);
    // The three pairs agree on a plain shift by (100, 200), so A goes from (1000, 1000) to (1100,
    // 1200).
    EXPECT_EQ(s.f.column("Узел", "x", "[uzel] = 'A'"), (std::vector<std::string>{"1100"}));
    EXPECT_EQ(s.f.column("Узел", "y", "[uzel] = 'A'"), (std::vector<std::string>{"1200"}));
    EXPECT_EQ(s.node("A")->position.x, 1100.0); // read again
    EXPECT_EQ(s.tools.currentTool(), tool::objectProperties);
    EXPECT_EQ(s.host.modified, 1);

    // Targets in a line are refused with a message and write nothing.
    Scene t;
    const std::string untouched = t.f.dump();
    t.choose(tool::shiftScheme);
    // The targets (0, 0), (1000, 0) and (2000, 0) all have y = 0, while the sources form a
    // triangle. Such a mapping would flatten the whole scheme onto one line.
    const double inLine[6][2] = {{0, 0}, {0, 0}, {1000, 0}, {1000, 0}, {0, 1000}, {2000, 0}};
    for (const auto& p : inLine)
        t.click(p[0], p[1]);
    // The sixth click has already asked and got No from the empty script, so one more click is
    // needed to bring the question up with a Yes waiting.
    t.script.answers = {Answer::Yes};
    t.click(1, 1);
    EXPECT_NE(t.script.messages.back().find("на одной прямой"), std::string::npos);
    EXPECT_EQ(t.f.dump(), untouched);
    EXPECT_EQ(t.host.modified, 0);
}

TEST(SchemeTools, AShiftFailingAtAnyStatementChangesNothing) {
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::shiftScheme);
        // The one Yes can be queued at the start because the notices between the points are Ok
        // boxes, which take no answer from the script.
        t.script.answers = {Answer::Yes}; // the question after the sixth point
        const double points[6][2] = {{0, 0}, {100, 200}, {1000, 0}, {1100, 200}, {0, 1000}, {100, 1200}};
        for (const auto& p : points)
            t.click(p[0], p[1]);
    });
}

// Deleting at a point, case by case.
TEST(SchemeTools, DeleteAtAPointFollowsTheNodeAndLinkRules) {
    // An empty `question` means that no box is expected. A `refusal` is the message expected after
    // the user has agreed, in which case nothing may change.
    struct Case {
        const char* what;
        double x, y;
        std::string question; // "" : no question
        std::string refusal;
        std::function<void(Scene&)> check;
    };
    // Deleting at G removes the given head and leaves the node, while deleting B joins its two
    // lines into A–C. C, with three lines, and R, with separate rows, are refused. The text click
    // is about 5.8 units off, inside the limit of 8.
    const Case cases[] = {
        {"given-head node", 1000, 3000, "Удалить узел с заданным напором?", "",
         [](Scene& s) {
             EXPECT_NE(s.node("G"), nullptr);
             EXPECT_TRUE(s.f.column("Узел с заданным напором", "uzel").empty());
         }},
        {"node without links", 5000, 3000, "Удалить Узел 1 L   ?", "",
         [](Scene& s) {
             EXPECT_EQ(s.node("L"), nullptr);
             EXPECT_TRUE(s.f.column("Узел", "uzel", "[uzel] = 'L'").empty());
         }},
        {"node between two common lines", 2000, 1000, "Удалить Узел 1 B   ?", "",
         [](Scene& s) {
             EXPECT_EQ(s.node("B"), nullptr);
             EXPECT_TRUE(model::CNetworkGraph::findLink(s.node("A"), s.node("C")));
         }},
        {"node with three lines", 3000, 1000, "Удалить Узел 1 C   ?", "Нельзя удалить",
         [](Scene& s) { EXPECT_NE(s.node("C"), nullptr); }},
        {"node on separate rows", 1500, 5000, "Удалить Узел 1 R   ?", "Нельзя удалить",
         [](Scene& s) { EXPECT_NE(s.node("R"), nullptr); }},
        {"link", 3001, 1500, "Удалить Участок 1 C   - 1 D   ?", "",
         [](Scene& s) { EXPECT_FALSE(model::CNetworkGraph::findLink(s.node("C"), s.node("D"))); }},
        {"text within 8 × scale", 8005, 8003, "Удалить \"Надпись\"?", "",
         [](Scene& s) { EXPECT_TRUE(s.f.column("Текст", "text").empty()); }},
        {"nothing", 9000, 100, "", "", [](Scene&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.choose(tool::deleteObject);
        const std::string before = s.f.dump();
        // No first: nothing changes.
        s.click(c.x, c.y);
        EXPECT_EQ(s.f.dump(), before);
        // The question of the first click is cleared away, so that only the boxes of the second
        // click are compared.
        s.script.messages.clear();
        s.script.answers = {Answer::Yes, Answer::Yes};
        s.click(c.x, c.y);
        std::vector<std::string> expected;
        if (!c.question.empty())
            expected.push_back(c.question);
        if (!c.refusal.empty())
            expected.push_back(c.refusal);
        EXPECT_EQ(s.script.messages, expected);
        if (!c.question.empty())
            EXPECT_EQ(s.script.captions.front(), "Подтвердить удаление");
        // Rows may differ, and the document count as modified, only when a question was asked and
        // no refusal followed.
        const bool changes = !c.question.empty() && c.refusal.empty();
        EXPECT_EQ(s.host.modified, changes ? 1 : 0);
        EXPECT_EQ(s.f.dump() != before, changes);
        c.check(s);
    }
    // One link deletion and one node deletion are repeated with failing statements, as they touch
    // different rows.
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::deleteObject);
        t.script.answers = {Answer::Yes, Answer::Yes};
        t.click(3001, 1500);
    });
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::deleteObject);
        t.script.answers = {Answer::Yes, Answer::Yes};
        t.click(5000, 3000);
    });
}

TEST(SchemeTools, ReshapingAOnePipeLineWithTheSplitToolOnlyReshapesIt) {
    Scene s;
    // P–R runs on two rows in one link? Its supply and return rows: a two-pipe line.
    model::LinkRef pr = model::CNetworkGraph::findLink(s.node("P"), s.node("R"));
    ASSERT_TRUE(pr);
    // A one-pipe line: the supply row alone.
    const std::int32_t returnRow = pr.link->returnRow;
    // The link is made one-pipe in the graph only. The return row stays in the database and serves
    // below to show that the tool leaves it alone.
    pr.link->returnRow = -1;
    s.choose(tool::splitLines);
    s.click(1250, 5001);
    EXPECT_EQ(s.tools.state().mouseState, MouseState::ShapeEditing);
    s.click(1250, 5300);
    s.click(1250, 5300); // the same point again counts once
    // The double click ends the editing at the point already clicked twice, and a single bend is
    // left in the shape.
    s.tools.OnDoubleClick({1250, 5300, 0});
    EXPECT_EQ(s.tools.state().mouseState, MouseState::Idle);
    ASSERT_EQ(pr.link->shape.points.size(), 1u);
    EXPECT_EQ(pr.link->shape.points[0].y, 5300.0);
    // P still has one link, so no separate return link was split off: with one pipe there is
    // nothing to separate.
    EXPECT_EQ(model::CNetworkGraph::linkCount(s.node("P")), 1);
    EXPECT_EQ(
        s.f.column("Участок теплопровода", "coord", "[nomer] = ?", {dao::Variant(pr.link->supplyRow)}).size(),
        1u);
    // The row taken off the link must still have no points, which shows that the edit wrote to the
    // supply row alone.
    EXPECT_EQ(s.f.column("Участок теплопровода", "coord", "[nomer] = ?", {dao::Variant(returnRow)}),
              (std::vector<std::string>{"<null>"}));
    EXPECT_EQ(s.host.modified, 1);
}

TEST(SchemeTools, SplittingATwoPipeLineGivesTheReturnPipeALinkOfItsOwn) {
    Scene s;
    model::LinkRef ab = model::CNetworkGraph::findLink(s.node("A"), s.node("B"));
    ASSERT_TRUE(ab);
    // A common row serves both pipes, so the link has the same row number for supply and return.
    ASSERT_EQ(ab.link->supplyRow, ab.link->returnRow);
    s.choose(tool::splitLines);
    s.click(1500, 1002);
    s.click(1500, 1300);
    // Ends the shape entry without a double click, so the one point entered before it is the whole
    // new shape.
    s.tools.OnToolPolygonDone();
    // The common row became a supply and a return row; the return row has the points.
    EXPECT_EQ(s.f.column("Участок теплопровода", "pr1", "[uzel1] = 'A'"),
              (std::vector<std::string>{"П", "О"}));
    const std::vector<std::string> coords = s.f.column("Участок теплопровода", "coord", "[uzel1] = 'A'");
    ASSERT_EQ(coords.size(), 2u);
    // The supply pipe keeps its straight course, so its row has no points.
    EXPECT_EQ(coords[0], "<null>");
    EXPECT_FALSE(coords[1].empty());
    int links = 0, returnOnly = 0;
    for (model::LinkRef ref : model::linksOf(s.node("A"))) {
        ++links;
        // A negative row number means that the link lacks that pipe, so this counts links that
        // carry a return pipe and no supply.
        returnOnly += ref.link->supplyRow < 0 && ref.link->returnRow >= 0;
    }
    EXPECT_EQ(links, 2);
    EXPECT_EQ(returnOnly, 1);
    // The original link stays as the supply pipe and gives up its return row to the new link.
    EXPECT_EQ(ab.link->returnRow, -1);
    EXPECT_EQ(s.host.modified, 1);
    expectFailuresChangeNothing([](Scene& t) {
        t.choose(tool::splitLines);
        t.click(1500, 1002);
        t.click(1500, 1300);
        t.tools.OnToolPolygonDone();
    });
}

TEST(SchemeTools, ConvertedNodesArePlacedFromTheList) {
    Scene s;
    s.choose(tool::convertedNode);
    // Every node of the scene has a place, so there is no list to show, only a notice.
    s.click(9000, 9000);
    EXPECT_EQ(s.script.messages, (std::vector<std::string>{"Все узлы отрисованы"}));
    // Two unplaced nodes, one of them a neighbour of F.
    s.f.exec("UPDATE [Узел] SET [x] = 0, [y] = 0 WHERE [uzel] IN ('D', 'L')");
    Scene t;
    t.f.exec("UPDATE [Узел] SET [x] = 0, [y] = 0 WHERE [uzel] IN ('D', 'L')");
    // The scene has already loaded D and L with their old places. The network is loaded again so
    // that the graph takes up the zeroed coordinates.
    t.model.DeleteSecondGraph();
    ASSERT_TRUE(t.model.LoadNetwork(nullptr));
    t.choose(tool::convertedNode);
    // The choice is an index into the list shown, counted from 0, so 1 picks L, the second entry.
    t.script.choice = 1;
    t.click(9000, 9000);
    EXPECT_EQ(t.script.choices, (std::vector<std::string>{"Список конвертированных узлов"}));
    EXPECT_EQ(t.script.chosenFrom, (std::vector<std::string>{"1 D  ", "1 L  "}));
    EXPECT_EQ(t.node("L")->position.x, 9000.0);
    EXPECT_EQ(t.f.column("Узел", "x", "[uzel] = 'L'"), (std::vector<std::string>{"9000"}));
    // From a placed node: its unplaced neighbours, then the next click places the chosen one.
    t.script.choice = 0;
    t.click(3000, 1000); // C
    // D is the only unplaced neighbour of C, and L has been placed by now, so the list is down to
    // one entry.
    EXPECT_EQ(t.script.chosenFrom, (std::vector<std::string>{"1 D"}));
    // The tool switches to line entry for the time between the two clicks, and returns to placing
    // nodes once D has its place.
    EXPECT_EQ(t.tools.currentTool(), tool::addLine);
    EXPECT_EQ(t.tools.state().mouseState, MouseState::LineEntry);
    t.click(3300, 2500);
    EXPECT_EQ(t.tools.currentTool(), tool::convertedNode);
    EXPECT_EQ(t.node("D")->position.y, 2500.0);
    // L and D were placed by separate edits, and each marks the document once.
    EXPECT_EQ(t.host.modified, 2);
}

TEST(SchemeTools, ToolsRefuseWithoutRightsSilently) {
    for (int id : {tool::addNode, tool::addLine, tool::moveObject, tool::splitLines, tool::flowDirection,
                   tool::schemeText, tool::moveLinkEnd, tool::deleteObject, tool::shiftScheme,
                   tool::givenHeadNode, tool::objectType, tool::convertedNode}) {
        Scene s;
        s.host.edit = false;
        const std::string before = s.f.dump();
        s.choose(id);
        // Answers, text and choice are all supplied, so a tool that went ahead would not be
        // stopped by a No or a cancel. Only the missing right can keep the rows unchanged.
        s.script.answers = {Answer::Yes, Answer::Yes};
        s.script.typed = "x";
        s.script.choice = 0;
        // The three points are node B, the middle of A–B and an empty place, so each tool is tried
        // on a node, on a link and on nothing.
        for (const auto& [x, y] : {std::pair{2000.0, 1000.0}, {1500.0, 1000.0}, {9000.0, 9000.0}})
            EXPECT_FALSE(s.click(x, y)) << id;
        EXPECT_TRUE(s.script.messages.empty()) << id;
        EXPECT_EQ(s.f.dump(), before) << id;
        EXPECT_EQ(s.host.modified, 0) << id;
    }
}

TEST(SchemeTools, SelectingTheIsolatedFragmentMarksWhatIsConnected) {
    Scene s;
    s.choose(tool::isolatedFragment);
    // A, B, C, D and F hang together through pipes. L has no line, and P belongs to a separate
    // group with R and Q, so neither may be selected.
    s.click(1000, 1000); // A
    EXPECT_TRUE(s.node("A")->selected);
    EXPECT_TRUE(s.node("F")->selected);
    EXPECT_FALSE(s.node("L")->selected);
    EXPECT_FALSE(s.node("P")->selected);
}

} // namespace
} // namespace pelta::view

namespace pelta::view {
namespace {

TEST(SchemeTools, AHundredThousandConvertedNodesAreListedAndACancelChangesNothing) {
    Scene s;
    // The nodes go into the graph only, without rows or a position, so all of them count as not
    // yet placed.
    for (int i = 0; i < 100000; ++i)
        s.model.graph->InsertNode(
            model::ElementRecord(makeNodeKey("1", "K" + std::to_string(i), model::kCommonPipe)));
    const std::string before = s.f.dump();
    s.choose(tool::convertedNode);
    // `choice` is unset, so the list is built in full and then cancelled, and no node may be
    // placed or written.
    s.click(9000, 9000);
    EXPECT_EQ(s.script.chosenFrom.size(), 100000u);
    EXPECT_EQ(s.script.chosenFrom.front(), "1 K0  ");
    EXPECT_EQ(s.f.dump(), before);
    EXPECT_EQ(s.host.modified, 0);
}

TEST(SchemeTools, ThePiezometricDirectionSelectsThePathBetweenTheClickedNodes) {
    Scene s;
    s.choose(tool::piezometricDirection);
    s.click(1000, 1000); // A
    s.click(3000, 1500); // C–D, neither end A: its first end C
    EXPECT_TRUE(s.node("B")->selected);
    EXPECT_TRUE(s.node("C")->selected);
    EXPECT_FALSE(s.node("D")->selected);
    EXPECT_FALSE(s.node("F")->selected);
    // The path from A to C runs over two sections, A–B and B–C. The clicked C–D is not part of it,
    // as it only served to name the end C.
    EXPECT_EQ(s.model.graph->pickedRecords.size(), 2u);
}

TEST(SchemeTools, AnotherGraphShownDropsTheEntryAndWhatWasRemembered) {
    Scene s;
    s.choose(tool::moveObject);
    s.click(5000, 3000);
    EXPECT_EQ(s.tools.currentTool(), tool::moveNodeTo);
    // Called between the two clicks of a move, so the picked node must be dropped and the tool
    // return to its first step. A kept node could belong to a graph no longer shown.
    s.tools.forgetObjects();
    EXPECT_EQ(s.tools.currentTool(), tool::moveObject);
    EXPECT_FALSE(s.tools.firstNode);
    s.choose(tool::addLine);
    s.click(5000, 3000);
    // The same in the middle of a line: the entry ends, and its points go with it.
    s.tools.forgetObjects();
    EXPECT_EQ(s.tools.state().mouseState, MouseState::Idle);
    EXPECT_TRUE(s.tools.state().enteredPoints.empty());
}

} // namespace
} // namespace pelta::view
