#include "exchange/shapefile.h"

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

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
    long z = day - 25569 + 719468; // to days from 1970-01-01, then from 0000-03-01
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    dayOfMonth = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

long oleDayOfCivil(int year, int month, int dayOfMonth) {
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yoe = year - era * 400;
    const long doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + dayOfMonth - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

// A column as a dBASE field.
struct FieldPlan {
    dao::DataType type = dao::DataType::Text;
    char letter = 'C';
    int width = 0;
    int decimals = 0;
};

FieldPlan planOf(const dao::FieldDef& field) {
    switch (field.type) {
    case dao::DataType::Text: {
        const int size = field.size <= 0 ? 255 : field.size;
        return {field.type, 'C', std::clamp(size, 1, 254), 0};
    }
    case dao::DataType::Date:
        return {field.type, 'D', 8, 0};
    case dao::DataType::Double:
    case dao::DataType::Single:
    case dao::DataType::Currency:
        return {field.type, 'N', 19, 6};
    default:
        // Long, Integer, Byte, Boolean; binary and memo columns stay blank.
        return {field.type, 'N', 11, 0};
    }
}

bool writeValue(DBFHandle dbf, int record, int field, const FieldPlan& plan, const dao::Variant& value) {
    if (value.isNullish())
        return DBFWriteNULLAttribute(dbf, record, field) != 0;
    switch (plan.type) {
    case dao::DataType::Text: {
        const std::string bytes =
            cp1251(text::cutChars(value.toText(), static_cast<std::size_t>(plan.width)));
        return DBFWriteStringAttribute(dbf, record, field, bytes.c_str()) != 0;
    }
    case dao::DataType::Date: {
        int y = 0, m = 0, d = 0;
        civilOfOleDay(static_cast<long>(std::floor(value.toDate())), y, m, d);
        // shapelib formats a string for a D field as a number; the bytes go in as they are.
        std::string date = text::formatC("%04d%02d%02d", y, m, d);
        return DBFWriteAttributeDirectly(dbf, record, field, date.data()) != 0;
    }
    case dao::DataType::Double:
    case dao::DataType::Single:
    case dao::DataType::Currency:
        return DBFWriteDoubleAttribute(dbf, record, field, value.toDouble()) != 0;
    case dao::DataType::Long:
    case dao::DataType::Integer:
    case dao::DataType::Byte:
    case dao::DataType::Boolean:
        return DBFWriteIntegerAttribute(dbf, record, field, static_cast<int>(value.toInt64())) != 0;
    default:
        return DBFWriteNULLAttribute(dbf, record, field) != 0;
    }
}

struct PendingShape {
    std::int32_t key = 0;
    dbaccess::MapShape shape;
};

// The shapes of one graph for the table, in the export's order.
void collectShapes(const model::CNetworkGraph& graph, std::string_view tableName, bool points,
                   std::vector<PendingShape>& out) {
    const auto nodeTables = model::nodeTableList();
    const auto elementTables = model::elementTableList();
    if (points) {
        for (const auto& [key, node] : graph.nodes()) {
            if (node.nodeClass < 0 || node.nodeClass >= static_cast<int>(nodeTables.size()) ||
                nodeTables[static_cast<std::size_t>(node.nodeClass)].table != tableName)
                continue;
            PendingShape s{node.supplyRow, {}};
            s.shape.kind = dbaccess::MapShape::Point;
            s.shape.AddPoint(node.position.x, node.position.y);
            out.push_back(std::move(s));
        }
        return;
    }
    for (const auto& [key, node] : graph.nodes()) {
        for (model::LinkRef ref : model::linksOf(&node)) {
            const model::SectionLink& link = *ref.link;
            if (ref.end != 0 || link.elementIndex < 0 ||
                link.elementIndex >= static_cast<int>(elementTables.size()) ||
                elementTables[static_cast<std::size_t>(link.elementIndex)].table != tableName)
                continue;
            if (link.end[0]->position.x == 0.0 || link.end[1]->position.x == 0.0)
                continue;
            PendingShape s{link.supplyRow > 0 ? link.supplyRow : link.returnRow, {}};
            s.shape.AddPoint(link.end[0]->position.x, link.end[0]->position.y);
            for (const dbaccess::MapPoint& p : link.shape.points)
                s.shape.points.push_back(p);
            s.shape.AddPoint(link.end[1]->position.x, link.end[1]->position.y);
            out.push_back(std::move(s));
        }
    }
}

void removeTriple(const std::string& base) {
    std::error_code ignored;
    for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
        fs::remove(base + ext, ignored);
}

} // namespace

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
        rows.open("SELECT * FROM " + dao::bracketName(tableName), dao::RecordsetType::Snapshot);
        const int keyColumn = std::max(0, rows.fieldIndex("nomer"));
        // Row positions by key: one scan, then each shape seeks its row.
        std::unordered_map<std::int32_t, long> positions;
        for (long position = 0; !rows.isEOF(); rows.moveNext(), ++position)
            positions.emplace(rows.value(keyColumn).toLong(), position);

        std::vector<PendingShape> shapes;
        if (model.graph)
            collectShapes(*model.graph, tableName, shapeType == SHPT_POINT, shapes);
        for (const auto& [name, scheme] : model.additionalSchemes)
            if (scheme && scheme->graph)
                collectShapes(*scheme->graph, tableName, shapeType == SHPT_POINT, shapes);

        SHPHandle shp = SHPCreate(base.c_str(), shapeType);
        if (!shp) {
            error = "Не удалось создать файл " + base + ".shp";
            return false;
        }
        DBFHandle dbf = DBFCreateEx((base + ".dbf").c_str(), kCodePageMark);
        if (!dbf) {
            SHPClose(shp);
            removeTriple(base);
            error = "Не удалось создать файл " + base + ".dbf";
            return false;
        }
        bool sound = true;
        std::vector<FieldPlan> plans;
        for (int i = 0; i < rows.fieldCount(); ++i) {
            const dao::FieldDef& field = rows.field(i);
            const FieldPlan plan = planOf(field);
            const std::string name = cp1251(text::cutChars(field.name, 10)).substr(0, 10);
            sound = sound &&
                    DBFAddNativeFieldType(dbf, name.c_str(), plan.letter, plan.width, plan.decimals) >= 0;
            plans.push_back(plan);
        }
        for (const PendingShape& pending : shapes) {
            if (!sound)
                break;
            const auto found = positions.find(pending.key);
            if (found == positions.end())
                continue;
            const dbaccess::ShapeParts parts = dbaccess::shapePartsOf(pending.shape, shapeType);
            if (parts.x.empty())
                continue;
            SHPObject* object =
                shapeType == SHPT_POINT
                    ? SHPCreateSimpleObject(SHPT_POINT, 1, parts.x.data(), parts.y.data(), nullptr)
                    : SHPCreateObject(shapeType, -1, static_cast<int>(parts.starts.size()),
                                      parts.starts.data(), nullptr, static_cast<int>(parts.x.size()),
                                      parts.x.data(), parts.y.data(), nullptr, nullptr);
            const int record = object ? SHPWriteObject(shp, -1, object) : -1;
            SHPDestroyObject(object);
            if (record < 0) {
                sound = false;
                break;
            }
            rows.setAbsolutePosition(found->second);
            for (int i = 0; i < static_cast<int>(plans.size()); ++i)
                writeValue(dbf, record, i, plans[static_cast<std::size_t>(i)], rows.value(i));
        }
        SHPClose(shp);
        DBFClose(dbf);
        if (sound) {
            if (std::FILE* cpg = std::fopen((base + ".cpg").c_str(), "wb")) {
                sound = std::fputs("CP1251", cpg) >= 0;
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
    if (title.empty() || title.find('/') != std::string::npos || title == "." || title == "..") {
        error = "Недопустимое имя файла: " + title;
        return false;
    }
    const std::string base = (fs::path(folder) / title).string();
    return writeShapeLayer(model, base, "Участок теплопровода", 2, error) &&
           writeShapeLayer(model, base, "Узел", 1, error) &&
           writeShapeLayer(model, base, "Потребитель реальный", 1, error);
}

// Reader ---------------------------------------------------------------------

struct CShapeReader::Handles {
    SHPHandle shp = nullptr;
    DBFHandle dbf = nullptr;
    ~Handles() {
        if (shp)
            SHPClose(shp);
        if (dbf)
            DBFClose(dbf);
    }
};

namespace {

// The file of the triple with extension `ext` (lower or upper case); empty when missing.
std::string tripleFile(const std::string& base, const std::string& ext) {
    std::error_code ignored;
    for (const std::string& candidate : {base + ext, base + text::toUpper(ext)})
        if (fs::is_regular_file(candidate, ignored))
            return candidate;
    return {};
}

} // namespace

CShapeReader::CShapeReader(const std::string& path) : files_(std::make_unique<Handles>()) {
    fs::path p(path);
    p.replace_extension();
    base_ = p.string();
    for (const char* ext : {".shx", ".shp", ".dbf"})
        if (tripleFile(base_, ext).empty())
            throw ShapeFileError("Файл " + base_ + ext + " не найден");
    files_->shp = SHPOpen(base_.c_str(), "rb");
    if (!files_->shp)
        throw ShapeFileError("Файл " + base_ + ".shp или его индекс " + base_ + ".shx повреждён");
    files_->dbf = DBFOpen(tripleFile(base_, ".dbf").c_str(), "rb");
    if (!files_->dbf)
        throw ShapeFileError("Файл " + base_ + ".dbf повреждён");
    int type = 0;
    SHPGetInfo(files_->shp, &records_, &type, nullptr, nullptr);
    const int dbfRecords = DBFGetRecordCount(files_->dbf);
    if (dbfRecords != records_)
        throw ShapeFileError(text::formatC("В файле %s.dbf %d записей, в %s.shp %d", base_.c_str(),
                                           dbfRecords, base_.c_str(), records_));
    const char* codePage = DBFGetCodePage(files_->dbf);
    utf8_ = codePage && (text::equalNoCase(codePage, "UTF-8") || text::equalNoCase(codePage, "UTF8"));
    const int count = DBFGetFieldCount(files_->dbf);
    for (int i = 0; i < count; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        Field field;
        DBFGetFieldInfo(files_->dbf, i, name, &field.width, &field.decimals);
        field.type = DBFGetNativeFieldType(files_->dbf, i);
        field.name = utf8_ ? std::string(name) : text::toUtf8(text::CodePage::Cp1251, name);
        fields_.push_back(std::move(field));
    }
}

CShapeReader::~CShapeReader() = default;

std::string CShapeReader::GetFieldName(int n) const {
    return n >= 1 && n <= fieldCount() ? fields_[static_cast<std::size_t>(n - 1)].name : std::string();
}

bool CShapeReader::ReadFirst() {
    next_ = 0;
    return ReadCurrent();
}

bool CShapeReader::ReadCurrent() {
    if (next_ >= records_)
        return false;
    return read(next_++);
}

bool CShapeReader::ReadRecord(int n) {
    if (n < 1 || n > records_)
        return false;
    next_ = n;
    return read(n - 1);
}

bool CShapeReader::read(int index) {
    values_.assign(fields_.size(), dao::Variant());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field& field = fields_[i];
        const int f = static_cast<int>(i);
        if (DBFIsAttributeNULL(files_->dbf, index, f))
            continue;
        const char* raw = DBFReadStringAttribute(files_->dbf, index, f);
        if (!raw)
            throw ShapeFileError(
                text::formatC("Запись %d файла %s.dbf не читается", index + 1, base_.c_str()));
        const std::string trimmed(text::trim(raw));
        if (trimmed.empty())
            continue;
        switch (field.type) {
        case 'N':
        case 'F':
            if (field.decimals != 0) {
                values_[i] = dao::Variant(text::parseDouble(trimmed));
            } else {
                const double v = text::parseDouble(trimmed);
                values_[i] = std::fabs(v) <= 2147483647.0 ? dao::Variant(static_cast<std::int32_t>(v))
                                                          : dao::Variant(v);
            }
            break;
        case 'D':
            if (trimmed.size() == 8)
                values_[i] = dao::Variant::date(static_cast<double>(
                    oleDayOfCivil(text::atoiC(trimmed.substr(0, 4)), text::atoiC(trimmed.substr(4, 2)),
                                  text::atoiC(trimmed.substr(6, 2)))));
            break;
        case 'L':
            values_[i] = dao::Variant(trimmed == "T" || trimmed == "t" || trimmed == "Y" || trimmed == "y");
            break;
        default:
            values_[i] = dao::Variant(utf8_ ? trimmed : text::toUtf8(text::CodePage::Cp1251, trimmed));
            break;
        }
    }
    SHPObject* object = SHPReadObject(files_->shp, index);
    if (!object)
        throw ShapeFileError(text::formatC("Запись %d файла %s.shp повреждена", index + 1, base_.c_str()));
    shapeType_ = object->nSHPType % 10;
    box_[0] = object->dfXMin;
    box_[1] = object->dfYMin;
    box_[2] = object->dfXMax;
    box_[3] = object->dfYMax;
    partStarts_.assign(object->panPartStart, object->panPartStart + object->nParts);
    x_.assign(object->padfX, object->padfX + object->nVertices);
    y_.assign(object->padfY, object->padfY + object->nVertices);
    SHPDestroyObject(object);
    return true;
}

bool CShapeReader::GetPolyline(double& xmin, double& ymin, double& xmax, double& ymax,
                               dbaccess::MapShape& shape) const {
    if (x_.empty())
        return false;
    if (shapeType_ == 1) {
        xmin = xmax = x_[0] * 100.0;
        ymin = ymax = y_[0] * -100.0;
        shape.AddPoint(xmin, ymin);
        return true;
    }
    for (std::size_t i = 0; i < x_.size(); ++i)
        if (x_[i] < box_[0] - 1.0 || x_[i] > box_[2] + 1.0 || y_[i] < box_[1] - 1.0 || y_[i] > box_[3] + 1.0)
            return false;
    std::size_t part = 1;
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (part < partStarts_.size() && static_cast<std::size_t>(partStarts_[part]) == i && i > 0) {
            shape.AddBreak();
            ++part;
        }
        shape.AddPoint(x_[i] * 100.0, y_[i] * -100.0);
    }
    xmin = box_[0] * 100.0;
    ymin = box_[1] * -100.0;
    xmax = box_[2] * 100.0;
    ymax = box_[3] * -100.0;
    return true;
}

bool CShapeReader::GetPoint(double& xmin, double& ymin, double& xmax, double& ymax) const {
    if (x_.empty())
        return false;
    if (shapeType_ == 1) {
        xmin = xmax = x_[0] * 100.0;
        ymin = ymax = y_[0] * -100.0;
        return true;
    }
    xmin = box_[0] * 100.0;
    ymin = box_[1] * -100.0;
    xmax = box_[2] * 100.0;
    ymax = box_[3] * -100.0;
    return true;
}

} // namespace pelta::exchange
