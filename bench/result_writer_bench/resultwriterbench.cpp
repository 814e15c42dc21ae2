// Speed of the regime result writer: the result tables of a solved synthetic
// network written through the database layer, beside the same rows inserted
// through the SQLite C API (one prepared statement and one transaction per
// table) into an identical fresh database. Prints both times and the ratio.
//
// result_writer_bench [consumers]   (default 100000)

#include "bench/hydraulic_bench/benchnetwork.h"
#include "bench/support/resulttablerows.h"
#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/calc/hydraulics/regulatorcontrol.h"
#include "engine/driver/resulttables.h"
#include "engine/input/nodekey.h"
#include "engine/results/regimeresultwriter.h"
#include "engine/run/runcontext.h"
#include "platform/dao/database.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace pelta;
using namespace pelta::engine;
using namespace pelta::benchsupport;

namespace {

// Element rows by record number, as the model load would keep them.
class BenchElementRows : public ElementRowSource {
public:
    // The row goes to the position recordNumber - 1, which is what lets findElementRow index the
    // list directly. The first branch gets number 1 and sits at rows_[0] with dlina 50 + 1 % 100 =
    // 51 and diametr 50 + 25 * (1 % 8) = 75, so the figures vary from row to row but repeat from
    // run to run.
    void add(NetBranch& b) {
        b.recordNumber = static_cast<int>(rows_.size()) + 1;
        ElementResultRecord r;
        r.nomer = b.recordNumber;
        const NodeKeyParts one = splitNodeKey(b.end1->Key()), two = splitNodeKey(b.end2->Key());
        r.kod1 = one.kod;
        r.uzel1 = one.uzel;
        r.kod2 = two.kod;
        r.uzel2 = two.uzel;
        r.dlina = 50.0 + b.recordNumber % 100;
        r.diametr = 50.0 + 25.0 * (b.recordNumber % 8);
        r.mestnoe = 1.5;
        r.scher = 0.5;
        rows_.push_back(std::move(r));
    }
    // The first argument is ignored, as all rows sit in one list. Zero, a negative number or one
    // past the last row gives null. The pointer leads into rows_, which a later add may move, so
    // main finishes adding before the writer gets this object.
    const ElementResultRecord* findElementRow(int, int nomer) const override {
        return nomer >= 1 && nomer <= static_cast<int>(rows_.size())
                   ? &rows_[static_cast<std::size_t>(nomer - 1)]
                   : nullptr;
    }

private:
    std::vector<ElementResultRecord> rows_;
};

// Called before the clock starts, so that making the file and its tables is not charged to the
// writer. A failure here ends the whole program with status 1.
void freshDatabase(dao::Database& db, const std::string& path, RunContext& run) {
    dao::Database::createDatabase(path);
    db.open(path);
    if (!recreateResultTables(db, false, run.console())) {
        std::fprintf(stderr, "result tables not created\n");
        std::exit(1);
    }
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: result_writer_bench [CONSUMERS]\n"
    "  the regime result writer on a solved synthetic network (100000 consumers unless given)\n"
    "  beside the same rows inserted through the SQLite C API\n";

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, kUsage, {});
    const std::vector<int> sizes = arguments.sizes({100000});
    // Without an argument the list holds the default size, so only two or more sizes are refused
    // here.
    if (sizes.size() != 1)
        arguments.refuse("one network size at most");
    const int consumers = sizes.front();
    // mkdtemp writes the real name over the six X's in place, so afterwards the string itself is
    // the folder path.
    std::string folder = (std::filesystem::temp_directory_path() / "result-writer-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;

    bench::BuiltNetwork built;
    bench::buildBenchNetwork(built, consumers);
    BenchElementRows elementRows;
    // Links at a branch's second end are skipped, so that a branch met from both its nodes gets
    // one row and one number. Branches of kind kBranchRealConsumer get no row.
    for (NetNode* node : built.net.orderedNodes())
        for (BranchLink link = node->incident; link; link = link.next())
            if (!link.atSecondEnd() && link.branch()->kind != kBranchRealConsumer)
                elementRows.add(*link.branch());

    built.net.ResetMarks();
    // Set after ResetMarks and before markFragment, so that the mark is in place when the marking
    // sets out from the start node.
    built.atmosphere->fragmentMark = -2;
    markFragment(built.start, nullptr);
    HydraulicSolver solver(built.net, built.atmosphere);
    // Numbering and sizing come before unknownCount, since x takes its length from that count.
    solver.numberUnknowns();
    solver.sizeSystem();
    const int n = solver.unknownCount();
    std::vector<double> x(static_cast<std::size_t>(n));
    solver.initialGuess(n, x.data());
    RegulatorControl control(solver, HydraulicOptions{});
    control.solveWithRegulators(x.data());
    // The solution is finished once, ahead of the loop. Every repetition hands the writer the same
    // x by pointer, so the vector must not be resized or freed before the last one.
    solver.addBranchValuesToVector(n, x.data());

    // Each way three times, alternating, each into a fresh database; the
    // shortest time of each counts (the machine is shared).
    constexpr int kRepetitions = 3;
    CapturedRun run;
    // Holds only pointers to locals of main, which all outlive the writers made in the loop.
    RegimeWriterInputs inputs;
    inputs.network = &built.net;
    inputs.elementRows = &elementRows;
    inputs.registry = &run.registry;
    double layerSeconds = 1e30, directSeconds = 1e30;
    std::vector<TableRows> tables;
    long rows = 0;
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        const std::string layerPath = folder + "/layer" + std::to_string(repetition) + ".mdb";
        dao::Database layerDb;
        freshDatabase(layerDb, layerPath, run);
        for (NetNode* node : built.net.orderedNodes()) {
            // The network is kept between repetitions while the database is new each time. Marks
            // left from the run before would stand for rows the new file does not hold.
            node->resultWritten = 0;
            for (BranchLink link = node->incident; link; link = link.next())
                link.branch()->resultWritten = 0;
        }
        // The time covers building the writer, writing, the commit and the writer's destruction at
        // the end of the block, but not closing the database.
        auto start = Clock::now();
        {
            RegimeResultWriter writer(run, layerDb, inputs);
            writer.writeFragment(FragmentSolution{x.data(), nullptr, nullptr, &solver});
            writer.writeUnsolved();
            writer.commit();
        }
        layerSeconds = std::min(layerSeconds, secondsSince(start));
        layerDb.close();

        // Filled in the first repetition and used again in the later ones, so the rows are counted
        // once. The file has to be closed before and removed after this step.
        if (tables.empty()) {
            // The rows the layer stored, to insert them again through the C API.
            tables = storedResultRows(layerPath);
            for (const TableRows& t : tables)
                rows += static_cast<long>(t.rows.size());
        }
        std::filesystem::remove(layerPath);

        const std::string directPath = folder + "/direct" + std::to_string(repetition) + ".mdb";
        // The direct way takes its own time and returns the seconds.
        directSeconds = std::min(directSeconds, insertResultRowsDirect(directPath, tables));
        std::filesystem::remove(directPath);
    }
    std::filesystem::remove_all(folder);

    std::printf("result tables of %d consumers: %ld rows in %zu tables\n", consumers, rows, tables.size());
    for (const TableRows& t : tables)
        std::printf("  %-8s %zu rows\n", t.name.c_str(), t.rows.size());
    std::printf("writer through the layer   %8.3f s (shortest of %d)\n", layerSeconds, kRepetitions);
    std::printf("same rows, SQLite C API    %8.3f s (shortest of %d)\n", directSeconds, kRepetitions);
    std::printf("ratio layer / C API        %8.2f (aim 1.30 or less)\n", layerSeconds / directSeconds);
    if (!run.protocolText.empty())
        std::printf("protocol: %.300s\n", run.protocolText.c_str());
    return 0;
}
