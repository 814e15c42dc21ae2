#include "substation/view/recordingsink.h"

#include <cmath>
#include <numbers>

namespace pelta::substation {

namespace {

RecordingSink::Matrix identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

} // namespace

RecordingSink::RecordingSink() : stack_{identity()} {}

void RecordingSink::record(Op op, std::vector<double> args, Vec3 world) {
    calls_.push_back({op, std::move(args), world, {}});
}

Vec3 RecordingSink::transform(double x, double y, double z) const {
    const Matrix& m = stack_.back();
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

void RecordingSink::apply(const Matrix& b) {
    const Matrix a = stack_.back();
    Matrix r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = sum;
        }
    stack_.back() = r;
}

void RecordingSink::pushMatrix() {
    record(Op::PushMatrix, {});
    stack_.push_back(stack_.back());
}

void RecordingSink::popMatrix() {
    record(Op::PopMatrix, {});
    if (stack_.size() == 1)
        faults_ += "matrix popped below its depth on entry; ";
    else
        stack_.pop_back();
}

void RecordingSink::multMatrix(const double m[16]) {
    record(Op::MultMatrix, std::vector<double>(m, m + 16));
    Matrix b;
    for (int i = 0; i < 16; ++i)
        b[i] = m[i];
    apply(b);
}

void RecordingSink::translate(double x, double y, double z) {
    record(Op::Translate, {x, y, z});
    apply({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

void RecordingSink::rotate(double degrees, double x, double y, double z) {
    record(Op::Rotate, {degrees, x, y, z});
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0)
        return;
    x /= length;
    y /= length;
    z /= length;
    const double a = degrees * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    apply({t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0, t * x * y - s * z, t * y * y + c,
           t * y * z + s * x, 0, t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0, 0, 0, 0, 1});
}

void RecordingSink::scale(double x, double y, double z) {
    record(Op::Scale, {x, y, z});
    apply({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}

void RecordingSink::saveState(SavedState state) {
    record(Op::Save, {static_cast<double>(state)});
    std::array<double, 4> value{};
    switch (state) {
    case SavedState::Colour:
        value = {colour_[0], colour_[1], colour_[2], 0};
        break;
    case SavedState::LineWidth:
        value = {lineWidth_, 0, 0, 0};
        break;
    case SavedState::Ambient:
        value = ambient_;
        break;
    case SavedState::ListBase:
        value = {static_cast<double>(listBase_), 0, 0, 0};
        break;
    }
    saved_.push_back({state, value});
}

void RecordingSink::restoreState(SavedState state) {
    record(Op::Restore, {static_cast<double>(state)});
    if (saved_.empty() || saved_.back().state != state) {
        faults_ += "a state restored that was not the last saved; ";
        return;
    }
    const auto value = saved_.back().value;
    saved_.pop_back();
    switch (state) {
    case SavedState::Colour:
        colour_ = {value[0], value[1], value[2]};
        break;
    case SavedState::LineWidth:
        lineWidth_ = value[0];
        break;
    case SavedState::Ambient:
        ambient_ = value;
        break;
    case SavedState::ListBase:
        listBase_ = static_cast<unsigned>(value[0]);
        break;
    }
}

void RecordingSink::colour(Rgb c) {
    record(Op::Colour, {double(c.r), double(c.g), double(c.b)});
    colour_ = {c.r / 255.0, c.g / 255.0, c.b / 255.0};
}

void RecordingSink::colour(double r, double g, double b) {
    record(Op::Colour, {r * 255, g * 255, b * 255});
    colour_ = {r, g, b};
}

void RecordingSink::normal(double x, double y, double z) {
    record(Op::Normal, {x, y, z});
}

void RecordingSink::lineWidth(double width) {
    record(Op::LineWidth, {width});
    lineWidth_ = width;
}

void RecordingSink::ambientLight(double r, double g, double b, double a) {
    record(Op::Ambient, {r, g, b, a});
    ambient_ = {r, g, b, a};
}

void RecordingSink::begin(Primitive kind) {
    if (inBatch_)
        faults_ += "begin inside a batch; ";
    inBatch_ = true;
    record(Op::Begin, {static_cast<double>(kind)});
}

void RecordingSink::vertex(double x, double y, double z) {
    if (!inBatch_)
        faults_ += "vertex outside a batch; ";
    record(Op::Vertex, {x, y, z}, transform(x, y, z));
}

void RecordingSink::end() {
    if (!inBatch_)
        faults_ += "end without begin; ";
    inBatch_ = false;
    record(Op::End, {});
}

void RecordingSink::cylinder(double base, double top, double height, int slices, int stacks) {
    record(Op::Cylinder, {base, top, height, double(slices), double(stacks)}, transform(0, 0, 0));
}

void RecordingSink::disk(double inner, double outer, int slices, int loops) {
    record(Op::Disk, {inner, outer, double(slices), double(loops)}, transform(0, 0, 0));
}

void RecordingSink::listBase(unsigned base) {
    record(Op::ListBase, {double(base)});
    listBase_ = base;
}

void RecordingSink::callLists(std::string_view bytes) {
    record(Op::CallLists, {double(listBase_)}, transform(0, 0, 0));
    calls_.back().bytes = std::string(bytes);
}

int RecordingSink::drawingCalls() const {
    int n = 0;
    for (const Call& c : calls_)
        if (c.op == Op::Vertex || c.op == Op::Cylinder || c.op == Op::Disk || c.op == Op::CallLists)
            ++n;
    return n;
}

std::vector<Vec3> RecordingSink::vertices() const {
    std::vector<Vec3> out;
    for (const Call& c : calls_)
        if (c.op == Op::Vertex)
            out.push_back(c.world);
    return out;
}

std::vector<std::vector<Vec3>> RecordingSink::batches(Primitive kind) const {
    std::vector<std::vector<Vec3>> out;
    bool inside = false;
    for (const Call& c : calls_) {
        if (c.op == Op::Begin) {
            inside = static_cast<Primitive>(c.args[0]) == kind;
            if (inside)
                out.emplace_back();
        } else if (c.op == Op::End) {
            inside = false;
        } else if (c.op == Op::Vertex && inside) {
            out.back().push_back(c.world);
        }
    }
    return out;
}

std::string RecordingSink::imbalance() const {
    std::string out = faults_;
    if (stack_.size() != 1)
        out += "matrix stack " + std::to_string(stack_.size() - 1) + " deeper than on entry; ";
    if (!saved_.empty())
        out += std::to_string(saved_.size()) + " saved state(s) not restored; ";
    if (inBatch_)
        out += "a batch left open; ";
    if (stack_.back() != identity())
        out += "matrix changed; ";
    if (colour_ != std::array<double, 3>{1, 1, 1})
        out += "colour changed; ";
    if (lineWidth_ != 1)
        out += "line width changed; ";
    if (ambient_ != std::array<double, 4>{0.2, 0.2, 0.2, 1})
        out += "ambient light changed; ";
    return out;
}

} // namespace pelta::substation
