#include "engine/entry/resultwriterstep.h"

#include "engine/calc/thermal/thermalregime.h"
#include "engine/driver/enginerecordset.h"
#include "engine/load/fixedheadrows.h"
#include "engine/load/modelload.h"
#include "engine/results/computedrows.h"
#include "engine/run/runcontext.h"
#include "platform/dao/database.h"

namespace pelta::engine {

namespace {

// The rows of "Узел с заданным напором" the fragment totals look for; none
// when the scheme has no such table.
std::vector<FixedHeadNodeRow> readFixedHeadNodes(RunContext& run) {
    const RowReader<FixedHeadNodeRow>& reader = fixedHeadRowReader();
    std::vector<FixedHeadNodeRow> rows;
    dao::Database& db = run.schemeDatabase();
    if (!db.tableExists(reader.tableName()))
        return rows;
    EngineRecordset rs(db, run.console());
    rs.open("SELECT * FROM [" + reader.tableName() + "]", dao::RecordsetType::Snapshot, dao::ReadOnly);
    const std::vector<int> columns = reader.bind(rs);
    for (; !rs.isEOF(); rs.moveNext())
        reader.read(rs, columns, rows.emplace_back());
    return rows;
}

} // namespace

ResultWriterStep::ResultWriterStep(RunContext& run, lookups::ModelLookups& model, const ModelLoadResult* load)
    : rows_(load != nullptr && load->resultRows ? load->resultRows : std::make_shared<SchemeResultRows>()),
      water_(model), lookups_(model, run),
      consumerRows_(run, model, load != nullptr ? &load->deviceResults : nullptr), model_(model),
      network_(*run.registry.network), fixedHeadNodes_(readFixedHeadNodes(run)) {
    readSchemeResultRows(run.schemeDatabase(), *rows_,
                         load != nullptr && load->resultRows ? load->resultTablesKept
                                                             : std::vector<std::string>());
    RegimeWriterInputs inputs;
    inputs.network = run.registry.network;
    inputs.elementRows = &rows_->elements;
    inputs.registry = &run.registry;
    inputs.lookups = &lookups_;
    inputs.water = &water_;
    inputs.heatSources = rows_->heatSources;
    inputs.consumerRows = &rows_->consumers;
    writer_ = std::make_unique<RegimeResultWriter>(run, run.schemeDatabase(), std::move(inputs));
}

void ResultWriterStep::writeRegimeResults(SolvedFragment& fragment, bool thermalComputed) {
    FragmentSolution solution;
    solution.x = fragment.x.data();
    solution.solver = &fragment.solver;
    if (thermalComputed && !fragment.temperatures.empty()) {
        solution.temperatures = fragment.temperatures.data();
        solution.heatLoss = fragment.heatLoss.data();
    }
    writer_->writeFragment(solution);
    const PipeHeatLossSums& losses = writer_->pipeHeatLossSums();
    fragment.totals.supplyPipeLoss += losses.supply;
    fragment.totals.returnPipeLoss += losses.returnPipe;
    fragment.totals.pipeLoss += losses.all;
    consumerRows_.write(writer_->table(ResultTable::PtOut), writer_->table(ResultTable::RppOut), fragment,
                        thermalComputed && !fragment.temperatures.empty());
}

void ResultWriterStep::writeItog2Out(std::optional<double> smallestHeadDifference) {
    const ModelLoadTotalsLookups consumers(model_);
    const lookups::ThermalLookupsAdapter thermalLookups(model_);
    const std::optional<FragmentTotals> totals =
        computeItog2Out(network_, fixedHeadNodes_, consumers, [&](const NetBranch& section) {
            return sectionHeatLoss(thermalLookups, section, HeatLossColumn::DesignHeating);
        });
    if (!totals)
        return;
    Itog2OutRow row = totals->row;
    row.h = smallestHeadDifference.value_or(0.0);
    writeItog2OutRow(writer_->table(ResultTable::Itog2Out), row,
                     smallestHeadDifference ? FragmentHead::Solved : FragmentHead::NoValue);
}

void ResultWriterStep::writeItogOut() {
    // The records themselves stay where the model keeps them.
    std::vector<const lookups::RealConsumerRecord*> real;
    real.reserve(model_.realConsumers().size());
    for (const auto& [key, record] : model_.realConsumers())
        real.push_back(&record);
    std::vector<const lookups::GeneralConsumerRecord*> general;
    general.reserve(model_.generalConsumers().size());
    for (const auto& [key, record] : model_.generalConsumers())
        general.push_back(&record);
    writeItogOutRows(writer_->table(ResultTable::ItogOut),
                     computeItogOut(consumerRows_.loadRows(), real, general));
}

} // namespace pelta::engine
