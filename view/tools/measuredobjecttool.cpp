// Tool 12797 "Из WinCC": a click on a node opens the window of its measured
// object (its archived values at a moment the user gives).

#include "view/tools/schemetools.h"
#include "view/tools/toolids.h"

namespace pelta::view {

namespace {

class MeasuredObjectTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        model::ElementRecord* node = tools.hitInShown() ? tools.hit().node : nullptr;
        // Without a node there is nothing to show.
        if (!node)
            return true;
        return tools.host().showMeasuredObject(*node);
    }
};

} // namespace

void registerMeasuredObjectTool(SchemeTools& tools) {
    tools.registerTool(tool::measuredObject, std::make_unique<MeasuredObjectTool>());
}

} // namespace pelta::view
