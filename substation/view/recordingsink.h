#pragma once
// A sink that records every call with its arguments and keeps the matrix
// stack and the saved states, so that tests can check coordinates and balance.

#include "substation/view/drawsink.h"

#include <array>
#include <string>
#include <vector>

namespace pelta::substation {

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

class RecordingSink : public DrawSink {
public:
    enum class Op {
        PushMatrix,
        PopMatrix,
        MultMatrix,
        Translate,
        Rotate,
        Scale,
        Save,
        Restore,
        Colour,
        Normal,
        LineWidth,
        Ambient,
        Begin,
        Vertex,
        End,
        Cylinder,
        Disk,
        ListBase,
        CallLists
    };
    struct Call {
        Op op;
        std::vector<double> args; // the call's own arguments
        Vec3 world;               // a vertex, or the origin of a quadric, after the current matrix
        std::string bytes;        // the bytes of CallLists
    };

    using Matrix = std::array<double, 16>;

    RecordingSink();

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

    const std::vector<Call>& calls() const { return calls_; }
    // Calls that draw (vertices, quadrics, lists), ignoring the state around them.
    int drawingCalls() const;
    // The world positions of every vertex, in order.
    std::vector<Vec3> vertices() const;
    // The vertices of every batch of one kind.
    std::vector<std::vector<Vec3>> batches(Primitive kind) const;

    // Empty when the matrix stack, the saved states and begin/end are
    // balanced and every saved state came back as it was; otherwise what is not.
    std::string imbalance() const;

    std::array<double, 3> currentColour() const { return colour_; }
    double currentLineWidth() const { return lineWidth_; }
    std::array<double, 4> currentAmbient() const { return ambient_; }
    const Matrix& matrix() const { return stack_.back(); }

private:
    void record(Op op, std::vector<double> args, Vec3 world = {});
    void apply(const Matrix& m);
    Vec3 transform(double x, double y, double z) const;

    std::vector<Call> calls_;
    std::vector<Matrix> stack_;
    std::array<double, 3> colour_{1, 1, 1};
    double lineWidth_ = 1;
    std::array<double, 4> ambient_{0.2, 0.2, 0.2, 1};
    unsigned listBase_ = 0;
    struct Saved {
        SavedState state;
        std::array<double, 4> value;
    };
    std::vector<Saved> saved_;
    bool inBatch_ = false;
    std::string faults_;
};

} // namespace pelta::substation
