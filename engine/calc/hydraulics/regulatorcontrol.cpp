/*
 * Alternates Newton solves of the network with corrections to its regulators and valves until the
 * corrections settle or a limit is reached. The solution array x carries flows and heads from the
 * solve to the corrections, and the branch resistances carry the corrections back to the next
 * solve. Pressure regulators are settled in an inner loop; flow regulators, check valves and
 * three-way valves are updated after it, and a switch among the first two starts the inner loop
 * again. Each correction notes whether it really altered a value, which lets the loop leave out
 * solves that could only repeat the last one.
 */
#include "engine/calc/hydraulics/regulatorcontrol.h"

#include "engine/input/nodekey.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace pelta::engine {

// With a band of 48 to 52, a value of 55 gives 3, 46 gives 2 and 50 gives 0.
double distanceOutsideBand(double a, double b, double c) {
    if (a - c > 0.0)
        return a - c;
    if (c - b > 0.0)
        return c - b;
    return 0.0;
}

// For heads 50 and 45, an impulse head of 60 gives 10 and one of 30 gives 15. An impulse head
// between the two gives a negative result: 47 gives 45 - 47 = -2.
double differentialHead(double h1, double h2, double hImpulse) {
    if (hImpulse > h1 && hImpulse > h2)
        return hImpulse - std::max(h1, h2);
    return std::min(h1, h2) - hImpulse;
}

// The solver is held by reference and must outlive this object. The options are copied, so later
// changes to the caller's structure have no effect here.
RegulatorControl::RegulatorControl(HydraulicSolver& solver, const HydraulicOptions& options,
                                   ThreeWayValveLookup valves)
    : solver_(solver), options_(options), valves_(std::move(valves)) {}

namespace {

// Callers use this before they read x at the node's headIndex, so a null or marked-out node never
// reaches that read.
bool insideFragment(const NetNode* node) {
    return node != nullptr && node->fragmentMark != -1 && node->fragmentMark != -2;
}

// field = value, noting in `changed` when the value differs from the one held
// (to the bit: a value written again changes nothing that follows).
void store(double& field, double value, bool& changed) {
    // Comparing bits makes 0.0 and -0.0 differ and an unchanged NaN count as equal. The loop
    // relies on this, as it takes "no change" as proof that a pass would repeat exactly.
    if (std::bit_cast<std::uint64_t>(field) != std::bit_cast<std::uint64_t>(value)) {
        field = value;
        changed = true;
    }
}

// New setting of a regulator outside its band; updates the history.
double correctedSetting(NetBranch* b, int pass, double controlled, double flow, bool storeStepSize,
                        RegulatorChanges& changes) {
    // The deviation is measured from the target, not from the edge of the band, and divided by the
    // flow squared to become a change of resistance. A value of 55 against a target of 50 at flow
    // 10 gives q = 0.05.
    const double s = b->resistance;
    double q = (controlled - b->control().target) / (flow * flow);
    double next;
    if (pass == 1) {
        // The first pass of a cycle ignores the stored history and raises the setting, which gives
        // the following passes a movement to judge by.
        next = s + std::fabs(q);
    } else {
        // A correction may not exceed the one before it, so the steps cannot grow from pass to
        // pass.
        if (std::fabs(q) > b->control().lastCorrection)
            q = hydraulicSign(q) * b->control().lastCorrection;
        // The two signs tell whether the controlled value last moved the same way as the setting.
        // If the setting rose from 1.95 to 2.0 and the value fell from 55 to 53, their product is
        // -1; with target 50 and flow 10, q is 0.03 and the setting goes up to 2.03.
        next = s - q * hydraulicSign(s - b->control().previousSetting) *
                       hydraulicSign(controlled - b->control().previousControlled);
    }
    // The old setting may be replaced only now, because the direction above was worked out from
    // it.
    store(b->editControl().previousSetting, s, changes.history);
    if (next < b->control().lowerLimit)
        next = b->control().lowerLimit;
    if (next > b->control().upperLimit)
        next = b->control().upperLimit;
    // Differential-pressure regulators remember the distance really moved after the limits;
    // pressure regulators remember the correction before the limits cut it.
    store(b->editControl().lastCorrection, storeStepSize ? std::fabs(next - s) : std::fabs(q),
          changes.history);
    // Only the resistance counts as a change of setting. A regulator already at its limit gets the
    // same value back, so the next solve may still be left out.
    store(b->resistance, next, changes.setting);
    store(b->editControl().previousControlled, controlled, changes.history);
    return next;
}

} // namespace

// Corrects each regulator that is outside its band, all from the same x. Deviations up to 1e-6 are
// not added to the sum, so a result of 1 means that no regulator was corrected in this pass.
int RegulatorControl::adjustPressureRegulators(int pass, const double* x) {
    double sum = 0.0;
    RegulatorChanges changes;
    const std::vector<NetBranch*>& branches = solver_.flowBranches();
    const std::vector<int>& kinds = solver_.flowKinds();
    for (std::size_t k = 0; k < branches.size(); ++k) {
        if (kinds[k] != kBranchPressureRegulator && kinds[k] != kBranchBypass)
            continue;
        NetBranch* b = branches[k];
        // Equal limits leave nothing to adjust. A bypass without an impulse node also drops out
        // here and is handled as a flow holder in updateFlowRegulatorsAndCheckValves.
        if (!insideFragment(b->control().impulseNode) || b->control().lowerLimit == b->control().upperLimit)
            continue;
        const double g = x[b->flowIndex];
        // The correction divides by the flow squared, so a regulator with almost no flow is passed
        // over and does not keep the pass from settling.
        if (g == 0.0 || std::fabs(g) <= 1e-6)
            continue;
        const double h = x[b->control().impulseNode->headIndex];
        const double dev = distanceOutsideBand(b->control().target - b->figures().band,
                                               b->control().target + b->figures().band, h);
        if (dev <= 1e-6) {
            // The value is recorded even inside the band, so that a later correction compares with
            // this pass and not with an older one.
            store(b->editControl().previousControlled, h, changes.history);
            continue;
        }
        sum += dev;
        correctedSetting(b, pass, h, g, false, changes);
    }
    // Each of the two pressure passes replaces this record, so the caller has to copy it before
    // running the other.
    lastChanges_ = changes;
    return sum < 1e-6 ? 1 : 0;
}

// Works like the pressure pass, but on the head difference from differentialHead, and it records
// that value also when the branch has no flow.
int RegulatorControl::adjustDiffPressureRegulators(int pass, const double* x) {
    double sum = 0.0;
    RegulatorChanges changes;
    const std::vector<NetBranch*>& branches = solver_.flowBranches();
    const std::vector<int>& kinds = solver_.flowKinds();
    for (std::size_t k = 0; k < branches.size(); ++k) {
        if (kinds[k] != kBranchDiffPressureRegulator)
            continue;
        NetBranch* b = branches[k];
        if (!insideFragment(b->control().impulseNode) || b->control().lowerLimit == b->control().upperLimit)
            continue;
        const double g = x[b->flowIndex];
        const double v = differentialHead(x[b->end1->headIndex], x[b->end2->headIndex],
                                          x[b->control().impulseNode->headIndex]);
        if (std::fabs(g) <= 1e-6) {
            store(b->editControl().previousControlled, v, changes.history);
            continue;
        }
        const double dev = distanceOutsideBand(b->control().target - b->figures().band,
                                               b->control().target + b->figures().band, v);
        if (dev <= 1e-6) {
            store(b->editControl().previousControlled, v, changes.history);
            continue;
        }
        sum += dev;
        correctedSetting(b, pass, v, g, true, changes);
    }
    lastChanges_ = changes;
    return sum < 1e-6 ? 1 : 0;
}

// A flow holder is tested by the resistance it would need to pass its target flow under the
// present heads. Within its limits it goes on holding; outside them it becomes a fixed resistance
// at the nearer limit.
int RegulatorControl::updateFlowRegulatorsAndCheckValves(double* x) {
    int changed = 0;
    const std::vector<NetBranch*>& branches = solver_.flowBranches();
    const std::vector<int>& kinds = solver_.flowKinds();
    for (std::size_t k = 0; k < branches.size(); ++k) {
        if (kinds[k] != kBranchFlowRegulator && kinds[k] != kBranchBypass && kinds[k] != kBranchCheckValve)
            continue;
        NetBranch* b = branches[k];
        const bool flowHolder = b->kind == kBranchFlowRegulator ||
                                (b->kind == kBranchBypass && b->control().impulseNode == nullptr);
        if (flowHolder && b->control().lowerLimit != b->control().upperLimit) {
            // Heads of 60 and 40 with a target of 10 give 20 / 100 = 0.2; with limits 0.5 and 8
            // the branch is fixed at 0.5. A zero target under a head difference gives infinity and
            // so ends at a limit.
            const double g =
                (x[b->end1->headIndex] - x[b->end2->headIndex]) / (b->control().target * b->control().target);
            // Inside the range (or no number at all, a zero target with no head
            // difference): the regulator keeps holding its flow.
            if (!(g < b->control().lowerLimit) && !(g > b->control().upperLimit))
                continue;
            const double d = g < b->control().lowerLimit ? b->control().lowerLimit : b->control().upperLimit;
            if (d == b->resistance)
                continue;
            // This shift of the target between the end nodes must happen once per regulator.
            // Setting both limits to d ensures it, since a branch with equal limits fails the test
            // above from then on.
            b->end1->extFlow -= b->control().target;
            b->end2->extFlow += b->control().target;
            b->resistance = d;
            b->setLowerLimit(d);
            b->setUpperLimit(d);
            changed = 1;
        } else if (b->kind == kBranchCheckValve && b->resistance < 1.0 && x[b->flowIndex] < 0.0) {
            // The new value also marks the valve as closed: it is no longer below 1.0, so the
            // valve is not switched again and stops counting as switchable.
            b->resistance = 1000000.0;
            changed = 1;
        }
    }
    if (options_.regimeMode)
        adjustThreeWayValves(x);
    return changed;
}

// Works out new resistances for the two gate valves in slot1 and slot2 from the flows in x. A
// valve is passed over as a whole when a slot is empty or one of its three flows is not an unknown
// of the solve.
void RegulatorControl::adjustThreeWayValves(const double* x) {
    if (!valves_)
        return;
    auto flowOf = [this, x](BranchLink link, double& g) {
        const NetBranch* b = link.branch();
        if (!solver_.hasFlowUnknown(b))
            return false;
        g = x[b->flowIndex];
        return true;
    };
    for (auto& entry : solver_.network().nodes()) {
        const NetNode& node = entry.second;
        if (node.kind != kNodeThreeWayValve || node.pipe != U'П')
            continue;
        std::string_view key = entry.first;
        if (text::charLength(key) > kNodeKeyLength &&
            !text::trimRight(text::cutChars(key, kKodWidth)).empty())
            continue;
        ThreeWayValveState* valve = valves_(keyWithPipe(key, U' '));
        if (valve == nullptr || !valve->slot1 || !valve->slot2 || !valve->slot3 || !valve->slot4)
            continue;
        double g1 = 0.0, g2 = 0.0, g3 = 0.0;
        if (!flowOf(valve->slot1, g1) || !flowOf(valve->slot2, g2) || !flowOf(valve->slot3, g3))
            continue;
        // A valve without capacity or full-opening flow has no characteristic.
        if (valve->Gmax == 0.0 || valve->kv_s == 0.0)
            continue;
        // The flow missing up to Gmax is shared between the two branches in the ratio 1 to u. With
        // Gmax 10, g3 = 8 and u = 1.5, g1 gains 2 / 2.5 = 0.8 and g2 gains 1.2.
        const double diff = valve->Gmax - g3;
        if (diff != 0.0) {
            g1 += diff / (valve->u + 1.0);
            g2 += diff * valve->u / (valve->u + 1.0);
        }
        const double ratio = 1000.0 * valve->Gmax / valve->kv_s;
        // The factor 1.0186411327289395 below is 1 / (1 - 0.0183), so a branch carrying all of
        // Gmax gets exactly a / (g * g). With Gmax 10 and kv_s 40 the ratio is 250 and a is
        // 0.6375.
        const double a = 1.02e-5 * (ratio * ratio);
        // A gate valve without flow keeps its resistance instead of dividing by zero.
        if (g1 != 0.0)
            valve->slot1.branch()->resistance =
                a * (g1 / valve->Gmax - 0.0183) * 1.0186411327289395 / (g1 * g1);
        if (g2 != 0.0)
            valve->slot2.branch()->resistance =
                a * (g2 / valve->Gmax - 0.0183) * 1.0186411327289395 / (g2 * g2);
    }
}

// Returns true only if the solve converged and the solver's iteration total did not move, which
// together mean that x was left alone.
bool RegulatorControl::solveOnce(double* x, RegulatorLoopResult& result, bool sameCoefficients) {
    int code = 0;
    const int stepsBefore = solver_.totalNewtonIterations();
    if (sameCoefficients)
        solver_.solveNewtonSparseOnSameCoefficients(x, solver_.unknownCount(), options_.eps, options_.eps,
                                                    options_.newtonIterations, code);
    else
        solver_.solveNewtonSparse(x, solver_.unknownCount(), options_.eps, options_.eps,
                                  options_.newtonIterations, code);
    result.lastErrorCode = code;
    // Keeping the maximum requires kNewtonNotFinite to outrank the other codes, because
    // notFinite() tests this field for equality.
    result.worstErrorCode = std::max(result.worstErrorCode, code);
    ++result.solves;
    return code == kNewtonConverged && solver_.totalNewtonIterations() == stepsBefore;
}

// The conditions mirror those under which updateFlowRegulatorsAndCheckValves may switch a branch.
// Keep the two in step, because the restart cap is built on this count.
int RegulatorControl::switchableBranchCount() const {
    int count = 0;
    const std::vector<NetBranch*>& branches = solver_.flowBranches();
    const std::vector<int>& kinds = solver_.flowKinds();
    for (std::size_t k = 0; k < branches.size(); ++k) {
        const NetBranch* b = branches[k];
        if (kinds[k] == kBranchCheckValve)
            count += b->resistance < 1.0 ? 1 : 0;
        else if (kinds[k] == kBranchFlowRegulator ||
                 (kinds[k] == kBranchBypass && b->control().impulseNode == nullptr))
            count += b->control().lowerLimit != b->control().upperLimit ? 1 : 0;
    }
    return count;
}

void RegulatorControl::countRepeatedSolve(RegulatorLoopResult& result) {
    // The solve it stands for found its start within the tolerance.
    ++result.solves;
    result.lastErrorCode = kNewtonConverged;
}

// Two flags save work. sameCoefficients means that no setting has changed, so the solve is made on
// the coefficients already read; solveWouldRepeat adds that x did not move either, so no solve is
// made. On entry x is the starting guess, on return the last solution.
RegulatorLoopResult RegulatorControl::solveWithRegulators(double* x) {
    RegulatorLoopResult result;
    result.restartCap = switchableBranchCount() + 1;
    // The last solve read the coefficients and none has changed since (the
    // passes say which settings they changed; the update between cycles may
    // change any).
    bool sameCoefficients = false;
    for (;;) {
        // The last solve found x as it was and no setting changed since: a
        // solve now would do the same, and is counted without being made.
        bool solveWouldRepeat = false;
        // The bound is exclusive: a limit of 20 allows 19 passes, and a limit of 1 leaves only the
        // closing solve. Numbering restarts in each cycle, so the first correction is again a
        // raise.
        for (int pass = 1; pass < options_.iterationLimit; ++pass) {
            // Stays true when the solve is left out, so the repeat flag holds until a setting
            // changes.
            bool untouched = true;
            if (solveWouldRepeat) {
                countRepeatedSolve(result);
            } else {
                untouched = solveOnce(x, result, sameCoefficients);
                sameCoefficients = true;
                if (result.notFinite())
                    return result;
            }
            bool settled = adjustPressureRegulators(pass, x) == 1;
            // Copied now because the differential-pressure pass overwrites lastChanges_. That pass
            // runs only once the pressure regulators are settled.
            RegulatorChanges changes = lastChanges_;
            if (settled) {
                settled = adjustDiffPressureRegulators(pass, x) == 1;
                changes.history = changes.history || lastChanges_.history;
                changes.setting = changes.setting || lastChanges_.setting;
            }
            solveWouldRepeat = untouched && !changes.setting;
            sameCoefficients = sameCoefficients && !changes.setting;
            if (settled)
                break;
            // A pass after the first that left everything as it found it
            // would be repeated to the bit, unsettled, up to the limit.
            if (pass > 1 && solveWouldRepeat && !changes.history) {
                // These are the passes still allowed: with a limit of 20, stopping in pass 3
                // leaves 20 - 1 - 3 = 16. Each would have made one solve, so the solve count grows
                // by the same number.
                result.repeatedPasses += options_.iterationLimit - 1 - pass;
                result.solves += options_.iterationLimit - 1 - pass;
                break;
            }
        }
        // The last pass may have changed settings after its solve, so x is brought into line with
        // them before the flow regulators and check valves are judged.
        if (solveWouldRepeat) {
            countRepeatedSolve(result);
        } else {
            solveOnce(x, result, sameCoefficients);
            if (result.notFinite())
                return result;
        }
        const int changed = updateFlowRegulatorsAndCheckValves(x);
        sameCoefficients = false; // three-way valves change without saying so
        if ((changed & 0xFFFF) == 0)
            break;
        // With three switchable branches the cap is 4: four restarts go ahead, and a fifth change
        // ends the loop with restarts at 5.
        if (++result.restarts > result.restartCap) {
            // Solve once more so the results belong to the coefficients now set.
            solveOnce(x, result, false);
            result.capped = true;
            break;
        }
    }
    return result;
}

// newtonIterations is not taken from the run's options and keeps its default of 15.
HydraulicOptions hydraulicOptionsOf(const EngineOptions& options) {
    HydraulicOptions h;
    h.eps = options.eps;
    h.iterationLimit = options.iterationLimit;
    h.regimeMode = options.regimeFlag != 0;
    h.fixedConsumerResistances = options.fixedResistance != 0;
    return h;
}

} // namespace pelta::engine
