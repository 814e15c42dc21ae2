// The telemetry windows on screen: the item chooser with a branch open, the
// tag dialog with live values, and the scheme view after command 14001 with
// live values drawn; each grabbed to PNG.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/opcdialogs.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "platform/opc/simulatedserver.h"

namespace pelta::app {
namespace {

using namespace std::chrono_literals;

// Answers the modal dialogs that come up, in order.
class ModalAnswers {
public:
    // A modal dialog runs its own event loop, in which this timer keeps firing; that is how a step
    // can act while the code that opened the dialog is still blocked.
    explicit ModalAnswers(std::deque<std::function<void(QWidget*)>> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // One dialog stays up over several ticks, so it is remembered and gets a single step;
            // the next step waits for a different dialog.
            if (!modal || modal == last_ || steps_.empty())
                return;
            last_ = modal;
            // The step leaves the queue before it runs, so a tick that arrives while it is running
            // cannot start it again.
            auto step = std::move(steps_.front());
            steps_.pop_front();
            step(modal);
        });
        timer_.start(20);
    }
    // True once the last step has been taken from the queue, so a dialog that never appeared shows
    // up as false.
    bool done() const { return steps_.empty(); }

private:
    std::deque<std::function<void(QWidget*)>> steps_;
    QTimer timer_;
    // Used only for comparison and never dereferenced, so the dialog may be destroyed meanwhile.
    QWidget* last_ = nullptr;
};

// Makes the reader complete at least one more pass. The count is taken before the wake-up; taken
// after it, a quick pass could already be included and the wait would be for one too many.
void waitForPass(opc::COPCThread2& reader) {
    const auto done = reader.passes();
    reader.Wake();
    ASSERT_TRUE(reader.waitForPasses(done + 1, 10s));
}

TEST(OpcOnScreen, TheItemChooserWithABranchOpen) {
    testing::GuiFixture fixture;
    const auto network = opc::SimulatedNetwork::sample();
    const auto server = network->connect("Sim.Telemetry.1", {});
    COpcItemsDlg dialog(nullptr, *server);
    QTreeWidgetItem* plant = nullptr;
    // Branches are found by their text, so the test does not depend on the order of the tree.
    for (int i = 0; i < dialog.tree()->topLevelItemCount(); ++i)
        if (dialog.tree()->topLevelItem(i)->text(0) == "Plant")
            plant = dialog.tree()->topLevelItem(i);
    ASSERT_NE(plant, nullptr);
    // Each branch is opened before its children are walked, so the search also suits a tree that
    // fills a branch on opening.
    plant->setExpanded(true);
    for (int i = 0; i < plant->childCount(); ++i)
        if (plant->child(i)->text(0) == "Boiler") {
            plant->child(i)->setExpanded(true);
            for (int j = 0; j < plant->child(i)->childCount(); ++j)
                if (plant->child(i)->child(j)->text(0) == "Temp")
                    dialog.tree()->setCurrentItem(plant->child(i)->child(j));
        }
    testing::settle();
    testing::savePicture(dialog, "opc_items_dialog");
    // The dialog is never run modally; accepting it directly turns the current item into its full
    // name, the branch texts joined by dots.
    dialog.accept();
    EXPECT_EQ(dialog.result().toStdString(), "Plant.Boiler.Temp");
}

TEST(OpcOnScreen, TheTagDialogShowsLiveValues) {
    testing::GuiFixture fixture;
    const auto network = opc::SimulatedNetwork::sample();
    // The reader receives a function that makes the connection rather than a finished connection.
    opc::COPCThread2 reader([network] { return network->connect("Sim.Telemetry.1", {}); });
    reader.Start();
    COpcTagDlg dialog("Plant.Boiler.Running", "Plant.Pump1.Speed|0.001", {[&reader] { return &reader; }, {}});
    // The refresh is called by hand after a completed pass, so the fields are compared with values
    // already read and the test need not wait for the dialog's own timer.
    waitForPass(reader);
    dialog.OnTimer();
    EXPECT_EQ(dialog.valueEdit(0)->text(), "On");
    // A ramp from 1450 by 1 a read, times 0.001; the dialog's own wake may add a pass.
    EXPECT_TRUE(dialog.valueEdit(1)->text().startsWith("1.45")) << dialog.valueEdit(1)->text().toStdString();
    testing::settle();
    testing::savePicture(dialog, "opc_tag_dialog");
}

// Runs the whole path: tags are put on nodes of the open scheme, the command is triggered with its
// dialogs answered by ModalAnswers, and the values are then checked in the session's reader and
// drawn in the view.
TEST(OpcOnScreen, CommandOpcServerGivesTheSchemeViewLiveValues) {
    testing::GuiFixture fixture;
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    auto frame = fixture.makeFrame();
    frame->resize(1200, 850);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);

    // Tags on the consumers nearest to one: good values, a stale one, a failing one.
    const char* const tags[] = {"Plant.Boiler.Temp", "Plant.Pump1.Speed|0.001", "Network.Flow",
                                "Network.Meter.Old", "Network.Meter.Broken"};
    std::vector<model::ElementRecord*> consumers;
    // Nodes with a zero coordinate are left out, as they would stretch the zoom rectangle towards
    // the origin. The pointers refer to the graph's own records, so the tags set below are seen by
    // the view.
    for (auto& [key, node] : view->graph()->nodes())
        if (node.position.x != 0 && node.position.y != 0 && node.nodeClass == model::RealConsumer)
            consumers.push_back(&node);
    ASSERT_GE(consumers.size(), std::size(tags));
    // This points at the record and not at the first slot of the vector, so the reference node
    // stays the same while the sort moves the pointers.
    const model::ElementRecord* first = consumers.front();
    auto distance = [first](const model::ElementRecord* node) {
        return std::hypot(node->position.x - first->position.x, node->position.y - first->position.y);
    };
    std::sort(consumers.begin(), consumers.end(),
              [&](const auto* a, const auto* b) { return distance(a) < distance(b); });
    double x1 = first->position.x, y1 = first->position.y, x2 = x1, y2 = y1;
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        consumers[i]->opc2 = tags[i];
        consumers[i]->headRowSupply = 1;
        x1 = std::min(x1, consumers[i]->position.x);
        x2 = std::max(x2, consumers[i]->position.x);
        y1 = std::min(y1, consumers[i]->position.y);
        y2 = std::max(y2, consumers[i]->position.y);
    }
    view->switches().isPeltaInf = 1;
    // The margin is 60 % of the longer side plus 1: a box of 100 × 40 gets 61 on each side. The
    // added 1 keeps the rectangle from being empty if the nodes share one position.
    const double margin = std::max(x2 - x1, y2 - y1) * 0.6 + 1.0;
    view->ZoomToRect(x1 - margin, y1 - margin, x2 + margin, y2 + margin);

    // The computer chooser cancelled (the local server), the first server chosen.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Подключен Имитатор телеметрии");
    // The answers have to be in place before the command is triggered, because trigger returns
    // only after both choosers are closed. Their order here is the order in which the choosers
    // appear.
    ModalAnswers answers({[](QWidget* modal) {
                              auto* chooser = qobject_cast<ChoiceDialog*>(modal);
                              ASSERT_NE(chooser, nullptr);
                              EXPECT_EQ(chooser->windowTitle(), "Список компьютеров");
                              chooser->reject();
                          },
                          [](QWidget* modal) {
                              auto* chooser = qobject_cast<ChoiceDialog*>(modal);
                              ASSERT_NE(chooser, nullptr);
                              EXPECT_EQ(chooser->windowTitle(), "Список OPC-серверов");
                              chooser->list()->setCurrentRow(0);
                              chooser->accept();
                          }});
    QAction* command = frame->action(command::opcServer);
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_TRUE(answers.done());
    opc::COPCThread2* reader = opcSession().reader();
    ASSERT_NE(reader, nullptr);

    view->Redraw();
    testing::settle();
    // Drawing before and after a completed pass means that tags the first draw asks for have been
    // through a read by the second.
    view->DrawLiveValues();
    waitForPass(*reader);
    view->DrawLiveValues();
    testing::settle();
    // The two bad tags read differently: the stale one gives a question mark, the failing one its
    // own name.
    EXPECT_EQ(reader->GetTagValue("Network.Meter.Old"), "?");
    EXPECT_EQ(reader->GetTagValue("Network.Meter.Broken"), "Network.Meter.Broken");
    // A ramp from 1450 by 1 a read, shown times 0.001; the view's timer may add passes.
    EXPECT_EQ(reader->GetTagValue("Plant.Pump1.Speed|0.001").rfind("1.45", 0), 0u);
    testing::savePicture(*frame, "opc_scheme_live_values");
    // The reader belongs to the session and not to a local of this test, so it is stopped
    // explicitly.
    opcSession().stopReader();
}

} // namespace
} // namespace pelta::app
