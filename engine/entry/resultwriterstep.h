#pragma once
// The regime result writer behind the stage driver's writer interface: the
// rows of each solved fragment with its consumers' PT_OUT rows and its
// ITOG2_OUT totals, then the rows no fragment wrote, committed together at the
// end of the run.

#include "engine/calc/sizing/loadtotals.h"
#include "engine/entry/consumerrowsstep.h"
#include "engine/entry/fragmentsteps.h"
#include "engine/lookups/adapter/characteristiclookupsadapter.h"
#include "engine/results/elementrowreader.h"
#include "engine/results/regimeresultwriter.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace pelta::engine {

struct ModelLoadResult;

class ResultWriterStep : public ResultWriter {
public:
    // Reads the element, consumer and heat-source rows of the run's scheme
    // database, but for the tables whose rows the load kept. The load (outliving
    // the step) also hands over its device results, which link a two-stage
    // hot-water heater to its first stage.
    ResultWriterStep(RunContext& run, lookups::ModelLookups& model, const ModelLoadResult* load = nullptr);
    // The same with the operations-analysis database in `analysisFolder`.
    ResultWriterStep(RunContext& run, lookups::ModelLookups& model, const ModelLoadResult* load,
                     std::filesystem::path analysisFolder);

    void writeRegimeResults(SolvedFragment& fragment, bool thermalComputed) override;
    void writeItog2Out(std::optional<double> smallestHeadDifference) override;
    void writeCheckValveAndPipeResults() override {
        writeAnalysisBaseOnce();
        writer_->writeUnsolved();
    }
    int writeBackComputedValues() override {
        const int bypasses = writer_->writeBackBypassResistances();
        return bypasses + consumerRows_.writeBackComputedValues();
    }
    void writeItogOut() override;
    // Commits the run's rows.
    void finish() override;
    // Stores the totals into the enclosing network (-save_po), once the scheme holds the run's results.
    void afterCommit() override { storeIntoEnclosingNetwork(); }

private:
    // The comparison with the measured values of the scheme: the fragment's
    // RASPAR_OUT rows and the analysis database, the tags imported once per run.
    void compareWithMeasuredValues(SolvedFragment& fragment);
    // After the last fragment, the analysis database's copy the fragments
    // left to be made once.
    void writeAnalysisBaseOnce();
    // -save_po: the totals of the run's fragments into the generalised
    // consumers of the -mn database, after one question; a store that is
    // refused sets the fatal-error flag.
    void storeIntoEnclosingNetwork();

    // The water curve of the run's reference data.
    class Water : public WaterProperties {
    public:
        explicit Water(const lookups::ModelLookups& model) : model_(model) {}
        double waterPropertyAt(double t) const override { return model_.waterPropertyAt(t); }
        Curve curve() const override { return {&model_.waterCurve(), &model_.clampReport()}; }

    private:
        const lookups::ModelLookups& model_;
    };

    RunContext& run_;
    std::shared_ptr<SchemeResultRows> rows_; // the load's, when it kept them
    Water water_;
    lookups::CharacteristicLookupsAdapter lookups_;
    ConsumerRowsStep consumerRows_;
    const lookups::ModelLookups& model_;
    CHeatNetwork& network_;
    std::vector<FixedHeadNodeRow> fixedHeadNodes_; // of ITOG2_OUT
    std::unique_ptr<RegimeResultWriter> writer_;
    std::filesystem::path analysisFolder_;
    bool measuredObjects_ = false; // the scheme lists measured objects
    bool tagsImported_ = false;
    // Without measured objects: the outdoor temperature of the last fragment
    // whose copy into the analysis database is still to be made.
    std::optional<double> analysisOutdoorTemperature_;
    std::vector<GeneralConsumerStore> enclosingStores_; // -save_po, one per solved fragment
};

} // namespace pelta::engine
