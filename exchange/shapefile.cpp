/*
 * Writes tables of the open scheme as ESRI shapefile layers, one record for each pair of a table
 * row and a shape that carries the row's key. The shapes are gathered from the main graph and the
 * additional schemes' graphs and sorted by key; the table is then read once and each row looks up
 * its shapes by binary search. Columns become dBASE fields through a plan made once per column,
 * with text in code page 1251. Shapelib does the formatting, but its file access goes through a
 * buffered file object whose failures collect in a per-thread flag. That flag has to be cleared
 * before the files are created and read after they are closed. A layer that fails to write is
 * removed whole.
 */
#include "exchange/shapefile.h"

#include <fcntl.h>
#include <shapefil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "dbaccess/dbfile.h"
#include "dbaccess/geometryblob.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::exchange {

namespace fs = std::filesystem;

namespace {

// Windows ANSI 1251 in the dBASE language-driver byte.
constexpr const char* kCodePageMark = "LDID/201";

std::string cp1251(std::string_view utf8) {
    return text::fromUtf8(text::CodePage::Cp1251, utf8);
}

// Days from 1899-12-30 (an OLE date's day) to a civil date.
void civilOfOleDay(long day, int& year, int& month, int& dayOfMonth) {
    // Example: day 25569 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is
    // 1970-01-01.
    long z = day - 25569 + 719468; // to days from 1970-01-01, then from 0000-03-01
    // Division truncates toward zero, so a negative z is shifted first to land in the era below;
    // doe then stays within 0 to 146096.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // The corrections take the leap days out of doe before the division by 365; without them the
    // last days of a leap cycle would fall into the next year.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March (mp 0) to February (mp 11), which puts the leap day at the end of
    // the year; five months from March have 153 days, hence the fraction. January and February
    // belong to the next civil year, which the year line adds.
    const long mp = (5 * doy + 2) / 153;
    dayOfMonth = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// A column as a dBASE field.
struct FieldPlan {
    dao::DataType type = dao::DataType::Text;
    char letter = 'C';
    int width = 0;
    int decimals = 0;
};

// A .dbf field name of at most ten characters that no earlier field of the
// table has: names cut to ten characters may meet (f_koef_povr and
// f_koef_povr_2goda), and readers take the first of two equal names.
std::string uniqueFieldName(const std::string& cut, std::set<std::string>& used) {
    // Names are compared in upper case, but the name returned keeps its own case.
    const auto key = [](std::string name) {
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    };
    std::string name = cut;
    // Every try starts again from the cut name, so suffixes replace each other and do not pile up.
    // The second "f_koef_pov" keeps eight characters and becomes "f_koef_p_1"; from the tenth try
    // on, seven are kept.
    for (int n = 1; !used.insert(key(name)).second; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        name = cut.substr(0, 10 - suffix.size()) + suffix;
    }
    return name;
}

FieldPlan planOf(const dao::FieldDef& field) {
    switch (field.type) {
    case dao::DataType::Text: {
        // A text column without a size counts as 255 and is then clamped to 254, the widest C
        // field used here.
        const int size = field.size <= 0 ? 255 : field.size;
        return {field.type, 'C', std::clamp(size, 1, 254), 0};
    }
    case dao::DataType::Date:
        // Eight characters hold a date as yyyymmdd.
        return {field.type, 'D', 8, 0};
    case dao::DataType::Double:
    case dao::DataType::Single:
    case dao::DataType::Currency:
        // Six decimals and the point leave 12 places before the point, or 11 and a minus sign.
        return {field.type, 'N', 19, 6};
    default:
        // Long, Integer, Byte, Boolean; binary and memo columns stay blank.
        return {field.type, 'N', 11, 0};
    }
}

// A number right-aligned in its N 19.6 or N 11.0 field, the bytes shapelib
// writes with "%19.6f" and "%11d" in the C locale (std::to_chars gives
// printf's digits); shapelib itself writes what does not fit (it cuts the
// text and says so) and any other width.
bool writeDouble(DBFHandle dbf, int record, int field, const FieldPlan& plan, double value) {
    char digits[32];
    const auto [end, failure] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    const auto length = static_cast<std::size_t>(end - digits);
    // The direct path is for finite values that fit a 19.6 field. A number too long for digits
    // makes to_chars fail, and NaN or infinity have no digits to align, so these go to shapelib.
    if (plan.width != 19 || plan.decimals != 6 || !std::isfinite(value) || failure != std::errc() ||
        length > 19)
        return DBFWriteDoubleAttribute(dbf, record, field, value) != 0;
    char cell[20];
    // Example: 12.5 becomes "12.500000", nine characters, after ten blanks.
    std::memset(cell, ' ', 19 - length);
    std::memcpy(cell + 19 - length, digits, length);
    // Shapelib takes the length of the cell from its terminating zero.
    cell[19] = '\0';
    return DBFWriteAttributeDirectly(dbf, record, field, cell) != 0;
}

bool writeInteger(DBFHandle dbf, int record, int field, const FieldPlan& plan, int value) {
    char digits[16];
    const auto [end, failure] = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<std::size_t>(end - digits);
    // A 32-bit value has at most 11 characters, so in an N 11.0 field the direct path always
    // applies; the test guards against a plan of another width.
    if (plan.width != 11 || plan.decimals != 0 || failure != std::errc() || length > 11)
        return DBFWriteIntegerAttribute(dbf, record, field, value) != 0;
    char cell[12];
    std::memset(cell, ' ', 11 - length);
    std::memcpy(cell + 11 - length, digits, length);
    cell[11] = '\0';
    return DBFWriteAttributeDirectly(dbf, record, field, cell) != 0;
}

bool writeValue(DBFHandle dbf, int record, int field, const FieldPlan& plan, const dao::Variant& value) {
    // Nulls are handled before the type is looked at, so the conversions below meet only real
    // values.
    if (value.isNullish())
        return DBFWriteNULLAttribute(dbf, record, field) != 0;
    switch (plan.type) {
    case dao::DataType::Text: {
        // The text is cut by characters while still UTF-8, so no character is split; each one that
        // 1251 has then takes a single byte of the field.
        const std::string bytes =
            cp1251(text::cutChars(value.toText(), static_cast<std::size_t>(plan.width)));
        return DBFWriteStringAttribute(dbf, record, field, bytes.c_str()) != 0;
    }
    case dao::DataType::Date: {
        int y = 0, m = 0, d = 0;
        // The fraction of an OLE date is the time of day, which a D field cannot hold: 25569.75 is
        // written as "19700101".
        civilOfOleDay(static_cast<long>(std::floor(value.toDate())), y, m, d);
        // shapelib formats a string for a D field as a number; the bytes go in as they are.
        std::string date = text::formatC("%04d%02d%02d", y, m, d);
        return DBFWriteAttributeDirectly(dbf, record, field, date.data()) != 0;
    }
    case dao::DataType::Double:
    case dao::DataType::Single:
    case dao::DataType::Currency:
        return writeDouble(dbf, record, field, plan, value.toDouble());
    case dao::DataType::Long:
    case dao::DataType::Integer:
    case dao::DataType::Byte:
    case dao::DataType::Boolean:
        return writeInteger(dbf, record, field, plan, static_cast<int>(value.toInt64()));
    default:
        return DBFWriteNULLAttribute(dbf, record, field) != 0;
    }
}

// File access for shapelib through a write buffer: shapelib seeks before
// every record it writes, and a seek of a stdio stream writes its buffer out;
// here a write inside the buffered bytes or right after them joins them, and
// the bytes go to the file in large blocks. A failed write is remembered.
class BufferedFile {
public:
    // 'w' is tested before '+', because a mode such as "wb+" has both and must create and empty
    // the file. The object returned as SAFile is owned by shapelib's handle and freed in close().
    static SAFile open(const char* path, const char* access) {
        const std::string_view mode(access);
        const int flags = mode.find('w') != std::string_view::npos   ? O_RDWR | O_CREAT | O_TRUNC
                          : mode.find('+') != std::string_view::npos ? O_RDWR
                                                                     : O_RDONLY;
        const int fd = ::open(path, flags | O_CLOEXEC, 0666);
        if (fd < 0)
            return nullptr;
        return reinterpret_cast<SAFile>(new BufferedFile(fd));
    }

    // The object is deleted even when the flush or the close fails, so the handle must not be used
    // again. SHPClose returns nothing, so a failure here reaches the exporter through failed().
    static int close(SAFile file) {
        auto* self = of(file);
        const bool flushed = self->flush();
        const bool closed = ::close(self->fd_) == 0;
        if (!closed)
            failed() = true;
        delete self;
        return flushed && closed ? 0 : EOF;
    }

    // Set by a failed write or close since the caller last cleared it (this thread).
    static bool& failed() {
        // One flag serves all files open on the thread, so a failure in any of .shp, .shx or .dbf
        // condemns the whole layer.
        thread_local bool value = false;
        return value;
    }

    static SAHooks hooks() {
        SAHooks h;
        // The defaults fill the hooks that are not file access, such as error output; the file
        // functions are then all replaced together, because an SAFile here is a BufferedFile and
        // not a FILE.
        SASetupDefaultHooks(&h);
        h.FOpen = &BufferedFile::open;
        h.FRead = [](void* p, SAOffset size, SAOffset count, SAFile file) {
            return of(file)->read(p, size, count);
        };
        h.FWrite = [](void* p, SAOffset size, SAOffset count, SAFile file) {
            return of(file)->write(p, size, count);
        };
        h.FSeek = [](SAFile file, SAOffset offset, int whence) { return of(file)->seek(offset, whence); };
        h.FTell = [](SAFile file) { return of(file)->position_; };
        h.FFlush = [](SAFile file) { return of(file)->flush() ? 0 : EOF; };
        h.FClose = &BufferedFile::close;
        return h;
    }

private:
    // 262144 bytes; the buffer can grow past this by the last write, since the size is tested
    // after the bytes are added.
    static constexpr std::size_t kBlock = 1 << 18;

    explicit BufferedFile(int fd) : fd_(fd) {}
    static BufferedFile* of(SAFile file) { return reinterpret_cast<BufferedFile*>(file); }

    SAOffset read(void* p, SAOffset size, SAOffset count) {
        // Pending writes go out first, since pread sees only what is in the file.
        if (size == 0 || count == 0 || !flush())
            return 0;
        const std::size_t want = size * count;
        std::size_t got = 0;
        // pread may return fewer bytes than asked, so it is repeated until the request is filled
        // or the file ends. As with fread, the result counts whole items, while the position moves
        // by the bytes read.
        while (got < want) {
            const ssize_t n =
                ::pread(fd_, static_cast<char*>(p) + got, want - got, static_cast<off_t>(position_ + got));
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        position_ += got;
        return got / size;
    }

    SAOffset write(const void* p, SAOffset size, SAOffset count) {
        const std::size_t bytes = size * count;
        if (bytes == 0)
            return count;
        // The buffer is one unbroken run of bytes. With 100 bytes buffered from offset 1000, a
        // write at 1040 or at 1100 joins them; one at 990 or 1120 would leave a gap or precede
        // start_, so the old bytes are flushed first.
        if (!buffer_.empty() && (position_ < start_ || position_ > start_ + buffer_.size()) && !flush())
            return 0;
        if (buffer_.empty())
            start_ = position_;
        // A write inside the buffer overwrites in place and the size grows only by what reaches
        // past the end: 20 bytes at offset 40 of 100 leave it at 100. This lets a header be
        // rewritten without reaching the disk at once.
        const std::size_t at = position_ - start_;
        if (at + bytes > buffer_.size())
            buffer_.resize(at + bytes);
        std::memcpy(buffer_.data() + at, p, bytes);
        position_ += bytes;
        if (buffer_.size() >= kBlock && !flush())
            return 0;
        return count;
    }

    SAOffset seek(SAOffset offset, int whence) {
        // Seeking only moves position_; nothing is written out, which is the gain over stdio.
        if (whence == SEEK_SET) {
            position_ = offset;
        } else if (whence == SEEK_CUR) {
            position_ += offset;
        } else {
            struct stat status {};
            if (::fstat(fd_, &status) != 0)
                return static_cast<SAOffset>(-1);
            // The end of the file is the larger of the size on disk and the end of the buffered
            // bytes: with 100 bytes on disk and 50 buffered from offset 100 it is 150. An empty
            // buffer counts as 0 because start_ is then stale.
            const std::size_t buffered = buffer_.empty() ? 0 : start_ + buffer_.size();
            position_ = std::max(static_cast<std::size_t>(status.st_size), buffered) + offset;
        }
        return 0;
    }

    bool flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            // pwrite may take only part of the bytes, so the loop goes on from where it stopped.
            const ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                                       static_cast<off_t>(start_ + done));
            if (n <= 0) {
                failed() = true;
                // The bytes are dropped after a failure, so a later flush or close does not try
                // them again and may itself succeed; failed() is what keeps the error.
                buffer_.clear();
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
        return true;
    }

    int fd_;
    // The file position shapelib sees; reads and writes pass offsets explicitly, so the
    // descriptor's own offset plays no part.
    std::size_t position_ = 0;
    std::size_t start_ = 0; // the file offset of buffer_[0]
    std::vector<char> buffer_;
};

// A shape to write, by reference: a node's point or a link's line, with the
// key of its row.
struct PendingShape {
    // The row number matched against the table's key column. A collected shape has exactly one of
    // node and link set; a search key has neither. The pointers lead into the graphs, which must
    // stay unchanged until the layer is written.
    std::int32_t key = 0;
    const model::ElementRecord* node = nullptr;
    const model::SectionLink* link = nullptr;
};

// Sorting and searching must use this same order, or equal_range would miss shapes.
bool keyLess(const PendingShape& a, const PendingShape& b) {
    return a.key < b.key;
}

// The shapes of one graph for the table, in the export's order.
void collectShapes(const model::CNetworkGraph& graph, std::string_view tableName, bool points,
                   std::vector<PendingShape>& out) {
    const auto nodeTables = model::nodeTableList();
    const auto elementTables = model::elementTableList();
    if (points) {
        // The table name is compared once per table; each node then needs just a lookup by its
        // class index. Several classes may share one table.
        std::vector<char> wanted(nodeTables.size());
        for (std::size_t i = 0; i < nodeTables.size(); ++i)
            wanted[i] = nodeTables[i].table == tableName;
        for (const auto& [key, node] : graph.nodes())
            if (node.nodeClass >= 0 && node.nodeClass < static_cast<int>(wanted.size()) &&
                wanted[static_cast<std::size_t>(node.nodeClass)])
                out.push_back({node.supplyRow, &node, nullptr});
        return;
    }
    std::vector<char> wanted(elementTables.size());
    for (std::size_t i = 0; i < elementTables.size(); ++i)
        wanted[i] = elementTables[i].table == tableName;
    for (const auto& [key, node] : graph.nodes()) {
        for (model::LinkRef ref : model::linksOf(&node)) {
            const model::SectionLink& link = *ref.link;
            // A link is taken from its end 0 alone, so one listed at both of its nodes is exported
            // once.
            if (ref.end != 0 || link.elementIndex < 0 ||
                link.elementIndex >= static_cast<int>(wanted.size()) ||
                !wanted[static_cast<std::size_t>(link.elementIndex)])
                continue;
            // A node at x 0 counts as not placed, and a line to it would run to the edge of the
            // map.
            if (link.end[0]->position.x == 0.0 || link.end[1]->position.x == 0.0)
                continue;
            // The supply row is the key when it is positive, otherwise the return row: supplyRow 0
            // and returnRow 17 give key 17.
            out.push_back({link.supplyRow > 0 ? link.supplyRow : link.returnRow, nullptr, &link});
        }
    }
}

// The geometry of a pending shape into `shape` (its points replaced).
void shapeOf(const PendingShape& pending, dbaccess::MapShape& shape) {
    shape.points.clear();
    if (pending.node) {
        shape.kind = dbaccess::MapShape::Point;
        shape.AddPoint(pending.node->position.x, pending.node->position.y);
        return;
    }
    const model::SectionLink& link = *pending.link;
    shape.kind = dbaccess::MapShape::Line;
    shape.AddPoint(link.end[0]->position.x, link.end[0]->position.y);
    // The link stores its inner points; the end points come from the nodes. Two inner points thus
    // make a line of four.
    shape.points.insert(shape.points.end(), link.shape.points.begin(), link.shape.points.end());
    shape.AddPoint(link.end[1]->position.x, link.end[1]->position.y);
}

// Errors are ignored because some of the files may not exist yet. The .cpg can remain from an
// earlier export to the same name.
void removeTriple(const std::string& base) {
    std::error_code ignored;
    for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
        fs::remove(base + ext, ignored);
}

} // namespace

// The result 0 means that the kind has no shapefile type; writeShapeLayer refuses it before it
// touches a file.
int shapeTypeOfKind(int kind) {
    switch (kind) {
    case 1:
        return SHPT_POINT;
    case 2:
    case 12:
        return SHPT_ARC;
    case 3:
        return SHPT_POLYGON;
    default:
        return 0;
    }
}

bool writeShapeLayer(const model::CSchemeModel& model, const std::string& basePath,
                     const std::string& tableName, int kind, std::string& error) {
    const int shapeType = shapeTypeOfKind(kind);
    if (shapeType == 0) {
        error = text::formatC("Вид слоя %d не выводится в Shape", kind);
        return false;
    }
    dao::Database* database = model.schemeDb ? model.schemeDb->GetDatabase() : nullptr;
    if (!database) {
        error = "Схема не открыта";
        return false;
    }
    const std::string base = basePath + "_" + tableName;
    try {
        dao::Recordset rows(*database);
        // The query runs before the files are created, so a table that does not open leaves an
        // earlier export untouched.
        rows.open("SELECT * FROM " + dao::bracketName(tableName), dao::RecordsetType::Snapshot);
        // Without a "nomer" column the negative index becomes 0 and the first column serves as the
        // key.
        const int keyColumn = std::max(0, rows.fieldIndex("nomer"));
        std::vector<PendingShape> shapes;
        if (model.graph)
            collectShapes(*model.graph, tableName, shapeType == SHPT_POINT, shapes);
        // The shapes of additional schemes join the same list and are matched to the rows of the
        // main scheme's table by key.
        for (const auto& [name, scheme] : model.additionalSchemes)
            if (scheme && scheme->graph)
                collectShapes(*scheme->graph, tableName, shapeType == SHPT_POINT, shapes);
        // The shapes by their row's key (in collection order among equal keys);
        // the rows are then read once, in table order.
        std::stable_sort(shapes.begin(), shapes.end(), keyLess);

        SAHooks hooks = BufferedFile::hooks();
        // The flag outlives a single export on this thread, so an old failure would otherwise
        // spoil this one.
        BufferedFile::failed() = false;
        SHPHandle shp = SHPCreateLL(base.c_str(), shapeType, &hooks);
        if (!shp) {
            error = "Не удалось создать файл " + base + ".shp";
            return false;
        }
        DBFHandle dbf = DBFCreateLL((base + ".dbf").c_str(), kCodePageMark, &hooks);
        if (!dbf) {
            // The handle is closed before the files are removed, so that its last flush does not
            // come after the removal.
            SHPClose(shp);
            removeTriple(base);
            error = "Не удалось создать файл " + base + ".dbf";
            return false;
        }
        bool sound = true;
        std::vector<FieldPlan> plans;
        std::set<std::string> names; // as readers compare them: ignoring case
        for (int i = 0; i < rows.fieldCount(); ++i) {
            const dao::FieldDef& field = rows.field(i);
            const FieldPlan plan = planOf(field);
            // The name is cut twice: to ten characters before the conversion and to ten bytes
            // after it, the limit of a dBASE field name.
            const std::string name = uniqueFieldName(cp1251(text::cutChars(field.name, 10)).substr(0, 10), names);
            sound = sound &&
                    DBFAddNativeFieldType(dbf, name.c_str(), plan.letter, plan.width, plan.decimals) >= 0;
            // The fields are added in column order, so index i means the same column in plans, in
            // the recordset and in the .dbf.
            plans.push_back(plan);
        }
        dbaccess::MapShape shape;
        dbaccess::ShapeParts parts;
        // The first failure ends the loop. A row without a shape is left out of both files.
        for (; sound && !rows.isEOF(); rows.moveNext()) {
            const PendingShape wanted{static_cast<std::int32_t>(rows.value(keyColumn).toLong()), nullptr,
                                      nullptr};
            // With shape keys 3, 5, 5, 9, the row with key 5 gets both middle shapes and is
            // written as two records with equal attributes.
            const auto [first, last] = std::equal_range(shapes.begin(), shapes.end(), wanted, keyLess);
            for (auto pending = first; pending != last; ++pending) {
                shapeOf(*pending, shape);
                dbaccess::shapePartsOf(shape, shapeType, parts);
                // Skipped before anything is written, so the .shp and the .dbf keep the same
                // number of records.
                if (parts.x.empty())
                    continue;
                SHPObject* object =
                    shapeType == SHPT_POINT
                        ? SHPCreateSimpleObject(SHPT_POINT, 1, parts.x.data(), parts.y.data(), nullptr)
                        : SHPCreateObject(shapeType, -1, static_cast<int>(parts.starts.size()),
                                          parts.starts.data(), nullptr, static_cast<int>(parts.x.size()),
                                          parts.x.data(), parts.y.data(), nullptr, nullptr);
                // -1 appends the shape. The index that comes back is used as the .dbf record
                // number, because a shapefile ties geometry to attributes by position alone.
                const int record = object ? SHPWriteObject(shp, -1, object) : -1;
                SHPDestroyObject(object);
                if (record < 0) {
                    sound = false;
                    break;
                }
                // The result of writeValue is not taken into account: a value cut to its field
                // does not fail the layer, while a failed disk write still shows in
                // BufferedFile::failed().
                for (int i = 0; i < static_cast<int>(plans.size()); ++i)
                    writeValue(dbf, record, i, plans[static_cast<std::size_t>(i)], rows.value(i));
            }
        }
        SHPClose(shp);
        DBFClose(dbf);
        // Read after both closes, since the last buffered bytes are written there and a full disk
        // may show up only then.
        sound = sound && !BufferedFile::failed();
        if (sound) {
            if (std::FILE* cpg = std::fopen((base + ".cpg").c_str(), "wb")) {
                sound = std::fputs("CP1251", cpg) >= 0;
                // fclose stands first so that it runs even when fputs failed; it also reports
                // errors in writing out the buffered text.
                sound = std::fclose(cpg) == 0 && sound;
            } else {
                sound = false;
            }
        }
        if (!sound) {
            removeTriple(base);
            error = "Не удалось записать файлы " + base + ".shp, .shx, .dbf";
            return false;
        }
        return true;
    } catch (const dao::DaoException& failure) {
        error = "Таблица " + tableName + " не открывается: " + failure.description();
        return false;
    }
}

bool exportSchemeToShape(const model::CSchemeModel& model, const std::string& folder,
                         const std::string& title, std::string& error) {
    // The title becomes part of a file name: a slash would lead out of the folder or into another
    // one.
    if (title.empty() || title.find('/') != std::string::npos || title == "." || title == "..") {
        error = "Недопустимое имя файла: " + title;
        return false;
    }
    const std::string base = (fs::path(folder) / title).string();
    // The title "net" gives "net_Узел.shp" and its companions in the folder. The first layer that
    // fails stops the export with its error; layers finished before it stay on disk.
    return writeShapeLayer(model, base, "Участок теплопровода", 2, error) &&
           writeShapeLayer(model, base, "Узел", 1, error) &&
           writeShapeLayer(model, base, "Потребитель реальный", 1, error);
}

} // namespace pelta::exchange
