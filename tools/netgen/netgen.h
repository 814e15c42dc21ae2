#pragma once
// Network generator: a city heat network (sources, trunk mains with rings,
// distribution branches, consumers with their buildings) written into a new
// scheme database made from the template, and a check of a scheme database's
// referential integrity.

#include "data/schemacatalogue.h"
#include "data/schemeselection.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::netgen {

// The moments of the telemetry values a network with measured objects holds
// (local time, as trelk's -time reads them).
inline constexpr const char* kMeasuredMoments[] = {"2025-1-15 3:0:0", "2025-1-15 4:0:0"};

struct Options {
    int consumers = 300;            // real and generalised consumers together
    std::uint64_t seed = 1;         // same seed, same tables
    int sources = 0;                // heat sources (1..99); 0: by the load, one per 9000 t/h
    int perQuarter = 12;            // mean consumers on one distribution branch
    double ringShare = 0.25;        // share of the non-tree trunk streets laid as rings
    double generalisedShare = 0.08; // share of generalised consumers
    double regulatedShare = 0.1;    // share of branches entered through regulators
    double boosterDistance = 3000;  // a main longer than this (m) gets a pumping station
    std::string kod = "1";          // scheme code (kod_rs of the template's scheme)
    // Measured objects at the first source with telemetry values of two
    // moments (kMeasuredMoments) near its design regime, for the comparison.
    bool measured = false;
    // The design outdoor temperature (°C) of the scheme's heat-supply system,
    // with the temperature graphs and loads made for it; empty: the template's.
    std::optional<double> designOutdoor;
};

// Rows of one table of the template "Основная.mdb", typed by the schema
// model: a row builder names the columns it sets (a name the model's table
// lacks is a fault of the builder: std::logic_error), whole numbers and
// doubles are kept as the model's column type stores them, a text for a
// number or date column is parsed when the row is written (a bad one fails
// the write). A column that no row sets is not written, so the template's
// default stays; one that some row sets is Null in the rows that do not.
// Values are kept packed: a network of 10^5 consumers has some 2·10^7.
class TableRows {
public:
    enum class Kind : std::uint8_t { Null, Integer, Double, Text };
    // One set value of a row.
    struct Cell {
        int column; // position in the model's table
        Kind kind;
        std::int64_t integer;
        double number;
        std::string_view text;
    };

    // `table` of the template in the schema model (std::logic_error when absent).
    explicit TableRows(std::string_view table);

    // Appends a row and sets its values; the setters return the row.
    class Row {
    public:
        Row& integer(std::string_view column, std::int64_t value);
        Row& number(std::string_view column, double value);
        // "" stores Null.
        Row& text(std::string_view column, std::string_view value);
        Row& null(std::string_view column);
        // A value read from another row, as it was kept.
        Row& value(std::string_view column, const Cell& cell);

    private:
        friend class TableRows;
        explicit Row(TableRows& table) : table_(table) {}
        TableRows& table_;
    };
    Row add();

    const std::string& name() const { return name_; }
    const data::TableInfo& model() const { return *model_; }
    std::size_t size() const { return rowStarts_.size(); }
    // Model positions of the columns some row sets, in the order first set.
    const std::vector<int>& writtenColumns() const { return written_; }
    // The values row `i` sets, in the order set (into `cells`, which a
    // caller reading many rows reuses).
    std::vector<Cell> row(std::size_t i) const;
    void row(std::size_t i, std::vector<Cell>& cells) const;
    // Sets column `column` of row `i` to a text as Row::text keeps it (a row
    // builder's later change; tests spoil rows with it).
    void setText(std::size_t i, std::string_view column, std::string_view value);

private:
    int columnOf(std::string_view name);
    void put(int column, Kind kind);
    void putWhole(int column, std::int64_t value);
    void putNumber(int column, double value);
    void putText(int column, std::string_view value);
    // A text as Row::text keeps it: a number of a number column as that number.
    void putTextAsStored(int column, std::string_view value);
    void putCell(int column, const Cell& cell);
    std::size_t rowEnd(std::size_t i) const;

    std::string name_;
    const data::TableInfo* model_;
    // The rows one after the other, each cell as a varint of column << 2 |
    // kind and its value: a zigzag varint, the 8 bytes of a double, or a
    // varint length and the text. Some 4 bytes a cell.
    std::string data_;
    std::vector<std::size_t> rowStarts_;
    std::vector<int> written_;    // see writtenColumns
    std::vector<char> isWritten_; // by model position
    // Names resolved so far, as spelt by the builders; they name columns in
    // the same order every row, so the one at `nextName_` is the next asked for.
    struct ResolvedName {
        std::string name;
        int column;
    };
    std::vector<ResolvedName> names_;
    std::size_t nextName_ = 0;
};

// One standard pipe of "TP_Трубы стандартные".
struct StandardPipe {
    long code = 0;
    std::string standard;
    double nominal = 0; // mm
    double inner = 0;   // mm
    double wall = 0;    // mm
};

// One standard elevator of "EV_Элеватор стандартный".
struct StandardElevator {
    long number = 0;    // nomer_elv: the element row keeps the catalogue row by it
    double chamber = 0; // mixing-chamber diameter, mm
};

// Loads a standard scheme serves, from "Исходные данные реального потребителя
// по вкладкам" (the choice follows data::schemeServes); gvpw besides, which
// the generator gives a consumer of a scheme with draw-off hot water.
struct SchemeLoads : data::SchemeLoadFlags {
    std::string code;
    bool gvpw = false;
};

// The code of the first scheme of `schemes` (ascending codes) that the loads
// choose; empty when none does.
std::string schemeForLoads(const std::vector<SchemeLoads>& schemes, const SchemeLoads& loads, bool elevator);

// Network water per heat load (t/h per Gcal/h) by load column: the
// template's row of "Удельные расходы" for the code the generator gives its
// consumers (kodur "1"), times that code's row of "Коэффициенты вариации"
// (kodkv "1"), as the engine's specific-flow method takes a consumer's
// design flows. The values here stand when the template lacks the rows.
struct SpecificFlows {
    double otoplz = 12.5, otopln = 12.5, ventil = 12.5;
    double gvo = 16.7; // open hot water
    double rez = 12.5; // recirculation, not varied
    double gvpr = 25, gvsm = 12.5, gvps = 10, gvpw = 12.5;
};

// One pump of "NC_Насос стандартный": its type and nominal point.
struct CataloguePump {
    std::string type;
    double flow = 0;     // t/h
    double head = 0;     // m
    double diameter = 0; // nominal impeller diameter, mm; 0 when not given
    double speed = 0;    // nominal rotation speed, 1/min; 0 when not given
};

// What the generator takes from the shipped databases.
struct ReferenceData {
    std::vector<StandardPipe> pipes;         // by inner diameter, ascending
    std::vector<StandardElevator> elevators; // by chamber diameter, ascending
    std::vector<std::string> schemes; // connection schemes of "B5_Структура оборудования схемы"
    std::vector<SchemeLoads> schemeLoads; // by code, ascending
    double designOutdoor = -25;   // t_or of the template's "Система теплоснабжения"
    double coldWater = 5;         // tx of that system
    double heatingCorrection = 1; // "40_Поправочный коэффициент к тепловым характеристикам зданий" at t_or
    // That table's rows (outdoor temperature, factor), by temperature.
    std::vector<std::pair<double, double>> heatingCorrections;
    SpecificFlows specificFlows;                                     // of the template
    std::vector<CataloguePump> pumps;                                // by type
    TableRows normativeGraphs{"TN_График нормативных температур"};   // the template's
    TableRows expandedGraphs{"TG_Развернутый температурный график"}; // the template's
};

// Reads the pipes and elevators from "СтандОбор.mdb", the schemes from "Вспомогат.mdb",
// the correction of heating characteristics from "Справочная.mdb" and the climate
// and temperature graphs from the template, all in `programDir`.
// Throws std::runtime_error naming what is missing.
ReferenceData loadReferenceData(const std::string& programDir);

// Makes the reference data that of a system designed for `outdoor` °C: the
// correction of heating characteristics at it, the normative graphs' design
// outdoor temperature and type "О", and their expanded graphs computed down
// to it by quality control (see climate.cpp).
void useDesignOutdoor(ReferenceData& reference, double outdoor);

// The correction of heating characteristics at `outdoor` °C, interpolated in
// the rows (temperature, factor) by temperature; 1 without rows.
double heatingCorrectionAt(const std::vector<std::pair<double, double>>& corrections, double outdoor);

// The rows of the expanded graph `graph` (kod_tg) of a dependent heating
// system under quality control, each whole degree from `start` down to the
// design outdoor temperature `outdoor`: relative load Q = (ti - tn)/(ti - to),
// t1 = ti + dt Q^0.8 + (t1d - t2d - (t3d - t2d)/2) Q, t2 = ti + dt Q^0.8 -
// (t3d - t2d)/2 Q, t3 = ti + dt Q^0.8 + (t3d - t2d)/2 Q with dt = (t3d + t2d)/2
// - ti; the supply kept at 70 °C at least for hot water.
void appendExpandedGraph(TableRows& rows, const std::string& graph, double supply, double back, double mixed,
                         double indoor, int start, double outdoor);

// The town the network lies in, as its map and its registry show it.
// Coordinates are metres of the network's plane (a node at (x, y) is stored
// at x × 100, y × 100 scheme units).
struct TownPoint {
    double x = 0, y = 0;
};

struct TownStreet {
    std::string name;
    TownPoint from, to;
};

struct TownQuarter {
    int number = 0;
    std::string district;
    TownPoint corner, opposite;
};

struct TownBuilding {
    std::string name, street, house, district;
    std::string consumer; // the consumer node it stands for
    std::string inlet;    // that consumer's inlet node
    int floors = 0;
    TownPoint corner, opposite;
};

// A node that a registry or the map names: a chamber, a heat source, a
// pumping station or a building inlet.
struct TownNode {
    enum class Kind { TrunkChamber, Chamber, Source, Station, Inlet };
    std::string node; // uzel
    std::string name; // the name the registry gives it
    Kind kind = Kind::Chamber;
    TownPoint at;
    double ground = 0;         // m
    std::string street, house; // of an inlet's building
    int trunkSection = 0;      // the trunk section it lies on; 0 none
    int distribution = 0;      // the distribution network it lies in; 0 none
};

// A trunk line: the path of mains from a source, named by its nodes in order.
struct TrunkLine {
    int number = 0;
    std::string description;
    int district = 0;                               // 1-based, of the districts below
    std::vector<std::string> nodes;                 // source node, then the chambers along it
    std::vector<std::vector<std::string>> sections; // its sections, each by its nodes
};

struct DistributionNetwork {
    int number = 0;
    std::string name;
    std::string connection; // the trunk chamber it takes its water from
    std::string last;       // its last chamber
    int district = 0;
};

// One pipe between two chambers of a main, as the registry lists it.
struct ChamberPipeline {
    std::string from, to;
    double length = 0;  // m
    double nominal = 0; // mm
    double inner = 0;   // mm
    double wall = 0;    // mm
};

struct Town {
    std::vector<std::string> districts;
    std::vector<TownStreet> streets;
    std::vector<TownQuarter> quarters;
    std::vector<TownBuilding> buildings;
    std::vector<TownNode> nodes;
    std::vector<TrunkLine> trunkLines;
    std::vector<DistributionNetwork> distributionNetworks;
    std::vector<ChamberPipeline> pipelines;
    TownPoint corner, opposite; // the town's extent
};

// The layers of the town's geobase: tables of the scheme database, each with
// ID, SHAPE and the extent columns, described by "geo.kls". The quarters are
// the masters' districts, and the layers of the network's objects bear the
// names the programs look them up by (the masters' reports, the geobase's
// element lookup).
inline constexpr const char* kQuartersLayer = "Кварталы_работы_мастеров";
inline constexpr const char* kStreetsLayer = "Улицы";
inline constexpr const char* kBuildingsLayer = "Здания";
inline constexpr const char* kSourcesLayer = "Источники_теплоснабжения";
inline constexpr const char* kStationsLayer = "Насосные_станции";
inline constexpr const char* kChambersLayer = "Тепловые_камеры__павильоны";
// The masters of the registry ("Мастера тепловых сетей", Код 1 to this).
inline constexpr int kForemenCount = 6;
// The point symbol of the chambers in "flibrt.ras".
inline constexpr int kChamberSymbol = 1;

struct Network {
    std::vector<TableRows> tables; // in writing order
    Town town;
    bool map = false;                    // the town's geobase layers go into the scheme database too
    std::string kod;                     // the scheme code of its nodes
    std::optional<double> designOutdoor; // written into "Система теплоснабжения"
    int realConsumers = 0;
    int generalConsumers = 0;
    int nodes = 0;
    int sections = 0;
    double totalLoad = 0;   // Gcal/h
    double mainsLength = 0; // m
    // The planned design regime: the highest available head a source holds
    // (m) and the highest supply pressure of the network (m of water).
    double highestSourceHead = 0;
    double highestSupplyPressure = 0;
};

// Deterministic for (options, reference data).
Network generateNetwork(const Options& options, const ReferenceData& reference);

// How rows reach the tables: through the table cursor (AddNew, SetFieldText,
// Update), or through one prepared INSERT per table with typed bound values
// (the same stored values, several times faster on large networks).
enum class WriteMode { Cursor, Prepared };

// Writes a new scheme database at `outPath`: a copy of `templatePath` with the
// element, detail and temperature-graph tables emptied, then the network's
// tables, one transaction per table. The file is made under a temporary name
// beside `outPath` and renamed into place only when everything is written.
// An existing file at `outPath` is replaced only when it is a scheme database.
// Throws std::runtime_error (the target is left as it was).
void writeSchemeDatabase(const std::string& templatePath, const std::string& outPath, const Network& network,
                         WriteMode mode = WriteMode::Prepared);

struct Problem {
    std::string table;
    long nomer = 0;
    std::string message;
};

// The town's files (townfiles.cpp); each throws std::runtime_error naming the file.
// The layer tables of the geobase, written into an open scheme database.
void writeTownMap(dao::Database& scheme, const Town& town, const std::string& kod);
std::vector<std::string> townLayerNames();
// "geo.kls": one line per layer, in code page 1251.
void writeGeobaseClassifier(const std::string& path);
// A DXF plan of the town: quarters, building outlines, street kerbs and names (metres).
void writeTownDxf(const std::string& path, const Town& town);
// A block raster plan of the town, a pixel a metre, placed where the map lies.
void writeTownRaster(const std::string& path, const Town& town);
// The same as the one plan of a folder, with the folder's index "filelist.lst".
void writeTownRasterFolder(const std::string& path, const Town& town);
// "flibrt.ras" from its text source (symbols drawn in '#' and '.').
void writeSymbolFont(const std::string& sourcePath, const std::string& path);
// The registry of the town (trunk lines and sections, distribution networks,
// the node registry, chamber pipelines, exploitation sections, districts,
// heads and foremen) in a new PS database at `path`, made from `psTemplate`.
void writeRegistry(const std::string& psTemplate, const std::string& path, const Town& town,
                   const std::string& kod);

// What else a scheme's data is checked against.
struct CheckSources {
    // A PS database whose registry must fit the network; empty: none.
    std::string registry;
    // A program folder: the geobase layers that its "geo.kls" lists must be
    // tables of the scheme whose objects fit the network, and each real
    // consumer's substation scheme must be in "Вспомогат.mdb" and in its
    // file "Схемы/<n>.con" with an element for every place, joined by pipes.
    // Empty: none of these.
    std::string programDir;
};

// Integrity of a scheme database: values whose storage does not fit their
// column's type (text or blobs in number columns), duplicate keys, node
// references that name no node, lines whose two ends coincide, consumers that
// no heat source reaches; then what `sources` name. Each problem names the
// table and row. Throws std::runtime_error when a database does not open.
std::vector<Problem> checkSchemeDatabase(const std::string& path, const CheckSources& sources = {});

std::string formatProblem(const Problem& problem);

// Row counts of the network's tables, loads, pipe lengths and ground levels.
std::string summariseSchemeDatabase(const std::string& path);

} // namespace pelta::netgen
