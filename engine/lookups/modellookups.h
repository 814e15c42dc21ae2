#pragma once
// The model lookups of one run: the rows the calculation reaches by code
// (heat-supply system, sources and their schedules, calculation schemes,
// consumers, three-way valves, buildings, heat exchangers, specific flows,
// design temperatures, variation coefficients), the reference tables of
// "Справочная.mdb", the equipment structure graphs of "Вспомогат.mdb" and the
// temperature graphs of the scheme database, with the lookups and
// interpolations over them.
//
// Text keys are kept in the 1251 order of the node keys (NodeKeyLess) and
// found without building a key; every lookup is O(log n). A record found
// stays valid until its map is loaded again. Missing keys give null, false or
// the neutral value said per function.
//
// Where a lookup would divide by zero or read outside its table (a property
// above the last row of its curve, a diameter bracket of one row, two equal
// column temperatures), it takes the nearest row, prints a protocol line
// naming the table and the value, and sets the run's thermal-error flag; no
// lookup returns inf or NaN.

#include "data/heatlossnorms.h"
#include "engine/driver/rowtap.h"
#include "engine/input/heatnetwork.h"
#include "engine/input/nodekeytable.h"
#include "engine/lookups/lookuprecords.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

class RunContext;

namespace lookups {

// Names of the reference databases in the program folder.
inline constexpr const char* kReferenceDatabaseName = "Справочная.mdb";
inline constexpr const char* kAuxiliaryDatabaseName = "Вспомогат.mdb";

// Called where a lookup clamps, with the table's name and a text naming the value.
using ClampReport = data::ClampReport;

// One row of "30_Коэффициенты местных тепловых потерь".
struct LocalLossRow {
    double diametr = 0.0;
    double beta_mag = 0.0;
    double beta_rasp = 0.0;
};

// A point of "18_Физические свойства воды": the first and the second column.
struct WaterPoint {
    double t = 0.0;
    double value = 0.0;
};
// Points in ascending order of distinct temperatures.
using WaterCurve = std::vector<WaterPoint>;

using HeatLossNormRow = data::HeatLossNormRow;

// A three-way valve with its four ports (none when loaded): the branches of
// ports 1 to 3 and its inner node as port 4, all of the run's network.
struct ThreeWayValveEntry {
    ThreeWayValveRecord record;
    std::array<NetBranch*, 3> ports{};
    NetNode* innerNode = nullptr;
};

// The consumer flow calculations (above this library) the consumer loader
// and the thermal-pass updates call.
class ConsumerFlowCalculator {
public:
    virtual ~ConsumerFlowCalculator() = default;
    // Fills `flows` from the record. useNodeTemps: the supply node's
    // temperature of the last thermal pass (0 at the load, 1 in the updates, 0
    // there with -no_teplopoter); recordMixing: the mixing coefficient is kept
    // (0 at the load, 1 in the updates).
    virtual void computeRealConsumerFlows(const RealConsumerRecord& record, ConsumerDesignFlows& flows,
                                          int useNodeTemps, int recordMixing, double outdoorTemperature) = 0;
    virtual void computeGeneralConsumerFlows(const GeneralConsumerRecord& record, ConsumerDesignFlows& flows,
                                             int useNodeTemps, int recordMixing,
                                             double outdoorTemperature) = 0;
    // Design temperatures and flows of an automated substation at the supply
    // temperature `supplyTemperature` of its node.
    virtual void computeConsumerDesignTemps(const RealConsumerRecord& record, ConsumerDesignFlows& flows,
                                            double outdoorTemperature, double supplyTemperature) = 0;
};

class ModelLookups {
public:
    template <class Record> using TextKeyMap = std::map<std::string, Record, NodeKeyLess>;
    // The consumers' tables: keys viewed in the lookups' consumer key texts,
    // walked in key order, found by hash.
    template <class Record> using ConsumerKeyMap = NodeKeyTable<Record>;

    // Protocol lines, flags and options come from `run`, which outlives this object.
    explicit ModelLookups(RunContext& run);
    ModelLookups(const ModelLookups&) = delete;
    ModelLookups& operator=(const ModelLookups&) = delete;

    // --- reference data ("Справочная.mdb", "Вспомогат.mdb") ---

    // Opens both databases in `folder` read-only and reads them. A database or
    // table that cannot be opened, or a column the lookups need that a table
    // lacks, prints "Нет таблицы <name>" (or names the column) and sets the
    // run's fatal flag; the map stays empty.
    void loadReferenceData(const std::filesystem::path& folder);
    // The same on open databases: 18_, 07_, 30_, 28_, 39_, 44_ of `reference`,
    // then "B5_Структура оборудования схемы" of `auxiliary` into the run's
    // structure graphs.
    void loadReferenceData(dao::Database& reference, dao::Database& auxiliary);

    // --- scheme database ---

    // Heat-supply system, temperature graphs, variation coefficients, specific
    // flows, design temperatures, heat sources, calculation schemes,
    // buildings, plate and tubular heat exchangers, in that order.
    void loadReferenceObjects(dao::Database& db);
    // First rows of "Система теплоснабжения" and "GT_Месячные температуры
    // воздуха и грунта"; either missing prints "Не задана система
    // теплоснабжения\n" and keeps the earlier record.
    void loadHeatSystem(dao::Database& db);
    // TN_ and TG_ graphs, only when a heat-supply system is loaded. A
    // duplicate row, a supply not above its return or below the outdoor
    // temperature get a line naming the row; a graph whose supply is not above
    // its return refuses its sources (refusedGraphSources).
    void loadTemperatureGraphs(dao::Database& db);
    // kod_ist of the sources whose temperature graph was refused.
    const std::vector<std::string>& refusedGraphSources() const { return refusedGraphSources_; }
    // "Источник тепла" (a duplicate kod_ist is fatal and stops that table),
    // then "GO_Месячный график работы источника".
    void loadHeatSources(dao::Database& db);
    // "Расчетная схема"; a kod_ist naming no loaded source sets the thermal-error flag.
    void loadCalcSchemes(dao::Database& db);
    // Real and generalised consumers with their design flows, and three-way
    // valves. In a regime run the flows are the stored G_ columns; otherwise
    // `calculator` computes them (no calculator: they stay 0). The model load
    // registers the consumer keys from the rows `taps` read in the same pass
    // over the two consumer tables.
    void loadConsumers(dao::Database& db, double outdoorTemperature, ConsumerFlowCalculator* calculator,
                       ConsumerTableTaps taps = {});

    // With -is_dop every base load takes its contractual f_ column.
    void useDopLoadsRealConsumer(RealConsumerRowRecord& record) const;
    void useDopLoadsGeneralConsumer(GeneralConsumerRowRecord& record) const;

    // --- updates of a thermal pass ---

    // For the consumer supply nodes of the current fragment: the node
    // temperature from `solution` (head index minus `nodeUnknownOffset`), the
    // flows recomputed and the node flows set from them. `mode` 1, or 0 with -no_teplopoter.
    void updateConsumerFlows(CHeatNetwork& network, std::span<const double> solution, int nodeUnknownOffset,
                             double outdoorTemperature, int mode, ConsumerFlowCalculator& calculator);
    // The automated real consumers of the current fragment, from the
    // temperature of their supply node.
    void updateAutomatedConsumers(CHeatNetwork& network, std::span<const double> solution,
                                  int nodeUnknownOffset, double outdoorTemperature,
                                  ConsumerFlowCalculator& calculator);
    // External flows of a consumer's supply node and its twin from its flows.
    static void setConsumerNodeFlows(CHeatNetwork& network, NetNode& supplyNode,
                                     const ConsumerDesignFlows& flows);

    // --- model lookups ---

    // Null when no system was read (t_or 0).
    const HeatSystemRecord* getHeatSystem() const;
    const MonthlyTempsRecord& getMonthlyTemps() const { return monthlyTemps_; }
    const VariationCoefsRecord* findVariationCoefs(std::string_view kodkv) const;
    const SpecificFlowsRecord* findSpecificFlows(std::string_view kodur) const;
    const DesignTempsRecord* findDesignTemps(std::string_view kodtr) const;
    const HeatSourceRecord* findHeatSource(std::string_view kodIst) const;
    // Key of the source's supply node, formatNodeName(kod, uzel, "П"); empty for an unknown source.
    std::string sourceSupplyNodeKey(std::string_view kodIst) const;
    // kod_ist of the source whose supply node has that key; empty when none.
    std::string sourceAtSupplyNode(std::string_view nodeKey) const;
    const SourceScheduleRecord* findSourceSchedule(std::string_view kodIst) const;
    const CalcSchemeRecord* findCalcScheme(std::string_view kodRs) const;
    const BuildingRecord* findBuilding(int nomerBuilding) const;
    const PlateHeatExchangerRecord* findPlateHeatExchanger(int nomer) const;
    const TubularHeatExchangerRecord* findTubularHeatExchanger(int nomer) const;
    const RealConsumerRecord* findRealConsumer(std::string_view key) const;
    const GeneralConsumerRecord* findGeneralConsumer(std::string_view key) const;
    const ConsumerDesignFlows* findConsumerByNode(std::string_view key) const;
    // For a batch of findRealConsumer and findConsumerByNode look-ups: stage 0
    // for every key, then stage 1 for every key, then the look-ups, which
    // find what they read already fetched. Changes nothing.
    void prefetchConsumer(std::string_view key, int stage) const;
    // Stores the flows of the consumer with that key (a consumer not loaded
    // gets an entry too).
    void storeConsumerFlows(const std::string& key, const ConsumerDesignFlows& flows);
    // A copy of the valve's record and ports; false when there is none.
    bool findThreeWayValve(std::string_view key, ThreeWayValveEntry& entry) const;
    bool hasThreeWayValve(std::string_view key) const;
    // Port 1, 2 or 3 takes the branch; nothing when there is no such valve or port.
    void setThreeWayValvePort(std::string_view key, int port, NetBranch* branch);
    // Port 4: the valve's inner node; nothing when there is no such valve.
    void setThreeWayValveNode(std::string_view key, NetNode* node);

    // --- reference lookups ---

    // The second column of "18_Физические свойства воды" at `temperature`.
    double waterPropertyAt(double temperature) const;
    // L and K of the insulation code; nullopt when unknown.
    std::optional<InsulationMaterial> findInsulationMaterial(int kodIzol) const;
    // β of the laying code ("П" read as "К"): beta_rasp below the row's
    // diametr, beta_mag otherwise; 0 for an unknown code.
    double lookupByCodeAndThreshold(char32_t laying, double diameter) const;
    const DhwBalanceCoefs& getDhwBalanceCoefs() const { return dhwBalance_; }
    // The heat-loss norm of a pipe; 0 when the band and laying have no rows.
    double interpolateReferenceTable(const HeatLossNormQuery& query) const;
    // The norm rows of a band and laying by diameter key; null when there are none.
    const std::map<double, HeatLossNormRow>* heatLossNormRows(int band, char32_t laying) const;
    // "44_Темп падения температуры внутри зданий" at (k, x); 0 outside.
    double interpolateCurve(double accumulation, double x) const;
    // The structure graph of a scheme number (the run's registry), or null.
    CHeatNetwork* findNetworkByName(std::string_view schemeNumber) const;
    const TempGraphRecord* findTempGraph(std::string_view kodIst) const;
    // The rows of an expanded graph by outdoor temperature; null when there are none.
    const std::map<double, GraphRowRecord>* findGraphRows(int kodTg) const;
    // Every heat source by kod_ist.
    const TextKeyMap<HeatSourceRecord>& heatSources() const { return heatSources_; }
    const ConsumerKeyMap<RealConsumerRecord>& realConsumers() const { return realConsumers_; }
    // The real consumers' rows in table order, each with the columns only the
    // throttling pass reads and its "otv", as the last load of a -dross_yes
    // run read them: f(record, throttling, otv) per row. False,
    // calling nothing, unless that load kept every row of the table (it
    // opened and was read to its end, no row was refused, no key came twice,
    // no "otv" holds a null character).
    template <class F> bool forEachRealConsumerRow(F&& f) const {
        if (!realConsumerRowsKept_)
            return false;
        for (std::size_t number = 0; number < realConsumers_.size(); ++number)
            f(realConsumers_.entryAt(number).second, realConsumerThrottling_[number],
              realConsumerOtv_[number]);
        return true;
    }
    const ConsumerKeyMap<GeneralConsumerRecord>& generalConsumers() const { return generalConsumers_; }
    // Supply temperature of the source's graph at the outdoor temperature
    // (summer temperature in summer mode or above t_vnew; 0 without a graph).
    double supplyTemperatureAt(std::string_view kodIst, double outdoorTemperature) const;
    // The graph's temperatures; nullopt when the graph or a bounding row is missing.
    std::optional<GraphTemperatures> graphTemperaturesAt(std::string_view kodIst,
                                                         double outdoorTemperature) const;
    std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view kodIst,
                                                           double outdoorTemperature) const;

    // Counts the loads: a record found before a later count may be gone.
    unsigned loadGeneration() const { return loadGeneration_; }

    // The loaded reference tables, for reports and tests.
    const WaterCurve& waterCurve() const { return waterCurve_; }
    const std::array<std::optional<LocalLossRow>, 3>& localLossRows() const { return localLoss_; }

    // Where the reference lookups clamp: a protocol line and the thermal-error flag.
    const ClampReport& clampReport() const { return clampReport_; }

private:
    // Reads "Здание" into buildings_.
    void loadBuildings(dao::Database& db);
    // Once the consumers are in: the names of the buildings no consumer reads go.
    void keepNamesOfBuildingsNamingConsumers();
    // A key of the consumers' maps: the one they hold, else a copy in consumerKeys_.
    std::string_view consumerKey(std::string_view key);
    // The summer supply temperature when summer rules hold (summer mode, or
    // above t_vnew of a loaded system), else nullopt.
    std::optional<double> summerSupplyTemperature(std::string_view kodIst, double outdoorTemperature) const;
    // t1, t2, t3, tv between the graph rows at floor and ceil of the temperature.
    std::optional<GraphTemperatures4> graphAt(std::string_view kodIst, double outdoorTemperature) const;

    RunContext& run_;
    ClampReport clampReport_;
    unsigned loadGeneration_ = 0;

    HeatSystemRecord heatSystem_;
    MonthlyTempsRecord monthlyTemps_;
    TextKeyMap<VariationCoefsRecord> variationCoefs_;
    TextKeyMap<SpecificFlowsRecord> specificFlows_;
    TextKeyMap<DesignTempsRecord> designTemps_;
    TextKeyMap<HeatSourceRecord> heatSources_;
    TextKeyMap<SourceScheduleRecord> sourceSchedules_;
    TextKeyMap<CalcSchemeRecord> calcSchemes_;
    // By nomer_building, one record per number.
    std::vector<BuildingRecord> buildings_;
    TextArena buildingTexts_; // the names of buildings_
    std::map<int, PlateHeatExchangerRecord> plateExchangers_;
    std::map<int, TubularHeatExchangerRecord> tubularExchangers_;
    ConsumerKeyMap<RealConsumerRecord> realConsumers_;
    TextArena realConsumerTexts_; // the texts of realConsumers_
    // By the number of each record of realConsumers_ (the table order when
    // realConsumerRowsKept_); texts in realConsumerTexts_.
    std::vector<CompactText> realConsumerOtv_;
    std::vector<RealConsumerThrottlingRecord> realConsumerThrottling_; // the same way
    bool realConsumerRowsKept_ = false;
    ConsumerKeyMap<GeneralConsumerRecord> generalConsumers_;
    TextArena generalConsumerTexts_; // the texts of generalConsumers_
    ConsumerKeyMap<ConsumerDesignFlows> consumerFlows_;
    TextArena consumerKeys_; // the keys of the three tables above
    TextKeyMap<ThreeWayValveEntry> threeWayValves_;

    WaterCurve waterCurve_;
    std::map<int, InsulationMaterial> insulation_;
    std::array<std::optional<LocalLossRow>, 3> localLoss_; // "Б", "К", "Н"
    DhwBalanceCoefs dhwBalance_;
    // band → laying → diameter key max(d, dy) → row
    std::map<int, std::map<char32_t, std::map<double, HeatLossNormRow>>> heatLossNorms_;
    // k_akkuml → the values at 0, 10, 20, 30
    std::map<double, std::array<double, 4>> coolingCurves_;
    TextKeyMap<TempGraphRecord> tempGraphs_;
    // kod_tg → tn → row
    std::map<int, std::map<double, GraphRowRecord>> graphRows_;
    std::vector<std::string> refusedGraphSources_;
};

} // namespace lookups
} // namespace pelta::engine
