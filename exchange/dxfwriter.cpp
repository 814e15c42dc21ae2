/*
 * Turns drawing records into the group pairs of an R12 DXF file. The record writers pass their
 * values to dxfWriteGroup, which formats one code line and one value line and appends both to a
 * DxfOutput; that buffer goes to its file in large pieces or, without a file, keeps the whole
 * text. A write error does not stop the writers: it is remembered in the output, so the caller
 * learns of it from flush() or failed() at the end. The header and tables writers open and close
 * their own sections, while the entity writers expect the caller to have opened a section around
 * them. Two further functions convert between colour indexes and RGB values.
 */
#include "exchange/dxfwriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/text/codepage.h"
#include "platform/text/numtext.h"

namespace pelta::exchange {

namespace {

// The buffer may pass this size by the length of the last append, since the size is checked after
// the bytes are added.
constexpr std::size_t kFlushSize = 1 << 16;

// The parts must lie in 0..255: nothing is masked, so a larger one would spill into its neighbour.
// Yellow, rgb(255, 255, 0), gives 0x0000FFFF.
std::uint32_t rgb(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16);
}

} // namespace

// Without a file the buffer just grows, because text() has to return everything. A failed flush
// shows in failed_, not here.
void DxfOutput::append(std::string_view bytes) {
    buffer_.append(bytes);
    if (file_ && buffer_.size() >= kFlushSize)
        flush();
}

// For memory output this does nothing and returns true. The destructor calls it too, but its
// result is lost there, so a caller who needs to know calls it first, while the file is still
// open.
bool DxfOutput::flush() {
    if (file_ && !buffer_.empty()) {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
            failed_ = true;
        // Emptied after a failed write as well, so later output does not repeat bytes that may
        // already be partly in the file. The failure itself stays set for good.
        buffer_.clear();
    }
    return !failed_;
}

namespace {

// "%3d\n" of a group code.
void appendCode(DxfOutput& out, int code) {
    // The fixed array below has room for three digits and no sign; other codes take the slower
    // printf way.
    if (code < 0 || code > 999) {
        out.append(text::formatC("%3d\n", code));
        return;
    }
    // Filled from the right over blanks: code 8 gives "  8" and code 62 gives " 62". The test i ==
    // 2 makes code 0 still write its one digit.
    char line[4] = {' ', ' ', ' ', '\n'};
    for (int i = 2; i >= 0 && (code > 0 || i == 2); --i, code /= 10)
        line[i] = static_cast<char>('0' + code % 10);
    out.append(std::string_view(line, sizeof line));
}

} // namespace

// A value has to stay on one line, since a line break inside it would make a reader take the rest
// as the next group code and lose the pairing from there on.
void dxfWriteGroup(DxfOutput& out, int code, std::string_view value) {
    appendCode(out, code);
    // Plain ASCII goes out as it is; anything else through code page 1251.
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\n' && c != '\r';
    });
    if (plain) {
        out.append(value);
    } else {
        // Line breaks are replaced after the conversion, on single bytes. This branch also takes
        // pure ASCII texts that hold a line break.
        std::string encoded = text::fromUtf8(text::CodePage::Cp1251, value);
        for (char& c : encoded)
            if (c == '\n' || c == '\r')
                c = ' ';
        out.append(encoded);
    }
    out.append("\n");
}

void dxfWriteGroup(DxfOutput& out, int code, double value) {
    // std::to_chars writes the digits of printf's "%f" and "%d" in any locale.
    char digits[64];
    // The buffer is enough for fixed notation below 1e40: a sign, 40 digits, the point and six
    // decimals make 48 characters. Infinite, NaN and larger values are marked as too large on
    // purpose, to reach the printf branch.
    std::to_chars_result written{};
    if (code >= 0 && code <= 59)
        written = std::isfinite(value) && std::fabs(value) < 1e40
                      ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6)
                      : std::to_chars_result{digits, std::errc::value_too_large};
    else
        written = std::to_chars(digits, digits + sizeof digits, static_cast<int>(value));
    // Reached from codes 0 to 59 only, as an int fits in the buffer in any case; that is why "%f"
    // is the right form here.
    if (written.ec != std::errc()) {
        out.append(text::formatC("%3d\n%f\n", code, value));
        return;
    }
    appendCode(out, code);
    out.append(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
    out.append("\n");
}

void dxfWriteLine(DxfOutput& out, double x1, double y1, double x2, double y2, std::string_view layer) {
    dxfWriteGroup(out, 0, "LINE");
    dxfWriteGroup(out, 8, layer);
    dxfWriteGroup(out, 10, x1);
    dxfWriteGroup(out, 20, y1);
    dxfWriteGroup(out, 11, x2);
    dxfWriteGroup(out, 21, y2);
}

void dxfWriteCircle(DxfOutput& out, double x, double y, double radius, std::string_view layer) {
    dxfWriteGroup(out, 0, "CIRCLE");
    dxfWriteGroup(out, 8, layer);
    dxfWriteGroup(out, 10, x);
    dxfWriteGroup(out, 20, y);
    dxfWriteGroup(out, 40, radius);
}

// Starts a record of several parts: the caller goes on with dxfWriteVertex for each point and
// closes with dxfWriteSeqEnd. The flag 66 tells a reader that vertices follow, so without the
// closing SEQEND it would take later entities as part of the polyline.
void dxfWritePolylineBegin(DxfOutput& out, int flags, double startWidth, double endWidth,
                           std::string_view layer) {
    dxfWriteGroup(out, 0, "POLYLINE");
    dxfWriteGroup(out, 8, layer);
    dxfWriteGroup(out, 70, flags);
    dxfWriteGroup(out, 66, 1);
    // R12 readers expect the polyline's own (dummy) point.
    dxfWriteGroup(out, 10, 0.0);
    dxfWriteGroup(out, 20, 0.0);
    dxfWriteGroup(out, 40, startWidth);
    dxfWriteGroup(out, 41, endWidth);
}

void dxfWriteVertex(DxfOutput& out, double x, double y, double startWidth, double endWidth, double bulge,
                    std::string_view layer) {
    dxfWriteGroup(out, 0, "VERTEX");
    dxfWriteGroup(out, 8, layer);
    dxfWriteGroup(out, 10, x);
    dxfWriteGroup(out, 20, y);
    // Zero widths and a zero bulge are left out, which leaves the reader to its defaults for that
    // vertex.
    if (startWidth != 0.0)
        dxfWriteGroup(out, 40, startWidth);
    if (endWidth != 0.0)
        dxfWriteGroup(out, 41, endWidth);
    if (bulge != 0.0)
        dxfWriteGroup(out, 42, bulge);
}

void dxfWriteSeqEnd(DxfOutput& out, std::string_view layer) {
    dxfWriteGroup(out, 0, "SEQEND");
    dxfWriteGroup(out, 8, layer);
}

void dxfWriteText(DxfOutput& out, double x, double y, std::string_view text, double angle, double height,
                  int justification) {
    dxfWriteTextPlain(out, x, y, text, angle, height, justification, "BLACK");
}

void dxfWriteTextPlain(DxfOutput& out, double x, double y, std::string_view text, double angle, double height,
                       int justification, std::string_view layer) {
    dxfWriteGroup(out, 0, "TEXT");
    dxfWriteGroup(out, 8, layer);
    dxfWriteGroup(out, 7, "SYMRYB");
    dxfWriteGroup(out, 10, x);
    dxfWriteGroup(out, 20, y);
    dxfWriteGroup(out, 40, height);
    dxfWriteGroup(out, 1, text);
    if (angle != 0.0)
        dxfWriteGroup(out, 50, angle);
    // A reader places justified text by the second point, not by 10 and 20, so the same position
    // is given again.
    if (justification != 0) {
        dxfWriteGroup(out, 72, justification);
        dxfWriteGroup(out, 11, x);
        dxfWriteGroup(out, 21, y);
    }
}

// Entities refer to line type, layer and style by name, so this section goes before them. Only the
// layers passed in are listed: a caller of dxfWriteText includes "BLACK" in them if that layer is
// to have an entry.
void dxfWriteTables(DxfOutput& out, const std::vector<DxfLayerEntry>& layers) {
    dxfWriteGroup(out, 0, "SECTION");
    dxfWriteGroup(out, 2, "TABLES");
    dxfWriteGroup(out, 0, "TABLE");
    dxfWriteGroup(out, 2, "LTYPE");
    dxfWriteGroup(out, 70, 1);
    dxfWriteGroup(out, 0, "LTYPE");
    dxfWriteGroup(out, 2, "CONTINUOUS");
    dxfWriteGroup(out, 70, 64);
    dxfWriteGroup(out, 3, "Solid line");
    dxfWriteGroup(out, 72, 65);
    dxfWriteGroup(out, 73, 0);
    dxfWriteGroup(out, 40, 0.0);
    dxfWriteGroup(out, 0, "ENDTAB");
    dxfWriteGroup(out, 0, "TABLE");
    dxfWriteGroup(out, 2, "LAYER");
    dxfWriteGroup(out, 70, static_cast<int>(layers.size()));
    for (const DxfLayerEntry& layer : layers) {
        dxfWriteGroup(out, 0, "LAYER");
        dxfWriteGroup(out, 2, layer.name);
        dxfWriteGroup(out, 70, 64);
        dxfWriteGroup(out, 62, layer.colour);
        dxfWriteGroup(out, 6, "CONTINUOUS");
    }
    dxfWriteGroup(out, 0, "ENDTAB");
    dxfWriteGroup(out, 0, "TABLE");
    dxfWriteGroup(out, 2, "STYLE");
    dxfWriteGroup(out, 70, 1);
    dxfWriteGroup(out, 0, "STYLE");
    dxfWriteGroup(out, 2, "SYMRYB");
    dxfWriteGroup(out, 70, 2);
    dxfWriteGroup(out, 40, 0.0);
    dxfWriteGroup(out, 41, 1.0);
    dxfWriteGroup(out, 50, 0.0);
    dxfWriteGroup(out, 71, 0);
    dxfWriteGroup(out, 42, 0.0);
    dxfWriteGroup(out, 3, "SYMRYB");
    dxfWriteGroup(out, 4, "");
    dxfWriteGroup(out, 0, "ENDTAB");
    dxfWriteGroup(out, 0, "ENDSEC");
}

void dxfWriteHeader(DxfOutput& out, double minX, double minY, double maxX, double maxY) {
    dxfWriteGroup(out, 0, "SECTION");
    dxfWriteGroup(out, 2, "HEADER");
    dxfWriteGroup(out, 9, "$ACADVER");
    dxfWriteGroup(out, 1, "AC1009");
    dxfWriteGroup(out, 9, "$DWGCODEPAGE");
    dxfWriteGroup(out, 3, "ANSI_1251");
    dxfWriteGroup(out, 9, "$LIMMIN");
    dxfWriteGroup(out, 10, minX);
    dxfWriteGroup(out, 20, minY);
    dxfWriteGroup(out, 9, "$LIMMAX");
    dxfWriteGroup(out, 10, maxX);
    dxfWriteGroup(out, 20, maxY);
    dxfWriteGroup(out, 0, "ENDSEC");
}

// Indexes 1 to 9 are fixed colours, 250 to 254 come from the grey table, and 10 to 249 are
// computed from hue and level.
std::uint32_t dxfAciColor(int index) {
    if (index < 0 || index > 255)
        return 0;
    switch (index) {
    case 0:
    case 7:
    case 255:
        return 0;
    case 1:
        return rgb(255, 0, 0);
    case 2:
        return rgb(255, 255, 0);
    case 3:
        return rgb(0, 255, 0);
    case 4:
        return rgb(0, 255, 255);
    case 5:
        return rgb(0, 0, 255);
    case 6:
        return rgb(255, 0, 255);
    case 8:
        return rgb(65, 65, 65);
    case 9:
        return rgb(128, 128, 128);
    default:
        break;
    }
    if (index >= 250) {
        static constexpr int greys[] = {51, 80, 105, 130, 190, 255};
        const int g = greys[index - 250];
        return rgb(g, g, g);
    }
    // 24 hues of 15 degrees from red, each at five brightness levels, full and pale.
    const int hue = (index - 10) / 10;
    // The last digit of the index picks the level in pairs, its odd values being pale. Index 31
    // has hue 2 and step 1: v is 255, h is 0.5, so sector 0 with up 127 gives (255, 127, 0), and
    // the pale step makes it (255, 212, 170).
    const int step = (index - 10) % 10;
    static constexpr int levels[] = {255, 189, 129, 104, 79};
    const int v = levels[step / 2];
    const bool pale = step % 2 == 1;
    const double h = hue * 15.0 / 60.0;
    // Each sector covers 60 degrees, or four hues. Within it one part stays at v, one is zero, and
    // one rises or falls with the fraction; hue 23 gives 5.75, so the sector stays within 0..5.
    const int sector = static_cast<int>(h);
    const double rising = h - sector;
    const int up = static_cast<int>(v * rising);
    const int down = static_cast<int>(v * (1.0 - rising));
    int c[3] = {0, 0, 0};
    switch (sector) {
    case 0:
        c[0] = v, c[1] = up;
        break;
    case 1:
        c[0] = down, c[1] = v;
        break;
    case 2:
        c[1] = v, c[2] = up;
        break;
    case 3:
        c[1] = down, c[2] = v;
        break;
    case 4:
        c[0] = up, c[2] = v;
        break;
    default:
        c[0] = v, c[2] = down;
        break;
    }
    // Moves each part two thirds of the way to v, so the strongest part keeps its value and the
    // brightness level holds.
    if (pale)
        for (int& component : c)
            component = static_cast<int>(std::lround(component + 2.0 * (v - component) / 3.0));
    return rgb(c[0], c[1], c[2]);
}

// Tries all indexes by brute force. Black gives 7, the first index whose colour is 0; white,
// 0x00FFFFFF, gives 51, whose (255, 255, 170) is the closest at a distance of 85 squared.
int nearestAciColor(std::uint32_t colour) {
    const auto part = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    int best = 1;
    long bestDistance = -1;
    for (int index = 1; index <= 255; ++index) {
        const std::uint32_t aci = dxfAciColor(index);
        long distance = 0;
        for (const int shift : {0, 8, 16}) {
            const long d = part(aci, shift) - part(colour, shift);
            distance += d * d;
        }
        // The strict comparison keeps the earlier index: pure red stays 1 although index 10 has
        // the same colour.
        if (bestDistance < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace pelta::exchange
