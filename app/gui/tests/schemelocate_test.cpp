/*
 * Drives a scheme view the way other windows and menus do, and checks what becomes current, what
 * is scrolled into sight, what is marked and what is written to the file. Apart from the menu and
 * printer tests, each test opens the same small scheme in a main frame beside a second, empty
 * window, replaces dialogs by scripted answers, then calls the view directly or by command id.
 * Selection marks live in the graph and outlast a command, so the steps clear them wherever a
 * later check depends on a clean start.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <tuple>

#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/shell/commandtable.h"
#include "app/shell/schemehighlight.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/database.h"
#include "view/gui/printersettings.h"
#include "view/tools/toolids.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;
using Answer = prompt::Answer;

// A supply line A-B-C-D of scheme 1 (sections A→B, B→C, C→D), a node N as a
// common and a supply row, node E of scheme 2 whose inner scheme holds V, and
// a building.
struct LocateScheme {
    model::testing::SchemeFixture db;
    LocateScheme() {
        db.addNode("Узел", "1", "A", "П", 1000, 1000);
        db.addNode("Узел", "1", "B", "П", 3000, 1000);
        db.addNode("Узел", "1", "C", "П", 5000, 1000);
        db.addNode("Узел", "1", "D", "П", 5000, 3000);
        // The two rows of N share code and name and differ in pr and place, so a check can tell
        // which of them a request picked.
        db.addNode("Узел", "1", "N", " ", 1500, 2500);
        db.addNode("Узел", "1", "N", "П", 2600, 2500);
        db.addNode("Узел", "2", "E", " ", 1000, 3000);
        // The last two arguments name the node whose inner scheme holds V: E of scheme 2.
        db.addNode("Узел", "2", "V", " ", 1400, 1400, "2", "E");
        // The order from, to becomes end[0], end[1] of the link, which the checks on the current
        // link rely on.
        for (const auto& [from, to] : {std::pair{"A", "B"}, {"B", "C"}, {"C", "D"}})
            db.addElement("Участок теплопровода", "1", from, "П", to, "П", {}, 100.0, 0.2);
        // Buildings are stored with y negated, unlike the node positions above: y from -2000 to
        // -3000 is 2000 to 3000 in the view.
        db.exec("INSERT INTO [Здание] ([nomer_building], [street], [house_numer], [x1], [x2], [y1], [y2]) "
                "VALUES (5, 'Ленина', '3', 3000, 4000, -2000, -3000)");
        db.exec("INSERT INTO [Район эксплуатации] ([nomer_rn], [name_rn]) VALUES (101, 'Север')");
        // Scheme 1 has a district and a source while scheme 2 below has neither, so highlighting
        // by "Север" or "И1" has no reason to touch node E.
        db.exec("INSERT INTO [Расчетная схема] ([kod_rs], [name_rs], [nomer_rn], [kod_ist]) "
                "VALUES ('1', 'Первая', 101, 'И1')");
        db.exec("INSERT INTO [Расчетная схема] ([kod_rs], [name_rs]) VALUES ('2', 'Вторая')");
        db.exec(
            "INSERT INTO [Источник тепла] ([kod], [uzel], [pr], [kod_ist]) VALUES ('9', 'ТЭЦ', ' ', 'И1')");
        // These rows hold just the names. The tie between a name and scheme code 1 comes from the
        // registry maps, which the tests supply separately.
        db.exec("INSERT INTO [Магистраль] ([name_magistral]) VALUES ('М-1')");
        db.exec("INSERT INTO [Распределительная сеть] ([name_raspred]) VALUES ('Р-1')");
    }
    // Returns the first matching row's value as a number. A condition that matches nothing throws
    // from at(0), so a wrong one ends the test instead of passing a made-up key on; where a name
    // has two rows, as N does, the condition must give pr as well.
    int key(const std::string& table, const std::string& column, const std::string& where,
            const dao::Params& params) {
        return std::stoi(db.column(table, column, where, params).at(0));
    }
};

// A main frame with the scheme and a second window in its MDI area.
struct OpenScheme {
    GuiFixture fixture;
    LocateScheme scheme;
    // The initialiser uses `fixture`, so this member must stay below it. Standing below `scheme`
    // too, the frame is destroyed before the scheme's fixture.
    std::unique_ptr<MainFrame> frame = fixture.makeFrame();
    CPeltaView* view = nullptr;
    QMdiSubWindow* viewWindow = nullptr;
    QMdiSubWindow* other = nullptr;
    OpenScheme() {
        frame->resize(1200, 900);
        // A constructor cannot use ASSERT macros, so a failed opening leaves `view` null; a test
        // must check `view` before it uses anything else here.
        if (!frame->openDocument(QString::fromStdString(scheme.db.path())))
            return;
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        // Taken before the second window is added, while the scheme's window is still the active
        // one.
        viewWindow = frame->mdiArea()->activeSubWindow();
        // The MDI area owns the sub-window, and `other` merely points to it.
        other = frame->mdiArea()->addSubWindow(new QWidget);
        other->show();
        // A known scale and centre put the tests' distant targets, such as the building at (3500,
        // 2500), outside the client area, so finding them inside later proves that the view moved.
        view->SetScale(5, 0, 0);
        view->centreOn(0, 0);
    }
    model::ElementRecord* node(const char* kod, const char* uzel, const char* pr) {
        return view->graph()->FindNode(model::makeNodeKey(kod, uzel, std::string_view(pr)));
    }
    // Makes the scheme's window active; after a locating request the other one is.
    void activateView() { frame->mdiArea()->setActiveSubWindow(viewWindow); }
    // Tells something only after activateView(): the empty window may otherwise be active from an
    // earlier request.
    bool movedOn() const { return frame->mdiArea()->activeSubWindow() == other; }
    // Left and top edges count as inside, right and bottom ones do not: x equal to the client
    // width is already outside.
    bool inClient(double x, double y) const {
        const view::Pixel at = view->transform().WorldToClient(x, y);
        return at.x >= 0 && at.y >= 0 && at.x < view->transform().clientWidth() &&
               at.y < view->transform().clientHeight();
    }
    // Answers every chooser with the item whose text is `text` (code 1), else cancels.
    void chooseText(const QString& text, int code = 1) {
        // The text and code are captured by value because the chooser is called after this method
        // has returned. A text not in the list gives index -1, which is turned into code 0, a
        // cancel.
        view->setItemChooser([text, code](int, const QString&, const QStringList& items) {
            CPeltaView::Choice choice;
            choice.index = static_cast<int>(items.indexOf(text));
            choice.code = choice.index >= 0 ? code : 0;
            choice.text = choice.index >= 0 ? text : QString();
            return choice;
        });
    }
};

TEST(SchemeLocator, TableRowsAreShownAndMadeCurrentAndTheNextWindowIsActivated) {
    OpenScheme s;
    ASSERT_NE(s.view, nullptr);
    ASSERT_NE(s.viewWindow, nullptr);
    // A node row with a blank pr: the supply node first.
    s.activateView();
    s.view->showElement("Узел", s.scheme.key("Узел", "nomer", "[uzel] = 'N' AND [pr] = ' '", {}));
    // The key passed was that of the blank row at (1500, 2500), yet the supply twin at (2600,
    // 2500) becomes current.
    EXPECT_EQ(s.view->currentNode(), s.node("1", "N", "П"));
    EXPECT_TRUE(s.inClient(2600, 2500));
    EXPECT_TRUE(s.movedOn());
    // A section: its link becomes current.
    s.activateView();
    s.view->showElement("Участок теплопровода",
                        s.scheme.key("Участок теплопровода", "nomer", "[uzel1] = 'B'", {}));
    ASSERT_NE(s.view->currentLink(), nullptr);
    EXPECT_EQ(s.view->currentLink()->end[0], s.node("1", "B", "П"));
    EXPECT_EQ(s.view->currentLink()->end[1], s.node("1", "C", "П"));
    EXPECT_TRUE(s.movedOn());
    // A building: the centre of its extent, y negated.
    s.view->centreOn(0, 0);
    s.activateView();
    s.view->showElement("Здание", 5);
    // The centre is ((3000 + 4000) / 2, (2000 + 3000) / 2) = (3500, 2500).
    EXPECT_TRUE(s.inClient(3500, 2500));
    EXPECT_TRUE(s.movedOn());
    // A point.
    s.view->centreOn(0, 0);
    s.activateView();
    s.view->showPoint(9000, 9000);
    EXPECT_TRUE(s.inClient(9000, 9000));
    EXPECT_TRUE(s.movedOn());
    // A row that is not there changes nothing but the active window.
    model::SectionLink* current = s.view->currentLink();
    s.activateView();
    s.view->showElement("Узел", 999);
    // The same link pointer as before the request: a failed lookup does not clear the current
    // object.
    EXPECT_EQ(s.view->currentLink(), current);
    EXPECT_TRUE(s.movedOn());
    // An element inside the inner scheme of E: the view shows that scheme first.
    s.activateView();
    s.view->showElement("Узел", s.scheme.key("Узел", "nomer", "[uzel] = 'V'", {}));
    // Checked before the key is read, since null here means that the network itself is shown.
    ASSERT_NE(s.view->shownComposite(), nullptr);
    EXPECT_EQ(s.view->shownComposite()->key.uzel, "E");
    ASSERT_NE(s.view->currentNode(), nullptr);
    EXPECT_EQ(s.view->currentNode()->key.uzel, "V");
    EXPECT_TRUE(s.movedOn());
    // A network row while the inner scheme is shown: back to the network.
    s.view->showElement("Узел", s.scheme.key("Узел", "nomer", "[uzel] = 'A'", {}));
    EXPECT_EQ(s.view->shownComposite(), nullptr);
    EXPECT_EQ(s.view->currentNode(), s.node("1", "A", "П"));
}

TEST(SchemeLocator, AFindRequestShowsTheLinkBeforeTheNodeAndAnEmptyPrIsTheCommonNode) {
    OpenScheme s;
    ASSERT_NE(s.view, nullptr);
    SchemeFindRequest both;
    // Texts 3 to 5 are a node's code, name and pr; 6 to 8 and 9 to 11 are the two ends of a
    // section. Here N and the section A→B are both given, and the section wins.
    both.texts = {"", "", "", "1", "N", "", "1", "A", "П", "1", "B", "П", "", "", ""};
    s.activateView();
    s.view->findElement(both);
    ASSERT_NE(s.view->currentLink(), nullptr);
    EXPECT_EQ(s.view->currentLink()->end[0], s.node("1", "A", "П"));
    EXPECT_TRUE(s.movedOn());
    SchemeFindRequest node;
    // The section's six texts are empty, so the node is what is left to look for.
    node.texts = {"", "", "", "1", "N", "", "", "", "", "", "", "", "", "", ""};
    s.activateView();
    s.view->findElement(node);
    EXPECT_EQ(s.view->currentNode(), s.node("1", "N", " "));
    EXPECT_TRUE(s.movedOn());
    // A space is not the same as an empty text: "" asks for the common node itself, while " "
    // follows the rule for table rows and finds the supply twin first.
    node.texts[5] = " ";
    s.view->findElement(node);
    EXPECT_EQ(s.view->currentNode(), s.node("1", "N", "П"));
    // The table window's key record reaches the view through its owner interface.
    auto* owner = qobject_cast<results::TableWindowOwner*>(s.view);
    ASSERT_NE(owner, nullptr);
    // The record has the layout of the find request's texts, so D stands at positions 3 to 5.
    results::SchemeKeyRecord keys{"", "", "", "1", "D", "П", "", "", "", "", "", "", "", "", ""};
    owner->showKeyedElement(keys);
    EXPECT_EQ(s.view->currentNode(), s.node("1", "D", "П"));
    // The protocol bar's line: the node made current.
    EXPECT_TRUE(s.view->showNode(ProtocolNodeKey{"1", "B", QChar(u'П')}));
    EXPECT_EQ(s.view->currentNode(), s.node("1", "B", "П"));
    // An unknown name is reported by the return value.
    EXPECT_FALSE(s.view->showNode(ProtocolNodeKey{"1", "Нет", QChar(u' ')}));
}

// "Найти здание..." asks for the address over [Здание] and shows the chosen
// building; a cancelled dialog leaves the view where it was.
TEST(SchemeLocator, FindBuildingShowsTheBuildingOfTheChosenAddress) {
    OpenScheme s;
    ASSERT_NE(s.view, nullptr);
    QStringList streets;
    // Takes the place of running the dialog: it notes the streets offered, fills in the address
    // and returns the result code that a run of the dialog would give.
    s.view->setAddressDialogRunner([&streets](CAddressDlg& dialog) {
        for (int i = 0; i < dialog.streets()->count(); ++i)
            streets << dialog.streets()->itemText(i);
        dialog.streets()->setCurrentText("Ленина");
        dialog.houses()->setCurrentText("3");
        dialog.accept();
        return int(QDialog::Accepted);
    });
    // Without this check the one after the command would also pass for a view that never moved.
    ASSERT_FALSE(s.inClient(3500, 2500));
    s.view->runCommand(command::findBuilding);
    EXPECT_EQ(streets, QStringList{"Ленина"});
    // Building 5 spans x 3000..4000, y -2000..-3000: its centre (3500, 2500), y negated.
    EXPECT_TRUE(s.inClient(3500, 2500));

    // Moved away again, so that the building found a moment ago is out of sight before the
    // cancelled run.
    s.view->centreOn(0, 0);
    s.view->setAddressDialogRunner([](CAddressDlg&) { return int(QDialog::Rejected); });
    s.view->runCommand(command::findBuilding);
    EXPECT_FALSE(s.inClient(3500, 2500));
}

// Two views of the scheme blink their current object together, each mark
// turning every quarter second.
TEST(SchemeLocator, TheCurrentObjectBlinksInEachOfTwoViews) {
    OpenScheme s;
    ASSERT_NE(s.view, nullptr);
    // A second view on the same document, with its own current node; declared after `s`, it is
    // destroyed before the document's frame.
    CPeltaView second(s.view->document());
    s.view->SetCurrentNode(s.node("1", "A", "П"));
    second.SetCurrentNode(second.graph()->FindNode(model::makeNodeKey("1", "B", std::string_view("П"))));
    std::set<int> first, other;
    // The timer handlers are called by hand, and each view's phases are gathered in a set: both 0
    // and 1 must turn up over the three turns.
    for (int tick = 0; tick < 3; ++tick) {
        // Just after the next quarter-second turn.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Waits until 20 ms past the next multiple of 250 ms. With now % 250 = 100 the wait is 250
        // - 100 + 20 = 170 ms, which ends at 270, that is 20 ms into the next quarter.
        std::this_thread::sleep_for(std::chrono::milliseconds(250 - now % 250 + 20));
        s.view->OnBlinkTimer();
        second.OnBlinkTimer();
        first.insert(s.view->markPhase());
        other.insert(second.markPhase());
    }
    EXPECT_EQ(first, (std::set<int>{0, 1}));
    EXPECT_EQ(other, (std::set<int>{0, 1}));
}

TEST(SchemeLocator, PickToolPolygonSelectionAndFragmentMove) {
    OpenScheme s;
    ASSERT_NE(s.view, nullptr);
    const int before = s.view->tools().currentTool();
    // Value 0 is accepted but leaves the current tool alone; 7 below switches to the map object
    // tool and is kept as the pending value.
    EXPECT_TRUE(s.view->SetPickTool(0));
    EXPECT_EQ(s.view->tools().currentTool(), before);
    EXPECT_TRUE(s.view->SetPickTool(7));
    EXPECT_EQ(s.view->tools().currentTool(), view::tool::mapObject);
    EXPECT_EQ(s.view->pendingPickValue(), 7);

    // A hand-drawn pentagon around A, B and N's supply twin at (2600, 2500); not C, D, E or
    // the common N at (1500, 2500), which lies beyond its edge from (500, 1500) to (2300, 2700).
    dbaccess::MapShape area;
    // At x = 1500 the slanted edge lies at y = 1500 + 1000 * 1200 / 1800, about 2167, so the
    // common N at y = 2500 is outside, although it is within the polygon's bounding box. A
    // selection by box alone would mark it too.
    for (const auto& [x, y] :
         {std::pair{500.0, 500.0}, {3500.0, 500.0}, {3500.0, 2700.0}, {2300.0, 2700.0}, {500.0, 1500.0}})
        area.AddPoint(x, y);
    // The first point is repeated to close the ring.
    area.AddPoint(500, 500);
    EXPECT_TRUE(s.view->SelectInsidePolygon(area));
    // The call empties the caller's shape, so another selection needs its points added again.
    EXPECT_EQ(area.GetPointCount(), 0);
    std::string selected;
    for (const auto& [key, n] : s.view->graph()->nodes())
        if (n.selected)
            selected += n.key.uzel + n.key.kod + " ";
    // A single "N1" means that just one of the twins is marked; both would add the same text.
    EXPECT_EQ(selected, "A1 B1 N1 ");
    model::SectionLink* ab =
        model::CNetworkGraph::findLink(s.node("1", "A", "П"), s.node("1", "B", "П")).link;
    model::SectionLink* bc =
        model::CNetworkGraph::findLink(s.node("1", "B", "П"), s.node("1", "C", "П")).link;
    // A section is marked when both its ends are inside: A and B are, C is not.
    EXPECT_TRUE(ab->selected);
    EXPECT_FALSE(bc->selected);

    // Moving the fragment around B by (100, -50): B moves; A→B keeps its point (its first end
    // A is outside), B→C's point moves with B.
    s.view->SetMenuMode(1);
    ASSERT_TRUE(s.view->CanEdit());
    // Both inner points lie outside the square around B, whose x runs from 2500 to 3500. Whether a
    // point moves is therefore decided by the section's first end, not by where the point itself
    // lies.
    s.view->graph()->SetLinkPoints(ab, {{2000, 1200, 0}});
    s.view->graph()->SetLinkPoints(bc, {{4000, 800, 0}});
    dbaccess::MapShape around;
    for (const auto& [x, y] : {std::pair{2500.0, 500.0}, {3500.0, 500.0}, {3500.0, 1500.0}, {2500.0, 1500.0}})
        around.AddPoint(x, y);
    around.AddPoint(2500, 500);
    EXPECT_TRUE(s.view->MoveFragmentInside(around, 100, -50));
    // B goes from (3000, 1000) to (3000 + 100, 1000 - 50).
    EXPECT_EQ(s.node("1", "B", "П")->position.x, 3100);
    EXPECT_EQ(s.node("1", "B", "П")->position.y, 950);
    EXPECT_EQ(ab->shape.points.at(0).x, 2000);
    EXPECT_EQ(ab->shape.points.at(0).y, 1200);
    // (4000, 800) plus (100, -50) gives (4100, 750).
    EXPECT_EQ(bc->shape.points.at(0).x, 4100);
    EXPECT_EQ(bc->shape.points.at(0).y, 750);
    // The move is also written to the scheme file, not just to the graph in memory.
    EXPECT_EQ(std::stod(s.scheme.db.column("Узел", "x", "[uzel] = 'B'").at(0)), 3100);
    s.view->SetMenuMode(2);
    EXPECT_FALSE(s.view->MoveFragmentInside(around, 100, -50));
}

// The trunk line М-1 holds scheme 1: its three sections with their ends, nothing of scheme 2.
void expectSchemeOneSelected(const model::CNetworkGraph& graph) {
    int links = 0;
    for (const auto& [key, n] : graph.nodes()) {
        // N has code 1 too but must stay unmarked: no section ends at it, and the nodes expected
        // here are the ends of the scheme's sections.
        EXPECT_EQ(n.selected != 0, n.key.kod == "1" && n.key.uzel != "N") << n.key.uzel;
        // A section is met once from each of its ends; counting it at end 0 alone keeps the total
        // at three instead of six.
        for (model::LinkRef ref : model::linksOf(&n))
            links += ref.end == 0 && ref.link->selected;
    }
    EXPECT_EQ(links, 3);
}

// Ties scheme code 1 to the names that the scheme file's own tables hold, so the highlight
// commands can be run without a registry database.
class FixedRegistryMaps : public RegistrySchemeMaps {
public:
    SchemeCodeMap trunkLines() override { return {{"1", "М-1"}}; }
    SchemeCodeMap distributionNetworks() override { return {{"1", "Р-1"}}; }
};

TEST(SchemeHighlight, SomeCommandsAddToTheSelectionAndTheOthersClearItFirst) {
    OpenScheme s;
    ASSERT_NE(s.view, nullptr);
    FixedRegistryMaps registry;
    QString reason;
    // Without maps the trunk command is disabled and has to give a reason.
    s.view->setRegistryMaps(nullptr);
    EXPECT_FALSE(s.view->commandEnabled(command::highlightTrunk, &reason));
    EXPECT_FALSE(reason.isEmpty());
    s.view->setRegistryMaps(&registry);
    s.view->setRangeChooser([](RangeDialogKind kind) {
        return std::optional{std::pair{std::string(kind == RangeDialogKind::Pipes ? "a13" : "a5"),
                                       RangeGroups(kind == RangeDialogKind::Pipes ? 2 : 1)}};
    });
    // E belongs to scheme 2 and serves as the witness: it is marked by hand before each command,
    // and its mark is gone afterwards if the command cleared the selection first.
    model::ElementRecord* e = s.node("2", "E", " ");
    struct Case {
        int id;
        const char* item;
        bool adds;
    };
    for (const Case& c :
         {Case{command::highlightScheme, "1", true}, Case{command::highlightOwner, "", true},
          Case{command::highlightDistrict, "Север", false}, Case{command::highlightSource, "И1", false},
          Case{command::highlightTrunk, "М-1", false}, Case{command::highlightDistribution, "Р-1", false},
          Case{command::colourPipesByValue, "", false}, Case{command::colourConsumersByValue, "", false}}) {
        // Wipes what the previous case marked, so each case starts with E alone.
        s.view->graph()->ClearMarks();
        e->selected = 1;
        QString item = QString::fromUtf8(c.item);
        // The owner's name is read from the file, because this scheme does not set one itself.
        if (c.id == command::highlightOwner)
            item = QString::fromStdString(s.scheme.db.column("Организация", "name").at(0));
        s.chooseText(item);
        ASSERT_TRUE(s.view->commandEnabled(c.id)) << c.id;
        s.view->runCommand(c.id);
        EXPECT_EQ(e->selected != 0, c.adds) << c.id;
    }
    s.view->graph()->ClearMarks();
    s.chooseText("М-1");
    s.view->runCommand(command::highlightTrunk);
    expectSchemeOneSelected(*s.view->graph());
}

TEST(SchemeHighlight, TheTrunkLineCommandReadsTheFramesRegistry) {
    OpenScheme s;
    ASSERT_NE(s.view, nullptr);
    QString reason;
    // Distribution networks carry no scheme code in the registry.
    EXPECT_FALSE(s.view->commandEnabled(command::highlightDistribution, &reason));
    EXPECT_FALSE(reason.isEmpty());
    // A path with no file behind it disables the command, and the reason has to name that path.
    s.frame->networkRegistry().setDatabasePath("/nonexistent/PS.mdb");
    EXPECT_FALSE(s.view->commandEnabled(command::highlightTrunk, &reason));
    EXPECT_TRUE(reason.contains("/nonexistent/PS.mdb")) << reason.toStdString();

    QTemporaryDir folder;
    const std::string ps = folder.path().toStdString() + "/PS.mdb";
    // The registry is a copy in a temporary folder, so the rows added below do not reach the
    // shared empty database.
    std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, ps);
    {
        // The block closes this connection before the frame is pointed to the file.
        dao::Database db;
        db.open(ps, dao::OpenOptions{});
        db.execute("INSERT INTO [Магистрали] (ID, [Магистраль ОРТАН], [Описание]) VALUES (1, '1', 'М-1')");
        // Scheme 2, the scheme of E, gets a line of its own, so choosing М-1 has to leave it
        // unmarked.
        db.execute("INSERT INTO [Магистрали] (ID, [Магистраль ОРТАН], [Описание]) VALUES (2, '2', 'М-2')");
    }
    s.frame->networkRegistry().setDatabasePath(ps);
    // The same view now allows the command: the new path takes effect without reopening the
    // scheme.
    ASSERT_TRUE(s.view->commandEnabled(command::highlightTrunk));
    s.chooseText("М-1");
    s.view->runCommand(command::highlightTrunk);
    // Scheme code 1 is the line М-1.
    expectSchemeOneSelected(*s.view->graph());
}

TEST(SchemeHighlight, ADirectionNamedWithAQuoteIsSavedReplacedAfterOkKeptAfterCancelAndChosenAgain) {
    OpenScheme s;
    ASSERT_NE(s.view, nullptr);
    model::CNetworkGraph& graph = *s.view->graph();
    // The name is passed as a parameter, so its quotes need no escaping in the condition.
    auto saved = [&] { return s.scheme.db.column("Направления", "uzel", "[name] = ?", {"Путь 'А'"}); };
    // With no path selected there is nothing to save.
    EXPECT_FALSE(s.view->commandEnabled(command::saveDirection));
    graph.SelectPath(s.node("1", "A", "П"), s.node("1", "C", "П"));
    ASSERT_TRUE(s.view->commandEnabled(command::saveDirection));
    s.fixture.prompter().expectText("Путь 'А'", "Введите название направления");
    s.view->runCommand(command::saveDirection);
    EXPECT_EQ(saved(), (std::vector<std::string>{"A", "B", "C"}));
    graph.ClearMarks();
    graph.SelectPath(s.node("1", "B", "П"), s.node("1", "D", "П"));
    // The prompts are expected in this order: first the name, then the question about the existing
    // direction. Cancel must leave A, B, C in the file.
    s.fixture.prompter()
        .expectText("Путь 'А'", "Введите название направления")
        .expectMessageBox(Answer::Cancel, "Направление Путь 'А' уже существует");
    s.view->runCommand(command::saveDirection);
    EXPECT_EQ(saved(), (std::vector<std::string>{"A", "B", "C"}));
    s.fixture.prompter()
        .expectText("Путь 'А'", "Введите название направления")
        .expectMessageBox(Answer::Ok, "уже существует");
    s.view->runCommand(command::saveDirection);
    // The old rows are replaced rather than added to: A is gone and B occurs once.
    EXPECT_EQ(saved(), (std::vector<std::string>{"B", "C", "D"}));

    // Chosen again: its nodes and the paths between them selected, D the last direction node.
    graph.ClearMarks();
    s.chooseText("Путь 'А'");
    s.view->runCommand(command::chooseDirection);
    EXPECT_TRUE(s.node("1", "B", "П")->selected && s.node("1", "C", "П")->selected &&
                s.node("1", "D", "П")->selected);
    EXPECT_FALSE(s.node("1", "A", "П")->selected);
    ASSERT_TRUE(s.view->tools().previousDirectionNode);
    EXPECT_EQ(s.view->tools().previousDirectionNode->uzel, "D");
    // "Удалить": asked, then gone.
    s.chooseText("Путь 'А'", 157);
    // Code 157 from the chooser asks for deletion of the chosen item instead of its selection, and
    // the user must still confirm.
    s.fixture.prompter().expectMessageBox(Answer::Ok, "Удалить направление Путь 'А'?");
    s.view->runCommand(command::chooseDirection);
    EXPECT_TRUE(saved().empty());
    s.fixture.prompter().expectMessageBox(Answer::Ok, "Нет сохраненных направлений");
    s.view->runCommand(command::chooseDirection);
    EXPECT_TRUE(s.fixture.prompter().finished());
}

TEST(SchemeSearches, TheFlowTimeOfTheChosenDirectionIsShown) {
    OpenScheme s;
    ASSERT_NE(s.view, nullptr);
    model::CNetworkGraph& graph = *s.view->graph();
    EXPECT_FALSE(s.view->commandEnabled(command::flowTime));
    // Each section carries 0.75 hours, and the path A to C sums both: 1.5 hours, shown as 1 hour
    // 30 minutes 0 seconds.
    for (const auto& [from, to, hours] : {std::tuple{"A", "B", 0.75}, {"B", "C", 0.75}}) {
        model::SectionLink* link =
            model::CNetworkGraph::findLink(s.node("1", from, "П"), s.node("1", to, "П")).link;
        link->supplyData.flow = 12;
        link->supplyData.a11 = hours;
    }
    graph.SelectPath(s.node("1", "A", "П"), s.node("1", "C", "П"));
    s.fixture.prompter().expectMessageBox(Answer::Ok, "Подающий теплопровод : 1 часов 30 минут 0 секунд");
    s.view->runCommand(command::flowTime);
    graph.ClearMarks();
    // A path of one node has no section to take a time from, so the command answers that no route
    // is chosen.
    graph.pathRecords.push_back(*s.node("1", "A", "П"));
    s.fixture.prompter().expectMessageBox(Answer::Ok, "Маршрут не выбран");
    s.view->runCommand(command::flowTime);
    EXPECT_TRUE(s.fixture.prompter().finished());
}

TEST(SchemeSearches, EveryNewCommandIsInAMenuOfTheMainWindow) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    std::set<int> inMenus;
    // Looks at the direct items of each top-level menu and does not descend into submenus. A
    // command is recognised by the id in its action's data, so an action without that data does
    // not count.
    for (QAction* menu : frame->menuBar()->actions())
        if (menu->menu())
            for (QAction* action : menu->menu()->actions())
                inMenus.insert(action->data().toInt());
    namespace c = command;
    for (int id : {c::switchedOffConsumers,
                   c::switchedOffConsumers2,
                   c::negativeHeads,
                   c::innerSchemeNodes,
                   c::flowTime,
                   c::groundZeroNodes,
                   c::winccObjects,
                   c::opcObjects,
                   c::unfinishedNodes,
                   c::findBuilding,
                   c::addressPage,
                   c::highlightScheme,
                   c::highlightSystemObject,
                   c::highlightTrunk,
                   c::highlightDistribution,
                   c::highlightDistrict,
                   c::highlightSource,
                   c::highlightOwner,
                   c::colourPipesByValue,
                   c::colourConsumersByValue,
                   c::saveDirection,
                   c::chooseDirection})
        EXPECT_TRUE(inMenus.count(id)) << id;
}

TEST(PrinterColour, AColourDeviceIsOneThatAnswersColour) {
    // A scripted printer list: a colour printer, a monochrome one, one that cannot be asked.
    const view::PrinterColourModes printers = [](const QString& name) -> std::optional<bool> {
        // Three answers are possible: yes, no, and no value when the printer cannot be asked.
        if (name == "Цветной")
            return true;
        if (name == "Чёрно-белый")
            return false;
        return std::nullopt;
    };
    EXPECT_TRUE(view::printerIsColourDevice("Цветной", printers));
    EXPECT_FALSE(view::printerIsColourDevice("Чёрно-белый", printers));
    // No answer counts as not colour, and so does having no way to ask, as in the next check.
    EXPECT_FALSE(view::printerIsColourDevice("Нет такого", printers));
    EXPECT_FALSE(view::printerIsColourDevice("Нет такого", {}));
    // No printer of that name on this machine.
    EXPECT_FALSE(CPeltaView::getPrinterDriverCaps("Нет такого принтера"));
}

} // namespace
} // namespace pelta::app
