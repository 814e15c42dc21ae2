#include "engine/load/lookupsloadservices.h"

#include "engine/driver/enginerecordset.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::engine {

LookupsLoadServices::LookupsLoadServices(lookups::ModelLookups& model, RunContext& run)
    : model_(model), run_(run), adapter_(model, run) {}

void LookupsLoadServices::loadEnclosingReference(dao::Database& enclosing, std::string_view /*kod*/,
                                                 std::string_view kodM) {
    model_.loadHeatSystem(enclosing);
    model_.loadTemperatureGraphs(enclosing);
    model_.loadHeatSources(enclosing);
    // The enclosing network's calculation scheme kodM: its source must be one
    // of the sources just read. (The lookups keep it under kodM only; the
    // scheme's own code kod takes it when they offer a setter for it.)
    EngineRecordset rs(enclosing, run_.console());
    try {
        rs.open("SELECT * FROM [" + std::string(lookups::CalcSchemeTable::name) + "] WHERE [kod_rs]=?",
                dao::Params{std::string(kodM)}, dao::RecordsetType::Snapshot);
    } catch (const dao::DaoException&) {
        return;
    }
    for (; !rs.isEOF(); rs.moveNext()) {
        lookups::CalcSchemeRecord scheme;
        lookups::readCalcSchemeRecord(rs, scheme);
        if (!scheme.kod_ist.empty() && model_.findHeatSource(scheme.kod_ist) == nullptr) {
            run_.console() << "Не задан источник " << scheme.kod_ist << " в расчетной схеме " << scheme.kod_rs
                           << "\n";
            run_.setThermalError();
        }
    }
}

} // namespace pelta::engine
