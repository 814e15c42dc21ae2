/*
 * Decides whether a fragment's data allow a thermal regime, and prints the heat and flow balance
 * of a computed one to the protocol. checkThermalInputs belongs before the regime and
 * printHeatBalance after it, since the latter reads the solved flows and temperatures through the
 * field. Released heat is worked out here from the branches around sources, boundary nodes and
 * make-up nodes, while consumption and losses come from totals the caller has already summed. The
 * rows share one layout through balanceRowText, which drops those that are practically zero.
 */
#include "engine/calc/thermal/heatbalance.h"

#include "engine/calc/thermal/thermalregime.h"
#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <cmath>
#include <unordered_set>

namespace pelta::engine {

namespace {

constexpr std::size_t kLabelWidth = 50;

// Ten characters in every normal case, so the columns line up; zero becomes blanks. Values from
// 0.1 up get two decimals and the rest three, so 0.05 prints as 0.050.
std::string balanceNumber(double value) {
    if (value == 0.0)
        return std::string(10, ' ');
    return text::formatC(value >= 0.1 ? "%10.2f" : "%10.3f", value);
}

// Accepts null, so the result of a twin lookup can be passed directly. The offset test matters
// because temperatures are indexed by headIndex minus offset; a smaller index would read ahead of
// the array.
bool inFragment(const NetNode* node, const FragmentField& field) {
    return node != nullptr && node->fragmentMark != -1 && node->headIndex >= field.offset;
}

// Whether the far end E of a branch of the source node P counts: E lies
// neither inside P's own scheme nor in the scheme P lies in.
bool countsForSource(const NetNode& far, const NetNode& source) {
    const std::string farOwner = parentKeyPrefix(far.Key());
    if (farOwner == source.Key())
        return false;
    // Two empty owners would compare equal and exclude the branch, so the empty case is accepted
    // first.
    return farOwner.empty() || farOwner != parentKeyPrefix(source.Key());
}

} // namespace

// Stops at the first problem and writes its message. Every heat source needs a scheme with a
// source code, a temperature graph type for that code and graph temperatures at this outdoor
// temperature.
bool checkThermalInputs(ThermalContext& context, CHeatNetwork& network, double outdoorTemperature) {
    RunContext& run = context.run;
    const HeatSystemRecord* system = context.lookups.heatSystem();
    if (system == nullptr) {
        run.protocol().write("Не задана Система теплоснабжения\n");
        return false;
    }
    // Both limits are themselves allowed. In summer the outdoor temperature is not checked here.
    if (!context.summer() && (outdoorTemperature > system->t_vnew || outdoorTemperature < system->t_or)) {
        run.console() << "Температура наружного воздуха должна быть от " << system->t_or << " до "
                      << system->t_vnew << "\n";
        return false;
    }
    int sources = 0;
    int boundaries = 0;
    for (NetNode* node : network.fragmentOrderedNodes()) {
        if (node->fragmentMark == -1 || node->fragmentMark == -2)
            continue;
        NetNode* resolved = resolveConnectionNode(network, *node);
        if (node->fixedHeadIndex != -1) {
            // A fixed-head node counts as a boundary only if its twin exists and has a temperature
            // other than -300.0. Such a boundary can replace a heat source in the checks at the
            // end.
            const NetNode* twin = network.FindTwinNode(*node);
            if (twin != nullptr && network.temperature(*twin) != -300.0)
                ++boundaries;
        }
        if (resolved->kind != kNodeHeatSource)
            continue;
        ++sources;
        const NodeKeyParts parts = splitNodeKey(resolved->Key());
        const CalcSchemeRecord* scheme = context.lookups.findCalcScheme(parts.kod);
        if (scheme == nullptr || scheme->kod_ist.empty()) {
            run.protocol().write("Не задан \"Код теплогенерирующей установки источника тепла\" в свойствах "
                                 "Расчетной схемы \n");
            return false;
        }
        if (!context.lookups.tempGraphType(scheme->kod_ist)) {
            run.protocol().write("Не задан температурный график для источника \"" + scheme->kod_ist +
                                 "\" в Расчетной схеме " + parts.kod + "\n");
            return false;
        }
        if (!context.lookups.graphTemperaturesAt4(scheme->kod_ist, outdoorTemperature)) {
            run.protocol().write("Не рассчитан температурный график для источника \"" + scheme->kod_ist +
                                 "\" в Расчетной схеме " + parts.kod + "\n");
            return false;
        }
    }
    if (sources == 0 && boundaries == 0) {
        run.protocol().write("Источник тепла не задан, тепловой расчет не производится\n");
        return false;
    }
    // A thermal error recorded earlier in the run refuses the fragment only when it has no
    // boundary with a temperature.
    if (!run.hasThermalError() || boundaries > 0)
        return true;
    run.protocol().write("Ошибка в данных, тепловой расчет не производится\n");
    return false;
}

// Returns an empty string when load and flow are both below 0.000001 in size, which callers take
// as no row to print.
std::string balanceRowText(std::string_view label, double load, double flow) {
    if (std::fabs(load) < 0.000001 && std::fabs(flow) < 0.000001)
        return {};
    std::string row = "  ";
    row.append(label);
    row += ' ';
    // Counted in characters and not bytes, since a Cyrillic letter takes two bytes in UTF-8 and
    // row.size() would leave the dots too short. A label of 5 letters gives 2 + 5 + 1 = 8
    // characters and 42 dots; a row already at the limit gets none.
    const std::size_t length = text::charLength(row);
    if (length < kLabelWidth)
        row.append(kLabelWidth - length, '.');
    row += ' ';
    row += balanceNumber(load);
    if (flow != 0.0) {
        row += ' ';
        row += balanceNumber(flow);
    }
    row += '\n';
    return row;
}

void printBalanceRow(RunContext& run, std::string_view label, double load, double flow) {
    const std::string row = balanceRowText(label, load, flow);
    if (!row.empty())
        run.protocol().write(row);
}

// Besides printing, fills closedSystemLoad, openSupplyLoad and openReturnLoad in totals; the other
// totals must be complete before the call.
HeatBalanceReport printHeatBalance(ThermalContext& context, CHeatNetwork& network, const FragmentField& field,
                                   HeatBalanceTotals& totals) {
    RunContext& run = context.run;
    HeatBalanceReport report;
    run.protocol().write("\n**** информация по тепловому и материальному балансу ****\n\n");
    run.protocol().write("                                                       Нагрузка    Расход\n");
    run.protocol().write("                                                         Гкал/ч      т/ч  \n");
    run.protocol().write("Отпущенное тепло\n");
    // Branches without a flow index or marked as disconnected count as zero, which also keeps a
    // negative index away from the flow array.
    const auto flowOf = [&](const NetBranch& branch) {
        return branch.flowIndex >= 0 && !branch.disconnected ? field.flowOf(branch) : 0.0;
    };
    // The nodes whose own inflow and outflow a source or boundary row counts.
    std::unordered_set<const NetNode*> counted;
    for (NetNode* node : network.fragmentOrderedNodes()) {
        if (!inFragment(node, field))
            continue;
        NetNode* resolved = resolveConnectionNode(network, *node);
        // Only the supply node (П) of a source starts a row. Its return node is reached through
        // the twin, so a pair is not counted twice.
        if (resolved->kind != kNodeHeatSource || resolved->pipe != U'П')
            continue;
        const double supply = field.temperatureOf(*node);
        const NetNode* twin = network.FindTwinNode(*node);
        double heat = 0.0;
        double outflow = 0.0;
        counted.insert(node);
        if (inFragment(twin, field)) {
            counted.insert(twin);
            const double returnTemperature = field.temperatureOf(*twin);
            double inflow = 0.0;
            for (BranchLink link = node->incident; link; link = link.next()) {
                const NetNode* far = link.otherEnd();
                if (!link.atSecondEnd() && far != twin && countsForSource(*far, *node))
                    outflow += flowOf(*link.branch());
            }
            // Flow is positive from a branch's first end to its second. Return water runs towards
            // the twin, which is the first end here, so its flow is negative and subtracting it
            // gives a positive inflow.
            for (BranchLink link = twin->incident; link; link = link.next()) {
                const NetNode* far = link.otherEnd();
                if (!link.atSecondEnd() && far != resolved && countsForSource(*far, *node))
                    inflow -= flowOf(*link.branch());
            }
            // Heat sent out minus heat coming back: 130 * 100 t/h less 70 * 95 t/h is 6350, times
            // 0.001 gives 6.35 Gcal/h.
            heat = std::fabs(supply * outflow - returnTemperature * inflow) * 0.001;
        } else {
            // Without a return twin in the fragment, supply and return water meet at the same
            // node. Each branch is therefore sorted by its flow direction, and incoming water
            // carries the temperature of the node it comes from.
            double inflowHeat = 0.0;
            for (BranchLink link = node->incident; link; link = link.next()) {
                const NetNode* far = link.otherEnd();
                if (!countsForSource(*far, *node))
                    continue;
                const double away = flowOf(*link.branch()) * (link.atSecondEnd() ? -1.0 : 1.0);
                if (away > 0.0)
                    outflow += away;
                else if (away < 0.0 && far != resolved && inFragment(far, field))
                    inflowHeat += -away * field.temperatureOf(*far);
            }
            heat = std::fabs(supply * outflow - inflowHeat) * 0.001;
        }
        printBalanceRow(run, "Источник : " + NetNode::DisplayName(*resolved), heat, outflow);
        report.releasedHeat += heat;
    }
    // Fallback for a fragment whose source rows gave no heat: its fixed-head return nodes (О) and
    // their supply twins are then treated as the sources.
    if (report.releasedHeat == 0.0) {
        for (NetNode* node : network.fragmentOrderedNodes()) {
            if (!inFragment(node, field) || node->fixedHeadIndex == -1)
                continue;
            const NetNode* resolved = resolveConnectionNode(network, *node);
            if (resolved->pipe != U'О')
                continue;
            NetNode* supplyTwin = network.FindTwinNode(*node);
            if (!inFragment(supplyTwin, field))
                continue;
            // Both nodes are marked, because their flows enter this row's heat and the make-up
            // step below must not add that heat again.
            counted.insert(node);
            counted.insert(supplyTwin);
            double outflow = 0.0;
            double inflow = 0.0;
            for (BranchLink link = supplyTwin->incident; link; link = link.next()) {
                const NetNode* far = link.otherEnd();
                const double away = flowOf(*link.branch()) * (link.atSecondEnd() ? -1.0 : 1.0);
                if (away > 0.0 && far != node && countsForSource(*far, *node))
                    outflow += away;
            }
            for (BranchLink link = node->incident; link; link = link.next()) {
                const NetNode* far = link.otherEnd();
                const double away = flowOf(*link.branch()) * (link.atSecondEnd() ? -1.0 : 1.0);
                if (away < 0.0 && far != supplyTwin)
                    inflow += -away;
            }
            const double heat =
                std::fabs(outflow * field.temperatureOf(*supplyTwin) - inflow * field.temperatureOf(*node)) *
                0.001;
            printBalanceRow(run, "Источник : " + NetNode::DisplayName(*supplyTwin), heat, outflow);
            report.releasedHeat += heat;
        }
    }
    // Make-up water enters (or leaves) the network at the node's
    // temperature; where a source or boundary row has not already counted it,
    // it carries its own heat.
    double makeUpHeat = 0.0;
    double makeUpHeatFlow = 0.0;
    for (NetNode* node : network.fragmentOrderedNodes()) {
        if (!inFragment(node, field) || (node->fixedHeadIndex == -1 && node->kind != kNodeMakeup))
            continue;
        double inflow = 0.0;
        // Net flow from the node into the network: 100 t/h leaving and 98 t/h arriving make 2 t/h.
        for (BranchLink link = node->incident; link; link = link.next())
            inflow += flowOf(*link.branch()) * (link.atSecondEnd() ? -1.0 : 1.0);
        // All fixed-head and make-up nodes enter the flow sum, including those of the source rows,
        // whose supply outflow and return inflow largely cancel here. Only the heat is limited to
        // nodes not yet counted.
        report.makeUpFlow += inflow;
        if (!counted.contains(node)) {
            makeUpHeat += inflow * field.temperatureOf(*node) * 0.001;
            makeUpHeatFlow += inflow;
        }
    }
    printBalanceRow(run, "Тепло подпитки", makeUpHeat, makeUpHeatFlow);
    report.releasedHeat += makeUpHeat;
    printBalanceRow(run, "Всего", report.releasedHeat, 0.0);
    run.protocol().write("\n");

    // Differences up to 0.001 t/h, that is 1 kg/h, are not reported as make-up.
    if (std::fabs(report.makeUpFlow) > 0.001)
        printBalanceRow(run, "Подпитка", 0.0, report.makeUpFlow);

    run.protocol().write("\nТеплопотребление и тепловые потери");
    run.protocol().write("\nПотребители\n");
    printBalanceRow(run, "Отопление, зав. схема", totals.dependentHeatingLoad, totals.dependentHeatingFlow);
    printBalanceRow(run, "Отопление, незав. схема", totals.independentHeatingLoad,
                    totals.independentHeatingFlow);
    printBalanceRow(run, "Вентиляция", totals.ventilationLoad, totals.ventilationFlow);
    printBalanceRow(run, "ГВ закрытое", totals.closedHotWaterLoad, totals.closedHotWaterFlow);
    printBalanceRow(run, "ГВ рецирк.", totals.recirculationLoad, totals.recirculationFlow);
    // Stored in totals and not just printed, because the closing sum at the end of the report
    // reads it.
    totals.closedSystemLoad = totals.dependentHeatingLoad + totals.independentHeatingLoad +
                              totals.ventilationLoad + totals.closedHotWaterLoad;
    const double closedFlow = totals.dependentHeatingFlow + totals.independentHeatingFlow +
                              totals.ventilationFlow + totals.closedHotWaterFlow + totals.recirculationFlow;
    printBalanceRow(run, "Всего, закрытые системы", totals.closedSystemLoad, closedFlow);
    run.protocol().write("\n");
    printBalanceRow(run, "ГВ из подающего трубопровода", totals.supplyDrawOffLoad, totals.supplyDrawOffFlow);
    printBalanceRow(run, "ГВ из обратного трубопровода", totals.returnDrawOffLoad, totals.returnDrawOffFlow);
    // These two must also be set before the closing sum, which adds them to the closed systems'
    // load.
    totals.openSupplyLoad = totals.supplyDrawOffLoad;
    totals.openReturnLoad = totals.returnDrawOffLoad;
    printBalanceRow(run, "Всего, открытые системы ", totals.supplyDrawOffLoad + totals.returnDrawOffLoad,
                    totals.supplyDrawOffFlow + totals.returnDrawOffFlow);
    run.protocol().write("\n");

    run.protocol().write("\nТепловые потери");
    run.protocol().write("\nУчастки\n");
    printBalanceRow(run, "Тепловые потери, подающий теплопровод", totals.supplyPipeLoss, 0.0);
    printBalanceRow(run, "Тепловые потери, обратный теплопровод", totals.returnPipeLoss, 0.0);
    run.protocol().write("\n");
    // Uses pipeLoss and not the two loss rows above, so the caller has to fill in all three. This
    // sum is the counterpart of the released heat printed earlier.
    printBalanceRow(run, "Всего",
                    totals.pipeLoss + totals.openSupplyLoad + totals.openReturnLoad + totals.closedSystemLoad,
                    0.0);
    run.protocol().write("\n");
    return report;
}

} // namespace pelta::engine
