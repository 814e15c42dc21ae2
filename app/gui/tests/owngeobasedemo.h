#pragma once
// The demo scheme in pelta with a geobase of its own in the scheme database:
// an area layer "Здания", a line layer "Трасса" and an oriented-symbol layer
// "Колодцы", all empty; the view at scale 10 without a grid.

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "guifixture.h"

namespace pelta::app::testing {

// The rows of a layer table as the points of their COORD text ("x y " pairs,
// y up), read straight from the file.
std::vector<std::vector<std::pair<long, long>>> storedShapes(const std::string& path,
                                                             const std::string& table);

struct OwnGeobaseDemo {
    GuiFixture fixture;
    std::filesystem::path scheme = fixture.demoWithoutItsMap();
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;

    OwnGeobaseDemo();
    // "Создать дополнительный объект..." with `layer` chosen in its list
    // (`look` sees the list first); true when the list offered it under its caption.
    bool chooseLayer(const QString& layer, std::function<void(QDialog&)> look = {});
    void mouse(QEvent::Type type, view::Pixel at);
    void click(view::Pixel at);
    // A double click as the system delivers it: press, release, double click, release.
    void doubleClick(view::Pixel at);
    // The stored point of a pixel: x = (px + origin x) × scale, y likewise and stored upward.
    std::pair<long, long> stored(view::Pixel at) const;
};

} // namespace pelta::app::testing
