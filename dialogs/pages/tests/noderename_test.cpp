// The node window behind the scheme model's element windows: the page
// changes only the node's row, and the model then renames every row that
// refers to the node's old key.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "dialogs/framework/showworker.h"
#include "dialogs/pages/declaredpage.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "dialogs/reference/referencedata.h"
#include "model/elementwindows.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"

namespace pelta::dialogs::testing {
namespace {

// The library's element windows as pelta shows them, in this process.
class LibraryWindows : public model::ElementWindows {
public:
    explicit LibraryWindows(std::string base) : base_(std::move(base)) {}
    // Passes on the end code alone and drops the key, so a caller that needs the key of a created
    // row has to use the method below.
    int showElementWindow(const model::ElementWindowRequest& request) override {
        return showElementWindowWithKey(request).code;
    }
    // The requested row seeds `key`, and showObjectFromName gets its address, so the window can
    // write another key there. A request with row -1 therefore comes back with the key of the row
    // the window made, whatever the end code is; the last test of this file relies on that.
    model::ElementWindowEnd showElementWindowWithKey(const model::ElementWindowRequest& request) override {
        int key = request.row;
        const int end = showObjectFromName(request.table.c_str(), base_.c_str(), request.databasePath.c_str(),
                                           &key, 0, nullptr);
        return {end, key};
    }
    int showGeobaseObjectCard(const model::ElementWindowRequest&) override { return model::kWindowCancelled; }

private:
    std::string base_;
};

// Inside the next node window: `uzel` typed into the main page, then OK.
void renameInNextWindow(const std::string& uzel, bool& done) {
    // The zero timer is queued before the window exists and fires once the window's own event loop
    // runs, when it is the active modal widget. `uzel` is captured by copy because the parameter
    // may be gone by then; `done` is a reference, so the caller's flag has to outlive the window.
    QTimer::singleShot(0, [uzel, &done] {
        auto* window = qobject_cast<CPagedElementWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        auto* page = qobject_cast<CDeclaredPage*>(window->mainPage());
        ASSERT_NE(page, nullptr);
        commit(*page, page->rowOf("uzel"), uzel);
        // The title is read while the window is still open: after "A2" is committed it must
        // already contain "( 1 A2   )".
        EXPECT_TRUE(window->windowTitle().contains(QString::fromStdString("( 1 " + uzel + "   )")));
        done = true;
        window->done(kEndOk);
    });
}

using NodeWindowRename = PagesTest;

// Runs the rename from end to end: the window stores "A2" in the node row, then the model has to
// carry the new name into the element row and into its graph.
TEST_F(NodeWindowRename, ANewNameInTheNodeWindowLeavesNoRowWithTheOldKey) {
    model::testing::SchemeFixture f;
    f.addNode("Узел", "1", "A", " ", 1, 1);
    f.addNode("Узел", "1", "B", " ", 2, 2);
    // The section runs from A to B, so its uzel1 holds the name that is about to change. It is the
    // reference the rename has to follow.
    f.addElement("Участок теплопровода", "1", "A", " ", "B", " ", {}, 10.0, 0.2);
    setLibraryPaths("Узел", base_, f.path());
    model::testing::RecordingPrompter prompter;
    LibraryWindows windows(base_);
    model::CSchemeModel model;
    model.schemeDb = &f.cursor();
    model.prompter = &prompter;
    model.elementWindows = &windows;
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    model::ElementRecord* node = model.graph->FindNode(model::makeNodeKey("1", "A", model::kCommonPipe));
    ASSERT_NE(node, nullptr);

    bool done = false;
    renameInNextWindow("A2", done);
    // EditNode blocks in the modal window until the queued timer ends it, so renameInNextWindow
    // has to be called first.
    EXPECT_EQ(model.EditNode(node), kEndOk);
    EXPECT_TRUE(done);
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A2", "B"}));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel1"), (std::vector<std::string>{"A2"}));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel1", "[uzel1] = 'A'"), std::vector<std::string>{});
    // The database alone is not enough: the graph in memory must find the node under its new key
    // as well.
    EXPECT_NE(model.graph->FindNode(model::makeNodeKey("1", "A2", model::kCommonPipe)), nullptr);
    EXPECT_EQ(prompter.messages, std::vector<std::string>{});
    EXPECT_EQ(messages_, std::vector<std::string>{});

    // A name another node carries: the model puts the node row back.
    node = model.graph->FindNode(model::makeNodeKey("1", "A2", model::kCommonPipe));
    // "B" belongs to the second node. The window itself still ends with OK, and the clash shows
    // only in the rows, which must read A2 and B as before.
    renameInNextWindow("B", done);
    EXPECT_EQ(model.EditNode(node), kEndOk);
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A2", "B"}));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel1"), (std::vector<std::string>{"A2"}));
}

// Row -1 asks for a new row. Cancel takes the row back, yet its key still reaches the host.
TEST_F(NodeWindowRename, TheHostReceivesTheKeyOfANewRowWithTheEndCode) {
    LibraryWindows windows(base_);
    model::ElementWindowRequest request;
    request.table = "Узел";
    request.databasePath = scheme_;
    request.row = -1;
    QTimer::singleShot(0, [] {
        if (auto* window = qobject_cast<CPagedElementWindow*>(QApplication::activeModalWidget()))
            window->done(kEndCancel);
    });
    const model::ElementWindowEnd end = windows.showElementWindowWithKey(request);
    EXPECT_EQ(end.code, kEndCancel);
    EXPECT_EQ(end.key, 1); // the template's node table is empty
    EXPECT_EQ(stored("Узел", "nomer", 1), "<none>");
}

} // namespace
} // namespace pelta::dialogs::testing
