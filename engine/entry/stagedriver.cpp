#include "engine/entry/stagedriver.h"

#include "engine/calc/consumers/consumerbranches.h"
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
#include "engine/run/workerpool.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/readahead.h"
#include "platform/fs/folders.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelta::engine {

namespace {

// Points the run's registry at the network for one run, and away again
// however the run ends.
class RunNetwork {
public:
    explicit RunNetwork(RunContext& run)
        : held_(std::make_unique<CHeatNetwork>()), network(*held_), run_(run) {
        run_.registry.network = &network;
    }
    ~RunNetwork() {
        run_.registry.network = nullptr;
        run_.registry.atmosphereNode = nullptr;
    }
    RunNetwork(const RunNetwork&) = delete;
    RunNetwork& operator=(const RunNetwork&) = delete;

    // The network stays allocated until the process exits.
    void leaveToExit() { (void)held_.release(); }

private:
    std::unique_ptr<CHeatNetwork> held_;

public:
    CHeatNetwork& network;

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
// Every node they marked goes to `marked`, each start's nodes after those of
// the one before; `fragmentEnds` receives where each start's nodes end.
std::vector<NetNode*> collectFragmentStarts(CHeatNetwork& network, NetNode* atmosphere,
                                            std::vector<NetNode*>& marked,
                                            std::vector<std::size_t>& fragmentEnds) {
    std::vector<NetNode*> starts;
    fragmentEnds.clear();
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
        fragmentEnds.push_back(marked.size());
    }
    return starts;
}

// Sets the fragment of each node of `fragmentOf` that collectFragmentStarts
// reached: its start's place.
void findFragments(const std::vector<NetNode*>& marked, const std::vector<std::size_t>& fragmentEnds,
                   std::unordered_map<const NetNode*, int>& fragmentOf) {
    std::size_t fragment = 0;
    for (std::size_t i = 0; i < marked.size() && fragment < fragmentEnds.size(); ++i) {
        while (fragment < fragmentEnds.size() && i >= fragmentEnds[fragment])
            ++fragment;
        if (const auto it = fragmentOf.find(marked[i]);
            it != fragmentOf.end() && fragment < fragmentEnds.size())
            it->second = std::min(it->second, static_cast<int>(fragment));
    }
}

// The fragments the input refuses: those holding a node of a refused row or
// the supply node of a source whose temperature graph was refused.
std::vector<bool> refusedFragments(CHeatNetwork& network, const std::vector<NetNode*>& marked,
                                   const std::vector<std::size_t>& fragmentEnds, const ModelLoadResult& load,
                                   const lookups::ModelLookups& model) {
    std::vector<bool> refused(fragmentEnds.size(), false);
    std::vector<std::string> keys = load.refusedNodeKeys;
    for (const std::string& kodIst : model.refusedGraphSources())
        if (const auto source = load.sourceSupplyNodes.find(kodIst); source != load.sourceSupplyNodes.end())
            keys.push_back(source->second);
    if (keys.empty())
        return refused;
    std::unordered_map<const NetNode*, int> fragmentOf;
    for (const std::string& key : keys)
        if (const NetNode* node = network.FindNode(key); node != nullptr && node->fragmentMark >= 0)
            fragmentOf.emplace(node, static_cast<int>(fragmentEnds.size()));
    findFragments(marked, fragmentEnds, fragmentOf);
    for (const auto& [node, fragment] : fragmentOf)
        if (fragment < static_cast<int>(refused.size()))
            refused[static_cast<std::size_t>(fragment)] = true;
    return refused;
}

// Consumers that elements left out of the network cut off from every fixed
// head, with their load.
struct CutOffConsumers {
    int count = 0;
    double load = 0.0; // Gcal/h
};

// The consumers no fixed head reaches, but for those behind switched-off
// elements: counted for the fragment on the other side of an element left
// out of the network, or in the last place when none is. Reads the marks
// collectFragmentStarts left.
std::vector<CutOffConsumers> consumersCutOff(CHeatNetwork& network, const std::vector<NetNode*>& marked,
                                             const std::vector<std::size_t>& fragmentEnds,
                                             const std::vector<std::pair<std::string, std::string>>& dropped,
                                             const std::function<double(const std::string&)>& consumerLoad) {
    std::vector<CutOffConsumers> result(fragmentEnds.size() + 1);
    std::unordered_multimap<const NetNode*, NetNode*> across;
    std::vector<NetNode*> seeds;
    std::unordered_map<const NetNode*, int> fragmentOf; // the reached ends of those elements
    std::unordered_set<const NetNode*> droppedEnds;
    for (const auto& [first, second] : dropped) {
        NetNode* a = network.FindNode(first);
        NetNode* b = network.FindNode(second);
        if (a != nullptr && b != nullptr) {
            across.emplace(a, b);
            across.emplace(b, a);
        }
        for (NetNode* end : {a, b}) {
            if (end == nullptr || end->fragmentMark == -2)
                continue;
            droppedEnds.insert(end);
            if (end->fragmentMark == -1)
                seeds.push_back(end);
            else
                fragmentOf.emplace(end, static_cast<int>(fragmentEnds.size()));
        }
    }
    for (NetNode* node : network.orderedNodes())
        if (node->fragmentMark == -1 &&
            (node->kind == kNodeRealConsumer || node->kind == kNodeGeneralConsumer))
            seeds.push_back(node);
    if (seeds.empty())
        return result;
    findFragments(marked, fragmentEnds, fragmentOf);
    std::unordered_set<const NetNode*> seen;
    std::unordered_set<std::string> counted;
    std::vector<NetNode*> queue;
    for (NetNode* from : seeds) {
        if (!seen.insert(from).second)
            continue;
        queue.assign(1, from);
        int owner = static_cast<int>(fragmentEnds.size());
        bool behindDropped = false, behindSwitchedOff = false;
        CutOffConsumers part;
        for (std::size_t head = 0; head < queue.size(); ++head) {
            NetNode* node = queue[head];
            behindDropped = behindDropped || droppedEnds.contains(node);
            if (node->kind == kNodeRealConsumer || node->kind == kNodeGeneralConsumer) {
                std::string key = keyWithBlankPipe(node->Key());
                if (counted.insert(key).second) {
                    ++part.count;
                    part.load += consumerLoad(key);
                }
            }
            for (BranchLink link = node->incident; link; link = link.next()) {
                NetNode* next = link.otherEnd();
                if (link.branch()->disconnected) {
                    behindSwitchedOff = true;
                    continue;
                }
                if (next->fragmentMark == -1 && seen.insert(next).second)
                    queue.push_back(next);
            }
            for (auto [it, end] = across.equal_range(node); it != end; ++it) {
                NetNode* next = it->second;
                if (next->fragmentMark == -1) {
                    if (seen.insert(next).second)
                        queue.push_back(next);
                } else if (const auto reached = fragmentOf.find(next); reached != fragmentOf.end()) {
                    owner = std::min(owner, reached->second);
                }
            }
        }
        if (!behindDropped && behindSwitchedOff)
            continue;
        result[static_cast<std::size_t>(owner)].count += part.count;
        result[static_cast<std::size_t>(owner)].load += part.load;
    }
    return result;
}

// One line for consumers cut off; a run that leaves any says so in its exit code.
void reportCutOff(RunContext& run, const CutOffConsumers& cut, bool outsideFragments) {
    if (cut.count == 0)
        return;
    char load[64];
    std::snprintf(load, sizeof load, "%.2f", cut.load);
    run.console() << "Без питания остались потребители"
                  << (outsideFragments ? " вне фрагментов (не связанные с узлами с заданным напором)" : "")
                  << ": " << cut.count << ", нагрузка " << load << " Гкал/ч\n";
    run.setPartlyComputed();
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
    const int threads = runThreads(run.options.threads);
    run.console() << "Потоков расчета: " << threads << "\n";
    WorkerPool workers(threads);
    run.workers = &workers;
    struct ForgetWorkers {
        RunContext& run;
        ~ForgetWorkers() { run.workers = nullptr; }
    } forgetWorkers{run};
    PhaseScope loadTime(run.phaseTimes, RunPhase::Load);
    dao::Database& db = run.schemeDatabase();
    const bool throttling = run.options.regimeFlag == 0;
    // The model, the network, the load's rows and the solver are held apart,
    // so that a process ending with the run can leave them to its exit.
    auto modelHeld = std::make_unique<lookups::ModelLookups>(run);
    lookups::ModelLookups& model = *modelHeld;
    model.loadReferenceData(steps.programFolder);
    if (run.isFatalError())
        return;

    RunNetwork runNetwork(run);
    CHeatNetwork& network = runNetwork.network;
    ConsumerLoadServices services(model, run);
    // With threads to spare, the load's tables are read a page ahead of it.
    std::optional<dao::ReadAhead> readAhead;
    if (threads > 1)
        readAhead.emplace(db);
    auto loadHeld = std::make_unique<ModelLoadResult>(loadNetworkModel(run, db, services));
    const ModelLoadResult& load = *loadHeld;
    readAhead.reset();
    if (run.phaseTimes != nullptr)
        for (const auto& [table, rows] : load.rowsRead)
            run.phaseTimes->tablesRead.push_back(table);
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
    std::vector<std::size_t> fragmentEnds;
    const std::vector<NetNode*> starts = collectFragmentStarts(network, atmosphere, marked, fragmentEnds);
    if (starts.empty()) {
        run.console() << "Нет узлов связанных с узлом с заданным напором\n";
        run.setFatalError();
        return;
    }
    const std::vector<bool> refused = refusedFragments(network, marked, fragmentEnds, load, model);
    if (std::find(refused.begin(), refused.end(), false) == refused.end()) {
        run.console()
            << "Ни один фрагмент сети не рассчитывается: в нем есть записи, которые нельзя принять\n";
        run.setFatalError();
        return;
    }
    const std::vector<CutOffConsumers> cutOff =
        consumersCutOff(network, marked, fragmentEnds, load.droppedLinks, [&](const std::string& key) {
            if (const lookups::RealConsumerRecord* real = model.findRealConsumer(key))
                return consumerLoads(*real, run.options.seasonCode != 0).total();
            if (const lookups::GeneralConsumerRecord* general = model.findGeneralConsumer(key))
                return consumerLoads(*general).total();
            return 0.0;
        });
    reportCutOff(run, cutOff.back(), true);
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
    auto solverHeld = std::make_unique<HydraulicSolver>(network, atmosphere);
    HydraulicSolver& solver = *solverHeld;
    solver.setWorkers(run.workers);
    FragmentSolve fragment(run, solver, *thermal, *writer, {});
    int announced = 1;
    bool anySucceeded = false;
    // The atmosphere is shared by every fragment and its list grows with the
    // network: walks over a fragment read only its links into the fragment.
    const HubLinkOrder atmosphereOrder(atmosphere);
    FragmentHubLinks atmosphereLinks;
    for (std::size_t index = 0; index < starts.size(); ++index) {
        NetNode* start = starts[index];
        if (refused[index]) {
            run.console() << "Фрагмент от " << NetNode::DisplayName(*start)
                          << " не рассчитывается: в нем есть записи, которые нельзя принять\n";
            run.setPartlyComputed();
            continue;
        }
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
        reportCutOff(run, cutOff[index], false);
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
    int rowsWrittenBack = 0;
    if (writesBack && converged)
        rowsWrittenBack = writer->writeBackComputedValues();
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
        run.console() << (rowsWrittenBack > 0
                              ? "Входной файл модифицирован (записаны сопротивления потребителей)\n"
                              : "Входной файл не изменен: ни один потребитель не рассчитан\n");
    if (run.processEndsWithRun) {
        // Freeing every node, branch and row one by one costs a large
        // network a noticeable part of the run; the exit frees them at once.
        // The writer and the steps still end as usual: they hold statements
        // and threads.
        (void)solverHeld.release();
        runNetwork.leaveToExit();
        (void)modelHeld.release();
        (void)loadHeld.release();
    }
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
