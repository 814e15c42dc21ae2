#pragma once
// The map editor of a scheme view over the digital maps: the scheme's own
// geobase (kept in the scheme database) answers the own-object questions, the
// application's map of geobase files every other one. Both are looked up at
// each call, so a map loaded, reloaded or closed later is the one used.

#include <functional>
#include <optional>
#include <string>

#include "app/gui/schemeview/peltaviewcontextmenu.h"

namespace pelta::gismap {
class CDigitalMap;
}

namespace pelta::app {

class DigitalMapEditor : public SchemeMapEditor {
public:
    struct Sources {
        std::function<gismap::CDigitalMap*()> own; // the scheme's geobase; may give null
        std::function<gismap::CDigitalMap*()> map; // the geobase files; may give null
    };
    explicit DigitalMapEditor(Sources sources);

    std::optional<MapObjectRef> ownObjectAt(double x, double y, double tolerance, int kind) override;
    std::optional<MapObjectRef> objectAt(double x, double y, double tolerance, int kind) override;
    std::optional<MapLayerInfo> layer(const std::string& name) override;
    std::optional<MapLayerInfo> currentLayer() override;
    std::optional<dbaccess::MapShape> readShape(const MapObjectRef& object) override;
    bool writeShapes(const std::string& layer, bool own,
                     const std::vector<std::pair<std::int32_t, dbaccess::MapShape>>& shapes) override;
    bool deleteObject(const MapObjectRef& object) override;
    std::int32_t addObject(const std::string& layer, const dbaccess::MapShape& shape) override;
    bool copyRecord(const std::string& layer, std::int32_t source, std::int32_t target) override;
    bool setLabelsShown(const std::string& layer, bool on) override;
    std::vector<std::int32_t> objectIds(const std::string& layer) override;
    std::optional<dbaccess::MapPoint> pointOnObjectAt(double x, double y, double tolerance) override;
    std::optional<MapObjectLabel> objectLabel(const MapObjectRef& object) override;
    bool setObjectLabel(const MapObjectRef& object, const MapObjectLabel& label) override;
    bool mapLoaded() override { return map() != nullptr; }
    std::string databasePathOf(const MapObjectRef& object) override;
    std::optional<MapObjectRef> areaOrLineAt(double x, double y, double tolerance) override;
    std::int32_t addBuilding(const std::string& layer, const dbaccess::MapShape& outline,
                             std::string& why) override;
    std::vector<dbaccess::MapPoint> routeAlongMap(const dbaccess::MapPoint& from,
                                                  const dbaccess::MapPoint& to,
                                                  const dbaccess::MapShape& near) override;

    // Why the last write failed; empty after a success.
    const std::string& lastError() const { return lastError_; }

private:
    gismap::CDigitalMap* own() const;
    gismap::CDigitalMap* map() const;
    gismap::CDigitalMap* mapOf(bool own) const { return own ? this->own() : map(); }
    std::optional<MapObjectRef> found(gismap::CDigitalMap* map, double x, double y, double tolerance,
                                      int kind, bool own);
    bool fail(const std::string& why);

    Sources sources_;
    std::string currentLayer_; // of the digital-map object found last
    std::string lastError_;
};

} // namespace pelta::app
