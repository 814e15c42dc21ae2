/*
 * Builds an ElementExportRecord in one chained expression, so that a test shows just the fields it
 * cares about. Each setter writes at the record's own offsets, as an int, a byte or text, and
 * returns the same builder. At the end the chain converts to a record, which is a copy, so the
 * builder and the result don't share data.
 */
#pragma once
// Records of the element tests, built field by field.

#include "substation/elements/exportrecord.h"

#include <string_view>

namespace pelta::substation::testing {

// Records start with their group's flow on.
class Rec {
public:
    Rec() { r.writeInt(ElementExportRecord::GroupOn, 1); }
    Rec& at(int x0, int y0) {
        r.writeInt(ElementExportRecord::X0, x0);
        r.writeInt(ElementExportRecord::Y0, y0);
        return *this;
    }
    Rec& radius(int v) { return put(ElementExportRecord::Radius, v); }
    Rec& angle(int v) { return put(ElementExportRecord::Angle, v); }
    Rec& height(int v) { return put(ElementExportRecord::Height, v); }
    Rec& kol(int v) { return put(ElementExportRecord::Kol, v); }
    Rec& radius1(int v) { return put(ElementExportRecord::Radius1, v); }
    // The box corner is two ints in a row at the start of the owned data, left and then top.
    Rec& box(int left, int top) {
        put(ElementExportRecord::OwnedData, left);
        return put(ElementExportRecord::OwnedData + 4, top);
    }
    // Writes four ints at steps of 4 bytes, in the order that boundsOf() counts them.
    Rec& bounds(int left, int top, int width, int height) {
        put(ElementExportRecord::Bounds, left);
        put(ElementExportRecord::Bounds + 4, top);
        put(ElementExportRecord::Bounds + 8, width);
        return put(ElementExportRecord::Bounds + 12, height);
    }
    Rec& group(int g, int on = 1) {
        put(ElementExportRecord::Group, g);
        return put(ElementExportRecord::GroupOn, on);
    }
    Rec& animate(int v) { return putByte(ElementExportRecord::Animate, v); }
    Rec& pribor(int v) { return putByte(ElementExportRecord::Pribor, v); }
    Rec& right(int v) { return putByte(ElementExportRecord::Right, v); }
    Rec& opening(int v) { return putByte(ElementExportRecord::Opening, v); }
    Rec& text(std::string_view utf8) {
        r.writeText(ElementExportRecord::Text, ElementExportRecord::kTextSize, utf8);
        return *this;
    }
    Rec& user(int number, std::string_view utf8) {
        put(ElementExportRecord::UserNumber, number);
        r.writeText(ElementExportRecord::UserString, ElementExportRecord::kUserStringSize, utf8);
        return *this;
    }
    // Left implicit so that a chain can directly initialise a record variable or a record member.
    operator ElementExportRecord() const { return r; }
    ElementExportRecord record() const { return r; }

private:
    Rec& put(std::size_t offset, int v) {
        r.writeInt(offset, v);
        return *this;
    }
    // Keeps the low 8 bits only: 256 would be stored as 0.
    Rec& putByte(std::size_t offset, int v) {
        r.writeByte(offset, static_cast<std::uint8_t>(v));
        return *this;
    }
    ElementExportRecord r;
};

// Index 0 is left, 1 top, 2 width and 3 height; the index is not checked.
inline int boundsOf(const ElementExportRecord& r, int i) {
    return r.readInt(ElementExportRecord::Bounds + 4 * i);
}

} // namespace pelta::substation::testing
