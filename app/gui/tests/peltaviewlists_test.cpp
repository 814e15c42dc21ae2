/*
 * Checks the list and selection commands of the scheme view: availability by menu mode, inverting
 * the selection, finding changed objects, cities and deleting temperature graphs. All tests but
 * the last open a fresh copy of the demo database in a frame, run commands on the view and then
 * read the result back from the graph's marks, the database or the city file. Questions are
 * answered by the fixture's scripted prompter, whose expected prompts must be queued before the
 * command that asks them. The last test fills a dialog directly and looks at the menu bar.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "app/shell/citylist.h"
#include "app/shell/commandtable.h"
#include "app/shell/fragmentattributes.h"
#include "app/shell/selectionchoices.h"
#include "dbaccess/dbfile.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// Opens a copy, so tests may change the database freely. Returns null when the document does not
// open or the active view is of another class; callers have to check that before use.
CPeltaView* openDemo(GuiFixture& fixture, MainFrame& frame) {
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    if (!frame.openDocument(QString::fromStdString(demo)))
        return nullptr;
    return qobject_cast<CPeltaView*>(frame.activeSchemeView());
}

// Takes a snapshot of the marks, a node first and then its links. A link is met from the nodes at
// both its ends, so it is entered only at end 0 and counts once. Two snapshots can be compared
// index by index as long as no node or link is added or removed between them.
std::vector<int> selectionOf(model::CNetworkGraph& graph) {
    std::vector<int> marks;
    for (auto& [key, node] : graph.nodes()) {
        marks.push_back(node.selected);
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0)
                marks.push_back(ref.link->selected);
    }
    return marks;
}

TEST(SchemeViewLists, EveryCommandIsInTheMenuAndTheFragmentOnesNeedEditing) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    CPeltaView* view = openDemo(fixture, *frame);
    ASSERT_NE(view, nullptr);
    std::vector<int> ids{command::findCity,
                         command::numberSections,
                         command::sortSections,
                         command::invertSelection,
                         command::changedObjects,
                         command::pipelineLengths,
                         command::deleteTemperatureGraphs};
    // The fragment commands come from their own table, so a command added there is covered without
    // a change here.
    for (const FragmentAttributeCommand& fragment : fragmentAttributeCommands())
        ids.push_back(fragment.id);
    for (const int id : ids) {
        QAction* action = frame->action(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(action->isEnabled()) << id;
        EXPECT_TRUE(view->commandEnabled(id)) << id;
    }
    // Viewing only: the fragment attributes and the section order are refused and ask nothing.
    view->SetMenuMode(2);
    for (const int id :
         {fragmentcommand::organisations, fragmentcommand::showLabels, command::sortSections}) {
        // Declared inside the loop, so each refused command has to supply its own reason.
        QString reason;
        EXPECT_FALSE(view->commandEnabled(id, &reason)) << id;
        EXPECT_FALSE(reason.isEmpty());
        view->runListCommand(id); // the scripted prompter fails on any prompt
    }
    // Inverting is still offered in this mode, unlike the commands refused above.
    EXPECT_TRUE(view->commandEnabled(command::invertSelection));
    EXPECT_TRUE(fixture.prompter().finished());
}

TEST(SchemeViewLists, InvertingTwiceRestoresTheSelection) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    CPeltaView* view = openDemo(fixture, *frame);
    ASSERT_NE(view, nullptr);
    model::CNetworkGraph& graph = *view->graph();
    auto first = graph.nodes().begin();
    // Makes sure that at least one mark is set, so the inversion is tested on a selected object
    // too. The demo must have a node for this.
    first->second.selected = 1;
    const std::vector<int> before = selectionOf(graph);
    view->runCommand(command::invertSelection);
    const std::vector<int> inverted = selectionOf(graph);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NE(inverted[i], before[i]) << i;
    view->runCommand(command::invertSelection);
    // Compares the marks as numbers: two inversions must bring back the same values, not merely
    // the same set of nonzero marks.
    EXPECT_EQ(selectionOf(graph), before);
}

TEST(SchemeViewLists, ChangedObjectsQueryForAllUsersAndTheRowsItSelects) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    CPeltaView* view = openDemo(fixture, *frame);
    ASSERT_NE(view, nullptr);
    std::vector<std::string> offeredUsers;
    // The chooser below captures this by reference, so assigning a new name later changes its next
    // answer without installing another chooser.
    std::string user = kAllUsers;
    view->setChangedObjectsChooser(
        [&](const std::vector<std::string>& users,
            const std::vector<std::string>& tables) -> std::optional<CPeltaView::ChangedObjectsChoice> {
            offeredUsers = users;
            EXPECT_EQ(tables.size(), 40u);
            return CPeltaView::ChangedObjectsChoice{"Участок теплопровода", user, "2007-02-01"};
        });
    std::vector<std::pair<std::string, dao::SqlText>> recorded;
    // Replaces the selection by a recorder: the query is kept for inspection and not run, and true
    // reports success to the command.
    view->setQuerySelector([&](const std::string& table, const dao::SqlText& query) {
        recorded.emplace_back(table, query);
        return true;
    });
    view->runCommand(command::changedObjects);
    ASSERT_EQ(recorded.size(), 1u);
    ASSERT_FALSE(offeredUsers.empty());
    EXPECT_EQ(offeredUsers.front(), kAllUsers);
    EXPECT_EQ(recorded[0].first, "Участок теплопровода");
    // For all users the statement has the date condition only. The date is passed as a parameter
    // and shows up as a question mark in the text.
    EXPECT_EQ(recorded[0].second.text(),
              "SELECT * FROM [Участок теплопровода] WHERE [date_archives] >= ? ORDER BY [date_archives]");
    // A name with an apostrophe would end a quoted SQL literal early. It has to arrive unchanged
    // as the second parameter, after the date.
    user = "О'Брайен";
    view->runCommand(command::changedObjects);
    ASSERT_EQ(recorded.size(), 2u);
    ASSERT_EQ(recorded[1].second.params().size(), 2u);
    EXPECT_EQ(recorded[1].second.params()[1].toText(), "О'Брайен");

    // The view's own selection: only the row stamped after the date.
    view->setQuerySelector({});
    model::CNetworkGraph& graph = *view->graph();
    // Starts from an empty selection, so that the count below sees only what the query selects.
    graph.ClearMarks();
    dao::Database& db = *view->model()->schemeDb->GetDatabase();
    // A comparison with NULL is not true in SQL, so clearing all stamps takes every row out of the
    // result. The next statement then puts one row back, stamped 2026-01-05, which is later than
    // the 2026-01-01 asked for.
    db.execute("UPDATE [Участок теплопровода] SET [date_archives] = NULL");
    db.execute("UPDATE [Участок теплопровода] SET [date_archives] = '2026-01-05 00:00:00' WHERE [nomer] = "
               "(SELECT MIN([nomer]) FROM [Участок теплопровода])");
    EXPECT_TRUE(view->SelectQueryResult(
        "Участок теплопровода", changedObjectsStatement("Участок теплопровода", kAllUsers, "2026-01-01")));
    int selectedLinks = 0;
    // Visits each link from its end 0 only; otherwise the one selected link could be counted from
    // both its nodes.
    for (auto& [key, node] : graph.nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0 && ref.link->selected)
                ++selectedLinks;
    EXPECT_EQ(selectedLinks, 1);
    // A table without the stamp columns: the query fails, nothing more is selected.
    graph.ClearMarks();
    db.execute("CREATE TABLE [Без отметок] ([kod] TEXT(5))");
    // The failing query must be reported in a message box, and the call must return false.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "не выполняется");
    EXPECT_FALSE(view->SelectQueryResult("Без отметок",
                                         changedObjectsStatement("Без отметок", kAllUsers, "2026-01-01")));
    EXPECT_FALSE(graph.AnySelected());
}

// The two long names differ only after their 37th character, so once cut to 34 they are equal and
// stand for one name with two places.
TEST(SchemeViewLists, CitiesWithOneNameAreShownInTurnEndingOnTheLast) {
    GuiFixture fixture;
    const std::filesystem::path data = fixture.folder() / "data";
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied, because setenv may invalidate the text getenv returned. Afterwards the old pointer
    // serves only to tell whether the variable was set.
    const std::string kept = previous ? previous : "";
    // Moves the user data folder into the fixture's folder, so the test writes its own city.dat
    // and starts with an empty list.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto frame = fixture.makeFrame();
    CPeltaView* view = openDemo(fixture, *frame);
    ASSERT_NE(view, nullptr);
    const std::filesystem::path file = fs::makeUserDataFolder("pelta") / "city.dat";
    std::string error;
    const std::string twin = "Город с очень длинным названием номер"; // 37 characters, cut to 34
    // Coordinates are given as longitude, then latitude, the same order as in cityPoint.
    ASSERT_TRUE(appendCity(file, "Тула", 37.6, 54.2, error));
    ASSERT_TRUE(appendCity(file, twin + " один", 30.0, 50.0, error));
    ASSERT_TRUE(appendCity(file, twin + " два", 40.0, 60.0, error));
    fixture.prompter().expectChoice(1, "Найти город");
    view->runCommand(command::findCity);
    const dbaccess::MapPoint last = cityPoint(40.0, 60.0);
    const view::Pixel at = view->transform().WorldToClient(last.x, last.y);
    // The last twin, at 40 and 60, must lie inside the window at the end, not the first one at 30
    // and 50.
    EXPECT_GE(at.x, 0);
    EXPECT_LE(at.x, view->transform().clientWidth());
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.y, view->transform().clientHeight());
    // The city tool appends the clicked point under the typed name.
    fixture.prompter().expectText("Новый", "Введите название");
    EXPECT_TRUE(view->SetCityAt(cityPoint(10.0, 20.0)));
    const std::vector<City> cities = readCityFile(file);
    // Three cities appended above plus the clicked one, which goes to the end of the file.
    ASSERT_EQ(cities.size(), 4u);
    // Five Cyrillic letters take 10 bytes in UTF-8; whatever the stored name has after them is
    // left out of the comparison.
    EXPECT_EQ(cities.back().name.substr(0, 10), "Новый");
    // A tolerance is needed because the latitude went through map coordinates and the file before
    // it is read back.
    EXPECT_NEAR(cities.back().latitude, 20.0, 1e-4);
    // A variable that was not set before is removed, not left as an empty text.
    if (previous)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(SchemeViewLists, TemperatureGraphsAreDeletedTogetherAfterTheQuestion) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    CPeltaView* view = openDemo(fixture, *frame);
    ASSERT_NE(view, nullptr);
    dao::Database& db = *view->model()->schemeDb->GetDatabase();
    // Opens a new recordset at each call, so the count reflects the table as it is at that moment.
    auto rows = [&db](const char* table) {
        dao::Recordset rs(db);
        rs.open(std::string("SELECT COUNT(*) FROM [") + table + "]", dao::RecordsetType::Snapshot);
        return rs.value(0).toInt64();
    };
    const auto graphRows = rows("TG_Развернутый температурный график");
    // Answering No has to leave the number of rows as it was.
    fixture.prompter().expectMessageBox(prompt::Answer::No, "Удалить температурные графики?");
    view->runCommand(command::deleteTemperatureGraphs);
    EXPECT_EQ(rows("TG_Развернутый температурный график"), graphRows);
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Удалить температурные графики?");
    view->runCommand(command::deleteTemperatureGraphs);
    // One Yes empties both tables; no second question is scripted for the other one.
    EXPECT_EQ(rows("TG_Развернутый температурный график"), 0);
    EXPECT_EQ(rows("TN_График нормативных температур"), 0);
}

TEST(SchemeViewLists, PicturesOfTheChangedObjectsDialogAndTheFragmentMenu) {
    GuiFixture fixture;
    ChangedObjectsDialog dialog;
    dialog.users = {QString::fromUtf8(kAllUsers), QStringLiteral("Администратор"),
                    QStringLiteral("О'Брайен")};
    const std::vector<std::string> tables = changedObjectsTables();
    for (const std::string& table : tables)
        dialog.tables << QString::fromStdString(table);
    // The dialog takes the table to show first as an index into its list; indexOf would give -1
    // for a name that is not there.
    dialog.initialTable = dialog.tables.indexOf(QStringLiteral("Участок теплопровода"));
    testing::savePicture(dialog, "changed_objects_dialog");
    EXPECT_EQ(dialog.tableList()->currentText(), QStringLiteral("Участок теплопровода"));
    EXPECT_EQ(dialog.userList()->currentItem()->text(), QString::fromUtf8(kAllUsers));

    auto frame = fixture.makeFrame();
    QMenu* fragmentMenu = nullptr;
    // text() keeps the ampersand that marks the shortcut letter, so the title is compared with it.
    for (QAction* top : frame->menuBar()->actions())
        if (top->text() == QStringLiteral("Фра&гмент"))
            fragmentMenu = top->menu();
    ASSERT_NE(fragmentMenu, nullptr);
    EXPECT_GE(fragmentMenu->actions().size(), 25);
    testing::savePicture(*fragmentMenu, "fragment_menu");
}

} // namespace
} // namespace pelta::app
