/*
 * Reads a text DXF drawing into a DxfDrawing, then offers its view extent and its decoded texts.
 * LineSource cuts the file into trimmed lines, DxfReader pairs them into groups of a code and a
 * value, and the keyword table turns both into ids that the section readers branch on. Reading is
 * one forward pass with one group of pushback, so an entity finds its layer only if the LAYER
 * table came earlier. Texts are stored as raw bytes, and the encoding is settled after the pass.
 * dxfSetView and dxfDecodeText therefore need a finished read.
 */
#include "exchange/dxfreader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::exchange {

namespace {

// Counts the bytes before the line feed, including a carriage return and any leading blanks that
// are dropped later.
constexpr std::size_t kMaxLine = 1023;

struct KeywordEntry {
    std::string_view text;
    int id;
};

// Group codes and keyword values share one id space, and text that is not listed gets id 0. A
// group code without a row here is therefore ignored by every reader below, so handling a new code
// starts with adding it to this table. The literal ids have to agree with code(n).
constexpr KeywordEntry kKeywords[] = {
    {"0", 1000},
    {"1", 1001},
    {"2", 1002},
    {"3", 1003},
    {"4", 1004},
    {"5", 1005},
    {"6", 1006},
    {"7", 1007},
    {"8", 1008},
    {"9", 1009},
    {"10", 1010},
    {"11", 1011},
    {"12", 1012},
    {"13", 1013},
    {"20", 1020},
    {"21", 1021},
    {"22", 1022},
    {"23", 1023},
    {"31", 1031},
    {"40", 1040},
    {"41", 1041},
    {"42", 1042},
    {"43", 1043},
    {"44", 1044},
    {"45", 1045},
    {"49", 1049},
    {"50", 1050},
    {"51", 1051},
    {"62", 1062},
    {"66", 1066},
    {"70", 1070},
    {"71", 1071},
    {"72", 1072},
    {"73", 1073},
    {"74", 1074},
    {"90", 1090},
    {"93", 1093},
    {"290", 1290},
    {"NONE", kDxfNone},
    {"ARC", kDxfArc},
    {"ATTDEF", kDxfAttdef},
    {"ATTRIB", kDxfAttrib},
    {"BLOCK", kDxfBlock},
    {"BLOCKS", kDxfBlocks},
    {"CIRCLE", kDxfCircle},
    {"ELLIPSE", kDxfEllipse},
    {"DIMENSION", kDxfDimension},
    {"ENDBLK", kDxfEndblk},
    {"ENDSEC", kDxfEndsec},
    {"$EXTMIN", kDxfExtmin},
    {"$EXTMAX", kDxfExtmax},
    {"$PEXTMIN", kDxfPextmin},
    {"$PEXTMAX", kDxfPextmax},
    {"$INSUNITS", kDxfInsunits},
    {"SEQEND", kDxfSeqend},
    {"ENDTAB", kDxfEndtab},
    {"ENTITIES", kDxfEntities},
    {"EOF", kDxfEof},
    {"HEADER", kDxfHeader},
    {"INSERT", kDxfInsert},
    {"LAYER", kDxfLayer},
    {"LINE", kDxfLine},
    {"$LIMMIN", kDxfLimmin},
    {"$LIMMAX", kDxfLimmax},
    {"$CMLSCALE", kDxfCmlscale},
    {"LTYPE", kDxfLtype},
    {"ONE", 1001},
    {"$PLINEWID", kDxfPlinewid},
    {"POINT", kDxfPoint},
    {"POLYLINE", kDxfPolyline},
    {"LWPOLYLINE", kDxfLwpolyline},
    {"SECTION", kDxfSection},
    {"SHAPE", kDxfShape},
    {"SOLID", kDxfSolid},
    {"STYLE", kDxfStyle},
    {"TABLE", kDxfTable},
    {"TABLES", kDxfTables},
    {"$TRACEWID", kDxfTracewid},
    {"$MEASUREMENT", kDxfMeasurement},
    {"TEXT", kDxfText},
    {"HATCH", kDxfHatch},
    {"SPLINE", kDxfSpline},
    {"TRACE", kDxfTrace},
    {"VERTEX", kDxfVertex},
    {"VIEW", kDxfView},
    {"MTEXT", kDxfMtext},
    {"VIEWPORT", kDxfViewport},
    {"DICTIONARY", kDxfDictionary},
    {"XRECORD", kDxfXrecord},
    {"SCALE", kDxfScale},
    {"3DFACE", kDxf3dface},
    {"REGION", kDxfRegion},
    {"RAY", kDxfRay},
    {"WIPEOUT", kDxfWipeout},
    {"IMAGE", kDxfImage},
    {"ACAD_PROXY_OBJECT", kDxfAcadProxyObject},
    {"$DWGCODEPAGE", kDxfDwgcodepage},
    {"$ACADVER", kDxfAcadver},
};

// A group value as a number, as text::parseDouble reads it (0 for none); a
// plain decimal number is read without copying it.
double parseNumber(std::string_view text) {
    // The number must use up the whole text. "12.5" returns from here, while "12.5 " with a
    // trailing blank, "+3" or a value out of range falls through to parseDouble.
    double value = 0.0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure == std::errc() && end == text.data() + text.size())
        return value;
    return text::parseDouble(text);
}

// The id of group code n, for comparison with codeId_. It must not be mixed up with the raw number
// found on the line.
constexpr int code(int n) {
    return kDxfCodeBase + n;
}

// Lines of a file: at most 1023 characters kept of each, the line feed (and a
// carriage return before it) removed, leading blanks and tabs skipped.
class LineSource {
public:
    LineSource(std::FILE* file, DxfDrawing& drawing, const std::string& name)
        : file_(file), drawing_(drawing), name_(name) {}

    // The returned view points into buffer_ or line_ and holds only until the next call, which may
    // refill the one or clear the other. Callers that keep a text must copy or intern it first.
    bool next(std::string_view& line) {
        // A whole line inside the buffer is returned where it lies.
        if (at_ < size_) {
            const char* start = buffer_.data() + at_;
            const auto* end = static_cast<const char*>(std::memchr(start, '\n', size_ - at_));
            const std::size_t take = end ? static_cast<std::size_t>(end - start) : 0;
            // A line that is too long or runs past the buffered bytes leaves at_ untouched, so the
            // loop below starts again from its first byte.
            if (end && take <= kMaxLine) {
                at_ += take + 1;
                any_ = false;
                ++lineNumber_;
                line = trimmed(std::string_view(start, take));
                return true;
            }
        }
        line_.clear();
        bool cut = false;
        for (;;) {
            if (at_ == size_) {
                size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
                at_ = 0;
                if (size_ == 0) {
                    // No byte was taken for this line, so the file is finished. A last line
                    // without a line feed has set any_ and is still returned, and the call after
                    // it gets false. A file that ends in a line feed yields no extra empty line.
                    if (line_.empty() && !cut && !any_)
                        return false;
                    any_ = false;
                    break;
                }
            }
            any_ = true;
            const char* start = buffer_.data() + at_;
            const char* end = static_cast<const char*>(std::memchr(start, '\n', size_ - at_));
            const std::size_t take = end ? static_cast<std::size_t>(end - start) : size_ - at_;
            // With 1000 bytes already kept, 23 more fit: a further piece of 50 adds 23 and sets
            // cut. The rest is still consumed up to the line feed, because a leftover piece
            // returned as a line of its own would put codes and values out of step.
            const std::size_t room = kMaxLine - std::min(kMaxLine, line_.size());
            if (take > room)
                cut = true;
            line_.append(start, std::min(take, room));
            at_ += take;
            if (end) {
                ++at_;
                any_ = false;
                break;
            }
        }
        // Told once per reader, however many lines are cut. lineNumber_ counts the finished lines,
        // so the current one is one higher.
        if (cut && !cutTold_) {
            cutTold_ = true;
            drawing_.messages.push_back(text::formatC("%s: строка %zu длиннее %zu символов обрезана",
                                                      name_.c_str(), lineNumber_ + 1, kMaxLine));
        }
        ++lineNumber_;
        line = trimmed(line_);
        return true;
    }

private:
    // Without a carriage return at the end and blanks and tabs at the start.
    static std::string_view trimmed(std::string_view text) {
        // The carriage return goes first and only one is removed; trailing blanks stay. DXF files
        // pad group codes on the left, so "  8\r" has to become "8" before the keyword lookup can
        // match it.
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        std::size_t skip = 0;
        while (skip < text.size() && (text[skip] == ' ' || text[skip] == '\t'))
            ++skip;
        return text.substr(skip);
    }

    std::FILE* file_;
    DxfDrawing& drawing_;
    // Kept by reference, so the caller's string has to outlive the reader.
    const std::string& name_;
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
    std::size_t size_ = 0;
    std::size_t at_ = 0;
    bool any_ = false;
    bool cutTold_ = false;
    std::size_t lineNumber_ = 0;
    // Joins the pieces of a line that crosses a refill of the buffer or exceeds the limit.
    std::string line_;
};

} // namespace

namespace {

// The keyword table by the length and first character of its words, which
// leaves at most a few words to compare a line with.
class KeywordIndex {
public:
    KeywordIndex() {
        for (const KeywordEntry& entry : kKeywords) {
            // At most three digits keeps the index below the 1000 entries of numbers_. "3DFACE"
            // starts with a digit but fails this test and goes to words_, which is why find()
            // falls through to the words for such text.
            const bool digits = !entry.text.empty() && entry.text.size() <= 3 &&
                                std::all_of(entry.text.begin(), entry.text.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            if (digits && (entry.text.size() == 1 || entry.text[0] != '0'))
                numbers_[static_cast<std::size_t>(text::atoiC(entry.text))] = entry.id;
            else
                words_[slot(entry.text)].push_back(entry);
        }
    }

    // Gives the id of an exact, case-sensitive match, or 0 for empty or unknown text. It runs
    // twice for each group, on the code line and on the value line, so most texts and coordinates
    // that come here simply end up as 0.
    int find(std::string_view text) const {
        if (text.empty())
            return 0;
        const char first = text[0];
        if (first >= '0' && first <= '9') {
            // Group codes and numbers: digits only, without a leading zero, are looked up by value.
            std::size_t n = 0;
            // Reading stops after four digits, so value cannot overflow on a long number.
            unsigned value = 0;
            while (n < text.size() && n < 4 && text[n] >= '0' && text[n] <= '9')
                value = value * 10 + static_cast<unsigned>(text[n++] - '0');
            // "70" gives n = 2 and value 70, and so numbers_[70]. "070" is refused for its leading
            // zero, and "0" alone is accepted. "70.5" stops at the point with n = 2 of 4
            // characters and is looked up among the words, where it finds nothing.
            if (n == text.size() && n <= 3)
                return n > 1 && first == '0' ? 0 : numbers_[value];
        }
        if (text.size() > kLongest)
            return 0;
        for (const KeywordEntry& entry : words_[slot(text)])
            if (entry.text == text)
                return entry.id;
        return 0;
    }

private:
    // Must be no less than the longest keyword in the table, since find() rejects longer text
    // without looking.
    static constexpr std::size_t kLongest = 24;
    static std::size_t slot(std::string_view text) {
        // "LAYER" and "LTYPE" both fall into slot 5 * 256 + 76 = 1356 and are told apart by the
        // comparison in find(). The text must not be empty. The highest slot is 24 * 256 + 255 =
        // 6399, the last of the 6400 in words_.
        return std::min(text.size(), kLongest) * 256 + static_cast<unsigned char>(text[0]);
    }

    std::array<int, 1000> numbers_{}; // the ids of the digit keywords "0" … "999"
    std::vector<std::vector<KeywordEntry>> words_ =
        std::vector<std::vector<KeywordEntry>>((kLongest + 1) * 256);
};

} // namespace

int dxfKeywordId(std::string_view text) {
    // Built at the first call and constant from then on. The language makes this initialisation
    // happen once even when several threads arrive together.
    static const KeywordIndex index;
    return index.find(text);
}

// Takes a $INSUNITS value and gives the factor for coordinates. The millimetre (4) gives 100, so
// results count hundredths of a millimetre: an inch is 25.4 * 100 = 2540 and a metre is 100000.
double dxfUnitFactor(int units) {
    switch (units) {
    case 0:
    case 4:
        return 100.0;
    case 1:
        return 2540.0;
    case 2:
        return 30480.0;
    case 3:
        return 160934400.0;
    case 5:
        return 1000.0;
    case 6:
        return 100000.0;
    case 7:
        return 1e8;
    case 8:
        return 2.54;
    case 10:
        return 91440.0;
    case 14:
        return 10000.0;
    case 15:
        return 1000000.0;
    case 17:
        return 1e14;
    case 9:
    case 11:
    case 12:
    case 13:
    case 16:
    case 18:
    case 19:
    case 20:
        return 1e7;
    // A value outside the list is treated like the metre, 6.
    default:
        return 100000.0;
    }
}

// Stores each distinct text once and returns a view of the pooled string. Entities, layers and
// line types hold such views, so they are valid only as long as the drawing's pool, and the pool
// must not move its strings when it grows.
std::string_view DxfDrawing::intern(std::string_view text) {
    if (text.empty())
        return {};
    const auto found = pool_.find(text);
    if (found != pool_.end())
        return *found;
    // The lookup above comes first, so a text already in the pool is still returned after the
    // limit is reached. Only new texts turn into empty views, and the message about it is added
    // once.
    if (poolBytes_ + text.size() > poolLimit) {
        if (!poolFullTold_) {
            poolFullTold_ = true;
            messages.push_back("Тексты чертежа превысили " + std::to_string(poolLimit >> 20) +
                               " МБ; дальнейшие тексты не сохраняются");
        }
        return {};
    }
    poolBytes_ += text.size();
    return *pool_.emplace(text).first;
}

// Null when no such layer has been read so far. readEntity() stores that null in the entity, and
// dxfSetView() leaves such entities out.
const DxfLayer* DxfDrawing::findLayer(std::string_view name) const {
    const auto found = layerByName_.find(name);
    return found == layerByName_.end() ? nullptr : found->second;
}

// Walks the groups of one file with one method per section. The methods share the current group in
// codeId_, valueId_ and value_, and each must leave the reader where its caller expects: past its
// end marker, or with held_ set so that the caller sees the marker again. An object serves for a
// single read().
class DxfReader {
public:
    DxfReader(std::FILE* file, const std::string& name, DxfDrawing& drawing)
        : lines_(file, drawing, name), drawing_(drawing) {}

    // The whole file.
    void read() {
        // Looks for group 0 SECTION followed by group 2 with the section's name. A section with no
        // reader is not skipped explicitly: its groups run through this loop until the next
        // SECTION turns up.
        while (nextGroup()) {
            if (codeId_ != code(0))
                continue;
            if (valueId_ == kDxfEof)
                break;
            if (valueId_ != kDxfSection)
                continue;
            if (!nextGroup())
                break;
            if (codeId_ != code(2))
                continue;
            switch (valueId_) {
            case kDxfHeader:
                readHeader();
                break;
            case kDxfTables:
                readTables();
                break;
            case kDxfBlocks:
                readBlocks();
                break;
            case kDxfEntities:
                readEntities();
                break;
            default:
                break;
            }
            if (ended_)
                break;
        }
        // 0 means unitless in DXF and is stored as millimetres, so insertionUnits names a real
        // unit after reading. The factor would be 100 either way.
        if (drawing_.insertionUnits == 0)
            drawing_.insertionUnits = 4;
        drawing_.unitFactor = dxfUnitFactor(drawing_.insertionUnits);
        // Has to wait until the header has been read, since it depends on the version and the code
        // page. Texts stored before this are raw bytes and need no conversion here.
        chooseEncoding();
    }

private:
    // The next code and value lines; false at the end of the file.
    bool nextGroup() {
        // The last group is still in codeId_, valueId_ and value_, so giving it back takes no more
        // than reporting success. Only one group can be held, and no line may be read in between.
        if (held_) {
            held_ = false;
            return true;
        }
        std::string_view line;
        if (!lines_.next(line)) {
            ended_ = true;
            return false;
        }
        // The code is turned into an id before the value is read, because reading the next line
        // may overwrite the bytes behind this view.
        codeId_ = dxfKeywordId(line);
        // A code line without its value line counts as the end of the file, and the half group is
        // dropped.
        if (!lines_.next(value_)) {
            ended_ = true;
            return false;
        }
        valueId_ = dxfKeywordId(value_);
        return true;
    }
    bool at(int codeNumber, int word) const { return codeId_ == code(codeNumber) && valueId_ == word; }
    double number() const { return parseNumber(value_); }
    // An integer value; one beyond the range of int is cut to it.
    int integer() const {
        const double v = parseNumber(value_);
        // Only NaN differs from itself. It would pass through clamp unchanged, and converting it
        // to int is undefined, as it is for values beyond the range. "3.7" becomes 3.
        if (!(v == v))
            return 0;
        return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
    }

    void readHeader() {
        int variable = 0;
        while (nextGroup()) {
            if (at(0, kDxfEndsec) || at(0, kDxfEof))
                return;
            // Remembers which variable the following groups belong to. An unlisted variable has id
            // 0 and falls to the default case, so its values are ignored.
            if (codeId_ == code(9)) {
                variable = valueId_;
                continue;
            }
            // Groups 10 and 20 carry the two coordinates of a point and group 40 a single number.
            // Both 10 and 40 count as x, so the scalar variables below can test the same flag.
            const bool x = codeId_ == code(10) || codeId_ == code(40);
            const bool y = codeId_ == code(20);
            auto pair = [&](double& px, double& py) {
                if (x)
                    px = number();
                else if (y)
                    py = number();
            };
            switch (variable) {
            case kDxfLimmin:
                pair(drawing_.limMinX, drawing_.limMinY);
                break;
            case kDxfLimmax:
                pair(drawing_.limMaxX, drawing_.limMaxY);
                break;
            case kDxfExtmin:
                pair(drawing_.extMinX, drawing_.extMinY);
                break;
            case kDxfExtmax:
                pair(drawing_.extMaxX, drawing_.extMaxY);
                break;
            case kDxfPextmin:
                pair(drawing_.pextMinX, drawing_.pextMinY);
                break;
            case kDxfPextmax:
                pair(drawing_.pextMaxX, drawing_.pextMaxY);
                break;
            case kDxfCmlscale:
                if (x)
                    drawing_.multilineScale = number();
                break;
            case kDxfPlinewid:
                if (x)
                    drawing_.polylineWidth = number();
                break;
            case kDxfTracewid:
                if (x)
                    drawing_.traceWidth = number();
                break;
            case kDxfInsunits:
                if (codeId_ == code(70))
                    drawing_.insertionUnits = integer();
                break;
            case kDxfMeasurement:
                if (codeId_ == code(70))
                    drawing_.measurement = integer();
                break;
            case kDxfDwgcodepage:
                if (codeId_ == code(3))
                    drawing_.codePage = std::string(value_);
                break;
            case kDxfAcadver:
                if (codeId_ == code(1))
                    drawing_.version = std::string(value_);
                break;
            default:
                break;
            }
        }
    }

    void readTables() {
        while (nextGroup()) {
            if (at(0, kDxfEndsec) || at(0, kDxfEof))
                return;
            if (!at(0, kDxfTable))
                continue;
            if (!nextGroup())
                return;
            // A table without a name in group 2 becomes 0, which matches no record type, so
            // readTable() only runs through it to ENDTAB.
            const int table = codeId_ == code(2) ? valueId_ : 0;
            readTable(table);
            if (ended_)
                return;
        }
    }

    void readTable(int table) {
        DxfLayer* layer = nullptr;
        DxfLineType* lineType = nullptr;
        while (nextGroup()) {
            if (codeId_ == code(0) &&
                (valueId_ == kDxfEndtab || valueId_ == kDxfEndsec || valueId_ == kDxfEof)) {
                // ENDTAB belongs to this table and is consumed. ENDSEC and EOF belong to the
                // caller and are held, so that readTables() meets them and returns instead of
                // reading on into the next section.
                if (valueId_ != kDxfEndtab)
                    held_ = true;
                return;
            }
            // Each group 0 opens a new record. Dropping both pointers keeps the groups of a record
            // of another type from changing the previous layer or line type.
            if (codeId_ == code(0)) {
                layer = nullptr;
                lineType = nullptr;
                if (table == kDxfLayer && valueId_ == kDxfLayer)
                    entryStarted_ = kDxfLayer;
                else if (table == kDxfLtype && valueId_ == kDxfLtype)
                    entryStarted_ = kDxfLtype;
                else
                    entryStarted_ = 0;
                continue;
            }
            if (entryStarted_ == kDxfLayer) {
                if (codeId_ == code(2)) {
                    // The entry comes into being with its name in group 2; properties that precede
                    // the name are ignored, as layer is still null then.
                    DxfLayer& added = drawing_.layers.emplace_back();
                    added.name = drawing_.intern(value_);
                    added.serial = ++layerSerial_;
                    // The map and the entities keep pointers to this element, so the container of
                    // layers must not move its elements when it grows. If a name occurs twice,
                    // both layers stay in the list and the name leads to the later one.
                    drawing_.layerByName_[added.name] = &added;
                    layer = &added;
                } else if (layer) {
                    if (codeId_ == code(62))
                        layer->colour = integer();
                    else if (codeId_ == code(6))
                        layer->lineType = drawing_.intern(value_);
                    else if (codeId_ == code(70))
                        layer->flags = integer();
                    else if (codeId_ == code(290))
                        layer->plot = integer();
                }
            } else if (entryStarted_ == kDxfLtype) {
                if (codeId_ == code(2)) {
                    lineType = &drawing_.lineTypes.emplace_back();
                    lineType->name = drawing_.intern(value_);
                } else if (lineType) {
                    // dashCount is the number the file declares, while at most 64 lengths are
                    // stored. The two can differ, so loops over the dashes should go by
                    // dashes.size().
                    if (codeId_ == code(3))
                        lineType->description = drawing_.intern(value_);
                    else if (codeId_ == code(72))
                        lineType->alignment = integer();
                    else if (codeId_ == code(73))
                        lineType->dashCount = integer();
                    else if (codeId_ == code(40))
                        lineType->totalLength = number();
                    else if (codeId_ == code(49) && lineType->dashes.size() < 64)
                        lineType->dashes.push_back(number());
                    else if (codeId_ == code(70))
                        lineType->flags = integer();
                }
            }
        }
    }

    // Entities of all blocks go into the same list as those of the ENTITIES section, in the
    // blocks' own coordinates and without a mark of the block they came from.
    void readBlocks() {
        while (nextGroup()) {
            if (at(0, kDxfEndsec) || at(0, kDxfEof)) {
                if (valueId_ == kDxfEof)
                    held_ = true;
                return;
            }
            if (at(0, kDxfBlock)) {
                // The block's own groups, then its entities up to ENDBLK.
                while (nextGroup() && codeId_ != code(0)) {
                }
                if (ended_)
                    return;
                // The loop above has already read the group 0 that opens the first entity or is
                // ENDBLK, and readEntities() has to see it.
                held_ = true;
                readEntities();
                // After ENDBLK another block may follow and the loop goes on. For EOF,
                // readEntities() has set held_, so read() meets it and stops.
                if (ended_ || stop_ == kDxfEndsec || stop_ == kDxfEof)
                    return;
            }
        }
    }

    // Entities up to ENDSEC, ENDBLK or EOF (kept in stop_).
    void readEntities() {
        stop_ = 0;
        // Forgets the polyline of an earlier block or section, so that a stray VERTEX is not added
        // to it.
        polyline_ = -1;
        if (!nextGroup())
            return;
        for (;;) {
            // Each handler below leaves the reader on the next group 0, which is why the loop
            // reads a group itself only when it stands on something else.
            if (codeId_ != code(0)) {
                if (!nextGroup())
                    return;
                continue;
            }
            const int kind = valueId_;
            if (kind == kDxfEndsec || kind == kDxfEndblk || kind == kDxfEof) {
                stop_ = kind;
                if (kind == kDxfEof)
                    held_ = true;
                return;
            }
            switch (kind) {
            case kDxfCircle:
            case kDxfEllipse:
            case kDxfLine:
            case kDxfText:
            case kDxfMtext:
            case kDxfInsert:
            case kDxfPolyline:
            case kDxfLwpolyline:
            case kDxfSpline:
            case kDxfHatch:
            case kDxfSolid:
                readEntity(kind);
                break;
            case kDxfVertex:
                readVertex();
                break;
            case kDxfSeqend:
                // Closes the vertex list: a later VERTEX is read and dropped until another
                // POLYLINE comes.
                polyline_ = -1;
                skipToNextEntity();
                break;
            // Types known to the keyword table but not read here, such as ARC or POINT, pass by
            // this way and add no entity.
            default:
                skipToNextEntity();
                break;
            }
            if (ended_)
                return;
        }
    }

    // Leaves the reader on the next group 0 (or at the end).
    void skipToNextEntity() {
        while (nextGroup())
            if (codeId_ == code(0))
                return;
    }

    // Adds one entity and fills it from its groups up to the next group 0, then completes its
    // points and its box. The reference e stays valid because nothing else is added to the
    // entities during this call.
    void readEntity(int kind) {
        DxfEntity& e = drawing_.entities.emplace_back();
        e.kind = kind;
        if (kind == kDxfPolyline)
            e.startWidth = e.endWidth = drawing_.traceWidth;
        int lwCount = 0, knots = 0, controls = 0, fits = 0, knotsRead = 0, boundary = -1;
        int controlX = 0, controlY = 0, lwX = 0, lwY = 0, hatchX = 0, hatchY = 0;
        std::vector<double> fitPoints;
        int fitX = 0, fitY = 0;
        double corner[8] = {};
        // Set for the widths the file gives, so that an explicit 0 is not replaced by the default
        // at the end.
        bool widthGiven[2] = {false, false};
        switch (kind) {
        case kDxfLine:
        case kDxfText:
        case kDxfMtext:
            e.points.reserve(4);
            break;
        case kDxfCircle:
        case kDxfEllipse:
        case kDxfInsert:
            e.points.reserve(2);
            break;
        default:
            break;
        }
        // Points lie flat as x, y, x, y. Writing past the end fills the gap with zeros, so
        // coordinates may arrive in any order: a group 21 alone gives four values, the first three
        // 0.
        auto setPoint = [&](std::size_t index, double v) {
            if (e.points.size() <= index)
                e.points.resize(index + 1, 0.0);
            e.points[index] = v;
        };
        while (nextGroup() && codeId_ != code(0)) {
            // An unlisted group code has id 0 and becomes a number that matches none of the cases
            // below.
            const int c = codeId_ - kDxfCodeBase;
            if (c == 8) {
                e.layer = drawing_.findLayer(value_);
                continue;
            }
            if (c == 62) {
                e.colour = integer();
                continue;
            }
            switch (kind) {
            case kDxfLine:
            case kDxfCircle:
            case kDxfEllipse:
            case kDxfInsert:
                if (c == 10 || c == 20)
                    setPoint(c == 10 ? 0 : 1, number());
                else if (kind == kDxfLine && (c == 11 || c == 21))
                    setPoint(c == 11 ? 2 : 3, number());
                else if (kind == kDxfEllipse && c == 11)
                    e.majorX = number();
                else if (kind == kDxfEllipse && c == 21)
                    e.majorY = number();
                else if (c == 40)
                    (kind == kDxfEllipse ? e.ratio : e.radius) = number();
                else if (kind == kDxfInsert && c == 41)
                    e.scaleX = number();
                else if (kind == kDxfInsert && c == 42)
                    e.scaleY = number();
                break;
            case kDxfText:
            case kDxfMtext:
                switch (c) {
                case 1:
                    e.text = drawing_.intern(value_);
                    break;
                case 7:
                    e.style = drawing_.intern(value_);
                    break;
                case 10:
                case 20:
                case 11:
                case 21:
                    setPoint(c == 10 ? 0 : c == 20 ? 1 : c == 11 ? 2 : 3, number());
                    break;
                case 40:
                    e.height = number();
                    break;
                case 41:
                    e.widthFactor = number();
                    break;
                case 50:
                    e.rotation = number();
                    break;
                case 51:
                    e.oblique = number();
                    break;
                case 70:
                    e.flags = integer();
                    break;
                case 71:
                    e.generation = integer();
                    break;
                case 72:
                    e.justification = integer();
                    break;
                default:
                    break;
                }
                break;
            case kDxfPolyline:
                if (c == 6)
                    e.lineType = drawing_.intern(value_);
                else if (c == 40 || c == 41) {
                    (c == 40 ? e.startWidth : e.endWidth) = number();
                    widthGiven[c - 40] = true;
                } else if (c == 70)
                    e.flags = integer();
                break;
            case kDxfLwpolyline:
                if (c == 6)
                    e.lineType = drawing_.intern(value_);
                else if (c == 43)
                    e.constantWidth = number();
                else if (c == 70)
                    e.flags = integer();
                else if (c == 90) {
                    // The count has to come before the vertices, and vertices beyond it are
                    // dropped. x and y are counted separately: with a count of 3, the third group
                    // 10 goes to index 4 and the third group 20 to index 5.
                    lwCount = std::max(0, integer());
                    // Reserves for at most 65536 vertices whatever the file declares, so a wild
                    // count cannot claim a huge block; real vertices beyond that still make the
                    // vector grow.
                    e.points.reserve(2 * static_cast<std::size_t>(std::min(lwCount, 1 << 16)));
                } else if (c == 10 && lwX < lwCount)
                    setPoint(2 * static_cast<std::size_t>(lwX++), grow(number(), true));
                else if (c == 20 && lwY < lwCount)
                    setPoint(2 * static_cast<std::size_t>(lwY++) + 1, grow(number(), false));
                break;
            case kDxfSpline:
                if (c == 6)
                    e.lineType = drawing_.intern(value_);
                else if (c == 43)
                    e.constantWidth = number();
                else if (c == 70)
                    e.flags = integer();
                else if (c == 72)
                    knots = std::max(0, integer());
                else if (c == 40 && knotsRead < knots)
                    ++knotsRead;
                else if (c == 73)
                    controls = std::max(0, integer());
                else if (c == 74)
                    fits = std::max(0, integer());
                else if (c == 10 && controlX < controls)
                    setPoint(2 * static_cast<std::size_t>(controlX++), grow(number(), true));
                else if (c == 20 && controlY < controls)
                    setPoint(2 * static_cast<std::size_t>(controlY++) + 1, grow(number(), false));
                else if (c == 11 && fitX < fits) {
                    fitPoints.resize(
                        std::max<std::size_t>(fitPoints.size(), 2 * static_cast<std::size_t>(fitX) + 2));
                    fitPoints[2 * static_cast<std::size_t>(fitX++)] = number();
                } else if (c == 21 && fitY < fits) {
                    fitPoints.resize(
                        std::max<std::size_t>(fitPoints.size(), 2 * static_cast<std::size_t>(fitY) + 2));
                    fitPoints[2 * static_cast<std::size_t>(fitY++) + 1] = number();
                }
                break;
            case kDxfHatch:
                if (c == 70)
                    e.flags = integer();
                else if (c == 93) {
                    // Until a group 93 comes, boundary is -1 and points are ignored, which keeps
                    // out the elevation point at the start of a HATCH. Another 93 starts over, so
                    // the entity ends up with the last boundary's points. Once the count is used
                    // up, further groups 10 and 20, such as seed points, are ignored too.
                    boundary = std::max(0, integer());
                    e.points.clear();
                    hatchX = hatchY = 0;
                } else if (c == 10 && boundary >= 0 && hatchX < boundary)
                    setPoint(2 * static_cast<std::size_t>(hatchX++), number());
                else if (c == 20 && boundary >= 0 && hatchY < boundary)
                    setPoint(2 * static_cast<std::size_t>(hatchY++) + 1, number());
                break;
            case kDxfSolid:
                // Corner k comes from groups 10 + k and 20 + k: groups 12 and 22 go to indices 4
                // and 5. Corners are kept in the order of their codes, and a missing one stays at
                // 0, 0.
                if (c >= 10 && c <= 13)
                    corner[2 * (c - 10)] = number();
                else if (c >= 20 && c <= 23)
                    corner[2 * (c - 20) + 1] = number();
                break;
            default:
                break;
            }
        }
        (void)fitPoints;
        if (kind == kDxfSolid)
            e.points.assign(corner, corner + 8);
        // An x without its y gets y = 0, so that readers can take the list in pairs.
        if (e.points.size() % 2 != 0)
            e.points.push_back(0.0);
        // box() reads the first pair of these kinds without checking the size, so the minimum must
        // be there before it is called.
        if (kind == kDxfLine || kind == kDxfText || kind == kDxfMtext || kind == kDxfCircle ||
            kind == kDxfEllipse || kind == kDxfInsert)
            e.points.resize(std::max<std::size_t>(e.points.size(), kind == kDxfLine ? 4 : 2), 0.0);
        box(e);
        if (kind == kDxfPolyline) {
            if (!widthGiven[0])
                e.startWidth = drawing_.traceWidth;
            if (!widthGiven[1])
                e.endWidth = drawing_.traceWidth;
        }
        // An index and not a pointer, because the entities may move when the vector grows before
        // the vertices arrive. Other kinds leave the value alone; SEQEND or the start of a new run
        // resets it.
        polyline_ = kind == kDxfPolyline ? static_cast<long>(drawing_.entities.size()) - 1 : polyline_;
    }

    // Reads to the next group 0 even without an open polyline, as readEntities() relies on that
    // position. A missing coordinate counts as 0.
    void readVertex() {
        double x = 0.0, y = 0.0;
        while (nextGroup() && codeId_ != code(0)) {
            if (codeId_ == code(10))
                x = number();
            else if (codeId_ == code(20))
                y = number();
        }
        if (polyline_ < 0)
            return;
        DxfEntity& e = drawing_.entities[static_cast<std::size_t>(polyline_)];
        // The first vertex sets the box and later ones widen it. Starting from the values already
        // in the entity could wrongly draw the origin into the box. box() does nothing for
        // POLYLINE, so its extent is made here.
        const bool first = e.points.empty();
        e.points.push_back(grow(x, true));
        e.points.push_back(grow(y, false));
        if (first) {
            e.minX = e.maxX = x;
            e.minY = e.maxY = y;
        } else {
            e.minX = std::min(e.minX, x);
            e.maxX = std::max(e.maxX, x);
            e.minY = std::min(e.minY, y);
            e.maxY = std::max(e.maxY, y);
        }
    }

    // Widens the drawing's range of points and hands the value back, so it can wrap a coordinate
    // on its way into storage. It sees the vertices of both polyline kinds and the control points
    // of splines, not lines, circles or texts.
    double grow(double v, bool isX) {
        if (isX) {
            drawing_.pointMinX = std::min(drawing_.pointMinX, v);
            drawing_.pointMaxX = std::max(drawing_.pointMaxX, v);
        } else {
            drawing_.pointMinY = std::min(drawing_.pointMinY, v);
            drawing_.pointMaxY = std::max(drawing_.pointMaxY, v);
        }
        return v;
    }

    // Without points the box stays as it was. For a SPLINE this is the box of the control points,
    // and for an INSERT just the insertion point, without the extent of the block's contents.
    static void boxOfPoints(DxfEntity& e) {
        for (std::size_t i = 0; i + 1 < e.points.size(); i += 2) {
            if (i == 0) {
                e.minX = e.maxX = e.points[0];
                e.minY = e.maxY = e.points[1];
            }
            e.minX = std::min(e.minX, e.points[i]);
            e.maxX = std::max(e.maxX, e.points[i]);
            e.minY = std::min(e.minY, e.points[i + 1]);
            e.maxY = std::max(e.maxY, e.points[i + 1]);
        }
    }

    static void box(DxfEntity& e) {
        switch (e.kind) {
        case kDxfLine:
        case kDxfLwpolyline:
        case kDxfSpline:
        case kDxfInsert:
            boxOfPoints(e);
            break;
        case kDxfCircle:
        case kDxfEllipse: {
            // For an ellipse the radius is the length of the half major axis, which bounds it at
            // any rotation: an axis of (3, 4) gives 5, so a centre at (10, 10) gives 5 to 15 both
            // ways.
            const double r = e.kind == kDxfCircle ? std::fabs(e.radius) : std::hypot(e.majorX, e.majorY);
            e.minX = e.points[0] - r;
            e.maxX = e.points[0] + r;
            e.minY = e.points[1] - r;
            e.maxY = e.points[1] + r;
            break;
        }
        case kDxfText:
        case kDxfMtext: {
            // A rough bound that needs no font. Each byte counts as one text height, in all four
            // directions because of rotation and justification: "ABC" with height 2.5 reaches 7.5
            // from its point. Bytes are counted as the file holds them, so a letter that takes two
            // in UTF-8 counts twice.
            const double chars = e.text.empty() ? 1.0 : static_cast<double>(e.text.size());
            const double reach = chars * std::fabs(e.height);
            e.minX = e.points[0] - reach;
            e.maxX = e.points[0] + reach;
            e.minY = e.points[1] - reach;
            e.maxY = e.points[1] + reach;
            break;
        }
        default:
            break;
        }
    }

    void chooseEncoding() {
        const std::string& version = drawing_.version;
        // AC1021 (2007) and later keep their texts in UTF-8.
        if (version.size() >= 6 && version.starts_with("AC") && text::atoiC(version.substr(2)) >= 1021) {
            drawing_.encoding = DxfTextEncoding::Utf8;
            return;
        }
        // Also applies when the version is missing or malformed. "AC1015" gives 1015, which is
        // below 1021, and lands here.
        drawing_.encoding = DxfTextEncoding::Cp1251;
        const std::string& page = drawing_.codePage;
        // A different code page changes nothing in the decoding and only adds a message.
        if (!page.empty() && !text::equalNoCase(page, "ANSI_1251"))
            drawing_.messages.push_back("Кодовая страница чертежа " + page +
                                        " не поддерживается; тексты читаются в кодовой странице 1251");
    }

    LineSource lines_;
    DxfDrawing& drawing_;
    int codeId_ = 0;
    int valueId_ = 0;
    std::string_view value_;
    bool held_ = false;  // the current group is read again by the next nextGroup()
    bool ended_ = false; // the file has ended
    // The marker that ended the last readEntities(), or 0 if the file ran out first. readBlocks()
    // uses it to tell whether another block may follow.
    int stop_ = 0;
    // The type of table record being read, kDxfLayer or kDxfLtype, or 0 for records to pass over.
    int entryStarted_ = 0;
    long polyline_ = -1;
    int layerSerial_ = 0;
};

// Fails only for the binary form. A text file that is cut short or holds no DXF sections still
// gives true, with whatever was read in the drawing and remarks in its messages. The file stays
// open and belongs to the caller.
bool dxfReadFile(std::FILE* file, const std::string& name, DxfDrawing& drawing, std::string& error) {
    static constexpr char kBinaryMark[] = "AutoCAD Binary DXF";
    char head[sizeof kBinaryMark - 1] = {};
    // A file shorter than the mark cannot be binary DXF and goes on to the text reader.
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    if (got == sizeof head && std::memcmp(head, kBinaryMark, sizeof head) == 0) {
        error = "Файл " + name + " — двоичный DXF; читается только текстовый DXF";
        return false;
    }
    // Room for the entities a file of this size may hold (an entity takes some
    // 100 bytes or more), so that they are not moved while the vector grows;
    // pages left unused are never touched.
    struct stat status {};
    if (::fstat(::fileno(file), &status) == 0 && status.st_size > 0 && drawing.entities.empty())
        drawing.entities.reserve(
            std::min<std::size_t>(static_cast<std::size_t>(status.st_size) / 96, 1u << 22));
    // Goes back over the bytes taken for the mark, so the file must be seekable. It also clears
    // the end-of-file state that a very short file has set.
    std::rewind(file);
    DxfReader(file, name, drawing).read();
    return true;
}

bool dxfReadFile(const std::string& path, DxfDrawing& drawing, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "Не удалось открыть файл " + path + ": " + std::strerror(errno);
        return false;
    }
    // The result is kept so that the file is closed on failure as well as on success.
    const bool read = dxfReadFile(file, path, drawing, error);
    std::fclose(file);
    return read;
}

// Joins the boxes of the entities on plotting layers, with y turned over and the unit factor
// applied. With nothing to show it returns false and leaves an inverted range of huge numbers, so
// the result must be checked before the bounds are used.
bool dxfSetView(const DxfDrawing& drawing, double& minX, double& maxX, double& minY, double& maxY) {
    minX = minY = 1e100;
    maxX = maxY = -1e100;
    bool any = false;
    for (const DxfEntity& e : drawing.entities) {
        if (!e.layer || e.layer->plot == 0)
            continue;
        // Skips a box that is a single point at x = 0, as an entity without a computed extent may
        // have; HATCH and SOLID get none from box().
        if (e.minX == 0.0 && e.maxX == 0.0 && e.minY == e.maxY)
            continue;
        any = true;
        minX = std::min(minX, e.minX);
        maxX = std::max(maxX, e.maxX);
        // Turning y over swaps the ends: a box from 2 to 5 becomes -5 to -2, and with a factor of
        // 100 the view runs from -500 to -200.
        minY = std::min(minY, -e.maxY);
        maxY = std::max(maxY, -e.minY);
    }
    minX *= drawing.unitFactor;
    maxX *= drawing.unitFactor;
    minY *= drawing.unitFactor;
    maxY *= drawing.unitFactor;
    return any;
}

// Works in two steps: the raw bytes become UTF-8 by the drawing's encoding, then \U+XXXX escapes
// are replaced. The escapes are pure ASCII, so they survive the first step under both encodings.
std::string dxfDecodeText(const DxfDrawing& drawing, std::string_view raw) {
    std::string decoded;
    if (drawing.encoding == DxfTextEncoding::Utf8) {
        // Keep only whole, valid sequences.
        std::size_t i = 0;
        while (i < raw.size()) {
            const auto b = static_cast<unsigned char>(raw[i]);
            // The top bits of the first byte tell the length: 110 starts two bytes, 1110 three and
            // 11110 four. A continuation byte in first place gives 0 and is dropped.
            const std::size_t length = b < 0x80         ? 1
                                       : (b >> 5) == 6  ? 2
                                       : (b >> 4) == 14 ? 3
                                       : (b >> 3) == 30 ? 4
                                                        : 0;
            bool valid = length > 0 && i + length <= raw.size();
            for (std::size_t k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
            if (valid)
                decoded.append(raw.substr(i, length));
            // After a bad sequence only its first byte is dropped, so what follows is kept: for D0
            // 41 the D0 goes and the "A" stays.
            i += valid ? length : 1;
        }
    } else {
        decoded = text::toUtf8(text::CodePage::Cp1251, raw);
    }
    std::string out;
    std::size_t chars = 0;
    // At most 999 characters are returned; an escape counts as one of them, whatever its length in
    // bytes.
    for (std::size_t i = 0; i < decoded.size() && chars < 999;) {
        // An escape takes seven bytes, so \U+0416 becomes the single letter Ж. The length test
        // comes before the digits are read, and four checked hex digits mean that stoul cannot
        // throw. An incomplete escape is copied as ordinary text.
        if (decoded[i] == '\\' && i + 7 <= decoded.size() &&
            (decoded[i + 1] == 'U' || decoded[i + 1] == 'u') && decoded[i + 2] == '+' &&
            std::all_of(decoded.begin() + static_cast<long>(i) + 3,
                        decoded.begin() + static_cast<long>(i) + 7,
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
            const auto cp = static_cast<char32_t>(std::stoul(decoded.substr(i + 3, 4), nullptr, 16));
            text::appendUtf8(out, cp);
            i += 7;
            ++chars;
            continue;
        }
        const std::size_t start = i;
        text::decodeUtf8(decoded, i);
        // Forces a step of at least one byte, as the loop would never end if the decoder left i
        // where it was.
        if (i <= start)
            i = start + 1;
        out.append(decoded, start, i - start);
        ++chars;
    }
    return out;
}

} // namespace pelta::exchange
