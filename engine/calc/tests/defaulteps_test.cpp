// Small networks at the default -eps 1e-3, the tolerance users run with:
// iteration counts and flows to 7 digits. The expected values come from a
// separate dense model of the same equations below (numbering, start vector,
// laws, diagonal floor and stopping rules as the engine's documentation gives
// them), solved with its own Gaussian elimination; the engine must agree with
// it to 7 digits, and both with the table.

#include "engine/calc/tests/networkfixture.h"
#include "platform/text/numtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace pelta::engine;
using pelta::engine::testing::TestNetwork;

namespace {

struct PipeSpec {
    int kind; // pipe section or pump unit
    const char* from;
    const char* to;
    double s;    // resistance, or the pump's a
    double b, c; // pump curve a + b·G + c·G²
};

struct NetworkCase {
    const char* name;
    std::map<std::string, double> fixedHeads;
    std::map<std::string, double> extFlows;
    std::vector<PipeSpec> branches; // in the order they are added
    int newtonSteps;                // linear steps of the two solves of the loop
    int worstErrorCode;             // of the loop's solves
    std::vector<const char*> flows; // "%.7g" of every branch flow, in `branches` order
};

// ---- The separate model ------------------------------------------------------

class DenseModel {
public:
    explicit DenseModel(const NetworkCase& c) : case_(c) {
        for (const PipeSpec& b : c.branches) {
            names_.push_back(b.from);
            names_.push_back(b.to);
        }
        for (const auto& [name, head] : c.fixedHeads)
            names_.push_back(name);
        for (const auto& [name, flow] : c.extFlows)
            names_.push_back(name);
        std::sort(names_.begin(), names_.end()); // one-letter names sort as their keys
        names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
        // Flow unknowns: nodes in order, each node's branches last added first,
        // where the node is the first end.
        flowOf_.assign(c.branches.size(), -1);
        int k = 0;
        for (const std::string& node : names_)
            for (int b = static_cast<int>(c.branches.size()) - 1; b >= 0; --b)
                if (c.branches[b].from == node)
                    flowOf_[b] = k++;
        for (const std::string& node : names_)
            headOf_[node] = k++;
        for (const std::string& node : names_)
            if (c.fixedHeads.count(node))
                extraOf_[node] = k++;
        n_ = k;
    }

    // The start vector: 100 + i/n with the last entry 0; branch flows by the
    // count of links visited; heads by the count continued over the nodes.
    std::vector<double> start() const {
        std::vector<double> x(n_);
        for (int i = 0; i < n_; ++i)
            x[i] = 100.0 + double(i) / n_;
        x[n_ - 1] = 0.0;
        int counter = 0;
        for (const std::string& node : names_) {
            for (int b = static_cast<int>(case_.branches.size()) - 1; b >= 0; --b) {
                const PipeSpec& p = case_.branches[b];
                if (p.from != node && p.to != node)
                    continue;
                if (p.from == node) {
                    x[flowOf_[b]] = p.kind == kBranchPipeSection ? 0.0 : double(counter) / n_ + 100.0;
                }
                ++counter;
            }
        }
        for (const std::string& node : names_) {
            const auto fixed = case_.fixedHeads.find(node);
            x[headOf_.at(node)] = fixed != case_.fixedHeads.end() ? fixed->second : double(counter) / n_;
            ++counter;
        }
        return x;
    }

    // Residuals r = -f and the dense Jacobian with its floored diagonal.
    void system(const std::vector<double>& x, std::vector<double>& r,
                std::vector<std::vector<double>>& j) const {
        r.assign(n_, 0.0);
        j.assign(n_, std::vector<double>(n_, 0.0));
        auto sign = [](double v) { return v > 0.0 ? 1.0 : -1.0; };
        for (std::size_t b = 0; b < case_.branches.size(); ++b) {
            const PipeSpec& p = case_.branches[b];
            const int row = flowOf_[b];
            const int h1 = headOf_.at(p.from), h2 = headOf_.at(p.to);
            const double g = x[row];
            j[row][h1] = 1.0;
            j[row][h2] = -1.0;
            if (p.kind == kBranchPumpUnit) {
                r[row] = -(x[h1] - x[h2] + p.s + p.b * g + p.c * g * g);
                j[row][row] = p.b + 2.0 * p.c * g;
            } else {
                r[row] = -(x[h1] - x[h2] - p.s * sign(g) * g * g);
                const double slopeS = p.s * g * g < 0.001 ? 0.0 : p.s;
                j[row][row] = -2.0 * slopeS * sign(g) * g;
            }
        }
        for (const std::string& node : names_) {
            const int row = headOf_.at(node);
            const auto ext = case_.extFlows.find(node);
            double f = ext != case_.extFlows.end() ? ext->second : 0.0;
            for (std::size_t b = 0; b < case_.branches.size(); ++b) {
                const PipeSpec& p = case_.branches[b];
                const double u = p.from == node ? 1.0 : p.to == node ? -1.0 : 0.0;
                f += u * x[flowOf_[b]];
                j[row][flowOf_[b]] += u;
            }
            if (extraOf_.count(node)) {
                f += x[extraOf_.at(node)];
                j[row][extraOf_.at(node)] = 1.0;
            }
            r[row] = -f;
        }
        for (const auto& [node, q] : extraOf_) {
            r[q] = -(x[headOf_.at(node)] - case_.fixedHeads.at(node));
            j[q][headOf_.at(node)] = 1.0;
        }
        for (int i = 0; i < n_; ++i)
            if (std::fabs(j[i][i]) < 1e-6)
                j[i][i] = 1e-6;
    }

    // Newton with the stopping rules of the solve; returns the linear steps.
    int newton(std::vector<double>& x, double eps, int limit) const {
        std::vector<double> r;
        std::vector<std::vector<double>> j;
        for (int i = 0; i < limit; ++i) {
            system(x, r, j);
            double sum = 0.0;
            for (double v : r)
                sum += std::fabs(v);
            if (sum <= eps)
                return i;
            const std::vector<double> dx = gauss(j, r);
            double step = 0.0;
            for (int k = 0; k < n_; ++k) {
                x[k] += dx[k];
                step += std::fabs(dx[k]);
            }
            if (step <= eps)
                return i + 1;
        }
        return limit;
    }

    int flowIndex(std::size_t branch) const { return flowOf_[branch]; }

private:
    static std::vector<double> gauss(std::vector<std::vector<double>> a, std::vector<double> b) {
        const int n = static_cast<int>(b.size());
        for (int k = 0; k < n; ++k) {
            int p = k;
            for (int i = k + 1; i < n; ++i)
                if (std::fabs(a[i][k]) > std::fabs(a[p][k]))
                    p = i;
            std::swap(a[k], a[p]);
            std::swap(b[k], b[p]);
            for (int i = k + 1; i < n; ++i) {
                const double m = a[i][k] / a[k][k];
                for (int c = k; c < n; ++c)
                    a[i][c] -= m * a[k][c];
                b[i] -= m * b[k];
            }
        }
        std::vector<double> x(n);
        for (int k = n - 1; k >= 0; --k) {
            double s = b[k];
            for (int c = k + 1; c < n; ++c)
                s -= a[k][c] * x[c];
            x[k] = s / a[k][k];
        }
        return x;
    }

    const NetworkCase& case_;
    std::vector<std::string> names_;
    std::vector<int> flowOf_;
    std::map<std::string, int> headOf_;
    std::map<std::string, int> extraOf_;
    int n_ = 0;
};

std::string sevenDigits(double v) {
    return pelta::text::formatC("%.7g", v);
}

const NetworkCase kCases[] = {
    {"pipes in series",
     {{"A", 100.0}},
     {{"C", 10.0}},
     {{kBranchPipeSection, "A", "B", 0.02, 0, 0}, {kBranchPipeSection, "B", "C", 0.03, 0, 0}},
     2,
     0,
     {"9.999993", "9.999995"}},
    {"parallel pipes",
     {{"A", 100.0}},
     {{"B", 30.0}},
     {{kBranchPipeSection, "A", "B", 0.01, 0, 0}, {kBranchPipeSection, "A", "B", 0.04, 0, 0}},
     4,
     0,
     {"20", "10"}},
    {"loop",
     {{"A", 80.0}},
     {{"B", 5.0}, {"C", 20.0}},
     {{kBranchPipeSection, "A", "B", 0.02, 0, 0},
      {kBranchPipeSection, "B", "C", 0.05, 0, 0},
      {kBranchPipeSection, "A", "C", 0.03, 0, 0}},
     3,
     0,
     {"11.86711", "6.867108", "13.13289"}},
    // The first solve stops at its 15 iterations (65); the second converges.
    {"two sources",
     {{"A", 100.0}, {"D", 90.0}},
     {{"B", 15.0}},
     {{kBranchPipeSection, "A", "B", 0.04, 0, 0}, {kBranchPipeSection, "D", "B", 0.02, 0, 0}},
     23,
     65,
     {"15.80124", "-0.8012363"}},
    {"pump and pipe",
     {{"A", 10.0}},
     {{"C", 20.0}},
     {{kBranchPumpUnit, "A", "B", 50.0, -0.1, -0.01}, {kBranchPipeSection, "B", "C", 0.02, 0, 0}},
     2,
     0,
     {"19.99986", "19.99993"}},
};

} // namespace

TEST(DefaultTolerance, SmallNetworksAgreeWithTheSeparateModel) {
    const double eps = 0.001; // -eps as users run it
    for (const NetworkCase& c : kCases) {
        // The engine.
        TestNetwork t;
        std::vector<NetBranch*> branches;
        for (const PipeSpec& p : c.branches) {
            t.node(p.from);
            t.node(p.to);
        }
        for (const auto& [name, flow] : c.extFlows)
            t.node(name).extFlow = flow;
        for (const PipeSpec& p : c.branches) {
            NetBranch& b = t.branch(p.kind, p.from, p.to, p.s);
            if (p.kind == kBranchPumpUnit) {
                b.setLowerLimit(p.b);
                b.setUpperLimit(p.c);
            }
            branches.push_back(&b);
        }
        for (const auto& [name, head] : c.fixedHeads)
            t.fixHead(t.node(name), head);
        HydraulicOptions options; // the defaults: -eps 1e-3, -iter 20, 15 Newton iterations
        ASSERT_EQ(options.eps, eps);
        const RegulatorLoopResult loop =
            t.solve(*t.net.FindNode(TestNetwork::key(c.fixedHeads.begin()->first)), options);
        EXPECT_EQ(loop.solves, 2) << c.name;
        EXPECT_EQ(loop.worstErrorCode, c.worstErrorCode) << c.name;
        EXPECT_EQ(loop.lastErrorCode, 0) << c.name;

        // The model: the loop's two solves, the second from the first's result.
        const DenseModel model(c);
        std::vector<double> x = model.start();
        ASSERT_EQ(x.size(), t.x.size()) << c.name;
        int steps = model.newton(x, eps, 15);
        steps += model.newton(x, eps, 15);

        EXPECT_EQ(t.solver->totalNewtonIterations(), steps) << c.name;
        EXPECT_EQ(steps, c.newtonSteps) << c.name;
        ASSERT_EQ(c.flows.size(), c.branches.size()) << c.name;
        for (std::size_t b = 0; b < c.branches.size(); ++b) {
            const double modelFlow = x[model.flowIndex(b)];
            EXPECT_EQ(sevenDigits(t.flow(*branches[b])), sevenDigits(modelFlow)) << c.name << " branch " << b;
            EXPECT_EQ(sevenDigits(modelFlow), c.flows[b]) << c.name << " branch " << b;
        }
    }
}
