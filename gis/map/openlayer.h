#pragma once
// The layer a digital map has open: its record set or shapefile reader and
// the numbers of the columns it reads. Shared by the map's source files.

#include <memory>
#include <string>

#include "exchange/shapefile.h"
#include "gis/map/digitalmap.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"

namespace pelta::gismap {

// The open layer: its record set or shapefile reader and column numbers
// (0-based, -1 when absent).
struct CDigitalMap::OpenState {
    CMapLayer* layer = nullptr;
    std::unique_ptr<dao::Recordset> rs;
    std::unique_ptr<exchange::CShapeReader> shapes;
    std::string keyName;
    bool keyUnique = false; // the key is the whole primary index: a keyed find gives the scan's record
    int key = -1;
    int coord = -1;
    int shape = -1;
    int points = -1;
    int geometry = -1;
    int colour = -1;
    int eMinX = -1, eMinY = -1, eMaxX = -1, eMaxY = -1;
    // Label placement and annotation columns.
    int xText = -1, yText = -1, aText = -1, coefText = -1, align = -1;
    int textString = -1, textAngle = -1, textSize = -1;
    int loadColumns[8] = {-1, -1, -1, -1,
                          -1, -1, -1, -1}; // База, Заказчик, Объект, Qот, Qгвс, Qвен, Qобщ, Выдача_ТУ
};

// The 0-based column of that name regardless of case; -1 when absent.
int columnOf(const dao::Recordset& rs, std::string_view name);
// The table's key: the first field of its primary index, else its first field.
std::string keyColumn(dao::Database& db, const std::string& table);
std::string keyColumn(const dao::TableDef& def);

// An UPDATE of one table that sets only the columns the table has.
class PresentColumnsUpdate {
public:
    PresentColumnsUpdate(dao::Database& db, const std::string& table);
    void set(const char* column, dao::Variant value);
    bool any() const { return any_; }
    // The statement for the row whose key is `objectId`.
    dao::SqlText& where(std::int32_t objectId);

private:
    dao::TableDef def_;
    std::string key_;
    dao::SqlText update_{"UPDATE "};
    bool any_ = false;
};

} // namespace pelta::gismap
