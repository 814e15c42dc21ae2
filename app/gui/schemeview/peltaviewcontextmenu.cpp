/*
 * Works out the right-click menu of the scheme view from a set of gathered facts, and holds the
 * geometry for turning symbols and placing labels. contextMenuKind first decides what was hit, and
 * contextMenuItems then fills an ItemList through the builder for that kind, so the kind passed in
 * has to come from the same facts. The builders read the facts and return ids with texts; running
 * a chosen command is left to the caller. The geometry functions likewise work on their arguments
 * alone and hand back new shapes, points or label values.
 */
#include "app/gui/schemeview/peltaviewcontextmenu.h"

#include <cmath>
#include <map>

#include "app/shell/commandtable.h"
#include "app/shell/schemeviewsettings.h"
#include "model/elementrecord.h"
#include "model/networktables.h"
#include "model/nodekey.h"
#include "model/sectionlink.h"

namespace pelta::app {

namespace mc = menucommand;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Gathers the entries in the order they are added, which is the order of the finished menu. A
// separator is an entry with default values, and take() moves the list out, so an ItemList serves
// for one menu.
class ItemList {
public:
    void add(int id, const QString& text, bool checked = false) { items_.push_back({id, text, checked}); }
    void add(int id, const char* text, bool checked = false) { add(id, QString::fromUtf8(text), checked); }
    void separator() { items_.push_back({}); }
    std::vector<ContextMenuItem> take() { return std::move(items_); }

private:
    std::vector<ContextMenuItem> items_;
};

// The comparison is exact, letter case included: the three spellings listed are recognised, while
// a name such as "акт" is not.
bool isActLayer(const std::string& name) {
    return name == "Акт" || name == "АКТ" || name == "Акты_раздела";
}

// The entry is marked as checked in every menu that uses it. Map objects pass their own id,
// because their card is opened by another command than the properties of a scheme object.
void propertiesItem(ItemList& menu, int id = 13009) {
    menu.add(id, "Свойства объекта", true);
}

// Needs f.node to be set, which holds when contextMenuKind returned Node. What a viewer may do
// comes first, and the return on a missing edit right cuts off everything that changes the scheme.
void nodeMenu(ItemList& menu, const ContextMenuFacts& f) {
    const model::ElementRecord& node = *f.node;
    const bool edit = f.canEdit;
    propertiesItem(menu);
    if (f.opcConnected) {
        menu.add(mc::opcTags, "Параметры OPC");
        menu.add(mc::remoteControl, "Дистанционное управление");
    }
    menu.add(13010, "Результат расчета");
    if (node.nodeClass == model::RealConsumer) {
        menu.separator();
        menu.add(mc::throttling, "Результат расчета дроссельных органов");
    }
    menu.separator();
    menu.add(mc::fragment, "Фрагмент сети");
    if (!edit)
        return;
    menu.separator();
    menu.add(mc::changeType, "Изменить тип объекта");
    // A node carrying a fixed head or a makeup row is not offered for deletion itself; the entries
    // below offer to remove that attachment. With fixedHeadRow 4 and makeupRow -1, the menu shows
    // the removal of the fixed head and not of the node. Rows count from 0 here, so a negative
    // number means none.
    if (node.fixedHeadRow < 0 && node.makeupRow < 0) {
        const model::NodeTableEntry* entry = model::nodeTableEntry(node.nodeClass);
        // The text names the class of the node by its short name from the table; a class without a
        // table entry falls back to the general word.
        menu.add(mc::deleteAtPoint,
                 QStringLiteral("Удалить %1").arg(utf8(entry ? entry->shortName : "Узел")));
    }
    menu.add(mc::moveObject, "Перенести узел");
    menu.add(14052, node.labelShown ? "Не показывать надпись по объекту" : "Показывать надпись по объекту");
    menu.separator();
    menu.add(13947, "Узел с заданным напором");
    if (node.fixedHeadRow >= 0)
        menu.add(mc::deleteAtPoint, "Удалить узел с заданным напором");
    menu.separator();
    menu.add(13949, "Узел подпитки");
    if (node.makeupRow >= 0)
        menu.add(mc::deleteAtPoint, "Удалить узел подпитки");
    if (f.metersShown) {
        menu.separator();
        menu.add(15274, "Прибор учета");
        if (node.meterRow >= 0)
            menu.add(15275, "Удалить Прибор учета");
    }
    menu.separator();
    menu.add(14090, "Объект с измеряемыми параметрами");
    // Both the removal and the parameters need an existing measured row, so without one the menu
    // has just the entry above.
    if (node.measuredRow >= 0) {
        menu.add(mc::deleteAtPoint, "Удалить Объект с измеряемыми параметрами");
        menu.add(mc::measuredParameters, "Измеряемые параметры");
    }
    menu.separator();
    menu.add(command::innerScheme, "Внутренняя схема");
    if (node.hasInnerScheme)
        menu.add(13983, "Удалить внутреннюю схему");
    if (node.labelShown) {
        menu.separator();
        menu.add(15239, node.switchedOff ? "Открыть потребитель" : "Закрыть потребитель");
    }
}

// Needs f.link to be set. As in nodeMenu, the entries before the check of the edit right are those
// that leave the scheme unchanged.
void linkMenu(ItemList& menu, const ContextMenuFacts& f) {
    const model::SectionLink& link = *f.link;
    propertiesItem(menu);
    if (f.opcConnected) {
        menu.add(mc::opcTags, "Параметры OPC");
        menu.add(mc::remoteControl, "Дистанционное управление");
    }
    menu.add(13010, "Результат расчета");
    menu.separator();
    menu.add(mc::fragment, "Фрагмент сети");
    if (!f.canEdit)
        return;
    const model::ElementTableEntry* entry = model::elementTableEntry(link.elementIndex);
    const QString kind = utf8(entry ? entry->shortLabel : "Участок");
    // True when supply and return are two different rows: rows 7 and 8 can be merged, while 7 and
    // 7 are one row already and 7 and -1 have nothing to merge with.
    const bool twoRows = link.supplyRow >= 0 && link.returnRow >= 0 && link.supplyRow != link.returnRow;
    menu.separator();
    menu.add(mc::changeType, "Изменить тип объекта");
    menu.add(mc::deleteAtPoint, QStringLiteral("Удалить %1").arg(kind));
    menu.add(mc::moveObject, "Передвинуть линию");
    if (twoRows)
        menu.add(mc::mergeLine, "Объединить линию");
    menu.add(mc::createNode, "Создать узел");
    // A length can be taken from the drawing only if it is to scale, and the entry is left out
    // inside an inner scheme.
    if (f.detailed && !f.innerSchemeShown)
        menu.add(mc::setLength, "Установить длину");
    menu.add(14052, link.labelShown ? "Не показывать надпись по объекту" : "Показывать надпись по объекту");
    if (twoRows)
        menu.add(mc::mergeSupplyReturn, "Объединить подачу и обратку");
    menu.separator();
    // The text names the action and not the present state, so a closed line reads as "open". The
    // same id serves both directions.
    menu.add(14094, (f.linkClosed ? QStringLiteral("Открыть %1") : QStringLiteral("Закрыть %1")).arg(kind));
}

// The card needs no knowledge of the layer and is offered even without one. The remaining entries
// depend on the layer's kind and labels, so they end here if the layer is unknown.
void mapObjectMenu(ItemList& menu, const ContextMenuFacts& f) {
    propertiesItem(menu, command::mapObjectCard);
    if (!f.mapLayer)
        return;
    const MapLayerInfo& layer = *f.mapLayer;
    menu.add(mc::deleteMapObject, "Удалить объект");
    if (isActLayer(layer.name))
        menu.add(mc::copyAct, "Копировать Акт");
    menu.add(mc::moveMapObject, "Передвинуть объект");
    // An oriented point can be turned but gets no label or area entries, so its menu is finished
    // at this return.
    if (layer.kind == maplayerkind::orientedPoint) {
        menu.add(mc::turnMapObject, "Развернуть объект");
        return;
    }
    // An area's label can be moved even while the labels of its layer are hidden; for other kinds
    // the labels must be shown.
    if (layer.labelsShown || layer.kind == maplayerkind::area)
        menu.add(mc::moveMapLabel, "Передвинуть надпись");
    // The switch depends on the layer having a label code, not on labels being visible, since it
    // is also the way to bring hidden ones back. Its check mark gives the current state.
    if (layer.hasLabelCode)
        menu.add(mc::mapLabelSwitch, "Надпись", layer.labelsShown);
    if (layer.kind == maplayerkind::area) {
        menu.add(mc::technicalCondition, "Создать Техническое условие");
        menu.add(mc::highlightObject, "Выделить объект");
    }
}

// The menu for a click that hit nothing. Viewers get the scale, the search and the protocol; the
// editing entries come in two blocks, one before the search and one after it.
void emptyMenu(ItemList& menu, const ContextMenuFacts& f) {
    if (f.highlightShown) {
        menu.add(mc::dropHighlight, "Снять выделение");
        menu.separator();
    }
    menu.add(12794, "Масштабировать");
    menu.separator();
    if (f.canEdit) {
        menu.add(mc::systemProperties, "Характеристики системы");
        menu.separator();
        menu.add(12771, "Установить узел");
        menu.add(12772, "Линейный объект");
        menu.add(12775, "Разъединенить линии");
        menu.add(12781, "Изменить тип объекта");
        menu.add(12878, "Удалить объект");
        menu.add(12773, "Перенести объект");
        menu.separator();
        menu.add(14053, "Показать скрытые надписи");
        menu.add(14054, "Не показывать скрытые надписи");
        menu.separator();
    }
    menu.add(mc::findNode, "Найти узел");
    menu.add(mc::protocol, "Протокол");
    if (!f.canEdit)
        return;
    menu.separator();
    menu.add(12785, "Узел с заданным напором");
    // One command leads both ways, and the text names the scheme it will go to.
    menu.add(mc::innerSchemeTool, f.innerSchemeShown ? "Внешняя схема" : "Внутренняя схема");
    menu.separator();
    menu.add(12784, "Установка конвертированных узлов");
    // Reached only with the edit right, because of the return above, so a closed polygon alone
    // does not bring the entry up.
    if (f.closedPolygon) {
        menu.separator();
        menu.add(mc::moveIntoInnerScheme, "Перенести во внутреннюю схему");
    }
}

// Adds the entry that suits the registry tool in use, if the node can be picked for it. Another
// tool, or a node that does not qualify, adds no pick entry.
void registryPickItems(ItemList& menu, const ContextMenuFacts& f) {
    const model::ElementRecord& node = *f.node;
    switch (f.tool) {
    case 12810:
        // definingCount is the number of nodes set so far, so the text shows the next one: with 2
        // set it offers node 3. Mode 1 needs a trunk line name; mode 2 needs a section name and
        // also a node that has a name.
        if (f.pickMode == 1 && !f.trunkLineName.isEmpty()) {
            menu.separator();
            menu.add(mc::registryDefiningNode, QStringLiteral("Установить %1 узел ПС в Магистрали \"%2\"")
                                                   .arg(f.definingCount + 1)
                                                   .arg(f.trunkLineName));
        } else if (f.pickMode == 2 && !f.trunkSectionName.isEmpty() && !node.name.empty()) {
            menu.separator();
            menu.add(mc::registryDefiningNode, QStringLiteral("Установить %1 узел ПС в Участке МС \"%2\"")
                                                   .arg(f.definingCount + 1)
                                                   .arg(f.trunkSectionName));
        }
        break;
    case 12807:
        // Here the condition on the node is the reverse of the section mode above: the entry is
        // for a node that has no name yet.
        if (!f.trunkLineName.isEmpty() && node.name.empty()) {
            menu.separator();
            menu.add(mc::registrySetNode, "Установить узел ПС");
        }
        break;
    case 15615:
        menu.separator();
        if (!node.name.empty())
            menu.add(mc::registryConnectionNode,
                     QStringLiteral("Установить узел присоединения Распредсети \"%1\"").arg(f.networkName));
        break;
    case 15631:
        menu.separator();
        menu.add(mc::registryLastNode,
                 QStringLiteral("Установить последний узел Распредсети \"%1\"").arg(f.networkName));
        break;
    case 12809:
        menu.separator();
        // Start and end are set by the same command, and pipelineStartHeld decides which of the
        // two the text announces.
        menu.add(mc::registryPipelineEnd,
                 f.pipelineStartHeld ? "Установить конечный узел" : "Установить начальный узел");
        break;
    default:
        break;
    }
}

void registryNodeMenu(ItemList& menu, const ContextMenuFacts& f) {
    const model::ElementRecord& node = *f.node;
    // A negative geoKind leaves out the properties, the removal and the change of type, while the
    // picking and navigation entries below do not depend on it.
    if (node.geoKind >= 0) {
        menu.add(mc::registryProperties, "Свойства объектов");
        menu.add(mc::registryRemoveNode, "Удалить узел из ТС");
        menu.add(mc::registryChangeType, "Изменить тип объекта из ТС");
    }
    registryPickItems(menu, f);
    menu.separator();
    if (f.distributionGraph) {
        if (!f.connectionNodeText.isEmpty())
            menu.add(mc::registryGoToConnection,
                     QStringLiteral("Перейти к узлу присоединения %1").arg(f.connectionNodeText));
        // The id depends on whether the second bar is shown, though the text is the same for both.
        menu.add(f.secondBarShown ? mc::registrySelectNetwork2 : mc::registrySelectNetwork,
                 "Выделить распредсеть");
    } else {
        menu.add(mc::registrySelectTrunk, "Выделить магистраль");
        menu.add(mc::registrySelectTrunkSection, "Выделить участок МС");
    }
    if (f.networkInfo || node.fixedHeadRow >= 0)
        menu.add(mc::registryGoToConnection, "Информация по распредсети");
    // Neighbours get consecutive ids, so the chosen id less registryFirstNeighbour is the index in
    // f.neighbours. The list must therefore stay in the same order until the choice is handled.
    int id = mc::registryFirstNeighbour;
    for (const model::ElementRecord* other : f.neighbours)
        menu.add(id++, QStringLiteral("Перейти к %1-%2").arg(utf8(other->key.kod), utf8(other->key.uzel)));
}

} // namespace

// The order of the checks is the order of precedence when several things lie under the cursor. An
// own oriented symbol wins even over a node, while other own objects give way to nodes, lines and
// additional schemes. Registry mode has its own menus for nodes and lines and none for an empty
// spot; the remaining kinds are the same in both modes.
ContextMenuKind contextMenuKind(const ContextMenuFacts& f) {
    const bool registry = f.menuMode == kMenuModeRegistry;
    if (f.ownObject && f.ownObject->layerKind == maplayerkind::orientedPoint)
        return ContextMenuKind::OwnOriented;
    if (f.node)
        return registry ? ContextMenuKind::RegistryNode : ContextMenuKind::Node;
    if (f.link)
        return registry ? ContextMenuKind::RegistryLink : ContextMenuKind::Link;
    if (f.additionalHit)
        return ContextMenuKind::Additional;
    if (f.ownObject)
        return ContextMenuKind::OwnObject;
    if (f.mapObject)
        return ContextMenuKind::MapObject;
    return registry ? ContextMenuKind::None : ContextMenuKind::Empty;
}

// The builders for nodes and lines read f.node and f.link without a check, so the kind must be the
// one contextMenuKind gave for these facts. The None kind yields an empty list.
std::vector<ContextMenuItem> contextMenuItems(const ContextMenuFacts& f, ContextMenuKind kind) {
    ItemList menu;
    switch (kind) {
    case ContextMenuKind::None:
        break;
    case ContextMenuKind::OwnOriented:
        propertiesItem(menu);
        menu.add(mc::turnOwnObject, "Развернуть");
        menu.add(mc::deleteAtPoint, "Удалить");
        break;
    case ContextMenuKind::Node:
        nodeMenu(menu, f);
        break;
    case ContextMenuKind::Link:
        linkMenu(menu, f);
        break;
    case ContextMenuKind::Additional:
        propertiesItem(menu);
        if (!f.additionalTitle.isEmpty())
            menu.add(mc::makeActive, QStringLiteral("Сделать активной %1").arg(f.additionalTitle));
        break;
    case ContextMenuKind::OwnObject:
        propertiesItem(menu);
        if (f.canEdit) {
            menu.add(mc::deleteAtPoint, "Удалить");
            menu.add(mc::snapToMap, "Передвинуть");
        }
        break;
    case ContextMenuKind::MapObject:
        mapObjectMenu(menu, f);
        break;
    case ContextMenuKind::Empty:
        emptyMenu(menu, f);
        break;
    case ContextMenuKind::RegistryNode:
        registryNodeMenu(menu, f);
        break;
    case ContextMenuKind::RegistryLink:
        menu.add(mc::registrySupplyPipeline, "Подающий трубопровод");
        menu.add(mc::registryReturnPipeline, "Обратный трубопровод");
        if (f.pipelineExists)
            menu.add(mc::registryDeletePipeline, "Удалить трубопровод");
        break;
    }
    return menu.take();
}

std::vector<const model::ElementRecord*> neighbourNodes(const model::ElementRecord& node, std::size_t limit) {
    // The map sorts the neighbours by key, which gives a steady order, and merges repeats: two
    // parallel lines to the same node make one entry. Lines that lead back to the node itself or
    // have no node at the other end are passed over.
    std::map<model::NodeKey, const model::ElementRecord*, model::NodeKeyLess> ordered;
    for (model::LinkRef ref : model::linksOf(&node))
        if (const model::ElementRecord* other = ref.other(); other && other != &node)
            ordered.emplace(other->key, other);
    std::vector<const model::ElementRecord*> out;
    for (const auto& [key, other] : ordered) {
        // The limit cuts after sorting, so the smallest keys remain: of A, B and C with a limit of
        // 2, A and B are returned. A limit of 0 gives an empty list.
        if (out.size() >= limit)
            break;
        out.push_back(other);
    }
    return out;
}

// Turns a symbol half round by mirroring its second point through the first. With p0 (10, 5) and
// p1 (13, 9) the new second point is (7, 1), at the same distance on the opposite side. Further
// points are dropped, the rest of the shape is copied, and a shape with fewer than two points has
// no direction to turn.
std::optional<dbaccess::MapShape> turnedSymbol(const dbaccess::MapShape& shape) {
    if (shape.points.size() < 2)
        return std::nullopt;
    const dbaccess::MapPoint p0 = shape.points[0];
    const dbaccess::MapPoint p1 = shape.points[1];
    dbaccess::MapShape turned = shape;
    turned.points = {p0, {p0.x + (p0.x - p1.x), p0.y + (p0.y - p1.y), p0.z}};
    return turned;
}

// Makes a two-point symbol that starts at the point of the polyline nearest to p and runs parallel
// to a-b for the given length. For a (0, 0), b (3, 4) and length 10, l is 5 and the second point
// lies at the foot plus (6, 8).
std::optional<dbaccess::MapShape> alignedSymbol(const dbaccess::MapPoint& p,
                                                const dbaccess::MapShape& polyline,
                                                const dbaccess::MapPoint& a, const dbaccess::MapPoint& b,
                                                double length) {
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    // Written as a negated comparison so that a NaN distance is refused along with a zero one;
    // either would spoil the division by l below.
    if (!(l > 0.0))
        return std::nullopt;
    dbaccess::MapPoint s1, s2;
    // Only the foot is used from this call. The direction comes from a and b, not from the segment
    // ends it fills in.
    const dbaccess::MapPoint foot = polyline.FindNearestSegment(p.x, p.y, s1, s2);
    dbaccess::MapShape out;
    out.points = {foot, {foot.x + (b.x - a.x) * length / l, foot.y + (b.y - a.y) * length / l, 0.0}};
    return out;
}

// Returns two opposite corners of a box turned by angle degrees about its centre. For w 10, h 4
// and angle 0 the half diagonal is (5, -2), which gives corners at (-5, 2) and (5, -2) from the
// centre; at 90 degrees it becomes (2, 5). labelFromCorners undoes this and expects the corners in
// the same order.
std::pair<dbaccess::MapPoint, dbaccess::MapPoint> labelBoxCorners(const dbaccess::MapPoint& centre, double w,
                                                                  double h, double angle) {
    const double a = angle * 0.017453292519943295;
    const double dx = w / 2 * std::cos(a) + h / 2 * std::sin(a);
    const double dy = w / 2 * std::sin(a) - h / 2 * std::cos(a);
    return {{centre.x - dx, centre.y - dy, 0.0}, {centre.x + dx, centre.y + dy, 0.0}};
}

dbaccess::MapPoint labelAnchor(const dbaccess::MapShape& shape, int layerKind, double h) {
    // On a point layer the label hangs from a spot h lower in y than the point, so it does not
    // cover the symbol. Other kinds, and a point shape without points, use the shape's own label
    // point.
    if (layerKind == maplayerkind::point && !shape.points.empty())
        return {shape.points.front().x, shape.points.front().y - h, 0.0};
    const dbaccess::MapPoint p = shape.GetLabelPoint();
    return {p.x, p.y, 0.0};
}

// Turns two dragged corners back into a stored label: the offset of their midpoint from the
// anchor, the angle and the size. For corners (-5, 2) and (5, -2) with w 10 and h 4, the diagonal
// runs at about -21.8 degrees, the box's slope adds 21.8, and the angle is 0. The sum is not
// brought back into a fixed range, so it can exceed 180.
MapObjectLabel labelFromCorners(const dbaccess::MapPoint& c1, const dbaccess::MapPoint& c2,
                                const dbaccess::MapPoint& anchor, double size, double w, double h) {
    MapObjectLabel label;
    label.dx = (c1.x + c2.x) / 2 - anchor.x;
    label.dy = (c1.y + c2.y) / 2 - anchor.y;
    // The diagonal runs at the label's angle less the box's own slope atan(h / w).
    const double diagonal = std::hypot(w, h);
    label.angle = (std::atan2(c2.y - c1.y, c2.x - c1.x) + std::atan2(h, w)) * 57.29577951308232;
    // The size grows with the diagonal: a box of 3 by 4 has diagonal 5, so corners 10 apart double
    // a size of 12 to 24. An empty box would divide by zero and keeps its size instead.
    label.size = diagonal > 0 ? std::hypot(c2.x - c1.x, c2.y - c1.y) * size / diagonal : size;
    return label;
}

// The list is built on the first call and shared afterwards, so the returned reference stays valid
// while the program runs. Doubled underscores are part of some names, and a comparison with a
// layer's name has to match them exactly.
const std::vector<std::string>& alignedLayers() {
    static const std::vector<std::string> layers{
        "Источник_тепла_контур",
        "Каналы",
        "Камера_опуска_или_подъема",
        "Участок_тепловой_сети",
        "Тепловые_камеры__павильоны",
        "Насосные_станции",
        "Источники_теплоснабжения",
        "Организации_абоненты",
        "ЦТРП",
        "Элеваторные_узлы",
        "Камера_опуска_или_подъема",
        "Колодцы",
        "Углы_поворота_теплотрассы",
        "Переходы_диаметра",
        "Вертикальный_подъем__опуск_трубопровода",
        "Вводы_в_здание",
        "Узел_канала",
        "Перемычки",
        "Дренажный_трубопровод",
        "Трубопроводы",
        "Перехлесты_сетей",
        "Компенсаторы_на_трубах",
        "Границы_вертикальных_компенсаторов",
        "Неподвижные_опоры",
        "Спускная_арматура",
        "Прибор_контроля",
        "Прибор_учета",
        "Байпасы_на_трубах_теплоснабжения",
        "Запорная_арматура",
        "Узлы_теплотрассы",
    };
    return layers;
}

} // namespace pelta::app
