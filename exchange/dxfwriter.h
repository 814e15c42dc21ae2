#pragma once
// ASCII DXF output: groups of two lines, the code as "%3d" and the value as
// "%s" (codes 0 to 9; line feeds and carriage returns become blanks, UTF-8
// goes out in code page 1251), "%f" (codes 10 to 59) or "%d" (60 and above),
// always in the C locale. The entity and table writers below write the groups
// of one record each.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::exchange {

// A DXF text being written: buffered, to a file or into memory.
class DxfOutput {
public:
    // Into memory (text()).
    DxfOutput() = default;
    // Into an open file; the caller closes it after flush().
    explicit DxfOutput(std::FILE* file) : file_(file) {}
    ~DxfOutput() { flush(); }
    DxfOutput(const DxfOutput&) = delete;
    DxfOutput& operator=(const DxfOutput&) = delete;

    void append(std::string_view bytes);
    // Writes what is buffered to the file; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }
    // Everything written so far (memory output only).
    const std::string& text() const { return buffer_; }

private:
    std::FILE* file_ = nullptr;
    std::string buffer_;
    bool failed_ = false;
};

// One group; the code decides the value's form. A number given for a text
// code is written as text of "%f".
void dxfWriteGroup(DxfOutput& out, int code, std::string_view text);
void dxfWriteGroup(DxfOutput& out, int code, double value);
inline void dxfWriteGroup(DxfOutput& out, int code, int value) {
    dxfWriteGroup(out, code, static_cast<double>(value));
}
inline void dxfWriteGroup(DxfOutput& out, int code, const char* text) {
    dxfWriteGroup(out, code, std::string_view(text));
}

void dxfWriteLine(DxfOutput& out, double x1, double y1, double x2, double y2, std::string_view layer);
void dxfWriteCircle(DxfOutput& out, double x, double y, double radius, std::string_view layer);
void dxfWritePolylineBegin(DxfOutput& out, int flags, double startWidth, double endWidth,
                           std::string_view layer);
void dxfWriteVertex(DxfOutput& out, double x, double y, double startWidth, double endWidth, double bulge,
                    std::string_view layer);
void dxfWriteSeqEnd(DxfOutput& out, std::string_view layer);
// A TEXT on layer "BLACK" in style "SYMRYB"; angle (50) only when not 0;
// justification (72 and the second point 11, 21) only when not 0.
void dxfWriteText(DxfOutput& out, double x, double y, std::string_view text, double angle, double height,
                  int justification);
void dxfWriteTextPlain(DxfOutput& out, double x, double y, std::string_view text, double angle, double height,
                       int justification, std::string_view layer);

struct DxfLayerEntry {
    std::string name;
    int colour = 7;
};
// The one TABLES section: a LAYER table with every layer given and a STYLE
// table with the style "SYMRYB".
void dxfWriteTables(DxfOutput& out, const std::vector<DxfLayerEntry>& layers);
// The HEADER section: the drawing version (R12), the code page (ANSI_1251)
// and the limits, in drawing units.
void dxfWriteHeader(DxfOutput& out, double minX, double minY, double maxX, double maxY);

// The colour of an AutoCAD Color Index as 0x00BBGGRR (red in the low byte);
// 0 for an index outside 0..255 and for white (7 and 255).
std::uint32_t dxfAciColor(int index);
// The colour index 1..255 whose dxfAciColor is nearest to `colour`
// (0x00BBGGRR) by the sum of the squared differences of red, green and blue;
// the lowest index on a tie.
int nearestAciColor(std::uint32_t colour);

} // namespace pelta::exchange
