#pragma once
// The calls through which the scheme pictures are drawn. The views draw into
// an OpenGL context through a GL sink; tests record the calls.

#include <cstdint>
#include <string_view>

namespace pelta::substation {

// The primitive kinds of a begin/end batch.
enum class Primitive { Lines, LineStrip, Triangles, TriangleFan, Quads, QuadStrip, Polygon };

// A state a routine saves before it changes it and restores before it returns.
enum class SavedState { Colour, LineWidth, Ambient, ListBase };

// A colour as three bytes R, G, B.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

class DrawSink {
public:
    virtual ~DrawSink() = default;

    virtual void pushMatrix() = 0;
    virtual void popMatrix() = 0;
    // Multiplies the current matrix by a 4x4 matrix in column order.
    virtual void multMatrix(const double m[16]) = 0;
    virtual void translate(double x, double y, double z) = 0;
    virtual void rotate(double degrees, double x, double y, double z) = 0;
    virtual void scale(double x, double y, double z) = 0;

    virtual void saveState(SavedState state) = 0;
    virtual void restoreState(SavedState state) = 0;

    virtual void colour(Rgb c) = 0;
    virtual void colour(double r, double g, double b) = 0;
    virtual void normal(double x, double y, double z) = 0;
    virtual void lineWidth(double width) = 0;
    virtual void ambientLight(double r, double g, double b, double a) = 0;

    virtual void begin(Primitive kind) = 0;
    virtual void vertex(double x, double y, double z) = 0;
    virtual void end() = 0;

    // A filled quadric along local z from the origin, made and deleted by the call.
    virtual void cylinder(double base, double top, double height, int slices, int stacks) = 0;
    virtual void disk(double inner, double outer, int slices, int loops) = 0;

    // The display lists of an outline font: list base + byte for every byte.
    virtual void listBase(unsigned base) = 0;
    virtual void callLists(std::string_view bytes) = 0;
};

} // namespace pelta::substation
