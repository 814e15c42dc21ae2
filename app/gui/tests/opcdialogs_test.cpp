// The telemetry windows under Qt's offscreen platform: the item chooser's
// item ids, OpcVar's answers, and the tag dialog over a running reader.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>

#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/opcdialogs.h"
#include "app/gui/schemeview/peltaview.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/sectionlink.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/opc/opcerror.h"
#include "platform/opc/simulatedserver.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::app {
namespace {

using namespace std::chrono_literals;

// The dots in an item name become levels of the chooser's tree: Plant holds Boiler and Level, and
// Boiler holds Temp and Flow. The constant values make the numbers in the tag dialog predictable.
const char* const kFixture = "server . S ok Sim\n"
                             "item S Plant.Boiler.Temp r8 const 81.5\n"
                             "item S Plant.Boiler.Flow i4 const 250\n"
                             "item S Plant.Level i4 const 3\n";

// A null parent gives null, so lookups can be nested and a missing level shows up as a null result
// at the end of the chain.
QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& name) {
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    return nullptr;
}

QTreeWidgetItem* top(QTreeWidget* tree, const QString& name) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == name)
            return tree->topLevelItem(i);
    return nullptr;
}

// Answers the next modal dialog once it is up.
template <typename Act> void whenModal(Act act) {
    // The zero timer fires in the next event loop that runs, which is the modal dialog's own loop.
    // whenModal must therefore be called before the blocking call that opens the dialog; act is
    // copied into the callback because whenModal has returned by then.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        // An ASSERT that fails inside act returns from act alone, so control still reaches the
        // reject below.
        act(modal);
        // A failed step still ends the dialog, so the test does not hang.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
            dialog->reject();
    });
}

// The reader's connect callback uses network through this, so network is declared first: it is
// built before the reader and destroyed after it. A copy would keep a callback into the old
// object.
struct RunningReader {
    std::shared_ptr<opc::SimulatedNetwork> network = opc::SimulatedNetwork::fromText(kFixture);
    opc::COPCThread2 reader{[this] { return network->connect("S", {}); }};
    RunningReader() { reader.Start(); }
    // The count is read before the wake, so a pass already under way can be the one that ends the
    // wait. A caller that needs a newly added tag to have been read must wait twice.
    void waitForNextPass() {
        const auto done = reader.passes();
        reader.Wake();
        ASSERT_TRUE(reader.waitForPasses(done + 1, 10s));
    }
    // The returned callback points at this object, so declare the RunningReader before the dialog
    // that uses it; locals are destroyed in reverse order.
    OpcTagEnvironment environment() {
        return {[this] { return &reader; }, {}};
    }
};

TEST(OpcItemsDialog, GivesTheItemIdOfTheChosenVariableAndRefusesAFolder) {
    testing::GuiFixture fixture;
    const auto network = opc::SimulatedNetwork::fromText(kFixture);
    const auto server = network->connect("S", {});
    COpcItemsDlg dialog(nullptr, *server);
    EXPECT_EQ(dialog.windowTitle(), "Выбор OPC-переменных");
    EXPECT_EQ(dialog.findChild<QLabel*>("browseError"), nullptr);
    QTreeWidgetItem* plant = top(dialog.tree(), "Plant");
    QTreeWidgetItem* boiler = child(plant, "Boiler");
    QTreeWidgetItem* temp = child(boiler, "Temp");
    // A missing Plant or Boiler also ends as a null temp, so this check covers the whole path.
    ASSERT_NE(temp, nullptr);
    EXPECT_NE(child(plant, "Level"), nullptr);
    // A folder and no choice are no variable: the dialog says so and stays open.
    auto script =
        std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
    script->expectMessageBox(prompt::Answer::Ok, "Выберите переменную")
        .expectMessageBox(prompt::Answer::Ok, "Выберите переменную");
    prompt::ScopedPrompter scoped(std::move(script));
    dialog.tree()->setCurrentItem(boiler);
    dialog.accept();
    dialog.tree()->setCurrentItem(nullptr);
    dialog.accept();
    // The dialog's own result() returns the item id and hides the QDialog one, so the exit code
    // needs the qualified name.
    EXPECT_NE(dialog.QDialog::result(), QDialog::Accepted);
    EXPECT_EQ(dialog.result(), "");
    dialog.tree()->setCurrentItem(temp);
    dialog.accept();
    EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
    EXPECT_EQ(dialog.result(), "Plant.Boiler.Temp");
}

// A server whose item ids are not the paths of browse names, or whose browse fails.
struct ServerWithOwnIds : opc::TelemetryServer {
    bool fails = false;
    opc::ServerStatus status() override { return {"Own", true}; }
    std::vector<opc::BrowseNode> browse() override {
        if (fails)
            throw opc::OPCError(0x80004005L, "Browse");
        // A node is its name, item id and children. Boiler has an empty id and is a folder; Temp's
        // id differs from the path Boiler.Temp, so a dialog that joined the names would fail the
        // test.
        return {{"Boiler", "", {{"Temp", "ns=2;s=B1/T", {}}}}};
    }
    std::vector<opc::ItemRead> read(const std::vector<std::string>&) override { return {}; }
    void abort() override {}
};

TEST(OpcItemsDialog, ReturnsTheServersItemIdAndShowsAFailedBrowse) {
    testing::GuiFixture fixture;
    ServerWithOwnIds server;
    COpcItemsDlg dialog(nullptr, server);
    QTreeWidgetItem* temp = child(top(dialog.tree(), "Boiler"), "Temp");
    ASSERT_NE(temp, nullptr);
    dialog.tree()->setCurrentItem(temp);
    dialog.accept();
    EXPECT_EQ(dialog.result(), "ns=2;s=B1/T");

    // Set after the first dialog has filled its tree. The second one browses during its
    // construction, so its empty tree and its label can be checked without showing it.
    server.fails = true;
    COpcItemsDlg failed(nullptr, server);
    EXPECT_EQ(failed.tree()->topLevelItemCount(), 0);
    const auto* message = failed.findChild<QLabel*>("browseError");
    ASSERT_NE(message, nullptr);
    const QString description = QString::fromStdString(opc::OPCError(0x80004005L, "Browse").description());
    // Every text contains the empty string, so an empty description would let the next check pass
    // without proving anything.
    EXPECT_FALSE(description.isEmpty());
    EXPECT_TRUE(message->text().contains(description)) << message->text().toStdString();
    EXPECT_TRUE(message->text().startsWith("Не удалось получить список переменных"));
}

TEST(OpcVar, ConnectsOnceThenReturnsTheChosenItemOrNothing) {
    testing::GuiFixture fixture;
    // Answers the settings in place of a user: it takes the first server, index 0, and gives no
    // computer and no login.
    struct FirstServer : opc::OpcSettingsUi {
        std::optional<int> chooseComputer(const std::vector<std::string>&) override { return std::nullopt; }
        std::optional<opc::OpcUser> askUser(const opc::OpcUser&) override { return std::nullopt; }
        std::optional<int> chooseServer(const std::vector<std::string>&) override { return 0; }
        void message(const std::string&) override {}
    } ui;
    ASSERT_TRUE(opcSession().runSettings(ui, fixture.profile()));
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<COpcItemsDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTreeWidgetItem* temp = child(child(top(dialog->tree(), "Plant"), "Boiler"), "Temp");
        ASSERT_NE(temp, nullptr) << dialog->tree()->topLevelItemCount();
        dialog->tree()->setCurrentItem(temp);
        dialog->accept();
    });
    EXPECT_EQ(chooseOpcServerItem(nullptr), QString("Plant.Boiler.Temp"));
    whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(chooseOpcServerItem(nullptr), std::nullopt);
    // The session is not owned by this test, so its reader is stopped here rather than left
    // running into later tests.
    opcSession().stopReader();
}

TEST(OpcTagDialog, StoresTheFactorAfterTheItemOnlyWhenItIsNotOne) {
    testing::GuiFixture fixture;
    RunningReader running;
    // The text after the bar is the factor: "Plant.Level|0.5" fills the fields with Plant.Level
    // and 0.5, and a tag without a bar gets factor 1.
    COpcTagDlg dialog("Plant.Level|0.5", "Plant.Boiler.Temp", running.environment());
    EXPECT_EQ(dialog.windowTitle(), "Параметры OPC");
    EXPECT_EQ(dialog.tagEdit(0)->text(), "Plant.Level");
    EXPECT_EQ(dialog.factorEdit(0)->text(), "0.5");
    EXPECT_EQ(dialog.tagEdit(1)->text(), "Plant.Boiler.Temp");
    EXPECT_EQ(dialog.factorEdit(1)->text(), "1");
    dialog.factorEdit(0)->setText("2");
    dialog.accept();
    EXPECT_EQ(dialog.tag1(), "Plant.Level|2");
    EXPECT_EQ(dialog.tag2(), "Plant.Boiler.Temp");
    dialog.factorEdit(0)->setText("1");
    // A decimal comma is accepted on input and stored as a point, so 0,001 becomes "|0.001".
    // accept() builds both tags again from the fields, so a second call on the same dialog gives
    // the new values.
    dialog.factorEdit(1)->setText("0,001");
    dialog.accept();
    EXPECT_EQ(dialog.tag1(), "Plant.Level");
    EXPECT_EQ(dialog.tag2(), "Plant.Boiler.Temp|0.001");
}

TEST(OpcTagDialog, AnEditedTagIsRequestedAtOnceAndShownFromTheNextTick) {
    testing::GuiFixture fixture;
    RunningReader running;
    COpcTagDlg dialog("Plant.Level", "", running.environment());
    running.waitForNextPass();
    dialog.OnTimer();
    EXPECT_EQ(dialog.valueEdit(0)->text(), "3");
    EXPECT_EQ(dialog.valueEdit(1)->text(), "");
    dialog.tagEdit(1)->setText("Plant.Boiler.Flow");
    dialog.factorEdit(1)->setText("0.1");
    running.waitForNextPass();
    dialog.OnTimer();
    const QString first = dialog.valueEdit(1)->text();
    // The pass that ended the wait may have begun before the tag was requested, which leaves "?";
    // otherwise Flow shows 250 × 0.1 = 25. After the second wait a later pass has finished, so 25
    // is required.
    EXPECT_TRUE(first == "?" || first == "25") << first.toStdString();
    running.waitForNextPass();
    dialog.OnTimer();
    EXPECT_EQ(dialog.valueEdit(1)->text(), "25");
    EXPECT_TRUE(dialog.timer().isActive());
    EXPECT_EQ(dialog.timer().interval(), 1000);
}

TEST(OpcTagDialog, ClosingByTheCloseBoxLeavesTheReaderRunning) {
    testing::GuiFixture fixture;
    RunningReader running;
    auto* dialog = new COpcTagDlg("Plant.Level", "", running.environment());
    dialog->show();
    EXPECT_TRUE(dialog->close());
    delete dialog;
    EXPECT_TRUE(running.reader.running());
    // The running flag alone does not show that reading goes on; a further finished pass does.
    running.waitForNextPass();
    EXPECT_EQ(running.reader.GetTagValue("Plant.Level"), "3");
}

TEST(OpcTagDialog, WithoutAReaderTheValuesStayEmpty) {
    testing::GuiFixture fixture;
    // An empty environment has no reader callback, so the tick must cope without one and leave
    // both fields blank instead of showing "?".
    COpcTagDlg dialog("Plant.Level", "X", OpcTagEnvironment{});
    dialog.OnTimer();
    EXPECT_EQ(dialog.valueEdit(0)->text(), "");
    EXPECT_EQ(dialog.valueEdit(1)->text(), "");
}

// The tags of an element go into its rows' fields opc and opc2.
TEST(OpcTags, AreWrittenIntoTheElementsRows) {
    testing::GuiFixture fixture;
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    model::ElementRecord* node = nullptr;
    model::SectionLink* link = nullptr;
    for (auto& [key, candidate] : view->graph()->nodes()) {
        const model::NodeTableEntry* entry = model::nodeTableEntry(candidate.nodeClass);
        if (!node && entry && candidate.supplyRow > 0)
            node = &candidate;
        for (model::LinkRef ref : model::linksOf(&candidate))
            if (const model::ElementTableEntry* entry = model::elementTableEntry(ref.link->elementIndex);
                !link && ref.link->supplyRow > 0 && entry && entry->table == "Участок теплопровода")
                link = ref.link;
    }
    ASSERT_NE(node, nullptr);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(view->StoreOpcTags(node, nullptr, "Plant.Level|2", "Plant.Boiler.Temp"));
    ASSERT_TRUE(view->StoreOpcTags(nullptr, link, "Network.Valve1.Open", ""));
    EXPECT_EQ(node->opc, "Plant.Level|2");
    EXPECT_EQ(node->opc2, "Plant.Boiler.Temp");
    EXPECT_EQ(link->opc, "Network.Valve1.Open");

    // A separate connection reads the file itself, so the checks below prove that the tags were
    // saved and not just set in memory.
    dao::Database db;
    db.open(demo);
    // Joins the row's columns with a slash so that two tags compare as one string; a missing row
    // gives "(no row)", which cannot pass for an empty field.
    auto fields = [&db](std::string_view table, const char* columns, int row) {
        dao::Recordset rs(db);
        rs.open("SELECT " + std::string(columns) + " FROM [" + std::string(table) +
                    "] WHERE [nomer] = " + std::to_string(row),
                dao::RecordsetType::Snapshot);
        if (rs.isEOF())
            return std::string("(no row)");
        std::string text = rs.value(0).toText();
        for (int i = 1; i < rs.fieldCount(); ++i)
            text += "/" + rs.value(i).toText();
        return text;
    };
    EXPECT_EQ(fields(model::nodeTableEntry(node->nodeClass)->table, "[opc], [opc2]", node->supplyRow),
              "Plant.Level|2/Plant.Boiler.Temp");
    // The pipe table keeps the first tag only.
    EXPECT_EQ(fields("Участок теплопровода", "[opc]", link->supplyRow), "Network.Valve1.Open");
}

} // namespace
} // namespace pelta::app
