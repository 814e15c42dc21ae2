#pragma once
// The sink of the views: immediate mode of a compatibility-profile OpenGL
// context that is current on the calling thread, GLU for the quadrics.

#include "substation/view/drawsink.h"
#include "substation/view/outlinefont.h"

#include <array>
#include <vector>

class QFont;

namespace pelta::substation {

class GlSink : public DrawSink {
public:
    void pushMatrix() override;
    void popMatrix() override;
    void multMatrix(const double m[16]) override;
    void translate(double x, double y, double z) override;
    void rotate(double degrees, double x, double y, double z) override;
    void scale(double x, double y, double z) override;
    void saveState(SavedState state) override;
    void restoreState(SavedState state) override;
    void colour(Rgb c) override;
    void colour(double r, double g, double b) override;
    void normal(double x, double y, double z) override;
    void lineWidth(double width) override;
    void ambientLight(double r, double g, double b, double a) override;
    void begin(Primitive kind) override;
    void vertex(double x, double y, double z) override;
    void end() override;
    void cylinder(double base, double top, double height, int slices, int stacks) override;
    void disk(double inner, double outer, int slices, int loops) override;
    void listBase(unsigned base) override;
    void callLists(std::string_view bytes) override;

private:
    std::vector<std::array<float, 4>> saved_;
};

// Builds the 256 glyph display lists of an outline font, one per byte of
// code page 1251, from the outlines of `face` (a missing face falls back as
// the font configuration says) and fills the glyph metrics in units of the
// font height. lfHeight gives the scales: x = y = -lfHeight x 0.2, z = 0.
// Needs a current context.
void createOutlineFont(OutlineFont& font, const QFont& face, int lfHeight, Rgb colour);
void deleteOutlineFont(OutlineFont& font);

} // namespace pelta::substation
