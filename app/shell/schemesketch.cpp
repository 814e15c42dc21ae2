/*
 * Builds a simple drawing of a scheme file from two of its tables, without loading the graph.
 * loadSchemeSketch opens the file, checks that it is a scheme and hands the database to
 * SchemeSketch::read, which parses the section texts, collects the node points and then computes
 * the extent over both. Failures while opening reach the caller as SchemeFileError, whereas a
 * failure while reading a table only shortens the sketch.
 */
#include "app/shell/schemesketch.h"

#include "app/shell/shelldatabase.h"

#include <algorithm>
#include <charconv>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

namespace pelta::app {

std::vector<SketchPoint> parseCoordText(const std::string& text) {
    std::vector<double> numbers;
    const char* position = text.data();
    const char* const end = text.data() + text.size();
    for (;;) {
        // std::from_chars does not skip leading white space, so it is done by hand. It also
        // ignores the locale, so the decimal sign is a point on every system.
        while (position < end &&
               (*position == ' ' || *position == '\t' || *position == '\n' || *position == '\r'))
            ++position;
        if (position >= end)
            break;
        double value = 0;
        const auto [next, error] = std::from_chars(position, end, value);
        if (error != std::errc())
            break;
        numbers.push_back(value);
        position = next;
    }
    std::vector<SketchPoint> points;
    // Numbers are taken in pairs: "1 2 3" yields the single point (1, 2).
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
        points.push_back({numbers[i], numbers[i + 1]});
    return points;
}

SchemeSketch SchemeSketch::read(dao::Database& scheme) {
    SchemeSketch sketch;
    try {
        dao::Recordset rows(scheme);
        rows.open(dao::SqlText("SELECT ").field("COORD").sql(" FROM ").table("Участок теплопровода"),
                  dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext()) {
            if (rows.value(0).isNullish())
                continue;
            std::vector<SketchPoint> line = parseCoordText(rows.value(0).toText());
            // A single point makes no line, so such a section is dropped and does not widen the
            // extent.
            if (line.size() >= 2)
                sketch.sections.push_back(std::move(line));
        }
    } catch (const dao::DaoException&) {
    }
    // A separate try block lets the nodes be read even when the sections could not be. Rows
    // collected before a failure are kept.
    try {
        dao::Recordset rows(scheme);
        rows.open(dao::SqlText("SELECT ").field("x").sql(", ").field("y").sql(" FROM ").table("Узел"),
                  dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext())
            if (!rows.value(0).isNullish() && !rows.value(1).isNullish())
                sketch.nodes.push_back({rows.value(0).toDouble(), rows.value(1).toDouble()});
    } catch (const dao::DaoException&) {
    }

    // The first point starts the extent. Starting from the zeros instead would pull the origin in:
    // x values from 100 to 200 would give a range from 0 to 200.
    bool first = true;
    auto extend = [&](const SketchPoint& p) {
        if (first) {
            sketch.minX = sketch.maxX = p.x;
            sketch.minY = sketch.maxY = p.y;
            first = false;
            return;
        }
        sketch.minX = std::min(sketch.minX, p.x);
        sketch.maxX = std::max(sketch.maxX, p.x);
        sketch.minY = std::min(sketch.minY, p.y);
        sketch.maxY = std::max(sketch.maxY, p.y);
    };
    for (const auto& line : sketch.sections)
        for (const auto& p : line)
            extend(p);
    for (const auto& p : sketch.nodes)
        extend(p);
    return sketch;
}

} // namespace pelta::app

namespace pelta::app {

SchemeSketch loadSchemeSketch(const std::string& path) {
    try {
        // The workspace is declared before the database that uses it, so it is destroyed after it.
        dao::Workspace workspace;
        dao::Database database(workspace);
        openShellDatabase(database, path, OpenMode::ReadOnly);
        // SchemeFileError is not a DaoException, so this message passes the handler below
        // unchanged.
        if (!database.tableExists("Расчетная схема"))
            throw SchemeFileError("Файл " + path + " не является базой данных расчетной схемы");
        return SchemeSketch::read(database);
    } catch (const dao::DaoException& failure) {
        throw SchemeFileError("Файл " + path + " не открывается: " + failure.description());
    }
}

} // namespace pelta::app
