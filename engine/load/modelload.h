#pragma once
// The model load of a run: the tables of one scheme database become the
// nodes and branches of the run's network, in a fixed order of tables (the
// order in which nodes and branches are made numbers the unknowns of every
// solve). Consumers, heat sources, pump stations and the sub-networks of
// heat-substation schemes first, then the node readers, the make-up nodes and
// draw-off devices, the fourteen two-node element tables, the source
// temperatures and the fixed-head nodes with their virtual pumps.
//
// Every table is read in one forward pass through an engine recordset; a
// table the database lacks is skipped without a message; a bad row is
// reported and dropped, and the load goes on. Nothing is written to the
// scheme database.

#include "engine/calc/characteristics/devicecharacteristics.h"
#include "engine/load/loadservices.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

struct SchemeResultRows;
class RunContext;

// What a load read and made besides the network.
struct ModelLoadResult {
    std::map<std::string, int> rowsRead; // by table name, tables that opened only
    int droppedElements = 0;             // links refused and characteristics without data
    int fixedHeadNodes = 0;              // fixed heads given
    int virtualPumps = 0;
    // The end keys of every element left out that was not switched off: what
    // lies behind one lost its supply through it.
    std::vector<std::pair<std::string, std::string>> droppedLinks;
    // Nodes of rows that cannot be taken (a negative length, a duplicate
    // key): their fragment is not computed.
    std::vector<std::string> refusedNodeKeys;
    bool stoppedOnFatalError = false; // the reference objects or consumers raised it
    // Heat sources: kod_ist to supply-node key, and back.
    std::map<std::string, std::string> sourceSupplyNodes;
    std::map<std::string, std::string> sourceCodes;
    // What the heat-exchanger characteristics hand on.
    DeviceCharacteristicResults deviceResults;
    // The rows of the element and consumer tables with the columns the
    // result writers read, when the services keep them, and the tables whose
    // rows they hold whole.
    std::shared_ptr<SchemeResultRows> resultRows;
    std::vector<std::string> resultTablesKept;
};

// Loads the scheme into run.registry.network (created by the caller, empty),
// with the run's options (-Tn, -dross, -a, -leto, -mn, -GWS, -GWS2).
ModelLoadResult loadNetworkModel(RunContext& run, dao::Database& scheme, ModelLoadServices& services);

// 0 for a null node; 1 when one of its branches has element code 7 and the
// node is its first end, or code 8 and the node is its second end; 2 when
// its own uzel is "500101" or its element code is 85; else 0.
int structureNodeRole(const CHeatNetwork& graph, const NetNode* node);

} // namespace pelta::engine
