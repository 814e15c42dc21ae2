#include "data/schemacatalogue.h"

#include "platform/text/utf8.h"

namespace pelta::data {

const ColumnInfo* TableInfo::column(std::string_view columnName) const {
    int i = columnIndex(columnName);
    return i < 0 ? nullptr : &columns[static_cast<std::size_t>(i)];
}

int TableInfo::columnIndex(std::string_view columnName) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (text::equalNoCase(columns[i].name, columnName))
            return static_cast<int>(i);
    return -1;
}

const TableInfo* DatabaseInfo::table(std::string_view tableName) const {
    for (const auto& t : tables)
        if (text::equalNoCase(t.name, tableName))
            return &t;
    return nullptr;
}

const DatabaseInfo* database(std::string_view fileName) {
    for (const auto& d : databases())
        if (text::equalNoCase(d.fileName, fileName))
            return &d;
    return nullptr;
}

const TableInfo* findTable(std::string_view fileName, std::string_view tableName) {
    const DatabaseInfo* d = database(fileName);
    return d ? d->table(tableName) : nullptr;
}

bool daoTypeOfWord(std::string_view w, DaoType& type) {
    struct Pair {
        std::string_view word;
        DaoType type;
    };
    static constexpr Pair pairs[] = {
        {"TEXT", DaoType::Text},     {"MEMO", DaoType::Memo},     {"LONGTEXT", DaoType::Memo},     {"BYTE", DaoType::Byte},
        {"SHORT", DaoType::Integer}, {"LONG", DaoType::Long},     {"COUNTER", DaoType::Long},
        {"SINGLE", DaoType::Single}, {"DOUBLE", DaoType::Double}, {"CURRENCY", DaoType::Currency},
        {"DATETIME", DaoType::Date}, {"BIT", DaoType::Boolean},   {"LONGBINARY", DaoType::LongBinary},
        {"GUID", DaoType::Guid},
    };
    for (const auto& p : pairs)
        if (p.word == w) {
            type = p.type;
            return true;
        }
    return false;
}

int daoSizeOf(DaoType type, int textSize) {
    switch (type) {
    case DaoType::Text:
        return textSize;
    case DaoType::Boolean:
    case DaoType::Byte:
        return 1;
    case DaoType::Integer:
        return 2;
    case DaoType::Long:
    case DaoType::Single:
        return 4;
    case DaoType::Currency:
    case DaoType::Double:
    case DaoType::Date:
        return 8;
    case DaoType::Guid:
        return 16;
    case DaoType::Memo:
    case DaoType::LongBinary:
        return 0;
    }
    return 0;
}

} // namespace pelta::data
