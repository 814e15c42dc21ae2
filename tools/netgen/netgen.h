#pragma once
// Network generator: a city heat network (sources, trunk mains with rings,
// distribution branches, consumers with their buildings) written into a new
// scheme database made from the template, and a check of a scheme database's
// referential integrity.

#include "data/schemacatalogue.h"
#include "data/schemeselection.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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
    // Sets column `column` of row `i` to a text (a row builder's later change;
    // tests spoil rows with it).
    void setText(std::size_t i, std::string_view column, std::string_view value);

private:
    int columnOf(std::string_view name);
    void put(int column, Kind kind);
    void putWhole(int column, std::int64_t value);
    void putNumber(int column, double value);
    void putText(int column, std::string_view value);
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
    long number = 0;
    std::string name;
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

// What the generator takes from the shipped databases.
struct ReferenceData {
    std::vector<StandardPipe> pipes;         // by inner diameter, ascending
    std::vector<StandardElevator> elevators; // by chamber diameter, ascending
    std::vector<std::string> schemes; // connection schemes of "B5_Структура оборудования схемы"
    std::vector<SchemeLoads> schemeLoads; // by code, ascending
    double designOutdoor = -25;   // t_or of the template's "Система теплоснабжения"
    double coldWater = 5;         // tx of that system
    double heatingCorrection = 1; // "40_Поправочный коэффициент к тепловым характеристикам зданий" at t_or
    SpecificFlows specificFlows;  // of the template
    TableRows normativeGraphs{"TN_График нормативных температур"};   // the template's
    TableRows expandedGraphs{"TG_Развернутый температурный график"}; // the template's
};

// Reads the pipes and elevators from "СтандОбор.mdb", the schemes from "Вспомогат.mdb",
// the correction of heating characteristics from "Справочная.mdb" and the climate
// and temperature graphs from the template, all in `programDir`.
// Throws std::runtime_error naming what is missing.
ReferenceData loadReferenceData(const std::string& programDir);

struct Network {
    std::vector<TableRows> tables; // in writing order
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

// Integrity of a scheme database: values whose storage does not fit their
// column's type (text or blobs in number columns), duplicate keys, node
// references that name no node, lines whose two ends coincide, consumers that
// no heat source reaches. Throws std::runtime_error when the database does not open.
std::vector<Problem> checkSchemeDatabase(const std::string& path);

std::string formatProblem(const Problem& problem);

// Row counts of the network's tables, loads, pipe lengths and ground levels.
std::string summariseSchemeDatabase(const std::string& path);

} // namespace pelta::netgen
