/*
 * Turns each solved fragment into rows of the result tables and ends the run's output. The
 * constructor loads the scheme rows once and builds one regime writer over them. Per fragment,
 * writeRegimeResults sends the element rows, adds the pipe losses to the fragment's heat-balance
 * totals, writes the consumers' rows and then compares with measured values, while writeItog2Out
 * adds the totals row and may collect a store for -save_po. Work that concerns the whole run waits
 * in members until the last fragment: the analysis database copy is made before the commit, and
 * the enclosing network is written only after it.
 */
#include "engine/entry/resultwriterstep.h"

#include "engine/calc/thermal/thermalregime.h"
#include "engine/driver/enginerecordset.h"
#include "engine/load/fixedheadrows.h"
#include "engine/load/modelload.h"
#include "engine/measured/measuredcomparison.h"
#include "engine/results/computedrows.h"
#include "engine/results/sizingwriteback.h"
#include "engine/run/runcontext.h"
#include "platform/dao/database.h"
#include "platform/prompt/prompter.h"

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
    // The columns are resolved once for the open recordset and reused for each row; emplace_back
    // then gives the reader a new element to fill in place.
    const std::vector<int> columns = reader.bind(rs);
    for (; !rs.isEOF(); rs.moveNext())
        reader.read(rs, columns, rows.emplace_back());
    return rows;
}

} // namespace

ResultWriterStep::ResultWriterStep(RunContext& run, lookups::ModelLookups& model, const ModelLoadResult* load)
    : ResultWriterStep(run, model, load, defaultAnalysisFolder()) {}

// The network must already be in run.registry, because it is dereferenced here. Without a load, or
// with one that kept no rows, the step starts from an empty row set and reads every table;
// otherwise it shares the load's set and passes the names of the tables to leave alone.
ResultWriterStep::ResultWriterStep(RunContext& run, lookups::ModelLookups& model, const ModelLoadResult* load,
                                   std::filesystem::path analysisFolder)
    : run_(run),
      rows_(load != nullptr && load->resultRows ? load->resultRows : std::make_shared<SchemeResultRows>()),
      water_(model), lookups_(model, run),
      consumerRows_(run, model, load != nullptr ? &load->deviceResults : nullptr), model_(model),
      network_(*run.registry.network), fixedHeadNodes_(readFixedHeadNodes(run)) {
    readSchemeResultRows(run.schemeDatabase(), *rows_,
                         load != nullptr && load->resultRows ? load->resultTablesKept
                                                             : std::vector<std::string>());
    // The inputs point into rows_, lookups_ and water_, so those members are declared before
    // writer_ and outlive it. The rows must be read before this point, as heatSources is assigned
    // from them here.
    RegimeWriterInputs inputs;
    inputs.network = run.registry.network;
    inputs.elementRows = &rows_->elements;
    inputs.registry = &run.registry;
    inputs.lookups = &lookups_;
    inputs.water = &water_;
    inputs.heatSources = rows_->heatSources;
    inputs.consumerRows = &rows_->consumers;
    writer_ = std::make_unique<RegimeResultWriter>(run, run.schemeDatabase(), std::move(inputs));
    analysisFolder_ = std::move(analysisFolder);
    measuredObjects_ = hasMeasuredObjects(run.schemeDatabase());
}

void ResultWriterStep::writeRegimeResults(SolvedFragment& fragment, bool thermalComputed) {
    FragmentSolution solution;
    solution.x = fragment.x.data();
    solution.solver = &fragment.solver;
    // Both pointers are set on the strength of the temperatures alone, so a caller that fills
    // temperatures must fill heatLoss too. The same condition is passed to the consumer rows
    // below, which keeps the two sets of rows in agreement.
    if (thermalComputed && !fragment.temperatures.empty()) {
        solution.temperatures = fragment.temperatures.data();
        solution.heatLoss = fragment.heatLoss.data();
    }
    writer_->writeFragment(solution);
    // Read after writeFragment, then added rather than assigned, so anything already in the
    // fragment's totals is kept.
    const PipeHeatLossSums& losses = writer_->pipeHeatLossSums();
    fragment.totals.supplyPipeLoss += losses.supply;
    fragment.totals.returnPipeLoss += losses.returnPipe;
    fragment.totals.pipeLoss += losses.all;
    consumerRows_.write(writer_->table(ResultTable::PtOut), writer_->table(ResultTable::RppOut), fragment,
                        thermalComputed && !fragment.temperatures.empty());
    compareWithMeasuredValues(fragment);
}

void ResultWriterStep::compareWithMeasuredValues(SolvedFragment& fragment) {
    // The error_code overload keeps a failed lookup from throwing; it then counts as no analysis
    // database.
    std::error_code error;
    if (!measuredObjects_ && !std::filesystem::exists(analysisFolder_ / kAnalysisBaseFileName, error))
        return;
    // Each fragment overwrites the temperature: with three fragments at -5, -5 and -20, the single
    // copy is made at -20.
    if (!measuredObjects_ && !run_.options.measuredTime) {
        // No fragment adds a RASPAR_OUT row, so each would copy the same rows
        // into the analysis database: the last one's copy is made once, after
        // the last fragment. The rows are sent as the comparison's wait would
        // send them, without the wait.
        analysisOutdoorTemperature_ = fragment.outdoorTemperature;
        writer_->flushBehind();
        return;
    }
    if (!tagsImported_ && run_.options.measuredTime) {
        const CalendarTime moment = *run_.options.measuredTime;
        const TagImportResult imported = importTagValues(run_, moment);
        if (imported == TagImportResult::NoTable)
            run_.console() << "Нет таблицы Tag: измеренные значения на " << formatTimeText(moment)
                           << " не загружены\n";
        else if (imported == TagImportResult::NoValues)
            run_.console() << "В таблице Tag нет значений на " << formatTimeText(moment) << "\n";
    }
    // Set even when the table or its values were missing, so the import and its message are not
    // repeated for the next fragment.
    tagsImported_ = true;
    // The comparison reads this run's PT_OUT rows back.
    writer_->flush();
    MeasuredFragmentSolution solution;
    solution.unknowns = fragment.x;
    solution.temperatures = fragment.temperatures;
    writeMeasuredComparison(run_, network_, lookups_, solution, fragment.outdoorTemperature, analysisFolder_,
                            TagImport::Done);
}

void ResultWriterStep::writeItog2Out(std::optional<double> smallestHeadDifference) {
    const ModelLoadTotalsLookups consumers(model_);
    const lookups::ThermalLookupsAdapter thermalLookups(model_);
    // Without totals no row is written. A missing head difference does not stop the row; it only
    // keeps the fragment out of the enclosing stores.
    const std::optional<FragmentTotals> totals =
        computeItog2Out(network_, fixedHeadNodes_, consumers, [&](const NetBranch& section) {
            return sectionHeatLoss(thermalLookups, section, HeatLossColumn::DesignHeating);
        });
    if (!totals)
        return;
    // h is the tallest consumer's height; the head difference goes only to -save_po's p_min.
    writeItog2OutRow(writer_->table(ResultTable::Itog2Out), totals->row);
    if (run_.options.saveToEnclosing != 0 && smallestHeadDifference) {
        if (auto store = savePoStore(*totals, *smallestHeadDifference, run_.options.enclosingNetworkPath))
            enclosingStores_.push_back(std::move(*store));
    }
}

void ResultWriterStep::writeAnalysisBaseOnce() {
    if (!analysisOutdoorTemperature_)
        return;
    const double outdoorTemperature = *analysisOutdoorTemperature_;
    // Cleared before the write, so the second call, from finish, finds nothing left to do.
    analysisOutdoorTemperature_.reset();
    writeMeasuredComparison(run_, network_, lookups_, MeasuredFragmentSolution{}, outdoorTemperature,
                            analysisFolder_, TagImport::Done);
}

// The copy is normally made by writeCheckValveAndPipeResults already; the call here covers a
// caller that skipped it. The driver commits its own results transaction after this returns.
void ResultWriterStep::finish() {
    writeAnalysisBaseOnce();
    writer_->commit();
}

// Runs after the scheme's results are committed, so a failure here sets the fatal-error flag but
// takes none of them back.
void ResultWriterStep::storeIntoEnclosingNetwork() {
    if (run_.options.saveToEnclosing == 0)
        return;
    const std::string& path = run_.options.enclosingNetworkPath;
    ConsoleStream& out = run_.console();
    if (path.empty()) {
        out << "Параметр -save_po задан без -mn: данные в обобщенном потребителе не сохранены\n";
        run_.setFatalError();
        return;
    }
    if (enclosingStores_.empty()) {
        out << "Нет рассчитанного фрагмента, узел с заданным напором которого указывает обобщенного "
               "потребителя (kod_m, uzel_m): данные в схеме "
            << path << " не сохранены\n";
        run_.setFatalError();
        return;
    }
    // Two stores with codes 12 and 15 and nodes A and B are listed as "12 A, 15 B".
    std::string consumers;
    for (const GeneralConsumerStore& store : enclosingStores_)
        consumers += (consumers.empty() ? "" : ", ") + store.kod_m + " " + store.uzel_m;
    // Asked once for the whole run; without a terminal the option itself is the answer.
    const prompt::Answer answer = prompt::prompter().messageBox(
        "Сохранить данные в обобщенном потребителе " + consumers + "\nв схеме " + path + "?", "",
        prompt::Buttons::YesNo, prompt::Icon::Question, prompt::Answer::Yes);
    // Declining is a valid outcome: it prints a line and leaves the fatal-error flag alone.
    if (answer != prompt::Answer::Yes) {
        out << "Данные в обобщенном потребителе не сохранены\n";
        return;
    }
    if (!storeGeneralConsumers(enclosingStores_, path, run_.options.schemePassword.value_or(""), out))
        run_.setFatalError();
}

// Totals cover the whole run, so this follows the last fragment and must precede finish, which
// commits the row. The pointers gathered here stay valid only while the model's consumer maps are
// unchanged.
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
    writeItogOutRows(
        writer_->table(ResultTable::ItogOut),
        computeItogOut([&](const auto& take) { consumerRows_.forEachLoadRow(take); }, real, general));
}

} // namespace pelta::engine
