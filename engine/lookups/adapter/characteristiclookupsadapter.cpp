#include "engine/lookups/adapter/characteristiclookupsadapter.h"

#include "engine/run/runcontext.h"

namespace pelta::engine::lookups {

CharacteristicLookupsAdapter::CharacteristicLookupsAdapter(ModelLookups& lookups, RunContext& run)
    : lookups_(lookups), run_(run), generation_(lookups.loadGeneration()) {}

void CharacteristicLookupsAdapter::dropStaleCopies() const {
    if (generation_ == lookups_.loadGeneration())
        return;
    generation_ = lookups_.loadGeneration();
    heatSystem_.reset();
    calcSchemes_.clear();
    variationCoefs_.clear();
    realConsumers_.clear();
    buildings_.clear();
    tubularExchangers_.clear();
    plateExchangers_.clear();
}

template <class To, class From, class Convert>
const To* CharacteristicLookupsAdapter::converted(std::map<const void*, To>& cache, const From* source,
                                                  Convert convert) const {
    if (source == nullptr)
        return nullptr;
    dropStaleCopies();
    auto it = cache.find(source);
    if (it == cache.end())
        it = cache.emplace(source, convert(*source)).first;
    return &it->second;
}

const engine::HeatSystemRecord* CharacteristicLookupsAdapter::getHeatSystem() const {
    const HeatSystemRecord* system = lookups_.getHeatSystem();
    if (system == nullptr)
        return nullptr;
    dropStaleCopies();
    if (!heatSystem_)
        heatSystem_ = engine::HeatSystemRecord{system->t_or, system->tn_god, system->tg_god};
    return &*heatSystem_;
}

const engine::CalcSchemeRecord* CharacteristicLookupsAdapter::findCalcScheme(std::string_view kod) const {
    return converted(calcSchemes_, lookups_.findCalcScheme(kod), [](const CalcSchemeRecord& r) {
        return engine::CalcSchemeRecord{r.kod_rs, r.kod_ist};
    });
}

std::optional<GraphTemperatures>
CharacteristicLookupsAdapter::graphTemperaturesAt(std::string_view kodIst, double outdoorTemperature) const {
    return lookups_.graphTemperaturesAt(kodIst, outdoorTemperature);
}

const engine::VariationCoefsRecord*
CharacteristicLookupsAdapter::findVariationCoefs(std::string_view kodkv) const {
    return converted(variationCoefs_, lookups_.findVariationCoefs(kodkv),
                     [](const VariationCoefsRecord& r) { return engine::VariationCoefsRecord{r.cher}; });
}

std::optional<InsulationMaterial> CharacteristicLookupsAdapter::findInsulationMaterial(int kodIzol) const {
    return lookups_.findInsulationMaterial(kodIzol);
}

double CharacteristicLookupsAdapter::interpolateReferenceTable(const HeatLossNormQuery& query) const {
    return lookups_.interpolateReferenceTable(query);
}

double CharacteristicLookupsAdapter::lookupByCodeAndThreshold(char32_t laying, double diameter) const {
    return lookups_.lookupByCodeAndThreshold(laying, diameter);
}

const engine::RealConsumerRecord* CharacteristicLookupsAdapter::findRealConsumer(std::string_view key) const {
    return converted(realConsumers_, lookups_.findRealConsumer(key), [](const RealConsumerRecord& r) {
        engine::RealConsumerRecord c;
        c.kod = r.kod;
        c.uzel = r.uzel;
        c.cxema = r.cxema;
        c.otoplz = r.otoplz;
        c.otopln = r.otopln;
        c.ventil = r.ventil;
        c.gvpr = r.gvpr;
        c.gvsm = r.gvsm;
        c.gvps = r.gvps;
        c.gvpw = r.gvpw;
        c.uf = r.uf;
        c.nomer_building = r.nomer_building;
        c.Tr_tv_co = r.Tr_tv_co;
        c.a17 = r.a17;
        c.a7 = r.a7;
        c.a8 = r.a8;
        c.a10 = r.a10;
        c.a11 = r.a11;
        c.a22 = r.a22;
        c.a23 = r.a23;
        return c;
    });
}

bool CharacteristicLookupsAdapter::hasGeneralConsumer(std::string_view key) const {
    return lookups_.findGeneralConsumer(key) != nullptr;
}

const ConsumerDesignFlows* CharacteristicLookupsAdapter::findConsumerByNode(std::string_view key) const {
    return lookups_.findConsumerByNode(key);
}

const engine::BuildingRecord* CharacteristicLookupsAdapter::findBuilding(int nomerBuilding) const {
    return converted(buildings_, lookups_.findBuilding(nomerBuilding),
                     [](const BuildingRecord& r) { return engine::BuildingRecord{r.Tr_tv_co}; });
}

const engine::TubularHeatExchangerRecord*
CharacteristicLookupsAdapter::findTubularHeatExchanger(int kodTo) const {
    return converted(tubularExchangers_, lookups_.findTubularHeatExchanger(kodTo),
                     [](const TubularHeatExchangerRecord& r) {
                         engine::TubularHeatExchangerRecord c;
                         c.pr2_ = r.pr2_;
                         c.kol_sekz = r.kol_sekz;
                         c.ispol = r.ispol;
                         c.d_korpus = r.d_korpus;
                         c.l_tr = r.l_tr;
                         c.s_m_tr = r.s_m_tr;
                         c.s_t_tr = r.s_t_tr;
                         c.k3_tr = r.k3_tr;
                         return c;
                     });
}

const engine::PlateHeatExchangerRecord*
CharacteristicLookupsAdapter::findPlateHeatExchanger(int kodTo) const {
    return converted(
        plateExchangers_, lookups_.findPlateHeatExchanger(kodTo), [](const PlateHeatExchangerRecord& r) {
            return engine::PlateHeatExchangerRecord{static_cast<double>(r.kol_1_t),
                                                    static_cast<double>(r.kol_2_t), r.p_pl, r.s_pl, r.k1_pl};
        });
}

bool CharacteristicLookupsAdapter::hasThreeWayValve(std::string_view key) const {
    return lookups_.hasThreeWayValve(key);
}

void CharacteristicLookupsAdapter::setThreeWayValvePort(std::string_view key, int port, NetBranch* branch) {
    lookups_.setThreeWayValvePort(key, port, branch);
}

int CharacteristicLookupsAdapter::branchKindByName(std::string_view schemeNumber, BranchLink link) const {
    return run_.registry.branchKindByName(schemeNumber, link);
}

void RunCharacteristicLog::protocol(std::string_view text) {
    run_.protocol().write(text);
}

void RunCharacteristicLog::setThermalError() {
    run_.setThermalError();
}

void RunCharacteristicLog::setFatalError() {
    run_.setFatalError();
}

} // namespace pelta::engine::lookups
