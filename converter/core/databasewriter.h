#pragma once
// The table writers: every record of the old project that has a place in the
// new model becomes rows of the element tables of the open output database,
// one writer per record kind, in the order later writers rely on.

#include "converter/core/columnsetter.h"
#include "converter/core/schemeequipment.h"
#include "platform/dao/workspace.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelta::dao {
class Database;
class Recordset;
} // namespace pelta::dao

namespace pelta::converter {

class COldProject;
class OldRow;

// Nominal diameter (DN) of an inner diameter in mm; the argument itself when
// the table lacks it.
double nominalDiameterOf(double innerDiameter);
// Wall thickness of an inner diameter in mm; 0 when the table lacks it.
double wallThicknessOf(double innerDiameter);
// Number of load kinds of a ПТ row.
int consumerLoadCount(const OldRow& row);

// A row of the old project that the run could not write, with the reason.
struct RefusedRow {
    int number;
    int kind;
    std::string reason;
};

class DatabaseWriter {
public:
    // `project` may be closed (no rows). Headings and record errors go to `out`.
    DatabaseWriter(pelta::dao::Database& db, COldProject& project, const SchemeStructure& structure,
                   std::ostream& out);
    ~DatabaseWriter();

    // Empties every table but "Расчетные температуры" and "Организация".
    void emptyTables();
    // Runs every writer. A row the database refuses (or whose values are out
    // of range) is dropped and the others are written; returns the dropped
    // rows in row order.
    std::vector<RefusedRow> writeAll();

private:
    using RowWriter = void (DatabaseWriter::*)(ColumnSetter&, const OldRow&, int n);

    void walk(int kind, const std::string& heading, const std::string& table, RowWriter write,
              bool (*wanted)(const OldRow&) = nullptr);
    void writeThrottles();
    void writeConnectionNodes(const std::string& kod, const std::string& uzel, char side1, char side2);
    // The skipped-record rule of two-node elements; false when the row is not written.
    bool twoNodeOwner(const OldRow& row, int firstField, bool& sameNode);
    void setTwoNodes(ColumnSetter& set, const OldRow& row, int firstField, bool sameNode);
    // A new row of a device between two nodes (state, then the nodes from field 2);
    // false when the skipped-record rule drops the row.
    bool addDeviceRow(ColumnSetter& set, const OldRow& row);
    // The valve of a flow or pressure regulator, from `firstField` on.
    void setRegulatorValve(ColumnSetter& set, const OldRow& row, int firstField);

    void writeCalcScheme(ColumnSetter& set, const OldRow& row, int n);
    void writeFixedHeadNode(ColumnSetter& set, const OldRow& row, int n);
    void writeUnitFlows(ColumnSetter& set, const OldRow& row, int n);
    void writeVariationCoef(ColumnSetter& set, const OldRow& row, int n);
    void writeNode(ColumnSetter& set, const OldRow& row, int n);
    void writeSection(ColumnSetter& set, const OldRow& row, int n);
    void writePump(ColumnSetter& set, const OldRow& row, int n);
    void writeFlowRegulator(ColumnSetter& set, const OldRow& row, int n);
    void writePressureRegulator(ColumnSetter& set, const OldRow& row, int n);
    void writeFeedNode(ColumnSetter& set, const OldRow& row, int n);
    void writeBypass(ColumnSetter& set, const OldRow& row, int n);
    void writeValve(ColumnSetter& set, const OldRow& row, int n);
    void writeConsumerNode(ColumnSetter& set, const OldRow& row, int n);
    void writeGeneralConsumer(ColumnSetter& set, const OldRow& row, int n);
    void writeRealConsumer(ColumnSetter& set, const OldRow& row, int n);
    void writeDirection(ColumnSetter& set, const OldRow& row, int n);
    void writeDirectionNext(ColumnSetter& set, const OldRow& row, int n);
    void writeDirectionPoints(ColumnSetter& set, const OldRow& row, const std::string& name);
    // Takes back the writes of a refused old row.
    void dropRow(pelta::dao::Transaction& rowWrites, pelta::dao::Recordset& rs);
    // Adds one row to a table other than the walk's own (recordsets kept for the run).
    void addRow(const std::string& table, const std::function<void(ColumnSetter&)>& fill);

    pelta::dao::Database& db_;
    COldProject& project_;
    const SchemeStructure& structure_;
    std::ostream& out_;
    ColumnCache cache_;
    SchemeEquipmentWriter equipment_;
    std::map<int, RefusedRow> refused_;       // by row number
    std::vector<std::function<void()>> undo_; // puts the maps back when the current old row is refused
    std::map<std::string, std::unique_ptr<pelta::dao::Recordset>> sideTables_;

    std::map<std::string, std::string> throttles_; // node key (f1 + f2 as stored) -> packed ДР row
    std::map<std::string, int> heatingSystems_;    // name -> number
    std::map<std::string, int> districts_;         // name -> number
    std::set<std::pair<std::string, std::string>> connectionNodes_;
    std::map<std::string, std::string> directions_; // identifier -> name
};

} // namespace pelta::converter
