/*
 * Turns a scheme document into bytes and back in two forms: fixed-offset little-endian binary, and
 * tag text with CRLF lines, chosen by the last three characters of the path. Elements cross in
 * both directions as ElementExportRecord, while the screen and font blocks are taken from the
 * document's view and put back there. Each block layout is spelled out once in a writer and once
 * in a reader, and the two must change together. The form readers fill the given document directly
 * and keep what was read before an error; openSchemeFile reads into a scratch document first, so a
 * damaged file leaves the open scheme as it was.
 */
#include "substation/scheme/schemefile.h"

#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "substation/scheme/tagreader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pelta::substation {

namespace {

using Record = ElementExportRecord;

// The section counts and records of the binary form start right behind the two blocks, so this is
// also the first offset the reader uses after them.
constexpr std::size_t kHeadSize = SchemeScreenBlock::kSize + SchemeFontBlock::kSize;

// Indexed by kind - 1, in the same order as the document's element lists: kind 1 is TUBE, kind 13
// LABEL. Reordering it would mislabel the written sections.
constexpr std::string_view kSectionTags[kKindCount] = {
    "TUBE",       "BATTERY",     "TURN",  "TRINITY",   "VENTIL", "NASOS", "DROSSEL",
    "AIRBATTERY", "VODOBATTERY", "SOPLO", "CONNECTOR", "KRAN",   "LABEL", ""};

// Little-endian fields appended to a byte string.
class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out) {}
    // Shifts put the lowest byte first whatever the byte order of the machine: 0x01020304 is
    // written as 04 03 02 01.
    void u32(std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out_.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // Stores the bit pattern itself, low half first, so a double comes back bit for bit; 1.0 ends
    // in the bytes F0 3F.
    void real(double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        u32(static_cast<std::uint32_t>(bits));
        u32(static_cast<std::uint32_t>(bits >> 32));
    }
    void byte(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void rgb(const Rgb& c) {
        byte(c.r);
        byte(c.g);
        byte(c.b);
    }
    void zeros(std::size_t n) { out_.append(n, '\0'); }
    template <std::size_t N> void bytes(const std::array<std::uint8_t, N>& a) {
        out_.append(reinterpret_cast<const char*>(a.data()), N);
    }

private:
    // Borrowed, not owned: the string must outlive the writer, and callers may append to it
    // directly between calls, as writeSchemeBinary does with whole records.
    std::string& out_;
};

// Little-endian fields read from a block whose size has been checked.
class ByteReader {
public:
    explicit ByteReader(std::string_view in) : in_(in) {}
    // Offsets are not checked here; the caller must have made sure that at + 4 lies within the
    // block. The cast to unsigned char keeps bytes above 0x7F from being sign-extended into the
    // higher bits.
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | static_cast<unsigned char>(in_[at + static_cast<std::size_t>(k)]);
        return v;
    }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    double real(std::size_t at) const {
        return std::bit_cast<double>(std::uint64_t(u32(at)) | (std::uint64_t(u32(at + 4)) << 32));
    }
    std::uint8_t byte(std::size_t at) const { return static_cast<std::uint8_t>(in_[at]); }
    Rgb rgb(std::size_t at) const { return {byte(at), byte(at + 1), byte(at + 2)}; }

private:
    std::string_view in_;
};

// The order of the calls is the layout: readScreenBlock finds the same fields by absolute offset,
// so a field added or moved here shifts every offset after it.
void writeScreenBlock(ByteWriter& w, const SchemeScreenBlock& s) {
    w.i32(s.width);
    w.i32(s.height);
    w.i32(s.worldWidth2);
    w.i32(s.worldHeight2);
    w.i32(s.currentStep);
    // Five integers end at offset 20; these four bytes bring the first double to offset 24.
    w.zeros(4);
    w.real(s.wrLeft);
    w.real(s.wrTop);
    w.real(s.wrWidth);
    w.real(s.wrHeight);
    w.i32(s.originalStep);
    for (const Rgb* c : {&s.fore, &s.back, &s.back2, &s.anim, &s.cold, &s.hot})
        w.rgb(*c);
    // Six colours of three bytes run from 60 to 78; two more bytes round the block up to 80.
    w.zeros(2);
}

// Needs the whole block. The padding at 20 to 23 and 78 to 79 is skipped without a look at its
// contents.
SchemeScreenBlock readScreenBlock(std::string_view bytes) {
    const ByteReader r(bytes);
    SchemeScreenBlock s;
    s.width = r.i32(0);
    s.height = r.i32(4);
    s.worldWidth2 = r.i32(8);
    s.worldHeight2 = r.i32(12);
    s.currentStep = r.i32(16);
    s.wrLeft = r.real(24);
    s.wrTop = r.real(32);
    s.wrWidth = r.real(40);
    s.wrHeight = r.real(48);
    s.originalStep = r.i32(56);
    Rgb* colours[] = {&s.fore, &s.back, &s.back2, &s.anim, &s.cold, &s.hot};
    // The pointer array must list the colours in the order writeScreenBlock writes them. The
    // fifth, cold, has k = 4 and starts at 60 + 12 = 72.
    for (std::size_t k = 0; k < 6; ++k)
        *colours[k] = r.rgb(60 + 3 * k);
    return s;
}

// Five integers take bytes 0 to 19, eight single bytes 20 to 27 and the face name starts at 28.
// readFontBlock repeats these offsets as plain numbers.
void writeFontBlock(ByteWriter& w, const SchemeFontBlock& f) {
    for (std::int32_t v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight})
        w.i32(v);
    for (std::uint8_t v : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                           f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
        w.byte(v);
    w.bytes(f.lfFaceName);
    // The 32-byte face name ends at 60, so four bytes of padding put scaleX at 64. After the
    // colour at 88 to 90, five more fill the block to 96.
    w.zeros(4);
    w.real(f.scaleX);
    w.real(f.scaleY);
    w.real(f.scaleZ);
    w.rgb(f.color);
    w.zeros(5);
}

SchemeFontBlock readFontBlock(std::string_view bytes) {
    const ByteReader r(bytes);
    SchemeFontBlock f;
    std::int32_t* ints[] = {&f.lfHeight, &f.lfWidth, &f.lfEscapement, &f.lfOrientation, &f.lfWeight};
    for (std::size_t k = 0; k < 5; ++k)
        *ints[k] = r.i32(4 * k);
    std::uint8_t* small[] = {&f.lfItalic,       &f.lfUnderline,     &f.lfStrikeOut, &f.lfCharSet,
                             &f.lfOutPrecision, &f.lfClipPrecision, &f.lfQuality,   &f.lfPitchAndFamily};
    for (std::size_t k = 0; k < 8; ++k)
        *small[k] = r.byte(20 + k);
    // The whole field is copied, including anything behind the terminating zero, so the binary
    // form returns the name field unchanged. The tag text keeps only the part before the zero.
    for (std::size_t k = 0; k < SchemeFontBlock::kFaceSize; ++k)
        f.lfFaceName[k] = r.byte(28 + k);
    f.scaleX = r.real(64);
    f.scaleY = r.real(72);
    f.scaleZ = r.real(80);
    f.color = r.rgb(88);
    return f;
}

// The element's record, from a cleared scratch record; texts that 1251
// cannot hold are noted once per element and field.
Record saveElement(int kind, int index, const CTempl& e, std::vector<std::string>* replaced) {
    Record r;
    e.SaveRecord(r);
    // An element whose record its kind refused keeps Type 0; its list names
    // its kind, and the tag-text reader would drop it and all after it.
    r.writeInt(Record::Type, kind);
    if (replaced) {
        const CommonData common = e.GetCommonData();
        // A text survives if converting it to 1251 and back gives the same UTF-8 string; any
        // difference means a character was lost. The element is still saved, and the caller only
        // gets the note.
        const auto lossy = [](const std::string& s) {
            return text::toUtf8(text::CodePage::Cp1251, text::fromUtf8(text::CodePage::Cp1251, s)) != s;
        };
        // The index is counted from 1 in the message, so index 0 of a list is shown as element 1.
        const std::string where =
            common.typeString + " " + std::to_string(index + 1) + " (вид " + std::to_string(kind) + ")";
        if (lossy(common.typeString))
            replaced->push_back(where + ": TypeString");
        if (lossy(common.userString))
            replaced->push_back(where + ": UserString");
    }
    return r;
}

// The largest magnitude of a geometry field the elements take: their
// pictures multiply sizes by small factors and by each other in int. The
// bounds are not checked: the elements work them out from the other fields.
constexpr std::int32_t kGeometryLimit = 30000;

// The first geometry field of a record beyond the limit, or nullptr.
const char* outOfRange(const Record& r) {
    // OwnedData is checked as two separate integers that share one name in the message. Only the
    // binary form can bring values in there, since the tag text has no tag for it.
    const struct {
        std::size_t offset;
        const char* name;
    } fields[] = {{Record::X0, "X0"},
                  {Record::Y0, "Y0"},
                  {Record::Radius, "Radius"},
                  {Record::Angle, "Angle"},
                  {Record::Height, "Height"},
                  {Record::Kol, "Kol"},
                  {Record::Radius1, "Radius1"},
                  {Record::OwnedData, "OwnedData"},
                  {Record::OwnedData + 4, "OwnedData"}};
    for (const auto& f : fields) {
        const std::int32_t v = r.readInt(f.offset);
        // Both limits are themselves allowed: 30000 and -30000 pass, 30001 does not. Two
        // comparisons are used because negating the smallest int, as an absolute value would,
        // overflows.
        if (v > kGeometryLimit || v < -kGeometryLimit)
            return f.name;
    }
    return nullptr;
}

std::string rangeMessage(const char* field, const std::string& where) {
    return where + ": значение поля " + field + " вне пределов ±" + std::to_string(kGeometryLimit);
}

// For messages only: a kind whose section tag is empty still needs a readable name there. The
// files are written with sectionTag, not with this.
std::string kindName(int kind) {
    const std::string_view tag = sectionTag(kind);
    return tag.empty() ? std::string("EXTTERMO") : std::string(tag);
}

// ----- Tag text -----

void writeOpenTag(std::string& out, std::string_view name) {
    out.append("<").append(name).append(">\r\n");
}
void writeCloseTag(std::string& out, std::string_view name) {
    out.append("</").append(name).append(">\r\n");
}
void writeValueTag(std::string& out, std::string_view name, std::string_view value) {
    out.append("<").append(name).append(">").append(value).append("</").append(name).append(">\r\n");
}
void writeIntTag(std::string& out, std::string_view name, long value) {
    writeValueTag(out, name, std::to_string(value));
}
// Ten digits are written, so a double with more significant digits comes back rounded from the tag
// text, while the binary form keeps every bit.
void writeRealTag(std::string& out, std::string_view name, double value) {
    writeValueTag(out, name, text::formatGcvt(value, 10));
}
// The bytes of a zero-ended field up to its zero.
void writeTextTag(std::string& out, std::string_view name, const unsigned char* field, std::size_t size) {
    const auto* begin = reinterpret_cast<const char*>(field);
    // memchr is bounded by the field size, so a field filled to its last byte without a zero is
    // written whole instead of being read past its end.
    const auto* zero = static_cast<const char*>(std::memchr(begin, 0, size));
    writeValueTag(out, name, std::string_view(begin, zero ? static_cast<std::size_t>(zero - begin) : size));
}
void writeColourTags(std::string& out, std::string_view name, const Rgb& c) {
    writeOpenTag(out, name);
    writeIntTag(out, "R", c.r);
    writeIntTag(out, "G", c.g);
    writeIntTag(out, "B", c.b);
    writeCloseTag(out, name);
}

// The nesting and order are a contract with readScreenTags, which asks for the tags one after
// another in this sequence. Unlike the binary block, OriginalStep stands next to CurrentStep here.
void writeScreenTags(std::string& out, const SchemeScreenBlock& s) {
    writeOpenTag(out, "Screen");
    writeIntTag(out, "Width", s.width);
    writeIntTag(out, "Height", s.height);
    writeIntTag(out, "WorldWidth2", s.worldWidth2);
    writeIntTag(out, "WorldHeight2", s.worldHeight2);
    writeOpenTag(out, "Steps");
    writeIntTag(out, "CurrentStep", s.currentStep);
    writeIntTag(out, "OriginalStep", s.originalStep);
    writeCloseTag(out, "Steps");
    writeOpenTag(out, "WorldRect");
    writeRealTag(out, "WR_Left", s.wrLeft);
    writeRealTag(out, "WR_Top", s.wrTop);
    writeRealTag(out, "WR_Width", s.wrWidth);
    writeRealTag(out, "WR_Height", s.wrHeight);
    writeCloseTag(out, "WorldRect");
    writeOpenTag(out, "Colors");
    writeColourTags(out, "Fore", s.fore);
    writeColourTags(out, "Back", s.back);
    writeColourTags(out, "Back2", s.back2);
    writeColourTags(out, "Anim", s.anim);
    writeColourTags(out, "Cold", s.cold);
    writeColourTags(out, "Hot", s.hot);
    writeCloseTag(out, "Colors");
    writeCloseTag(out, "Screen");
}

void writeLogFontTags(std::string& out, const SchemeFontBlock& f) {
    writeOpenTag(out, "LOGFONT");
    writeIntTag(out, "lfHeight", f.lfHeight);
    writeIntTag(out, "lfWidth", f.lfWidth);
    writeIntTag(out, "lfEscapement", f.lfEscapement);
    writeIntTag(out, "lfOrientation", f.lfOrientation);
    writeIntTag(out, "lfWeight", f.lfWeight);
    writeIntTag(out, "lfItalic", f.lfItalic);
    writeIntTag(out, "lfUnderline", f.lfUnderline);
    writeIntTag(out, "lfStrikeOut", f.lfStrikeOut);
    writeIntTag(out, "lfCharSet", f.lfCharSet);
    writeIntTag(out, "lfOutPrecision", f.lfOutPrecision);
    writeIntTag(out, "lfClipPrecision", f.lfClipPrecision);
    writeIntTag(out, "lfQuality", f.lfQuality);
    writeIntTag(out, "lfPitchAndFamily", f.lfPitchAndFamily);
    // The bytes go out as they are stored, with no code page conversion; readLogFontTags puts them
    // back the same way.
    writeTextTag(out, "lfFaceName", f.lfFaceName.data(), f.lfFaceName.size());
    writeCloseTag(out, "LOGFONT");
}

void writeFontTags(std::string& out, const SchemeFontBlock& f) {
    writeOpenTag(out, "Font_data");
    writeColourTags(out, "Color", f.color);
    writeOpenTag(out, "Scale");
    writeRealTag(out, "X", f.scaleX);
    writeRealTag(out, "Y", f.scaleY);
    writeRealTag(out, "Z", f.scaleZ);
    writeCloseTag(out, "Scale");
    writeLogFontTags(out, f);
    writeCloseTag(out, "Font_data");
}

void writeBoundsTags(std::string& out, const Record& r) {
    writeOpenTag(out, "Bounds");
    writeIntTag(out, "left", r.readInt(Record::Bounds));
    writeIntTag(out, "top", r.readInt(Record::Bounds + 4));
    writeIntTag(out, "width", r.readInt(Record::Bounds + 8));
    writeIntTag(out, "height", r.readInt(Record::Bounds + 12));
    writeCloseTag(out, "Bounds");
}

void writeGroupDataTags(std::string& out, const Record& r) {
    writeOpenTag(out, "GroupData");
    writeIntTag(out, "group", r.readInt(Record::Group));
    writeIntTag(out, "groupOn", r.readByte(Record::GroupOn));
    writeCloseTag(out, "GroupData");
}

// Writes from the record, not the element, so both forms save the same state. Record::OwnedData is
// the exception: it gets no tag and travels only in the binary form.
void writeElementTags(std::string& out, const Record& r) {
    writeOpenTag(out, "Object");
    writeOpenTag(out, "CommonData");
    writeIntTag(out, "Type", r.readInt(Record::Type));
    writeTextTag(out, "TypeString", r.bytes.data() + Record::TypeString, Record::kTypeStringSize);
    writeIntTag(out, "UserNumber", r.readInt(Record::UserNumber));
    writeTextTag(out, "UserString", r.bytes.data() + Record::UserString, Record::kUserStringSize);
    writeCloseTag(out, "CommonData");
    writeIntTag(out, "X0", r.readInt(Record::X0));
    writeIntTag(out, "Y0", r.readInt(Record::Y0));
    writeIntTag(out, "Radius", r.readInt(Record::Radius));
    writeIntTag(out, "Angle", r.readInt(Record::Angle));
    writeIntTag(out, "Height", r.readInt(Record::Height));
    writeIntTag(out, "animate", r.readByte(Record::Animate));
    writeIntTag(out, "Pribor", r.readByte(Record::Pribor));
    writeIntTag(out, "Right", r.readByte(Record::Right));
    writeTextTag(out, "Text", r.bytes.data() + Record::Text, Record::kTextSize);
    writeIntTag(out, "Kol", r.readInt(Record::Kol));
    writeIntTag(out, "Opening", r.readByte(Record::Opening));
    writeIntTag(out, "Radius1", r.readInt(Record::Radius1));
    writeBoundsTags(out, r);
    writeGroupDataTags(out, r);
    writeCloseTag(out, "Object");
}

// The chain stops at the first tag that is absent or unreadable. Fields before it have already
// been stored in s by then, so after false the block can be a mix of old and new values.
bool readScreenTags(TagReader& in, SchemeScreenBlock& s) {
    return in.findBlockLine("Screen") && in.readIntTag("Width", s.width) &&
           in.readIntTag("Height", s.height) && in.readIntTag("WorldWidth2", s.worldWidth2) &&
           in.readIntTag("WorldHeight2", s.worldHeight2) && in.findBlockLine("Steps") &&
           in.readIntTag("CurrentStep", s.currentStep) && in.readIntTag("OriginalStep", s.originalStep) &&
           in.findBlockLine("WorldRect") && in.readRealTag("WR_Left", s.wrLeft) &&
           in.readRealTag("WR_Top", s.wrTop) && in.readRealTag("WR_Width", s.wrWidth) &&
           in.readRealTag("WR_Height", s.wrHeight) && in.findBlockLine("Colors") &&
           in.readColourTags("Fore", s.fore) && in.readColourTags("Back", s.back) &&
           in.readColourTags("Back2", s.back2) && in.readColourTags("Anim", s.anim) &&
           in.readColourTags("Cold", s.cold) && in.readColourTags("Hot", s.hot);
}

// The numeric tags and the face name are read in the order writeLogFontTags writes them. As with
// the screen block, a failure leaves the fields read so far changed.
bool readLogFontTags(TagReader& in, SchemeFontBlock& f) {
    if (!(in.findBlockLine("LOGFONT") && in.readIntTag("lfHeight", f.lfHeight) &&
          in.readIntTag("lfWidth", f.lfWidth) && in.readIntTag("lfEscapement", f.lfEscapement) &&
          in.readIntTag("lfOrientation", f.lfOrientation) && in.readIntTag("lfWeight", f.lfWeight) &&
          in.readByteTag("lfItalic", f.lfItalic) && in.readByteTag("lfUnderline", f.lfUnderline) &&
          in.readByteTag("lfStrikeOut", f.lfStrikeOut) && in.readByteTag("lfCharSet", f.lfCharSet) &&
          in.readByteTag("lfOutPrecision", f.lfOutPrecision) &&
          in.readByteTag("lfClipPrecision", f.lfClipPrecision) && in.readByteTag("lfQuality", f.lfQuality) &&
          in.readByteTag("lfPitchAndFamily", f.lfPitchAndFamily)))
        return false;
    std::string face;
    // The limit is one less than the field, which leaves room for the terminating zero.
    if (!in.readTextTag("lfFaceName", face, SchemeFontBlock::kFaceSize - 1))
        return false;
    // Cleared before the copy because f may already hold a longer name, whose tail would otherwise
    // remain behind the new one.
    f.lfFaceName.fill(0);
    std::copy(face.begin(), face.end(), f.lfFaceName.begin());
    return true;
}

bool readFontTags(TagReader& in, SchemeFontBlock& f) {
    return in.findBlockLine("Font_data") && in.readColourTags("Color", f.color) &&
           in.findBlockLine("Scale") && in.readRealTag("X", f.scaleX) && in.readRealTag("Y", f.scaleY) &&
           in.readRealTag("Z", f.scaleZ) && readLogFontTags(in, f);
}

// Reads a text tag into a zero-ended record field, cut to the field.
bool readFieldTag(TagReader& in, std::string_view name, Record& r, std::size_t offset, std::size_t size) {
    std::string value;
    if (!in.readTextTag(name, value, size - 1))
        return false;
    std::fill_n(r.bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, 0);
    std::copy(value.begin(), value.end(), r.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

// The record is written only after the tag was read, so a failed read leaves the old value at the
// offset.
bool readIntField(TagReader& in, std::string_view name, Record& r, std::size_t offset) {
    std::int32_t v = 0;
    if (!in.readIntTag(name, v))
        return false;
    r.writeInt(offset, v);
    return true;
}

// flag chooses readFlagTag instead of readByteTag for the value; Right and groupOn are read that
// way, animate and Pribor as plain bytes.
bool readByteField(TagReader& in, std::string_view name, Record& r, std::size_t offset, bool flag = false) {
    std::uint8_t v = 0;
    if (!(flag ? in.readFlagTag(name, v) : in.readByteTag(name, v)))
        return false;
    r.writeByte(offset, v);
    return true;
}

// Must follow the tag order of writeElementTags. On false the record is half filled, and
// readSchemeTagText throws it away instead of adding an element.
bool readElementTags(TagReader& in, Record& r) {
    return in.findBlockLine("CommonData") && readIntField(in, "Type", r, Record::Type) &&
           readFieldTag(in, "TypeString", r, Record::TypeString, Record::kTypeStringSize) &&
           readIntField(in, "UserNumber", r, Record::UserNumber) &&
           readFieldTag(in, "UserString", r, Record::UserString, Record::kUserStringSize) &&
           readIntField(in, "X0", r, Record::X0) && readIntField(in, "Y0", r, Record::Y0) &&
           readIntField(in, "Radius", r, Record::Radius) && readIntField(in, "Angle", r, Record::Angle) &&
           readIntField(in, "Height", r, Record::Height) &&
           readByteField(in, "animate", r, Record::Animate) &&
           readByteField(in, "Pribor", r, Record::Pribor) &&
           readByteField(in, "Right", r, Record::Right, true) &&
           readFieldTag(in, "Text", r, Record::Text, Record::kTextSize) &&
           readIntField(in, "Kol", r, Record::Kol) && readByteField(in, "Opening", r, Record::Opening) &&
           readIntField(in, "Radius1", r, Record::Radius1);
}

// The four integers are left, top, width and height at steps of 4 bytes; the last two are sizes,
// not the right and bottom edges.
bool readBoundsTags(TagReader& in, Record& r) {
    return in.findBlockLine("Bounds") && readIntField(in, "left", r, Record::Bounds) &&
           readIntField(in, "top", r, Record::Bounds + 4) &&
           readIntField(in, "width", r, Record::Bounds + 8) &&
           readIntField(in, "height", r, Record::Bounds + 12);
}

bool readGroupDataTags(TagReader& in, Record& r) {
    return in.findBlockLine("GroupData") && readIntField(in, "group", r, Record::Group) &&
           readByteField(in, "groupOn", r, Record::GroupOn, true);
}

// Takes the code as an argument so that callers can save errno before clean-up calls such as close
// and unlink change it.
std::string systemError(int error) {
    return std::strerror(error);
}

std::string quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

} // namespace

std::string_view sectionTag(int kind) {
    // A kind outside the table gives an empty view instead of reading past the array; kind 0 would
    // otherwise index -1.
    return kind >= 1 && kind <= kKindCount ? kSectionTags[kind - 1] : std::string_view();
}

// Only the last three characters count, in either case, and no dot is needed: plan.xml and
// plan.XmL are tag text, everything else is binary.
SchemeForm schemeFormOf(std::string_view path) {
    // Without this, size() - 3 would wrap around for a shorter path and substr would throw.
    if (path.size() < 3)
        return SchemeForm::Binary;
    std::string last(path.substr(path.size() - 3));
    for (char& c : last)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return last == "XML" ? SchemeForm::TagText : SchemeForm::Binary;
}

// Writes the two blocks, then for each kind a 32-bit count and that many records of fixed size. An
// empty list still writes its zero count, because the reader knows a section only by its position:
// an empty scheme of fourteen kinds takes 80 + 96 + 14 * 4 = 232 bytes.
std::string writeSchemeBinary(const CConsrtuctorDoc& doc, std::vector<std::string>* replaced) {
    std::string out;
    ByteWriter w(out);
    SchemeDocumentView* view = doc.GetView();
    // A document without a view has no blocks of its own, so default ones are written to keep the
    // offsets of the sections.
    writeScreenBlock(w, view ? view->screenBlock() : SchemeScreenBlock{});
    writeFontBlock(w, view ? view->fontBlock() : SchemeFontBlock{});
    for (int kind = 1; kind <= kKindCount; ++kind) {
        const int count = doc.ElementCount(kind);
        w.u32(static_cast<std::uint32_t>(count));
        for (int n = 0; n < count; ++n) {
            const Record r = saveElement(kind, n, *doc.GetElement(kind, n), replaced);
            out.append(reinterpret_cast<const char*>(r.bytes.data()), Record::kSize);
        }
    }
    return out;
}

// The old contents go before the first check, so after any failure the document holds just the
// records accepted so far. Callers that must keep their scheme use openSchemeFile.
SchemeReadResult readSchemeBinary(std::string_view bytes, CConsrtuctorDoc& doc) {
    doc.DeleteContents();
    if (bytes.size() < kHeadSize)
        return {false, bytes.size() < SchemeScreenBlock::kSize ? "файл кончается внутри блока экрана"
                                                               : "файл кончается внутри блока шрифта"};
    if (SchemeDocumentView* view = doc.GetView()) {
        view->screenBlock() = readScreenBlock(bytes.substr(0, SchemeScreenBlock::kSize));
        view->fontBlock() = readFontBlock(bytes.substr(SchemeScreenBlock::kSize, SchemeFontBlock::kSize));
    }
    std::size_t at = kHeadSize;
    for (int kind = 1; kind <= kKindCount; ++kind) {
        // at never exceeds bytes.size(), because each step forward follows a check like this one;
        // the unsigned subtraction therefore cannot wrap.
        if (bytes.size() - at < 4)
            return {false, "файл кончается перед числом элементов раздела " + kindName(kind)};
        const std::uint32_t count = ByteReader(bytes).u32(at);
        at += 4;
        // The count comes from the file and nothing is reserved from it. A huge count in a short
        // file just runs until the size check reports the first record that is cut off.
        for (std::uint32_t n = 0; n < count; ++n) {
            if (bytes.size() - at < Record::kSize)
                return {false, "файл кончается внутри записи " + std::to_string(n + 1) + " из " +
                                   std::to_string(count) + " раздела " + kindName(kind)};
            Record r;
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), Record::kSize, r.bytes.begin());
            at += Record::kSize;
            // Checked before AddElement, because the elements compute with these sizes in int as
            // soon as they are built and drawn.
            if (const char* field = outOfRange(r))
                return {false, rangeMessage(field, "запись " + std::to_string(n + 1) + " раздела " +
                                                       kindName(kind))};
            // The section decides the kind; the Type stored in the record is not consulted here.
            // The result needs no check because the loop passes only valid kinds.
            doc.AddElement(kind, r);
        }
    }
    // Bytes behind the last section are not read; the scheme is whole without them.
    if (at != bytes.size())
        return {true, "после последнего раздела " + std::to_string(bytes.size() - at) + " байт не прочитано"};
    return {true, {}};
}

// Elements are grouped under a tag per kind, but the reader ignores those sections and goes by the
// Type inside each Object. That is why saveElement puts the kind into the record.
std::string writeSchemeTagText(const CConsrtuctorDoc& doc, std::vector<std::string>* replaced) {
    std::string out;
    SchemeDocumentView* view = doc.GetView();
    writeOpenTag(out, "body");
    writeScreenTags(out, view ? view->screenBlock() : SchemeScreenBlock{});
    writeFontTags(out, view ? view->fontBlock() : SchemeFontBlock{});
    for (int kind = 1; kind <= kKindCount; ++kind) {
        // writeKindSection
        writeOpenTag(out, sectionTag(kind));
        for (int n = 0; n < doc.ElementCount(kind); ++n)
            writeElementTags(out, saveElement(kind, n, *doc.GetElement(kind, n), replaced));
        writeCloseTag(out, sectionTag(kind));
    }
    writeCloseTag(out, "body");
    return out;
}

// Reads the head blocks straight into the view, then adds objects until none is left or one fails.
// Objects before a failing one stay in the document, and the result tells whether the text was
// complete.
SchemeReadResult readSchemeTagText(std::string_view text, CConsrtuctorDoc& doc) {
    SchemeDocumentView* view = doc.GetView();
    // Takes the blocks of a document that has no view, so the head is still parsed and checked
    // although its values are then dropped.
    PlainSchemeView scratch;
    SchemeDocumentView& blocks = view ? *view : scratch;
    if (view)
        view->stopAnimationTimer();
    doc.DeleteContents();
    TagReader in(text);
    if (!in.findBlockLine("body"))
        return {false, "нет строки <body>"};
    if (!readScreenTags(in, blocks.screenBlock()))
        return {false, "блок Screen не полон"};
    if (!readFontTags(in, blocks.fontBlock()))
        return {false, "блок Font_data не полон"};
    SchemeReadResult result{true, {}};
    // ReadObject until one fails.
    int objects = 0;
    // Finding no further Object is the normal end, so a text with a valid head and no objects is a
    // complete, empty scheme.
    while (in.findBlockLine("Object")) {
        ++objects;
        Record r;
        if (!readElementTags(in, r) || !readBoundsTags(in, r) || !readGroupDataTags(in, r)) {
            result = {false, "объект " + std::to_string(objects) + " не полон"};
            // Leaves the loop instead of returning, so that the view is rebuilt below and shows
            // the objects that were read.
            break;
        }
        const int type = r.readInt(Record::Type);
        if (const char* field = outOfRange(r)) {
            result = {false, rangeMessage(field, "объект " + std::to_string(objects))};
            break;
        }
        // Here the kind comes from the file, so unlike in the binary reader the refusal must be
        // checked: a Type of 15, for example, ends the reading with a message.
        if (!doc.AddElement(type, r)) {
            result = {false,
                      "объект " + std::to_string(objects) + " имеет неизвестный тип " + std::to_string(type)};
            break;
        }
    }
    // The scene is rebuilt after the new screen block has been applied, and the timer starts last,
    // when the elements it animates are in place.
    if (view) {
        view->applyScreenBlock();
        view->rebuildScene();
        view->startAnimationTimer();
    }
    return result;
}

// If the file cannot be opened or read, the document is not touched at all; once a form reader has
// been called, its old contents are gone.
SchemeReadResult readSchemeFile(const std::filesystem::path& path, CConsrtuctorDoc& doc) {
    // Binary mode keeps the bytes as they are, which the fixed offsets of the binary form depend
    // on.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {false, "Не удалось открыть файл схемы " + quoted(path) + ": " + systemError(errno)};
    std::ostringstream content;
    content << in.rdbuf();
    // Only the input stream is asked. An empty file sets a failure on the output stream alone, and
    // so goes on to the form reader, which reports what is absent.
    if (in.bad())
        return {false, "Не удалось прочитать файл схемы " + quoted(path) + ": " + systemError(errno)};
    const std::string bytes = std::move(content).str();
    SchemeReadResult result = schemeFormOf(path.string()) == SchemeForm::TagText
                                  ? readSchemeTagText(bytes, doc)
                                  : readSchemeBinary(bytes, doc);
    // Only failures are wrapped in the damaged-file text; the note about unread trailing bytes
    // passes through unchanged.
    if (!result.complete)
        result.message = "Файл схемы " + quoted(path) + " поврежден: " + result.message;
    return result;
}

// The whole content is built in memory, written to a temporary file and renamed over the target. A
// failed write therefore leaves the old scheme file as it was.
SchemeWriteResult writeSchemeFile(const std::filesystem::path& path, const CConsrtuctorDoc& doc) {
    SchemeWriteResult result;
    const std::string bytes = schemeFormOf(path.string()) == SchemeForm::TagText
                                  ? writeSchemeTagText(doc, &result.replaced)
                                  : writeSchemeBinary(doc, &result.replaced);
    // The temporary file lies beside the target because rename works only within one file system.
    // mkstemp replaces the six X in place, so pattern holds the real name afterwards.
    std::string pattern = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    const auto fail = [&](const char* what, int error) {
        result.message =
            std::string("Не удалось ") + what + " файл схемы " + quoted(path) + ": " + systemError(error);
        return result;
    };
    if (fd < 0)
        return fail("записать", errno);
    // A file replaced keeps its permissions; a new one is readable by all.
    struct stat old {};
    ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that interrupts the call before any byte is written is no error; the same range
        // is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno and would make the loop spin forever, so it is treated as an
        // I/O error. A short write is normal: done advances by n and the rest follows.
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(pattern.c_str());
            return fail("записать", error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.c_str());
        return fail("записать", error);
    }
    // The data has been flushed by now, so the name switches in one step from the complete old
    // file to the complete new one.
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(pattern.c_str());
        return fail("заменить", error);
    }
    // The rename itself is durable once the folder is flushed.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // The new file is already in place here, so a folder that cannot be opened does not turn the
    // save into a failure.
    if (const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    result.ok = true;
    return result;
}

// Reads into a scratch document and takes the result over only if it is complete. The scratch view
// ignores the timer and scene calls of the tag-text reader, so the real view sees nothing until
// the scheme is known to be good.
SchemeReadResult openSchemeFile(const std::filesystem::path& path, CConsrtuctorDoc& doc) {
    PlainSchemeView scratchView;
    SchemeDocumentView* view = doc.GetView();
    if (view) {
        // Tag text is read field by field into these blocks, so they start from the view's present
        // values and not from defaults.
        scratchView.screen = view->screenBlock();
        scratchView.font = view->fontBlock();
    }
    // Declared after scratchView, because it keeps a pointer to it and must be destroyed first.
    CConsrtuctorDoc scratch(&scratchView);
    SchemeReadResult result = readSchemeFile(path, scratch);
    if (!result.complete)
        return result;
    // The timer is stopped before the elements are exchanged, so that no animation step falls into
    // the middle of the change.
    if (view)
        view->stopAnimationTimer();
    doc.TakeContents(scratch);
    if (view) {
        // The blocks live in the view and are not part of TakeContents, so they are copied
        // separately, before applyScreenBlock and rebuildScene use them.
        view->screenBlock() = scratchView.screen;
        view->fontBlock() = scratchView.font;
        view->keyDown(27);
        view->applyScreenBlock();
        view->rebuildScene();
        view->startAnimationTimer();
    }
    // On success this may still carry the note about unread trailing bytes, which the caller can
    // show.
    return result;
}

} // namespace pelta::substation
