#pragma once
// Heat-substation schemes of real consumers: the catalogue of standard
// schemes read from "Вспомогат.mdb", the choice of a scheme from a consumer's
// loads, and the equipment, inner nodes and draw-off device written for it.

#include "converter/core/columnsetter.h"
#include "data/schemeselection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace pelta::dao {
class Database;
class Recordset;
} // namespace pelta::dao

namespace pelta::converter {

struct EquipmentItem {
    std::string node1, side1;
    double x = 0, y = 0;
    std::string node2, side2;
    double x2 = 0, y2 = 0;
    int place = 0; // mounting-place number
    std::string destination;
};

struct InnerNode {
    std::string name, side;
    double x = 0, y = 0;
};

// Load flags of one entry of "Исходные данные реального потребителя по вкладкам".
using SchemeSelection = pelta::data::SchemeLoadFlags;

// The loads of a real consumer that choose its scheme; texts UTF-8.
struct ConsumerLoads {
    std::string kod, uzel;
    double otoplz = 0, otopln = 0, ventil = 0, gvop = 0, gvoo = 0, gvpr = 0, gvsm = 0, gvps = 0, rez = 0;
};

class SchemeStructure {
public:
    // Reads the catalogue from the database at `path` (read only). A database
    // that cannot be read leaves the catalogue empty and says why in `out`.
    void load(const std::string& path, std::ostream& out);

    // The first catalogue code (ascending) whose flags match; empty when none.
    // Prints "Неправильно" when more than one hot-water load is set.
    std::string chooseSubstationScheme(const ConsumerLoads& r, bool elevator, std::ostream& out) const;

    std::map<std::string, std::map<std::string, std::vector<EquipmentItem>>> schemeEquipmentMap;
    std::map<std::string, std::map<std::pair<std::string, std::string>, InnerNode>> schemeNodeMap;
    std::map<std::string, InnerNode> schemeDrawOffMap;
    std::map<std::string, SchemeSelection> schemeSelectionMap;
};

// Writes the equipment of scheme `code` for consumer `r` into `db`. Inner
// nodes take keys from `nextInnerKey` upward. Recordsets are opened once per
// table and kept in `open` for the run.
class SchemeEquipmentWriter {
public:
    SchemeEquipmentWriter(pelta::dao::Database& db, ColumnCache& cache, const SchemeStructure& structure,
                          std::int32_t firstInnerKey, std::ostream& out);
    ~SchemeEquipmentWriter();

    void writeSchemeEquipment(const std::string& code, const ConsumerLoads& r);

private:
    void writeRows(const std::string& code, const ConsumerLoads& r);
    pelta::dao::Recordset* table(const std::string& name);

    pelta::dao::Database& db_;
    ColumnCache& cache_;
    const SchemeStructure& structure_;
    std::int32_t nextInnerKey_;
    std::ostream& out_;
    std::map<std::string, std::unique_ptr<pelta::dao::Recordset>> open_;
};

} // namespace pelta::converter
