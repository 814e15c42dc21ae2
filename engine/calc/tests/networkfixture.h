#pragma once
// Small networks built in memory for the solver tests.

#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/calc/hydraulics/regulatorcontrol.h"
#include "engine/input/nodekey.h"
#include "engine/input/runregistry.h"

#include <memory>
#include <string>
#include <vector>

namespace pelta::engine::testing {

class TestNetwork {
public:
    static std::string key(const std::string& name, const char* pipe = "П") {
        return formatNodeName("1", name, pipe);
    }

    NetNode& node(const std::string& name, const char* pipe = "П", double elevation = 0.0) {
        NetNode& n = net.FindOrAddNode(key(name, pipe));
        n.kind = kNodePlain;
        n.elevation = elevation;
        return n;
    }
    NetNode& atmosphere() {
        if (atm == nullptr) {
            atm = &net.FindOrAddNode(atmosphereNodeKey());
            atm->kind = kNodeAtmosphere;
        }
        return *atm;
    }
    NetBranch& branch(int kind, const std::string& a, const std::string& b, double s, const char* pipeA = "П",
                      const char* pipeB = "П") {
        NetBranch* br = net.AddBranch(key(a, pipeA), key(b, pipeB), true);
        br->kind = kind;
        br->resistance = s;
        return *br;
    }
    void fixHead(NetNode& n, double head) {
        net.setFixedHead(n, head);
        n.fixedHeadIndex = fixedHeads++;
    }

    // Marks the fragment of `start`, numbers it and sizes the system.
    void prepare(NetNode& start) {
        net.ResetMarks();
        if (atm != nullptr)
            atm->fragmentMark = -2;
        markFragment(&start, nullptr);
        solver = std::make_unique<HydraulicSolver>(net, atm);
        solver->setWorkers(workers, smallestPart);
        solver->numberUnknowns();
        solver->sizeSystem();
        x.assign(solver->unknownCount(), 0.0);
        solver->initialGuess(solver->unknownCount(), x.data());
    }

    // The whole fragment solve: regulator loop, then the held flows restored.
    RegulatorLoopResult solve(NetNode& start, HydraulicOptions options = {}) {
        prepare(start);
        RegulatorControl control(*solver, options);
        RegulatorLoopResult result = control.solveWithRegulators(x.data());
        solver->addBranchValuesToVector(solver->unknownCount(), x.data());
        return result;
    }

    // A fragment whose atmosphere node takes an extra flow that the numbering
    // did not count, so the assembly's row count differs from the unknowns'
    // (n = 5, 6 rows). Prepared; returns the start node.
    NetNode& prepareRowCountMismatch() {
        NetNode& a = node("A");
        node("B");
        fixHead(a, 10.0);
        branch(kBranchPipeSection, "A", "B", 1.0);
        atmosphere().fixedHeadIndex = 5;
        prepare(a);
        return a;
    }

    double head(const std::string& name, const char* pipe = "П") {
        return x[net.FindNode(key(name, pipe))->headIndex];
    }
    double flow(const NetBranch& b) const { return x[b.flowIndex]; }

    CHeatNetwork net;
    NetNode* atm = nullptr;
    int fixedHeads = 0;
    std::unique_ptr<HydraulicSolver> solver;
    std::vector<double> x;
    // Threads the solver is given, and the least rows or work of a part.
    WorkerPool* workers = nullptr;
    int smallestPart = 1 << 14;
};

} // namespace pelta::engine::testing
