#pragma once
// A hand-built network with its pipe table and result tables:
//
//   A ==L1== B --L2-- C ==L3== D ==L4== E   F --L5-- G
//
// L1 two pipes d200 t6, 100 m, one common row; results 11 and 12.
// L2 supply only d100 t4, 50 m; result 21.
// L3 separate rows: supply d80 t4 30 m (closed), return d100 t4 30 m; results 31, 32.
// L4 common row d1000 1 m (the placeholder size); results 41, 42.
// L5 d50 with no length; no results.
// Consumers in PT_OUT at B (closed), C (open) and D (a12 + a13 negative).

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"

namespace pelta::reports::testing {

class ReportNetwork {
public:
    ReportNetwork();
    void execute(const std::string& sql);
    // Selects the nodes and the link between each two given nodes in order.
    void select(std::initializer_list<model::ElementRecord*> nodes);

    QTemporaryDir folder;
    std::string schemePath;
    dbaccess::CDbFile scheme;
    model::CSchemeModel owner;
    model::CNetworkGraph graph{&owner};
    model::ElementRecord *a, *b, *c, *d, *e, *f, *g;
    model::SectionLink *l1, *l2, *l3, *l4, *l5;
};

// A node of `graph` (kod "1") at (x, y).
model::ElementRecord* addNode(model::CNetworkGraph& graph, const std::string& uzel, double x = 0,
                              double y = 0, const std::string& name = {});
// A link with the given sizes; a pipe of diameter 0 is absent.
model::SectionLink* addLink(model::CNetworkGraph& graph, model::ElementRecord* from, model::ElementRecord* to,
                            double supplyDiameter, double returnDiameter, double length, double tol = 4);

} // namespace pelta::reports::testing
