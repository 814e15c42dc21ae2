// The scheme view's geobase tools: a building of the digital map copied into
// the scheme's own geobase, and the card of a map object at a click.

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "dbaccess/mapshape.h"
#include "dbaccess/shapegeometry.h"
#include "view/tools/tooldispatch.h"

namespace pelta::app {

namespace {

constexpr double kHitPixels = 8.0;
constexpr const char* kBuildingLayer = "Здание";

} // namespace

bool CPeltaView::applicationMapLoaded() const {
    SchemeMapEditor* editor = menuState_ ? menuState_->editor : nullptr;
    return editor && editor->mapLoaded();
}

bool CPeltaView::CopyBuildingFromGeobase(const dbaccess::MapPoint& point) {
    const char* refused = "Здание не скопировано: ";
    if (!CanEdit()) {
        tell(std::string(refused) + "нет права изменять схему");
        return false;
    }
    SchemeMapEditor* editor = menuState().editor;
    if (!applicationMapLoaded()) {
        tell(std::string(refused) + "цифровая карта не загружена (\"Файлы геобазы...\")");
        return false;
    }
    // The area the click lies in (not only its outline), else a line near it.
    const std::optional<MapObjectRef> found = editor->areaOrLineAt(point.x, point.y, kHitPixels * scale());
    if (!found) {
        tell(std::string(refused) + "в этой точке нет объекта цифровой карты");
        return false;
    }
    for (const std::string& table : {found->layer, std::string(kBuildingLayer)})
        if (!HasTableRight(table)) {
            tell(std::string(refused) + "нет права на таблицу " + table);
            return false;
        }
    // Only an outline can become a building.
    const std::optional<dbaccess::MapShape> shape =
        found->layerKind == maplayerkind::area ? editor->readShape(*found) : std::nullopt;
    if (!shape || shape->points.size() < 3) {
        tell(std::string(refused) + "объект слоя " + found->layer + " не площадной");
        return false;
    }
    std::vector<dbaccess::MapPoint>& entered = tools_->state().enteredPoints;
    entered = shape->points;
    // The map gives y down; the building is handed over with y up.
    for (dbaccess::MapPoint& p : entered)
        if (!dbaccess::isBreakMarker(p))
            p.y = -p.y;
    dbaccess::MapShape outline;
    outline.kind = dbaccess::MapShape::Area;
    outline.points = entered;
    entered.clear();
    std::string why;
    if (editor->addBuilding(kBuildingLayer, outline, why) < 0) {
        tell(std::string(refused) + why);
        return false;
    }
    markModified();
    map_->markForRefresh();
    Redraw(true);
    return false;
}

bool CPeltaView::OpenGeobaseCard(const dbaccess::MapPoint& point) {
    SchemeMapEditor* editor = menuState().editor;
    if (!applicationMapLoaded()) {
        tell("Цифровая карта не загружена (\"Файлы геобазы...\")");
        return false;
    }
    const std::optional<MapObjectRef> found = editor->areaOrLineAt(point.x, point.y, kHitPixels * scale());
    if (!found) {
        tell("В этой точке нет площадного или линейного объекта цифровой карты");
        return false;
    }
    // Shown highlighted; the card follows the right on the layer's table.
    HighlightMapObject(*found);
    return ShowMapObjectCard(found->layer, found->id);
}

} // namespace pelta::app
