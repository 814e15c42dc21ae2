// The typed operations of the table cursor on its well-known columns: node
// references, state marks, positions, extents, label placement and geometry.

#include <cmath>

#include "dbaccess/dbfile.h"
#include "dbaccess/geometryblob.h"
#include "dbaccess/mapshape.h"
#include "dbaccess/valuetext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "platform/text/utf8.h"

namespace pelta::dbaccess {

namespace {

// Holds roles, not column numbers: WellKnownColumn turns a role into the number it has in the
// recordset now open, so one constant table serves whatever table the cursor is bound to.
struct ReferenceSet {
    WellKnown kod;
    WellKnown uzel;
    WellKnown pr;
};

// The position of a row is the set number callers pass, so rows must not be reordered, and the
// upper bound in referenceSet has to grow with the table.
constexpr ReferenceSet kReferenceSets[] = {
    {WellKnown::Kod, WellKnown::Uzel, WellKnown::Pr},
    {WellKnown::Kod1, WellKnown::Uzel1, WellKnown::Pr1},
    {WellKnown::Kod2, WellKnown::Uzel2, WellKnown::Pr2},
    {WellKnown::KodP, WellKnown::UzelP, WellKnown::PrP},
};

// Throws before the index is used. GetNodeKey and SetNodeKey call this first, so a wrong set
// number leaves the caller's strings and the row untouched.
const ReferenceSet& referenceSet(int set) {
    if (set < 0 || set > 3)
        throw dao::DaoException(dao::jet::kItemNotFound, "Нет набора ссылок на узел " + std::to_string(set));
    return kReferenceSets[set];
}

// Coordinate text as stored: the variant text would trim the closing blank
// of the last pair, and with it the pair.
std::string coordText(const dao::Variant& value, BuildPolicy policy) {
    return value.kind() == dao::Variant::Kind::Text ? value.textRef() : variantToText(value, policy);
}

} // namespace

// Reads the values directly instead of through GetFieldText, so a failed read throws and cannot
// pass "<ERROR>" off as a key. The outputs get their defaults before the recordset is asked for,
// and keep them when none is open.
void CDbFile::GetNodeKey(int set, std::string& kod, std::string& uzel, std::string& pr) {
    const ReferenceSet& columns = referenceSet(set);
    kod.clear();
    uzel.clear();
    pr = " ";
    dao::Recordset& rs = OpenRecordsetOrThrow();
    auto textOf = [&](WellKnown column) {
        // Well-known numbers are 1-based and the recordset's are 0-based. Call this only after the
        // > 0 test: an absent column is -1 and would ask for value -2.
        return variantToText(rs.value(WellKnownColumn(column) - 1), policy_);
    };
    if (WellKnownColumn(columns.kod) > 0)
        kod = textOf(columns.kod);
    if (WellKnownColumn(columns.uzel) > 0)
        uzel = textOf(columns.uzel);
    if (WellKnownColumn(columns.pr) > 0) {
        const std::string text = textOf(columns.pr);
        // Cut by character, not by byte: a Cyrillic letter such as "П" takes two bytes in UTF-8.
        if (!text.empty())
            pr = text::cutChars(text, 1);
    }
}

// Needs a row in Edit or AddNew. Absent columns need no test here, because SetFieldText returns 0
// for their -1 and writes nothing.
void CDbFile::SetNodeKey(int set, const std::string& kod, const std::string& uzel, std::string_view pr) {
    const ReferenceSet& columns = referenceSet(set);
    SetFieldText(WellKnownColumn(columns.kod), kod);
    SetFieldText(WellKnownColumn(columns.uzel), uzel);
    // Other text, "" included, leaves the stored mark as it is instead of clearing it.
    if (pr == " " || pr == "О" || pr == "П")
        SetFieldText(WellKnownColumn(columns.pr), std::string(pr));
}

// Both ends are read into locals before the first write; otherwise set 2 would get back the values
// just written to set 1. Ends A/1 and B/2 become B/2 and A/1. Edit and Update are called here, so
// the caller should not wrap the call in its own pair.
void CDbFile::SwapLineEnds() {
    std::string kod1, uzel1, pr1, kod2, uzel2, pr2;
    GetNodeKey(1, kod1, uzel1, pr1);
    GetNodeKey(2, kod2, uzel2, pr2);
    Edit();
    SetNodeKey(1, kod2, uzel2, pr2);
    SetNodeKey(2, kod1, uzel1, pr1);
    Update();
}

void CDbFile::GetStateMarks(bool& supply, bool& ret) {
    supply = false;
    ret = false;
    dao::Recordset& rs = OpenRecordsetOrThrow();
    auto isOn = [&](WellKnown column) {
        const int n = WellKnownColumn(column);
        return n > 0 && variantToText(rs.value(n - 1), policy_) == "*";
    };
    supply = isOn(WellKnown::SupplyState);
    ret = isOn(WellKnown::ReturnState);
}

// Anything but "П" selects the return column. Off is written as a blank because SetFieldText would
// store "" as Null.
void CDbFile::SetStateMark(std::string_view pipe, bool on) {
    const int n = WellKnownColumn(pipe == "П" ? WellKnown::SupplyState : WellKnown::ReturnState);
    if (n > 0)
        SetFieldText(n, on ? "*" : " ");
}

// x and y are inputs too: where a column is absent, the caller's value goes into the rotation and
// can affect both results, so set them before the call.
void CDbFile::GetPoint(double& x, double& y, const SchemeRotation& rotation) {
    dao::Recordset& rs = OpenRecordsetOrThrow();
    if (const int n = WellKnownColumn(WellKnown::PointX); n > 0)
        x = rs.value(n - 1).toDouble();
    if (const int n = WellKnownColumn(WellKnown::PointY); n > 0)
        y = rs.value(n - 1).toDouble();
    const MapPoint p = rotation.rotatePoint(x, y);
    x = p.x;
    y = p.y;
}

void CDbFile::SetPoint(double x, double y, const SchemeRotation& rotation) {
    const MapPoint p = rotation.unrotatePoint(x, y);
    SetFieldDouble(FindField("x"), p.x);
    SetFieldDouble(FindField("y"), p.y);
}

// The y axis flips, so the largest y becomes the top. X 10.7 to 20.2 and Y 5.9 to 30.4 give left
// 10, top -30, right 20, bottom -5 before the turn; fractions are cut toward zero. `rect` is left
// alone when false is returned.
bool CDbFile::GetExtent(SchemeRect& rect, const SchemeRotation& rotation) {
    const int minX = WellKnownColumn(WellKnown::ExtentMinX);
    const int minY = WellKnownColumn(WellKnown::ExtentMinY);
    const int maxX = WellKnownColumn(WellKnown::ExtentMaxX);
    const int maxY = WellKnownColumn(WellKnown::ExtentMaxY);
    if (minX < 1 || minY < 1 || maxX < 1 || maxY < 1)
        return false;
    auto whole = [](double v) { return static_cast<long>(std::trunc(v)); };
    rect = rotation.rotateRect(whole(GetDoubleValue(minX)), whole(-GetDoubleValue(maxY)),
                               whole(GetDoubleValue(maxX)), whole(-GetDoubleValue(minY)));
    return true;
}

// Same rectangle as GetExtent, but the conversion to whole numbers is left to GetFieldLong, so
// columns holding fractions may give other values than the truncation there.
bool CDbFile::GetExtentLong(SchemeRect& rect, const SchemeRotation& rotation) {
    const int minX = WellKnownColumn(WellKnown::ExtentMinX);
    const int minY = WellKnownColumn(WellKnown::ExtentMinY);
    const int maxX = WellKnownColumn(WellKnown::ExtentMaxX);
    const int maxY = WellKnownColumn(WellKnown::ExtentMaxY);
    if (minX < 1 || minY < 1 || maxX < 1 || maxY < 1)
        return false;
    rect = rotation.rotateRect(GetFieldLong(minX), -static_cast<long>(GetFieldLong(maxY)), GetFieldLong(maxX),
                               -static_cast<long>(GetFieldLong(minY)));
    return true;
}

// Doesn't undo the flip made by GetExtent: for an unturned rectangle with top -30 and bottom -5
// the caller passes minY 5 and maxY 30. Each absent column is skipped on its own, whereas reading
// needs all four.
void CDbFile::SetExtent(long minX, long minY, long maxX, long maxY) {
    auto put = [&](WellKnown column, long value) {
        if (const int n = WellKnownColumn(column); n > 0)
            SetFieldDouble(n, static_cast<double>(value));
    };
    put(WellKnown::ExtentMinX, minX);
    put(WellKnown::ExtentMinY, minY);
    put(WellKnown::ExtentMaxX, maxX);
    put(WellKnown::ExtentMaxY, maxY);
}

// `scale` is the one output not reset at the start, so the caller must initialise it. Alignment is
// narrowed to 16 bits: a stored 65535 comes back as -1.
void CDbFile::GetTextPlacement(double& x, double& y, double& angle, double& scale, int& alignment) {
    x = 0.0;
    y = 0.0;
    angle = 0.0;
    alignment = 0;
    dao::Recordset& rs = OpenRecordsetOrThrow();
    auto read = [&](WellKnown column, double& out) {
        if (const int n = WellKnownColumn(column); n > 0)
            out = rs.value(n - 1).toDouble();
    };
    read(WellKnown::TextX, x);
    read(WellKnown::TextY, y);
    read(WellKnown::TextAngle, angle);
    if (const int n = WellKnownColumn(WellKnown::TextScale); n > 0) {
        const double s = rs.value(n - 1).toDouble();
        scale = s > 0.0 ? s : 1.0;
    }
    if (const int n = WellKnownColumn(WellKnown::TextAlign); n > 0)
        alignment = static_cast<std::int16_t>(rs.value(n - 1).toLong());
}

// Writes to the recordset directly, so the read-only check is made here, ahead of the first value.
// The scale is stored unchecked; a 0 written here reads back as 1.
void CDbFile::SetTextPlacement(double x, double y, double angle, double scale, int alignment) {
    dao::Recordset& rs = OpenRecordsetOrThrow();
    RequireWritable();
    auto put = [&](WellKnown column, const dao::Variant& value) {
        if (const int n = WellKnownColumn(column); n > 0)
            rs.setValue(n - 1, value);
    };
    put(WellKnown::TextX, x);
    put(WellKnown::TextY, y);
    put(WellKnown::TextAngle, angle);
    put(WellKnown::TextScale, scale);
    put(WellKnown::TextAlign, static_cast<std::int32_t>(alignment));
}

void CDbFile::GetCoordText(std::string& text) {
    text.clear();
    if (const int n = WellKnownColumn(WellKnown::Coord); n > 0)
        text = coordText(OpenRecordsetOrThrow().value(n - 1), policy_);
}

// An empty name keeps the earlier choice; any other name replaces it with the result of FindField.
void CDbFile::SetGeometryColumn(std::string_view name) {
    if (!name.empty())
        geometryColumn_ = FindField(name);
}

bool CDbFile::HasGeometry() const {
    return geometryColumn_ > 0 || WellKnownColumn(WellKnown::Coord) > 0 ||
           WellKnownColumn(WellKnown::Shape) > 0;
}

// The first source column the table has decides, even if its value is empty: a table with SHAPE
// never falls back to COORD. Only coordinate text is turned by `rotation`; the blob decoders don't
// receive it. `colour` is meaningful only when colourFlag is 1.
bool CDbFile::GetShape(MapShape& shape, const SchemeRotation& rotation) {
    geometryError_.clear();
    shape.RemoveAll();
    shape.colourFlag = 0;
    dao::Recordset& rs = OpenRecordsetOrThrow();
    if (const int n = WellKnownColumn(WellKnown::Colour); n > 0) {
        shape.colour = static_cast<std::uint32_t>(rs.value(n - 1).toLong());
        shape.colourFlag = 1;
    }
    bool sound = true;
    if (const int n = WellKnownColumn(WellKnown::Shape); n > 0) {
        sound = decodeShapeRecord(rs.value(n - 1), shape, geometryError_);
    } else if (const int c = WellKnownColumn(WellKnown::Coord); c > 0) {
        shape.ParsePoints(coordText(rs.value(c - 1), policy_), rotation);
        // Must follow the turn made in ParsePoints, as the two steps don't commute: a quarter turn
        // takes (1, 0) to (0, 1) and the flip to (0, -1), while flipping first would end at (0,
        // 1).
        shape.NegateY();
    } else if (geometryColumn_ > 0) {
        sound = decodeGdoVariant(rs.value(geometryColumn_ - 1), shape, geometryError_);
    } else {
        return false;
    }
    if (!sound) {
        // Drops whatever the decoder added before it failed, so no partial shape reaches the
        // caller.
        shape.RemoveAll();
        if (!sourceText_.empty())
            geometryError_ += " (" + sourceText_ + ")";
        return false;
    }
    return true;
}

// Both accepted kinds write the same record. Coordinates are divided by 100 and y changes sign: a
// first point of (1500, -2500) is stored as (15, 25). The row must be in Edit or AddNew.
bool CDbFile::SetPointShape(const MapShape& shape, int kind) {
    if (geometryColumn_ < 1 || (kind != 1 && kind != 6))
        return false;
    const MapPoint first = shape.GetFirstPoint();
    const std::vector<std::uint8_t> record = encodeOrientedPoint(first.x * 0.01, first.y * -0.01);
    // Unlike the other setters here, a missing recordset, a read-only cursor or a refused value is
    // shown and returned as false instead of thrown.
    try {
        dao::Recordset& rs = OpenRecordsetOrThrow();
        RequireWritable();
        rs.setValue(geometryColumn_ - 1, dao::Variant::binary(record));
        return true;
    } catch (const dao::DaoException& e) {
        ShowError(e.description());
    } catch (const std::exception&) {
        ShowError("??");
    }
    return false;
}

} // namespace pelta::dbaccess
