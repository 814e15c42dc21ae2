#pragma once
// The controls that show and edit symbols: a button showing one symbol, the
// grid of the symbol library, the pictogram editor's canvas and the dot
// editor of one raster glyph.

#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "view/glyphs/pictogramprimitives.h"
#include "view/glyphs/symboldrawing.h"

namespace pelta::view {

// Paints the symbol `number` (pictogram, else built-in glyph) along the
// horizontal from (x, y) to (x + 100, y), black on white, at symbol scale 1.
void paintSymbol(QPainter& painter, int number, int x, int y);

// A button that shows one symbol; number 0 shows none.
class CStyleButton : public QPushButton {
    Q_OBJECT
public:
    explicit CStyleButton(QWidget* parent = nullptr);
    int number() const { return number_; }
    void setNumber(int number) {
        number_ = number;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_ = 0;
};

// The symbol library: cells of 60 pixels showing symbols 58, 59, … row by
// row. A left click ends the parent dialog with the symbol number + 100; a
// right click asks for the pictogram editor of that number.
class CSymbolGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 60;
    static constexpr int kFirstSymbol = 58;
    explicit CSymbolGrid(QWidget* parent = nullptr);
    int columns() const { return width() / kCell; }
    int rows() const { return height() / kCell; }
    // The cell index under a pixel, or −1.
    int cellAt(QPoint at) const;
    int hover() const { return hover_; }
    int selection() const { return selection_; }
    void SetSelection(int index) {
        selection_ = index;
        hover_ = -1;
        update();
    }

signals:
    void picked(int result);
    void editRequested(int number);
    // The pointer came over the cell of symbol `number`.
    void hovered(int number);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int hover_ = -1;
    int selection_ = -1;
};

// The pictogram editor's canvas: 504 × 576 pixels, 12 per glyph unit. Tools:
// 0 polyline, 1 circle, 2 arc, 3 filled circle, 4 polygon, 5 delete.
class CPictogramView : public QWidget {
    Q_OBJECT
public:
    explicit CPictogramView(QWidget* parent = nullptr);
    int number() const { return number_; }
    // Loads the pictogram of `number` from the symbol cache, else its built-in glyph.
    void loadNumber(int number);
    // Reloads the built-in glyph of the number.
    void restoreBuiltIn();
    void clear();
    void SetTool(int tool);
    int tool() const { return tool_; }
    // Clicks taken for the shape being drawn (0: none).
    int stage() const { return static_cast<int>(current_.points.size()) - (current_.points.empty() ? 0 : 1); }
    const std::vector<PictogramPrimitive>& primitives() const { return primitives_; }
    const PictogramPrimitive& current() const { return current_; }
    // The glyph program of the primitives.
    std::vector<std::int32_t> program() const { return pictogramValues(primitives_); }
    void setColour(Colour colour) {
        colour_ = colour;
        update();
    }
    Colour colour() const { return colour_; }

    // The mouse, in widget pixels (the events call these).
    void click(QPoint at);
    void doubleClick(QPoint at);
    void moveTo(QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void finish();

    int number_ = 0;
    int tool_ = 0;
    Colour colour_ = 0x000000;
    std::vector<PictogramPrimitive> primitives_;
    PictogramPrimitive current_; // the shape being drawn: its clicks, then the floating point
};

// The dot editor of one raster glyph: 16 × 16 cells of 18 pixels; bytes 0
// and 1 are the anchor cell, then 16 rows of two bytes, the first byte's top
// bit the leftmost dot.
class CRasterGlyphGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 18;
    using Glyph = std::array<std::uint8_t, 34>;
    explicit CRasterGlyphGrid(QWidget* parent = nullptr);
    const Glyph& glyph() const { return glyph_; }
    void setGlyph(const Glyph& glyph) {
        glyph_ = glyph;
        update();
    }
    bool dot(int x, int y) const { return (glyph_[2 + y * 2 + x / 8] >> (7 - x % 8)) & 1; }

signals:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Glyph glyph_{};
};

} // namespace pelta::view
