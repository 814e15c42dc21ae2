#include "engine/entry/stagedriver.h"

#include "engine/calc/hydraulics/hydraulicreports.h"
#include "engine/driver/resulttables.h"
#include "engine/entry/consumerloadservices.h"
#include "engine/entry/fragmentsolve.h"
#include "engine/entry/resultwriterstep.h"
#include "engine/entry/thermalstep.h"
#include "engine/entry/throttlingstep.h"
#include "engine/entry/timedsteps.h"
#include "engine/heatloss/heatlossmode.h"
#include "engine/input/nodekey.h"
#include "engine/load/modelload.h"
#include "engine/lookups/modellookups.h"
#include "engine/results/resultrowwriter.h"
#include "engine/run/engineexit.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/fs/folders.h"

#include <optional>
#include <vector>

namespace pelta::engine {

namespace {

// Points the run's registry at the network for one run, and away again
// however the run ends.
class RunNetwork {
public:
    explicit RunNetwork(RunContext& run) : run_(run) { run_.registry.network = &network; }
    ~RunNetwork() {
        run_.registry.network = nullptr;
        run_.registry.atmosphereNode = nullptr;
    }
    RunNetwork(const RunNetwork&) = delete;
    RunNetwork& operator=(const RunNetwork&) = delete;

    CHeatNetwork network;

private:
    RunContext& run_;
};

// Above this many nodes a fragment without a fixed head is named by its start only.
constexpr int kListedNetworkNodes = 10;

// An automated real consumer in service on the current fragment's supply pipe.
bool fragmentHasAutomatedSubstation(const HydraulicSolver& solver, const lookups::ModelLookups& model) {
    for (const NetNode* node : solver.fragmentNodes()) {
        if (node->pipe != U'П' || node->kind != kNodeRealConsumer || node->automated == 0)
            continue;
        const lookups::RealConsumerRecord* record = model.findRealConsumer(keyWithBlankPipe(node->Key()));
        if (record != nullptr && firstCharOf(record->sost) != U'*')
            return true;
    }
    return false;
}

// Marks the fragment of `start` alone. `marked` holds on entry every node that
// carries a mark (the fragments marked before), and on return the nodes of
// this fragment; `atmosphereLinks` receives the atmosphere's links into it.
void markFrom(CHeatNetwork& network, NetNode* atmosphere, NetNode* start, std::vector<NetNode*>& marked,
              std::vector<BranchLink>& atmosphereLinks) {
    network.ResetMarksOf(marked);
    // After the collection the list held every node; a fragment needs less.
    marked.clear();
    marked.shrink_to_fit();
    if (atmosphere != nullptr)
        atmosphere->fragmentMark = -2;
    markFragment(start, nullptr, &marked, &atmosphereLinks);
    if (atmosphere != nullptr && atmosphere->fragmentMark == -2)
        marked.push_back(atmosphere);
}

// The fixed-head nodes that start a fragment, in node-map order: a fixed-head
// node reached from an earlier one starts none, nor does one without a branch.
// Every node they marked goes to `marked`.
std::vector<NetNode*> collectFragmentStarts(CHeatNetwork& network, NetNode* atmosphere,
                                            std::vector<NetNode*>& marked) {
    std::vector<NetNode*> starts;
    marked.clear();
    network.ResetMarks();
    // Every node at most once, the atmosphere included.
    marked.reserve(network.orderedNodes().size());
    if (atmosphere != nullptr) {
        atmosphere->fragmentMark = -2;
        marked.push_back(atmosphere);
    }
    std::vector<NetNode*> reached;
    for (NetNode* node : network.orderedNodes()) {
        if (!node->incident || node->fragmentMark != -1 || node->fixedHeadIndex == -1)
            continue;
        markFragment(node, nullptr, &reached);
        marked.insert(marked.end(), reached.begin(), reached.end());
        starts.push_back(node);
    }
    return starts;
}

// "фрагмент k из m", the fixed-head nodes, and the nodes of a fragment
// without a real fixed head.
void announceFragment(RunContext& run, CHeatNetwork& network, const HydraulicSolver& solver, NetNode* start,
                      int& announced, std::size_t fragments) {
    ConsoleStream& out = run.console();
    const int nodes = solver.nodeUnknownCount();
    const int fixedHeads = solver.fixedHeadCount();
    if (nodes <= 2)
        return;
    out << "фрагмент " << announced++ << " из " << fragments << "\n";
    // The atmosphere holds a head too, but it is no fixed-head node of the scheme.
    const int givenHeads = fixedHeads - (solver.atmosphereLinked() ? 1 : 0);
    if (givenHeads > 1) {
        out << "Узлов с заданным напором " << givenHeads << "\n";
        for (const NetNode* node : solver.fragmentNodes())
            if (node->fixedHeadIndex != -1 && node != solver.atmosphere())
                out << NetNode::DisplayName(*node) << "\n";
    }
    if (fixedHeads == 0 || (fixedHeads == 1 && solver.atmosphereLinked())) {
        if (network.nodeCount() > kListedNetworkNodes) {
            out << "Большой фрагмент от " << NetNode::DisplayName(*start) << "\n";
        } else {
            for (const NetNode* node : solver.fragmentNodes())
                out << NetNode::DisplayName(*node) << "\n";
            out << "\n";
        }
    }
}

FragmentVariant chooseVariant(RunContext& run, const HydraulicSolver& solver,
                              const lookups::ModelLookups& model, ThermalStep& thermal,
                              double designOutdoorTemperature) {
    const EngineOptions& options = run.options;
    if (options.regimeFlag == 0)
        return options.thermalDross != 0 && options.noHeatLossStep == 0 ? FragmentVariant::ThrottlingHeatLoss
                                                                        : FragmentVariant::Throttling;
    if (!fragmentHasAutomatedSubstation(solver, model))
        return FragmentVariant::Regime;
    if (!thermal.checkThermalInputs(designOutdoorTemperature)) {
        run.console() << "Невозможен расчет автоматических тепловых пунктов\n";
        return FragmentVariant::Regime;
    }
    return options.seasonCode == 0 ? FragmentVariant::RegimeAutomated : FragmentVariant::Regime;
}

// The checks between the model load and the fragments; false stops the run.
bool inputsAllowFragments(RunContext& run, const lookups::ModelLookups& model) {
    const lookups::HeatSystemRecord* system = model.getHeatSystem();
    if (system == nullptr) {
        run.console() << "Не задана Система теплоснабжения\n";
        return false;
    }
    const double outdoor = run.options.outdoorTemperature;
    if (run.options.seasonCode == 0 && (outdoor < system->t_or || outdoor > system->t_vnew)) {
        run.console() << "Температура наружного воздуха должна быть от " << system->t_or << " до "
                      << system->t_vnew << "\n"
                      << "Расчет режима не производится\n";
        return false;
    }
    return !run.isFatalError();
}

} // namespace

namespace {

// The run's results transaction on the scheme database: begun once the
// checks let the run compute, it recreates the result tables and takes every
// write of the run (result rows, the computed values written back into the
// input tables, the sizing) up to one commit at the end. A run that stops,
// fails or is killed before that commit leaves every table as it was.
class ResultsTransaction {
public:
    // False (with a line) when the database refuses the writes.
    bool begin(RunContext& run, bool throttling) {
        dao::Database& db = run.schemeDatabase();
        try {
            transaction_.emplace(db);
        } catch (const dao::DaoException& e) {
            run.console() << "Ошибка записи результатов: " << e.description() << "\n";
            return false;
        }
        return recreateResultTables(db, throttling, run.console());
    }
    void commit() {
        try {
            transaction_->commit();
        } catch (const dao::DaoException& e) {
            throw EngineExit{kResultWriteExitCode,
                             std::string("Ошибка записи результатов: ") + e.what() + "\n"};
        }
    }

private:
    std::optional<dao::DatabaseTransaction> transaction_;
};

} // namespace

void runCalculation(RunContext& run, const CalculationSteps& steps) {
    // Declared first, so it rolls back after every writer has gone.
    ResultsTransaction results;
    PhaseScope loadTime(run.phaseTimes, RunPhase::Load);
    dao::Database& db = run.schemeDatabase();
    const bool throttling = run.options.regimeFlag == 0;
    lookups::ModelLookups model(run);
    model.loadReferenceData(steps.programFolder);
    if (run.isFatalError())
        return;

    RunNetwork runNetwork(run);
    CHeatNetwork& network = runNetwork.network;
    ConsumerLoadServices services(model, run);
    const ModelLoadResult load = loadNetworkModel(run, db, services);
    if (!load.stoppedOnFatalError)
        checkCalcSchemeRows(run, network,
                            [&](std::string_view kod) { return model.findCalcScheme(kod) != nullptr; });
    if (load.stoppedOnFatalError || !inputsAllowFragments(run, model)) {
        // Nothing is computed: the exit code says so.
        run.setFatalError();
        return;
    }
    const double designOutdoorTemperature = model.getHeatSystem()->t_or;
    // Every consumer at no flow computes nothing worth a result.
    const bool noConsumerResistance = services.noConsumerResistance();
    if (noConsumerResistance)
        run.console() << "Ни у одного из " << services.consumersWithoutResistance()
                      << " потребителей не задано сопротивление; сопротивления записывает расчет с "
                         "дросселированием (-dross -dross_yes)\n";

    NetNode* atmosphere = run.registry.atmosphereNode;
    std::vector<NetNode*> marked;
    const std::vector<NetNode*> starts = collectFragmentStarts(network, atmosphere, marked);
    if (starts.empty()) {
        run.console() << "Нет узлов связанных с узлом с заданным напором\n";
        run.setFatalError();
        return;
    }
    if (!results.begin(run, throttling)) {
        run.setFatalError();
        return;
    }

    std::unique_ptr<ThermalStep> thermal = steps.makeThermalStep ? steps.makeThermalStep(run, model, load)
                                                                 : std::make_unique<SkippedThermalStep>();
    std::unique_ptr<ResultWriter> writer =
        steps.makeResultWriter ? steps.makeResultWriter(run, model, load) : std::make_unique<ResultWriter>();
    thermal = timedWhenAsked(run.phaseTimes, std::move(thermal));
    writer = timedWhenAsked(run.phaseTimes, std::move(writer));

    loadTime.stop();
    PhaseScope solveTime(run.phaseTimes, RunPhase::HydraulicSolve);
    HydraulicSolver solver(network, atmosphere);
    FragmentSolve fragment(run, solver, *thermal, *writer, {});
    int announced = 1;
    bool anySucceeded = false;
    // The atmosphere is shared by every fragment and its list grows with the
    // network: walks over a fragment read only its links into the fragment.
    const HubLinkOrder atmosphereOrder(atmosphere);
    FragmentHubLinks atmosphereLinks;
    for (NetNode* start : starts) {
        markFrom(network, atmosphere, start, marked, atmosphereLinks.links);
        atmosphereOrder.order(atmosphereLinks);
        network.setFragmentHub(atmosphere, &atmosphereLinks);
        solver.numberUnknowns(marked);
        announceFragment(run, network, solver, start, announced, starts.size());
        network.setFragmentOrder(&solver.fragmentNodes());
        thermal->beginFragment();
        const FragmentVariant variant = chooseVariant(run, solver, model, *thermal, designOutdoorTemperature);
        const std::optional<double> smallestHeadDifference =
            fragment.solve(variant, NetNode::DisplayName(*start), designOutdoorTemperature);
        writer->writeItog2Out(smallestHeadDifference);
        network.setFragmentOrder(nullptr);
        network.setFragmentHub(nullptr, nullptr);
        if (!run.isFatalError())
            anySucceeded = true;
        run.clearFatalError();
    }
    if (!anySucceeded || noConsumerResistance)
        run.setFatalError();
    if (run.phaseTimes != nullptr)
        run.phaseTimes->newtonIterations = solver.totalNewtonIterations();
    writer->writeCheckValveAndPipeResults();
    // The input tables take computed values only from a run that converged.
    const bool writesBack = run.options.drossYes != 0 || run.options.saveMixingCoefficients != 0;
    const bool converged = run.flags.solveErrorFlag == 0 && anySucceeded;
    if (writesBack && converged)
        writer->writeBackComputedValues();
    else if (writesBack)
        run.console() << "Входной файл не изменен: "
                      << (anySucceeded ? "нет сходимости расчета" : "расчет завершен с ошибкой") << "\n";
    if (throttling && run.options.drossYes != 0)
        sizeThrottlingDevices(run, model, converged);
    writer->writeItogOut();
    writer->finish();
    results.commit();
    writer->afterCommit();
    if (run.options.drossYes != 0 && converged)
        run.console() << "Входной файл модифицирован (записаны сопротивления потребителей)\n";
}

void runCalculation(RunContext& run) {
    CalculationSteps steps;
    steps.programFolder = fs::programFolder();
    steps.makeThermalStep = [](RunContext& r, lookups::ModelLookups& model,
                               const ModelLoadResult& load) -> std::unique_ptr<ThermalStep> {
        return std::make_unique<FragmentThermalStep>(r, model, &load.deviceResults);
    };
    steps.makeResultWriter = [](RunContext& r, lookups::ModelLookups& model, const ModelLoadResult& load) {
        return std::make_unique<ResultWriterStep>(r, model, &load);
    };
    runCalculation(run, steps);
}

void runHeatLossMode(RunContext& run) {
    // The mode reads the pipe sections itself; it needs the reference data and
    // the scheme's lookup rows, not the network model.
    run.options.regimeFlag = 0;
    const std::filesystem::path programFolder = fs::programFolder();
    lookups::ModelLookups lookups(run);
    lookups.loadReferenceData(programFolder);
    if (run.isFatalError()) {
        // Nothing is computed: the exit code says so as for a refused input.
        run.console() << "Расчет тепловых потерь не производится: нет справочных данных\n";
        run.setThermalError();
        return;
    }
    lookups.loadReferenceObjects(run.schemeDatabase());
    heatloss::runHeatLossScripts(run, lookups, programFolder);
}

} // namespace pelta::engine
