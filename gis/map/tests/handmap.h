/*
 * Turns a list of layers into the two files that a CDigitalMap loads: a database with one table
 * per layer and a classifier text with one line per layer. writeHandMap does the writing and
 * returns the database path; loadHandMap calls it and hands that path to the map. Points are given
 * with y down and stored with y negated, so the COORD text and the extent columns both hold
 * flipped values.
 */
#pragma once
// A map database placed by hand for tests: layers of COORD objects with
// extent columns and text or number columns, and its "map.ki2" classifier.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gis/map/digitalmap.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"

namespace pelta::gismap::testing {

using HandPoints = std::vector<std::pair<double, double>>; // scheme points (y down)

// `texts` needs an entry for each text column of its layer, in the same order: a missing one
// throws from at(), extra ones are ignored. `number` is written only if the layer names a number
// column.
struct HandObject {
    HandPoints points;
    std::vector<std::string> texts; // one per text column
    std::int32_t number = 0;        // the number column's value
};

// Tests fill this by position, so a new field belongs at the end. `labelColumn` goes to the
// classifier line alone; the table has such a column only if it is also listed among the text
// columns or as the number column.
struct HandLayer {
    std::string name;
    int kind = 3;
    std::string labelColumn;
    std::vector<std::string> textColumns;
    std::string numberColumn; // a LONG column; empty: none
    std::vector<HandObject> objects;
    std::string style = "0,0,16777215,0,0,0"; // priority, colours, width, dashes of the classifier line
};

// A closed ring of five points, the first repeated at the end; (x, y) is the corner with the
// smallest coordinates.
inline HandPoints handSquare(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

// Writes the layers into `folder`/`name`.mdb with their classifier `name`.ki2;
// the path of the map file.
inline std::string writeHandMap(const std::string& folder, const std::vector<HandLayer>& layers,
                                const std::string& name = "map") {
    const std::string path = folder + "/" + name + ".mdb";
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    // The marker line after which the classifier reader takes the text as code page 1251, which is
    // how the file is encoded below.
    std::string ki2 = "WIN32\n";
    for (const HandLayer& layer : layers) {
        dao::TableDef t(layer.name);
        t.addField(dao::FieldDef::counter("ID"));
        t.addField(dao::FieldDef::memo("COORD"));
        for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
            t.addField(c, dao::DataType::Long);
        for (const std::string& c : layer.textColumns)
            t.addField(dao::FieldDef::text(c, 50));
        if (!layer.numberColumn.empty())
            t.addField(layer.numberColumn, dao::DataType::Long);
        t.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(t);
        for (const HandObject& object : layer.objects) {
            std::string coord;
            // The extremes start beyond real coordinates, so the first point replaces all four; an
            // object needs at least one point.
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (const auto& [x, y] : object.points) {
                coord += text::formatC("%.0f %.0f ", x, -y);
                // The extent is taken after the flip: a square with y from 0 to 100 gets EMinY
                // -100 and EMaxY 0.
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, -y), y1 = std::max(y1, -y);
            }
            std::string columns = "COORD, EMinX, EMinY, EMaxX, EMaxY", marks = "?, ?, ?, ?, ?";
            // Rounding outward keeps the whole-number extent around the object: x 10.6 gives EMinX
            // 10, though COORD holds 11.
            dao::Params values = {dao::Variant(coord), static_cast<int>(std::floor(x0)),
                                  static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
                                  static_cast<int>(std::ceil(y1))};
            // Column names, marks and values must grow together, since the values are bound by
            // position.
            for (std::size_t i = 0; i < layer.textColumns.size(); ++i) {
                columns += ", [" + layer.textColumns[i] + "]";
                marks += ", ?";
                values.push_back(dao::Variant(object.texts.at(i)));
            }
            if (!layer.numberColumn.empty()) {
                columns += ", [" + layer.numberColumn + "]";
                marks += ", ?";
                values.push_back(dao::Variant(object.number));
            }
            db.execute("INSERT INTO [" + layer.name + "] (" + columns + ") VALUES (" + marks + ")", values);
        }
        // For PAV_TEP this gives *,3,0,0,16777215,0,0,0,"PAV_TEP","","NAME",1. The style must
        // supply exactly six values, or the name and label column shift along the line.
        ki2 +=
            text::formatC("*,%d,%s,\"%s\",\"\",\"%s\",%d\n", layer.kind, layer.style.c_str(),
                          layer.name.c_str(), layer.labelColumn.c_str(), layer.labelColumn.empty() ? 0 : 1);
    }
    // Closed before the path is returned, so the map opens a file that is no longer held here.
    db.close();
    std::ofstream(folder + "/" + name + ".ki2", std::ios::binary)
        << text::fromUtf8(text::CodePage::Cp1251, ki2);
    return path;
}

// The same, loaded into `map`.
inline void loadHandMap(CDigitalMap& map, const std::string& folder, const std::vector<HandLayer>& layers) {
    const std::string path = writeHandMap(folder, layers);
    // A fatal assertion leaves only this function; the calling test goes on with a map that did
    // not load.
    ASSERT_TRUE(map.LoadMap(path)) << map.lastError();
}

} // namespace pelta::gismap::testing
