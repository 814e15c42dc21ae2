#pragma once
// A small PS database copied from the built "PS.mdb" (made from ps.schema)
// with a registry of three trunk lines, four trunk sections, two heads and two
// distribution networks, and a scheme graph they are defined on:
//
//   УТ-1 — УТ-2 — УТ-3 — УТ-4 — УТ-5        (kod "1")
//                   |
//                  П-6 — П-7
//   А — Б   (kod "M1", the code of trunk line 2), В undrawn
//
// Lines: 1 "3/1 Южная" over УТ-1, УТ-3, a missing node, УТ-5; 2 "12 Северная"
// without defining nodes (name M1); 3 "5 Магистраль АА" and 4 "5 Магистраль
// БА" (equal sort keys) whose first node is missing. Sections (head 1):
// 10 over УТ-3, УТ-5 with an empty "Описание участка МС"; 11 with no complete
// pair (shown by line 1); 12 with one node (П-6); 13 of line 2.

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "model/networkgraph.h"
#include "platform/dao/database.h"

namespace pelta::operation::testing {

// A node of either pipe (blank kind) at (x, y) with a name and a node kind (-1 none).
model::ElementRecord* addNode(model::CNetworkGraph& graph, const std::string& kod, const std::string& uzel,
                              double x, double y, const std::string& name = {}, int kind = -1);

class RegistryFixture {
public:
    RegistryFixture();
    const std::string& psPath() const { return psPath_; }
    // A fresh connection to the fixture's PS database.
    std::unique_ptr<dao::Database> open() const;
    void execute(const std::string& sql, const dao::Params& params = {}) const;
    long count(const std::string& sql, const dao::Params& params = {}) const;

    model::ElementRecord* node(const std::string& kod, const std::string& uzel) {
        return graph.FindNodeByKeyText(kod, uzel);
    }
    model::ElementRecord* node(const std::string& uzel) { return node("1", uzel); }
    // The uzel of the selected nodes and "a-b" of the selected links, in key order.
    std::string selection() const;

    model::CNetworkGraph graph;

private:
    QTemporaryDir folder_;
    std::string psPath_;
};

} // namespace pelta::operation::testing
