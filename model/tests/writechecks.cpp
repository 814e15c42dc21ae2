/*
 * Turns the network graph into text, a line per node followed by its links, so that editing tests
 * can compare the graph before and after a write as strings.
 */
#include "model/tests/writechecks.h"

#include <sstream>

#include "model/sectionlink.h"

namespace pelta::model::testing {

std::string graphDump(const CNetworkGraph& graph) {
    std::ostringstream out;
    for (const auto& [key, node] : graph.nodes()) {
        out << describeNodeKey(key) << " class " << node.nodeClass << " at " << node.position.x << ','
            << node.position.y << " inner " << int(node.hasInnerScheme) << " actual "
            << int(node.hasActualLoads) << " rows " << node.supplyRow << '/' << node.returnRow << '\n';
        // A link belongs to both its nodes; printing it only from end 0 lists it once.
        for (LinkRef ref : linksOf(&node))
            if (ref.end == 0)
                out << "  -> " << describeNodeKey(ref.other()->key) << " element " << ref.link->elementIndex
                    << " rows " << ref.link->supplyRow << '/' << ref.link->returnRow << " points "
                    << ref.link->shape.points.size() << '\n';
    }
    return out.str();
}

} // namespace pelta::model::testing
