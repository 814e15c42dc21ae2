/*
 * Joins the area layers of a city map with the heating scheme databases: a graph node's point is
 * looked up among the areas, and the object found there gives a text or number for a scheme table
 * or a text list. The writers gather their values first and change the database in one RunWrite
 * call. Nodes outside the areas are passed over silently, while unreadable numbers are listed in
 * the report's skipped lines. The writer of mains masters needs no map and matches rows by scheme
 * code alone. The consumer list leaves the databases unchanged and builds its file in memory
 * before touching the disk.
 */
#include "operation/gisdistricts.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>

#include "dbaccess/dbfile.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapclassifier.h"
#include "gis/map/mapdatabase.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"

namespace pelta::operation {

namespace {

constexpr const char* kSections = "Участок теплопровода";
constexpr const char* kGeneralConsumers = "Потребитель обобщенный";
constexpr const char* kRealConsumers = "Потребитель реальный";
constexpr const char* kSchemes = "Расчетная схема";

// The district object holding the node's point; 0 when none.
std::int32_t districtOf(gismap::CDigitalMap& map, const model::ElementRecord& node) {
    // The id returned is matched with the ID column in loadMasterDistricts and given to
    // GotoObjectOfRecord as a record id.
    return map.FindObjectInLayer(node.position.x, node.position.y, 0, 1, gismap::KindArea,
                                 kMasterDistrictsLayer);
}

// Asks only for the layer's entry in the classifier; loadMasterDistricts needs its database too.
// The consumer writer takes numbers from labels, so this weaker test is enough for it.
bool hasDistrictLayer(gismap::CDigitalMap& map) {
    return map.classifier() && map.classifier()->FindLayer(kMasterDistrictsLayer);
}

// A field of the list between quotes, a quote inside it doubled.
std::string listField(const std::string& text) {
    // Text such as a"b comes out as "a""b", and a comma in the text stays inside the field.
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// The whole number a text begins with, as "%d" reads it.
std::optional<long> leadingNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older ERANGE would make a good
    // number look out of range.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // No digits leave end at begin. So "12а" gives 12 and " 7" gives 7, while "кв. 5" gives
    // nothing.
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    return value;
}

// Runs `rows` as updates of `column` in `table` by nomer in one write of the model.
GisWriteReport writeColumn(model::CSchemeModel& model, const char* table, const char* column,
                           const std::vector<std::pair<std::int32_t, std::string>>& rows,
                           GisWriteReport report) {
    // Set before the write, so a failed write can be told from a run that stopped earlier. The
    // report comes in by value and keeps the skipped lines already gathered by the caller.
    report.applies = true;
    const bool written = model.RunWrite(
        std::string("Поле ") + column + " таблицы \"" + table + "\" не записано", std::nullopt,
        [&](model::SchemeWrite& write) {
            // Tested inside the write and before the first update, so a missing column is reported
            // even when rows is empty and no row is touched.
            if (!write.hasColumn(table, column))
                throw model::WriteRefused(std::string("в таблице \"") + table + "\" нет поля " + column);
            // The pairs run in order, so for a repeated nomer the last value stays, while each
            // update adds to the row count.
            for (const auto& [nomer, value] : rows)
                report.rows +=
                    write.update(table, {{column, dao::Variant(value)}}, {{"nomer", dao::Variant(nomer)}});
        });
    report.written = written;
    if (!written) {
        // The callback may have counted some updates before it failed; a failed write must not
        // report them.
        report.rows = 0;
        report.error = model.lastError;
    }
    return report;
}

} // namespace

// No value means that the layer, its database or the read failed; an empty map means that the
// table was read but held no row with an ID.
std::optional<MasterDistricts> loadMasterDistricts(gismap::CDigitalMap& map) {
    const gismap::CMapClassifier* classifier = map.classifier();
    const gismap::CMapLayer* layer = classifier ? classifier->FindLayer(kMasterDistrictsLayer) : nullptr;
    if (!layer || !layer->database || !layer->database->database)
        return std::nullopt;
    MasterDistricts districts;
    try {
        dao::Recordset rows(*layer->database->database);
        rows.open(dao::SqlText("SELECT ")
                      .field("ID")
                      .sql(", ")
                      .field("НОМЕР_КВАРТАЛА")
                      .sql(", ")
                      .field("ID_МАСТЕРА")
                      .sql(" FROM ")
                      .table(layer->name),
                  dao::RecordsetType::Snapshot, dao::ReadOnly);
        for (; !rows.isEOF(); rows.moveNext()) {
            if (rows.value(0).isNullish())
                continue;
            // A null quarter is kept as empty text, and a repeated ID keeps the quarter of its
            // last row.
            districts[static_cast<std::int32_t>(rows.value(0).toDouble())] =
                rows.value(1).isNullish() ? std::string() : rows.value(1).toText();
        }
    } catch (const dao::DaoException&) {
        // A failure halfway drops the rows read so far, so callers never work with part of the
        // districts.
        return std::nullopt;
    }
    return districts;
}

// An unknown district and a district without a quarter both give empty text; writeSectionMasters
// skips the two alike.
std::string quarterOfDistrict(const MasterDistricts& districts, std::int32_t districtId) {
    const auto found = districts.find(districtId);
    return found == districts.end() ? std::string() : found->second;
}

// Gives each section the quarter of the district that holds its end 0. Without a graph the report
// goes back as constructed, with no error text.
GisWriteReport writeSectionMasters(gismap::CDigitalMap& map, model::CSchemeModel& model) {
    GisWriteReport report;
    if (!model.graph)
        return report;
    const std::optional<MasterDistricts> districts = loadMasterDistricts(map);
    if (!districts) {
        report.error = std::string("Нет слоя \"") + kMasterDistrictsLayer + "\" с таблицей";
        return report;
    }
    std::vector<std::pair<std::int32_t, std::string>> rows;
    for (const auto& [key, node] : model.graph->nodes()) {
        const std::int32_t district = districtOf(map, node);
        if (district == 0)
            continue;
        const std::string quarter = quarterOfDistrict(*districts, district);
        if (quarter.empty())
            continue;
        // A section is taken only from the node at its end 0, so it is not written again from the
        // other end: with end 0 in quarter 5 and the other end in 6 it gets 5. A supplyRow of 0 or
        // less names no table row to update.
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0 && ref.link->elementIndex == 0 && ref.link->supplyRow > 0)
                rows.emplace_back(ref.link->supplyRow, quarter);
    }
    return writeColumn(model, kSections, "master", rows, report);
}

// The number comes from the district's label on the map, not from its table: a label "12а" writes
// "12" into kvartal.
GisWriteReport writeConsumerDistricts(gismap::CDigitalMap& map, model::CSchemeModel& model) {
    GisWriteReport report;
    if (!model.graph)
        return report;
    if (!hasDistrictLayer(map)) {
        report.error = std::string("Нет слоя \"") + kMasterDistrictsLayer + "\"";
        return report;
    }
    std::vector<std::pair<std::int32_t, std::string>> rows;
    // Each district's label is read once: the layer's table is opened anew for every read.
    std::map<std::int32_t, std::string> labels;
    auto labelOf = [&](std::int32_t district) -> const std::string& {
        // The empty entry goes in before the map is read, so a failed read is remembered as empty
        // text and not tried again. The reference returned stays valid as std::map grows.
        const auto [at, added] = labels.try_emplace(district);
        gismap::MapLabel label;
        // The order matters: the layer is opened, the object is made current in it, and the label
        // is then read from the current object.
        if (added && map.OpenLayer(kMasterDistrictsLayer) && map.GotoObjectOfRecord(district) &&
            map.GetObjectLabel(label))
            at->second = label.text;
        return at->second;
    };
    for (const auto& [key, node] : model.graph->nodes()) {
        if (node.nodeClass != model::GeneralConsumer)
            continue;
        const std::int32_t district = districtOf(map, node);
        if (district == 0)
            continue;
        const std::string& text = labelOf(district);
        const std::optional<long> number = leadingNumber(text);
        if (!number) {
            // One line per node, so a district with such a label appears once for each general
            // consumer in it, even for a node without a table row.
            report.skipped.push_back("Район " + std::to_string(district) + ": надпись \"" + text +
                                     "\" не начинается с номера, узел " + node.key.kod + " " + node.key.uzel +
                                     " пропущен");
            continue;
        }
        if (node.supplyRow > 0)
            rows.emplace_back(node.supplyRow, std::to_string(*number));
    }
    return writeColumn(model, kGeneralConsumers, "kvartal", rows, report);
}

// Copies the leading number of each scheme's master into nach_mag of the sections whose kod1
// equals the scheme's kod_rs.
GisWriteReport writeMainsMasters(model::CSchemeModel& model) {
    GisWriteReport report;
    dao::Database* database = model.schemeDb ? model.schemeDb->GetDatabase() : nullptr;
    if (!database)
        return report;
    std::map<std::string, long> masters;
    try {
        dao::Recordset rows(*database);
        rows.open(
            dao::SqlText("SELECT ").field("kod_rs").sql(", ").field("master").sql(" FROM ").table(kSchemes),
            dao::RecordsetType::Snapshot, dao::ReadOnly);
        for (; !rows.isEOF(); rows.moveNext()) {
            const std::string code = rows.value(0).isNullish() ? std::string() : rows.value(0).toText();
            const std::string master = rows.value(1).isNullish() ? std::string() : rows.value(1).toText();
            const std::optional<long> number = leadingNumber(master);
            if (!number) {
                report.skipped.push_back("Схема \"" + code + "\": мастер \"" + master +
                                         "\" не число, пропущена");
                // The last row of a code decides: "5" followed by "x" leaves the code out of the
                // update, while "x" followed by "5" writes 5.
                masters.erase(code);
                continue;
            }
            masters[code] = *number;
        }
    } catch (const dao::DaoException& e) {
        // Nothing has been written yet, so applies is left alone here, unlike after a failed
        // write.
        report.error = std::string("Таблица \"") + kSchemes + "\" не открывается: " + e.description();
        return report;
    }
    report.applies = true;
    const bool written = model.RunWrite(
        "Поле nach_mag таблицы \"Участок теплопровода\" не записано", std::nullopt,
        [&](model::SchemeWrite& write) {
            if (!write.hasColumn(kSections, "nach_mag"))
                throw model::WriteRefused(std::string("в таблице \"") + kSections + "\" нет поля nach_mag");
            // Unlike writeColumn, one statement here can change many rows, since all sections with
            // the same kod1 match; execute's results are summed into the row count.
            for (const auto& [code, master] : masters)
                report.rows += write.execute(dao::SqlText("UPDATE ")
                                                 .table(kSections)
                                                 .sql(" SET ")
                                                 .field("nach_mag")
                                                 .sql(" = ")
                                                 .value(dao::Variant(std::to_string(master)))
                                                 .sql(" WHERE ")
                                                 .field("kod1")
                                                 .sql(" = ")
                                                 .value(dao::Variant(code)));
        });
    report.written = written;
    if (!written) {
        report.rows = 0;
        report.error = model.lastError;
    }
    return report;
}

// Writes one line per placed real consumer, such as "12","К5","Школа",481,"ЖЭК","Мира","7": node
// code and name, building name, then the map building's record id, owner, street and number.
// Fields that can't be found are left off the end of the line.
ConsumerListReport writeConsumerList(gismap::CDigitalMap& map,
                                     const std::vector<model::CSchemeModel*>& schemes,
                                     const std::filesystem::path& file,
                                     const std::function<void(int percent)>& progress) {
    ConsumerListReport report;
    auto placed = [](const model::ElementRecord& node) {
        // An x of exactly 0 counts as not placed; y is not looked at.
        return node.nodeClass == model::RealConsumer && node.position.x != 0.0;
    };
    int count = 0;
    for (const model::CSchemeModel* scheme : schemes)
        if (scheme && scheme->graph)
            for (const auto& [key, node] : scheme->graph->nodes())
                count += placed(node);
    // Tried before any scheme is read, so without the layer an existing list stays untouched.
    if (!map.OpenLayer(kBuildingsLayer)) {
        report.error = std::string("Нет слоя \"") + kBuildingsLayer + "\"";
        return report;
    }
    // Each building's fields are read once: the layer's table is opened anew for every read.
    std::map<std::int32_t, std::string> buildings;
    auto buildingText = [&](std::int32_t building) -> const std::string& {
        const auto [at, added] = buildings.try_emplace(building);
        // When the building can't be reached the cached text stays empty, and its lines end after
        // the building name and a comma.
        if (added && map.OpenLayer(kBuildingsLayer) && map.GotoObjectOfRecord(building))
            at->second = std::to_string(building) + "," + listField(map.currentFieldText("Owner")) + "," +
                         listField(map.currentFieldText("NAME_STREE")) + "," +
                         listField(map.currentFieldText("NUMBER_1"));
        return at->second;
    };
    std::string text;
    for (model::CSchemeModel* scheme : schemes) {
        dao::Database* database = scheme && scheme->schemeDb ? scheme->schemeDb->GetDatabase() : nullptr;
        if (!database || !scheme->graph)
            continue;
        // Declared outside the try block because the rows are read after it. A scheme whose
        // consumer table doesn't open adds no lines, and the others go on.
        std::optional<dao::Recordset> consumers;
        try {
            consumers.emplace(*database);
            consumers->open(dao::SqlText("SELECT ")
                                .field("nomer")
                                .sql(", ")
                                .field("name_building")
                                .sql(" FROM ")
                                .table(kRealConsumers),
                            dao::RecordsetType::Snapshot, dao::ReadOnly);
        } catch (const dao::DaoException&) {
            continue;
        }
        std::map<std::int32_t, std::string> buildingNames;
        for (; !consumers->isEOF(); consumers->moveNext())
            if (!consumers->value(0).isNullish())
                buildingNames[static_cast<std::int32_t>(consumers->value(0).toDouble())] =
                    consumers->value(1).isNullish() ? std::string() : consumers->value(1).toText();
        for (const auto& [key, node] : scheme->graph->nodes()) {
            if (!placed(node))
                continue;
            // Called before the line is counted, so 4 nodes give 0, 25, 50 and 75, and 100 is not
            // reported. Nodes of schemes passed over are in count too, which makes the last figure
            // lower.
            if (progress && count > 0)
                progress(report.lines * 100 / count);
            text += listField(node.key.kod) + "," + listField(node.key.uzel) + ",";
            // The building is looked up only for a node with a row in the consumer table; without
            // one the line holds just the node's code and name.
            if (const auto row = buildingNames.find(node.supplyRow); row != buildingNames.end()) {
                text += listField(row->second) + ",";
                const std::int32_t building = map.FindObjectInLayer(node.position.x, node.position.y, 0, 1,
                                                                    gismap::KindArea, kBuildingsLayer);
                if (building > 0)
                    text += buildingText(building);
            }
            text += "\n";
            ++report.lines;
        }
    }
    // Written beside the target and renamed onto it: an old list stays whole until then.
    std::filesystem::path partial = file;
    // Appended to the full name, so list.csv becomes list.csv.part in the same folder and the
    // rename needs no move between disks.
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the test so that an error in flushing the last bytes shows in the stream
        // state, as a failed open does.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            report.error = "Файл " + file.string() + " не записан";
            return report;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    if (error) {
        // The variable is reused because the message names only the file, not the cause of the
        // failed rename.
        std::filesystem::remove(partial, error);
        report.error = "Файл " + file.string() + " не записан";
        return report;
    }
    report.written = true;
    return report;
}

} // namespace pelta::operation
