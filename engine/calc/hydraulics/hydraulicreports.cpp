/*
 * Turns a numbered fragment and its solved unknowns into protocol lines and a few values for the
 * caller. The functions do not call one another, but those that take x read it through the head
 * and flow indices stored on nodes and branches, so they must run while the numbering that x was
 * solved under is still in place. The scheme-row check walks the whole network instead of a
 * fragment and needs no solution. It and the regulator-loop report also raise the fatal-error
 * flag.
 */
#include "engine/calc/hydraulics/hydraulicreports.h"

#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace pelta::engine {

namespace {

// Labels bring their own dot padding up to a common width, so a new label needs the same length to
// keep the numbers in one column.
void countLine(RunContext& run, const char* label, int count) {
    run.protocol().write(text::formatC("%s%d\n", label, count));
}

} // namespace

void printElementCounts(RunContext& run, const HydraulicSolver& solver, bool regimeMode) {
    int supplyNodes = 0, returnNodes = 0, branches = 0;
    int pipes = 0, pressureRegulators = 0, flowRegulators = 0, pumps = 0, valves = 0, checkValves = 0;
    int orifices = 0, heatingDevices = 0, exchangers = 0, airHeaters = 0;
    for (const NetNode* node : solver.fragmentNodes()) {
        if (node->pipe == U'П')
            ++supplyNodes;
        else
            ++returnNodes;
        // Only the atmosphere's links into this fragment.
        forEachFragmentLink(solver.network(), *node, [&](BranchLink l) {
            const NetBranch* b = l.branch();
            // A branch hangs in the lists of both its ends; taking it at the first end alone keeps
            // it from being counted twice.
            if (l.atSecondEnd() || b->disconnected)
                return;
            ++branches;
            switch (b->kind) {
            case kBranchPipeSection:
                ++pipes;
                break;
            case kBranchPressureRegulator:
                ++pressureRegulators;
                break;
            case kBranchFlowRegulator:
                ++flowRegulators;
                break;
            case kBranchPumpUnit:
                ++pumps;
                break;
            case kBranchGateValve:
            case kBranchControlValve:
                ++valves;
                break;
            case kBranchCheckValve:
                ++checkValves;
                break;
            case kBranchOrifice:
                ++orifices;
                break;
            case kBranchRadiators:
            case kBranchElevator:
                ++heatingDevices;
                break;
            case kBranchHeatExchanger:
                ++exchangers;
                break;
            case kBranchAirHeater:
                ++airHeaters;
                break;
            // Kinds without a line of their own still went into the branch total above, and so
            // into the number of cycles.
            default:
                break;
            }
        });
    }
    countLine(run, "кол-во узлов сети на подающем трубопроводе......... ", supplyNodes);
    countLine(run, "кол-во узлов сети на обратном трубопроводе......... ", returnNodes);
    countLine(run, "кол-во участков сети............................... ", pipes);
    countLine(run, "кол-во регуляторов давления сети................... ", pressureRegulators);
    countLine(run, "кол-во регуляторов расхода сети.................... ", flowRegulators);
    countLine(run, "кол-во насосных станций (насосов) сети............. ", pumps);
    countLine(run, "кол-во задвижек сети............................... ", valves);
    countLine(run, "кол-во обратных клапанов........................... ", checkValves);
    if (regimeMode) {
        countLine(run, "кол-во дроссельных органов сети.................... ", orifices);
        countLine(run, "кол-во гидравлических трактов отопительных приборов ", heatingDevices);
        countLine(run, "кол-во гидравлических трактов теплообменников...... ", exchangers);
        countLine(run, "кол-во гидравлических трактов колориферов.......... ", airHeaters);
    }
    // Independent loops of a connected graph are branches minus nodes plus one: 5 branches over 2
    // supply and 2 return nodes give 5 - 2 - 2 + 1 = 2. The 1 stands for a single connected part.
    countLine(run, "кол-во циклов сети................................. ",
              branches - supplyNodes - returnNodes + 1);
    run.protocol().write("\n");
}

void printIncompatibleSystem(RunContext& run, bool fixedConsumerResistances) {
    ProtocolOutput& out = run.protocol();
    // The long text blames fixed consumer loads, so it does not fit a run where the resistances
    // are fixed.
    if (fixedConsumerResistances) {
        out.write("Система несовместна по физическим соображениям\n");
        return;
    }
    static const char* const lines[] = {
        "Система уравнений, сформированная для моделирования режима\n",
        "теплоснабжающей системы с фиксированными нагрузками потребителей,\n",
        "параметрически несовместна по физической сущности установившегося \n",
        "потокораспределения в гидравлической системе.\n",
        "При заданных параметрах теплопроводов, насосных станций и сетевых\n",
        "регуляторов заданные фиксированные нагрузки потребителей не могут \n",
        "быть физически распределены по исходной трубопроводной сети.\n",
        "Для получения физически реализуемого потокораспределения необходимо\n",
        "изменить заданные нагрузки потребителей в меньшую сторону и \n",
        "пересмотреть пропускную способность теплопроводов.\n",
    };
    for (const char* line : lines)
        out.write(line);
}

void printResiduals(RunContext& run, const HydraulicSolver& solver, const double* x) {
    // The branches with a flow unknown of this fragment are the ones the walk
    // of its nodes finds at their first ends with both ends numbered, in the
    // order of that walk.
    const std::vector<NetBranch*>& branches = solver.flowBranches();
    // Runs parallel to the branch list, so other kinds are passed over without reading their
    // records.
    const std::vector<int>& kinds = solver.flowKinds();
    for (std::size_t k = 0; k < branches.size(); ++k) {
        if (kinds[k] != kBranchPipeSection)
            continue;
        const NetBranch* b = branches[k];
        const double h1 = x[b->end1->headIndex];
        const double h2 = x[b->end2->headIndex];
        const double g = x[b->flowIndex];
        const double p1 = h1 - b->end1->elevation;
        const double p2 = h2 - b->end2->elevation;
        // Inverts the pipe law, head drop = resistance * flow squared: a drop of 4 at resistance
        // 0.01 allows a flow of 20. Direction is left out, as only magnitudes are compared.
        const double computed = std::sqrt(std::fabs(h1 - h2) / b->resistance);
        const double diff = std::fabs(g) - computed;
        // The excess must pass both 1% of the flow and 1 unit; up to a flow of 100 the unit
        // decides, above it the percentage. With 20 allowed, a flow of 20.9 stays silent and 22 is
        // reported. The last test drops sections whose ends have practically equal head above
        // their elevation.
        if (0.01 * std::fabs(g) < diff && diff > 1.0 && std::fabs(p1 - p2) > 1e-6)
            run.protocol().write(branchDisplayName(BranchLink(const_cast<NetBranch*>(b), false)) +
                                 " Невязка " + text::formatC("%g", diff) + "\n");
    }
}

double minConsumerHeadDifference(HydraulicSolver& solver, const double* x) {
    double m = 1e10;
    for (const NetNode* node : solver.fragmentNodes()) {
        // Starting from the supply node alone takes each supply and return pair once.
        if (node->kind != kNodeRealConsumer || node->pipe != U'П')
            continue;
        const NetNode* twin = solver.findTwinNode(*node);
        // A twin outside the fragment can still carry a head index from another numbering, so its
        // mark is tested as well as the index. A negative index would read before the start of x.
        if (twin == nullptr || twin->fragmentMark == -1 || node->headIndex < 0 || twin->headIndex < 0)
            continue;
        const double difference = x[node->headIndex] - x[twin->headIndex];
        // A NaN head is no "no consumer": it is handed on, never hidden by min.
        if (std::isnan(difference))
            return difference;
        // A consumer with a negative return head does not take part in the minimum. The test
        // follows the NaN one, so a NaN supply head is still returned when the return head is
        // negative.
        if (x[twin->headIndex] < 0.0)
            continue;
        m = std::min(m, difference);
    }
    return m;
}

int checkCalcSchemeRows(RunContext& run, const CHeatNetwork& network, const CalcSchemeExists& exists) {
    // The object code: the first characters of the key's own part, trimmed.
    const auto kodOf = [](std::string_view key) {
        // Lengths are counted in characters and then turned into byte offsets, because a Cyrillic
        // letter takes two bytes in UTF-8. A key shorter than the node key length is used whole,
        // since the min keeps the subtraction from wrapping.
        const std::size_t length = text::charLength(key);
        const std::string_view own =
            key.substr(text::byteOffsetOfChar(key, length - std::min<std::size_t>(length, kNodeKeyLength)));
        return text::trimRight(own.substr(0, text::byteOffsetOfChar(own, kKodWidth)));
    };
    std::optional<std::string_view> lastFound; // neighbours in key order share their code
    int missing = 0;
    for (const auto& entry : network.nodes()) {
        const NetNode& node = entry.second;
        if (node.pipe == U'*')
            continue;
        const std::string_view kod = kodOf(entry.first);
        if (lastFound == kod)
            continue;
        // An empty callback counts as finding nothing, so every node that gets this far is
        // reported.
        if (exists && exists(kod)) {
            // Only found codes are remembered. A missing code is looked up and reported again for
            // each node that has it, so two nodes sharing one give two lines and add 2 to the
            // result.
            lastFound = kod;
            continue;
        }
        const bool consumer = node.kind == kNodeGeneralConsumer || node.kind == kNodeRealConsumer;
        run.protocol().write(std::string(consumer ? "Для потребителя" : "Для узла") + " " +
                             NetNode::DisplayName(node) + " не определена строка РС\n");
        run.setFatalError();
        ++missing;
    }
    return missing;
}

bool reportRegulatorLoop(RunContext& run, const RegulatorLoopResult& loop) {
    // Reaching the cap is not a failure in itself: the line is written and the finite test below
    // still decides the result.
    if (loop.capped)
        run.protocol().write(
            text::formatC("Цикл регуляторов остановлен после %d перезапусков\n", loop.restartCap));
    if (!loop.notFinite())
        return true;
    run.protocol().write("Гидравлический расчет не выполнен: получено нечисловое значение "
                         "(проверьте сопротивления элементов фрагмента)\n");
    run.setFatalError();
    return false;
}

} // namespace pelta::engine
