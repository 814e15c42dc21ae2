/*
 * Reads and writes the text files that describe map layers and keeps the resulting layers in a
 * list ordered by database, name and kind. Bytes are cut into lines, decoded to UTF-8 and taken
 * apart field by field from left to right, so the order of the read calls is the file format, and
 * klsLine must write the same order. A *.kls text restyles layers that are already present, found
 * by name, while a *.ki2 text creates layers and inserts them at their sorted place. Both readers
 * stop at the first line whose first field is empty, and both restart maxPriority from 0.
 */
#include "gis/map/mapclassifier.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "gis/map/mapdatabase.h"
#include "gis/map/mapobjectindex.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::gismap {

namespace {

// The line limit counts bytes before decoding; the field and face limits count characters of the
// decoded UTF-8 text.
constexpr std::size_t kLineLimit = 1023;
constexpr std::size_t kFieldLimit = 255;
constexpr std::size_t kFaceLimit = 31;

// The fields of one classifier line, left to right.
class FieldReader {
public:
    explicit FieldReader(std::string_view line) : line_(line) {}

    // Whether the line has something left for a further field.
    bool more() const { return !ended_ && pos_ < line_.size(); }

    std::string text() {
        std::string value = next();
        // The cut shortens the returned value alone: the read position is already past the whole
        // field, so the following fields stay aligned.
        if (text::charLength(value) > kFieldLimit)
            value = text::cutChars(value, kFieldLimit);
        return value;
    }
    // The decimal integer at the field's start, 0 without digits.
    long number() { return parseNumber(next()); }
    // The field when the line still has one.
    std::optional<long> optionalNumber() {
        // A line that ends with a comma before its line feed still has something left, so that
        // last field reads as 0 and not as absent. Once a field is absent, ended_ keeps the later
        // ones absent too.
        if (!more()) {
            ended_ = true;
            return std::nullopt;
        }
        return number();
    }

    // Skips blanks and tabs, takes one sign, then digits up to the first other character: "
    // 255" gives 255, "-13" gives -13, "12abc" gives 12. The blanks matter because klsLine pads
    // colours to eight places.
    static long parseNumber(std::string_view s) {
        std::size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            negative = s[i++] == '-';
        // Unsigned, so that too many digits wrap around instead of overflowing a signed number,
        // which would be undefined.
        unsigned long value = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            value = value * 10 + static_cast<unsigned long>(s[i] - '0');
        return negative ? -static_cast<long>(value) : static_cast<long>(value);
    }

private:
    // Takes the next field and moves pos_ past its separator. After the end it keeps returning
    // empty strings, so a line that is too short yields empty texts and zeros rather than an
    // error.
    std::string next() {
        if (ended_)
            return {};
        if (pos_ < line_.size() && line_[pos_] == '"') {
            // A comma inside quotes belongs to the value. A line feed closes the field as well, so
            // a missing closing quote cannot carry the line end into the text; with neither found,
            // the rest is returned with its opening quote.
            const std::size_t close = line_.find_first_of("\"\n", pos_ + 1);
            if (close == std::string_view::npos) {
                ended_ = true;
                return std::string(line_.substr(pos_));
            }
            std::string value(line_.substr(pos_ + 1, close - pos_ - 1));
            // Steps over the closing quote and the comma: in "a,b",5 the quote closes at 4 and
            // reading goes on at 6, the digit. At the end of a line this can land beyond
            // line_.size(), which is why the position is compared with the size before each use.
            pos_ = close + 2;
            return value;
        }
        const std::size_t end =
            pos_ < line_.size() ? line_.find_first_of(",\n", pos_) : std::string_view::npos;
        if (end == std::string_view::npos) {
            std::string value(pos_ < line_.size() ? line_.substr(pos_) : std::string_view{});
            ended_ = true;
            return value;
        }
        std::string value(line_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return value;
    }

    std::string_view line_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

// Lines as the runtime's line read gives them: at most 1023 bytes, each with
// its line feed when it has one.
std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        // A line of 1500 bytes comes out as pieces of 1023 and 477, and the callers parse the
        // second piece as a line of its own.
        end = std::min(end, pos + kLineLimit);
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// An empty file gives an empty string, not nullopt, so loading one succeeds with no lines.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string faceOf(std::string value) {
    return text::charLength(value) > kFaceLimit ? text::cutChars(value, kFaceLimit) : value;
}

// Fields 2 to 27 into `layer`; field 1 is read already. Returns whether the
// line carried font fields.
void readStyle(FieldReader& in, CMapLayer& layer) {
    // The calls follow the field order, so none may be moved or dropped. Values are narrowed by
    // the casts: a kind, priority or width of 300 would be kept as 44.
    layer.kind = static_cast<std::uint8_t>(in.number());
    layer.priority = static_cast<std::uint8_t>(in.number());
    layer.lineColor = static_cast<std::uint32_t>(in.number());
    layer.fillColor = static_cast<std::uint32_t>(in.number());
    layer.lineWidth = static_cast<std::uint8_t>(in.number());
    layer.auxColor = static_cast<std::uint32_t>(in.number());
    layer.dashed = static_cast<std::int32_t>(in.number());
    layer.name = in.text();
    // Field 10 is read and dropped to reach the label field; klsLine writes it as an empty text.
    in.text();
    layer.labelField = in.text();
    layer.labelOn = static_cast<std::uint8_t>(in.number());
    layer.alias = layer.name;
    // The constructor has put "Arial" here. An empty face marks a layer without font fields, for
    // which klsLine writes the default font.
    layer.font.faceName.clear();
    if (in.more()) {
        LogFont& f = layer.font;
        f.faceName = faceOf(in.text());
        f.height = static_cast<std::int32_t>(in.number());
        f.width = static_cast<std::int32_t>(in.number());
        f.escapement = static_cast<std::int32_t>(in.number());
        f.orientation = static_cast<std::int32_t>(in.number());
        f.weight = static_cast<std::int32_t>(in.number());
        f.italic = static_cast<std::uint8_t>(in.number());
        f.underline = static_cast<std::uint8_t>(in.number());
        f.strikeOut = static_cast<std::uint8_t>(in.number());
        f.charSet = static_cast<std::uint8_t>(in.number());
        f.outPrecision = static_cast<std::uint8_t>(in.number());
        f.clipPrecision = static_cast<std::uint8_t>(in.number());
        f.quality = static_cast<std::uint8_t>(in.number());
        f.pitchAndFamily = static_cast<std::uint8_t>(in.number());
        layer.textColor = static_cast<std::uint32_t>(in.number());
    }
}

// Fields 28 to 32 with the defaults for absent ones.
void readFlags(FieldReader& in, CMapLayer& layer, const std::uint8_t (&defaults)[5]) {
    // The file order differs from the member order: reserved2 comes first and visible second.
    // klsLine writes the five in this same order.
    std::uint8_t* targets[5] = {&layer.reserved2, &layer.visible, &layer.reserved1, &layer.labelKind,
                                &layer.labelFrame};
    for (int i = 0; i < 5; ++i) {
        const std::optional<long> value = in.optionalNumber();
        *targets[i] = value ? static_cast<std::uint8_t>(*value) : defaults[i];
    }
}

// Must run after readStyle has set both kind and width. Other kinds keep a 12, which for kinds 1
// and 6 is a symbol number.
void fixAreaWidth(CMapLayer& layer) {
    if (layer.kind == KindArea && layer.lineWidth == 12)
        layer.lineWidth = 0;
}

// Compares the same database, name and kind that layerBefore sorts by, so a duplicate can be found
// at the lower bound. Names that differ in case count as different here, unlike in FindLayer.
bool sameKey(const CMapLayer& a, const CMapLayer& b) {
    return a.database == b.database && a.kind == b.kind && text::compareCp1251(a.name, b.name) == 0;
}

} // namespace

LogFont defaultLayerFont() {
    LogFont font;
    // 10 × 96 / 72 = 13.3, cut to 13.
    font.height = -13; // 10 points at 96 dots per inch
    font.weight = 400;
    font.faceName = "Arial";
    return font;
}

// CMapLayer ----------------------------------------------------------------

CMapLayer::CMapLayer() : font(defaultLayerFont()) {}
// Defined here because the header only forward-declares the types behind objectIndex and drawGrid,
// and unique_ptr needs complete types to destroy them.
CMapLayer::~CMapLayer() = default;

CMapLayer::CMapLayer(const CMapLayer& other) {
    *this = other;
}

// Assigning to a layer in use leaves its own objects, objectIndex, drawGrid and fieldAliases in
// place; in a newly constructed copy these are empty. A new member must be added to this list by
// hand or it will not be copied.
CMapLayer& CMapLayer::operator=(const CMapLayer& other) {
    if (this == &other)
        return *this;
    // The annotation column numbers belong to the target and are put back below.
    const std::int32_t angle = textAngleFieldIndex, size = textSizeFieldIndex, textField = textFieldIndex;
    font = other.font;
    textColor = other.textColor;
    lineColor = other.lineColor;
    fillColor = other.fillColor;
    kind = other.kind;
    priority = other.priority;
    lineWidth = other.lineWidth;
    auxColor = other.auxColor;
    dashed = other.dashed;
    visible = other.visible;
    reserved1 = other.reserved1;
    reserved2 = other.reserved2;
    labelKind = other.labelKind;
    labelFrame = other.labelFrame;
    name = other.name;
    alias = other.alias;
    indexTable = other.indexTable;
    labelOn = other.labelOn;
    labelField = other.labelField;
    geometryField = other.geometryField;
    labelFieldIndex = other.labelFieldIndex;
    alongLineFieldIndex = other.alongLineFieldIndex;
    textAngleFieldIndex = angle;
    textSizeFieldIndex = size;
    textFieldIndex = textField;
    extentLeft = other.extentLeft;
    extentRight = other.extentRight;
    extentBottom = other.extentBottom;
    extentTop = other.extentTop;
    gridSize = other.gridSize;
    gridOriginX = other.gridOriginX;
    gridOriginY = other.gridOriginY;
    database = other.database;
    loadState = other.loadState;
    isShapefile = other.isShapefile;
    return *this;
}

// A linear scan. Subtract 1 from a result other than 0 before indexing objects with it.
int CMapLayer::IndexOfObject(std::int32_t objectId) const {
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i].objectId == objectId)
            return static_cast<int>(i + 1);
    return 0;
}

// With name "TR_TEP" and alias "Pipes" the result is "TR_TEP Pipes". The readers set the alias to
// the name, so layers loaded from a file show the name alone at first.
std::string CMapLayer::GetDisplayName() const {
    return alias == name ? name : name + " " + alias;
}

std::string CMapLayer::GetSourceName() const {
    return database ? database->path : name;
}

bool layerBefore(const CMapLayer& a, const CMapLayer& b) {
    const int da = a.database ? a.database->order : 0;
    const int db = b.database ? b.database->order : 0;
    if (da != db)
        return da < db;
    // Two databases with the same order number still need a fixed order, or their layers would mix
    // and sameKey could miss a duplicate. std::less is used because a plain < on unrelated
    // pointers has no guaranteed order.
    if (a.database != b.database)
        return std::less<const MapDatabase*>()(a.database, b.database);
    if (const int c = text::compareCp1251(a.name, b.name); c != 0)
        return c < 0;
    return a.kind < b.kind;
}

// CMapClassifier -------------------------------------------------------------

CMapLayer* CMapClassifier::FindLayer(std::string_view name) const {
    // Scans from the front, since the list is sorted by database first and by case-sensitive name,
    // which rules out a binary search by name. Where several databases hold the name, the earliest
    // layer is returned.
    for (const auto& layer : layers_)
        if (text::equalNoCase(layer->name, name))
            return layer.get();
    return nullptr;
}

CMapLayer* CMapClassifier::GetLayer(std::size_t index) const {
    return index < layers_.size() ? layers_[index].get() : nullptr;
}

void CMapClassifier::SetLayer(std::size_t index, const CMapLayer& layer) {
    if (index < layers_.size())
        *layers_[index] = layer;
}

// Takes ownership. If an equal layer is present, the one passed in is destroyed on return, so
// callers must go on with the returned pointer. That pointer stays valid when the vector grows,
// because the vector moves the unique_ptrs and not the layers.
std::pair<CMapLayer*, bool> CMapClassifier::Insert(std::unique_ptr<CMapLayer> layer) {
    auto at = std::lower_bound(layers_.begin(), layers_.end(), layer,
                               [](const auto& a, const auto& b) { return layerBefore(*a, *b); });
    if (at != layers_.end() && sameKey(**at, *layer))
        return {at->get(), false};
    CMapLayer* kept = layer.get();
    layers_.insert(at, std::move(layer));
    return {kept, true};
}

CMapLayer* CMapClassifier::AddLayer(const std::string& name, int kind) {
    auto layer = std::make_unique<CMapLayer>();
    layer->name = name;
    layer->kind = static_cast<std::uint8_t>(kind);
    layer->priority = 1;
    layer->lineWidth = 1;
    layer->lineColor = 0xFF0000;
    layer->fillColor = 0xFFFFFF;
    layer->auxColor = 0x7F00;
    layer->dashed = 0;
    layer->visible = 1;
    layer->reserved1 = 1;
    layer->reserved2 = 1;
    layer->font.faceName.clear();
    layer->isShapefile = 1;
    // When an equal layer exists, the style set above is discarded and the present layer comes
    // back unchanged.
    return Insert(std::move(layer)).first;
}

// Lines whose name matches no layer add nothing but still count towards maxPriority. If a name
// occurs twice, the later line wins.
void CMapClassifier::ApplyKlsText(std::string_view bytes) {
    maxPriority = 0;
    // In the order of readFlags: a line that stops before its flags gives visible 0, whereas the
    // defaults in AddKi2Text give 1.
    static constexpr std::uint8_t defaults[5] = {1, 0, 0, 0, 0};
    for (std::string_view raw : splitLines(bytes)) {
        const std::string line = text::toUtf8(text::CodePage::Cp1251, raw);
        FieldReader in(line);
        if (in.text().empty())
            break;
        CMapLayer work;
        readStyle(in, work);
        maxPriority = std::max<int>(maxPriority, work.priority);
        readFlags(in, work, defaults);
        fixAreaWidth(work);
        CMapLayer* layer = FindLayer(work.name);
        if (!layer)
            continue;
        layer->textColor = work.textColor;
        layer->auxColor = work.auxColor;
        layer->fillColor = work.fillColor;
        layer->lineColor = work.lineColor;
        layer->priority = work.priority;
        layer->lineWidth = work.lineWidth;
        layer->dashed = work.dashed;
        layer->labelField = work.labelField;
        layer->labelOn = work.labelOn;
        layer->font = work.font;
        layer->visible = work.visible;
        layer->reserved1 = work.reserved1;
        layer->labelKind = work.labelKind;
        layer->labelFrame = work.labelFrame;
        layer->kind = work.kind;
    }
}

bool CMapClassifier::LoadKls(const std::string& file) {
    if (file.empty())
        return false;
    // Stored before the read, so path changes even when the file cannot be opened; LoadKi2 stores
    // it only after a successful read.
    path = file;
    const std::optional<std::string> bytes = readFile(file);
    if (!bytes)
        return false;
    ApplyKlsText(*bytes);
    return true;
}

void CMapClassifier::AddKi2Text(std::string_view bytes, MapDatabase* database) {
    maxPriority = 0;
    bool oem = true;
    static constexpr std::uint8_t defaults[5] = {1, 1, 1, 0, 0};
    for (std::string_view raw : splitLines(bytes)) {
        // The marker is plain ASCII, so it can be tested on the raw bytes before the code page is
        // known. It switches the decoding for the lines that follow and makes no layer itself.
        if (raw.substr(0, 5) == "WIN32") {
            oem = false;
            continue;
        }
        const std::string line = text::toUtf8(oem ? text::CodePage::Cp866 : text::CodePage::Cp1251, raw);
        FieldReader in(line);
        if (in.text().empty())
            break;
        auto work = std::make_unique<CMapLayer>();
        readStyle(in, *work);
        maxPriority = std::max<int>(maxPriority, work->priority);
        readFlags(in, *work, defaults);
        fixAreaWidth(*work);
        work->database = database;
        // Of two lines with the same name and kind, the first one is kept.
        Insert(std::move(work));
    }
}

bool CMapClassifier::LoadKi2(const std::string& file, MapDatabase* database) {
    const std::optional<std::string> bytes = readFile(file);
    if (!bytes)
        return false;
    path = file;
    AddKi2Text(*bytes, database);
    return true;
}

// The leading "*" keeps the first field from being empty, which would end the reading. A layer
// without a face gets the whole default font, including height and weight, but keeps its own text
// colour.
std::string klsLine(const CMapLayer& layer) {
    const LogFont font = layer.font.faceName.empty() ? defaultLayerFont() : layer.font;
    const auto cp = [](const std::string& s) { return text::fromUtf8(text::CodePage::Cp1251, s); };
    // The strings made by cp live until the end of this statement, long enough for the c_str()
    // pointers. auxColor and textColor are written as signed numbers: 0xFFFFFFFF becomes -1, which
    // casts back to the same value when read.
    return text::formatC(
        "*,%d,%d,%8ld,%8ld,%3d,%3d,%3d,\"%s\",\"\",\"%s\",%d,%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%"
        "d,%d,%d,%d,%d,%d,%d\n",
        layer.kind, layer.priority, static_cast<long>(layer.lineColor), static_cast<long>(layer.fillColor),
        layer.lineWidth, static_cast<int>(layer.auxColor), layer.dashed, cp(layer.name).c_str(),
        cp(layer.labelField).c_str(), layer.labelOn, cp(faceOf(font.faceName)).c_str(), font.height,
        font.width, font.escapement, font.orientation, font.weight, font.italic, font.underline,
        font.strikeOut, font.charSet, font.outPrecision, font.clipPrecision, font.quality,
        font.pitchAndFamily, static_cast<int>(layer.textColor), layer.reserved2, layer.visible,
        layer.reserved1, layer.labelKind, layer.labelFrame);
}

std::string CMapClassifier::KlsText() const {
    std::string out;
    for (const auto& layer : layers_)
        out += klsLine(*layer);
    return out;
}

bool CMapClassifier::Save(const std::string& file, std::string* error) const {
    // Written beside and renamed over: a failed write leaves the old file whole.
    const std::string temporary = file + ".tmp";
    bool written = false;
    {
        // The inner block closes the stream before the rename, since Windows does not rename a
        // file that is still held open this way.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out)
            out << KlsText();
        // Output is buffered, so a full disk may show up only at the flush; the state is taken
        // after it.
        if (out)
            out.flush();
        written = static_cast<bool>(out);
    }
    std::error_code failure;
    if (written)
        std::filesystem::rename(temporary, file, failure);
    if (!written || failure) {
        // Reuses failure only to keep remove from throwing; the outcome has been decided by then,
        // and a temporary file that was never created is no problem.
        std::filesystem::remove(temporary, failure);
        if (error)
            *error = "Не могу записать файл " + file;
        return false;
    }
    return true;
}

// Databases that share a title give one entry, and layers without a database give none.
std::set<std::string> CMapClassifier::CollectDatabaseTitles() const {
    std::set<std::string> titles;
    for (const auto& layer : layers_)
        if (layer->database)
            titles.insert(layer->database->title);
    return titles;
}

} // namespace pelta::gismap
