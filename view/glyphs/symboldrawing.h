#pragma once
// Drawing of element symbols, node glyphs and glyph programs along a segment
// through the drawing base: the operations the scheme view, the symbol
// controls and the pictogram previews share.

#include "view/core/bgi.h"
#include "view/glyphs/glyphprogram.h"

namespace pelta::view {

// What a view lends to its symbol drawing.
struct SymbolView {
    double symbolScale = 1.0;    // glyph units per screen pixel
    double dashPeriod = 0.0;     // glyph units; 0 draws solid lines
    double unitsPerPixelX = 1.0; // world units per pixel
    double unitsPerPixelY = 1.0;
    Colour background = 0xFFFFFF;
    Colour nodeColour = 0x00FFFF;   // brush "x" of node glyphs
    double nodeMagnification = 1.0; // glyph units of node glyphs per pixel
    // The pictograms that replace built-in glyphs (null: none).
    const SymbolCache* pictograms = nullptr;
};

// Interprets `program` along (x1, y1)–(x2, y2) in pixels, at
// density / symbolScale pixels per glyph unit.
void DrawGlyph(CBgi& bgi, DrawingBackend& target, int lineWidth, double x1, double y1, double x2, double y2,
               Colour colour, Colour secondColour, Colour background, const GlyphProgram* program,
               double symbolScale);

// The part of an element's segment DrawElementSymbol draws: clipped to the
// view rectangle widened by 20 units; false when nothing of it is left.
bool ClipSymbolSegment(const PixelRect& rect, const SymbolView& view, double& x1, double& y1, double& x2,
                       double& y2);
// The one line DrawElementSymbol draws for a plain forward element of kind 0
// without a dash or an arrow (the pen and brush of its colour selected first);
// false when it draws none.
bool PlainSymbolLine(const PixelRect& rect, const SymbolView& view, double x1, double y1, double x2, double y2,
                     Pixel& from, Pixel& to);

// An element between two points: kind < 0 a grey line; mode −1 plain lines,
// 1 symbol only, 0 line or symbol by kind; forward 0 reverses the element;
// arrow asks for the flow arrow, arrowExtra permits it with a symbol. The
// view's symbol scale shrinks for one element whose symbol does not fit.
void DrawElementSymbol(CBgi& bgi, DrawingBackend& target, SymbolView& view, double lineWidth, double x1,
                       double y1, double x2, double y2, int kind, Colour colour, Colour secondColour,
                       int mode, int forward, int arrow, int arrowExtra);

// The node glyph `number` at pixel (x, y); a negative number is a dot.
void DrawNodeGlyph(CBgi& bgi, DrawingBackend& target, const SymbolView& view, double x, double y, int number,
                   Colour colour);

// Paints white the band between the view rectangle and the outer rectangle
// (−1, −1)–(width + 1000, height + 1000).
void MaskOutsideFrame(CBgi& bgi, DrawingBackend& target, int width, int height);

// The flow arrow of a line of `width`: tip A = trunc(max(16, 4 × width)) ahead of the middle.
const GlyphProgram& arrowProgram(double width);

// A drawing base without a view of its own: draws on the targets it is given.
class GlyphCanvas : public CBgi {
protected:
    std::unique_ptr<DrawingBackend> createClientTarget(PixelRect&) override { return nullptr; }
    void releaseClientTarget(std::unique_ptr<DrawingBackend>) override {}
    void applyViewCursor(bool, int) override {}
};

} // namespace pelta::view
