#include "engine/lookups/modellookups.h"

#include "engine/input/nodekey.h"
#include "engine/input/placedconsumer.h"
#include "engine/lookups/interpolation.h"
#include "engine/lookups/tablereader.h"
#include "engine/run/runcontext.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cmath>

namespace pelta::engine::lookups {

namespace {

// Base loads that -is_dop replaces by their contractual column f_<load>.
#define PELTA_REAL_CONSUMER_DOP_LOADS(X)                                                                     \
    X(otoplz)                                                                                                \
    X(otopln)                                                                                                \
    X(otn_fs)                                                                                                \
    X(otopl_tp) X(ventil) X(kondiz) X(txz) X(txop) X(txoo) X(gvop) X(gvoo) X(gvpr) X(gvsm) X(gvps) X(gvpw)
#define PELTA_GENERAL_CONSUMER_DOP_LOADS(X)                                                                  \
    X(otopl_zco)                                                                                             \
    X(otopl_tp_zco)                                                                                          \
    X(otopl_nco)                                                                                             \
    X(otopl_tp_nco)                                                                                          \
    X(ventil_cv)                                                                                             \
    X(kondiz)                                                                                                \
    X(txz)                                                                                                   \
    X(txop)                                                                                                  \
    X(txoo)                                                                                                  \
    X(otopl_pr)                                                                                              \
    X(otopl_tp_pr) X(gv_pr) X(otopl_sm) X(otopl_tp_sm) X(gv_sm) X(otopl_ps) X(otopl_tp_ps) X(gv_ps)          \
        X(otopl_pw) X(otopl_tp_pw) X(gv_pw) X(gv_op) X(gv_oo)
#define PELTA_USE_DOP(load) record.load = record.f_##load;

// The stored design flows of a consumer row (regime runs).
template <class Record> ConsumerDesignFlows storedFlows(const Record& r) {
    ConsumerDesignFlows f;
    f.G_otoplz = r.G_otoplz;
    f.G_otopln = r.G_otopln;
    f.G_ventil = r.G_ventil;
    f.G_kondiz = r.G_kondiz;
    f.G_gvop = r.G_gvop;
    f.G_gvoo = r.G_gvoo;
    f.G_rez = r.G_rez;
    f.G_gvpr = r.G_gvpr;
    f.G_gvsm = r.G_gvsm;
    f.G_gvps = r.G_gvps;
    f.G_gvpw = r.G_gvpw;
    f.G_utechp = r.utechp;
    f.G_utecho = r.utecho;
    return f;
}

// A generalised consumer's heating flow through each load group's heater in
// a regime run: the stored dependent or independent heating flow shared out
// by the heating loads, as the design flows give it (a group's flow is its
// load times the flow per load of its connection).
void groupHeatingFlows(const GeneralConsumerRowRecord& r, ConsumerDesignFlows& f) {
    const struct {
        double load;
        bool independent;
        double* flow;
    } groups[] = {{r.otopl_pr, text::firstCharacter(r.cx_co_pr) == U'Н', &f.G_heatPr},
                  {r.otopl_sm, text::firstCharacter(r.cx_co_sm) == U'Н', &f.G_heatSm},
                  {r.otopl_ps, text::firstCharacter(r.cx_co_ps) == U'Н', &f.G_heatPs},
                  {r.otopl_pw, text::firstCharacter(r.cx_co_pw) == U'Н', &f.G_heatPw}};
    double dependentLoad = r.otopl_zco, independentLoad = r.otopl_nco;
    for (const auto& g : groups)
        (g.independent ? independentLoad : dependentLoad) += g.load;
    for (const auto& g : groups) {
        const double load = g.independent ? independentLoad : dependentLoad;
        const double flow = g.independent ? f.G_otopln : f.G_otoplz;
        *g.flow = load != 0.0 ? g.load * flow / load : 0.0;
    }
}

void zeroSummerFlows(ConsumerDesignFlows& f) {
    f.G_otoplz = f.G_otopln = f.G_ventil = f.G_kondiz = 0.0;
    f.G_heatPr = f.G_heatSm = f.G_heatPs = f.G_heatPw = 0.0;
}

bool disconnected(std::string_view sost) {
    return sost == "*";
}

template <class Map> auto findIn(const Map& map, std::string_view key) -> decltype(&map.begin()->second) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}
template <class Map> auto findIn(const Map& map, int key) -> decltype(&map.begin()->second) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

int buildingNumber(const BuildingRecord& r) {
    return static_cast<int>(r.nomer_building);
}

// Sets the record of `key`, a key the lookups keep; an entry already there
// keeps its key.
template <class Record, class Value>
void setIn(NodeKeyTable<Record>& table, std::string_view key, Value&& value) {
    table.findOrAdd(key, [](std::string_view kept) { return kept; }).first->second =
        std::forward<Value>(value);
}

// Reads every row of the table of `fields` into `map` under key(record); a later row replaces an earlier one.
template <class Record, class Map, class Read, class Key>
void loadKeyed(dao::Database& db, std::ostream& protocol, const FieldList& fields, Map& map, Read read,
               Key key) {
    map.clear();
    forEachRow(db, protocol, fields, [&](EngineRecordset& rs) {
        Record record;
        read(rs, record);
        map.insert_or_assign(key(record), std::move(record));
        return true;
    });
}

} // namespace

ModelLookups::ModelLookups(RunContext& run)
    : run_(run), clampReport_([&run](std::string_view table, std::string_view what) {
          run.protocol().write("Таблица \"" + std::string(table) + "\": " + std::string(what) +
                               ", взята ближайшая строка\n");
          run.setThermalError();
      }) {}

// --- scheme database ---

void ModelLookups::loadBuildings(dao::Database& db) {
    buildings_.clear();
    buildingTexts_.clear();
    BuildingRowRecord row;
    forEachRow(db, run_.console(), BuildingRowTable::fields(), [&](EngineRecordset& rs) {
        row = BuildingRowRecord{};
        readBuildingRowRecord(rs, row);
        buildings_.push_back({row.nomer_building, buildingTexts_.store(row.name_building), row.Tr_tv_co});
        return true;
    });
    // By number; of rows with one number the last read stays, as a later row
    // replaces an earlier one.
    std::stable_sort(buildings_.begin(), buildings_.end(),
                     [](const BuildingRecord& a, const BuildingRecord& b) {
                         return buildingNumber(a) < buildingNumber(b);
                     });
    auto kept = buildings_.begin();
    for (auto run = buildings_.begin(); run != buildings_.end();) {
        auto last = run;
        while (last + 1 != buildings_.end() && buildingNumber(last[1]) == buildingNumber(*run))
            ++last;
        if (kept != last)
            *kept = std::move(*last);
        ++kept;
        run = last + 1;
    }
    buildings_.erase(kept, buildings_.end());
    buildings_.shrink_to_fit();
}

void ModelLookups::keepNamesOfBuildingsNamingConsumers() {
    // A real consumer named in its own row never reads its building's name.
    std::vector<int> named;
    for (const auto& [key, record] : realConsumers_)
        if (record.name_building.empty())
            named.push_back(static_cast<int>(record.nomer_building));
    std::sort(named.begin(), named.end());
    TextArena kept;
    for (BuildingRecord& building : buildings_) {
        const bool read = std::binary_search(named.begin(), named.end(), buildingNumber(building));
        building.name_building = read ? kept.store(building.name_building) : CompactText();
    }
    buildingTexts_ = std::move(kept);
}

void ModelLookups::loadReferenceObjects(dao::Database& db) {
    ++loadGeneration_;
    std::ostream& protocol = run_.console();
    loadHeatSystem(db);
    loadTemperatureGraphs(db);
    loadKeyed<VariationCoefsRecord>(db, protocol, VariationCoefsTable::fields(), variationCoefs_,
                                    readVariationCoefsRecord, [](const auto& r) { return r.kodkv; });
    loadKeyed<SpecificFlowsRecord>(db, protocol, SpecificFlowsTable::fields(), specificFlows_,
                                   readSpecificFlowsRecord, [](const auto& r) { return r.kodur; });
    loadKeyed<DesignTempsRecord>(db, protocol, DesignTempsTable::fields(), designTemps_,
                                 readDesignTempsRecord, [](const auto& r) { return r.kodtr; });
    loadHeatSources(db);
    loadCalcSchemes(db);
    loadBuildings(db);
    loadKeyed<PlateHeatExchangerRecord>(db, protocol, PlateHeatExchangerTable::fields(), plateExchangers_,
                                        readPlateHeatExchangerRecord,
                                        [](const auto& r) { return static_cast<int>(r.nomer); });
    loadKeyed<TubularHeatExchangerRecord>(db, protocol, TubularHeatExchangerTable::fields(),
                                          tubularExchangers_, readTubularHeatExchangerRecord,
                                          [](const auto& r) { return static_cast<int>(r.nomer); });
}

void ModelLookups::loadHeatSystem(dao::Database& db) {
    ++loadGeneration_;
    std::ostream& protocol = run_.console();
    auto readFirst = [&](const FieldList& fields, auto& record, auto read) {
        bool read_ = false;
        forEachRow(db, protocol, fields, [&](EngineRecordset& rs) {
            read(rs, record);
            read_ = true;
            return false;
        });
        if (!read_)
            run_.protocol().write("Не задана система теплоснабжения\n");
    };
    readFirst(HeatSystemTable::fields(), heatSystem_, readHeatSystemRecord);
    readFirst(MonthlyTempsTable::fields(), monthlyTemps_, readMonthlyTempsRecord);
}

void ModelLookups::loadHeatSources(dao::Database& db) {
    ++loadGeneration_;
    std::ostream& protocol = run_.console();
    heatSources_.clear();
    forEachRow(db, protocol, HeatSourceTable::fields(), [&](EngineRecordset& rs) {
        HeatSourceRecord record;
        readHeatSourceRecord(rs, record);
        if (heatSources_.contains(record.kod_ist)) {
            run_.protocol().write("Несколько источников с кодом " + record.kod_ist + "\n");
            run_.setFatalError();
            return false;
        }
        heatSources_.emplace(record.kod_ist, std::move(record));
        return true;
    });
    loadKeyed<SourceScheduleRecord>(db, protocol, SourceScheduleTable::fields(), sourceSchedules_,
                                    readSourceScheduleRecord, [](const auto& r) { return r.kod_ist; });
}

void ModelLookups::loadCalcSchemes(dao::Database& db) {
    ++loadGeneration_;
    calcSchemes_.clear();
    forEachRow(db, run_.console(), CalcSchemeTable::fields(), [&](EngineRecordset& rs) {
        CalcSchemeRecord record;
        readCalcSchemeRecord(rs, record);
        if (!record.kod_ist.empty() && !heatSources_.contains(record.kod_ist)) {
            run_.protocol().write("Не задан источник " + record.kod_ist + " в расчетной схеме " +
                                  record.kod_rs + "\n");
            run_.setThermalError();
        }
        calcSchemes_.insert_or_assign(record.kod_rs, std::move(record));
        return true;
    });
}

void ModelLookups::loadConsumers(dao::Database& db, double outdoorTemperature,
                                 ConsumerFlowCalculator* calculator, ConsumerTableTaps taps) {
    ++loadGeneration_;
    std::ostream& protocol = run_.console();
    realConsumers_.clear();
    realConsumerTexts_.clear();
    generalConsumerTexts_.clear();
    generalConsumers_.clear();
    consumerFlows_.clear();
    consumerKeys_.clear();
    threeWayValves_.clear();
    const bool regime = run_.options.regimeFlag == 1;
    const bool summer = run_.options.seasonCode != 0;

    // A -dross_yes run keeps the rows in table order with their "otv" for its throttling pass.
    const bool keepRows = run_.options.drossYes != 0;
    realConsumerOtv_.clear();
    realConsumerThrottling_.clear();
    realConsumerRowsKept_ = false;
    static const FieldList withOtv(RealConsumerRowTable::name, [] {
        std::vector<std::string> names = RealConsumerRowTable::fields().fieldNames();
        names.emplace_back("otv");
        return names;
    }());
    static const FieldList otvOnly(RealConsumerRowTable::name, {"otv"});
    std::size_t realRows = 0;
    bool otvWhole = true;
    RowWalkTally realWalk;
    const auto readReal = [&](EngineRecordset& rs) {
        RealConsumerRowRecord row;
        readRealConsumerRowRecord(rs, row);
        useDopLoadsRealConsumer(row);
        ConsumerDesignFlows flows;
        if (regime)
            flows = storedFlows(row);
        if (keepRows)
            realConsumerThrottling_.push_back(keptRealConsumerThrottling(row, realConsumerTexts_));
        RealConsumerRecord record = keptRealConsumer(std::move(row), realConsumerTexts_);
        ++realRows;
        if (keepRows) {
            std::string otv;
            if (const int column = otvOnly.columns(rs).front(); column != -1)
                getFieldText(rs, column, otv);
            otvWhole = otvWhole && otv.find('\0') == std::string::npos;
            realConsumerOtv_.push_back(realConsumerTexts_.store(otv));
        }
        // A consumer placed and never configured takes no water: the rest of the
        // network is computed, and the run says which consumer was left out.
        if (placedWithoutScheme(record)) {
            protocol << "Для потребителя " << bracketNodeName(record.kod, record.uzel)
                     << " не заданы схема присоединения, коды и нагрузки. Потребитель не рассчитывается\n";
            run_.setPartlyComputed();
            flows = ConsumerDesignFlows{};
        } else if (!regime && calculator != nullptr) {
            calculator->computeRealConsumerFlows(record, flows, 0, 0, outdoorTemperature);
        }
        if (summer)
            zeroSummerFlows(flows);
        const std::string_view key = consumerKey(realConsumerNodeKey(record));
        setIn(consumerFlows_, key, flows);
        setIn(realConsumers_, key, std::move(record));
        return true;
    };
    const bool realOpened = forEachRow(db, protocol, keepRows ? withOtv : RealConsumerRowTable::fields(),
                                       taps.real, &realWalk, readReal);
    realConsumerRowsKept_ = keepRows && realOpened && realWalk.complete && realWalk.refused == 0 &&
                            realRows == realConsumers_.size() && otvWhole;

    forEachRow(db, protocol, GeneralConsumerRowTable::fields(), taps.general, [&](EngineRecordset& rs) {
        GeneralConsumerRowRecord row;
        readGeneralConsumerRowRecord(rs, row);
        useDopLoadsGeneralConsumer(row);
        ConsumerDesignFlows flows;
        if (regime) {
            flows = storedFlows(row);
            groupHeatingFlows(row, flows);
        }
        GeneralConsumerRecord record = keptGeneralConsumer(std::move(row), generalConsumerTexts_);
        if (!regime && calculator != nullptr)
            calculator->computeGeneralConsumerFlows(record, flows, 0, 0, outdoorTemperature);
        if (summer)
            zeroSummerFlows(flows);
        const std::string_view key = consumerKey(generalConsumerNodeKey(record));
        setIn(consumerFlows_, key, flows);
        setIn(generalConsumers_, key, std::move(record));
        return true;
    });

    // Sorted now, while one thread reads them.
    realConsumers_.begin();
    generalConsumers_.begin();
    consumerFlows_.begin();
    keepNamesOfBuildingsNamingConsumers();

    forEachRow(db, protocol, ThreeWayValveTable::fields(), [&](EngineRecordset& rs) {
        ThreeWayValveEntry entry;
        readThreeWayValveRecord(rs, entry.record);
        std::string key = threeWayValveNodeKey(entry.record);
        threeWayValves_.insert_or_assign(std::move(key), std::move(entry));
        return true;
    });
}

void ModelLookups::useDopLoadsRealConsumer(RealConsumerRowRecord& record) const {
    if (run_.options.useContractualLoads) {
        PELTA_REAL_CONSUMER_DOP_LOADS(PELTA_USE_DOP)
    }
}

void ModelLookups::useDopLoadsGeneralConsumer(GeneralConsumerRowRecord& record) const {
    if (run_.options.useContractualLoads) {
        PELTA_GENERAL_CONSUMER_DOP_LOADS(PELTA_USE_DOP)
    }
}

// --- updates of a thermal pass ---

namespace {

// The temperature of the node's head unknown; false when the node has none in `solution`.
bool solutionTemperature(const NetNode& node, std::span<const double> solution, int offset,
                         double& temperature) {
    const long index = static_cast<long>(node.headIndex) - offset;
    if (node.headIndex < 0 || index < 0 || index >= static_cast<long>(solution.size()))
        return false;
    temperature = solution[static_cast<std::size_t>(index)];
    return true;
}

bool consumerSupplyNodeOfFragment(const NetNode& node) {
    return node.fragmentMark != -1 && node.pipe == U'П';
}

} // namespace

void ModelLookups::updateConsumerFlows(CHeatNetwork& network, std::span<const double> solution,
                                       int nodeUnknownOffset, double outdoorTemperature, int mode,
                                       ConsumerFlowCalculator& calculator) {
    for (NetNode* node : network.fragmentOrderedNodes()) {
        if (!consumerSupplyNodeOfFragment(*node) ||
            (node->kind != kNodeRealConsumer && node->kind != kNodeGeneralConsumer))
            continue;
        double temperature = 0.0;
        if (solutionTemperature(*node, solution, nodeUnknownOffset, temperature))
            network.setTemperature(*node, temperature);
        const std::string key = keyWithBlankPipe(node->Key());
        std::string consumerKey;
        ConsumerDesignFlows flows;
        if (node->kind == kNodeRealConsumer) {
            const RealConsumerRecord* record = findRealConsumer(key);
            if (record == nullptr || disconnected(record->sost))
                continue;
            consumerKey = realConsumerNodeKey(*record);
            if (const ConsumerDesignFlows* old = findConsumerByNode(consumerKey))
                flows = *old;
            calculator.computeRealConsumerFlows(*record, flows, mode, 1, outdoorTemperature);
        } else {
            const GeneralConsumerRecord* record = findGeneralConsumer(key);
            if (record == nullptr || disconnected(record->sost))
                continue;
            consumerKey = generalConsumerNodeKey(*record);
            if (const ConsumerDesignFlows* old = findConsumerByNode(consumerKey))
                flows = *old;
            calculator.computeGeneralConsumerFlows(*record, flows, mode, 1, outdoorTemperature);
        }
        storeConsumerFlows(consumerKey, flows);
        setConsumerNodeFlows(network, *node, flows);
    }
}

void ModelLookups::updateAutomatedConsumers(CHeatNetwork& network, std::span<const double> solution,
                                            int nodeUnknownOffset, double outdoorTemperature,
                                            ConsumerFlowCalculator& calculator) {
    for (NetNode* node : network.fragmentOrderedNodes()) {
        if (!consumerSupplyNodeOfFragment(*node) || node->kind != kNodeRealConsumer || node->automated == 0)
            continue;
        const RealConsumerRecord* record = findRealConsumer(keyWithBlankPipe(node->Key()));
        if (record == nullptr || disconnected(record->sost))
            continue;
        double temperature = 0.0;
        if (!solutionTemperature(*node, solution, nodeUnknownOffset, temperature))
            continue;
        const std::string consumerKey = realConsumerNodeKey(*record);
        ConsumerDesignFlows flows;
        if (const ConsumerDesignFlows* old = findConsumerByNode(consumerKey))
            flows = *old;
        calculator.computeConsumerDesignTemps(*record, flows, outdoorTemperature, temperature);
        storeConsumerFlows(consumerKey, flows);
        setConsumerNodeFlows(network, *node, flows);
    }
}

void ModelLookups::setConsumerNodeFlows(CHeatNetwork& network, NetNode& supplyNode,
                                        const ConsumerDesignFlows& f) {
    double circulating = f.G_otoplz + f.G_otopln + f.G_ventil + f.G_kondiz + f.G_txz + f.G_gvpr + f.G_gvsm +
                         f.G_gvps + f.G_gvpw;
    if (f.G_gvop > 0.0)
        circulating += f.G_rez;
    const double fromSupply = f.G_utechp + f.G_txop + f.G_gvop;
    const double fromReturn = f.G_utecho + f.G_txoo + f.G_gvoo;
    supplyNode.extFlow = circulating + fromSupply;
    network.setExtFlow2(supplyNode, fromSupply);
    if (NetNode* returnNode = network.FindTwinNode(supplyNode)) {
        returnNode->extFlow = fromReturn - circulating;
        network.setExtFlow2(*returnNode, fromReturn);
    }
}

// --- model lookups ---

const HeatSystemRecord* ModelLookups::getHeatSystem() const {
    return heatSystem_.t_or == 0.0 ? nullptr : &heatSystem_;
}
const VariationCoefsRecord* ModelLookups::findVariationCoefs(std::string_view kodkv) const {
    return findIn(variationCoefs_, kodkv);
}
const SpecificFlowsRecord* ModelLookups::findSpecificFlows(std::string_view kodur) const {
    return findIn(specificFlows_, kodur);
}
const DesignTempsRecord* ModelLookups::findDesignTemps(std::string_view kodtr) const {
    return findIn(designTemps_, kodtr);
}
const HeatSourceRecord* ModelLookups::findHeatSource(std::string_view kodIst) const {
    return findIn(heatSources_, kodIst);
}
std::string ModelLookups::sourceSupplyNodeKey(std::string_view kodIst) const {
    const HeatSourceRecord* source = findHeatSource(kodIst);
    return source != nullptr ? formatNodeName(source->kod, source->uzel, U'П') : std::string();
}
std::string ModelLookups::sourceAtSupplyNode(std::string_view nodeKey) const {
    // A scheme has few sources: a walk over them is cheaper than keeping a second map in step.
    for (const auto& [kodIst, source] : heatSources_) {
        if (formatNodeName(source.kod, source.uzel, U'П') == nodeKey)
            return kodIst;
    }
    return {};
}
const SourceScheduleRecord* ModelLookups::findSourceSchedule(std::string_view kodIst) const {
    return findIn(sourceSchedules_, kodIst);
}
const CalcSchemeRecord* ModelLookups::findCalcScheme(std::string_view kodRs) const {
    return findIn(calcSchemes_, kodRs);
}
const BuildingRecord* ModelLookups::findBuilding(int nomerBuilding) const {
    const auto at = std::lower_bound(buildings_.begin(), buildings_.end(), nomerBuilding,
                                     [](const BuildingRecord& r, int n) { return buildingNumber(r) < n; });
    return at != buildings_.end() && buildingNumber(*at) == nomerBuilding ? &*at : nullptr;
}
const PlateHeatExchangerRecord* ModelLookups::findPlateHeatExchanger(int nomer) const {
    return findIn(plateExchangers_, nomer);
}
const TubularHeatExchangerRecord* ModelLookups::findTubularHeatExchanger(int nomer) const {
    return findIn(tubularExchangers_, nomer);
}
const RealConsumerRecord* ModelLookups::findRealConsumer(std::string_view key) const {
    return realConsumers_.find(key);
}
const GeneralConsumerRecord* ModelLookups::findGeneralConsumer(std::string_view key) const {
    return generalConsumers_.find(key);
}
const ConsumerDesignFlows* ModelLookups::findConsumerByNode(std::string_view key) const {
    return consumerFlows_.find(key);
}
void ModelLookups::prefetchConsumer(std::string_view key, int stage) const {
    if (stage == 0) {
        realConsumers_.prefetch(key);
        consumerFlows_.prefetch(key);
    } else {
        realConsumers_.prefetchEntry(key);
        consumerFlows_.prefetchEntry(key);
    }
}

void ModelLookups::storeConsumerFlows(const std::string& key, const ConsumerDesignFlows& flows) {
    // A key stored once for its entry: a key already there needs no copy.
    consumerFlows_.findOrAdd(key, [this](std::string_view k) { return consumerKey(k); }).first->second =
        flows;
}

std::string_view ModelLookups::consumerKey(std::string_view key) {
    if (const auto* known = consumerFlows_.findEntry(key))
        return known->first;
    return consumerKeys_.store(key).view();
}

bool ModelLookups::findThreeWayValve(std::string_view key, ThreeWayValveEntry& entry) const {
    const ThreeWayValveEntry* found = findIn(threeWayValves_, key);
    if (found == nullptr)
        return false;
    entry = *found;
    return true;
}

bool ModelLookups::hasThreeWayValve(std::string_view key) const {
    return threeWayValves_.find(key) != threeWayValves_.end();
}

void ModelLookups::setThreeWayValvePort(std::string_view key, int port, NetBranch* branch) {
    auto it = threeWayValves_.find(key);
    if (it != threeWayValves_.end() && port >= 1 && port <= 3)
        it->second.ports[static_cast<std::size_t>(port - 1)] = branch;
}

void ModelLookups::setThreeWayValveNode(std::string_view key, NetNode* node) {
    auto it = threeWayValves_.find(key);
    if (it != threeWayValves_.end())
        it->second.innerNode = node;
}

} // namespace pelta::engine::lookups
