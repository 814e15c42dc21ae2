// "Измеряемые параметры" of the node's context menu on the demo scheme: the
// item is there for a node with a measured-object row only, and opens the
// window of that row.
#include <gtest/gtest.h>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/measuredobjectwindow.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "app/gui/schemeview/schemedocument.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/peltadoc.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::app {
namespace {

namespace mc = menucommand;

// A disabled entry counts as absent, so true means the item is both in the menu and can be chosen.
bool hasItem(const ContextMenu& menu, int id) {
    for (const ContextMenuItem& item : menu.items)
        if (item.id == id && item.enabled)
            return true;
    return false;
}

TEST(MeasuredParameters, TheNodeMenuItemOpensTheWindowOfTheNodesRow) {
    testing::GuiFixture fixture;
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    // The measured object's row, read apart from the view.
    long expected = 0;
    std::string kod, uzel;
    {
        // The recordset lives only inside this block; the row number and the two key texts are
        // copied to locals that outlast it.
        dao::Recordset rows(*view->document().document().database());
        rows.open("SELECT [nomer], [kod], [uzel] FROM [Объекты с измеряемыми параметрами]",
                  dao::RecordsetType::Snapshot);
        ASSERT_FALSE(rows.isEOF());
        expected = static_cast<long>(rows.value(0).toLong());
        kod = rows.value(1).toText();
        uzel = rows.value(2).toText();
    }
    // The key is built from the row's two text columns with a single space as its third part,
    // which ties the table row to a node of the graph.
    model::ElementRecord* measured = view->graph()->FindNodeAnyPipe(model::makeNodeKey(kod, uzel, " "));
    ASSERT_NE(measured, nullptr) << uzel;
    // The counterpart for the negative check is the first node with a negative measuredRow,
    // meaning no such row, and a non-zero x, since the menu is looked up by position.
    model::ElementRecord* plain = nullptr;
    for (auto& [key, record] : view->graph()->nodes())
        if (!plain && record.measuredRow < 0 && record.position.x != 0)
            plain = &record;
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(hasItem(view->contextMenuAt(plain->position), mc::measuredParameters));

    std::vector<std::pair<std::string, long>> opened;
    // A recorder takes the place of the real window, so the command leaves a table and key to
    // compare. It holds a reference to the local list, hence the reset once the command has run.
    setMeasuredObjectWindow([&](QWidget*, dao::Database&, const std::string& table, long key) {
        opened.emplace_back(table, key);
    });
    // runContextCommand gets only an id and no position, so the measured node's menu has to be the
    // last one requested before it.
    const ContextMenu menu = view->contextMenuAt(measured->position);
    ASSERT_TRUE(hasItem(menu, mc::measuredParameters));
    EXPECT_TRUE(view->runContextCommand(mc::measuredParameters));
    setMeasuredObjectWindow({});
    EXPECT_EQ(opened,
              (std::vector<std::pair<std::string, long>>{{"Объекты с измеряемыми параметрами", expected}}));
}

} // namespace
} // namespace pelta::app
