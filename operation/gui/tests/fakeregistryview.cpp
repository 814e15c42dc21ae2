#include "fakeregistryview.h"

#include "model/elementrecord.h"

namespace pelta::operation::testing {

void FakeRegistryView::showNode(model::ElementRecord& node) {
    calls.push_back("showNode " + node.key.uzel);
}

void FakeRegistryView::showElementWindow(model::ElementRecord& node) {
    calls.push_back("window " + node.key.uzel);
}

void FakeRegistryView::openTableForNode(model::ElementRecord& node) {
    calls.push_back("table " + node.key.uzel);
}

void FakeRegistryView::setRegistryTarget(int key, const std::string& description, RegistryTarget target) {
    calls.push_back("target " + std::to_string(key) + " " + description + " " +
                    std::to_string(static_cast<int>(target)));
}

bool FakeRegistryView::beginPickDefiningNodes() {
    calls.push_back("pick");
    return pickTool;
}

} // namespace pelta::operation::testing
