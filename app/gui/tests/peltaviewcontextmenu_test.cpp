/*
 * Checks the scheme view's context menu at two levels: menus built as plain data from a
 * ContextMenuFacts, and the same commands run in a view over a copy of demo.mdb. The data tests
 * flatten a menu into one string and compare the text. The view tests build a DemoView, which
 * opens the database and gives the view a FakeMap held in memory; contextMenuAt then makes the
 * object under the point current and runContextCommand acts on it. Message boxes are scripted, so
 * an expectation has to be queued before the command that asks. The last group drives the polygon,
 * area, move and rotate tools by pixel gestures.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <map>
#include <set>

#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/shell/schemeviewsettings.h"
#include "dbaccess/dbfile.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/peltadoc.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "view/core/interaction.h"
#include "view/tools/toolids.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;
namespace mc = menucommand;

// The items as one text: "—" for a separator, "[x]" before a checked item, "(id)" after each.
QString shown(const std::vector<ContextMenuItem>& items) {
    QStringList lines;
    // The id is part of the text, so a comparison catches a wrong command id as well as a wrong
    // caption: a checked item "X" with id 5 gives "[x]X (5)". The enabled flag is left out, so
    // these strings say nothing about greyed items.
    for (const ContextMenuItem& item : items)
        lines << (item.separator()
                      ? QStringLiteral("—")
                      : (item.checked ? "[x]" : "") + item.text + QStringLiteral(" (%1)").arg(item.id));
    return lines.join(QStringLiteral(" | "));
}

// Needs neither a view nor a database: the facts are filled by hand. They hold plain pointers to
// the records below, so those locals have to outlive the facts that name them.
TEST(SchemeContextMenu, MenusAsDataFollowTheHitAndTheMode) {
    model::ElementRecord plain;
    plain.nodeClass = model::PlainNode;
    model::ElementRecord fixedHead = plain;
    // Copied from the plain node so that the fixed-head row is the one difference between the two
    // records; the other delete caption expected below can come from nothing else.
    fixedHead.fixedHeadRow = 4;
    model::ElementRecord consumer;
    consumer.nodeClass = model::RealConsumer;
    consumer.labelShown = 0;
    // The supply and return rows differ (3 and 4), which is what brings up the item that merges
    // them, 14106. The valve below has row 7 for both and must not get it.
    model::SectionLink twoRows;
    twoRows.elementIndex = model::PipeSection;
    twoRows.supplyRow = 3;
    twoRows.returnRow = 4;
    model::SectionLink oneRow;
    oneRow.elementIndex = model::GateValve;
    oneRow.supplyRow = oneRow.returnRow = 7;

    // The kind is derived from the same facts that fill the items, so the choice of menu is tested
    // together with its contents.
    auto menu = [](ContextMenuFacts f) { return shown(contextMenuItems(f, contextMenuKind(f))); };
    auto facts = [](int mode, const model::ElementRecord* node, const model::SectionLink* link) {
        ContextMenuFacts f;
        f.menuMode = mode;
        // Editing is allowed in mode 1 alone, so the menus of mode 2 show what is left without it.
        f.canEdit = mode == 1;
        f.node = node;
        f.link = link;
        return f;
    };
    // The part a node's menu has in both modes; mode 1 appends the editing items of the next
    // string, mode 2 ends here.
    const QString nodeHead =
        "[x]Свойства объекта (13009) | Результат расчета (13010) | — | Фрагмент сети (14111)";
    const QString nodeEdit =
        " | — | Изменить тип объекта (13946) | Удалить Узел (13943) | Перенести узел (13945) | "
        "Не показывать надпись по объекту (14052) | — | Узел с заданным напором (13947) | — | Узел подпитки "
        "(13949) | — | Объект с измеряемыми параметрами (14090) | — | Внутренняя схема (13948) | — | Закрыть "
        "потребитель (15239)";
    EXPECT_EQ(menu(facts(1, &plain, nullptr)), nodeHead + nodeEdit);
    EXPECT_EQ(menu(facts(2, &plain, nullptr)), nodeHead);
    // A fixed-head row: its own delete item, not the node's.
    const QString fixed = menu(facts(1, &fixedHead, nullptr));
    EXPECT_TRUE(fixed.contains("Удалить узел с заданным напором (13943)"));
    EXPECT_FALSE(fixed.contains("Удалить Узел"));
    // A real consumer: the throttling result; a hidden label gives no close item.
    const QString real = menu(facts(1, &consumer, nullptr));
    EXPECT_TRUE(
        real.contains("Результат расчета (13010) | — | Результат расчета дроссельных органов (14115) | —"));
    EXPECT_TRUE(real.contains("Удалить Потребитель реальный (13943)"));
    EXPECT_TRUE(real.contains("Показывать надпись по объекту (14052)"));
    EXPECT_FALSE(real.contains("потребитель (15239)"));

    ContextMenuFacts link = facts(1, nullptr, &twoRows);
    link.detailed = true;
    EXPECT_EQ(
        menu(link),
        "[x]Свойства объекта (13009) | Результат расчета (13010) | — | Фрагмент сети (14111) | — | Изменить "
        "тип объекта (13946) | Удалить Участок (13943) | Передвинуть линию (13945) | Объединить линию "
        "(13950) "
        "| Создать узел (13944) | Установить длину (13985) | Не показывать надпись по объекту (14052) | "
        "Объединить подачу и обратку (14106) | — | Закрыть Участок (14094)");
    // The detailed flag is set as it was for the pipe section, so it cannot be the cause of the
    // missing length item. The closed flag turns the last caption from "Закрыть" into "Открыть"
    // while the id stays 14094.
    ContextMenuFacts same = facts(1, nullptr, &oneRow);
    same.linkClosed = true;
    same.innerSchemeShown = true;
    same.detailed = true;
    const QString valve = menu(same);
    // The bare word covers both merge items of the pipe's menu, the line merge 13950 and the
    // supply and return merge 14106.
    EXPECT_FALSE(valve.contains("Объединить")) << valve.toStdString();
    EXPECT_FALSE(valve.contains("Установить длину"));
    EXPECT_TRUE(valve.endsWith("Открыть Задвижка (14094)")) << valve.toStdString();

    const QString emptyEdit = "Масштабировать (12794) | — | Характеристики системы (13882) | — | Установить "
                              "узел (12771) | Линейный "
                              "объект (12772) | Разъединенить линии (12775) | Изменить тип объекта (12781) | "
                              "Удалить объект (12878) | "
                              "Перенести объект (12773) | — | Показать скрытые надписи (14053) | Не "
                              "показывать скрытые надписи (14054) "
                              "| — | Найти узел (14082) | Протокол (12944) | — | Узел с заданным напором "
                              "(12785) | Внутренняя схема "
                              "(12778) | — | Установка конвертированных узлов (12784)";
    EXPECT_EQ(menu(facts(1, nullptr, nullptr)), emptyEdit);
    // The inner-scheme item keeps its id 12778 and only changes its caption, so one command serves
    // both directions. A shown highlight puts its own item in front of the whole menu.
    ContextMenuFacts inner = facts(1, nullptr, nullptr);
    inner.innerSchemeShown = true;
    inner.highlightShown = true;
    EXPECT_TRUE(menu(inner).startsWith("Снять выделение (15388) | — | Масштабировать"));
    EXPECT_TRUE(menu(inner).contains("Внешняя схема (12778)"));
    EXPECT_EQ(menu(facts(2, nullptr, nullptr)),
              "Масштабировать (12794) | — | Найти узел (14082) | Протокол (12944)");
    // In mode 4 a click that hits nothing gives no menu at all, unlike modes 1 and 2, where an
    // empty place has one.
    EXPECT_EQ(contextMenuKind(facts(4, nullptr, nullptr)), ContextMenuKind::None);
    EXPECT_TRUE(contextMenuItems(facts(4, nullptr, nullptr), ContextMenuKind::None).empty());

    // The registry link menu: no pipeline delete until a pipeline joins the chambers.
    EXPECT_EQ(menu(facts(4, nullptr, &twoRows)),
              "Подающий трубопровод (15704) | Обратный трубопровод (15705)");

    // Map objects: an oriented symbol, an area with labels, an act without the layer right.
    ContextMenuFacts map = facts(1, nullptr, nullptr);
    // The values are the layer name, object id, layer kind and own flag. This reference stays the
    // same through the next cases while mapLayer changes, so the differing items follow the
    // layer's info and not the reference.
    map.mapObject = MapObjectRef{"Запорная_арматура", 5, 6, false};
    map.mapLayer = MapLayerInfo{"Запорная_арматура", 6, false, true};
    EXPECT_EQ(menu(map),
              "[x]Свойства объекта (15295) | Удалить объект (15296) | Передвинуть объект (15297) | "
              "Развернуть объект (15360)");
    map.mapLayer = MapLayerInfo{"Здания", 3, true, true};
    EXPECT_EQ(menu(map),
              "[x]Свойства объекта (15295) | Удалить объект (15296) | Передвинуть объект (15297) | "
              "Передвинуть надпись (15352) | [x]Надпись (15299) | Создать Техническое условие (15348) | "
              "Выделить объект (15387)");
    map.mapLayer = MapLayerInfo{"АКТ", 1, false, false};
    EXPECT_TRUE(menu(map).contains("Копировать Акт (15378)"));
    // With no layer info the menu shrinks to the properties item, even though an object was hit
    // and editing is allowed.
    map.mapLayer.reset();
    EXPECT_EQ(menu(map), "[x]Свойства объекта (15295)");
    // The own geobase: an oriented symbol beats a node; another object comes after the scheme's objects.
    ContextMenuFacts own = facts(1, &plain, nullptr);
    own.ownObject = MapObjectRef{"Колодцы", 2, 6, true};
    EXPECT_EQ(menu(own), "[x]Свойства объекта (13009) | Развернуть (15242) | Удалить (13943)");
    // The node has to go before this case: an own object of a kind other than the oriented 6 ranks
    // behind the scheme's objects, so a node hit at the same time would take the menu.
    own.node = nullptr;
    own.ownObject->layerKind = 3;
    EXPECT_EQ(menu(own), "[x]Свойства объекта (13009) | Удалить (13943) | Передвинуть (15290)");
    ContextMenuFacts behind = facts(1, nullptr, nullptr);
    behind.additionalHit = true;
    behind.additionalTitle = "b.mdb";
    EXPECT_EQ(menu(behind), "[x]Свойства объекта (13009) | Сделать активной b.mdb (15392)");
}

TEST(SchemeContextMenu, ARegistryNodeListsAtMostTwentyNeighboursInKeyOrder) {
    model::CNetworkGraph graph;
    model::ElementRecord centre;
    centre.key = model::makeNodeKey("K", "C", U' ');
    centre.geoKind = 1;
    model::ElementRecord* hub = graph.InsertNode(centre);
    // Inserted from N25 down to N1, so a list that merely followed the order of insertion would
    // start with N25 and fail the checks on the first two captions.
    for (int i = 25; i >= 1; --i) {
        model::ElementRecord other;
        other.key = model::makeNodeKey("K", "N" + std::to_string(i), U' ');
        model::ElementRecord* added = graph.InsertNode(other);
        graph.GetOrAddLink(hub, added, {}, true);
        // The repeated link runs the other way round, neighbour to hub. In text order N3 comes
        // 19th (N1, N10 to N19, N2, N20 to N25, N3), so it is inside the limit of twenty and a
        // doubled entry would show up.
        if (i == 3) // a second link to one neighbour is no second item
            graph.GetOrAddLink(added, hub, {}, true);
    }
    hub = graph.FindNode(centre.key);
    ContextMenuFacts f;
    f.menuMode = 4;
    f.node = hub;
    f.neighbours = neighbourNodes(*hub, 20);
    const std::vector<ContextMenuItem> items = contextMenuItems(f, contextMenuKind(f));
    QStringList goTo;
    // The neighbour items have consecutive ids from this one on, in the order shown, so a chosen
    // id less the first one is the index of the neighbour.
    int id = mc::registryFirstNeighbour;
    for (const ContextMenuItem& item : items)
        if (item.text.startsWith("Перейти к")) {
            goTo << item.text;
            EXPECT_EQ(item.id, id++);
        }
    ASSERT_EQ(goTo.size(), 20);
    // The node-key order ranks text as text: N1, N10, N11, ...
    EXPECT_EQ(goTo[0], "Перейти к K-N1");
    EXPECT_EQ(goTo[1], "Перейти к K-N10");
    // removeDuplicates returns how many entries it dropped; 0 means that the twenty captions are
    // all different.
    EXPECT_EQ(goTo.removeDuplicates(), 0);
    EXPECT_EQ(shown({items.begin(), items.begin() + 3}),
              "Свойства объектов (15501) | Удалить узел из ТС (15410) | Изменить тип объекта из ТС (15633)");
}

TEST(SchemeContextMenu, GeometryOfTurningAligningAndLabelBoxes) {
    dbaccess::MapShape symbol;
    symbol.points = {{10, 20, 0}, {13, 24, 0}};
    const auto once = turnedSymbol(symbol);
    ASSERT_TRUE(once);
    // Turning mirrors the second point through the first, which stays put: 2 × 10 − 13 = 7 and 2 ×
    // 20 − 24 = 16. Doing it again therefore restores (13, 24).
    EXPECT_DOUBLE_EQ(once->points[1].x, 7);
    EXPECT_DOUBLE_EQ(once->points[1].y, 16);
    const auto twice = turnedSymbol(*once);
    EXPECT_DOUBLE_EQ(twice->points[1].x, 13);
    EXPECT_DOUBLE_EQ(twice->points[1].y, 24);
    dbaccess::MapShape single;
    single.points = {{1, 1, 0}};
    // A symbol of one point has no direction to turn, so the result is empty and the caller has
    // nothing to write.
    EXPECT_FALSE(turnedSymbol(single));
    // A diagonal link A(0,0) - (100,0) - B(100,100) and a symbol at (60, 5): the foot is (60, 0),
    // B − A = (100, 100), L = 141.42...: F + (B − A) × 500 / L = (60 + 353.553, 353.553).
    dbaccess::MapShape polyline;
    polyline.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
    // The foot lies on the first segment, which runs along +x, but the expected direction is
    // diagonal. That tells the line between the link's ends from the segment nearest to the
    // symbol: the segment's direction would leave the second point at y = 0.
    const auto aligned = alignedSymbol({60, 5, 0}, polyline, {0, 0, 0}, {100, 100, 0}, 500.0);
    ASSERT_TRUE(aligned);
    EXPECT_NEAR(aligned->points[0].x, 60, 1e-9);
    EXPECT_NEAR(aligned->points[0].y, 0, 1e-9);
    EXPECT_NEAR(aligned->points[1].x, 60 + 500 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(aligned->points[1].y, 500 / std::sqrt(2.0), 1e-9);
    EXPECT_FALSE(alignedSymbol({1, 1, 0}, polyline, {5, 5, 0}, {5, 5, 0}, 500.0)); // L = 0: skipped
    // A box 40 × 10 at 90°: half-width along y, half-height along x.
    const auto [c1, c2] = labelBoxCorners({100, 100, 0}, 40, 10, 90);
    // Half the width, 20, is laid off along y and gives 80 and 120; half the height, 5, is laid
    // off along x and gives 95 and 105.
    EXPECT_NEAR(c1.x, 95, 1e-9);
    EXPECT_NEAR(c1.y, 80, 1e-9);
    EXPECT_NEAR(c2.x, 105, 1e-9);
    EXPECT_NEAR(c2.y, 120, 1e-9);
    // The list holds a repeat: this layer stands in it twice, so the 30 entries counted below name
    // at most 29 different layers.
    EXPECT_EQ(std::count(alignedLayers().begin(), alignedLayers().end(), "Камера_опуска_или_подъема"), 2);
    EXPECT_EQ(alignedLayers().size(), 30u);
}

// The digital map in memory: layers of objects, each a shape; the object found last makes its layer current.
class FakeMap : public SchemeMapEditor {
public:
    // Tests create layers by indexing the maps, so these defaults are what a layer has when a test
    // only puts an object into it: kind 1 with its labels off.
    struct Layer {
        int kind = 1;
        bool labels = false;
        bool labelCode = true;
        std::map<std::int32_t, dbaccess::MapShape> objects;
    };
    std::map<std::string, Layer> layers;
    std::map<std::string, Layer> own;
    // Set by a hit in objectAt alone; the other lookups leave it as it was. It keeps a name and no
    // pointer, so it may outlive the layer it names.
    std::optional<std::string> current;
    int labelSaves = 0;
    std::vector<std::string> writes; // layer names, one per writeShapes

    // The maps are searched by layer name and then by object id, and the first hit wins, so where
    // objects overlap the layer sorted first is reported. The current layer is written on a hit
    // only: after a miss the earlier one stands. Passing null for it makes the search free of side
    // effects.
    static std::optional<MapObjectRef> find(std::map<std::string, Layer>& in, double x, double y, double tol,
                                            bool isOwn, std::optional<std::string>* current) {
        for (auto& [name, layer] : in)
            for (auto& [id, shape] : layer.objects) {
                // An area is hit inside as well as near its outline. Elsewhere a single point has
                // no segment to measure, so its plain distance is compared, strictly: with a
                // tolerance of 0.8 a point exactly 0.8 away is missed.
                const bool hit = layer.kind == maplayerkind::area
                                     ? shape.Contains(x, y) || shape.IsNear(x, y, tol, 3)
                                 : shape.points.size() == 1
                                     ? std::hypot(shape.points[0].x - x, shape.points[0].y - y) < tol
                                     : shape.IsNear(x, y, tol, 2);
                if (hit) {
                    if (current)
                        *current = name;
                    return MapObjectRef{name, id, layer.kind, isOwn};
                }
            }
        return std::nullopt;
    }
    // Null goes in for the current layer, so finding an object of the own geobase does not change
    // which layer of the digital map is current.
    std::optional<MapObjectRef> ownObjectAt(double x, double y, double tol, int) override {
        return find(own, x, y, tol, true, nullptr);
    }
    std::optional<MapObjectRef> objectAt(double x, double y, double tol, int) override {
        return find(layers, x, y, tol, false, &current);
    }
    std::optional<MapLayerInfo> layer(const std::string& name) override {
        auto it = layers.find(name);
        if (it == layers.end())
            return std::nullopt;
        return MapLayerInfo{name, it->second.kind, it->second.labels, it->second.labelCode};
    }
    // Looks the name up again on each call, so the answer is empty both before the first hit and
    // after a test has erased the layer.
    std::optional<MapLayerInfo> currentLayer() override { return current ? layer(*current) : std::nullopt; }
    std::optional<dbaccess::MapShape> readShape(const MapObjectRef& o) override {
        auto& in = o.own ? own : layers;
        auto it = in.find(o.layer);
        // The presence of the id is checked before the index below is used, because indexing a map
        // with an unknown id would add an empty shape and report it as found.
        if (it == in.end() || !it->second.objects.count(o.id))
            return std::nullopt;
        return it->second.objects[o.id];
    }
    bool writeShapes(const std::string& name, bool isOwn,
                     const std::vector<std::pair<std::int32_t, dbaccess::MapShape>>& shapes) override {
        // Adds one name per call however many shapes come with it, so a test can read off both
        // which layers were written and in how many calls. A layer or object that does not exist
        // yet is created by the indexing.
        writes.push_back(name);
        for (const auto& [id, shape] : shapes)
            (isOwn ? own : layers)[name].objects[id] = shape;
        return true;
    }
    bool deleteObject(const MapObjectRef& o) override {
        // erase returns the number of objects removed, 0 or 1, which becomes the result: deleting
        // an id that is not there gives false.
        return (o.own ? own : layers)[o.layer].objects.erase(o.id);
    }
    std::int32_t addObject(const std::string& name, const dbaccess::MapShape& shape) override {
        auto& objects = layers[name].objects;
        // The map is ordered by id, so its last entry has the highest one: objects 5 and 8 give 9,
        // an empty layer gives 1. Gaps below the highest id are not filled.
        const std::int32_t id = objects.empty() ? 1 : objects.rbegin()->first + 1;
        objects[id] = shape;
        return id;
    }
    // Reports success and does nothing else, as the fake keeps shapes and has no attribute records
    // to copy.
    bool copyRecord(const std::string&, std::int32_t, std::int32_t) override { return true; }
    bool setLabelsShown(const std::string& name, bool on) override {
        layers[name].labels = on;
        ++labelSaves;
        return true;
    }
    std::vector<std::int32_t> objectIds(const std::string& name) override {
        std::vector<std::int32_t> ids;
        for (const auto& [id, shape] : layers[name].objects)
            ids.push_back(id);
        return ids;
    }
    std::optional<dbaccess::MapPoint> pointOnObjectAt(double x, double y, double tol) override {
        // Searches the digital map alone, not the own geobase, and leaves the current layer
        // untouched. The result is the label point of the object hit, not the point asked about;
        // the snapping test relies on this.
        if (auto hit = find(layers, x, y, tol, false, nullptr))
            return layers[hit->layer].objects[hit->id].GetLabelPoint();
        return std::nullopt;
    }
    std::optional<MapObjectLabel> objectLabel(const MapObjectRef&) override { return MapObjectLabel{}; }
};

dbaccess::MapShape pointShape(double x, double y) {
    dbaccess::MapShape shape;
    shape.points = {{x, y, 0}};
    return shape;
}

struct DemoView {
    // Members are initialised in the order they are declared, and both the path and the frame are
    // made from the fixture, so it has to stay first.
    GuiFixture fixture;
    std::filesystem::path path = fixture.copyOfBuilt("demo.mdb");
    std::unique_ptr<MainFrame> frame = fixture.makeFrame();
    CPeltaView* view = nullptr;
    FakeMap map;

    DemoView() {
        EXPECT_TRUE(frame->openDocument(QString::fromStdString(path.string())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        view->SetScale(0.1, 0, 0); // pick tolerance 0.8 units
        view->SetMenuMode(1);
        // The view gets the address of the map, so layers that a test adds to it afterwards are
        // seen by the next click. For the same reason a DemoView must stay where it was built.
        view->setMapEditor(&map);
    }
    bool modified() { return view->document().document().isModified(); }
    // A pipe section between two placed nodes and the middle of its first segment, where the hit
    // test finds it alone; with `split` its common row is separated into a supply and a return row.
    std::pair<model::LinkRef, dbaccess::MapPoint> pipe(bool split) {
        for (auto& [key, record] : view->graph()->nodes())
            for (model::LinkRef ref : model::linksOf(&record)) {
                // Taking a link from its end 0 settles which node is node() and which is other();
                // the tests build the expected questions in that order. A position with x = 0
                // counts as not placed.
                if (ref.end != 0 || ref.link->elementIndex != model::PipeSection || !ref.other() ||
                    record.position.x == 0 || ref.other()->position.x == 0)
                    continue;
                const dbaccess::MapPoint a = record.position;
                dbaccess::MapPoint b = ref.other()->position;
                // Looks for the first bend that is a real point and more than 1 unit from the
                // start, skipping break markers and points that repeat the node. If there is none,
                // the segment runs straight to the other node.
                for (const dbaccess::MapPoint& p : ref.link->shape.points)
                    if (!dbaccess::isBreakMarker(p) && std::hypot(p.x - a.x, p.y - a.y) > 1) {
                        b = p;
                        break;
                    }
                // On a segment shorter than 20 units the middle would be less than 10 from an end,
                // too close to the node there to be sure of picking the link.
                if (std::hypot(b.x - a.x, b.y - a.y) < 20)
                    continue;
                const dbaccess::MapPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
                const view::ObjectHit hit = view->tools().FindObjectAt(mid, 60);
                // The middle is of use only if the view's own hit test returns this very link
                // there. A node, or another link lying over it, would make a click at that point
                // open a different menu.
                if (hit.node || hit.link.link != ref.link)
                    continue;
                // Comes last because it changes the network: candidates rejected above are left
                // unsplit. If the split fails, the search goes on to the next link.
                if (split && !view->model()->SplitLinkCommonRow(ref.link))
                    continue;
                return {ref, mid};
            }
        // No suitable pipe gives an empty link reference, which callers have to test before they
        // use the pair.
        return {};
    }
};

TEST(SchemeContextMenu, TheRightClickPicksTheMenuOverTheDemoNetwork) {
    DemoView demo;
    CPeltaView* view = demo.view;
    ASSERT_NE(view, nullptr);
    model::ElementRecord* node = nullptr;
    // Takes the first placed node whose fixed-head and makeup rows are both negative, that is,
    // without either, so that it is a node with no special role.
    for (auto& [key, record] : view->graph()->nodes())
        if (!node && record.position.x != 0 && record.fixedHeadRow < 0 && record.makeupRow < 0)
            node = &record;
    ASSERT_NE(node, nullptr);
    // The call does more than build a menu: it makes the object under the point current, and the
    // enabled states and commands that follow depend on that.
    ContextMenu menu = view->contextMenuAt(node->position);
    EXPECT_EQ(menu.kind, ContextMenuKind::Node);
    EXPECT_EQ(view->currentNode(), node);
    // "Создать узел" is refused while a node is current.
    QString reason;
    EXPECT_FALSE(view->contextCommandEnabled(mc::createNode, &reason));
    EXPECT_FALSE(reason.isEmpty());

    const auto [link, mid] = demo.pipe(true);
    ASSERT_TRUE(link);
    menu = view->contextMenuAt(mid);
    EXPECT_EQ(menu.kind, ContextMenuKind::Link);
    EXPECT_EQ(view->currentLink(), link.link);
    EXPECT_TRUE(view->contextCommandEnabled(mc::createNode));
    // A point symbol of the map over the link: the map object's menu.
    demo.map.layers["Колодцы"].objects[1] = pointShape(mid.x, mid.y);
    // A point object of the map wins over the link beneath it, and the link stops being current,
    // so a command cannot reach it through this menu.
    menu = view->contextMenuAt(mid);
    EXPECT_EQ(menu.kind, ContextMenuKind::MapObject);
    EXPECT_EQ(view->currentLink(), nullptr);
    // Only the kind changes. The shape is still a single point, so the fake map reports the same
    // hit, but an object of a line layer gives way to the scheme's link.
    demo.map.layers["Колодцы"].kind = maplayerkind::line;
    EXPECT_EQ(view->contextMenuAt(mid).kind, ContextMenuKind::Link);

    // An empty place, in mode 1 and in the registry mode.
    const dbaccess::MapPoint far{view->transform().worldExtents().x1 - 1e6, 0, 0};
    // The point lies a million units to the left of the network's extents, out of reach of the
    // pick tolerance.
    EXPECT_EQ(view->contextMenuAt(far).kind, ContextMenuKind::Empty);
    view->SetMenuMode(4);
    menu = view->contextMenuAt(far);
    EXPECT_TRUE(menu.items.empty());
    menu = view->contextMenuAt(node->position);
    EXPECT_EQ(menu.kind, ContextMenuKind::RegistryNode);
    for (const ContextMenuItem& item : menu.items)
        EXPECT_TRUE(item.separator() || item.enabled) << item.text.toStdString();
}

TEST(SchemeContextMenu, ObjectCommandsAskWriteAndMarkTheDocument) {
    DemoView demo;
    CPeltaView* view = demo.view;
    auto [link, mid] = demo.pipe(true);
    ASSERT_TRUE(link);
    // Noted before the merge: the joined link must keep the supply row's number in both of its
    // fields.
    const std::int32_t supply = link.link->supplyRow;
    const std::string question = "Объединить подачу и обратку на участке " + link.node()->key.uzel + " " +
                                 model::pipeText(link.node()->key.kind) + " - " + link.other()->key.uzel +
                                 " " + model::pipeText(link.other()->key.kind);
    // Merge line now asks; No leaves it, Yes joins the rows and marks the document.
    view->contextMenuAt(mid);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::No, question);
    EXPECT_FALSE(view->runContextCommand(mc::mergeLine));
    EXPECT_FALSE(demo.modified());
    // The menu is opened again before the second try, so the command finds the link current
    // whatever the refused one has left behind.
    view->contextMenuAt(mid);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, question);
    EXPECT_TRUE(view->runContextCommand(mc::mergeLine));
    EXPECT_TRUE(demo.modified());
    EXPECT_EQ(link.link->returnRow, supply);
    EXPECT_EQ(link.link->supplyRow, supply);
    // Now one row: neither merge item.
    const QString items = shown(view->contextMenuAt(mid).items);
    EXPECT_FALSE(items.contains("Объединить")) << items.toStdString();
    // The merge left a single row; two are needed again so that the tag check below can look at a
    // supply row and a return row separately.
    ASSERT_TRUE(view->model()->SplitLinkCommonRow(link.link));
    ASSERT_NE(link.link->supplyRow, link.link->returnRow);

    // The OPC texts go to the supply and the return row; a table without the fields changes nothing.
    model::ElementRecord* consumer = nullptr;
    for (auto& [key, record] : view->graph()->nodes())
        if (!consumer && record.nodeClass == model::RealConsumer && record.supplyRow > 0)
            consumer = &record;
    ASSERT_NE(consumer, nullptr);
    dao::Database& db = *view->model()->schemeDb->GetDatabase();
    // The consumer's table lacks the field, so the user gets a message, the call returns false and
    // the record in memory keeps its empty tag too.
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Ok, "нет поля opc");
    EXPECT_FALSE(view->StoreOpcTags(consumer, nullptr, "A", "B"));
    EXPECT_EQ(consumer->opc, "");
    db.execute("ALTER TABLE [Участок теплопровода] ADD COLUMN [opc2] TEXT(50)");
    // The texts contain a single and a double quote, so they come back unchanged only if neither
    // character breaks the statement that stores them.
    ASSERT_TRUE(view->StoreOpcTags(nullptr, link.link, "TAG'1", "TAG\"2"));
    EXPECT_EQ(link.link->opc, "TAG'1");
    // Both rows must hold both texts, the first in opc and the second in opc2; neither text
    // belongs to one row alone.
    for (std::int32_t row : {link.link->supplyRow, link.link->returnRow}) {
        dao::Recordset rows(db);
        rows.open("SELECT [opc], [opc2] FROM [Участок теплопровода] WHERE [nomer]=?", dao::Params{row},
                  dao::RecordsetType::Snapshot);
        ASSERT_FALSE(rows.isEOF());
        EXPECT_EQ(rows.value(0).toText(), "TAG'1");
        EXPECT_EQ(rows.value(1).toText(), "TAG\"2");
    }

    // Throttling results: no DR_OUT shows nothing; a row found by a name with a quote gives its key.
    struct Recorded : ObjectResultDialog {
        // Caption, table and key are joined into one string per call, so a single comparison
        // checks all three and the size gives the number of dialogs shown.
        std::vector<std::string> shown;
        void show(QWidget*, const std::string&, const std::string& caption, const std::string& table, int key,
                  int) override {
            shown.push_back(caption + "|" + table + "|" + std::to_string(key));
        }
    };
    auto recorded = std::make_unique<Recorded>();
    // Ownership moves to the view on the next line, so this plain pointer is the way to read the
    // record afterwards; it holds good while the view keeps the dialog.
    Recorded* results = recorded.get();
    view->setResultDialog(std::move(recorded));
    consumer->resultRow = 0;
    EXPECT_FALSE(view->ShowThrottlingResult(consumer));
    EXPECT_TRUE(results->shown.empty());
    db.execute("CREATE TABLE [DR_OUT] ([nomer] LONG, [kod] TEXT(10), [uzel] TEXT(10))");
    const std::string quoted = "O'Neil\"";
    db.execute("INSERT INTO [DR_OUT] ([nomer], [kod], [uzel]) VALUES (17, ?, ?)",
               dao::Params{consumer->key.kod, quoted});
    // The table now exists and has a row with the consumer's kod, but its uzel differs, so the row
    // must not count as this consumer's result and the message appears instead.
    demo.fixture.prompter().expectMessageBox(
        prompt::Answer::Ok, "Расчет дроссельных органов для данного потребителя не производился. "
                            "Смотрите протокол.");
    EXPECT_FALSE(view->ShowThrottlingResult(consumer));
    // Giving the record in memory the row's name is enough for a match. The quotes must survive
    // the lookup, and the row's nomer, 17, then arrives at the dialog as the key.
    consumer->key.uzel = quoted;
    EXPECT_TRUE(view->ShowThrottlingResult(consumer));
    ASSERT_EQ(results->shown.size(), 1u);
    EXPECT_EQ(results->shown[0], "Дроссельные органы|DR_OUT|17");
    // The consumer was passed by pointer and the last right click was on the link, so showing its
    // results must not have made a node current.
    EXPECT_EQ(view->currentNode(), nullptr);
}

TEST(SchemeContextMenu, CreateNodeSplitsTheLinkOnYesAndSetLengthMeasuresThePolyline) {
    DemoView demo;
    CPeltaView* view = demo.view;
    auto [link, mid] = demo.pipe(true);
    ASSERT_TRUE(link);
    // Counted before the first question, so that No can be shown to add nothing and Yes exactly
    // one node.
    const std::size_t nodes = view->graph()->nodes().size();
    const model::ElementTableEntry* entry = model::elementTableEntry(link.link->elementIndex);
    const std::string question = "Вставить узел в " + std::string(entry->shortLabel) + " " +
                                 link.node()->key.uzel + " - " + link.other()->key.uzel;
    view->contextMenuAt(mid);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::No, question);
    EXPECT_FALSE(view->runContextCommand(mc::createNode));
    EXPECT_EQ(view->graph()->nodes().size(), nodes);
    view->contextMenuAt(mid);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, question);
    EXPECT_TRUE(view->runContextCommand(mc::createNode));
    EXPECT_EQ(view->graph()->nodes().size(), nodes + 1);
    EXPECT_TRUE(demo.modified());

    // Set length: a line (0,0) - (30,0) - (30,40) m of another pipe (world units are centimetres) is 70 m
    // long.
    std::tie(link, mid) = demo.pipe(true);
    ASSERT_TRUE(link);
    ASSERT_TRUE(view->model()->IsDetailed(false));
    model::ElementRecord* a = link.node();
    model::ElementRecord* b = link.other();
    view->graph()->SetNodePosition(a, a->position.x, a->position.y);
    // Only the bend is given; the ends come from the node positions. The way round is 3000 + 4000
    // = 7000 units, 70 m, while the straight distance between the nodes is 50 m, so a measurement
    // that ignored the bend would fail.
    view->graph()->SetLinkPoints(link.link, {{a->position.x + 3000, a->position.y, 0}});
    view->graph()->SetNodePosition(b, a->position.x + 3000, a->position.y + 4000);
    const std::string lengthQuestion = "Изменить длину участка " + a->key.uzel + " " +
                                       model::pipeText(a->key.kind) + " - " + b->key.uzel + " " +
                                       model::pipeText(b->key.kind);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, lengthQuestion);
    ASSERT_TRUE(view->SetLinkLength(link));
    dao::Recordset rows(*view->model()->schemeDb->GetDatabase());
    rows.open("SELECT [dlina] FROM [Участок теплопровода] WHERE [nomer]=?", dao::Params{link.link->supplyRow},
              dao::RecordsetType::Snapshot);
    ASSERT_FALSE(rows.isEOF());
    // The tolerance lets through a length rounded to a tenth of a metre, which can be off by up to
    // 0.05.
    EXPECT_NEAR(rows.value(0).toDouble(), 70.0, 0.051);
}

TEST(SchemeContextMenu, GeobaseObjectsTurnAlignHighlightAndSnapThroughTheMap) {
    DemoView demo;
    CPeltaView* view = demo.view;
    FakeMap& map = demo.map;
    const dbaccess::MapPoint far{view->transform().worldExtents().x1 - 1e6, 0, 0};
    // Turning twice gives the first direction back.
    map.layers["Запорная_арматура"].kind = maplayerkind::orientedPoint;
    dbaccess::MapShape symbol;
    symbol.points = {far, {far.x + 3, far.y + 4, 0}};
    map.layers["Запорная_арматура"].objects[1] = symbol;
    ContextMenu menu = view->contextMenuAt(far);
    ASSERT_EQ(menu.kind, ContextMenuKind::MapObject);
    ASSERT_TRUE(shown(menu.items).contains("Развернуть объект"));
    ASSERT_TRUE(view->runContextCommand(mc::turnMapObject));
    EXPECT_DOUBLE_EQ(map.layers["Запорная_арматура"].objects[1].points[1].x, far.x - 3);
    // Run again without a new right click: the object stays current after the command, so the
    // second turn acts on the same symbol.
    ASSERT_TRUE(view->runContextCommand(mc::turnMapObject));
    EXPECT_DOUBLE_EQ(map.layers["Запорная_арматура"].objects[1].points[1].x, far.x + 3);
    EXPECT_DOUBLE_EQ(map.layers["Запорная_арматура"].objects[1].points[1].y, far.y + 4);

    // Alignment: a symbol 5 units beside a straight pipe A → B lies on it, pointing along B − A.
    const auto [link, mid] = demo.pipe(true);
    ASSERT_TRUE(link);
    const dbaccess::MapPoint a = link.node()->position, b = link.other()->position;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Beside the middle of the first segment, square to it (its end is 2 × mid − a).
    const double sx = 2 * (mid.x - a.x), sy = 2 * (mid.y - a.y), segment = std::hypot(sx, sy);
    // Steps 5 units along the segment's normal, (−sy, sx) divided by its length: for a segment of
    // (40, 0) that is (0, 5). The foot of the perpendicular is then exactly the middle, which the
    // checks below expect.
    const dbaccess::MapPoint beside{mid.x - 5 * sy / segment, mid.y + 5 * sx / segment, 0};
    map.layers["Колодцы"].kind = maplayerkind::orientedPoint;
    map.layers["Колодцы"].objects[1] = pointShape(beside.x, beside.y);
    map.layers["Каналы"].kind = maplayerkind::orientedPoint;
    map.layers["Каналы"].objects[1] = pointShape(beside.x, beside.y);
    demo.fixture.session().logIn(demo.fixture.session().userName(),
                                 4); // no geobase right: every layer skipped
    EXPECT_EQ(view->AlignValves(), 0);
    demo.fixture.session().logIn(demo.fixture.session().userName(), 0);
    // The two turns above have already recorded their writes, and these would stand in front of
    // the names expected from the alignment.
    map.writes.clear();
    // The two symbols beside the pipe are counted. The valve symbol, a million units away, has no
    // link near it and adds nothing.
    EXPECT_EQ(view->AlignValves(), 2);
    EXPECT_EQ(map.writes, (std::vector<std::string>{"Каналы", "Колодцы"}));
    const dbaccess::MapShape& aligned = map.layers["Колодцы"].objects[1];
    ASSERT_EQ(aligned.points.size(), 2u);
    // The tolerance is given in pixels, so 50 world units are divided by the scale: at 0.1 that is
    // 500 pixels.
    const view::ObjectHit near = view->tools().FindObjectAt(beside, 50.0 / view->scale());
    ASSERT_EQ(near.link.link, link.link); // the nearest link within 50 is this pipe
    {
        EXPECT_NEAR(aligned.points[0].x, mid.x, 1e-6);
        EXPECT_NEAR(aligned.points[0].y, mid.y, 1e-6);
        // The hit may name the pipe from its other end, and the symbol then points from B to A
        // instead. The sign follows that choice, so the check does not depend on which end was
        // found.
        const double sign = near.link.end == link.end ? 1.0 : -1.0;
        EXPECT_NEAR(aligned.points[1].x, mid.x + sign * (b.x - a.x) * 500 / length, 1e-6);
        EXPECT_NEAR(aligned.points[1].y, mid.y + sign * (b.y - a.y) * 500 / length, 1e-6);
    }

    // The highlight is kept per database and comes back when the file is opened again.
    dbaccess::MapShape area;
    area.points = {{far.x - 10, far.y - 10, 0},
                   {far.x + 10, far.y - 10, 0},
                   {far.x + 10, far.y + 10, 0},
                   {far.x - 10, far.y + 10, 0}};
    // The valve symbol lies at the same far point, and its layer name sorts before "Здания", so
    // the fake map would go on reporting the symbol instead of the area.
    map.layers.erase("Запорная_арматура");
    map.layers["Здания"].kind = maplayerkind::area;
    map.layers["Здания"].objects[7] = area;
    menu = view->contextMenuAt(far);
    ASSERT_TRUE(shown(menu.items).contains("Выделить объект (15387)")) << shown(menu.items).toStdString();
    ASSERT_TRUE(view->runContextCommand(mc::highlightObject));
    EXPECT_EQ(view->highlightedOutline().points.size(), 4u);
    const std::string section = databaseSection(demo.path.string());
    // What is stored is the object's layer name and id, 7, in the section belonging to this
    // database, so another file would have a highlight of its own.
    EXPECT_EQ(demo.fixture.profile().getString(section, "hide_tn", ""), "Здания");
    EXPECT_EQ(demo.fixture.profile().getInt(section, "hide_num", -1), 7);
    // The label switch inverts and saves.
    ASSERT_TRUE(view->runContextCommand(mc::mapLabelSwitch));
    EXPECT_TRUE(map.layers["Здания"].labels);
    EXPECT_EQ(map.labelSaves, 1);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    demo.frame->mdiArea()->closeAllSubWindows();
    testing::settle();
    ASSERT_TRUE(demo.frame->openDocument(QString::fromStdString(demo.path.string())));
    // demo.view belonged to the window just closed, so from here on the test has to work through
    // this new pointer.
    CPeltaView* again = qobject_cast<CPeltaView*>(demo.frame->activeSchemeView());
    // The profile entries checked above are a layer name and an id, so the new view needs the map
    // before it can give the four points of the outline.
    again->setMapEditor(&map);
    EXPECT_EQ(again->highlightedOutline().points.size(), 4u);
    // This point is still about 900000 units left of the network and well away from the building:
    // the item to drop the highlight is offered without clicking the highlighted object.
    EXPECT_TRUE(shown(again->contextMenuAt({far.x + 1e5, 0, 0}).items).startsWith("Снять выделение"));
    ASSERT_TRUE(again->runContextCommand(mc::dropHighlight));
    EXPECT_FALSE(demo.fixture.profile().contains(section, "hide_tn"));

    // Snapping: a node inside a building moves to the building's label point and its rows follow.
    model::ElementRecord* node = nullptr;
    for (auto& [key, record] : again->graph()->nodes())
        if (!node && record.position.x != 0 && record.supplyRow > 0)
            node = &record;
    ASSERT_NE(node, nullptr);
    dbaccess::MapShape house;
    const dbaccess::MapPoint p = node->position;
    // The node sits off centre on purpose: the square is 4 × 4 and its middle is at p + (1, 1), so
    // a label point there means a move that can be told from staying put.
    house.points = {
        {p.x - 1, p.y - 1, 0}, {p.x + 3, p.y - 1, 0}, {p.x + 3, p.y + 3, 0}, {p.x - 1, p.y + 3, 0}};
    map.layers["Здания"].objects[8] = house;
    const dbaccess::MapPoint target = house.GetLabelPoint();
    // The scale was set on the earlier view; the reopened one has its own and needs the same small
    // pick tolerance for the click to find the node.
    again->SetScale(0.1, 0, 0);
    again->contextMenuAt(p);
    ASSERT_TRUE(again->runContextCommand(mc::snapToMap));
    EXPECT_DOUBLE_EQ(node->position.x, target.x);
    EXPECT_DOUBLE_EQ(node->position.y, target.y);
    const std::string table(model::nodeTableEntry(node->nodeClass)->table);
    dao::Recordset rows(*again->model()->schemeDb->GetDatabase());
    rows.open("SELECT [x], [y] FROM [" + table + "] WHERE [nomer]=?", dao::Params{node->supplyRow},
              dao::RecordsetType::Snapshot);
    ASSERT_FALSE(rows.isEOF());
    EXPECT_NEAR(rows.value(0).toDouble(), target.x, 0.01);
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

// A plain node with coordinates, links, and no other node within `clear`
// world units, so a small square around it holds it alone.
model::ElementRecord* loneNode(CPeltaView& view, double clear) {
    for (auto& [key, record] : view.graph()->nodes()) {
        if (record.nodeClass != model::PlainNode || record.position.x == 0 || !record.links)
            continue;
        bool alone = true;
        // The node itself has to be left out, since its distance of 0 would rule out every
        // candidate. The other nodes are compared whatever their class.
        for (auto& [otherKey, other] : view.graph()->nodes())
            if (&other != &record && std::hypot(other.position.x - record.position.x,
                                                other.position.y - record.position.y) < clear)
                alone = false;
        if (alone)
            return &record;
    }
    // Null means that no plain linked node stands free enough, and callers have to check for it.
    return nullptr;
}

// Enters a polygon with the polygon tool through the view's gestures: a press
// at each pixel, then a double click, which closes it.
void enterPolygon(CPeltaView& view, const std::vector<view::Pixel>& corners) {
    view.runCommand(view::tool::selectPolygon);
    EXPECT_EQ(view.interaction().state(), view::istate::polygonArmed);
    for (const view::Pixel& p : corners)
        view.interaction().leftPress(p);
    EXPECT_EQ(view.interaction().state(), view::istate::polygon);
    // The closing repeats the first corner, so n presses give n + 1 points: the square's four
    // presses make five.
    view.interaction().doubleClick();
}

// The half side is in pixels. At scale 0.1 a half of 20 is 2 world units, so the corners are about
// 2.83 units from the centre, inside the 5 units that loneNode keeps clear; the square therefore
// holds that node alone.
std::vector<view::Pixel> squareAround(CPeltaView& view, const dbaccess::MapPoint& at, int half) {
    const view::Pixel c = view.transform().WorldToClient(at.x, at.y);
    return {{c.x - half, c.y - half},
            {c.x + half, c.y - half},
            {c.x + half, c.y + half},
            {c.x - half, c.y + half}};
}

bool offers(const ContextMenu& menu, int id) {
    // An item that is present but disabled counts as not offered.
    for (const ContextMenuItem& item : menu.items)
        if (item.id == id && item.enabled)
            return true;
    return false;
}

const char* const kMoveQuestion =
    "Внимание!\nПри выполнении этой операции все выбранные узлы перейдут во внутрь "
    "узла\nВыполнить операцию?";

TEST(PolygonTool, TheClosedPolygonMovesTheNodeInsideIntoANewInnerScheme) {
    DemoView demo;
    CPeltaView* view = demo.view;
    // Scale 0.1: 20 pixels are 2 world units; nothing else within 5 units.
    model::ElementRecord* lone = loneNode(*view, 5.0);
    ASSERT_NE(lone, nullptr);
    // Copied out now, because the move reloads the network and the record that lone points to must
    // not be used after that.
    const model::NodeKey key = lone->key;
    const dbaccess::MapPoint place = lone->position;
    std::set<std::string> neighbours;
    for (model::LinkRef ref : model::linksOf(lone))
        neighbours.insert(ref.other()->key.uzel);

    enterPolygon(*view, squareAround(*view, lone->position, 20));
    ASSERT_EQ(view->interaction().state(), view::istate::polygonShown);
    EXPECT_EQ(view->interaction().shape().GetPointCount(), 5u); // closed: the first point again
    const dbaccess::MapPoint far{view->transform().worldExtents().x1 - 1e6, 0, 0};
    // The click is far outside the polygon: the item belongs to the polygon being shown and not to
    // the place clicked.
    ASSERT_TRUE(offers(view->contextMenuAt(far), mc::moveIntoInnerScheme));
    // The fragment inside it can be moved now.
    EXPECT_TRUE(view->toolCommandState(view::tool::moveFragment).enabled);

    // No: only the selection, nothing written.
    // The database is opened anew by the reload: looked up each time.
    auto ownerOf = [&] {
        dao::Recordset rows(*view->model()->schemeDb->GetDatabase());
        rows.open("SELECT [uzel_p] FROM [Узел] WHERE [kod] = ? AND [uzel] = ?",
                  dao::Params{key.kod, key.uzel}, dao::RecordsetType::Snapshot);
        // A missing row gives "?", which cannot be mistaken for an empty owner.
        return rows.isEOF() ? std::string("?") : rows.value(0).toText();
    };
    const std::string ownerBefore = ownerOf();
    demo.fixture.prompter().expectMessageBox(prompt::Answer::No, kMoveQuestion);
    // True even though the answer is No, because the nodes inside have been selected. The result
    // therefore does not tell whether anything was written.
    EXPECT_TRUE(view->runContextCommand(mc::moveIntoInnerScheme));
    EXPECT_TRUE(view->graph()->FindNode(key)->selected);
    EXPECT_EQ(ownerOf(), ownerBefore);
    EXPECT_FALSE(demo.modified());

    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, kMoveQuestion);
    EXPECT_TRUE(view->runContextCommand(mc::moveIntoInnerScheme));
    EXPECT_TRUE(demo.modified());
    EXPECT_EQ(view->interaction().state(), view::istate::idle);
    // Read again: the node is inside the new one, which joins its old neighbours.
    EXPECT_EQ(view->graph()->FindNode(key), nullptr);
    const std::string owner = ownerOf();
    // rfind with a start of 0 can match only at the beginning, so this asks whether the new
    // owner's name starts with "#".
    ASSERT_EQ(owner.rfind("#", 0), 0u) << owner;
    model::ElementRecord* made =
        view->graph()->FindNode(model::makeNodeKey(key.kod, owner, model::kCommonPipe));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->hasInnerScheme);
    EXPECT_NEAR(made->position.x, place.x, 0.5);
    std::set<std::string> joined;
    for (model::LinkRef ref : model::linksOf(made))
        joined.insert(ref.other()->key.uzel);
    // The new node has taken over the links of the one now inside it: both sets hold the same
    // neighbour names, whatever order the links are in.
    EXPECT_EQ(joined, neighbours);
    EXPECT_TRUE(demo.fixture.prompter().finished());
}

TEST(PolygonTool, APolygonOfTwoPointsSelectsNothingAndWritesNothing) {
    DemoView demo;
    CPeltaView* view = demo.view;
    model::ElementRecord* lone = loneNode(*view, 5.0);
    ASSERT_NE(lone, nullptr);
    const view::Pixel c = view->transform().WorldToClient(lone->position.x, lone->position.y);
    // A single press plus the closing point makes the two points; such a polygon has no inside,
    // although it passes through the pixel row of the node.
    enterPolygon(*view, {{c.x - 20, c.y}});
    ASSERT_EQ(view->interaction().state(), view::istate::polygonShown);
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Внутри многоугольника нет узлов");
    EXPECT_FALSE(view->MoveIntoInnerScheme());
    EXPECT_FALSE(demo.modified());
    EXPECT_TRUE(demo.fixture.prompter().finished());
}

TEST(PolygonTool, TheAreaToolSelectsTheNodesInsideItsPolygon) {
    DemoView demo;
    CPeltaView* view = demo.view;
    model::ElementRecord* lone = loneNode(*view, 5.0);
    ASSERT_NE(lone, nullptr);
    const model::NodeKey key = lone->key;
    view->runCommand(view::tool::selectRectangle);
    ASSERT_EQ(view->interaction().state(), view::istate::areaArmed);
    for (const view::Pixel& p : squareAround(*view, lone->position, 20))
        view->interaction().leftPress(p);
    EXPECT_EQ(view->interaction().state(), view::istate::area);
    view->interaction().doubleClick();
    // Unlike the polygon tool, which goes on showing its shape, this one selects at once on the
    // double click and is finished.
    EXPECT_EQ(view->interaction().state(), view::istate::idle);
    int selected = 0;
    for (const auto& [k, record] : view->graph()->nodes())
        selected += record.selected ? 1 : 0;
    // The total is checked as well as the node itself, so a selection that also took in nodes
    // outside the square would fail.
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(view->graph()->FindNode(key)->selected);
}

TEST(PolygonTool, MoveAndRotateRunThroughTheGestures) {
    DemoView demo;
    CPeltaView* view = demo.view;
    model::ElementRecord* lone = loneNode(*view, 5.0);
    ASSERT_NE(lone, nullptr);
    const model::NodeKey key = lone->key;
    const dbaccess::MapPoint before = lone->position;
    // Without a closed polygon the fragment move is not offered.
    EXPECT_FALSE(view->toolCommandState(view::tool::moveFragment).enabled);
    // The polygon stands for the fragment: moveFragment becomes available through it, and the node
    // inside is what the drag moves.
    enterPolygon(*view, squareAround(*view, before, 20));
    view->runCommand(view::tool::moveFragment);
    ASSERT_EQ(view->interaction().state(), view::istate::moveArmed);
    // Dragged 30 pixels right: 30 × 0.1 = 3 world units.
    const view::Pixel from = view->transform().WorldToClient(before.x, before.y);
    view->interaction().leftPress(from);
    view->interaction().move({from.x + 30, from.y});
    // The question comes up on the release, so it has to be queued before the button goes up.
    demo.fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Передвинуть фрагмент?");
    view->interaction().leftRelease({from.x + 30, from.y});
    EXPECT_EQ(view->interaction().state(), view::istate::idle);
    // The press snaps to the grid, the release does not: the shift is the
    // release point less the snapped press point.
    const double step = view->gridStep();
    // With a step of 0.5, a press at 10.2 snaps to 10.0 and a release at 13.2 gives a shift of
    // 3.2, not 3.0. A step of 0 means no grid and leaves the value alone.
    auto snap = [step](double v) { return step > 0 ? std::round(v / step) * step : v; };
    const view::WorldPoint pressed = view->transform().ClientToWorld(from.x, from.y);
    const view::WorldPoint released = view->transform().ClientToWorld(from.x + 30, from.y);
    EXPECT_NEAR(released.x - pressed.x, 3.0, 1e-9);
    const model::ElementRecord* moved = view->graph()->FindNode(key);
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(moved->position.x - before.x, released.x - snap(pressed.x), 1e-6);
    EXPECT_NEAR(moved->position.y - before.y, released.y - snap(pressed.y), 1e-6);

    // Rotate: centre, first direction along +x, pointer along the other axis.
    view->runCommand(view::tool::rotate);
    ASSERT_EQ(view->interaction().state(), view::istate::rotateCentre);
    const view::Pixel centre{200, 200}, first{300, 200}, second{200, 100};
    for (const view::Pixel& p : {centre, first, second})
        view->interaction().leftPress(p);
    // Worked apart: the angle from (first − centre) to (second − centre) in world units.
    const view::WorldPoint c = view->transform().ClientToWorld(centre.x, centre.y);
    const view::WorldPoint a = view->transform().ClientToWorld(first.x, first.y);
    const view::WorldPoint b = view->transform().ClientToWorld(second.x, second.y);
    const double ux = a.x - c.x, uy = a.y - c.y, vx = b.x - c.x, vy = b.y - c.y;
    // The signed angle from u to v, from the cross and dot products: u = (10, 0) and v = (0, 10)
    // give atan2(100, 0) = π/2, and v = (0, −10) gives −π/2.
    const double expected = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    // Only the size is fixed at a quarter turn here. The sign depends on which way world y runs
    // against pixel y, and the next check compares it with the view's own angle.
    EXPECT_NEAR(std::fabs(expected), M_PI / 2, 1e-9);
    EXPECT_NEAR(view->rotationAngle(), expected, 1e-9);
    // The third press ends the rotation, and the view falls back to the properties tool by itself.
    EXPECT_EQ(view->tools().currentTool(), view::tool::objectProperties);
    EXPECT_TRUE(demo.fixture.prompter().finished());
}

} // namespace
} // namespace pelta::app
