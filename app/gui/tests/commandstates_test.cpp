// The main window's command states follow the scheme as it changes: the
// commands that need a selection, and "Конвертированный узел", which needs a
// node without a position. The states are kept between changes, so each step
// asks twice: before the change (a kept answer) and after it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <functional>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;
using Answer = prompt::Answer;
namespace c = command;

class CommandStates : public ::testing::Test {
protected:
    // The order matters: the rows are written first, because the frame reads them when it opens
    // the file, and the view can be fetched only after that.
    void SetUp() override {
        // Nodes A (1000, 1000), B (31000, 41000), C (31000, 1000); sections A–B, A–C.
        db.addNode("Узел", "1", "A", " ", 1000, 1000);
        db.addNode("Узел", "1", "B", " ", 31000, 41000);
        db.addNode("Узел", "1", "C", " ", 31000, 1000);
        db.addElement("Участок теплопровода", "1", "A", " ", "B", " ", {}, 1.0, 0.1);
        db.addElement("Участок теплопровода", "1", "A", " ", "C", " ", {}, 1.0, 0.1);
        // The code '1' is the scheme the nodes and sections above were added to.
        db.exec("INSERT INTO [Расчетная схема] ([kod_rs], [name_rs]) VALUES ('1', 'Первая')");
        frame = fixture.makeFrame();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(db.path())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
        // The steps delete and move nodes, which needs a scheme open for editing.
        ASSERT_TRUE(view->CanEdit());
    }
    // Looks the node up afresh on each call and gives null once it is deleted, so steps should
    // call it again and not keep the pointer over a deletion.
    model::ElementRecord* node(const char* name) {
        return view->graph()->FindNode(model::makeNodeKey("1", name, model::kCommonPipe));
    }
    // The state the main window shows after the view tells it of a change.
    bool enabled(int id) {
        // Some steps write straight to the records, past the view, so the signal is emitted by
        // hand to make the window ask for the states again.
        emit view->commandStatesChanged();
        return frame->action(id)->isEnabled();
    }
    void trigger(int id) {
        // QAction::trigger() does nothing on a disabled action, so without this check a step could
        // pass without having run its command.
        ASSERT_TRUE(enabled(id)) << id << " " << frame->disabledReason(id).toStdString();
        frame->action(id)->trigger();
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the frame goes before the database file and the
    // fixture it was made from.
    GuiFixture fixture;
    model::testing::SchemeFixture db;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
};

// One change to the scheme and the command state expected after it; the steps run in order, each
// starting from what the last one left.
struct Step {
    const char* what;
    std::function<void()> change;
    bool enabled;
};

TEST_F(CommandStates, SelectionCommandsFollowEverySelectionChange) {
    model::CSchemeModel& scheme = *view->model();
    dbaccess::MapShape aroundB;
    aroundB.kind = dbaccess::MapShape::Area;
    // A square of 2000 by 2000 centred on B (31000, 41000); A and C lie well outside, so B alone
    // is selected.
    aroundB.points = {{30000, 40000, 0}, {32000, 40000, 0}, {32000, 42000, 0}, {30000, 42000, 0}};
    const Step steps[] = {
        {"opened", [] {}, false},
        {"selection inverted", [&] { trigger(c::invertSelection); }, true},
        {"inverted back", [&] { trigger(c::invertSelection); }, false},
        {"B selected inside an area", [&] { scheme.SelectInsideShape(aroundB); }, true},
        {"B's mark cleared", [&] { node("B")->selected = 0; }, false},
        {"A and C selected", [&] { node("A")->selected = node("C")->selected = 1; }, true},
        // The first selected node in key order leaves the selection; C stays.
        {"A's mark cleared", [&] { node("A")->selected = 0; }, true},
        {"selected C deleted",
         [&] {
             // Both answers are queued before the trigger, because the command asks its two
             // questions while it runs.
             fixture.prompter()
                 .expectMessageBox(Answer::Yes, "Удалить выделенные объекты")
                 .expectMessageBox(Answer::Yes, "Вы уверены");
             trigger(c::deleteObject);
             ASSERT_EQ(node("C"), nullptr);
         },
         false},
        {"marks cleared after B selected",
         [&] {
             node("B")->selected = 1;
             // Asked while B is still selected, so that "enabled" is the kept answer which
             // ClearMarks() has to make invalid.
             ASSERT_TRUE(enabled(c::setGeodeticMarks));
             view->graph()->ClearMarks();
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The result is ignored: the call is there to have an answer kept before the change, so a
        // state that is not refreshed shows up below.
        enabled(c::setGeodeticMarks);
        step.change();
        EXPECT_EQ(enabled(c::setGeodeticMarks), step.enabled);
        // The model's own answer must agree with the state of the command.
        EXPECT_EQ(scheme.AnyNodeSelected(), step.enabled);
    }
    EXPECT_TRUE(fixture.prompter().finished());
}

TEST_F(CommandStates, ConvertedNodeFollowsNodesMovedToAndFromTheOrigin) {
    model::CSchemeModel& scheme = *view->model();
    // A node at (0, 0) counts as having no position. The steps move C there and back, then B, so
    // the state must follow nodes leaving the origin as well as reaching it.
    const Step steps[] = {
        {"opened, every node placed", [] {}, false},
        {"C moved to (0, 0)", [&] { ASSERT_TRUE(scheme.SaveNodeRows(node("C"), {0, 0, 0})); }, true},
        {"C placed again", [&] { ASSERT_TRUE(scheme.SaveNodeRows(node("C"), {31000, 1000, 0})); }, false},
        {"B moved to (0, 0)", [&] { ASSERT_TRUE(scheme.SaveNodeRows(node("B"), {0, 0, 0})); }, true},
        {"unplaced B deleted",
         [&] {
             // Deletion works on the selection, so B is marked first. With C placed again, B is
             // the last node at the origin and its removal disables the command.
             node("B")->selected = 1;
             fixture.prompter()
                 .expectMessageBox(Answer::Yes, "Удалить выделенные объекты")
                 .expectMessageBox(Answer::Yes, "Вы уверены");
             trigger(c::deleteObject);
             ASSERT_EQ(node("B"), nullptr);
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        enabled(c::convertedNode);
        step.change();
        EXPECT_EQ(enabled(c::convertedNode), step.enabled);
    }
    // The scheme read again from the file holds what the steps wrote.
    frame.reset();
    frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(db.path())));
    // The old view went with the old frame, so the pointer must be fetched again before enabled()
    // or node() is used.
    view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(enabled(c::convertedNode));
    EXPECT_EQ(node("B"), nullptr);
    // The second save of C is what the file holds: 31000, not the 0 written before it.
    EXPECT_EQ(node("C")->position.x, 31000);
    EXPECT_TRUE(fixture.prompter().finished());
}

} // namespace
} // namespace pelta::app
