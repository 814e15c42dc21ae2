#pragma once
// The symbol language of element, node and map symbols: a program of 32-bit
// values with letter operation codes, parsed once into operations with
// checked operand counts. The built-in element and node glyphs are constant
// tables; user pictograms replace element glyphs of the same number through
// the symbol cache.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace pelta::view {

// Operation codes of a glyph program.
enum GlyphCode : std::int32_t {
    kGlyphLeadStart = 97, // a: x, y
    kGlyphLeadEnd = 98,   // b: x, y
    kGlyphColour = 99,    // c: pen code, brush code
    kGlyphArc = 100,      // d: cx, cy, r, sx, sy, ex, ey
    kGlyphPolygon = 102,  // f: points, 9999
    kGlyphDisc = 107,     // k: x, y, r
    kGlyphPolyline = 108, // l: points, 9999
    kGlyphEnd = 113,      // q
    kGlyphRing = 114,     // r: x, y, r
};
inline constexpr std::int32_t kGlyphListEnd = 9999;
// Anchor bases of coordinates: x = kStartX + n is n from the start point.
inline constexpr std::int32_t kStartX = 9998000;
inline constexpr std::int32_t kEndX = 9997000;
inline constexpr std::int32_t kStartY = 9996000;
inline constexpr std::int32_t kEndY = 9995000;

struct GlyphOperation {
    GlyphCode code = kGlyphEnd;
    std::uint32_t first = 0; // index of the first operand
    std::uint32_t count = 0; // operands (point lists: 2 per point, the 9999 not kept)
};

class GlyphProgram {
public:
    GlyphProgram() = default;
    // Parses values up to the first 113 or the end of the data: a value
    // where an operation is expected that is no operation code is skipped;
    // an operation cut by the end is dropped; a point list still open at the
    // end is ended there (a dangling x is dropped).
    static GlyphProgram parse(std::span<const std::int32_t> values);
    // The values of little-endian 32-bit integers (a trailing partial value ignored).
    static GlyphProgram fromBytes(std::span<const std::uint8_t> bytes);

    const std::vector<GlyphOperation>& operations() const { return operations_; }
    std::span<const std::int32_t> operands(const GlyphOperation& operation) const {
        return std::span<const std::int32_t>(operands_).subspan(operation.first, operation.count);
    }
    bool empty() const { return operations_.empty(); }
    // glyphExtent of the program, worked out when parsed.
    int extent() const { return extent_; }
    // The program written out again: operations, 9999 after point lists, 113.
    std::vector<std::int32_t> values() const;

private:
    std::vector<GlyphOperation> operations_;
    std::vector<std::int32_t> operands_;
    int extent_ = -100000;
};

// The built-in glyph of an element kind, or null for a kind without one.
const GlyphProgram* glyphOfElementType(int kind);
// The values of the built-in glyph of an element kind (empty for none).
std::span<const std::int32_t> builtinGlyphValues(int kind);
// The built-in node glyph of a number (0..9, 22..32), or null.
const GlyphProgram* nodeGlyphProgram(int number);

// A point of a glyph resolved to pixels.
struct GlyphPoint {
    double x = 0, y = 0;
};

// Resolves the anchored coordinates (x, y) of a glyph along the segment
// (x1, y1)–(x2, y2): each axis picks its base point (start, end or middle) and
// offset by its anchor code; the offset (gx, gy) goes to
// (bx + (gx·cos + gy·sin) / divisor, by + (gx·sin − gy·cos) / divisor).
GlyphPoint resolveGlyphPoint(double x, double y, double x1, double y1, double x2, double y2, double divisor,
                             double cos, double sin);
// The largest x a symbol reaches from its base: x of the points of "f" and
// "l", x + r of "k" and "r", anchors decoded on a zero box; −100000 for none.
int glyphExtent(const GlyphProgram& program);

// The pictograms of the application by number, parsed once.
class SymbolCache {
public:
    const GlyphProgram* find(int number) const {
        const auto found = programs_.find(number);
        return found == programs_.end() ? nullptr : &found->second;
    }
    void set(int number, GlyphProgram program) { programs_[number] = std::move(program); }
    void erase(int number) { programs_.erase(number); }
    void clear() { programs_.clear(); }
    std::size_t size() const { return programs_.size(); }

private:
    std::map<int, GlyphProgram> programs_;
};

// The application's symbol cache (filled at start-up from the pictogram files).
SymbolCache& applicationSymbols();
// The cached pictogram of a number, or null.
inline const GlyphProgram* findSymbolBlock(int number) {
    return applicationSymbols().find(number);
}
// The pictogram of a number when cached, else its built-in element glyph.
inline const GlyphProgram* symbolProgram(int number) {
    const GlyphProgram* cached = findSymbolBlock(number);
    return cached ? cached : glyphOfElementType(number);
}

} // namespace pelta::view
