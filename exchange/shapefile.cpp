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
        std::vector<PendingShape> shapes;
        if (model.graph)
            collectShapes(*model.graph, tableName, shapeType == SHPT_POINT, shapes);
        for (const auto& [name, scheme] : model.additionalSchemes)
            if (scheme && scheme->graph)
                collectShapes(*scheme->graph, tableName, shapeType == SHPT_POINT, shapes);
        // The shapes by their row's key; the rows are then read once, in table order.
        std::unordered_map<std::int32_t, std::vector<std::size_t>> shapesByKey;
        for (std::size_t i = 0; i < shapes.size(); ++i)
            shapesByKey[shapes[i].key].push_back(i);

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
        for (; sound && !rows.isEOF(); rows.moveNext()) {
            const auto found = shapesByKey.find(rows.value(keyColumn).toLong());
            if (found == shapesByKey.end())
                continue;
            for (const std::size_t index : found->second) {
                const dbaccess::ShapeParts parts = dbaccess::shapePartsOf(shapes[index].shape, shapeType);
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
                for (int i = 0; i < static_cast<int>(plans.size()); ++i)
                    writeValue(dbf, record, i, plans[static_cast<std::size_t>(i)], rows.value(i));
            }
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

} // namespace pelta::exchange
