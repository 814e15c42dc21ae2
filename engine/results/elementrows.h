#pragma once
// Element result rows: one row per two-node element (regulators, pump units,
// bypasses, valves, orifices, check valves, heat exchangers and the like) in
// the result table of its kind, combining the keys and fixed data of the
// element's row with the solved flow and heads. The element rows come from
// the model load as plain records (ElementRowSource).

#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/input/heatnetwork.h"
#include "engine/results/resultrowwriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pelta::engine {

// One element row as the result writers read it: its key, state and node
// keys, and the columns of its kind the fillers use (the others stay 0 or
// empty).
struct ElementResultRecord {
    int nomer = 0;
    std::string sost;
    std::string kod1, uzel1, pr1, kod2, uzel2, pr2, kod_p, uzel_p, pr_p;
    // Pipe section.
    double diametr = 0.0, dlina = 0.0, truba = 1.0, scher = 0.0, mestnoe = 0.0, dolja = 0.0;
    std::string name_typ;
    // Pump unit.
    double h = 0.0, k_nas = 0.0, r1 = 0.0, r2 = 0.0, hmin = 0.0, qmin = 0.0, hmax = 0.0, qmax = 0.0;
    std::string tip_nas;
    // Pressure regulator (controlled node), differential-pressure regulator (impulse node).
    std::string uzu_k, uzu, przu;
    std::string kod_impulsa, uzel_impulsa, pr_impulsa;
    double h_uzu = 0.0, h_regul = 0.0, delta = 0.0, q_zad = 0.0;
    // Bypass.
    double diam = 0.0;
    int dln = 0;
    std::string ustanovka;
    // Valve (name) and orifice (name_mesto).
    std::string name, name_mesto;

    bool operator==(const ElementResultRecord&) const = default;
};

// The element rows of the run by branch kind and record number.
class ElementRowSource {
public:
    virtual ~ElementRowSource() = default;
    // Null when the element table has no row of that nomer.
    virtual const ElementResultRecord* findElementRow(int branchKind, int nomer) const = 0;
    // The row's diametr alone; nullopt when there is no row.
    virtual std::optional<double> findElementDiameter(int branchKind, int nomer) const {
        const ElementResultRecord* row = findElementRow(branchKind, nomer);
        return row != nullptr ? std::optional<double>(row->diametr) : std::nullopt;
    }
    // The row unpacked into `into`; false (and `into` as it was) when there is none.
    virtual bool readElementRow(int branchKind, int nomer, ElementResultRecord& into) const {
        const ElementResultRecord* row = findElementRow(branchKind, nomer);
        if (row != nullptr)
            into = *row;
        return row != nullptr;
    }
    // Readies readElementRow and findElementDiameter to be called from several
    // threads at once, until the source changes; false when they cannot be.
    virtual bool readyForConcurrentReads() const { return false; }
};

// Element rows kept in memory in a compact form: a large network has
// hundreds of thousands of them, and a whole record per row would cost most of
// the run's memory. A row found is unpacked into a record the table keeps: the
// pointer findElementRow returns stays valid until its next call. A row added
// again under the same kind and number replaces the earlier one.
class ElementRowTable : public ElementRowSource {
public:
    ElementRowTable();
    ~ElementRowTable() override;
    ElementRowTable(const ElementRowTable&) = delete;
    ElementRowTable& operator=(const ElementRowTable&) = delete;

    void add(int branchKind, const ElementResultRecord& record);
    // Once every row is in: the spare capacity of the growing buffers goes.
    void shrinkToFit();
    const ElementResultRecord* findElementRow(int branchKind, int nomer) const override;
    // Without unpacking the row.
    std::optional<double> findElementDiameter(int branchKind, int nomer) const override;
    bool readElementRow(int branchKind, int nomer, ElementResultRecord& into) const override;
    // Orders the rows of every kind, which the look-ups would otherwise do on first use.
    bool readyForConcurrentReads() const override;

private:
    struct Rows;
    std::unique_ptr<Rows> rows_;
};

// The solution a row is written with: unknowns by flow and head index.
// Without one (the pass over unsolved elements) only the fixed data is written.
struct RowSolution {
    const double* x = nullptr;
    // The solver of the fragment: tells its flows from indices that earlier
    // fragments left on their branches. Null: every index counts.
    const HydraulicSolver* solver = nullptr;
    // Whether the branch's flow unknown belongs to the fragment being written.
    bool hasFlow(const NetBranch& branch) const {
        return x != nullptr && branch.flowIndex >= 0 &&
               (solver == nullptr || solver->hasFlowUnknown(&branch));
    }
    double flow(const NetBranch& branch) const { return x[branch.flowIndex]; }
    double head(const NetNode& node) const { return x[node.headIndex]; }
    double pressure(const NetNode& node) const { return head(node) - node.elevation; }
};

// Where a kind's row goes.
struct ElementKindRow {
    int branchKind;
    ResultTable table;
};

// The element kinds of the kind-row family in their order.
const std::vector<ElementKindRow>& elementKindRowOrder();

// Common row step with the kind's filler: keys, the kind's fields, sos
// "Закрыто" for a disconnected element, nomer_m. `record.pr1`/`pr2` are taken
// from the branch's ends. `network` finds twins of downstream nodes.
void writeElementRow(ResultRowWriter& row, CHeatNetwork& network, const ElementResultRecord& record,
                     const NetBranch& branch, const RowSolution& solution, std::ostream& protocol);

// The DR_OUT row of a consumer sized by the throttling pass: the record's
// fields with kod, uzel and b3 (the consumer's name) given, and the comment
// (the consumer's messages). A refused row ends the run as every result row.
void writeDrOutRow(ResultRowWriter& row, std::string_view kod, std::string_view uzel, std::string_view name,
                   std::string_view comment, DrOutRecord record);

// 10·sqrt(|g| / sqrt(|hU − hD − g²·s|)): orifice diameter (mm) of a bypass.
double bypassOrificeDiameter(double g, double hU, double hD, double s);
// |dH| / G² when dH ≥ 0 and G ≠ 0, else 0.
double resistanceFromHeadDrop(double dH, double G);

// A twin's pair difference p(supply) − p(return) with the return node the one
// whose key ends in "О".
double pairPressureDifference(const RowSolution& solution, const NetNode& a, const NetNode& b);

// The twin of `node` (its key on the other pipe), found beside it in the
// node map when `solver` numbered it; null when there is none.
NetNode* findTwin(CHeatNetwork& network, const NetNode& node, const HydraulicSolver* solver);
// The twin of `node` when it exists and belongs to the fragment being written.
NetNode* twinInFragment(CHeatNetwork& network, const NetNode& node, const HydraulicSolver* solver);

} // namespace pelta::engine
