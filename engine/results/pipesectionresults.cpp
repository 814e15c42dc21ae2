#include "engine/results/pipesectionresults.h"

#include "engine/calc/characteristics/pipeheatloss.h"
#include "engine/calc/characteristics/pipesectioncharacteristic.h"
#include "engine/calc/thermal/thermalregime.h"
#include "engine/run/workerpool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace pelta::engine {

namespace {

constexpr double kQuietNan = std::numeric_limits<double>::quiet_NaN();
// Fewest sections a worker takes: below that handing out costs more than it saves.
constexpr std::size_t kSectionsPerRange = 128;

double temperatureAt(const PipeSectionRowInputs& in, const NetNode& node) {
    // A node without a head of this fragment has no temperature in its array.
    return in.temperatures != nullptr && node.headIndex >= 0 ? in.temperatures[node.headIndex] : 0.0;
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
    return lookups.lookupByCodeAndThreshold(layingCodeOf(branch),
                                            2.0 * branch.figures().data4 + branch.figures().data2);
}

// The water temperatures a section's pair walk starts from: its upstream
// end's and its downstream end's twin's, the higher first.
struct PairTemperatures {
    double high = 0.0;
    double low = 0.0;
};

PairTemperatures pairTemperatures(CHeatNetwork& network, const NetBranch& b, const PipeSectionRowInputs& in) {
    const RowSolution& sol = in.solution;
    const double g = sol.flow(b);
    const NetNode& down = g >= 0.0 ? *b.end2 : *b.end1;
    const NetNode& up = g >= 0.0 ? *b.end1 : *b.end2;
    const double tUp = temperatureAt(in, up);
    PairTemperatures t{tUp, tUp};
    if (const NetNode* other = findTwin(network, down, sol.solver)) {
        const double tTwin = temperatureAt(in, *other);
        t.high = std::max(tUp, tTwin);
        t.low = std::min(tUp, tTwin);
    }
    return t;
}

// A pair walk: the cooling of one pipe of a pair, degree by degree, while the
// other pipe's temperature follows the ratio of their norms.
struct PairWalk {
    double ta = 0.0, tb = 0.0; // the supply and the return pipe's temperatures
    double tEnd = 0.0;
    double current = 0.0, next = 0.0;
    double content = 0.0; // heat content at `current`
    double sum = 0.0;     // hours so far
    double kti = 0.0, beta = 0.0;
    char32_t own = U' ';
    bool supply = false;

    bool done() const { return !(next > tEnd); }
};

PairWalk startPairWalk(const NetBranch& branch, double beta, double ta, double tb, double tEnd) {
    PairWalk w;
    w.own = branch.end1 != nullptr ? branch.end1->pipe : U' ';
    w.supply = w.own == U'П';
    w.ta = ta;
    w.tb = tb;
    w.tEnd = tEnd;
    w.kti = branch.figures().data5;
    w.beta = beta;
    w.current = w.supply ? ta : tb;
    w.next = w.current - 1.0;
    return w;
}

// One degree of the walk. `norms(ta, tb, pair, own)` gives both pipes' norms
// and the walk's own, `content(t, c)` the heat content at t; either may
// decline (false), which leaves the walk to be dropped.
template <class Norms, class Content>
inline bool stepPairWalk(PairWalk& w, Norms&& norms, Content&& content) {
    if (w.tb < w.next)
        w.tb = w.next;
    lookups::SupplyReturnNorms pair;
    double ownNorm = 0.0;
    if (!norms(w.ta, w.tb, pair, ownNorm))
        return false;
    double nextContent = 0.0;
    if (!content(w.next, nextContent))
        return false;
    // The divisor: normative loss per metre × kti × β.
    w.sum += (w.content - nextContent) / (ownNorm * w.kti * w.beta);
    const double ratio = pair.supply / pair.returnPipe;
    if (w.supply) {
        w.ta -= 1.0;
        w.tb -= 1.0 / ratio;
    } else {
        w.ta -= ratio;
        w.tb -= 1.0;
    }
    w.content = nextContent;
    w.current = w.next;
    w.next = w.current - 1.0;
    return true;
}

void fillSolvedPart(ResultRowWriter& row, CHeatNetwork& network, const ElementResultRecord& r,
                    const NetBranch& b, const PipeSectionRowInputs& in, const WaterProperties* water,
                    const double* takenCoolingTime) {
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
    row.setNonZero(T::qq, b.figures().heatLoss4);

    // The heat balance counts only the losses that flowing water carries.
    if ((in.sums != nullptr || in.sumTerms != nullptr) && !sectionWaterStill(b, g)) {
        const PipeHeatLossTerm term{loss, b.end1->pipe == U'П'};
        if (in.sumTerms != nullptr)
            in.sumTerms->push_back(term);
        else
            in.sums->add(term);
    }

    if (in.summer || in.lookups == nullptr || water == nullptr)
        return;
    if (layingCodeOf(b) == U'Н') {
        row.setNonZero(T::tzam, coolingTime(*in.lookups, *water, b, tUp, 0.0, d, in.outdoorTemperature));
    } else if (const HeatSystemRecord* system = in.lookups->getHeatSystem()) {
        if (takenCoolingTime != nullptr) {
            row.setNonZero(T::tzam, *takenCoolingTime);
        } else {
            const PairTemperatures pair = pairTemperatures(network, b, in);
            row.setNonZero(T::tzam, coolingTimePair(*in.lookups, *water, b, pair.high, pair.low,
                                                    system->tg_god, d, in.outdoorTemperature));
        }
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
        sum += (content - nextContent) / (norm.at(current, current, pipe) * branch.figures().data5 * beta);
        current = next;
        next = current - 1.0;
    }
    return sum;
}

double coolingTimePair(const CharacteristicLookups& lookups, const WaterProperties& water,
                       const NetBranch& branch, double ta, double tb, double tEnd, double d, double tn) {
    // The section's norm rows and factor are the same in every step, and each
    // step's norm of its own pipe is one of the pair the temperature ratio reads.
    const SectionHeatLossNorm norm(lookups, branch, tn);
    PairWalk w = startPairWalk(branch, coolingBeta(lookups, branch), ta, tb, tEnd);
    WaterWalk walk(water);
    // Read only when a step is taken: a reading outside the water table is reported.
    w.content = w.done() ? 0.0 : walk.contentAt(w.current, d);
    const auto norms = [&](double a, double b, lookups::SupplyReturnNorms& pair, double& own) {
        pair = norm.supplyAndReturnAt(a, b);
        own = w.own == U'П' ? pair.supply : w.own == U'О' ? pair.returnPipe : norm.at(a, b, w.own);
        return true;
    };
    const auto content = [&](double t, double& c) {
        c = walk.contentAt(t, d);
        return true;
    };
    while (!w.done())
        stepPairWalk(w, norms, content);
    return w.sum;
}

void PipeSectionCoolingTimes::take(CHeatNetwork& network, std::span<const PipeSectionWalk> sections,
                                   const PipeSectionRowInputs& inputs, const WaterProperties* water) {
    times_.clear();
    taken_.clear();
    if (inputs.summer || inputs.lookups == nullptr || water == nullptr)
        return;
    const WaterProperties::Curve curve = water->curve();
    const CharacteristicLookups& reference = *inputs.lookups;
    const HeatSystemRecord* system = reference.getHeatSystem();
    if (curve.points == nullptr || system == nullptr)
        return;
    struct Lane {
        std::size_t at; // place in `sections`
        const NetBranch* branch;
        double d;
        SectionHeatLossNorm norm;
        lookups::WaterCurveWalk walk;
        PairWalk w;
    };
    // Every walk writes only its own section's slot, so the slots are made
    // before the walks and the sections are shared out in ranges.
    times_.assign(sections.size(), 0.0);
    taken_.assign(sections.size(), 0);
    const auto walkRange = [&](std::size_t first, std::size_t last) {
        // Starts the next section's walk in `lane`, passing over the sections
        // whose rows walk their own.
        std::size_t nextSection = first;
        const auto start = [&](std::optional<Lane>& lane) {
            while (nextSection < last) {
                const std::size_t at = nextSection++;
                const PipeSectionWalk& s = sections[at];
                const NetBranch& b = *s.branch;
                if (!inputs.solution.hasFlow(b) || layingCodeOf(b) == U'Н' || b.end1 == nullptr ||
                    (b.end1->pipe != U'П' && b.end1->pipe != U'О'))
                    continue;
                const PairTemperatures t = pairTemperatures(network, b, inputs);
                lane.emplace(
                    Lane{at, &b, s.d, SectionHeatLossNorm(reference, b, inputs.outdoorTemperature),
                         lookups::WaterCurveWalk(*curve.points, *curve.report),
                         startPairWalk(b, coolingBeta(reference, b), t.high, t.low, system->tg_god)});
                Lane& l = *lane;
                double property = 0.0;
                if (!l.w.done() && !l.walk.quietAt(l.w.current, property)) {
                    lane.reset();
                    continue;
                }
                l.w.content = l.w.done() ? 0.0 : heatContentAt(property, l.w.current, l.d);
                return;
            }
        };
        const auto keep = [&](const Lane& lane) {
            times_[lane.at] = lane.w.sum;
            taken_[lane.at] = 1;
        };
        // Two walks side by side: each step is a chain of divisions, and the
        // processor overlaps the chains of the two (three or four side by side
        // gained less when measured).
        std::array<std::optional<Lane>, 2> lanes;
        for (bool any = true; any;) {
            any = false;
            for (std::optional<Lane>& lane : lanes) {
                if (!lane)
                    start(lane);
                if (!lane)
                    continue;
                any = true;
                Lane& l = *lane;
                if (l.w.done()) {
                    keep(l);
                    lane.reset();
                    continue;
                }
                const bool stepped = stepPairWalk(
                    l.w,
                    [&l](double a, double b, lookups::SupplyReturnNorms& pair, double& own) {
                        if (!l.norm.quietSupplyAndReturnAt(a, b, pair))
                            return false;
                        own = l.w.supply ? pair.supply : pair.returnPipe;
                        return true;
                    },
                    [&l](double t, double& c) {
                        double property = 0.0;
                        if (!l.walk.quietAt(t, property))
                            return false;
                        c = heatContentAt(property, t, l.d);
                        return true;
                    });
                if (!stepped)
                    lane.reset(); // its row walks it, with its reports
            }
        }
    };
    if (inputs.workers == nullptr) {
        walkRange(0, sections.size());
        return;
    }
    // The twin lookups of the walks read the network's node order: made here,
    // before the threads share it, never by one of them.
    network.orderedNodes();
    forEachRange(inputs.workers, sections.size(), kSectionsPerRange, walkRange);
}

const double* PipeSectionCoolingTimes::at(std::size_t i) const {
    return i < taken_.size() && taken_[i] != 0 ? &times_[i] : nullptr;
}

bool pipeSectionRowReports(const NetBranch& branch, const PipeSectionRowInputs& inputs,
                           const WaterProperties* water, const double* takenCoolingTime) {
    if (!inputs.solution.hasFlow(branch) || inputs.summer || inputs.lookups == nullptr || water == nullptr)
        return false;
    if (layingCodeOf(branch) == U'Н')
        return true;
    return takenCoolingTime == nullptr && inputs.lookups->getHeatSystem() != nullptr;
}

void writePipeSectionRow(ResultRowWriter& row, CHeatNetwork& network, const ElementResultRecord& record,
                         const NetBranch& branch, const PipeSectionRowInputs& inputs,
                         const WaterProperties* water, const double* takenCoolingTime) {
    using T = UtOutTable;
    row.begin(branch);
    row.setKey(KeySet::First, record.kod1, record.uzel1, branch.end1->pipe);
    row.setKey(KeySet::Second, record.kod2, record.uzel2, branch.end2->pipe);
    row.setKey(KeySet::Parent, record.kod_p, record.uzel_p, firstCharOf(record.pr_p));
    row.setDouble(T::a7, record.dlina);
    row.setDouble(T::a8, record.diametr);
    row.setNonZero(T::a9, pipeWaterVolume(pipesOf(record), record.diametr, record.dlina));
    if (inputs.solution.hasFlow(branch))
        fillSolvedPart(row, network, record, branch, inputs, water, takenCoolingTime);
    if (branch.disconnected)
        row.setKeyColumnText(KeyColumn::Sos, "Закрыто");
    row.setKeyColumnLong(KeyColumn::NomerM, record.nomer);
    row.insert();
}

} // namespace pelta::engine
