#pragma once
// The binary geometry forms kept in tables, read and written field by field,
// little-endian, with every length checked:
// - a SHAPE column: one shapefile record (point, polyline, polygon);
// - a geographic-object column of a geodatabase table: a run of records, each
//   led by a 16-byte GUID of the family {0FD2FFxx-8CBC-11CF-ABDE-08003601B769};
// - the 64-byte oriented point written for point objects.
// Stored values are metres; points come out in scheme units (× 100) with y negated.
// A blob that is cut short or whose counts do not fit its length is refused:
// the decoder returns false, leaves no point of it in the shape and says why.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbaccess/mapshape.h"
#include "platform/dao/variant.h"

namespace pelta::dbaccess {

// Low 16 bits of the first GUID word of the geographic-object records.
enum class GdoRecord : std::int16_t {
    Polyline = -62,
    Polygon = -61,
    HeaderA = -59, // 20 bytes, skipped
    HeaderB = -58, // 24 bytes, skipped
    OrientedPoint = -56,
    TextPoint = -55,
    Arc = -54,
    HeaderC = -53, // 24 bytes, skipped
    HeaderD = -52, // 24 bytes, skipped
};

inline constexpr std::size_t kOrientedPointSize = 64;

// Appends the points of a shapefile record held as a byte array; parts are
// separated by break markers. A value that is not a byte array adds nothing.
bool decodeShapeRecord(const dao::Variant& value, MapShape& shape, std::string& error);

// The parts of a shape in metres (x × 0.01, y × −0.01) for a shapefile record
// of `shapeType` (1 point, 3 polyline, 5 polygon): break markers start a new
// part and are dropped; a polygon's parts are closed by repeating their first
// point; a part left without points is dropped.
struct ShapeParts {
    std::vector<std::int32_t> starts; // index of each part's first point
    std::vector<double> x;
    std::vector<double> y;
};
ShapeParts shapePartsOf(const MapShape& shape, int shapeType);
// The same into `out`, whose vectors keep their room (for a loop over many shapes).
void shapePartsOf(const MapShape& shape, int shapeType, ShapeParts& out);

// The content of one shapefile record of `shapeType` for the shape, as a
// SHAPE column holds it (the inverse of decodeShapeRecord): type, box, part
// and point counts, part starts, points; a point is type, x, y. Little-endian.
std::vector<std::uint8_t> buildShapeRecord(const MapShape& shape, int shapeType);

// decodeGdoGeometry over a byte-array value; any other value adds nothing.
bool decodeGdoVariant(const dao::Variant& value, MapShape& shape, std::string& error);

// Clears the points, label, colour and colour flag, then decodes the records
// from the start until the end of the bytes or a record of another type.
bool decodeGdoGeometry(const std::uint8_t* bytes, std::size_t length, MapShape& shape, std::string& error);

// The oriented-point record at (x, y) metres, z 0, orientation (1, 0, 0).
std::vector<std::uint8_t> encodeOrientedPoint(double x, double y);

} // namespace pelta::dbaccess
