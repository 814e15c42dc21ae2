#pragma once
// Shapefile triples (.shp geometry, .shx index, .dbf attributes) through
// shapelib. Inside, points are scheme units (centimetres, y down); in the
// files they are metres with y up.
//
// Writing: one element table of the loaded network (its shown graph and every
// additional scheme's graph) as points, polylines or polygons, with the
// table's rows as dBASE records in code page 1251 (declared by the language
// driver byte and a .cpg file). Numbers keep their digits: Double as N 19.6,
// Long as N 11.0, Date as D 8.
//
// Reading: CShapeReader walks the records of any triple; a file of the
// triple that is missing or damaged is refused with ShapeFileError naming it.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbaccess/mapshape.h"
#include "platform/dao/variant.h"

namespace pelta::model {
class CSchemeModel;
}

namespace pelta::exchange {

class ShapeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The shapefile type of an export kind: 1 point for kind 1, 3 polyline for 2
// and 12, 5 polygon for 3; 0 for any other kind.
int shapeTypeOfKind(int kind);

// Writes "<basePath>_<tableName>.shp/.shx/.dbf" (and .cpg): the nodes whose
// node table is `tableName` (kind 1) or the links whose element table is
// `tableName` with both ends placed (other kinds), each with the row of its
// record number (supply, else return), records in the table's row order; a
// shape without a row is left out.
// False, with the reason in `error`, when the table does not open or a file
// cannot be written (nothing is then left half-written under those names).
bool writeShapeLayer(const model::CSchemeModel& model, const std::string& basePath,
                     const std::string& tableName, int kind, std::string& error);

// The model's shape export into `folder`: "Участок теплопровода" as lines,
// "Узел" and "Потребитель реальный" as points, each named "<title>_<table>".
// `title` is a file title (no folder). False on the first failure.
bool exportSchemeToShape(const model::CSchemeModel& model, const std::string& folder,
                         const std::string& title, std::string& error);

class CShapeReader {
public:
    // Opens the triple named by `path` without its extension. Throws
    // ShapeFileError naming the file that is missing or cannot be read.
    explicit CShapeReader(const std::string& path);
    ~CShapeReader();
    CShapeReader(const CShapeReader&) = delete;
    CShapeReader& operator=(const CShapeReader&) = delete;

    int recordCount() const { return records_; }
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    // The name of field n (1-based); empty out of range.
    std::string GetFieldName(int n) const;

    // Reads the first record; false when there is none.
    bool ReadFirst();
    // Reads the next record; false at the end. Throws ShapeFileError for a
    // damaged record.
    bool ReadCurrent();
    // Reads record n (1-based); false out of range.
    bool ReadRecord(int n);

    // The current record: its shape type (modulo 10: 1, 3, 5, 8) and one
    // value per field, in field order (empty for a blank field).
    int shapeType() const { return shapeType_; }
    const std::vector<dao::Variant>& values() const { return values_; }

    // Appends the current shape's points in scheme units (every part, break
    // markers between parts) and gives its bounds; false when a point lies
    // outside the record's box widened by 1.0 (nothing is appended then).
    bool GetPolyline(double& xmin, double& ymin, double& xmax, double& ymax, dbaccess::MapShape& shape) const;
    // The point (type 1) or the record's box in scheme units; false for a
    // record without points.
    bool GetPoint(double& xmin, double& ymin, double& xmax, double& ymax) const;

private:
    struct Field {
        std::string name;
        char type = 'C';
        int width = 0;
        int decimals = 0;
    };
    bool read(int index);

    struct Handles;
    std::unique_ptr<Handles> files_;
    std::string base_;
    int records_ = 0;
    int next_ = 0;
    bool utf8_ = false;
    std::vector<Field> fields_;
    std::vector<dao::Variant> values_;
    int shapeType_ = 0;
    double box_[4] = {0, 0, 0, 0};
    std::vector<int> partStarts_;
    std::vector<double> x_;
    std::vector<double> y_;
};

} // namespace pelta::exchange
