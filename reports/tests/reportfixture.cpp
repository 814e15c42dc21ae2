/*
 * Builds the network and the scheme database that the report tests share. The graph and the tables
 * describe the same pipes and are tied by row numbers: supplyRow and returnRow match nomer in the
 * pipe table, resultRowSupply and resultRowReturn match nomer in UT_OUT. A change to a link here
 * therefore needs the same change in its rows, and the expected sums in the tests follow from
 * both.
 */
#include "reportfixture.h"

#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"

namespace pelta::reports::testing {

// Every node gets kod "1" and a blank pr, so uzel alone tells nodes of one graph apart. The
// pointer returned is the graph's own record, not the local one.
model::ElementRecord* addNode(model::CNetworkGraph& graph, const std::string& uzel, double x, double y,
                              const std::string& name) {
    model::ElementRecord record(model::makeNodeKey("1", uzel, " "));
    record.position = {x, y, 0};
    record.name = name;
    return graph.InsertNode(record);
}

// A diameter of 0 means the link lacks that pipe: its row becomes -1 and its length 0. For example
// 100, 0, 50 gives a supply pipe of length 50 and no return pipe.
model::SectionLink* addLink(model::CNetworkGraph& graph, model::ElementRecord* from, model::ElementRecord* to,
                            double supplyDiameter, double returnDiameter, double length, double tol) {
    // Shared by all calls in the process, so numbers start at 101 and depend on what ran before.
    // Tests that need a certain row number set it afterwards, as the constructor below does.
    static int row = 100;
    model::SectionLink* link = graph.GetOrAddLink(from, to, {}, true);
    link->elementIndex = 0;
    link->supplyRow = supplyDiameter > 0 ? ++row : -1;
    link->returnRow = returnDiameter > 0 ? ++row : -1;
    link->supplyData.diametr_usl = supplyDiameter;
    link->supplyData.dlina = supplyDiameter > 0 ? length : 0;
    link->supplyData.tol = tol;
    link->returnData.diametr_usl = returnDiameter;
    link->returnData.dlina = returnDiameter > 0 ? length : 0;
    link->returnData.tol = tol;
    return link;
}

ReportNetwork::ReportNetwork() {
    owner.graph = &graph;
    schemePath = folder.filePath("схема.mdb").toStdString();
    dao::Database::createDatabase(schemePath, {.overwrite = true});
    // The file must exist before it is opened, and execute() below needs the open database.
    scheme.OpenDatabase(schemePath);

    a = addNode(graph, "A");
    b = addNode(graph, "B");
    c = addNode(graph, "C");
    d = addNode(graph, "D");
    e = addNode(graph, "E");
    f = addNode(graph, "F");
    g = addNode(graph, "G");
    l1 = addLink(graph, a, b, 200, 200, 100, 6);
    // One common row for both pipes, so its length counts twice: 2 × 100.
    l1->supplyRow = l1->returnRow = 1;
    l1->resultRowSupply = 11;
    l1->resultRowReturn = 12;
    l2 = addLink(graph, b, c, 100, 0, 50);
    l2->supplyRow = 2;
    l2->resultRowSupply = 21;
    l3 = addLink(graph, c, d, 80, 100, 30);
    l3->supplyRow = 3;
    l3->returnRow = 4;
    // Marks the supply pipe closed: its 0.7 stays out of the volume while its loss of 0.03 still
    // counts.
    l3->supplyData.stateMark = 1;
    l3->resultRowSupply = 31;
    l3->resultRowReturn = 32;
    l4 = addLink(graph, d, e, 1000, 1000, 1, 0);
    l4->supplyRow = l4->returnRow = 5;
    l4->resultRowSupply = 41;
    l4->resultRowReturn = 42;
    // Has no table row and no length, so it adds nothing to the totals.
    l5 = addLink(graph, f, g, 50, 50, 0);

    execute("CREATE TABLE [Участок теплопровода] (nomer LONG, kod1 TEXT(5), uzel1 TEXT(25), pr1 TEXT(1), "
            "kod2 TEXT(5), uzel2 TEXT(25), pr2 TEXT(1), dlina DOUBLE, diametr_usl DOUBLE, name_typ TEXT(50), "
            "kod_p TEXT(5), uzel_p TEXT(25))");
    // kod_p and uzel_p are left null, which makes these five rows top-level. Rows 1 and 5 have a
    // blank pr1 and stand for two pipes each.
    execute(
        "INSERT INTO [Участок теплопровода] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, dlina, diametr_usl, "
        "name_typ) VALUES (1, '1', 'A', ' ', '1', 'B', ' ', 100, 200, 'Канальная'), "
        "(2, '1', 'B', 'П', '1', 'C', 'П', 50, 100, 'Надземная'), "
        "(3, '1', 'C', 'П', '1', 'D', 'П', 30, 80, 'Канальная'), "
        "(4, '1', 'C', 'О', '1', 'D', 'О', 30, 100, 'Бесканальная'), "
        "(5, '1', 'D', ' ', '1', 'E', ' ', 1, 1000, 'Канальная')");
    // A row of an inner scheme: left out of the plain length, in the diameter lists.
    execute(
        "INSERT INTO [Участок теплопровода] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, dlina, diametr_usl, "
        "name_typ, kod_p, uzel_p) VALUES (6, '1', 'A', ' ', '1', 'B', ' ', 7, 300, 'Подвальная', '1', 'B')");
    execute("CREATE TABLE UT_OUT (nomer LONG, a9 DOUBLE, tpot DOUBLE)");
    execute("INSERT INTO UT_OUT VALUES (11, 3.0, 0.1), (12, 3.0, 0.2), (21, 0.5, 0.05), (31, 0.7, 0.03), "
            "(32, 0.6, 0.04), (41, 0.01, 0), (42, 0.01, 0)");
    execute("CREATE TABLE PT_OUT (kod TEXT(5), uzel TEXT(25), pr TEXT(1), a4 DOUBLE, a5 DOUBLE, a6 DOUBLE, "
            "a12 DOUBLE, a13 DOUBLE, a14 DOUBLE, a15 DOUBLE, Qotz DOUBLE, Qotn DOUBLE, dop12 DOUBLE, dop17 "
            "DOUBLE, dop18 DOUBLE, dop19 DOUBLE, dop20 DOUBLE)");
    // a12 + a13 is 0 for B, 3 for C and -2 for D, one consumer for each case. The a4 values 10, 20
    // and 40 give a different sum for every choice of consumers, so a wrong choice shows.
    execute(
        "INSERT INTO PT_OUT VALUES ('1', 'B', ' ', 10, 1, 2, 0, 0, 0, 4, 1.5, 0.5, 0.25, 0.125, 0, 0, 0), "
        "('1', 'C', ' ', 20, 0, 0, 2, 1, 0.5, 0, 0.5, 0, 0, 0, 0.3, 0.2, 0.1), "
        "('1', 'D', ' ', 40, 0, 0, 1, -3, 0, 0, 0.25, 0, 0, 0, 0, 0, 0)");
}

void ReportNetwork::execute(const std::string& sql) {
    scheme.GetDatabase()->execute(sql);
}

// Marks the nodes and the link between each two neighbours in the list, so those neighbours must
// be joined by a link. Earlier marks stay, and a second call adds to them.
void ReportNetwork::select(std::initializer_list<model::ElementRecord*> nodes) {
    model::ElementRecord* previous = nullptr;
    for (model::ElementRecord* node : nodes) {
        node->selected = 1;
        if (previous)
            model::CNetworkGraph::findLink(previous, node).link->selected = 1;
        previous = node;
    }
}

} // namespace pelta::reports::testing
