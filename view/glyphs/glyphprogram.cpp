/*
 * Turns flat tables of 32-bit values into checked glyph operations and resolves the anchored
 * points those operations hold. Parsing is a single pass that stores an operation as a range into
 * one shared operand vector, then measures how far to the right the finished program reaches. The
 * built-in element and node tables go through the same parser at the first lookup and stay in
 * constant function-local maps, so the pointers handed out from them keep pointing at the same
 * programs. The application's symbol cache is a function-local static as well, but its contents
 * can change.
 */
#include "view/glyphs/glyphprogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace pelta::view {

namespace {

// The fixed operand count of an operation, 0 for a point list, -1 for no operation.
int operandCount(std::int32_t code) {
    switch (code) {
    case kGlyphLeadStart:
    case kGlyphLeadEnd:
    case kGlyphColour:
        return 2;
    case kGlyphDisc:
    case kGlyphRing:
        return 3;
    case kGlyphArc:
        return 7;
    case kGlyphPolygon:
    case kGlyphPolyline:
        // Zero tells parse to read coordinate pairs up to the 9999 mark instead of a block of
        // known size.
        return 0;
    default:
        return -1;
    }
}

// Measures with all segment ends at zero, no turn and a divisor of 1, so the base is 0 and x comes
// back as the bare offset: 9998007 gives 7. Leads, colours and arcs do not count towards the
// extent.
int computeExtent(const GlyphProgram& program) {
    double extent = -100000;
    for (const GlyphOperation& operation : program.operations()) {
        const auto values = program.operands(operation);
        switch (operation.code) {
        case kGlyphPolygon:
        case kGlyphPolyline:
            for (std::size_t i = 0; i + 1 < values.size(); i += 2)
                extent = std::max(extent, resolveGlyphPoint(values[i], values[i + 1], 0, 0, 0, 0, 1, 1, 0).x);
            break;
        case kGlyphDisc:
        case kGlyphRing:
            // A circle reaches its centre plus its radius. In kElevator the disc gives -16 + 5 =
            // -11, while a polyline reaches 16, so the extent is 16.
            extent =
                std::max(extent, resolveGlyphPoint(values[0], values[1], 0, 0, 0, 0, 1, 1, 0).x + values[2]);
            break;
        default:
            break;
        }
    }
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined, and x plus a radius can pass that range. The fraction is cut towards zero.
    return static_cast<int>(std::trunc(std::clamp(extent, -2147483647.0, 2147483647.0)));
}

} // namespace

// One cursor moves through the data: a turn of the loop either skips a single value or takes a
// code with its operands, so the cursor moves on until the data or the program ends.
GlyphProgram GlyphProgram::parse(std::span<const std::int32_t> values) {
    GlyphProgram program;
    std::size_t at = 0;
    while (at < values.size() && values[at] != kGlyphEnd) {
        const std::int32_t code = values[at];
        const int count = operandCount(code);
        if (count < 0) {
            // Stepping by one value lets the parser find its place again: 5, 107, 0, 0, 3, 113
            // skips the 5 and still yields the disc 0, 0, 3.
            ++at;
            continue;
        }
        // The start index has to be taken before any operand is appended. The count stays 0 until
        // the operands are in.
        GlyphOperation operation{static_cast<GlyphCode>(code),
                                 static_cast<std::uint32_t>(program.operands_.size()), 0};
        ++at;
        if (count > 0) {
            // The cursor is at most the size here, so the subtraction cannot wrap. Nothing has
            // been stored for this operation yet, so leaving the loop keeps no half-read operands.
            if (values.size() - at < static_cast<std::size_t>(count))
                break; // cut by the end of the data
            program.operands_.insert(program.operands_.end(),
                                     values.begin() + static_cast<std::ptrdiff_t>(at),
                                     values.begin() + static_cast<std::ptrdiff_t>(at) + count);
            at += static_cast<std::size_t>(count);
        } else {
            // Only the x place of a pair is tested for 9999, and a 113 inside a list is an
            // ordinary coordinate that does not end the program.
            while (at < values.size() && values[at] != kGlyphListEnd) {
                if (at + 1 >= values.size()) {
                    ++at; // a dangling x
                    break;
                }
                program.operands_.push_back(values[at]);
                program.operands_.push_back(values[at + 1]);
                at += 2;
            }
            if (at < values.size())
                ++at; // the 9999
        }
        // The count is how much the vector has grown, which serves both operand forms. A list
        // closed at once is still recorded, with count 0.
        operation.count = static_cast<std::uint32_t>(program.operands_.size()) - operation.first;
        program.operations_.push_back(operation);
    }
    // This has to come last, because it reads the finished operations and operands back from the
    // program.
    program.extent_ = computeExtent(program);
    return program;
}

// The integer division drops the partial value: 7 bytes give one value. The vector is local, which
// is fine because parse copies the operands it keeps.
GlyphProgram GlyphProgram::fromBytes(std::span<const std::uint8_t> bytes) {
    std::vector<std::int32_t> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The bytes are widened to unsigned before shifting, so a high byte of 0x80 or more does
        // not shift into the sign bit of an int. The bytes F8 FF FF FF become 0xFFFFFFF8, which
        // the cast below turns into -8.
        const std::uint32_t value = static_cast<std::uint32_t>(bytes[i * 4]) |
                                    (static_cast<std::uint32_t>(bytes[i * 4 + 1]) << 8) |
                                    (static_cast<std::uint32_t>(bytes[i * 4 + 2]) << 16) |
                                    (static_cast<std::uint32_t>(bytes[i * 4 + 3]) << 24);
        values[i] = static_cast<std::int32_t>(value);
    }
    return parse(values);
}

// Skipped values and cut operations were not stored, so the result can be shorter than the input.
// Parsing it again gives the same operations.
std::vector<std::int32_t> GlyphProgram::values() const {
    std::vector<std::int32_t> out;
    for (const GlyphOperation& operation : operations_) {
        out.push_back(operation.code);
        const auto values = operands(operation);
        out.insert(out.end(), values.begin(), values.end());
        if (operation.code == kGlyphPolygon || operation.code == kGlyphPolyline)
            out.push_back(kGlyphListEnd);
    }
    out.push_back(kGlyphEnd);
    return out;
}

// The two axes choose their base independently, so a point may take its x from the start and its y
// from the middle. With a segment from (0, 0) to (100, 0), an x of kStartX + 4 lands at 4 and a
// plain 4 at 54, given divisor 1 and no turn.
GlyphPoint resolveGlyphPoint(double x, double y, double x1, double y1, double x2, double y2, double divisor,
                             double cos, double sin) {
    double bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
    // Whole offsets from the start may run from -999 to 999, and those from the end from -999 to
    // 0. Values outside both windows are plain offsets from the middle.
    if (x > 9997000 && x < 9999000) {
        x -= kStartX;
        bx = x1;
    } else if (x > 9996000 && x <= 9997000) {
        x -= kEndX;
        bx = x2;
    }
    // The y windows lie 2000 below the x windows, so a number means different things on the two
    // axes: 9996500 is an end anchor as x but a start anchor as y.
    if (y > 9995000 && y < 9997000) {
        y -= kStartY;
        by = y1;
    } else if (y > 9994000 && y <= 9995000) {
        y -= kEndY;
        by = y2;
    }
    // The divisor shrinks the offset only, not the base. Without a turn the y offset is
    // subtracted, so (3, 5) goes to (bx + 3, by - 5).
    return {bx + (x * cos + y * sin) / divisor, by + (x * sin - y * cos) / divisor};
}

int glyphExtent(const GlyphProgram& program) {
    return program.extent();
}

// The cache is built at the first call, so static initialisers elsewhere can use it too. Callers
// get a reference to the one instance that findSymbolBlock reads, so changes made through it show
// up there.
SymbolCache& applicationSymbols() {
    static SymbolCache cache;
    return cache;
}

// The built-in tables.
namespace {

// Lower-case names are operation codes, while the capital E is the 9999 that closes a point list.
constexpr std::int32_t a = kGlyphLeadStart, b = kGlyphLeadEnd, c = kGlyphColour, d = kGlyphArc,
                       f = kGlyphPolygon, k = kGlyphDisc, l = kGlyphPolyline, q = kGlyphEnd,
                       E = kGlyphListEnd;
// Colour codes.
constexpr std::int32_t C = 'C', B = 'b', O = 'c', W = 'w', X = 'x';
// Start-anchored coordinates.
constexpr std::int32_t sx(int n) {
    // Here n has to stay within -999 to 999, or resolveGlyphPoint no longer takes the sum for a
    // start anchor. The same range holds for sy.
    return kStartX + n;
}
// This is for y places only: sy(5) is 9996005, which in an x place would be read as 995 before the
// end point.
constexpr std::int32_t sy(int n) {
    return kStartY + n;
}

// clang-format off
constexpr std::int32_t kPipe[] = {c, O, X, f, -8, 3, 0, 0, -8, -3, E, q};
// O has the same value as c, 99, and only its position tells them apart: c, O, O is one colour
// operation with two operands of 99. The parser adds no closing point, so the triangle repeats its
// first point itself.
constexpr std::int32_t kPump[] = {a, 0, 0, b, 0, 0, c, O, W, k, 0, 0, 8, c, O, O, f, 8, 0, 0, 8, 0, -8, 8, 0, E, q};
constexpr std::int32_t kPressureRegulator[] = {a, -8, 0, b, 8, 0,
    l, 8, 4, 0, 0, 8, -4, 8, 4, E, f, -8, 4, 0, 0, -8, -4, -8, 4, E, l, 0, 0, 0, 4, E,
    l, -6, 4, 6, 4, 6, 8, -6, 8, -6, 4, E, l, -3, 5, -3, 7, -1, 7, -1, 6, -3, 6, E,
    l, 1, 5, 1, 7, 3, 7, 3, 5, E, l, 0, 5, 4, 5, E, q};
constexpr std::int32_t kFlowRegulator[] = {a, -8, 0, b, 8, 0,
    l, 8, 4, -8, -4, -8, 4, 8, -4, 8, 4, E, l, 0, 0, 0, 4, E,
    l, -6, 4, 6, 4, 6, 8, -6, 8, -6, 4, E, l, -3, 5, -3, 7, -1, 7, -1, 6, -3, 6, E,
    l, 1, 5, 1, 7, 3, 7, 3, 6, 1, 6, E, q};
// The same five points appear twice, first as a filled polygon and then as a polyline. The two
// lists have to be changed together to stay in line.
constexpr std::int32_t kGateValve[] = {c, O, O, a, -8, 0, b, 8, 0,
    f, 8, 4, -8, -4, -8, 4, 8, -4, 8, 4, E, l, 8, 4, -8, -4, -8, 4, 8, -4, 8, 4, E, l, 0, -4, 0, 4, E, q};
constexpr std::int32_t kControlValve[] = {c, O, O, a, -8, 0, b, 8, 0,
    f, 8, 4, -8, -4, -8, 4, 8, -4, 8, 4, E, l, 8, 4, -8, -4, -8, 4, 8, -4, 8, 4, E,
    l, 0, 0, 0, 8, E, l, -4, 8, 4, 8, E, q};
constexpr std::int32_t kBypass[] = {a, -8, 0, b, 8, 0, l, 8, 4, -8, -4, -8, 4, 8, -4, 8, 4, E, q};
constexpr std::int32_t kOrifice[] = {a, -4, 0, b, 4, 0, l, 4, 8, 4, -8, E, l, -4, 8, -4, -8, E, q};
constexpr std::int32_t kElevator[] = {a, 0, 0, b, 0, 0, c, O, W,
    l, 8, 28, 8, 12, -8, 12, -8, 28, 8, 28, E, l, -8, 17, 8, 17, E, l, -8, 23, 8, 23, E,
    l, -16, 5, -16, 20, -8, 20, E, l, 8, 20, 16, 20, 16, 0, E,
    f, -16, 0, -20, 16, -12, 16, -16, 0, E, k, -16, 0, 5, q};
constexpr std::int32_t kRadiators[] = {a, -8, 0, b, 8, 0,
    l, 8, 8, 8, -8, -8, -8, -8, 8, 8, 8, E, l, -8, -3, 8, -3, E, l, -8, 3, 8, 3, E, q};
constexpr std::int32_t kHeatExchanger[] = {a, -8, 0, b, 8, 0,
    l, 8, 8, 8, -8, -8, -8, -8, 8, 8, 8, E, l, -8, 0, -4, 0, -4, 8, 8, 0, E, q};
constexpr std::int32_t kAirHeater[] = {a, -8, 0, b, 8, 0,
    l, 8, 8, 8, -8, -8, -8, -8, 8, 8, 8, E, l, 8, 8, -8, -8, E, l, 8, -8, -8, 8, E, q};
constexpr std::int32_t kCheckValve[] = {a, -8, 0, b, 8, 0,
    f, 8, 4, 0, 0, 8, -4, 8, 4, E, l, 8, 4, -8, -4, -8, 4, 8, -4, 8, 4, E, q};
constexpr std::int32_t kOrificeNoResult[] = {a, -4, 0, b, 4, 0,
    l, 4, 8, 4, -8, E, l, -4, 8, -4, -8, E, l, 8, 8, -8, -8, E, q};
constexpr std::int32_t kGateValveClosed[] = {a, -8, 0, b, 8, 0, c, O, O,
    f, 8, 4, -8, -4, -8, 4, 8, -4, 8, 4, E, l, 0, -8, 0, 8, E, q};
constexpr std::int32_t kBowTie[] = {f, 4, 4, -4, -4, -4, 4, 4, -4, 4, 4, E, q};
// The shapes from here to k99 are tied to the start point through sx and sy, so they stay there
// however long the segment is. The earlier tables use plain offsets around its middle.
constexpr std::int32_t k58[] = {c, O, W,
    l, sx(0), sy(0), sx(0), sy(4), sx(4), sy(4), sx(-4), sy(14), sx(4), sy(14), sx(-4), sy(4), sx(0), sy(4), E,
    l, sx(0), sy(14), sx(0), sy(18), E, c, O, O, f, sx(4), sy(18), sx(-4), sy(18), sx(0), sy(23), E, q};
constexpr std::int32_t k59[] = {c, O, O,
    f, sx(-10), sy(-5), sx(10), sy(5), sx(10), sy(-5), sx(-10), sy(5), sx(-10), sy(-5), E, q};
constexpr std::int32_t k60[] = {c, O, O, l, sx(0), sy(0), sx(0), sy(20), E,
    f, sx(0), sy(20), sx(4), sy(15), sx(-4), sy(15), sx(0), sy(20), E, c, O, O, k, sx(0), sy(7), 2,
    l, sx(0), sy(7), sx(7), sy(7), E, l, sx(7), sy(10), sx(7), sy(4), E, q};
constexpr std::int32_t k61[] = {c, O, W, l, sx(-5), sy(-5), sx(5), sy(5), E, l, sx(-5), sy(5), sx(5), sy(-5), E, q};
// An arc takes exactly seven operands, and the radius among them is a plain number. The E after it
// belongs to no list, and the parser skips it as an unknown code.
constexpr std::int32_t k62[] = {c, O, O, k, sx(0), sy(0), 2, d, sx(0), sy(0), 5, sx(0), sy(-10), sx(0), sy(10), E, q};
constexpr std::int32_t k64[] = {c, O, O, d, sx(10), sy(0), 5, sx(10), sy(-10), sx(10), sy(10), E,
    l, sx(0), sy(5), sx(10), sy(5), E, l, sx(0), sy(-5), sx(10), sy(-5), E, q};
constexpr std::int32_t k65[] = {c, O, O, d, sx(10), sy(0), 5, sx(10), sy(-10), sx(10), sy(10), E,
    l, sx(0), sy(5), sx(10), sy(5), E, l, sx(0), sy(-5), sx(10), sy(-5), E,
    l, sx(10), sy(-5), sx(8), sy(5), sx(6), sy(-5), sx(4), sy(5), sx(2), sy(-5), sx(0), sy(5), E, q};
constexpr std::int32_t k66[] = {c, O, O, f, sx(0), sy(3), sx(0), sy(-3), sx(5), sy(0), E, q};
// DrawLayerObjectStyle6 falls back to this number when its symbol is 0 or negative.
constexpr std::int32_t k67[] = {c, O, O, k, sx(0), sy(0), 4, q};
constexpr std::int32_t k68[] = {c, O, O,
    f, sx(-5), sy(-3), sx(5), sy(3), sx(5), sy(-3), sx(-5), sy(3), sx(-5), sy(-3), E, q};
constexpr std::int32_t k69[] = {c, O, O, l, sx(0), sy(0), sx(0), sy(-20), E,
    f, sx(0), sy(-20), sx(4), sy(-15), sx(-4), sy(-15), sx(0), sy(-20), E, c, O, O, k, sx(0), sy(-7), 2,
    l, sx(0), sy(-7), sx(7), sy(-7), E, l, sx(7), sy(-10), sx(7), sy(-4), E, q};
constexpr std::int32_t k70[] = {c, O, W, k, sx(0), sy(0), 7, q};
constexpr std::int32_t k71[] = {c, O, W, k, sx(0), sy(0), 7, c, O, W, l, sx(-7), sy(-7), sx(7), sy(7), E, q};
constexpr std::int32_t k72[] = {c, O, W,
    l, sx(0), sy(7), sx(7), sy(0), sx(0), sy(-7), sx(-7), sy(0), sx(0), sy(7), E, q};
constexpr std::int32_t k73[] = {c, O, O, k, sx(0), sy(0), 4, l, sx(0), sy(4), sx(0), sy(8), E,
    f, sx(0), sy(4), sx(0), sy(16), sx(10), sy(12), sx(0), sy(8), E, q};
// DrawLayerObjectStyle1 falls back to this number when its symbol is 0.
constexpr std::int32_t k99[] = {c, O, O, k, sx(0), sy(0), 2, q};

// Node glyphs: plain offsets from the node, y down the screen.
constexpr std::int32_t n0[] = {c, O, X, k, 0, 0, 3, q};
constexpr std::int32_t n1[] = {c, O, W, k, 0, 0, 5, c, O, O, k, 0, 0, 2, q};
constexpr std::int32_t n2[] = {c, O, W, k, 0, 0, 5, c, O, W, k, 0, 0, 2, q};
constexpr std::int32_t n3[] = {c, O, O,
    f, 12, 5, 12, -5, 10, -5, 6, -10, 2, -10, -2, -5, -4, -5, -4, -20, -8, -20, -8, -5, -12, -5, -12, 5, E,
    c, O, W, k, 0, 0, 3, q};
constexpr std::int32_t n4[] = {c, O, W, f, 6, 6, 6, -6, -6, -6, -6, 6, 6, 6, E, k, 0, 0, 5,
    c, O, O, f, 5, 0, 0, 5, 0, -5, 5, 0, E, q};
constexpr std::int32_t n5[] = {c, O, W, k, 0, 0, 8, c, O, O, f, 5, 2, 5, -2, -5, 2, -5, -2, 5, 2, E,
    f, 0, 0, 2, 5, -2, 5, 0, 0, E, q};
// A polygon list may hold just two points, as here, and is stored with a count of 4.
constexpr std::int32_t n6[] = {c, O, W, k, 0, 0, 3, f, 3, -3, -3, 3, E, q};
constexpr std::int32_t n7[] = {c, O, W, k, 0, 0, 5, q};
constexpr std::int32_t n8[] = {c, O, O, f, 3, -3, 15, -15, E, f, 3, -3, 6, -10, E, f, 3, -3, 10, -6, E, q};
constexpr std::int32_t n9[] = {c, O, W, l, 3, 0, 15, 0, 15, 5, E, l, 0, -3, 0, -10, E, l, -10, -10, 10, -10, E, q};
constexpr std::int32_t n22[] = {c, O, O, f, 0, 0, 0, -20, 10, -15, 0, -10, E, q};
constexpr std::int32_t n23[] = {c, O, W, f, 0, 0, 0, -20, 10, -20, 5, -15, 10, -10, 0, -10, E, q};
constexpr std::int32_t n24[] = {c, O, O, f, 0, 0, 20, -20, E, q};
constexpr std::int32_t n25[] = {c, O, W, f, 8, 8, 8, -8, -8, -8, -8, 8, 8, 8, E, k, 0, 0, 7,
    c, O, O, f, 5, 4, 5, -4, -5, 4, -5, -4, E, q};
constexpr std::int32_t n26[] = {c, O, W, f, 5, -5, -5, 5, E, f, 5, 5, -5, -5, E, q};
constexpr std::int32_t n27[] = {c, O, W, f, 0, 0, 8, 4, 8, -4, 0, 0, E, c, O, W, k, 0, 0, 3, q};
constexpr std::int32_t n28[] = {c, O, W, f, 4, 4, 4, -4, -4, -4, -4, 4, 4, 4, E, q};
constexpr std::int32_t n29[] = {c, O, W, f, 0, 0, 0, -5, E, k, 0, -10, 5, q};
constexpr std::int32_t n30[] = {c, O, C, k, 0, 0, 15, q};
constexpr std::int32_t n31[] = {c, O, X, f, 0, 0, 0, -5, E, k, 0, -10, 5, q};
constexpr std::int32_t n32[] = {c, O, W,
    f, 0, 0, -4, -7, 4, -7, 0, 0, -8, 1, -4, 7, 0, 0, 8, 1, 4, 7, 0, 0, E, q};
// clang-format on

struct Entry {
    int number;
    // This is a view of a constant table with static storage, so copying an entry copies no values
    // and the view stays valid.
    std::span<const std::int32_t> values;
};

// Kinds 5 and 156 share one table, as do 2 and 12, but they are parsed into separate programs. A
// kind that is not listed, such as 63, has no built-in glyph and gives null.
constexpr Entry kElementEntries[] = {{0, kPipe},
                                     {1, kPump},
                                     {2, kPressureRegulator},
                                     {3, kFlowRegulator},
                                     {4, kGateValve},
                                     {5, kControlValve},
                                     {156, kControlValve},
                                     {6, kBypass},
                                     {7, kOrifice},
                                     {8, kElevator},
                                     {9, kRadiators},
                                     {10, kHeatExchanger},
                                     {11, kAirHeater},
                                     {12, kPressureRegulator},
                                     {13, kCheckValve},
                                     {55, kOrificeNoResult},
                                     {56, kGateValveClosed},
                                     {57, kBowTie},
                                     {58, k58},
                                     {59, k59},
                                     {60, k60},
                                     {61, k61},
                                     {62, k62},
                                     {64, k64},
                                     {65, k65},
                                     {66, k66},
                                     {67, k67},
                                     {68, k68},
                                     {69, k69},
                                     {70, k70},
                                     {71, k71},
                                     {72, k72},
                                     {73, k73},
                                     {99, k99}};

// Node numbers are separate from element kinds: 0 is in both tables, with different glyphs.
constexpr Entry kNodeEntries[] = {{0, n0},   {1, n1},   {2, n2},   {3, n3},   {4, n4},   {5, n5},
                                  {6, n6},   {7, n7},   {8, n8},   {9, n9},   {22, n22}, {23, n23},
                                  {24, n24}, {25, n25}, {26, n26}, {27, n27}, {28, n28}, {29, n29},
                                  {30, n30}, {31, n31}, {32, n32}};

// The array size is deduced, so entries can be added without keeping a count. If a number were
// repeated, emplace would keep the first entry, which is also the one builtinGlyphValues finds.
template <std::size_t N> std::map<int, GlyphProgram> parseAll(const Entry (&entries)[N]) {
    std::map<int, GlyphProgram> programs;
    for (const Entry& entry : entries)
        programs.emplace(entry.number, GlyphProgram::parse(entry.values));
    return programs;
}

// The result points into the map and the caller does not own it. It lasts as long as the map,
// which for both callers is a constant static.
const GlyphProgram* lookUp(const std::map<int, GlyphProgram>& programs, int number) {
    const auto found = programs.find(number);
    return found == programs.end() ? nullptr : &found->second;
}

} // namespace

// The first call parses the whole table and later calls only search. The language makes sure the
// map is initialised once, even when threads arrive together.
const GlyphProgram* glyphOfElementType(int kind) {
    static const std::map<int, GlyphProgram> programs = parseAll(kElementEntries);
    return lookUp(programs, kind);
}

const GlyphProgram* nodeGlyphProgram(int number) {
    static const std::map<int, GlyphProgram> programs = parseAll(kNodeEntries);
    return lookUp(programs, number);
}

// This returns the raw table, closing 113 included, without parsing it. It can differ from
// GlyphProgram::values: for kind 62 the extra 9999 after the arc is still there.
std::span<const std::int32_t> builtinGlyphValues(int kind) {
    for (const Entry& entry : kElementEntries)
        if (entry.number == kind)
            return entry.values;
    return {};
}

} // namespace pelta::view
