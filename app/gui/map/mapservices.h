#pragma once
// The scheme view's map services over the digital maps: the view's own map
// (the geobase of its scheme database, may be absent) answers the hit tests
// and the building layer; both maps draw their passes.

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "gis/gui/layerstyledialog.h"

namespace pelta::app {

class RasterSymbolFont;

class DigitalMapServices : public SchemeMapServices {
public:
    struct Sources {
        gismap::CDigitalMap* own = nullptr;                        // the view's geobase; null: none
        std::function<gismap::CDigitalMap*()> application;         // the geobase files; may give null
        std::function<const RasterSymbolFont*()> symbols;          // "flibrt.ras"; may give null
        std::function<void(int pane, const QString& text)> status; // the main window's status bar
        // The symbol library: 100 + n picks symbol n; empty: none to choose from.
        std::function<int(QWidget* parent)> chooseSymbol;
    };
    explicit DigitalMapServices(Sources sources);

    std::optional<std::string> layerAt(double x, double y, double tolerance, int kind) override;
    // Stops a drawing under way; the next paint draws afresh.
    void markForRefresh() override;
    std::string buildingLayer() override;
    void drawPass(QPainter& painter, const MapDrawTransform& transform, int pass) override;
    bool editLayerStyle(QWidget* parent, const std::string& layer) override;
    bool createMapLayer(QWidget* parent, const std::string& sibling) override;
    bool deleteMapLayer(QWidget* parent, const std::string& databasePath, const std::string& table) override;
    bool pickObjectsAt(QWidget* view, double x, double y, double tolerance, const PickedObjectAction& act,
                       const PickedLabelSwitch& labels) override;
    gismap::CDigitalMap* addressMap() override { return shownMap(); }

    // The map and its mode a pass draws; null when the pass draws nothing.
    gismap::CDigitalMap* mapOfPass(int pass, int& mode) const;
    // The map the explorer and the picker work on: the loaded geobase files,
    // else the view's own geobase; null when neither is loaded.
    gismap::CDigitalMap* shownMap() const;
    // The style dialog's helpers: the symbol preview and the library.
    gisgui::StyleChoosers styleChoosers() const;

private:
    Sources sources_;
    std::vector<std::string> shownWarnings_; // the drawing's layer lines shown last
};

// The view of a drawing from a pass's transform and the painter's device.
gismap::MapDrawView mapDrawView(const QPainter& painter, const MapDrawTransform& transform);

} // namespace pelta::app
