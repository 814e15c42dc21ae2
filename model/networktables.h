#pragma once
// The fixed table lists of the network model: the node tables (index = node
// class), the two-node element tables (index = link element index), the result
// tables read onto links, and the geobase node kinds. Every table name the
// model puts into a statement comes from these lists.

#include <span>
#include <string_view>

namespace pelta::model {

struct NodeTableEntry {
    std::string_view table;
    std::string_view shortName; // in node descriptions
    std::string_view typeName;  // in node-type choice lists
    std::string_view resultTable;
};

struct ElementTableEntry {
    std::string_view table;
    std::string_view shortLabel;
    std::string_view longLabel;
    std::string_view resultTable;
};

struct ResultLinkEntry {
    std::string_view flowColumn;
    std::string_view resultTable;
    int elementIndex;
};

enum NodeClass : int {
    PlainNode = 0,
    RealConsumer = 1,
    GeneralConsumer = 2,
    HeatSource = 3,
    PumpStation = 4,
    ThreeWayValve = 5,
    ConnectionNode = 6,
};

enum ElementIndex : int {
    PipeSection = 0,
    PumpUnit = 1,
    PressureRegulator = 2,
    FlowRegulator = 3,
    GateValve = 4,
    ControlValve = 5,
    Bypass = 6,
    Orifice = 7,
    Elevator = 8,
    Radiators = 9,
    HeatExchanger = 10,
    AirHeater = 11,
    DifferentialPressureRegulator = 12,
    CheckValve = 13,
};

std::span<const NodeTableEntry> nodeTableList();
std::span<const ElementTableEntry> elementTableList();
std::span<const ResultLinkEntry> resultLinkList();
// The entry of node class `nodeClass` / element index `index`; null outside the lists.
const NodeTableEntry* nodeTableEntry(int nodeClass);
const ElementTableEntry* elementTableEntry(int index);

// The design-load columns of a consumer table (node class 1 or 2; empty for
// any other): a consumer has design loads when any of them is non-zero, and
// the corrected load of each is the column of the same name with "f_" before it.
std::span<const std::string_view> designLoadColumns(int nodeClass);
// The design loads whose corrected loads ("f_" + the name) take the design
// value when they are zero, in processing order: the design loads of a
// generalised consumer; those of a real consumer with otopl_tp among them.
std::span<const std::string_view> correctedLoadColumns(int nodeClass);
// Columns summed into a node's heating, hot-water and ventilation loads.
std::span<const std::string_view> heatingLoadColumns();
std::span<const std::string_view> hotWaterLoadColumns();
std::span<const std::string_view> ventilationLoadColumns();

// Geobase node kinds 1..9: the table of the PS database, the geodatabase table
// and the symbol class; empty texts and class 0 for any other code.
std::string_view nodeKindName(int code);
std::string_view geobaseTableForKind(int code);
int geobaseKindOfNodeKind(int code);

} // namespace pelta::model
