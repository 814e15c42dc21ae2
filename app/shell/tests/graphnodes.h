#pragma once
// A node placed in a hand-built graph, for the tests of the searches and the highlighting.

#include <string>
#include <string_view>

#include "model/networkgraph.h"

namespace pelta::app::testing {

inline model::ElementRecord* addNode(model::CNetworkGraph& graph, const std::string& kod,
                                     const std::string& uzel, const char* pr, double x = 10, double y = 10) {
    model::ElementRecord record(model::makeNodeKey(kod, uzel, std::string_view(pr)));
    record.position = {x, y, 0};
    return graph.InsertNode(record);
}

} // namespace pelta::app::testing
