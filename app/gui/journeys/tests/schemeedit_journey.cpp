// Sections of the demo changed on the scheme as a user changes them: from
// their context menus and with the fragment tools, each question answered
// on screen, the scheme read apart afterwards.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/gui/journeys/journey.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemerenderer.h"
#include "model/networkgraph.h"

namespace pelta::journey {
namespace {

constexpr const char* kSections = "Участок теплопровода";
// A short straight section of the demo between two distribution nodes.
constexpr long kSection = 426;

double number(const SchemeCheck::Row& row, const char* field) {
    return std::stod(row.at(field));
}

// The sections with an end at node `uzel`.
std::vector<SchemeCheck::Row> sectionsAt(const SchemeCheck& scheme, const std::string& uzel) {
    return scheme.rows("SELECT * FROM [Участок теплопровода] WHERE uzel1 = ? OR uzel2 = ?", {uzel, uzel});
}

std::set<std::string> nodeNames(const SchemeCheck& scheme) {
    std::set<std::string> names;
    for (const SchemeCheck::Row& row : scheme.rows("SELECT uzel FROM [Узел]"))
        names.insert(row.at("uzel"));
    return names;
}

// A node put into the section at a point and deleted again: the two halves
// share the section's length as they share its drawn line, and joined again
// they give the length back.
TEST(SchemeEditJourney, ASectionSplitAtAPointAndJoinedAgainKeepsItsLength) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck::Row before = scheme.row(kSections, "nomer", kSection);
        const std::string a = before.at("uzel1"), b = before.at("uzel2");
        const std::set<std::string> nodesBefore = nodeNames(scheme);
        user.startPelta();
        // A third of the way from the first end.
        const SchemePoint pa = scheme.nodePoint(a), pb = scheme.nodePoint(b);
        const SchemePoint cut{pa.x + (pb.x - pa.x) / 3, pa.y + (pb.y - pa.y) / 3};
        user.wheelScheme(cut, 5);
        user.rightClickScheme(cut);
        user.chooseFromMenu({"Создать узел"});
        user.answer("Вставить узел", "Да");
        user.waitForMainWindow();

        // The new node and the two halves, read apart.
        std::string added;
        for (const std::string& name : nodeNames(scheme))
            if (!nodesBefore.count(name))
                added = name;
        ASSERT_FALSE(added.empty()) << "no node was added";
        const std::vector<SchemeCheck::Row> halves = sectionsAt(scheme, added);
        ASSERT_EQ(halves.size(), 2u);
        // The first half to 0.1 m in proportion to its drawn length, the second
        // the rest; the local resistances stay with the first.
        const SchemePoint at = scheme.nodePoint(added);
        const double da = std::hypot(at.x - pa.x, at.y - pa.y), db = std::hypot(pb.x - at.x, pb.y - at.y);
        const double length = number(before, "dlina");
        const double first = std::round(length * da / (da + db) * 10) / 10;
        double sum = 0;
        for (const SchemeCheck::Row& half : halves) {
            const bool fromA = half.at("uzel1") == a || half.at("uzel2") == a;
            EXPECT_NEAR(number(half, "dlina"), fromA ? first : length - first, 1e-9) << (fromA ? a : b);
            EXPECT_NEAR(number(half, "mestnoe"), fromA ? number(before, "mestnoe") : 0, 1e-9)
                << (fromA ? a : b);
            sum += number(half, "dlina");
        }
        EXPECT_NEAR(sum, length, 1e-9);
        user.grab("section-split");

        // The node deleted from its own menu joins the halves again.
        user.rightClickScheme(at);
        user.chooseFromMenu({"Удалить Узел"});
        user.answer("Удалить", "Да");
        // The joined section is a new row: its window opens, as for a line placed.
        user.waitForWindow(kSections);
        EXPECT_NEAR(user.cellText("Длина, м").toDouble(), number(before, "dlina"), 1e-9);
        user.press("OK");
        user.backToScheme();
        EXPECT_EQ(nodeNames(scheme), nodesBefore);
        const std::vector<SchemeCheck::Row> joined = sectionsAt(scheme, a);
        const SchemeCheck::Row* whole = nullptr;
        for (const SchemeCheck::Row& row : joined)
            if (row.at("uzel1") == b || row.at("uzel2") == b)
                whole = &row;
        ASSERT_NE(whole, nullptr) << "no section joins " << a << " and " << b;
        EXPECT_NEAR(number(*whole, "dlina"), length, 1e-9);
        EXPECT_NEAR(number(*whole, "mestnoe"), number(before, "mestnoe"), 1e-9);
        EXPECT_EQ(whole->at("diametr"), before.at("diametr"));
    });
}

// What the scheme window's draw index holds of a node: the index itself, its
// builds, and whether the node is indexed at a point (within 1 unit).
struct IndexedNode {
    const void* index = nullptr;
    int builds = 0;
    bool atNew = false, atOld = false;
};

IndexedNode indexedNode(User& user, const std::string& uzel, SchemePoint now, SchemePoint before) {
    return user.look([&] {
        IndexedNode seen;
        app::CPeltaView* view = activeSchemeViewOnScreen();
        if (!view || !view->graph())
            return seen;
        const app::SchemeDrawIndex* index = view->drawIndexOf(view->graph());
        if (!index)
            return seen;
        seen.index = index;
        seen.builds = index->builds();
        auto holds = [&](SchemePoint p) {
            std::vector<model::ElementRecord*> found;
            index->nodesIn(p.x - 1, p.y - 1, p.x + 1, p.y + 1, found);
            for (const model::ElementRecord* node : found)
                if (node->key.uzel == uzel)
                    return true;
            return false;
        };
        seen.atNew = holds(now);
        seen.atOld = holds(before);
        return seen;
    });
}

// "Перенести узел" from the node's menu, then a click where it goes: after a
// zoom out and "Отобразить всю схему" (which index nothing again) the node is
// indexed, drawn and found at its new place alone.
TEST(SchemeEditJourney, ANodeMovedByItsToolIsFoundAtItsNewPlaceAfterAZoom) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck::Row section = scheme.row(kSections, "nomer", kSection);
        const std::string uzel = section.at("uzel1");
        const SchemePoint from = scheme.nodePoint(uzel), other = scheme.nodePoint(section.at("uzel2"));
        const SchemePoint to{(from.x + other.x) / 2, (from.y + other.y) / 2};
        user.startPelta();
        user.wheelScheme(from, 5);
        user.rightClickScheme(from);
        user.chooseFromMenu({"Перенести узел"});
        user.clickScheme(to);
        user.waitForMainWindow();
        const SchemePoint moved = scheme.nodePoint(uzel);
        const double step = std::hypot(to.x - from.x, to.y - from.y);
        ASSERT_LT(std::hypot(moved.x - to.x, moved.y - to.y), step / 10) << "the node was not moved";

        const IndexedNode before = indexedNode(user, uzel, moved, from);
        ASSERT_NE(before.index, nullptr);
        EXPECT_TRUE(before.atNew);
        EXPECT_FALSE(before.atOld);
        user.wheelScheme(moved, -3);
        user.key(Qt::Key_F3);
        user.grab("moved-node-whole-scheme");
        const IndexedNode after = indexedNode(user, uzel, moved, from);
        EXPECT_EQ(after.index, before.index);
        EXPECT_EQ(after.builds, before.builds);
        EXPECT_TRUE(after.atNew);
        EXPECT_FALSE(after.atOld);

        // Zoomed in again, a double click at the new place opens the node's window.
        user.wheelScheme(moved, 5);
        user.doubleClickScheme(moved);
        user.waitForWindow("Ненагруженный узел");
        EXPECT_EQ(user.look([] {
            const app::CPeltaView* view = activeSchemeViewOnScreen();
            return view && view->currentNode() ? view->currentNode()->key.uzel : std::string();
        }),
                  uzel);
        user.press("Отмена");
        user.backToScheme();
    });
}

// "Удалить Участок" from the section's own menu: the row goes, and the
// program works on while the mark of the current object blinks.
TEST(SchemeEditJourney, ASectionDeletedFromItsContextMenuIsGoneAndPeltaWorksOn) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck::Row section = scheme.row(kSections, "nomer", kSection);
        const std::size_t sections = scheme.rows("SELECT nomer FROM [Участок теплопровода]").size();
        user.startPelta();
        const SchemePoint middle = scheme.linkMiddle(section);
        user.wheelScheme(middle, 5);
        user.rightClickScheme(middle);
        user.chooseFromMenu({"Удалить Участок"});
        const QString question = user.answer("Удалить", "Да");
        EXPECT_TRUE(question.contains(QString::fromStdString(section.at("uzel1"))) &&
                    question.contains(QString::fromStdString(section.at("uzel2"))))
            << question.toStdString();
        user.waitForMainWindow();
        // A few blinks of the mark over what is left.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        user.grab("section-deleted");

        EXPECT_TRUE(
            scheme
                .rows("SELECT nomer FROM [Участок теплопровода] WHERE nomer = ?", {std::to_string(kSection)})
                .empty());
        EXPECT_EQ(scheme.rows("SELECT nomer FROM [Участок теплопровода]").size(), sections - 1);
        // The ends stay, and the program still answers its menus.
        scheme.nodePoint(section.at("uzel1"));
        scheme.nodePoint(section.at("uzel2"));
        EXPECT_TRUE(user.menuItemEnabled({"Схема", "Характеристики системы"}));
        user.doubleClickScheme(scheme.nodePoint(section.at("uzel1")));
        user.waitForWindow("Ненагруженный узел");
        user.press("Отмена");
        user.backToScheme();
    });
}

} // namespace
} // namespace pelta::journey

namespace pelta::journey {
namespace {

// The point of every node drawn on the network, by its name.
std::map<std::string, SchemePoint> nodePoints(const SchemeCheck& scheme) {
    static const char* const tables[] = {"Узел",
                                         "Потребитель реальный",
                                         "Потребитель обобщенный",
                                         "Источник тепла",
                                         "Насосная станция",
                                         "Узел присоединения",
                                         "ЦТП"};
    std::map<std::string, SchemePoint> points;
    for (const char* table : tables)
        for (const SchemeCheck::Row& row : scheme.rows(std::string("SELECT uzel, x, y FROM [") + table +
                                                       "] WHERE uzel_p IS NULL OR uzel_p = ''"))
            points.emplace(row.at("uzel"), SchemePoint{std::stod(row.at("x")), std::stod(row.at("y"))});
    return points;
}

// An area drawn around a few sections with "Выделить область", then
// "Установить Эквивалентную шероховатость" for it: the sections with both
// ends inside take the typed roughness, every other keeps its own.
TEST(SchemeEditJourney, TheRoughnessSetForASelectedAreaReachesItsSectionsAlone) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck::Row section = scheme.row(kSections, "nomer", kSection);
        const SchemePoint middle = scheme.linkMiddle(section);
        // A square of 90 m around the section's middle.
        const double half = 4500;
        const SchemePoint corners[] = {{middle.x - half, middle.y - half},
                                       {middle.x + half, middle.y - half},
                                       {middle.x + half, middle.y + half},
                                       {middle.x - half, middle.y + half}};
        const auto inside = [&](const SchemePoint& p) {
            return std::abs(p.x - middle.x) < half && std::abs(p.y - middle.y) < half;
        };
        const std::map<std::string, SchemePoint> points = nodePoints(scheme);
        const std::vector<SchemeCheck::Row> before =
            scheme.rows("SELECT nomer, uzel1, uzel2, scher FROM [Участок теплопровода] ORDER BY nomer");
        std::set<std::string> expected;
        for (const SchemeCheck::Row& row : before) {
            const auto a = points.find(row.at("uzel1")), b = points.find(row.at("uzel2"));
            if (a != points.end() && b != points.end() && inside(a->second) && inside(b->second))
                expected.insert(row.at("nomer"));
        }
        ASSERT_GE(expected.size(), 2u);
        ASSERT_LT(expected.size(), before.size() / 4);

        user.startPelta();
        user.wheelScheme(middle, 5);
        user.menu({"Фрагмент", "Выделить область"});
        for (const SchemePoint& corner : {corners[0], corners[1], corners[2]})
            user.clickScheme(corner);
        user.doubleClickScheme(corners[3]);
        user.grab("area-selected");
        user.menu({"Фрагмент", "Установить Эквивалентную шероховатость"});
        user.waitForWindow("Эквивалентная шероховатость");
        user.type("0.7");
        user.press("OK");
        user.answer("Эквивалентные шероховатости", "Да");
        user.waitForMainWindow();

        const std::vector<SchemeCheck::Row> after =
            scheme.rows("SELECT nomer, uzel1, uzel2, scher FROM [Участок теплопровода] ORDER BY nomer");
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            const bool selected = expected.count(after[i].at("nomer")) > 0;
            EXPECT_NEAR(std::stod(after[i].at("scher")), selected ? 0.7 : std::stod(before[i].at("scher")),
                        1e-9)
                << "section " << after[i].at("nomer") << (selected ? " inside" : " outside");
        }
    });
}

} // namespace
} // namespace pelta::journey
