/*
 * Writes an archive of made-up readings, one per minute, for the measured tags of a scheme.
 * writeSchemeArchive() opens the scheme read-only and settles a base value for each tag: the mean
 * of its stored values, or a figure chosen by its column name. Each minute then gets an outdoor
 * temperature and every tag's base with a small swing, and the archive is committed after the last
 * one. The readings follow from formulas, with no random numbers.
 */
#include "tools/archivegen/archivegen.h"

#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "model/measuredimport.h"
#include "platform/archive/processarchive.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/localtime.h"
#include "platform/text/numtext.h"

namespace pelta::tools {

namespace {

// A value of a tag without rows in TAG, by the quantity its column names.
double valueByColumn(const std::string& column) {
    const struct {
        const char* prefix;
        double value;
    } kinds[] = {{"G_pod", 1000.0}, {"G_obr", 980.0}, {"Gpodp", 20.0}, {"pP", 9.0}, {"pO", 3.0},
                 {"tP", 120.0},     {"tO", 60.0},     {"Qp", 100.0},   {"Qo", 40.0}};
    // The match is case-sensitive and only at the start of the name, so "tP1" gives 120 and "xtP"
    // falls through to 1.
    for (const auto& kind : kinds)
        if (column.rfind(kind.prefix, 0) == 0)
            return kind.value;
    return 1.0;
}

std::map<std::string, double> meanTagValues(dao::Database& scheme) {
    std::map<std::string, std::pair<double, int>> sums;
    if (scheme.tableExists(model::kTagTable)) {
        dao::Recordset rs(scheme);
        rs.open("SELECT [tag], [value] FROM [TAG]", dao::RecordsetType::Snapshot, dao::ReadOnly);
        for (; !rs.isEOF(); rs.moveNext())
            if (!rs.value(0).isNullish() && rs.value(1).isNumeric()) {
                // An entry is made only when a numeric value is at hand, so the count is at least
                // 1 and the division below never meets zero.
                auto& [sum, count] = sums[rs.value(0).toText()];
                sum += rs.value(1).toDouble();
                ++count;
            }
    }
    std::map<std::string, double> means;
    for (const auto& [tag, sum] : sums)
        means[tag] = sum.first / sum.second;
    return means;
}

} // namespace

double outdoorTemperatureAt(std::int64_t moment) {
    const auto local = text::localParts(moment);
    const double hour = local ? local->hour + local->minute / 60.0 : 0.0;
    // The coldest hour is 3:00 with -24 degrees and the warmest 15:00 with -16. A moment without
    // local parts counts as midnight, about -22.8.
    return -20.0 - 4.0 * std::cos(2.0 * std::numbers::pi * (hour - 3.0) / 24.0);
}

long long writeSchemeArchive(const ArchiveRequest& request) {
    dao::Database scheme;
    dao::OpenOptions options;
    options.readOnly = true;
    try {
        scheme.open(request.scheme.string(), options);
    } catch (const dao::DaoException& e) {
        throw std::runtime_error("Схема " + request.scheme.string() + " не открывается: " + e.description());
    }
    const std::vector<model::MeasuredTag> tags = model::readMeasuredTags(scheme);
    const std::map<std::string, double> means = meanTagValues(scheme);
    std::map<std::string, double> bases;
    for (const model::MeasuredTag& tag : tags) {
        const auto mean = means.find(tag.tag);
        // emplace keeps the first entry, so a tag listed twice takes its base from the first
        // listing and is written once a minute.
        bases.emplace(tag.tag, mean != means.end() ? mean->second : valueByColumn(tag.column));
    }
    archive::ArchiveWriter writer(request.out);
    long long written = 0;
    // Zero or negative days skip the loop, and the commit then follows with no readings added.
    const int minutes = request.days * 24 * 60;
    for (int m = 0; m < minutes; ++m) {
        const std::int64_t moment = request.from + 60LL * m;
        writer.add(request.outdoorTag, moment, text::formatC("%.2f", outdoorTemperatureAt(moment)));
        ++written;
        // The index restarts each minute and the map's order is fixed, so a tag keeps its phase,
        // one radian after the tag before it.
        int index = 0;
        for (const auto& [tag, base] : bases) {
            // A swing of 2 % over the day, each tag in its own phase.
            const double swing = 0.02 * std::sin(2.0 * std::numbers::pi * m / 1440.0 + index++);
            writer.add(tag, moment, text::formatC("%.4f", base * (1.0 + swing)));
            ++written;
        }
    }
    writer.commit();
    // Three distinct tags over one day give 4 * 1440 = 5760 readings, the outdoor one included.
    return written;
}

} // namespace pelta::tools
