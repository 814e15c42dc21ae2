/*
 * Converts map shapes between point lists and two binary layouts: SHAPE records, both read and
 * written, and chains of GDO records, which are read, with only the oriented point also written.
 * Reading multiplies the stored coordinates by 100 and flips the y axis, and shapePartsOf undoes
 * this before a SHAPE record is written. Break markers in the point list separate the parts of a
 * shape. The decoders check each range with ByteReader::has before reading it and gather points in
 * a local list, which reaches the shape only when the whole record was accepted.
 */
#include "dbaccess/geometryblob.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/text/codepage.h"
#include "platform/text/numtext.h"

namespace pelta::dbaccess {

namespace {

constexpr double kDegree = 0.017453292519943295;

// Little-endian fields at checked offsets of a byte range.
class ByteReader {
public:
    // Holds a bare pointer, so the bytes must outlive the reader. The field readers below do not
    // check their offsets; has must have accepted the range first.
    ByteReader(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    std::size_t length() const { return length_; }
    bool has(std::size_t offset, std::size_t size) const {
        // Subtracting instead of adding keeps a huge size from wrapping around. With length 20 and
        // offset 16, a size of 8 fails because only 4 bytes are left.
        return offset <= length_ && size <= length_ - offset;
    }

    std::uint32_t u32(std::size_t offset) const {
        std::uint32_t v = 0;
        // Runs from the highest byte down, so the result does not depend on the byte order of the
        // machine: 05 01 00 00 gives 261.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | bytes_[offset + static_cast<std::size_t>(i)];
        return v;
    }
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    std::int16_t i16(std::size_t offset) const {
        return static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8)));
    }
    std::uint8_t u8(std::size_t offset) const { return bytes_[offset]; }
    double f64(std::size_t offset) const {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | bytes_[offset + static_cast<std::size_t>(i)];
        return std::bit_cast<double>(v);
    }
    const std::uint8_t* at(std::size_t offset) const { return bytes_ + offset; }

private:
    const std::uint8_t* bytes_;
    std::size_t length_;
};

// A zero-filled buffer of fixed size, written in little-endian order at given offsets. The offsets
// are not checked, so the size passed to the constructor must cover every field. take moves the
// buffer out and therefore comes last.
class ByteWriter {
public:
    explicit ByteWriter(std::size_t size) : bytes_(size, 0) {}
    void u16(std::size_t offset, std::uint16_t v) {
        bytes_[offset] = static_cast<std::uint8_t>(v);
        bytes_[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void f64(std::size_t offset, double value) {
        std::uint64_t v = std::bit_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < 8; ++i, v >>= 8)
            bytes_[offset + i] = static_cast<std::uint8_t>(v);
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The y axis changes sign: (12.5, 3) becomes (1250, -300).
MapPoint fromMetres(double x, double y) {
    return {x * 100.0, -y * 100.0, 0.0};
}

// Returns false in every case, so a decoder can set the message and leave in one statement.
bool refuse(std::string& error, const std::string& what) {
    error = "Геометрия объекта повреждена: " + what;
    return false;
}

const std::uint8_t* bytesOf(const dao::Variant& value) {
    return reinterpret_cast<const std::uint8_t*>(value.bytes().data());
}

bool decodeShapeBytes(const ByteReader& r, std::vector<MapPoint>& out, std::string& error) {
    if (!r.has(0, 4))
        return refuse(error, text::formatC("запись SHAPE из %zu байт короче типа фигуры", r.length()));
    const std::int32_t type = r.i32(0);
    if (type == 1) {
        if (!r.has(4, 16))
            return refuse(error, text::formatC("точка SHAPE из %zu байт, нужно 20", r.length()));
        out.push_back(fromMetres(r.f64(4), r.f64(12)));
        return true;
    }
    // Other types are accepted as shapes without points, not reported as damage.
    if (type != 3 && type != 5 && type != 6)
        return true;
    // The type takes 4 bytes and the bounding box 32, which puts the two counts at offsets 36 and
    // 40.
    if (!r.has(36, 8))
        return refuse(
            error, text::formatC("запись SHAPE типа %d из %zu байт, нужно не меньше 44", type, r.length()));
    const std::int32_t parts = r.i32(36);
    const std::int32_t count = r.i32(40);
    // Has to come before the conversions to size_t, which would turn a negative count into an
    // enormous one.
    if (parts < 0 || count < 0)
        return refuse(error, text::formatC("отрицательное число частей (%d) или точек (%d)", parts, count));
    // The points follow the table of part starts. Two parts and five points put them at 44 + 8 =
    // 52 and need 52 + 80 = 132 bytes.
    const std::size_t pointsAt = 44 + 4 * static_cast<std::size_t>(parts);
    if (!r.has(44, 4 * static_cast<std::size_t>(parts)) ||
        !r.has(pointsAt, 16 * static_cast<std::size_t>(count)))
        return refuse(
            error, text::formatC("%d частей и %d точек не помещаются в %zu байт", parts, count, r.length()));
    std::vector<std::int32_t> starts(static_cast<std::size_t>(parts));
    for (std::size_t p = 0; p < starts.size(); ++p) {
        starts[p] = r.i32(44 + 4 * p);
        const std::int32_t previous = p == 0 ? 0 : starts[p - 1];
        // Starts must begin at 0 and never decrease, because the loop below passes through them
        // once, in step with the points. Equal starts are allowed and stand for an empty part.
        if (starts[p] < previous || starts[p] > count || (p == 0 && starts[p] != 0))
            return refuse(error,
                          text::formatC("начало части %zu (%d) вне точек 0..%d", p + 1, starts[p], count));
    }
    out.reserve(out.size() + static_cast<std::size_t>(count) + starts.size());
    std::size_t part = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // Repeated starts each need their own marker: with starts 0, 2, 2 two markers go in before
        // point 2.
        while (part + 1 < starts.size() && starts[part + 1] == i) {
            out.push_back(breakMarker());
            ++part;
        }
        const std::size_t at = pointsAt + 16 * static_cast<std::size_t>(i);
        out.push_back(fromMetres(r.f64(at), r.f64(at + 8)));
    }
    // Trailing parts without points still separate.
    while (part + 1 < starts.size()) {
        out.push_back(breakMarker());
        ++part;
    }
    return true;
}

} // namespace

ShapeParts shapePartsOf(const MapShape& shape, int shapeType) {
    ShapeParts out;
    shapePartsOf(shape, shapeType, out);
    return out;
}

// Clears `out` but refills the same vectors, so a caller converting many shapes can reuse their
// storage.
void shapePartsOf(const MapShape& shape, int shapeType, ShapeParts& out) {
    out.starts.clear();
    out.x.clear();
    out.y.clear();
    std::size_t partStart = 0;
    // Ends the part that began at partStart. With type 5 its first point is repeated at the end,
    // so three corners become four points; a part without points adds nothing.
    auto closePart = [&] {
        if (out.x.size() == partStart) {
            if (!out.starts.empty() && out.starts.back() == static_cast<std::int32_t>(partStart))
                out.starts.pop_back();
            return;
        }
        if (shapeType == 5) {
            out.x.push_back(out.x[partStart]);
            out.y.push_back(out.y[partStart]);
        }
    };
    for (const MapPoint& p : shape.points) {
        if (isBreakMarker(p)) {
            // A point shape uses only the first point, and a marker standing before it leaves the
            // result empty.
            if (shapeType == 1)
                break;
            closePart();
            partStart = out.x.size();
            continue;
        }
        // The start is recorded along with the first point of a part, so leading, doubled or
        // trailing markers create no empty parts. For type 3, the points A, B, marker, C give the
        // starts 0 and 2.
        if (out.starts.empty() || out.starts.back() != static_cast<std::int32_t>(partStart))
            out.starts.push_back(static_cast<std::int32_t>(partStart));
        // Reverses fromMetres: (1250, -300) goes back to (12.5, 3).
        out.x.push_back(p.x * 0.01);
        out.y.push_back(p.y * -0.01);
        if (shapeType == 1)
            break;
    }
    if (shapeType != 1)
        closePart();
}

std::vector<std::uint8_t> buildShapeRecord(const MapShape& shape, int shapeType) {
    const ShapeParts parts = shapePartsOf(shape, shapeType);
    std::vector<std::uint8_t> out;
    auto put = [&out](const auto value) {
        // The bytes are reversed on a big-endian machine, so the record is little-endian
        // everywhere.
        const auto bits = std::bit_cast<std::array<std::uint8_t, sizeof(value)>>(value);
        if constexpr (std::endian::native == std::endian::little)
            out.insert(out.end(), bits.begin(), bits.end());
        else
            out.insert(out.end(), bits.rbegin(), bits.rend());
    };
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    for (std::size_t i = 0; i < parts.x.size(); ++i) {
        // The box starts from the first point; starting from zero would stretch it to the origin.
        // Without points it stays all zero.
        if (i == 0) {
            minX = maxX = parts.x[0];
            minY = maxY = parts.y[0];
        }
        minX = std::min(minX, parts.x[i]);
        maxX = std::max(maxX, parts.x[i]);
        minY = std::min(minY, parts.y[i]);
        maxY = std::max(maxY, parts.y[i]);
    }
    put(static_cast<std::int32_t>(shapeType));
    // shapePartsOf delivers at most one point for type 1, so the minimum of the box is that point,
    // or (0, 0) when there is none.
    if (shapeType == 1) {
        // A point record is the standard one: type, x, y.
        put(minX);
        put(minY);
        return out;
    }
    for (double v : {minX, minY, maxX, maxY})
        put(v);
    // Counts, starts and points follow in the order in which decodeShapeBytes expects them.
    put(static_cast<std::int32_t>(parts.starts.size()));
    put(static_cast<std::int32_t>(parts.x.size()));
    for (std::int32_t start : parts.starts)
        put(start);
    for (std::size_t i = 0; i < parts.x.size(); ++i) {
        put(parts.x[i]);
        put(parts.y[i]);
    }
    return out;
}

bool decodeShapeRecord(const dao::Variant& value, MapShape& shape, std::string& error) {
    error.clear();
    // A value that is not binary counts as having no geometry: the call succeeds and the shape is
    // left alone.
    if (value.kind() != dao::Variant::Kind::Binary)
        return true;
    std::vector<MapPoint> decoded;
    if (!decodeShapeBytes(ByteReader(bytesOf(value), value.bytes().size()), decoded, error))
        return false;
    // Appends to the points already there, whereas decodeGdoGeometry replaces them.
    shape.points.insert(shape.points.end(), decoded.begin(), decoded.end());
    return true;
}

bool decodeGdoVariant(const dao::Variant& value, MapShape& shape, std::string& error) {
    error.clear();
    // Returns before decodeGdoGeometry can clear the shape, so its earlier contents survive.
    if (value.kind() != dao::Variant::Kind::Binary)
        return true;
    return decodeGdoGeometry(bytesOf(value), value.bytes().size(), shape, error);
}

// Walks a chain of records, each opening with a 16-byte GUID whose first two bytes select the
// type. Every case sets the record's size, by which `at` moves on, or ends the walk. Label, colour
// and points are cleared at once, so after a failure the shape has no points, while its attribute
// keeps the old value.
bool decodeGdoGeometry(const std::uint8_t* bytes, std::size_t length, MapShape& shape, std::string& error) {
    error.clear();
    shape.label.clear();
    shape.colour = 0;
    shape.colourFlag = 0;
    shape.points.clear();
    // A null pointer is read as an empty blob, which succeeds and gives no points.
    if (!bytes)
        length = 0;
    const ByteReader r(bytes, length);
    std::vector<MapPoint> out;
    std::string label;
    std::int32_t attribute = shape.attribute;
    std::size_t at = 0;
    // Checks `size` bytes from the start of the current record, not from the field about to be
    // read.
    auto need = [&](std::size_t size, const char* what) {
        if (r.has(at, size))
            return true;
        refuse(error, text::formatC("запись «%s» со смещения %zu требует %zu байт, осталось %zu", what, at,
                                    size, length - at));
        return false;
    };
    while (at < length) {
        if (!need(16, "GUID"))
            return false;
        const auto type = static_cast<GdoRecord>(r.i16(at));
        bool last = false;
        std::size_t size = 0;
        switch (type) {
        case GdoRecord::Polyline:
        case GdoRecord::Polygon: {
            if (!need(20, "ломаная"))
                return false;
            const std::int32_t n = r.i32(at + 16);
            if (n < 0)
                return refuse(error, text::formatC("отрицательное число точек (%d) со смещения %zu", n, at));
            // Twenty bytes come before the points, 24 belong to each point and four follow them:
            // two points make 72 bytes. Only the first two numbers of a point are used.
            size = 24 + 24 * static_cast<std::size_t>(n);
            if (!need(size, "ломаная"))
                return false;
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                const std::size_t p = at + 20 + 24 * i;
                out.push_back(fromMetres(r.f64(p), r.f64(p + 8)));
            }
            break;
        }
        case GdoRecord::OrientedPoint: {
            size = kOrientedPointSize;
            if (!need(size, "точка"))
                return false;
            const double x = r.f64(at + 16);
            const double y = r.f64(at + 24);
            const double i = r.f64(at + 40);
            const double j = r.f64(at + 48);
            out.push_back(fromMetres(x, y));
            // The second point shows the direction, 1000 units away for a unit vector. Position
            // (2, 3) with direction (1, 0) gives (200, -300) and (1200, -300).
            out.push_back({x * 100.0 + i * 1000.0, -y * 100.0 - j * 1000.0, 0.0});
            break;
        }
        case GdoRecord::TextPoint: {
            if (!need(80, "текст"))
                return false;
            const std::size_t n = r.u8(at + 76);
            if (!need(80 + n, "текст"))
                return false;
            const double x = r.f64(at + 16);
            const double y = r.f64(at + 24);
            // The angle is stored in degrees. The second point lies 1000 units away along it, with
            // y flipped as in fromMetres, so 90 degrees points towards negative y.
            const double a = r.f64(at + 40) * kDegree;
            out.push_back(fromMetres(x, y));
            out.push_back({x * 100.0 + std::cos(a) * 1000.0, -y * 100.0 - std::sin(a) * 1000.0, 0.0});
            // The byte is signed: 0xFF is read as -1.
            attribute = static_cast<std::int8_t>(r.u8(at + 75));
            const std::string text = text::toUtf8(
                text::CodePage::Cp1251, std::string_view(reinterpret_cast<const char*>(r.at(at + 80)), n));
            label = text::formatC("%d %s", attribute, text.c_str());
            // A text record closes the walk whatever follows it, so its size is never needed.
            last = true;
            break;
        }
        case GdoRecord::Arc: {
            size = 100;
            if (!need(size, "дуга"))
                return false;
            // The marker keeps the arc apart from earlier points; as the first geometry it needs
            // none.
            if (!out.empty())
                out.push_back(breakMarker());
            out.push_back(fromMetres(r.f64(at + 16), r.f64(at + 24)));
            out.push_back(fromMetres(r.f64(at + 40), r.f64(at + 48)));
            break;
        }
        case GdoRecord::HeaderA:
            size = 20;
            break;
        case GdoRecord::HeaderB:
        case GdoRecord::HeaderC:
        case GdoRecord::HeaderD:
            size = 24;
            break;
        default:
            // An unknown type gives no size to step over, so the walk ends here and the points
            // found so far are kept.
            last = true;
            break;
        }
        if (last)
            break;
        // For the header records this is the first check of their full size; it keeps `at` from
        // passing `length`, on which the subtraction in `need` relies.
        if (!need(size, "заголовок"))
            return false;
        at += size;
    }
    shape.points = std::move(out);
    shape.label = std::move(label);
    shape.attribute = attribute;
    return true;
}

// Takes x and y in the stored unit, without the scaling and flipping of fromMetres.
std::vector<std::uint8_t> encodeOrientedPoint(double x, double y) {
    ByteWriter w(kOrientedPointSize);
    static constexpr std::uint16_t guid[8] = {0xFFC8, 0x0FD2, 0x8CBC, 0x11CF, 0xDEAB, 0x0008, 0x0136, 0x69B7};
    // The first of these words lies where decodeGdoGeometry looks for the record type.
    for (std::size_t i = 0; i < 8; ++i)
        w.u16(2 * i, guid[i]);
    w.f64(16, x);
    w.f64(24, y);
    w.f64(32, 0.0);
    // The direction is fixed at (1, 0), so the decoder puts its second point 1000 units further
    // along x.
    w.f64(40, 1.0);
    w.f64(48, 0.0);
    w.f64(56, 0.0);
    return w.take();
}

} // namespace pelta::dbaccess
