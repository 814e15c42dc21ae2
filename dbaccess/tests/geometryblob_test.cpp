/*
 * Builds binary geometry records byte by byte and checks the points, labels and errors decoded
 * from them. Two formats are covered: shape records, which start with a type number, and chains of
 * records that each start with a GUID. Both give coordinates in hundredths of a metre with y
 * negated, and parts are separated by a break marker in the point list. Damaged input must be
 * refused with an error text and must not add points. One test also goes the other way and
 * compares an encoded oriented point with its expected bytes.
 */
#include "dbaccess/geometryblob.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/codepage.h"

using namespace pelta::dbaccess;
namespace dao = pelta::dao;

namespace {

// Little-endian bytes built field by field.
class Bytes {
public:
    // The value is made unsigned before shifting, and the lowest byte goes first whatever the byte
    // order of the host: 1 gives 01 00 00 00 and -1 gives four FF bytes. Returning the object lets
    // a record be written as one chain.
    Bytes& i32(std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            b_.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    // The bit pattern is taken over unchanged, so a double that was written decodes to exactly the
    // same value.
    Bytes& f64(double d) {
        const auto v = std::bit_cast<std::uint64_t>(d);
        for (int i = 0; i < 8; ++i)
            b_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& u8(std::uint8_t v) {
        b_.push_back(v);
        return *this;
    }
    Bytes& zeros(std::size_t n) {
        b_.insert(b_.end(), n, 0);
        return *this;
    }
    // Neither a length nor a terminator is added; a record that needs a length byte must write it
    // itself.
    Bytes& raw(const std::string& s) {
        b_.insert(b_.end(), s.begin(), s.end());
        return *this;
    }
    // The GUID of a geographic-object record of type `low`.
    Bytes& guid(std::int16_t low) {
        // The type fills the first two of the 16 bytes, low byte first: -56 is 0xFFC8 and gives C8
        // FF. The other fourteen are the same for all record types.
        const auto u = static_cast<std::uint16_t>(low);
        u8(static_cast<std::uint8_t>(u)).u8(static_cast<std::uint8_t>(u >> 8)).u8(0xD2).u8(0x0F);
        for (std::uint8_t v : {0xBC, 0x8C, 0xCF, 0x11, 0xAB, 0xDE, 0x08, 0x00, 0x36, 0x01, 0xB7, 0x69})
            u8(v);
        return *this;
    }
    // A length above the current size pads with zeros instead of cutting.
    Bytes& truncate(std::size_t n) {
        b_.resize(n);
        return *this;
    }
    std::size_t size() const { return b_.size(); }
    const std::vector<std::uint8_t>& get() const { return b_; }
    dao::Variant variant() const { return dao::Variant::binary(b_); }

private:
    std::vector<std::uint8_t> b_;
};

// A polyline shape record with the given parts (each a list of x, y pairs in metres).
Bytes polylineRecord(const std::vector<std::vector<std::pair<double, double>>>& parts,
                     std::int32_t type = 3) {
    Bytes b;
    // Type, four doubles, part count and point count make a 44-byte header. The four doubles stay
    // zero although the points lie elsewhere, so decoding must not depend on them.
    b.i32(type).f64(0).f64(0).f64(0).f64(0);
    std::int32_t count = 0;
    for (const auto& p : parts)
        count += static_cast<std::int32_t>(p.size());
    b.i32(static_cast<std::int32_t>(parts.size())).i32(count);
    // Part starts are indices into the common point list, not byte offsets: parts of two and three
    // points get 0 and 2.
    std::int32_t start = 0;
    for (const auto& p : parts) {
        b.i32(start);
        start += static_cast<std::int32_t>(p.size());
    }
    for (const auto& p : parts)
        for (auto [x, y] : p)
            b.f64(x).f64(y);
    return b;
}

// Decodes into a fresh shape and returns its points, whatever the outcome. It uses EXPECT because
// the ASSERT macros can't be used in a function that returns a value.
std::vector<MapPoint> decodeShape(const Bytes& b, bool expectSound = true) {
    MapShape s;
    std::string error;
    EXPECT_EQ(decodeShapeRecord(b.variant(), s, error), expectSound) << error;
    return s.points;
}

} // namespace

// Metres become hundredths and y changes sign: (12.5, 3) gives (1250, -300). Parts of two and
// three points give six entries, the marker being the third.
TEST(ShapeRecordTest, PointAndParts) {
    Bytes point;
    point.i32(1).f64(12.5).f64(3);
    const auto p = decodeShape(point);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].x, 1250);
    EXPECT_EQ(p[0].y, -300);

    const auto two = decodeShape(polylineRecord({{{0, 0}, {1, 2}}, {{3, 4}, {5, 6}, {7, 8}}}));
    ASSERT_EQ(two.size(), 6u);
    EXPECT_EQ(two[1].x, 100);
    EXPECT_EQ(two[1].y, -200);
    EXPECT_TRUE(isBreakMarker(two[2]));
    EXPECT_EQ(two[2].y, kBreakMarker);
    EXPECT_EQ(two[3].x, 300);
    EXPECT_EQ(two[5].y, -800);

    // Polygon and type 6 decode the same way; other types add nothing.
    EXPECT_EQ(decodeShape(polylineRecord({{{1, 1}, {2, 2}}}, 5)).size(), 2u);
    EXPECT_EQ(decodeShape(polylineRecord({{{1, 1}, {2, 2}}}, 6)).size(), 2u);
    Bytes nullShape;
    nullShape.i32(0);
    EXPECT_TRUE(decodeShape(nullShape).empty());
    Bytes multipoint;
    multipoint.i32(8).zeros(40);
    EXPECT_TRUE(decodeShape(multipoint).empty());

    // Not a byte array: nothing, no complaint.
    MapShape s;
    std::string error;
    EXPECT_TRUE(decodeShapeRecord(dao::Variant::null(), s, error));
    EXPECT_TRUE(decodeShapeRecord(dao::Variant("1 2 "), s, error));
    EXPECT_TRUE(s.points.empty());
}

// 300 parts of two points need 299 markers between them, 899 entries in all. The last point is
// (299, 1) in metres, hence 29900 and -100.
TEST(ShapeRecordTest, MoreThan256Parts) {
    std::vector<std::vector<std::pair<double, double>>> parts;
    for (int i = 0; i < 300; ++i)
        parts.push_back({{static_cast<double>(i), 0}, {static_cast<double>(i), 1}});
    const auto points = decodeShape(polylineRecord(parts));
    ASSERT_EQ(points.size(), 300u * 2 + 299);
    EXPECT_EQ(points.back().x, 29900);
    EXPECT_EQ(points.back().y, -100);
    int markers = 0;
    for (const MapPoint& p : points)
        markers += isBreakMarker(p) ? 1 : 0;
    EXPECT_EQ(markers, 299);
}

// The sound record has 116 bytes: 44 of header, two part starts of 4 and four points of 16. The
// cases cut it or give counts and starts that disagree with the data.
TEST(ShapeRecordTest, DamagedRecordsAreRefused) {
    const Bytes good = polylineRecord({{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Writes the counts independently of the starts and points that follow, so that a record can
    // claim more or less than it holds.
    auto withCounts = [](std::int32_t parts, std::int32_t count, std::vector<std::int32_t> starts,
                         std::size_t pointBytes) {
        Bytes b;
        b.i32(3).zeros(32).i32(parts).i32(count);
        for (std::int32_t s : starts)
            b.i32(s);
        return b.zeros(pointBytes);
    };
    // The short point has 12 bytes and is padded to 15, still below the 20 that a type and two
    // doubles need. The point count 0x10000000 times 16 bytes is 2^32, which would wrap to 0 in
    // 32-bit arithmetic and pass a size check, so the size must be computed wider or by division.
    const Case cases[] = {
        {"three bytes", Bytes().u8(1).u8(0).u8(0)},
        {"point cut short", Bytes().i32(1).f64(1).truncate(15)},
        {"polyline header cut", Bytes(good).truncate(40)},
        {"last point cut", Bytes(good).truncate(good.size() - 1)},
        {"part count beyond the blob", withCounts(0x7FFFFFFF, 1, {0}, 16)},
        {"point count beyond the blob", withCounts(1, 0x10000000, {0}, 16)},
        {"negative part count", withCounts(-1, 1, {}, 16)},
        {"negative point count", withCounts(1, -2, {0}, 0)},
        {"part start past the points", withCounts(2, 2, {0, 5}, 32)},
        {"first part not at 0", withCounts(1, 2, {1}, 32)},
        {"part starts going back", withCounts(3, 3, {0, 2, 1}, 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapShape s;
        // A point placed beforehand shows that a refused record neither adds to the list nor
        // clears it.
        s.points = {{1, 1, 0}};
        std::string error;
        EXPECT_FALSE(decodeShapeRecord(c.bytes.variant(), s, error));
        EXPECT_NE(error.find("повреждена"), std::string::npos) << error;
        EXPECT_EQ(s.points.size(), 1u); // nothing of the damaged blob was added
    }
}

// The two header records add no points. The polyline gives two points, the arc a marker and its
// two ends, and the oriented point two more without a marker before them. The second of those is
// the first plus the direction times 1000: 500 + 0.5 × 1000 and -600 - 0.25 × 1000.
TEST(GdoRecordTest, RecordKinds) {
    Bytes b;
    b.guid(-59).i32(0);                                                   // 20-byte header
    b.guid(-58).zeros(8);                                                 // 24-byte header
    b.guid(-62).i32(2).f64(1).f64(2).f64(9).f64(3).f64(4).f64(9).i32(0);  // polyline of 2
    b.guid(-54).f64(10).f64(20).zeros(8).f64(30).f64(40).zeros(100 - 56); // arc
    b.guid(-56).f64(5).f64(6).f64(0).f64(0.5).f64(0.25).f64(0);           // oriented point
    MapShape s;
    // Stale label and colour values must be cleared by the decoding, since a shape may be reused
    // for another record.
    s.label = "old";
    s.colour = 0x123456;
    s.colourFlag = 1;
    std::string error;
    ASSERT_TRUE(decodeGdoGeometry(b.get().data(), b.size(), s, error)) << error;
    EXPECT_EQ(s.label, "");
    EXPECT_EQ(s.colourFlag, 0);
    EXPECT_EQ(s.colour, 0u);
    ASSERT_EQ(s.points.size(), 2u + 3u + 2u);
    EXPECT_EQ(s.points[0].x, 100);
    EXPECT_EQ(s.points[0].y, -200);
    EXPECT_EQ(s.points[0].z, 0); // z of the record is not kept
    EXPECT_TRUE(isBreakMarker(s.points[2]));
    EXPECT_EQ(s.points[3].x, 1000);
    EXPECT_EQ(s.points[4].y, -4000);
    EXPECT_EQ(s.points[5].x, 500);
    EXPECT_EQ(s.points[6].x, 500 + 500);
    EXPECT_EQ(s.points[6].y, -600 - 250);

    // An arc first gets no break marker; an unknown record ends the decoding.
    Bytes arc;
    arc.guid(-54).f64(1).f64(1).zeros(8).f64(2).f64(2).zeros(44);
    arc.guid(-1).zeros(100);
    // The shape still holds seven points from the first blob, so a result of two shows that the
    // list is emptied before decoding.
    ASSERT_TRUE(decodeGdoGeometry(arc.get().data(), arc.size(), s, error)) << error;
    EXPECT_EQ(s.points.size(), 2u);
    EXPECT_FALSE(isBreakMarker(s.points[0]));
}

TEST(GdoRecordTest, TextPointSetsLabelAndEnds) {
    // The text is stored in code page 1251, so its length byte counts bytes of that encoding, two
    // here, while the label comes back in UTF-8.
    const std::string name = pelta::text::fromUtf8(pelta::text::CodePage::Cp1251, "ТК");
    Bytes b;
    // The GUID and four doubles take 48 bytes, and zeros fill up to offset 75. There follow the
    // attribute byte, the length byte and three more bytes, so the text begins at offset 80. The
    // fourth double is the angle in degrees, and the second point lies 1000 units away in that
    // direction.
    b.guid(-55).f64(10).f64(20).f64(0).f64(90).zeros(75 - 48).u8(2).u8(
        static_cast<std::uint8_t>(name.size()));
    b.zeros(3).raw(name);
    b.guid(-62).i32(1).f64(0).f64(0).f64(0).i32(0); // after the text: not read
    MapShape s;
    std::string error;
    ASSERT_TRUE(decodeGdoVariant(b.variant(), s, error)) << error;
    EXPECT_EQ(s.label, "2 ТК");
    EXPECT_EQ(s.attribute, 2);
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[0].x, 1000);
    EXPECT_NEAR(s.points[1].x, 1000, 1e-9); // 90°: straight up, y negated
    EXPECT_NEAR(s.points[1].y, -2000 - 1000, 1e-9);

    // A negative attribute byte.
    Bytes neg;
    // The attribute byte is signed, so 0xFE reads as -2. With a text length of 0 the blank after
    // the number stays in the label.
    neg.guid(-55).zeros(75 - 16).u8(0xFE).u8(0).zeros(3);
    ASSERT_TRUE(decodeGdoVariant(neg.variant(), s, error)) << error;
    EXPECT_EQ(s.label, "-2 ");
}

TEST(GdoRecordTest, DamagedRecordsAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each entry ends before the data its type or count calls for: 1000 points would take 24000
    // bytes but one is present, and the text claims 10 bytes but has two. In the last case a
    // complete empty polyline comes first, so the error must also be noticed in a later record.
    const Case cases[] = {
        {"GUID cut", Bytes().guid(-62).truncate(10)},
        {"polyline count cut", Bytes().guid(-62).u8(1)},
        {"polyline points beyond the blob", Bytes().guid(-62).i32(1000).f64(1).f64(2).f64(3).i32(0)},
        {"negative point count", Bytes().guid(-61).i32(-1).zeros(8)},
        {"oriented point cut", Bytes().guid(-56).f64(1).f64(2)},
        {"text shorter than its length byte",
         Bytes().guid(-55).zeros(75 - 16).u8(0).u8(10).zeros(3).raw("ab")},
        {"text header cut", Bytes().guid(-55).zeros(30)},
        {"arc cut", Bytes().guid(-54).zeros(50)},
        {"header cut", Bytes().guid(-62).i32(0).i32(0).guid(-58).zeros(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapShape s;
        std::string error;
        EXPECT_FALSE(decodeGdoGeometry(c.bytes.get().data(), c.bytes.size(), s, error));
        EXPECT_NE(error.find("повреждена"), std::string::npos) << error;
        EXPECT_TRUE(s.points.empty());
    }
    MapShape s;
    std::string error;
    // A null pointer with size 0 is an empty chain of records, which succeeds and gives no points.
    EXPECT_TRUE(decodeGdoGeometry(nullptr, 0, s, error));
    EXPECT_TRUE(s.points.empty());
}

// The record has 64 bytes, a GUID of 16 and six doubles. Coordinates are written in metres without
// changing the sign of y; the change happens on decoding, where -3.25 becomes 325.
TEST(GdoRecordTest, OrientedPointBytes) {
    const std::vector<std::uint8_t> record = encodeOrientedPoint(12.5, -3.25);
    ASSERT_EQ(record.size(), 64u);
    // The bytes are spelled out here so that the GUID is also checked without the builder, which
    // the next comparison relies on.
    const std::vector<std::uint8_t> guid = {0xC8, 0xFF, 0xD2, 0x0F, 0xBC, 0x8C, 0xCF, 0x11,
                                            0xAB, 0xDE, 0x08, 0x00, 0x36, 0x01, 0xB7, 0x69};
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.begin() + 16), guid);
    Bytes expected;
    expected.guid(-56).f64(12.5).f64(-3.25).f64(0).f64(1).f64(0).f64(0);
    EXPECT_EQ(record, expected.get());

    MapShape s;
    std::string error;
    ASSERT_TRUE(decodeGdoGeometry(record.data(), record.size(), s, error));
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[0].x, 1250);
    EXPECT_EQ(s.points[0].y, 325);
    EXPECT_EQ(s.points[1].x, 2250); // orientation (1, 0) × 1000
    EXPECT_EQ(s.points[1].y, 325);
}
