#pragma once
// Selection of the connected fragment of a node or link: everything water can
// reach from it through open elements, on the pipe of the start. A temporary
// network is built from the element tables of the scheme database (closed
// elements are left out, a consumer joins no supply to its return, the
// equipment inside consumers is ignored, the inner schemes of other nodes
// take part through their connection nodes); every node of the view's graph
// whose key, or whose owner's key, was reached is selected, with the links
// between selected nodes. The previous selection is not cleared.

#include <string_view>

#include "model/elementrecord.h"

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::model {

class CNetworkGraph;

// The table of a kind number 0..109; empty text for any other number.
std::string_view tableNameOfKind(int kind);

// Selects, on `graph`, the fragment of `start` (a node) or, when `link` is
// given, of the link from the end whose list `link` comes from. A table that
// does not open adds nothing; a start the network lacks selects nothing.
// Returns 0.
int selectConnectedFragment(dbaccess::CDbFile& cursor, CNetworkGraph& graph, const ElementRecord* start,
                            LinkRef link);

} // namespace pelta::model
