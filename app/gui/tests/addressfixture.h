#pragma once
// A plain map with the building layer "Здания": five buildings in two areas
// on three streets, and a sixth ("Глухая" 9) added after loading, and a view that records what the address
// search asks and paints the layer's buildings, the marked ones red.

#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "app/gui/map/addresspage.h"
#include "gis/map/digitalmap.h"

namespace pelta::app::testing {

// Writes "<folder>/city.mdb" and its "city.ki2"; returns the map database path.
std::string writeBuildingMap(const std::filesystem::path& folder);
// Adds the building of "Глухая" 9 (after the map was loaded, so not in its index).
void addLateBuilding(const std::string& path);

class RecordingAddressView : public QWidget, public AddressView {
public:
    explicit RecordingAddressView(gismap::CDigitalMap& map, QWidget* parent = nullptr);
    void showWorldRect(double x1, double y1, double x2, double y2) override;
    void ensurePointVisible(double x, double y) override;
    void repaintMarks() override;

    struct Rect {
        double x1, y1, x2, y2;
    };
    std::vector<Rect> rects;
    std::vector<std::pair<double, double>> centred;
    int repaints = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    gismap::CDigitalMap& map_;
};

// The ids of the marked objects of the layer "Здания".
std::vector<int> markedIds(gismap::CDigitalMap& map);

} // namespace pelta::app::testing
