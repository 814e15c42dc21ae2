// A table window opened over the demo scheme selects its rows on the scheme
// and brings the scheme forward.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"

namespace pelta::app {
namespace {

namespace tc = results::tablecommand;

class TableOwner : public ::testing::Test {
protected:
    void SetUp() override {
        scheme = fixture.copyOfBuilt("demo.mdb");
        frame = fixture.makeFrame();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.string())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
    }
    results::TableWindow* open(const std::string& table, const std::string& sql = "") {
        auto* window =
            qobject_cast<results::TableWindow*>(view->OpenTableWindow(table, sql, -1, 0, 0, false, true));
        EXPECT_NE(window, nullptr) << table;
        return window;
    }
    // Makes the row whose nomer is `nomer` current in the window's first tab.
    static bool pickRow(results::TableWindow& window, long nomer) {
        results::TableRecordModel* rows = window.model(0);
        int column = -1;
        for (int c = 0; c < rows->columnCount(); ++c)
            if (rows->fieldName(c) == "nomer")
                column = c;
        for (int row = 0; column >= 0 && row < rows->rowCount(); ++row)
            if (rows->rowValue(row, column).toDouble() == nomer) {
                window.grid(0)->setCurrentIndex(rows->index(row, column));
                return true;
            }
        return false;
    }
    QMdiSubWindow* subWindowOf(QWidget* widget) const {
        for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
            if (sub->widget() == widget || sub->isAncestorOf(widget))
                return sub;
        return nullptr;
    }
    // The node (kod, uzel, pr) as the row holds it, looked up in `graph` independently of the view.
    static model::ElementRecord* node(model::CNetworkGraph& graph, const char* kod, const char* uzel,
                                      const char* pr) {
        return graph.FindNode(model::makeNodeKey(kod, uzel, pr));
    }

    testing::GuiFixture fixture;
    std::filesystem::path scheme;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
};

// A section row makes its link current; the scheme's window comes forward.
TEST_F(TableOwner, SelectOnSchemeShowsTheSectionOfTheRow) {
    results::TableWindow* window = open("Участок теплопровода");
    ASSERT_NE(window, nullptr);
    frame->mdiArea()->setActiveSubWindow(subWindowOf(window));
    // Row 1 of the demo: (1, ИСТ1-З) to (1, ТК11), both common nodes.
    ASSERT_TRUE(pickRow(*window, 1));
    window->updateCommands();
    ASSERT_TRUE(window->action(tc::selectOnScheme)->isEnabled());
    window->action(tc::selectOnScheme)->trigger();
    model::CNetworkGraph& graph = *view->graph();
    const model::LinkRef expected =
        model::CNetworkGraph::findLink(node(graph, "1", "ИСТ1-З", " "), node(graph, "1", "ТК11", " "));
    ASSERT_TRUE(expected);
    EXPECT_EQ(view->currentLink(), expected.link);
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), subWindowOf(view));
}

// A node of an inner scheme: the view goes into the scheme of its owner
// (kod_p, uzel_p, pr_p) and makes the node current there; a node of the
// network afterwards brings the whole network back.
TEST_F(TableOwner, SelectOnSchemeEntersTheInnerSchemeOfTheRow) {
    // Every row of the table, those of inner schemes too.
    results::TableWindow* window = open("Узел", "SELECT * FROM [Узел]");
    ASSERT_NE(window, nullptr);
    // The row of (1, НС1, П) inside the pump station (1, НС1, blank).
    long inner = 0;
    {
        dao::Database db;
        db.open(scheme.string(), dao::OpenOptions{.readOnly = true});
        dao::Recordset rs(db);
        rs.open("SELECT nomer FROM [Узел] WHERE kod = '1' AND uzel = 'НС1' AND pr = 'П' AND uzel_p = 'НС1'",
                dao::RecordsetType::Snapshot);
        ASSERT_FALSE(rs.isEOF());
        inner = static_cast<long>(rs.value(0).toDouble());
    }
    ASSERT_TRUE(pickRow(*window, inner));
    window->action(tc::selectOnScheme)->trigger();
    ASSERT_NE(view->shownComposite(), nullptr);
    EXPECT_EQ(view->shownComposite()->key.uzel, "НС1");
    EXPECT_EQ(view->shownComposite()->key.kind, model::kCommonPipe);
    ASSERT_NE(view->currentNode(), nullptr);
    EXPECT_EQ(view->currentNode(), node(*view->graph(), "1", "НС1", "П"));

    // Row 1: (1, ИСТ1-З, blank) of the network.
    ASSERT_TRUE(pickRow(*window, 1));
    window->action(tc::selectOnScheme)->trigger();
    EXPECT_EQ(view->shownComposite(), nullptr);
    EXPECT_EQ(view->currentNode(), node(*view->graph(), "1", "ИСТ1-З", " "));
}

// The key record: a link when uzel1 is filled (before the node), a node by
// its key with an empty pr as a common node, else a node by name; nothing
// findable leaves the current object alone.
TEST_F(TableOwner, KeyRecordsFindLinkNodeOrName) {
    model::CNetworkGraph& graph = *view->graph();
    model::ElementRecord* source = node(graph, "1", "ИСТ1-З", " ");
    model::ElementRecord* chamber = node(graph, "1", "ТК11", " ");
    ASSERT_TRUE(source && chamber);

    results::SchemeKeyRecord both{};
    both[3] = "1", both[4] = "ТК11";
    both[6] = "1", both[7] = "ИСТ1-З", both[9] = "1", both[10] = "ТК11";
    view->showKeyedElement(both);
    EXPECT_EQ(view->currentLink(), model::CNetworkGraph::findLink(source, chamber).link);

    results::SchemeKeyRecord nodeKeys{};
    nodeKeys[3] = "1", nodeKeys[4] = "ТК11";
    view->showKeyedElement(nodeKeys);
    EXPECT_EQ(view->currentNode(), chamber);

    results::SchemeKeyRecord nothing{};
    nothing[3] = "1", nothing[4] = "НЕТ ТАКОГО";
    view->showKeyedElement(nothing);
    EXPECT_EQ(view->currentNode(), chamber);
}

// "Перейти на схему" brings the scheme's window forward; a window whose
// scheme view has closed leaves both commands disabled.
TEST_F(TableOwner, GoToSchemeActivatesTheSchemeWindow) {
    results::TableWindow* window = open("Узел");
    ASSERT_NE(window, nullptr);
    QMdiSubWindow* table = subWindowOf(window);
    frame->mdiArea()->setActiveSubWindow(table);
    ASSERT_EQ(frame->mdiArea()->activeSubWindow(), table);
    window->updateCommands();
    ASSERT_TRUE(window->action(tc::goToScheme)->isEnabled());
    window->action(tc::goToScheme)->trigger();
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), subWindowOf(view));

    delete subWindowOf(view);
    QApplication::processEvents();
    window->updateCommands();
    EXPECT_FALSE(window->action(tc::goToScheme)->isEnabled());
    EXPECT_FALSE(window->action(tc::selectOnScheme)->isEnabled());
}


// The whole file as it lies on disk.
std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The nomers of the rows of `table` that a query of a connection of its own finds.
std::vector<long> rowsWhere(const std::filesystem::path& path, const std::string& table, const std::string& where,
                            const dao::Params& params) {
    dao::Database database;
    dao::OpenOptions options;
    options.readOnly = true;
    database.open(path.string(), options);
    dao::Recordset rs(database);
    rs.open("SELECT [nomer] FROM [" + table + "] WHERE " + where + " ORDER BY [nomer]", params,
            dao::RecordsetType::Snapshot);
    std::vector<long> rows;
    for (; !rs.isEOF(); rs.moveNext())
        rows.push_back(rs.value(0).toLong());
    return rows;
}

// The nomers a tab of the window shows, in the order shown.
std::vector<long> shownKeys(results::TableWindow& window, int tab) {
    results::TableRecordModel* rows = window.model(tab);
    int column = -1;
    for (int c = 0; c < rows->columnCount(); ++c)
        if (rows->fieldName(c) == "nomer")
            column = c;
    std::vector<long> keys;
    for (int row = 0; column >= 0 && row < rows->rowCount(); ++row)
        keys.push_back(rows->rowValue(row, column).toLong());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The tab "Выделенные" of a source table and of a result table shows the
// rows of what is selected on the scheme, and opening the windows writes
// nothing into the scheme's file: no mark, no stale mark cleared.
TEST_F(TableOwner, TheSelectedTabShowsTheSchemeSelectionWithoutWritingTheFile) {
    model::CNetworkGraph& graph = *view->graph();
    model::SectionLink* picked = nullptr;
    for (auto& [key, node] : graph.nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (!picked && ref.end == 0 && ref.link->end[0]->key.kind == model::kCommonPipe &&
                ref.link->end[1]->key.kind == model::kCommonPipe && ref.link->supplyRow > 0 &&
                ref.link->elementIndex == 0) // a section
                picked = ref.link;
    ASSERT_NE(picked, nullptr);
    const model::ElementRecord& a = *picked->end[0];
    const model::ElementRecord& b = *picked->end[1];
    model::ElementRecord* other = nullptr;
    for (auto& [key, node] : graph.nodes())
        if (!other && &node != &a && &node != &b && node.nodeClass == 0 && node.key.kind == model::kCommonPipe)
            other = &node;
    ASSERT_NE(other, nullptr);
    {
        // A result table of the sections in reverse order, so its keys are not
        // theirs, with a mark left by an earlier program: the scheme's selection wins.
        dao::Database database;
        database.open(scheme.string());
        database.execute("CREATE TABLE [UT_OUT] ([nomer] COUNTER, [kod1] TEXT(6), [uzel1] TEXT(26), "
                         "[pr1] TEXT(1), [kod2] TEXT(6), [uzel2] TEXT(26), [pr2] TEXT(1), [uzel_p] TEXT(26), "
                         "[a7] DOUBLE, [pr_videlen] BIT)");
        database.execute("INSERT INTO [UT_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [a7], [pr_videlen]) "
                         "SELECT [kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [nomer], False FROM "
                         "[Участок теплопровода] ORDER BY [nomer] DESC");
        database.execute("UPDATE [UT_OUT] SET [pr_videlen] = True WHERE [nomer] = 1");
    }
    const std::string before = bytesOf(scheme);
    results::TableWindow* none = open("Узел");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->tabCount(), 1);

    picked->selected = 1;
    other->selected = 1;
    const std::string sectionWhere = "[kod1] = ? AND [uzel1] = ? AND [kod2] = ? AND [uzel2] = ?";
    const dao::Params ends = {dao::Variant(a.key.kod), dao::Variant(a.key.uzel), dao::Variant(b.key.kod),
                              dao::Variant(b.key.uzel)};
    struct Case {
        std::string table;
        std::vector<long> selected;
    };
    const Case cases[] = {
        {"Участок теплопровода", rowsWhere(scheme, "Участок теплопровода", sectionWhere, ends)},
        {"UT_OUT", rowsWhere(scheme, "UT_OUT", sectionWhere, ends)},
        {"Узел", rowsWhere(scheme, "Узел", "[kod] = ? AND [uzel] = ?",
                           {dao::Variant(other->key.kod), dao::Variant(other->key.uzel)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_FALSE(c.selected.empty());
        results::TableWindow* window = open(c.table);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->tabCount(), 2);
        EXPECT_EQ(window->tabs()->tabText(1), "Выделенные");
        EXPECT_EQ(shownKeys(*window, 1), c.selected);
        EXPECT_GT(window->model(0)->rowCount(), static_cast<int>(c.selected.size()));
    }
    EXPECT_TRUE(bytesOf(scheme) == before);
}

} // namespace
} // namespace pelta::app
