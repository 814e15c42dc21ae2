#pragma once
// The library's numbered texts that its pages share: grid headers, field
// names of element keys, tab captions and parts of window titles.

#include <string>

namespace pelta::dialogs {

enum LibraryStringId : int {
    StringNameHeader = 1,
    StringValueHeader = 2,
    StringUnitHeader = 3,
    StringNumberHeader = 4,
    StringMainTab = 6,
    StringPassportTab = 7,
    StringExtraTab = 8,
    StringProperties = 11,
    StringKod1 = 12,
    StringUzel1 = 13,
    StringPr1 = 14,
    StringKod2 = 15,
    StringUzel2 = 16,
    StringPr2 = 17,
    StringJoinNode = 18,
    StringKodOwner = 19,
    StringUzelOwner = 20,
    StringPrOwner = 21,
    StringUnloadedNode = 22,
    StringMakeupNode = 23,
    StringFixedHeadNode = 24,
    StringCharPointsTab = 26,
    StringPumpUnit = 35,
    StringKod = 39,
    StringUzel = 40,
    StringPr = 41,
    StringHeatSupplySystem = 42,
    StringOperationDistrict = 43,
    StringCalculationScheme = 44,
    StringVaultTab = 45,
    StringNodesTab = 48,
    StringConsumptionTab = 52,
    StringSystemsTab = 53,
    StringHeatSource = 55,
    StringHeatExchanger = 54,
    StringPipeSection = 61,
    StringBypass = 62,
    StringOrifice = 63,
    StringGateValve = 64,
    StringChannel = 65,
    StringPressureRegulator = 66,
    StringFlowRegulator = 67,
    StringFlowMeter = 68,
    StringRadiator = 69,
    StringElevator = 70,
    StringCheckValve = 72,
    StringBuildingTab = 322,
    StringWorkGraphTab = 329,
    StringGraphInputTab = 334,
    StringControlValve = 73,
    // Tab captions the window names itself, outside the numbered table.
    StringRiskFactorsTab = 1001,
    StringConstructionTab = 1002,
    // The differential-pressure regulator's title, which has no number of its own.
    StringDiffPressureRegulator = 1003,
};

// The text of `id`; empty for a number the library has no text for.
std::string libraryString(int id);
// True for the node key fields "kod", "uzel" and "pr".
bool isNodeKeyField(const std::string& field);

} // namespace pelta::dialogs
