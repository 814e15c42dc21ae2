#include "engine/results/pipesectionresults.h"

#include "engine/calc/characteristics/pipeheatloss.h"
#include "engine/calc/characteristics/pipesectioncharacteristic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace pelta::engine {

namespace {

constexpr double kQuietNan = std::numeric_limits<double>::quiet_NaN();

double temperatureAt(const PipeSectionRowInputs& in, const NetNode& node) {
    return in.temperatures != nullptr ? in.temperatures[node.headIndex] : 0.0;
}

double heatLossOf(const PipeSectionRowInputs& in, const NetBranch& branch) {
    return in.heatLoss != nullptr ? in.heatLoss[branch.flowIndex] : 0.0;
}

double pipesOf(const ElementResultRecord& r) {
    return r.truba >= 1.0 ? r.truba : 1.0;
}

// Heat content per metre of water with property `property` at t in a pipe of diameter d.
double heatContentAt(double property, double t, double d) {
    return property * 0.0007853981633974483 * d * d * t;
}

// The water property along one cooling walk: along the curve when the water
// gives one, else reading by reading.
class WaterWalk {
public:
    explicit WaterWalk(const WaterProperties& water) : water_(water) {
        const WaterProperties::Curve curve = water.curve();
        if (curve.points != nullptr)
            walk_.emplace(*curve.points, *curve.report);
    }
    double contentAt(double t, double d) {
        return heatContentAt(walk_ ? walk_->at(t) : water_.waterPropertyAt(t), t, d);
    }

private:
    const WaterProperties& water_;
    std::optional<lookups::WaterCurveWalk> walk_;
};

// The section's β of its laying at its outer diameter.
double coolingBeta(const CharacteristicLookups& lookups, const NetBranch& branch) {
    return lookups.lookupByCodeAndThreshold(layingCodeOf(branch), 2.0 * branch.data4 + branch.data2);
}

void fillSolvedPart(ResultRowWriter& row, CHeatNetwork& network, const ElementResultRecord& r,
                    const NetBranch& b, const PipeSectionRowInputs& in, const WaterProperties* water) {
    using T = UtOutTable;
    const RowSolution& sol = in.solution;
    const double g = sol.flow(b);
    const double d = r.diametr, length = r.dlina, n = pipesOf(r);

    const double velocity = pipeWaterVelocity(g, d, n);
    row.setNonZero(T::a10, velocity);
    // Standing water has no travel time.
    if (velocity != 0.0 || !std::isfinite(velocity))
        row.setNonZero(T::a11, length / velocity * 0.0002777777777777778);
    row.setDouble(T::a13, g);
    row.setNonZero(T::a12, b.resistance);

    const FrictionLaw law =
        firstCharOf(r.name_typ) == U'Ш' ? FrictionLaw::Shifrinson : FrictionLaw::RoughPipe;
    const auto friction = pipeFriction(std::trunc(d), r.scher, law);
    const double perMetre = friction ? friction->specificResistance / (n * n) : kQuietNan;
    const double lambda = friction ? friction->lambda : kQuietNan;
    const double localResistance =
        r.dolja > 0.0 ? perMetre * r.dolja * length : perMetre * d / lambda * r.mestnoe * 0.001;
    const double localLoss = localResistance * g * g;
    const double totalLoss = std::fabs(sol.head(*b.end1) - sol.head(*b.end2));
    row.setNonZero(T::a14, (totalLoss - localLoss) / length * 1000.0);
    row.setNonZero(T::a15, totalLoss - localLoss);
    row.setNonZero(T::a16, localLoss);
    row.setNonZero(T::a17, totalLoss);

    const NetNode& down = g >= 0.0 ? *b.end2 : *b.end1;
    const NetNode& up = g >= 0.0 ? *b.end1 : *b.end2;
    const NetNode* twin = twinInFragment(network, down, sol.solver);
    if (twin != nullptr)
        row.setNonZero(T::a18, pairPressureDifference(sol, down, *twin));
    row.setNonZero(T::a19, sol.pressure(down));
    row.setNonZero(T::a20, down.elevation);
    row.setNonZero(T::a21, sol.head(down));

    const double loss = heatLossOf(in, b);
    row.setNonZero(T::tpot, loss);
    const double tUp = temperatureAt(in, up);
    row.setNonZero(T::t1, tUp);
    if (g != 0.0)
        row.setNonZero(T::t2, loss * 1000.0 / std::fabs(g));
    row.setNonZero(T::qq, b.heatLoss4);

    if (in.sums != nullptr) {
        in.sums->all += loss;
        if (b.end1->pipe == U'П')
            in.sums->supply += loss;
        else
            in.sums->returnPipe += loss;
    }

    if (in.summer || in.lookups == nullptr || water == nullptr)
        return;
    double tMax = tUp, tMin = tUp;
    if (const NetNode* other = findTwin(network, down, sol.solver)) {
        const double tTwin = temperatureAt(in, *other);
        tMax = std::max(tUp, tTwin);
        tMin = std::min(tUp, tTwin);
    }
    if (layingCodeOf(b) == U'Н') {
        row.setNonZero(T::tzam, coolingTime(*in.lookups, *water, b, tUp, 0.0, d, in.outdoorTemperature));
    } else if (const HeatSystemRecord* system = in.lookups->getHeatSystem()) {
        row.setNonZero(T::tzam, coolingTimePair(*in.lookups, *water, b, tMax, tMin, system->tg_god, d,
                                                in.outdoorTemperature));
    }
}

} // namespace

double pipeWaterVolume(double pipes, double d, double length) {
    return pipes * d * d * length * 7.85e-7;
}

double pipeWaterVelocity(double G, double d, double pipes) {
    return std::fabs(G * 353.86 / d / d / pipes);
}

double waterHeatContent(const WaterProperties& water, double t, double d) {
    return heatContentAt(water.waterPropertyAt(t), t, d);
}

double coolingTime(const CharacteristicLookups& lookups, const WaterProperties& water,
                   const NetBranch& branch, double tStart, double tEnd, double d, double tn) {
    const char32_t pipe = branch.end1 != nullptr ? branch.end1->pipe : U' ';
    const SectionHeatLossNorm norm(lookups, branch, tn);
    const double beta = coolingBeta(lookups, branch);
    WaterWalk walk(water);
    double sum = 0.0, current = tStart, next = current - 1.0;
    while (next > tEnd) {
        const double content = walk.contentAt(current, d);
        const double nextContent = walk.contentAt(next, d);
        // The divisor: normative loss per metre × kti × β.
        sum += (content - nextContent) / (norm.at(current, current, pipe) * branch.data5 * beta);
        current = next;
        next = current - 1.0;
    }
    return sum;
}

double coolingTimePair(const CharacteristicLookups& lookups, const WaterProperties& water,
                       const NetBranch& branch, double ta, double tb, double tEnd, double d, double tn) {
    const char32_t own = branch.end1 != nullptr ? branch.end1->pipe : U' ';
    const bool supply = own == U'П';
    // The section's norm rows and factor are the same in every step, and each
    // step's norm of its own pipe is one of the pair the temperature ratio reads.
    const SectionHeatLossNorm norm(lookups, branch, tn);
    const double beta = coolingBeta(lookups, branch);
    WaterWalk walk(water);
    double sum = 0.0, current = supply ? ta : tb, next = current - 1.0;
    // Read only when a step is taken: a reading outside the water table is reported.
    double content = next > tEnd ? walk.contentAt(current, d) : 0.0;
    while (next > tEnd) {
        if (tb < next)
            tb = next;
        const auto pair = norm.supplyAndReturnAt(ta, tb);
        const double ownNorm = own == U'П'   ? pair.supply
                               : own == U'О' ? pair.returnPipe
                                             : norm.at(ta, tb, own);
        const double nextContent = walk.contentAt(next, d);
        sum += (content - nextContent) / (ownNorm * branch.data5 * beta);
        const double ratio = pair.supply / pair.returnPipe;
        if (supply) {
            ta -= 1.0;
            tb -= 1.0 / ratio;
        } else {
            ta -= ratio;
            tb -= 1.0;
        }
        content = nextContent;
        current = next;
        next = current - 1.0;
    }
    return sum;
}

void writePipeSectionRow(ResultRowWriter& row, CHeatNetwork& network, const ElementResultRecord& record,
                         const NetBranch& branch, const PipeSectionRowInputs& inputs,
                         const WaterProperties* water) {
    using T = UtOutTable;
    row.begin(branch);
    row.setKey(KeySet::First, record.kod1, record.uzel1, branch.end1->pipe);
    row.setKey(KeySet::Second, record.kod2, record.uzel2, branch.end2->pipe);
    row.setKey(KeySet::Parent, record.kod_p, record.uzel_p, firstCharOf(record.pr_p));
    row.setDouble(T::a7, record.dlina);
    row.setDouble(T::a8, record.diametr);
    row.setNonZero(T::a9, pipeWaterVolume(pipesOf(record), record.diametr, record.dlina));
    if (inputs.solution.hasFlow(branch))
        fillSolvedPart(row, network, record, branch, inputs, water);
    if (branch.disconnected)
        row.setKeyColumnText(KeyColumn::Sos, "Закрыто");
    row.setKeyColumnLong(KeyColumn::NomerM, record.nomer);
    row.insert();
}

} // namespace pelta::engine
