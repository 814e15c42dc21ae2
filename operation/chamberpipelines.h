#pragma once
// Pipelines between chambers: a chamber is a node with a name (or a node with
// other than two links); a pipeline is the run of sections between two
// chambers, one row of "Трубопровод" in the PS database per pipe (supply
// "подача", return "обратка"). Here: the walk from a section to its chambers,
// the pipeline's length, volume, nominal diameter and wall, its rows, the
// fittings counted on it and the step table VYD2 of a run between chambers
// that are not registered.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/mapshape.h"
#include "model/elementrecord.h"

namespace pelta::dao {
class Database;
}
namespace pelta::model {
class CNetworkGraph;
struct MarkTrail;
struct SectionLink;
} // namespace pelta::model

namespace pelta::operation {

inline constexpr const char* kPipelineTable = "Трубопровод";
// π/4 × 10⁻⁶: cubic metres of a metre of pipe per square millimetre of bore.
inline constexpr double kVolumeFactor = 7.853981633974482e-7;
// The distance within which a fitting of the geobase lies on the pipeline (1 m).
inline constexpr double kFittingTolerance = 100.0;

// From `node` away from `from` (never onto `stop` either) along transit nodes
// to the first node with a name or with other than two links; the nodes and
// links passed are selected. Null when the run ends without one or comes back
// to a node it has passed (a ring). Each node and link it selects is also
// appended to `trail` when one is given.
model::ElementRecord* walkToBranchNode(model::ElementRecord* node, const model::ElementRecord* from,
                                       const model::ElementRecord* stop, model::MarkTrail* trail = nullptr);

// The chambers at the two ends of a link, each found away from the other end
// unless the end is a registered chamber itself.
struct ChamberPair {
    model::ElementRecord* first = nullptr;
    model::ElementRecord* second = nullptr;
};
ChamberPair chambersOfLink(model::SectionLink& link);

inline bool isRegisteredChamber(const model::ElementRecord* node) {
    return node && !node->name.empty() && node->geoKind >= 0;
}

// The sections of the path between a and b on one pipe ('П' supply, else return).
struct PipelineMeasures {
    double length = 0;  // m
    double volume = 0;  // m³
    double nominal = 0; // mm, of the longest running (diameter, wall) pair; the smaller on a tie
    double wall = 0;    // mm
    int sections = 0;
};
// Selects the path between a and b and measures its sections.
PipelineMeasures measurePipeline(model::CNetworkGraph& graph, model::ElementRecord* a,
                                 model::ElementRecord* b, char32_t pipe);

// Whether "Трубопровод" has a row between the chambers, either way round.
bool pipelineExists(dao::Database& ps, const model::ElementRecord& a, const model::ElementRecord& b);
// Inserts the row of one pipe; the numbers are rounded to 6 significant digits. Throws DaoException.
void insertPipeline(dao::Database& ps, const model::ElementRecord& a, const model::ElementRecord& b,
                    char32_t pipe, const PipelineMeasures& measures);

// The fittings counted on a pipeline, in the order of fittingLayers().
struct FittingCount {
    int count = 0;
    int diameter = 0;
};
using PipelineFittings = std::array<FittingCount, 6>;
const std::array<const char*, 6>& fittingLayers();
// One object of a fitting layer: its shape and the diameter text of its row.
struct FittingObject {
    dbaccess::MapShape shape;
    std::string diameter; // "Диаметр", else "Диаметр трубопровода"
};
// The objects whose first point lies within `tolerance` of a selected link of the graph.
FittingCount countFittings(model::CNetworkGraph& graph, const std::vector<FittingObject>& objects,
                           double tolerance = kFittingTolerance);
// Writes the non-zero counts (and the diameters of compensators, drain
// fittings and air vents where above 0) into every row between the two names.
void writePipelineCounters(dao::Database& ps, const std::string& firstName, const std::string& secondName,
                           const PipelineFittings& fittings);

// The query of the pipeline's rows between two names (four parameters:
// first, second, second, first), and of one pipe's row (a fifth: the mark).
std::string pipelineRowsQuery(bool oneMark);
std::string pipeMark(char32_t pipe);

// VYD2 recreated with one row per step from `first` along selected neighbours to `second`. Throws
// DaoException.
int writeStepTable(dao::Database& scratch, model::ElementRecord* first, const model::ElementRecord* second);

} // namespace pelta::operation
