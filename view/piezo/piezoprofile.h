#pragma once
// The piezometric profile along a direction of the network: one point per
// path node with its marks, heads and distances, one section record per pipe
// between consecutive points, and the head range of the graph. It is built
// from the network graph and the scheme database and keeps copies of what it
// draws (node keys, the sections' result values), never pointers into the
// graph, so it outlives a reload of the network.
//
// Failures: a table that does not open, a row key of 0 or below or a row not
// found leaves the values concerned as they were (marks 0, heads missing);
// nothing is reported.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/nodekey.h"

namespace pelta::dao {
class Database;
}
namespace pelta::model {
class CNetworkGraph;
}

namespace pelta::piezo {

// A head that was not found; compared exactly.
inline constexpr double kMissingHead = -100000.0;

struct ProfilePoint {
    model::NodeKey key;
    int nodeClass = -1;
    bool hasNode = false; // the graph held the node when the profile was built
    double supplyHeadIn = 0.0;
    double returnHeadIn = 0.0;
    double supplyHeadOut = 0.0;
    double returnHeadOut = 0.0;
    double measuredSupply = 0.0;
    double measuredReturn = 0.0;
    double savedSupplyHead = 0.0;
    double savedReturnHead = 0.0;
    double secondSupplyHeadIn = 0.0;
    double secondReturnHeadIn = 0.0;
    double groundMark = 0.0;
    double pipeMark = 0.0;
    double buildingHeight = 0.0;
    double distance = 0.0;
    double returnDistance = 0.0;
    double returnVolume = 0.0;
};

// The result values of one pipe of a section (absolute values but the total
// loss of a return record).
struct ProfileSection {
    int elementIndex = -1; // the link's element kind; -1: no link on this pipe
    double length = 0.0;
    double diameter = 0.0;
    double flow = 0.0;
    double velocity = 0.0;
    double specificLoss = 0.0;
    double linearLoss = 0.0;
    double localLoss = 0.0;
    double totalLoss = 0.0;
    double volume = 0.0;
    bool hasLink() const { return elementIndex >= 0; }
};

// The curves of the graph, numbered as they are drawn.
enum Curve : int {
    SupplyHead = 1,
    ReturnHead = 2,
    Pipeline = 3,
    Ground = 4,
    MeasuredSupply = 5,
    MeasuredReturn = 6,
    SavedSupply = 7,
    SavedReturn = 8,
};

struct PiezoProfile {
    std::vector<model::NodeKey> path; // the direction the profile was built along
    std::vector<ProfilePoint> points;
    // Entry i: the section from point i to point i + 1 (as long as points).
    std::vector<ProfileSection> supply;
    std::vector<ProfileSection> returns;
    double totalLength = 0.0;
    double rangeMin = 1000000.0;
    double rangeMax = 0.0;
    double highestTop = -10000000000.0; // highest geodz + hz of the whole network

    std::size_t sectionCount() const { return points.empty() ? 0 : points.size() - 1; }
};

// The profile along `path` (node keys in path order). `database` may be null:
// then no marks and no heads are read.
PiezoProfile buildProfile(model::CNetworkGraph& graph, dao::Database* database,
                          const std::vector<model::NodeKey>& path);

// Reads the heads of every point from a node-result table ("US_OUT" or a saved
// copy): regime 1 the first-regime heads, any other the second-regime heads.
// A table that does not open changes nothing.
void readNodeData(PiezoProfile& profile, model::CNetworkGraph& graph, dao::Database* database,
                  std::string_view table, int regime);

// The value of `curve` at point `index`, as seen from the arriving section
// (arriving) or toward the leaving one.
double profileValue(const PiezoProfile& profile, std::size_t index, int curve, bool arriving);

// Widens a head range to whole tens: the maximum to the next ten above (a
// multiple of ten grows by ten), the minimum down to a multiple of ten.
void widenRange(double& minimum, double& maximum);

} // namespace pelta::piezo

namespace pelta::piezo {

// Makes the path of the graph from `from` to `to` its direction (the path
// list the profile is built along), clearing the marks first; false, with the
// marks cleared, when a node is missing or no path joins them.
bool selectDirection(model::CNetworkGraph& graph, const model::NodeKey& from, const model::NodeKey& to);

} // namespace pelta::piezo
