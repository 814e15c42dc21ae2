// The piezometric graph of a direction whose ends the user types by name.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/gui/frame/mainframe.h"
#include "app/gui/journeys/journey.h"
#include "view/piezo/gui/piezoview.h"

namespace pelta::journey {
namespace {

// The graph window shown in the main window; null when none.
piezo::PiezoView* shownGraph() {
    app::MainFrame* frame = mainWindowOnScreen();
    if (!frame)
        return nullptr;
    // The search goes through all descendants, so a graph nested in a subwindow is found without
    // knowing its place.
    for (piezo::PiezoView* view : frame->findChildren<piezo::PiezoView*>())
        if (view->isVisible())
            return view;
    return nullptr;
}

// The path between two nodes over the pipe sections, read apart (the
// demo's network is a tree there): the node names in order and the sum of
// the sections' lengths.
std::pair<std::vector<std::string>, double> sectionPath(const SchemeCheck& scheme, const std::string& from,
                                                        const std::string& to) {
    // A node can have several sections, hence a multimap; each section is entered from both ends
    // so that the search can cross it either way.
    std::multimap<std::string, std::pair<std::string, double>> next;
    for (const SchemeCheck::Row& row :
         scheme.rows("SELECT uzel1, uzel2, dlina FROM [Участок теплопровода]")) {
        const double length = std::stod(row.at("dlina"));
        next.emplace(row.at("uzel1"), std::pair{row.at("uzel2"), length});
        next.emplace(row.at("uzel2"), std::pair{row.at("uzel1"), length});
    }
    // Serves both as the set of visited nodes and as the way back. The start has an empty
    // predecessor and length 0, which ends the walk back and adds nothing to the sum.
    std::map<std::string, std::pair<std::string, double>> cameFrom{{from, {"", 0}}};
    std::deque<std::string> queue{from};
    // Breadth-first, so the path found has the fewest sections, not the least length; in a tree
    // the two are the same path.
    while (!queue.empty() && !cameFrom.count(to)) {
        const std::string node = queue.front();
        queue.pop_front();
        const auto [first, last] = next.equal_range(node);
        // A node already reached keeps its first predecessor and is not queued again, so a loop
        // cannot trap the search.
        for (auto it = first; it != last; ++it)
            if (cameFrom.emplace(it->second.first, std::pair{node, it->second.second}).second)
                queue.push_back(it->second.first);
    }
    std::vector<std::string> path;
    double length = 0;
    // An unreached end gives an empty path and length 0; the walk below would throw on it.
    if (!cameFrom.count(to))
        return {path, length};
    // Walks from the end back to the start. With A–B of 10 and B–C of 5, C adds 5, B adds 10 and A
    // adds 0: the path is A, B, C and the length 15.
    for (std::string node = to; !node.empty(); node = cameFrom.at(node).first) {
        path.insert(path.begin(), node);
        length += cameFrom.at(node).second;
    }
    return {path, length};
}

TEST(PiezometerJourney, TheGraphOfTwoTypedNodeNamesRunsAlongThePathBetweenThem) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const auto [expectedPath, expectedLength] = sectionPath(scheme, "Р21-3", "В252");
        // Seven nodes mean six sections. An unconnected pair gives size 0 and stops the test here,
        // before the program is started.
        ASSERT_EQ(expectedPath.size(), 7u);
        user.startPelta();
        user.menu({"Расчет", "Пьезометр"});
        user.waitForWindow("Пьезометр");
        user.type("Р21-3");
        user.press("OK");
        user.waitForWindow("Пьезометр");
        user.type("В252");
        user.press("OK");
        // Waits for a filled path, not merely for the window; the reading below dereferences
        // shownGraph() without a null check and relies on this.
        user.waitUntil("the piezometric graph", [] {
            piezo::PiezoView* graph = shownGraph();
            return graph && !graph->profile().path.empty();
        });
        user.grab("piezometer-typed-ends");

        const auto [path, length] = user.look([] {
            std::vector<std::string> names;
            const piezo::PiezoProfile& profile = shownGraph()->profile();
            // Only the names are taken from the keys, since sectionPath knows nodes by name alone.
            for (const model::NodeKey& key : profile.path)
                names.push_back(key.uzel);
            return std::pair{names, profile.totalLength};
        });
        // Order counts: the graph has to start at the node typed first.
        EXPECT_EQ(path, expectedPath);
        // The tolerance leaves room for rounding, as sectionPath adds the lengths from the far end
        // backwards.
        EXPECT_NEAR(length, expectedLength, 1e-9);
    });
}

} // namespace
} // namespace pelta::journey
