/*
 * Reads a shapefile triple record by record, turning each dBASE row into typed values and each
 * shape into points in scheme units. The constructor opens the files, checks that geometry and
 * attributes have equal record counts, and loads the field descriptions by which read() later
 * converts values. The three public read methods share one cursor, next_, and go through read(),
 * which replaces the stored row, type, box and vertices. GetPolyline and GetPoint only convert
 * what the last read stored, so a record must be read first.
 */
#include "exchange/shapefile.h"

#include <shapefil.h>

#include <cmath>
#include <filesystem>

#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::exchange {

namespace fs = std::filesystem;

namespace {

// The OLE date (days from 1899-12-30) of a civil date.
long oleDayOfCivil(int year, int month, int dayOfMonth) {
    // Years are counted from March, so a leap day falls at the end of its year. 1900-01-01 becomes
    // month 10 of 1899: era 4, yoe 299, doy 306, doe 109513, and the result is 2.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 first makes the division round down for negative years.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yoe = year - era * 400;
    const long doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + dayOfMonth - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the origin from 0000-03-01 to 1970-01-01, and 25569 moves it on to 1899-12-30.
    return era * 146097 + doe - 719468 + 25569;
}

} // namespace

// Owns both library handles. A constructor that throws half-way still destroys files_, so whatever
// was opened by then is closed.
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
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing.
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
    // Looked up before opening, because a null handle from shapelib would not tell which file is
    // absent.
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
    // read() uses one index for both files, so unequal counts would pair shapes with the wrong
    // rows.
    if (dbfRecords != records_)
        throw ShapeFileError(text::formatC("В файле %s.dbf %d записей, в %s.shp %d", base_.c_str(),
                                           dbfRecords, base_.c_str(), records_));
    // May be null. Everything not declared as UTF-8 is taken as code page 1251, for field names
    // here and for text values in read().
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

// Defined here because unique_ptr needs the complete Handles type to delete it.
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
    // The cursor moves before the read, so after an exception the next call goes on with the
    // following record.
    return read(next_++);
}

bool CShapeReader::ReadRecord(int n) {
    if (n < 1 || n > records_)
        return false;
    // The 1-based n is also the 0-based index of the record after it: ReadRecord(3) reads index 2,
    // and ReadCurrent then reads index 3.
    next_ = n;
    return read(n - 1);
}

bool CShapeReader::read(int index) {
    // Starting from empty variants lets blank and null fields simply be skipped below.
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
        // Copied, since raw points into a shapelib buffer that the next attribute read reuses.
        const std::string trimmed(text::trim(raw));
        if (trimmed.empty())
            continue;
        switch (field.type) {
        case 'N':
        case 'F':
            if (field.decimals != 0) {
                values_[i] = dao::Variant(text::parseDouble(trimmed));
            } else {
                // Parsed as double first so that large whole numbers survive: 2147483647 becomes a
                // 32-bit integer, 3000000000 stays a double.
                const double v = text::parseDouble(trimmed);
                values_[i] = std::fabs(v) <= 2147483647.0 ? dao::Variant(static_cast<std::int32_t>(v))
                                                          : dao::Variant(v);
            }
            break;
        case 'D':
            // Dates are stored as YYYYMMDD; text of another length leaves the value empty.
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
    // Folds the Z and M variants onto the plain type: 13 and 23 both become 3.
    shapeType_ = object->nSHPType % 10;
    box_[0] = object->dfXMin;
    box_[1] = object->dfYMin;
    box_[2] = object->dfXMax;
    box_[3] = object->dfYMax;
    // The arrays are copied because the object is destroyed below. A null shape has zero counts,
    // which clears the previous record's points.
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
    // All points are checked before the first is appended, so a refusal leaves the caller's shape
    // untouched. The margin is in file units: for a box from 10 to 20, x = 21 passes and 21.5 does
    // not.
    for (std::size_t i = 0; i < x_.size(); ++i)
        if (x_[i] < box_[0] - 1.0 || x_[i] > box_[2] + 1.0 || y_[i] < box_[1] - 1.0 || y_[i] > box_[3] + 1.0)
            return false;
    // Part 0 needs no break before it. With starts {0, 4} the one break goes in before point 4.
    std::size_t part = 1;
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (part < partStarts_.size() && static_cast<std::size_t>(partStarts_[part]) == i && i > 0) {
            shape.AddBreak();
            ++part;
        }
        // The file point (12.5, 3) becomes (1250, -300).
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
    // A point gives a box of no size; other types give the record's stored box without comparing
    // it to the vertices.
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
