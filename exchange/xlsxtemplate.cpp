/*
 * Fills sheets of an .xlsx template with cells, row heights and a picture and saves the result as
 * a workbook. Package holds the zip archive in memory; a part to change is read as text, scanned
 * by scanXml for the offsets of interest and patched there through XmlEdits, so the text around
 * the edits is carried over as it stands. fillWorkbookTemplate runs the steps in order: open, find
 * the sheets, rebuild their rows, mark formulas for recalculation, close the archive, write the
 * output. Failures come back as false or an empty optional with the reason in `error`.
 */
#include "exchange/xlsxtemplate.h"

#include <zip.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "platform/text/utf8.h"

namespace pelta::exchange {

namespace {

// The most characters Excel holds in one cell; mergeSheetData cuts longer texts to this length.
constexpr std::size_t kMaxCellText = 32767;
// A part of a template larger than this is refused rather than unpacked.
constexpr zip_uint64_t kMaxPartBytes = zip_uint64_t{1} << 30;
// Serves twice: as the namespace of the id attribute that ties a sheet to its relationship, and as
// the beginning of the relationship types written for pictures.
constexpr const char* kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// One token of an XML text with its span in the text (QString indices).
struct XmlToken {
    QXmlStreamReader::TokenType type = QXmlStreamReader::NoToken;
    QString name; // local name
    QXmlStreamAttributes attributes;
    qsizetype start = 0;
    qsizetype end = 0;
    int depth = 0; // of an element: 1 for the root
};

// Walks every token of `xml`; false with `error` set when it is not well-formed.
bool scanXml(const QString& xml, const std::function<void(const XmlToken&)>& visit, std::string& error) {
    QXmlStreamReader reader(xml);
    int depth = 0;
    qsizetype offset = 0;
    while (!reader.atEnd()) {
        XmlToken token;
        token.type = reader.readNext();
        // Each token starts where the one before it ended, so the spans follow one another without
        // gaps and can be used to cut or replace pieces of the same string.
        token.start = offset;
        token.end = offset = reader.characterOffset();
        if (token.type == QXmlStreamReader::Invalid)
            break;
        if (token.type == QXmlStreamReader::StartElement) {
            token.depth = ++depth;
            token.name = reader.name().toString();
            token.attributes = reader.attributes();
        } else if (token.type == QXmlStreamReader::EndElement) {
            // The level is lowered after it is stored, so both ends of an element carry the same
            // depth: root start 1, child start 2, child end 2, root end 1.
            token.depth = depth--;
            token.name = reader.name().toString();
        }
        visit(token);
    }
    if (reader.hasError()) {
        error = reader.errorString().toStdString() + " (строка " + std::to_string(reader.lineNumber()) + ")";
        return false;
    }
    return true;
}

// The namespace prefix with its colon of the element starting at `start`, or empty.
QString elementPrefix(const QString& xml, qsizetype start) {
    const qsizetype open = xml.indexOf('<', start);
    const qsizetype blank = xml.indexOf(QRegularExpression("[\\s/>]"), open);
    const qsizetype colon = xml.indexOf(':', open);
    return colon >= 0 && colon < blank ? xml.mid(open + 1, colon - open) : QString();
}

// Text between elements or in attributes, escaped; characters XML cannot hold dropped.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        // Bytes of multi-byte UTF-8 characters are negative where char is signed; as unsigned they
        // are 0x80 and above and pass the test below, which drops control characters only.
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (byte >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r')
                out += ch;
        }
    }
}

// One attribute as it goes into a tag, with a blank in front. The reader has already resolved the
// entities in the value, so it is escaped again; the qualified name keeps the attribute's prefix.
std::string attributeText(const QXmlStreamAttribute& attribute) {
    std::string out = " " + attribute.qualifiedName().toString().toStdString() + "=\"";
    appendEscaped(out, attribute.value().toString().toStdString());
    return out + "\"";
}

// "AB12" → column 28, row 12; 0s when the reference does not parse.
std::pair<int, int> parseCellReference(QStringView reference) {
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isUpper() && reference[i].unicode() < 128; ++i) {
        // The letters are digits of base 26 running from 1 to 26. For "AB": A gives 0 * 26 + 1 =
        // 1, then B gives 1 * 26 + 2 = 28.
        column = column * 26 + (reference[i].unicode() - 'A' + 1);
        if (column > kExcelMaxColumns)
            return {0, 0}; // more letters than any column has; stops before the number overflows
    }
    bool ok = false;
    const int row = reference.mid(i).toInt(&ok);
    if (!ok || column < 1 || column > kExcelMaxColumns || row < 1 || row > kExcelMaxRows)
        return {0, 0};
    return {column, row};
}

// std::to_chars gives the shortest text that reads back as the same double and does not depend on
// the locale: 0.1 becomes "0.1". Non-finite values must be kept out by the caller, since their
// text is not a number in a sheet.
std::string numberText(double value) {
    char buffer[32];
    const auto [end, failure] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return failure == std::errc() ? std::string(buffer, end) : std::string("0");
}

// "xl/worksheets/sheet1.xml" from the folder of the referring part and a relationship's target.
std::string resolvePart(const std::string& folder, const std::string& target) {
    std::vector<std::string> parts;
    std::string path =
        target.starts_with('/') ? target.substr(1) : (folder.empty() ? "" : folder + "/") + target;
    std::string piece;
    // Runs one step past the last character, so that the final piece is added like those that end
    // at a slash.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (piece == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!piece.empty() && piece != ".") {
                parts.push_back(piece);
            }
            piece.clear();
        } else {
            piece += path[i];
        }
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string folderOf(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part name gives "_rels/.rels",
// the relationships of the package itself, which is how readWorkbookParts finds the workbook.
std::string relationshipsOf(const std::string& part) {
    const std::string folder = folderOf(part);
    const std::string file = part.substr(folder.empty() ? 0 : folder.size() + 1);
    return (folder.empty() ? "" : folder + "/") + "_rels/" + file + ".rels";
}

// The archive of a workbook, held in memory and written back to memory.
class Package {
public:
    // The archive is discarded without writing its changes; after a successful finish it is
    // already null. The body runs before the members are destroyed, so the contents in written_
    // outlive the archive that points at them.
    ~Package() {
        if (archive_)
            zip_discard(archive_);
        if (source_)
            zip_source_free(source_);
    }

    bool open(const std::string& path, std::string& error) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "Файл " + path + " не открывается";
            return false;
        }
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Checked before libzip sees the bytes, so that a book of the old format gets a message
        // naming the format needed instead of the general one below.
        if (bytes_.size() >= 4 && static_cast<unsigned char>(bytes_[0]) == 0xD0 &&
            static_cast<unsigned char>(bytes_[1]) == 0xCF && static_cast<unsigned char>(bytes_[2]) == 0x11 &&
            static_cast<unsigned char>(bytes_[3]) == 0xE0) {
            error = "Файл " + path + " — книга старого формата .xls; нужен шаблон .xlsx";
            return false;
        }
        zip_error_t zipError;
        zip_error_init(&zipError);
        // libzip owns its copy: when it writes the new archive it may take
        // over pieces of the old one and frees them as its own.
        void* owned = std::malloc(std::max<std::size_t>(bytes_.size(), 1));
        if (owned)
            std::memcpy(owned, bytes_.data(), bytes_.size());
        source_ = owned ? zip_source_buffer_create(owned, bytes_.size(), 1, &zipError) : nullptr;
        // Without a source nobody has taken the buffer over, so it is released here. archive_ then
        // stays null as well, and the failure is reported by the same branch as a file that is not
        // a zip archive.
        if (!source_)
            std::free(owned);
        // The swap gives the memory back at once, which clear() would not; from here on only
        // libzip's copy is needed.
        std::string().swap(bytes_);
        if (source_) {
            // An opened archive takes over one reference to the source and drops it on closing.
            // This second one keeps source_ alive after zip_close, because finish reads the new
            // archive's bytes from it.
            zip_source_keep(source_);
            archive_ = zip_open_from_source(source_, ZIP_CHECKCONS, &zipError);
        }
        if (!archive_) {
            error = "Файл " + path + " не является книгой .xlsx: " + zip_error_strerror(&zipError);
            zip_error_fini(&zipError);
            return false;
        }
        zip_error_fini(&zipError);
        path_ = path;
        return true;
    }

    // Counts the changes made so far: a part added by write is present, one taken out by remove is
    // not. freePart and addRelationship depend on this when several sheets get pictures.
    bool has(const std::string& name) const { return zip_name_locate(archive_, name.c_str(), 0) >= 0; }

    std::optional<QString> read(const std::string& name, std::string& error) const {
        // A part written in this package is read from what was written: the
        // archive refuses to open an entry changed since it was opened.
        if (const auto found = latest_.find(name); found != latest_.end())
            return withoutMark(
                QString::fromUtf8(found->second->data(), static_cast<qsizetype>(found->second->size())));
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
        zip_stat_t stat;
        // The size must be known before reading, because it sets the buffer's length and is held
        // against kMaxPartBytes before anything is unpacked.
        if (index < 0 || zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE)) {
            error = "в книге " + path_ + " нет части " + name;
            return std::nullopt;
        }
        if (stat.size > kMaxPartBytes) {
            error = "часть " + name + " книги " + path_ + " больше 1 ГБ";
            return std::nullopt;
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
            zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0), zip_fclose);
        QByteArray data(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        // A short read counts as a failure: the buffer is not initialised, so its tail would
        // otherwise hold arbitrary bytes.
        if (!file || zip_fread(file.get(), data.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
            error = "часть " + name + " книги " + path_ + " не читается: " + zip_strerror(archive_);
            return std::nullopt;
        }
        return withoutMark(QString::fromUtf8(data));
    }

    // The reader skips a byte-order mark: the offsets count from after it.
    static QString withoutMark(QString text) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }

    // Adds or replaces a part. libzip reads the content only when the archive closes, so the text
    // is moved into written_ and stays there; writing a part again adds another text and points
    // latest_ at it. The source belongs to libzip once zip_file_add succeeds and is freed here
    // when it does not.
    bool write(const std::string& name, std::string content, std::string& error) {
        written_.push_back(std::move(content));
        const std::string& held = written_.back();
        zip_source_t* source = zip_source_buffer(archive_, held.data(), held.size(), 0);
        // A part replaced goes as a new entry: libzip drops the level set for
        // an entry that keeps its former method.
        remove(name);
        const zip_int64_t index =
            source ? zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            error = "часть " + name + " не записывается: " + zip_strerror(archive_);
            return false;
        }
        // The fastest deflate: the default (the best) takes most of the time of a large sheet.
        zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
        latest_[name] = &held;
        return true;
    }

    // A name the archive does not have is no error. The entry in latest_ goes too, or read would
    // still return the content of a removed part.
    void remove(const std::string& name) {
        latest_.erase(name);
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
        if (index >= 0)
            zip_delete(archive_, static_cast<zip_uint64_t>(index));
    }

    // The new archive's bytes; the package is spent afterwards.
    std::optional<QByteArray> finish(std::string& error) {
        // zip_close writes the new archive into source_, the memory buffer the old one was opened
        // from, and frees the archive on success. On failure the archive remains and is left to
        // the destructor.
        if (zip_close(archive_) != 0) {
            error = std::string("архив не собирается: ") + zip_strerror(archive_);
            return std::nullopt;
        }
        // Must be cleared right after closing, or the destructor would discard an archive that is
        // already freed.
        archive_ = nullptr;
        zip_stat_t stat;
        // The source now describes the new archive, so the size asked for here is that of the
        // result, not of the template.
        if (zip_source_stat(source_, &stat) != 0 || zip_source_open(source_) != 0) {
            error = "архив не собирается";
            return std::nullopt;
        }
        QByteArray out(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        const zip_int64_t got = zip_source_read(source_, out.data(), stat.size);
        zip_source_close(source_);
        if (got != static_cast<zip_int64_t>(stat.size)) {
            error = "архив не собирается";
            return std::nullopt;
        }
        return out;
    }

private:
    std::string path_;
    std::string bytes_;
    std::deque<std::string> written_; // contents handed to libzip, kept until the archive closes
    // Points into written_, which is a deque because push_back leaves the addresses of its
    // elements unchanged. With a vector, growth could move the strings and break both these
    // pointers and the ones libzip holds.
    std::map<std::string, const std::string*> latest_; // the written content of each part
    zip_source_t* source_ = nullptr;
    zip_t* archive_ = nullptr;
};

struct Relationship {
    std::string id;
    std::string type;
    std::string target; // resolved part name
};

// A part without a relationships part gives an empty list; an empty optional means that the
// relationships exist but cannot be read. Targets are resolved against the folder of `part`, not
// the _rels folder: for "xl/workbook.xml", "worksheets/sheet1.xml" becomes
// "xl/worksheets/sheet1.xml". External targets are kept as written.
std::optional<std::vector<Relationship>> readRelationships(const Package& package, const std::string& part,
                                                           std::string& error) {
    std::vector<Relationship> out;
    const std::string name = relationshipsOf(part);
    if (!package.has(name))
        return out;
    const auto xml = package.read(name, error);
    if (!xml)
        return std::nullopt;
    const std::string folder = folderOf(part);
    if (!scanXml(
            *xml,
            [&](const XmlToken& t) {
                if (t.type == QXmlStreamReader::StartElement && t.name == u"Relationship") {
                    Relationship r;
                    r.id = t.attributes.value("Id").toString().toStdString();
                    r.type = t.attributes.value("Type").toString().toStdString();
                    const std::string target = t.attributes.value("Target").toString().toStdString();
                    r.target = t.attributes.value("TargetMode") == u"External" ? target
                                                                               : resolvePart(folder, target);
                    out.push_back(std::move(r));
                }
            },
            error)) {
        error = "часть " + name + ": " + error;
        return std::nullopt;
    }
    return out;
}

// Compares the last segment of the type's address and leaves the address before it unchecked. The
// size test comes first because the slash is looked up one place before the tail.
bool typeEnds(const std::string& type, std::string_view tail) {
    return type.size() > tail.size() && type.ends_with(tail) && type[type.size() - tail.size() - 1] == '/';
}

// The workbook part, its sheets' parts in tab order, and the active tab.
struct WorkbookParts {
    std::string workbook;
    std::vector<std::string> sheetNames;
    std::vector<std::string> sheetParts;
    int active = 1;
    std::vector<Relationship> relationships;
};

// Goes from the package's relationships to the workbook part, and from the ids of its sheet
// elements through the workbook's relationships to the sheets' parts. `path` is used for messages
// only.
std::optional<WorkbookParts> readWorkbookParts(const Package& package, const std::string& path,
                                               std::string& error) {
    WorkbookParts parts;
    const auto root = readRelationships(package, "", error);
    if (!root)
        return std::nullopt;
    for (const Relationship& r : *root)
        if (typeEnds(r.type, "officeDocument"))
            parts.workbook = r.target;
    if (parts.workbook.empty() || !package.has(parts.workbook)) {
        error = "Файл " + path + " не является книгой .xlsx: нет описания книги";
        return std::nullopt;
    }
    const auto relationships = readRelationships(package, parts.workbook, error);
    const auto xml = relationships ? package.read(parts.workbook, error) : std::nullopt;
    if (!xml) {
        error = "Файл " + path + " поврежден: " + error;
        return std::nullopt;
    }
    parts.relationships = *relationships;
    bool missing = false;
    const bool wellFormed = scanXml(
        *xml,
        [&](const XmlToken& t) {
            if (t.type != QXmlStreamReader::StartElement)
                return;
            if (t.name == u"sheet") {
                // Looked up by namespace, so the prefix the workbook uses for it does not matter.
                const std::string id = t.attributes.value(kRelationshipsNs, "id").toString().toStdString();
                const auto found = std::find_if(parts.relationships.begin(), parts.relationships.end(),
                                                [&](const Relationship& r) { return r.id == id; });
                // One sheet without a part fails the whole workbook. Leaving it out would shift
                // the numbers of the sheets after it, and a fill could land on the wrong one.
                if (found == parts.relationships.end() || !package.has(found->target)) {
                    missing = true;
                    return;
                }
                parts.sheetNames.push_back(t.attributes.value("name").toString().toStdString());
                parts.sheetParts.push_back(found->target);
            } else if (t.name == u"workbookView" && t.attributes.hasAttribute("activeTab")) {
                // The attribute counts tabs from 0: activeTab="2" is sheet 3. A value outside the
                // sheets found falls back to the first one below.
                parts.active = t.attributes.value("activeTab").toInt() + 1;
            }
        },
        error);
    if (!wellFormed || missing || parts.sheetParts.empty()) {
        error = "Файл " + path + " поврежден: " + (wellFormed ? std::string("нет листа книги") : error);
        return std::nullopt;
    }
    if (parts.active < 1 || parts.active > static_cast<int>(parts.sheetParts.size()))
        parts.active = 1;
    return parts;
}

// Text edits of one XML part, applied together.
class XmlEdits {
public:
    using Writer = std::function<void(std::string&)>;
    void replace(qsizetype start, qsizetype end, std::string text) {
        edits_.push_back({start, end, std::move(text), {}});
    }
    // The span's new text appended by `writer` while the part is put together.
    void replace(qsizetype start, qsizetype end, Writer writer) {
        edits_.push_back({start, end, {}, std::move(writer)});
    }
    void insert(qsizetype at, std::string text) { replace(at, at, std::move(text)); }
    std::string apply(const QString& xml) {
        // Stable, so insertions at the same offset appear in the order they were recorded.
        std::stable_sort(edits_.begin(), edits_.end(),
                         [](const Edit& a, const Edit& b) { return a.start < b.start; });
        std::string out;
        qsizetype at = 0;
        for (const Edit& e : edits_) {
            out += xml.mid(at, e.start - at).toStdString();
            // The writer gets the whole output so far, not a piece of its own: its size at that
            // moment is the position of the new text in the result. fillWorkbookTemplate uses this
            // to find its placeholder again.
            if (e.writer)
                e.writer(out);
            else
                out += e.text;
            at = e.end;
        }
        out += xml.mid(at).toStdString();
        return out;
    }

private:
    struct Edit {
        qsizetype start, end;
        std::string text;
        Writer writer;
    };
    std::vector<Edit> edits_;
};

// Where a child of the root goes: before the first child named in `later`, else before the root's end.
struct InsertPoint {
    std::vector<QString> later;
    qsizetype at = -1;
    void see(const XmlToken& t) {
        if (at < 0 && t.type == QXmlStreamReader::StartElement && t.depth == 2 &&
            std::find(later.begin(), later.end(), t.name) != later.end())
            at = t.start;
        if (at < 0 && t.type == QXmlStreamReader::EndElement && t.depth == 1)
            at = t.start;
    }
};

// A row of the template's sheet: its attributes and its cells' XML by column.
struct TemplateRow {
    QXmlStreamAttributes attributes;
    std::map<int, QString> cells; // column → the cell's XML as it stands
    std::map<int, int> styles;    // column → style index of the cell
};

// What scanSheet finds in one pass: offsets into the sheet's text, -1 where the element is absent,
// and the contents of the rows. It must be used with the very text that was scanned.
struct SheetScan {
    QString prefix; // the root's namespace prefix with its colon, or empty
    qsizetype dimensionStart = -1, dimensionEnd = -1;
    qsizetype sheetDataStart = -1, sheetDataEnd = -1;
    std::vector<std::tuple<int, int, int>> columnStyles; // min, max, style
    std::map<int, TemplateRow> rows;
    bool hasDrawing = false;
    // The elements that follow the drawing in a worksheet's fixed order of children.
    InsertPoint drawingPoint{{"legacyDrawing", "legacyDrawingHF", "drawingHF", "picture", "oleObjects",
                              "controls", "webPublishItems", "tableParts", "extLst"}};
};

// Elements are recognised by name together with depth, since extensions deeper in the sheet may
// use the same names. Rows and cells count only inside sheetData.
bool scanSheet(const QString& xml, SheetScan& scan, std::string& error) {
    int row = 0, column = 0;
    qsizetype cellStart = -1;
    bool inSheetData = false;
    bool ok = scanXml(
        xml,
        [&](const XmlToken& t) {
            scan.drawingPoint.see(t);
            if (t.type == QXmlStreamReader::StartElement) {
                if (t.depth == 1) {
                    scan.prefix = elementPrefix(xml, t.start);
                } else if (t.depth == 2 && t.name == u"dimension") {
                    scan.dimensionStart = t.start;
                } else if (t.depth == 2 && t.name == u"sheetData") {
                    scan.sheetDataStart = t.start;
                    inSheetData = true;
                } else if (t.depth == 2 && t.name == u"drawing") {
                    scan.hasDrawing = true;
                } else if (t.depth == 3 && t.name == u"col") {
                    // A col element covers a range of columns: min="2" max="4" style="7" gives
                    // columns B to D style 7. mergeSheetData falls back on these for cells the
                    // template does not have.
                    if (t.attributes.hasAttribute("style"))
                        scan.columnStyles.emplace_back(t.attributes.value("min").toInt(),
                                                       t.attributes.value("max").toInt(),
                                                       t.attributes.value("style").toInt());
                } else if (inSheetData && t.depth == 3 && t.name == u"row") {
                    // The row number may be left out and then follows the previous row: after
                    // r="5" comes 6. Cells without a reference are counted on in the same way,
                    // starting from column 1 in each row.
                    row = t.attributes.hasAttribute("r") ? t.attributes.value("r").toInt() : row + 1;
                    column = 0;
                    scan.rows[row].attributes = t.attributes;
                } else if (inSheetData && t.depth == 4 && t.name == u"c") {
                    column = t.attributes.hasAttribute("r")
                                 ? parseCellReference(t.attributes.value("r")).first
                                 : column + 1;
                    cellStart = t.start;
                    if (t.attributes.hasAttribute("s"))
                        scan.rows[row].styles[column] = t.attributes.value("s").toInt();
                }
            } else if (t.type == QXmlStreamReader::EndElement) {
                if (t.depth == 2 && t.name == u"dimension")
                    scan.dimensionEnd = t.end;
                else if (t.depth == 2 && t.name == u"sheetData") {
                    scan.sheetDataEnd = t.end;
                    inSheetData = false;
                } else if (inSheetData && t.depth == 4 && t.name == u"c" && column > 0 && row > 0)
                    scan.rows[row].cells[column] = xml.mid(cellStart, t.end - cellStart);
            }
        },
        error);
    if (ok && (scan.sheetDataStart < 0 || scan.sheetDataEnd < 0)) {
        error = "нет данных листа (sheetData)";
        ok = false;
    }
    return ok;
}

// The new sheetData of the template's rows with the fill's cells put in,
// appended to `out`; the used range in `bounds`. The fill's rows go as they
// are written, so that the rows and their XML are not held whole together.
void mergeSheetData(const SheetScan& scan, WorkbookSheetFill& fill, std::array<int, 4>& bounds,
                    std::string& out) {
    const QString& p = scan.prefix;
    const std::string prefix = p.toStdString();
    // The union of the template's rows, the filled rows and the rows with a height set, so a
    // height alone is enough to make a row. The set also puts them in ascending order, which
    // sheetData requires.
    std::set<int> rowNumbers;
    for (const auto& [r, ignored] : scan.rows)
        rowNumbers.insert(r);
    for (const auto& [r, ignored] : fill.rows)
        rowNumbers.insert(r);
    for (const auto& [r, ignored] : fill.heights)
        rowNumbers.insert(r);
    const auto columnStyle = [&](int column) -> std::optional<int> {
        for (const auto& [min, max, style] : scan.columnStyles)
            if (column >= min && column <= max)
                return style;
        return std::nullopt;
    };
    const auto widen = [&](int r, int c) {
        // Top row, left column, bottom row, right column. The caller starts them at the largest
        // row and column and at 0, so a first cell in row 3, column 2 makes them 3, 2, 3, 2.
        bounds[0] = std::min(bounds[0], r);
        bounds[1] = std::min(bounds[1], c);
        bounds[2] = std::max(bounds[2], r);
        bounds[3] = std::max(bounds[3], c);
    };
    out += "<" + prefix + "sheetData>";
    for (const int r : rowNumbers) {
        const auto templateRow = scan.rows.find(r);
        const auto fillRow = fill.rows.find(r);
        const auto height = fill.heights.find(r);
        std::optional<int> rowStyle;
        out += "<" + prefix + "row r=\"" + std::to_string(r) + "\"";
        if (templateRow != scan.rows.end()) {
            const QXmlStreamAttributes& a = templateRow->second.attributes;
            // A row's style index applies only when customFormat is on; otherwise it is left out
            // of the choice of style below.
            if (a.value("customFormat") == u"1" || a.value("customFormat") == u"true")
                rowStyle = a.value("s").toInt();
            for (const QXmlStreamAttribute& attribute : a) {
                const QStringView name = attribute.qualifiedName();
                // The used range of the row changes; the height may be set anew.
                if (name == u"r" || name == u"spans" ||
                    (height != fill.heights.end() && (name == u"ht" || name == u"customHeight")))
                    continue;
                out += attributeText(attribute);
            }
        }
        if (height != fill.heights.end())
            out += " ht=\"" + numberText(height->second) + "\" customHeight=\"1\"";
        out += ">";
        std::set<int> columns;
        if (templateRow != scan.rows.end())
            for (const auto& [c, ignored] : templateRow->second.cells)
                columns.insert(c);
        // An empty cell of the fill does not create a cell, but it does clear one the template
        // already has at that place.
        if (fillRow != fill.rows.end())
            for (std::size_t i = 0; i < fillRow->second.size(); ++i)
                if (fillRow->second[i].kind != ExcelCell::Kind::Empty)
                    columns.insert(static_cast<int>(i) + 1);
        for (const int c : columns) {
            const ExcelCell* put = nullptr;
            // A filled row governs the columns up to its length. With three cells given and
            // template cells in columns 2 and 5, column 2 is rewritten and column 5 is copied as
            // it stands. A column without a given cell must have come from the template, which is
            // why the lookup with at() below finds it.
            if (fillRow != fill.rows.end() && static_cast<std::size_t>(c) <= fillRow->second.size())
                put = &fillRow->second[static_cast<std::size_t>(c - 1)];
            const bool inTemplate = templateRow != scan.rows.end() && templateRow->second.cells.count(c) != 0;
            if (!put) {
                out += templateRow->second.cells.at(c).toStdString();
                widen(r, c);
                continue;
            }
            std::optional<int> style;
            if (templateRow != scan.rows.end())
                if (const auto s = templateRow->second.styles.find(c); s != templateRow->second.styles.end())
                    style = s->second;
            // A cell of the template keeps its own style, or the default one if it names none.
            // Only a cell new to the sheet takes the row's style, and the column's if the row has
            // none, as a cell typed in by hand would.
            if (!style && !inTemplate)
                style = rowStyle ? rowStyle : columnStyle(c);
            out += "<" + prefix + "c r=\"" + excelColumnName(c) + std::to_string(r) + "\"";
            if (style && *style != 0)
                out += " s=\"" + std::to_string(*style) + "\"";
            widen(r, c);
            // The number 2.5 in row 3, column 2 becomes <c r="B3"><v>2.5</v></c>. NaN and
            // infinities have no form in a sheet and end in the last branch, as do empty cells: an
            // element with a style at most and no value.
            if (put->kind == ExcelCell::Kind::Number && std::isfinite(put->number)) {
                out +=
                    "><" + prefix + "v>" + numberText(put->number) + "</" + prefix + "v></" + prefix + "c>";
            } else if (put->kind == ExcelCell::Kind::Text && !put->text.empty()) {
                // The text goes into the cell itself, so the workbook's shared strings part needs
                // no change. The xml:space attribute keeps blanks at the ends of the text.
                out += " t=\"inlineStr\"><" + prefix + "is><" + prefix + "t xml:space=\"preserve\">";
                appendEscaped(out, text::charLength(put->text) > kMaxCellText
                                       ? text::cutChars(put->text, kMaxCellText)
                                       : put->text);
                out += "</" + prefix + "t></" + prefix + "is></" + prefix + "c>";
            } else {
                out += "/>";
            }
        }
        out += "</" + prefix + "row>";
        // Frees the row as soon as its XML exists. The loop runs over rowNumbers, so erasing does
        // not disturb it, but the fill is used up and cannot be merged a second time.
        if (fillRow != fill.rows.end())
            fill.rows.erase(fillRow);
    }
    out += "</" + prefix + "sheetData>";
}

// Width and height of a PNG in pixels; 0s when the bytes are no PNG.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::vector<unsigned char>& png) {
    // The size stands in the header chunk: 8 bytes of signature, 4 of length and 4 of chunk type
    // come first, so the width is at 16 and the height at 20, 24 bytes in all. The words have the
    // high byte first: 00 00 02 80 is 640.
    if (png.size() < 24 || png[0] != 0x89 || png[1] != 'P' || png[2] != 'N' || png[3] != 'G')
        return {0, 0};
    const auto word = [&](std::size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
               (std::uint32_t{png[at + 2]} << 8) | std::uint32_t{png[at + 3]};
    };
    return {word(16), word(20)};
}

// Tries 1, 2, 3 and so on until a name is free: with image1.png present the result is image2.png.
// The part has to be written before the next call with the same stem, or the same name comes out
// again.
std::string freePart(const Package& package, const std::string& stem, const std::string& extension) {
    for (int n = 1;; ++n) {
        const std::string name = stem + std::to_string(n) + extension;
        if (!package.has(name))
            return name;
    }
}

// A relationship added to the relationships part of `part` (created when absent); its id.
std::optional<std::string> addRelationship(Package& package, const std::string& part, const std::string& type,
                                           const std::string& target, std::string& error) {
    const std::string name = relationshipsOf(part);
    const auto existing = readRelationships(package, part, error);
    if (!existing)
        return std::nullopt;
    std::string id;
    for (int n = 1; id.empty(); ++n) {
        const std::string candidate = "rIdPelta" + std::to_string(n);
        // Ids must be unique within one relationships part, and the template may already hold ids
        // of this form from an earlier fill.
        if (std::none_of(existing->begin(), existing->end(),
                         [&](const Relationship& r) { return r.id == candidate; }))
            id = candidate;
    }
    const std::string element =
        "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
    if (!package.has(name)) {
        if (!package.write(name,
                           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                               element + "</Relationships>",
                           error))
            return std::nullopt;
        return id;
    }
    const auto xml = package.read(name, error);
    if (!xml)
        return std::nullopt;
    // No names to stop at: the new element goes before the closing tag, after the relationships
    // already there.
    InsertPoint end{{}};
    if (!scanXml(
            *xml, [&](const XmlToken& t) { end.see(t); }, error))
        return std::nullopt;
    XmlEdits edits;
    edits.insert(end.at, element);
    if (!package.write(name, edits.apply(*xml), error))
        return std::nullopt;
    return id;
}

// [Content_Types].xml with a PNG default and an override of `drawingPart`.
bool addPictureContentTypes(Package& package, const std::string& drawingPart, std::string& error) {
    const std::string name = "[Content_Types].xml";
    const auto xml = package.read(name, error);
    if (!xml)
        return false;
    bool hasPng = false;
    InsertPoint end{{}};
    if (!scanXml(
            *xml,
            [&](const XmlToken& t) {
                end.see(t);
                if (t.type == QXmlStreamReader::StartElement && t.name == u"Default" &&
                    t.attributes.value("Extension").compare(u"png", Qt::CaseInsensitive) == 0)
                    hasPng = true;
            },
            error))
        return false;
    XmlEdits edits;
    edits.insert(end.at,
                 std::string(hasPng ? "" : "<Default Extension=\"png\" ContentType=\"image/png\"/>") +
                     "<Override PartName=\"/" + drawingPart +
                     "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>");
    return package.write(name, edits.apply(*xml), error);
}

// The picture as a new drawing of the sheet at A1; the sheet's <drawing> element to insert.
std::optional<std::string> addPicture(Package& package, const std::string& sheetPart,
                                      const std::vector<unsigned char>& png, std::string& error) {
    const auto [width, height] = pngSize(png);
    if (width == 0 || height == 0) {
        error = "рисунок не в формате PNG";
        return std::nullopt;
    }
    const std::string media = freePart(package, "xl/media/image", ".png");
    const std::string drawing = freePart(package, "xl/drawings/drawing", ".xml");
    if (!package.write(media, std::string(png.begin(), png.end()), error))
        return std::nullopt;
    const auto imageId = addRelationship(package, drawing, std::string(kRelationshipsNs) + "/image",
                                         "../media/" + media.substr(media.rfind('/') + 1), error);
    if (!imageId)
        return std::nullopt;
    // EMU: 9525 per pixel at 96 dpi.
    const std::string cx = std::to_string(std::uint64_t{width} * 9525);
    const std::string cy = std::to_string(std::uint64_t{height} * 9525);
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
        std::string(kRelationshipsNs) +
        "\"><xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" +
        cx + "\" cy=\"" + cy +
        "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture 1\"/><xdr:cNvPicPr><a:picLocks "
        "noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" +
        *imageId +
        "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" "
        "y=\"0\"/><a:ext "
        "cx=\"" +
        cx + "\" cy=\"" + cy +
        "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
        "</xdr:oneCellAnchor></xdr:wsDr>";
    if (!package.write(drawing, xml, error) || !addPictureContentTypes(package, drawing, error))
        return std::nullopt;
    const auto sheetId = addRelationship(package, sheetPart, std::string(kRelationshipsNs) + "/drawing",
                                         "../drawings/" + drawing.substr(drawing.rfind('/') + 1), error);
    if (!sheetId)
        return std::nullopt;
    // The r prefix is declared on the element itself, so it does not depend on what the sheet's
    // root declares.
    return "<drawing xmlns:r=\"" + std::string(kRelationshipsNs) + "\" r:id=\"" + *sheetId + "\"/>";
}

// A removed part's element (by attribute value) taken out of an XML part.
bool removeElement(Package& package, const std::string& name, const QString& element,
                   const QString& attribute, const std::function<bool(QStringView)>& matches,
                   std::string& error) {
    if (!package.has(name))
        return true;
    const auto xml = package.read(name, error);
    if (!xml)
        return false;
    XmlEdits edits;
    qsizetype start = -1;
    bool any = false;
    if (!scanXml(
            *xml,
            [&](const XmlToken& t) {
                if (t.type == QXmlStreamReader::StartElement && t.name == element &&
                    matches(t.attributes.value(attribute)))
                    start = t.start;
                else if (t.type == QXmlStreamReader::EndElement && t.name == element && start >= 0) {
                    edits.replace(start, t.end, std::string());
                    start = -1;
                    any = true;
                }
            },
            error))
        return false;
    return !any || package.write(name, edits.apply(*xml), error);
}

// Formulas recalculated on opening (their cached values may depend on the cells
// filled), and the calculation chain dropped (it may name cells that hold values now).
bool recalculateOnOpening(Package& package, const WorkbookParts& parts, std::string& error) {
    for (const Relationship& r : parts.relationships) {
        if (!typeEnds(r.type, "calcChain"))
            continue;
        package.remove(r.target);
        const QString id = QString::fromStdString(r.id);
        // Content types name parts from the root with a leading slash, while resolved targets have
        // none: "xl/calcChain.xml" is listed there as "/xl/calcChain.xml".
        const QString part = "/" + QString::fromStdString(r.target);
        if (!removeElement(
                package, relationshipsOf(parts.workbook), "Relationship", "Id",
                [&](QStringView v) { return v == id; }, error) ||
            !removeElement(
                package, "[Content_Types].xml", "Override", "PartName",
                [&](QStringView v) { return v == part; }, error))
            return false;
    }
    const auto xml = package.read(parts.workbook, error);
    if (!xml)
        return false;
    // The elements that follow calcPr in a workbook's fixed order of children, for a template that
    // has no calcPr of its own.
    InsertPoint point{{"oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes",
                       "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"}};
    XmlEdits edits;
    bool found = false;
    QString prefix;
    if (!scanXml(
            *xml,
            [&](const XmlToken& t) {
                point.see(t);
                if (t.type != QXmlStreamReader::StartElement)
                    return;
                if (t.depth == 1) {
                    prefix = elementPrefix(*xml, t.start);
                } else if (t.depth == 2 && t.name == u"calcPr") {
                    found = true;
                    const QString tag = xml->mid(t.start, t.end - t.start);
                    std::string rebuilt = "<" + (prefix + "calcPr").toStdString();
                    // The old fullCalcOnLoad is left out before the new one is added, since an
                    // attribute given twice makes the XML malformed. The other calculation
                    // settings are kept.
                    for (const QXmlStreamAttribute& a : t.attributes)
                        if (a.qualifiedName() != u"fullCalcOnLoad")
                            rebuilt += attributeText(a);
                    rebuilt += " fullCalcOnLoad=\"1\"";
                    // Only the start tag is replaced, so it must end as before: an element closed
                    // in one tag stays closed, and one with a separate end tag stays open for it.
                    rebuilt += tag.endsWith("/>") ? "/>" : ">";
                    edits.replace(t.start, t.end, rebuilt);
                }
            },
            error))
        return false;
    if (!found)
        edits.insert(point.at, "<" + (prefix + "calcPr").toStdString() + " fullCalcOnLoad=\"1\"/>");
    return package.write(parts.workbook, edits.apply(*xml), error);
}

} // namespace

// Lists the sheets without changing the file: the package is read into memory and discarded on
// return. The active sheet is counted from 1, like the keys fillWorkbookTemplate takes.
std::optional<WorkbookSheets> readWorkbookSheets(const std::string& path, std::string& error) {
    Package package;
    if (!package.open(path, error))
        return std::nullopt;
    const auto parts = readWorkbookParts(package, path, error);
    if (!parts)
        return std::nullopt;
    return WorkbookSheets{parts->sheetNames, parts->active};
}

// `sheets` is taken by value because merging uses up its rows. Nothing reaches `outputPath` until
// the whole workbook has been put together in memory, so an error on the way leaves an existing
// output file as it was.
bool fillWorkbookTemplate(const std::string& templatePath, const std::string& outputPath,
                          std::map<int, WorkbookSheetFill> sheets, std::string& error) {
    Package package;
    if (!package.open(templatePath, error))
        return false;
    const auto parts = readWorkbookParts(package, templatePath, error);
    if (!parts)
        return false;
    const int count = static_cast<int>(parts->sheetParts.size());
    // All numbers are checked before any sheet is built, which also keeps the index into
    // sheetParts within range.
    for (const auto& [number, ignored] : sheets)
        if (number < 1 || number > count) {
            error = "В шаблоне " + templatePath + " нет листа " + std::to_string(number);
            return false;
        }
    for (auto& [number, fill] : sheets) {
        const std::string& part = parts->sheetParts[static_cast<std::size_t>(number - 1)];
        std::string why;
        const auto xml = package.read(part, why);
        SheetScan scan;
        if (!xml || !scanSheet(*xml, scan, why)) {
            error = "Лист " + std::to_string(number) + " шаблона " + templatePath + " поврежден: " + why;
            return false;
        }
        XmlEdits edits;
        // The used range is known once the rows are merged: the dimension is
        // written as a placeholder of its longest length and put in after.
        std::array<int, 4> bounds{kExcelMaxRows, kExcelMaxColumns, 0, 0};
        // 21 blanks between the quotes, the length of the longest range. A shorter range makes the
        // element shorter when it is put in. A template without a dimension element does not get
        // one.
        const std::string placeholder = "<" + scan.prefix.toStdString() + "dimension ref=\"" +
                                        std::string(std::strlen("XFD1048576:XFD1048576"), ' ') + "\"/>";
        std::size_t dimensionAt = std::string::npos;
        if (scan.dimensionStart >= 0 && scan.dimensionEnd >= 0)
            edits.replace(scan.dimensionStart, scan.dimensionEnd, [&](std::string& out) {
                dimensionAt = out.size();
                out += placeholder;
            });
        // This writer runs only inside apply, so `bounds` means nothing before that, and `scan`,
        // `fill` and `bounds`, held by reference, must live until then.
        edits.replace(scan.sheetDataStart, scan.sheetDataEnd,
                      [&](std::string& out) { mergeSheetData(scan, fill, bounds, out); });
        if (!fill.picture.empty()) {
            // A sheet has room for a single drawing element, so a second one cannot be added
            // beside the template's own.
            if (scan.hasDrawing) {
                error = "На листе " + std::to_string(number) + " шаблона " + templatePath +
                        " уже есть рисунки: график не вставлен";
                return false;
            }
            const auto drawing = addPicture(package, part, fill.picture, why);
            if (!drawing) {
                error = "Рисунок листа " + std::to_string(number) + " не вставлен: " + why;
                return false;
            }
            edits.insert(scan.drawingPoint.at, *drawing);
        }
        std::string sheet = edits.apply(*xml);
        if (dimensionAt != std::string::npos) {
            // A bottom row still at 0 means that no cell was written; the sheet is then given the
            // range A1.
            const std::string range = bounds[2] > 0
                                          ? excelRangeName(bounds[0], bounds[1], bounds[2], bounds[3])
                                          : std::string("A1");
            sheet.replace(dimensionAt, placeholder.size(),
                          "<" + scan.prefix.toStdString() + "dimension ref=\"" + range + "\"/>");
        }
        if (!package.write(part, std::move(sheet), why)) {
            error = "Лист " + std::to_string(number) + " не записан: " + why;
            return false;
        }
    }
    std::string why;
    if (!recalculateOnOpening(package, *parts, why)) {
        error = "Шаблон " + templatePath + " поврежден: " + why;
        return false;
    }
    // The last use of the package: its archive is closed here, so every part must have been
    // written by now.
    const auto bytes = package.finish(why);
    if (!bytes) {
        error = "Файл " + outputPath + " не записан: " + why;
        return false;
    }
    QSaveFile out(QString::fromStdString(outputPath));
    // Cleared so that the message below does not pick up an error number left by an earlier call.
    errno = 0;
    // QSaveFile writes to a temporary file and puts it in place of the target on commit. The
    // commit is reached only when every byte has been accepted, so a full disk does not leave a
    // cut-off workbook at the output path.
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit()) {
        error = "Файл " + outputPath + " не записан: " +
                workbookWriteFailure(outputPath, errno, static_cast<std::uintmax_t>(bytes->size()),
                                     out.errorString().toStdString());
        return false;
    }
    return true;
}

} // namespace pelta::exchange
