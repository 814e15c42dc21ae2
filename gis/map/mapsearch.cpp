// The attribute search of the digital map: the conditions the user types on
// the columns of a layer's table, the first matching record and the next.

#include "dbaccess/shapegeometry.h"
#include "gis/map/digitalmap.h"
#include "gis/map/openlayer.h"
#include "platform/dao/daoexception.h"

namespace pelta::gismap {

using dbaccess::MapPoint;

// The values go in exactly as typed, so this text only goes to searchFilter_; findFrom runs on the
// criteria of criteriaOf instead. A column Name with the value abc gives [Name] LIKE '*abc*', and
// no conditions give an empty text.
std::string conditionText(const std::vector<FieldCondition>& conditions) {
    std::string text;
    for (const FieldCondition& condition : conditions) {
        if (!text.empty())
            text += " AND ";
        text += "[" + condition.column + "] LIKE '*" + condition.value + "*'";
    }
    return text;
}

// Puts each wildcard character in brackets so that LIKE takes it literally: 5# becomes *5[#]*. An
// empty value gives **, which still asks for a text of any length.
std::string containsPattern(std::string_view value) {
    std::string pattern = "*";
    for (const char c : value) {
        if (c == '*' || c == '?' || c == '#' || c == '[') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    pattern += '*';
    return pattern;
}

namespace {

// The conditions as a criteria text over the record set's own columns, each
// value a bound pattern; false when a column is not the table's.
bool criteriaOf(const dao::Recordset& rs, const std::vector<FieldCondition>& conditions,
                std::string& criteria, dao::Params& params) {
    criteria.clear();
    params.clear();
    for (const FieldCondition& condition : conditions) {
        const int column = rs.fieldIndex(condition.column);
        // The name goes between brackets in the criteria, so one that holds a closing bracket is
        // refused like an unknown column. On false, criteria and params may hold the earlier
        // conditions and must not be used.
        if (column < 0 || rs.field(column).name.find(']') != std::string::npos)
            return false;
        if (!criteria.empty())
            criteria += " AND ";
        criteria += dao::bracketName(rs.field(column).name) + " LIKE ?";
        // Values are appended in the order of the question marks, which is what ties each pattern
        // to its column.
        params.emplace_back(containsPattern(condition.value));
    }
    return true;
}

} // namespace

MapPoint CDigitalMap::SearchObjects(MapSearchPrompts& prompts) {
    if (!classifier_)
        return {};
    CMapLayer* layer = prompts.chooseLayer(*this);
    if (!layer)
        return {};
    return SearchInTable(prompts, layer->name, layer->geometryField);
}

MapPoint CDigitalMap::SearchInTable(MapSearchPrompts& prompts, const std::string& table,
                                    const std::string& geometryField) {
    CMapLayer* layer = classifier_ ? classifier_->FindLayer(table) : nullptr;
    if (!layer || !layer->database || !layer->database->database)
        return {};
    openLayerName_ = table;
    std::vector<std::string> columns;
    try {
        // Opened just to list the columns; the record set is gone before the user is asked for
        // conditions.
        dao::Recordset rs(*layer->database->database);
        dao::SqlText select("SELECT * FROM ");
        select.table(table);
        rs.open(select, dao::RecordsetType::Snapshot);
        for (int i = 0; i < rs.fieldCount(); ++i)
            columns.push_back(rs.field(i).name);
    } catch (const dao::DaoException& e) {
        prompts.tell("Таблица " + table + " не открывается: " + e.description());
        return {};
    }
    std::optional<std::vector<FieldCondition>> conditions = prompts.askConditions(table, columns);
    // A cancelled prompt leaves here before the search fields change, so an earlier search can
    // still be continued. An empty list is not a cancel: it matches every record.
    if (!conditions)
        return {};
    searchTable_ = table;
    searchGeometryField_ = geometryField;
    searchConditions_ = std::move(*conditions);
    searchFilter_ = conditionText(searchConditions_);
    return findFrom(prompts, true);
}

MapPoint CDigitalMap::FindNext(MapSearchPrompts& prompts) {
    if (!HasPendingSearch())
        return {};
    return findFrom(prompts, false);
}

// Reopens the table on each call and resumes from searchPosition_, the 0-based place of the last
// hit; -1 marks that there is nothing to continue.
MapPoint CDigitalMap::findFrom(MapSearchPrompts& prompts, bool first) {
    CMapLayer* layer = classifier_ ? classifier_->FindLayer(searchTable_) : nullptr;
    if (!layer || !layer->database || !layer->database->database) {
        searchPosition_ = -1;
        return {};
    }
    std::int32_t objectId = 0;
    bool found = false;
    try {
        dao::Recordset rs(*layer->database->database);
        dao::SqlText select("SELECT * FROM ");
        select.table(searchTable_);
        rs.open(select, dao::RecordsetType::Snapshot);
        std::string criteria;
        dao::Params params;
        if (!criteriaOf(rs, searchConditions_, criteria, params)) {
            searchPosition_ = -1;
            prompts.tell("Не найдено");
            return {};
        }
        if (rs.recordCount() > 0) {
            if (first) {
                found = criteria.empty() || rs.findFirst(criteria, params);
                if (criteria.empty())
                    rs.moveFirst();
            } else if (searchPosition_ < rs.recordCount()) {
                // A stored position at or past the present record count falls through to not
                // found: position 2 in a table of 2 records is not set.
                rs.setAbsolutePosition(searchPosition_);
                if (criteria.empty()) {
                    rs.moveNext();
                    found = !rs.isEOF();
                } else {
                    found = rs.findNext(criteria, params);
                }
            }
        }
        if (found) {
            searchPosition_ = rs.absolutePosition();
            // The key, not the position, leads to the object, because the layer's index need not
            // follow the table's order.
            objectId = rs.value(columnOf(rs, keyColumn(*layer->database->database, searchTable_))).toLong();
        }
    } catch (const dao::DaoException& e) {
        prompts.tell("Таблица " + searchTable_ + " не открывается: " + e.description());
        searchPosition_ = -1;
        return {};
    }
    if (!found) {
        prompts.tell("Не найдено");
        searchPosition_ = -1;
        return {};
    }
    // The object's label point, as the view shows it.
    dbaccess::MapShape shape;
    if (!layer->indexTable.empty()) {
        // A feature class: its record by key, indexed or not.
        if (GotoLayerRecord(searchTable_, objectId) == 0 || !ReadObjectShape(shape))
            return {};
        // ReadObjectShape gives the shape unturned, while GetObjectShape below has already applied
        // the rotation.
        shape.Rotate(rotation_);
        return shape.GetLabelPoint();
    }
    // The number from layer is used on the current layer, so both must be the same object.
    if (!SelectLayer(searchTable_) || currentLayer_ != layer || !OpenLayer(searchTable_))
        return {};
    // Numbers count from 1; 0 means the layer does not list the object.
    const int n = layer->IndexOfObject(objectId);
    if (n == 0 || !GetObjectShape(n, shape))
        return {};
    return shape.GetLabelPoint();
}

} // namespace pelta::gismap
