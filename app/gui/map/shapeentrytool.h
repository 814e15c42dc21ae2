#pragma once
// A tool that adds a map object drawn with the mouse: a point layer takes the
// clicked point, a line or area layer takes clicks until a double click, an
// oriented symbol takes two clicks.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/mapshape.h"
#include "view/tools/schemetools.h"

namespace pelta::app {

// Where a press of the tool puts its object: the layer, its geometry kind and
// the write (true when the object was added).
struct ShapeEntryTarget {
    std::string layer;
    int kind = 0;
    std::function<bool(view::SchemeTools&, const dbaccess::MapShape&)> add;
};

class ShapeEntryTool : public view::Tool {
public:
    // `resolve` runs at each press that starts an object; nullopt when the
    // press was handled another way or refused (the reason told).
    using Resolver = std::function<std::optional<ShapeEntryTarget>(view::SchemeTools&)>;
    explicit ShapeEntryTool(Resolver resolve) : resolve_(std::move(resolve)) {}

    bool press(view::SchemeTools& tools, const dbaccess::MapPoint&) override;
    bool entryClick(view::SchemeTools& tools, const dbaccess::MapPoint& snapped) override;
    bool finishEntry(view::SchemeTools& tools, const dbaccess::MapPoint&) override { return finish(tools); }

private:
    // The entry ends: its points without the repeats at its end become the object.
    bool finish(view::SchemeTools& tools);
    bool add(view::SchemeTools& tools, const std::vector<dbaccess::MapPoint>& points);

    Resolver resolve_;
    ShapeEntryTarget target_;
};

} // namespace pelta::app
