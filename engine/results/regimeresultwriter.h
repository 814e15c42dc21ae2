#pragma once
// The regime result writer: after each solved fragment the node heads
// (US_OUT, NST_OUT), the outdoor temperature (MAIN_OUT), the heat sources'
// graph temperatures (IST_OUT) and one row per element branch of the
// fragment (OK_OUT, UT_OUT, RS_OUT and the kind-row family); after the last
// fragment the rows of the nodes and elements no solved fragment reached.
//
// Every write of a run goes into one transaction on the scheme database,
// committed by commit(): a run that fails while writing (EngineExit, the
// database became read-only or full) leaves every result table as it was
// recreated. Each table is written through one prepared insert.
//
// On a run with more than one thread the rows go to the database from a
// writing thread of their own, and the rows of the nodes and of the
// elements (the pipe sections' cooling times among them) are computed a
// range at a time on the run's workers, each range recording on tapes of its
// own; the run's thread hands the ranges over in their order, with their
// protocol lines and their terms of the heat-loss sums, and writes itself the
// rows whose readings report. The tables get the same rows in the same order
// and the protocol the same lines as on one thread.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/results/elementrows.h"
#include "engine/results/pipesectionresults.h"
#include "engine/results/resultrowwriter.h"
#include "engine/results/rowwritebehind.h"
#include "platform/dao/database.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelta::engine {

class RunContext;
class RunRegistry;

// A row of "Источник тепла" as the IST_OUT rows read it.
struct HeatSourceRow {
    std::string kod, uzel, pr, kod_p, uzel_p, pr_p;
    std::string kod_ist;
};

// The columns of a consumer row ("Потребитель реальный", "Потребитель
// обобщенный") the PT_OUT row of an unsolved consumer carries.
// The texts are views into the source's storage.
struct ConsumerNameRow {
    std::string_view kod, uzel;
    std::string_view name_building;

    bool operator==(const ConsumerNameRow&) const = default;
};

// Consumer rows by node kind (18 generalised, 19 real) and record number.
class ConsumerRowSource {
public:
    virtual ~ConsumerRowSource() = default;
    virtual const ConsumerNameRow* findConsumerRow(int nodeKind, int nomer) const = 0;
};

// What the writer reads besides the solution; the model load provides it.
struct RegimeWriterInputs {
    CHeatNetwork* network = nullptr;
    const ElementRowSource* elementRows = nullptr;
    // Consumer keys and pipe marks of the run's nodes; null: none.
    const RunRegistry* registry = nullptr;
    // Heat system, graph temperatures, norms; null: no IST_OUT temperatures, no tzam.
    const CharacteristicLookups* lookups = nullptr;
    const WaterProperties* water = nullptr;
    std::vector<HeatSourceRow> heatSources;
    // Consumer rows for the PT_OUT rows of consumers no fragment solved; null: none.
    const ConsumerRowSource* consumerRows = nullptr;
};

// The solution of one fragment, vectors by the solver's indices. Without x (a
// variant that returned early) the fragment writes nothing of its own; its
// elements get their rows from writeUnsolved.
struct FragmentSolution {
    const double* x = nullptr;
    const double* temperatures = nullptr;    // by head index; null when the thermal regime did not run
    const double* heatLoss = nullptr;        // by flow index; null when the thermal regime did not run
    const HydraulicSolver* solver = nullptr; // the fragment's numbering; null: every flow index counts
};

class RegimeResultWriter {
public:
    // Writes into `db` (the scheme database) in one transaction begun with the first table.
    RegimeResultWriter(RunContext& run, dao::Database& db, RegimeWriterInputs inputs);
    ~RegimeResultWriter();
    RegimeResultWriter(const RegimeResultWriter&) = delete;
    RegimeResultWriter& operator=(const RegimeResultWriter&) = delete;

    // The rows of the fragment whose nodes carry a fragment mark other than -1;
    // with -dross_yes the regulating bypasses' resistances are kept for
    // writeBackBypassResistances.
    void writeFragment(const FragmentSolution& solution);
    // After the last fragment: US_OUT, PT_OUT, OK_OUT, UT_OUT and the
    // kind-row family for what no solved fragment wrote.
    void writeUnsolved();
    // -dross_yes: the kept resistances into the bypasses' rows ("Байпас"),
    // once the run has converged; the number of rows written.
    int writeBackBypassResistances();
    // Sends every row written to the database (rows go in groups); the rows
    // are read back inside the run after it.
    void flush();
    // The same rows sent in the same order as flush() sends them, but without
    // waiting: with rows written behind, the writing thread sends them after
    // the rows recorded so far.
    void flushBehind();
    // Commits every row written; before it nothing is visible to other users.
    void commit();

    // The elements a range of rows computed on a worker holds (a test makes
    // them few, so that a small network is written in many ranges).
    void setItemsPerRange(std::size_t items) { itemsPerRange_ = std::max<std::size_t>(items, 1); }

    // The pipe heat-loss sums of the fragment last written (reset per fragment).
    const PipeHeatLossSums& pipeHeatLossSums() const { return sums_; }
    // The writer of a table, for the writers of other tables of the run (PT_OUT rows).
    ResultRowWriter& table(ResultTable table);

private:
    using BranchesByKind = std::map<int, std::vector<NetBranch*>>;
    // The rows of the branches of each kind of `order`, in their walk order.
    void writeRowsByKind(const std::vector<int>& order, const BranchesByKind& byKind,
                         const PipeSectionRowInputs& pipeInputs);
    // UT_OUT's rows of a fragment, their cooling times taken ahead.
    void writePipeSectionRows(ResultRowWriter& row, const std::vector<NetBranch*>& sections,
                              const PipeSectionRowInputs& pipeInputs);
    // Whether rows are computed on the workers (see the top of this file).
    bool rowsInRanges() const;
    // The rows of items [0, count) of `table`, a range at a time on the
    // workers: rows(first, last, recorder) records those of one range through
    // recorder.table(); an item it leaves to the run's thread gets its rows
    // from runThreadRow(item), in its turn; handedOver(nodes) takes the nodes
    // the range named once its rows are handed over.
    template <class Rows, class RunThreadRow, class HandedOver>
    void writeInRanges(std::size_t count, ResultTable table, const Rows& rows,
                       const RunThreadRow& runThreadRow, const HandedOver& handedOver);
    // The US_OUT rows of one node of the fragment; true when the node lies in
    // an element's scheme (the pump stations' rows read those). `reference`
    // receives the node under the owner's key that the rows stand for too
    // (null: none), to be marked written.
    bool writeNodeHeadRows(ResultRowWriter& us, NetNode& node, const double* x, const double* temperatures,
                           NetNode*& reference) const;
    // The nodes of the fragment in node-map order: the solver's list when it
    // is given, else every node of the network.
    const std::vector<NetNode*>& fragmentNodes(const FragmentSolution& solution) const;
    void writeNodeHeads(const std::vector<NetNode*>& nodes, const double* x, const double* temperatures);
    void writeMainOut();
    void writeSourceTemperatures();
    // The element walk: links whose end1 is the node, of `kind`.
    void writeElements(int kind, ResultTable table, const FragmentSolution* solution);
    // -dross_yes: the resistance of a regulating bypass of the fragment, kept
    // for its element row.
    void keepBypassResistance(const NetBranch& bypass, const RowSolution& solution);
    void writeUnsolvedNodes();
    void writeUnsolvedConsumers();

    RunContext& run_;
    dao::Database& db_;
    RegimeWriterInputs in_;
    std::optional<dao::DatabaseTransaction> transaction_;
    std::array<std::unique_ptr<ResultRowWriter>, 32> writers_;
    // Writes the rows on a thread of its own when the run has more than one.
    std::unique_ptr<RowWriteBehind> behind_;
    PipeHeatLossSums sums_;
    std::vector<PipeSectionWalk> sectionWalks_;
    PipeSectionCoolingTimes coolingTimes_;
    // Elements a range of rows holds (smaller ranges in tests).
    std::size_t itemsPerRange_ = 256;
    std::vector<std::pair<int, double>> bypassResistances_; // record number, resistance
};

} // namespace pelta::engine
