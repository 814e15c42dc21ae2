#pragma once
// The UT_OUT row of a pipe section: geometry and water volume always; with a
// solution the flow, velocity, travel time, friction and local losses, the
// pressures at the downstream end, the heat loss and temperature drop, and
// the time its standing water takes to cool down.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/results/elementrows.h"

#include <span>
#include <vector>

namespace pelta::engine {

// One section's share of the pipe heat-loss sums: the loss that flowing water carries.
struct PipeHeatLossTerm {
    double loss = 0.0; // Gcal/h
    bool supply = false;
};

// Pipe heat-loss sums of one fragment (Gcal/h), read by the heat-balance report.
struct PipeHeatLossSums {
    double supply = 0.0;
    double returnPipe = 0.0;
    double all = 0.0;

    // Terms are added in the order of the rows.
    void add(const PipeHeatLossTerm& term) {
        all += term.loss;
        (term.supply ? supply : returnPipe) += term.loss;
    }
};

class WorkerPool;

// What a pipe-section row reads besides the branch and its row.
struct PipeSectionRowInputs {
    RowSolution solution;                           // x null: no solution
    const double* temperatures = nullptr;           // °C by head index; null: all 0
    const double* heatLoss = nullptr;               // Gcal/h by flow index; null: all 0
    double outdoorTemperature = 0.0;                // Tn
    bool summer = false;                            // -leto, -sezon
    const CharacteristicLookups* lookups = nullptr; // cooling time; null: no tzam
    PipeHeatLossSums* sums = nullptr;
    // Where rows are written apart from one another: their terms of the sums,
    // in row order, instead of `sums`.
    std::vector<PipeHeatLossTerm>* sumTerms = nullptr;
    WorkerPool* workers = nullptr; // shares out the cooling walks; null: none
};

// The water property of the second column of "18_Физические свойства воды" at t,
// as the cooling functions read it.
class WaterProperties {
public:
    virtual ~WaterProperties() = default;
    virtual double waterPropertyAt(double t) const = 0;

    // The curve waterPropertyAt reads and the report of its clamps, for
    // walking it degree by degree; no points: waterPropertyAt answers each
    // reading.
    struct Curve {
        const lookups::WaterCurve* points = nullptr;
        const lookups::ClampReport* report = nullptr;
    };
    virtual Curve curve() const { return {}; }
};

// Water volume (m³) of n pipes of inner diameter d (mm) and length L (m).
double pipeWaterVolume(double pipes, double d, double length);
// Velocity (m/s) of flow G (t/h) in n pipes of diameter d (mm).
double pipeWaterVelocity(double G, double d, double pipes);

// Fills and inserts the UT_OUT row (common row step included); `takenCoolingTime`
// is the section's cooling time taken ahead (PipeSectionCoolingTimes), null
// when the row walks its own.
void writePipeSectionRow(ResultRowWriter& row, CHeatNetwork& network, const ElementResultRecord& record,
                         const NetBranch& branch, const PipeSectionRowInputs& inputs,
                         const WaterProperties* water, const double* takenCoolingTime = nullptr);
// Whether that row reads the cooling tables with their reports (which go to
// the run's protocol, so such rows are written in row order on the run's thread).
bool pipeSectionRowReports(const NetBranch& branch, const PipeSectionRowInputs& inputs,
                           const WaterProperties* water, const double* takenCoolingTime);

// Cooling of standing water (hours), by whole degrees.
double waterHeatContent(const WaterProperties& water, double t, double d);
double coolingTime(const CharacteristicLookups& lookups, const WaterProperties& water,
                   const NetBranch& branch, double tStart, double tEnd, double d, double tn);
double coolingTimePair(const CharacteristicLookups& lookups, const WaterProperties& water,
                       const NetBranch& branch, double ta, double tb, double tEnd, double d, double tn);

// A pipe section whose row is to be written, with its row's diameter.
struct PipeSectionWalk {
    const NetBranch* branch = nullptr;
    double d = 0.0;
};

// The pair-walk cooling times of a fragment's pipe sections, taken ahead of
// their rows: two walks advance side by side, so the processor overlaps
// their chains of divisions. A walk is taken only where each of its
// readings has nothing to report; any other is left to its row, which walks
// it with its reports in row order. The times are coolingTimePair's to the bit.
// The walks are shared out over inputs.workers when it is given; the
// network's node order must be made before when it is not.
class PipeSectionCoolingTimes {
public:
    void take(CHeatNetwork& network, std::span<const PipeSectionWalk> sections,
              const PipeSectionRowInputs& inputs, const WaterProperties* water);
    // The time taken for sections[i] of the last take; null when none was.
    const double* at(std::size_t i) const;

private:
    std::vector<double> times_;
    std::vector<unsigned char> taken_;
};

} // namespace pelta::engine
