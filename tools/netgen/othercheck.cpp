/*
 * Compares the nodes of a scheme database with three kinds of data that refer to them: map layer
 * tables, substation scheme files and a registry database. readNetworkNodes has to run first,
 * since checkTownMap and checkRegistry look nodes up in its maps by "kod/uzel"; checkSubstations
 * queries the scheme itself. The checks append to the caller's vector of problems and go on after
 * a mismatch, so one run gathers many of them. Where the data to compare is absent altogether, a
 * check ends quietly. Exceptions of the database layer pass through to the caller.
 */
#include "tools/netgen/othercheck.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "dbaccess/geometryblob.h"
#include "dbaccess/mapshape.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"
#include "substation/scheme/schemefile.h"

namespace pelta::netgen {

namespace {

namespace stdfs = std::filesystem;

// Cuts trailing spaces only; leading spaces and other white space stay. Keys are compared as exact
// strings afterwards, so "12  " and "12" have to become the same text.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string textOf(const dao::Recordset& rs, const char* column) {
    const int i = rs.fieldIndex(column);
    // A missing column reads as empty text, just like a null, so a caller that must tell the two
    // apart has to ask fieldIndex itself, as checkTownMap does.
    if (i < 0 || rs.value(i).isNullish())
        return {};
    return trimmed(rs.value(i).toText());
}

long wholeOf(const dao::Recordset& rs, const char* column) {
    const int i = rs.fieldIndex(column);
    // The value goes through double, so a fraction is cut toward zero: 7.9 gives 7. A missing
    // column or a value that is not numeric gives 0, which the section checks in checkRegistry
    // take as "none set".
    return i < 0 || !rs.value(i).isNumeric() ? 0 : static_cast<long>(rs.value(i).toDouble());
}

double numberOf(const dao::Recordset& rs, const char* column) {
    const int i = rs.fieldIndex(column);
    // The fallback is 0 here as well, so a node row without coordinates is placed at the origin
    // and not dropped.
    return i < 0 || !rs.value(i).isNumeric() ? 0 : rs.value(i).toDouble();
}

// The layer names of a classifier file: the first quoted field of every line
// after an optional "WIN32" (code page 1251) or in code page 866.
std::vector<std::string> classifierLayers(const stdfs::path& path) {
    // Binary mode keeps the bytes as they are for the conversion below. If the file does not open,
    // the loop ends at once and the list is empty, which checkTownMap treats as a scheme without
    // layers.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> names;
    std::string line;
    bool ansi = false, first = true;
    while (std::getline(in, line)) {
        // The marker counts only on the very first line and is consumed there; without it the
        // first line is already a layer.
        if (first && line.rfind("WIN32", 0) == 0) {
            ansi = true;
            first = false;
            continue;
        }
        first = false;
        // The first line that does not begin with '*' ends the list, so nothing after an empty
        // line is read.
        if (line.empty() || line[0] != '*')
            break;
        const std::size_t open = line.find('"');
        // Without an opening quote, close takes over npos, so the one test below covers both
        // missing quotes. Such a line is skipped without ending the list. For *1,"abc" open is 3
        // and close is 7, which gives the three bytes abc.
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos)
            continue;
        names.push_back(text::toUtf8(ansi ? text::CodePage::Cp1251 : text::CodePage::Cp866,
                                     line.substr(open + 1, close - open - 1)));
    }
    return names;
}

stdfs::path findNoCase(const stdfs::path& folder, const std::string& name) {
    std::error_code ec;
    // The exact spelling is tried first and saves the scan of the folder. Otherwise the entry's
    // own spelling on disk is returned, or an empty path if nothing matches, and callers test for
    // that.
    if (stdfs::exists(folder / name, ec))
        return folder / name;
    for (const auto& entry : stdfs::directory_iterator(folder, ec))
        if (text::equalNoCase(entry.path().filename().string(), name))
            return entry.path();
    return {};
}

} // namespace

NetworkNodes readNetworkNodes(dao::Database& scheme) {
    NetworkNodes nodes;
    for (const char* table :
         {"Источник тепла", "Насосная станция", "Потребитель реальный", "Потребитель обобщенный", "Узел"}) {
        if (!scheme.tableExists(table))
            continue;
        dao::Recordset rs(scheme);
        rs.open(table, dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            // A row that names a uzel_p lies below another node and is left out; only rows with an
            // empty uzel_p are kept.
            if (!textOf(rs, "uzel_p").empty())
                continue;
            // emplace keeps the first entry of a key, so if two tables hold the same "kod/uzel",
            // the one earlier in the list above supplies the table name and the position.
            nodes.byKey.emplace(
                textOf(rs, "kod") + "/" + textOf(rs, "uzel"),
                NetworkNode{table, numberOf(rs, "x"), numberOf(rs, "y"), wholeOf(rs, "nomer")});
        }
    }
    if (scheme.tableExists("Потребитель реальный") && scheme.tableExists("Здание")) {
        dao::Recordset rs(scheme);
        // The inner join drops consumers whose nomer_building matches no building, so they get no
        // address. Rows with a uzel_p are not filtered here; addresses may therefore hold keys
        // that byKey lacks, which does no harm because checkTownMap takes its key from byKey.
        rs.open("SELECT c.kod, c.uzel, b.street, b.house_numer FROM [Потребитель реальный] AS c INNER JOIN "
                "[Здание] AS b ON b.nomer_building = c.nomer_building",
                dao::RecordsetType::Snapshot);
        // Columns are read by position, so the indexes 0 to 3 must follow the order of the SELECT
        // list. Unlike emplace above, the assignment lets a later row of the same key win.
        for (; !rs.isEOF(); rs.moveNext())
            nodes.addresses[trimmed(rs.value(0).toText()) + "/" + trimmed(rs.value(1).toText())] = {
                rs.value(2).isNullish() ? std::string() : rs.value(2).toText(),
                rs.value(3).isNullish() ? std::string() : rs.value(3).toText()};
    }
    return nodes;
}

void checkTownMap(dao::Database& scheme, const NetworkNodes& nodes, const std::string& programDir,
                  std::vector<Problem>& problems) {
    const stdfs::path classifier = findNoCase(programDir, "geo.kls");
    if (classifier.empty())
        return;
    const std::vector<std::string> layers = classifierLayers(classifier);
    // One table found is enough to expect the rest: with three layers listed and one table present
    // the other two are reported, with none present nothing is.
    bool anyTable = false;
    for (const std::string& layer : layers)
        anyTable = anyTable || scheme.tableExists(layer);
    if (!anyTable)
        return; // a scheme without a geobase of its own
    for (const std::string& layer : layers) {
        if (!scheme.tableExists(layer)) {
            problems.push_back({layer, 0, "geobase layer of geo.kls without its table"});
            continue;
        }
        dao::Recordset rs(scheme);
        rs.open(layer, dao::RecordsetType::Snapshot);
        // Missing columns are all collected before the layer is skipped, so one run names each of
        // them. Its rows are not read then, since a missing extent column would read as 0 and flag
        // nearly every object.
        bool complete = true;
        for (const char* column : {"ID", "EMinX", "EMinY", "EMaxX", "EMaxY"})
            if (rs.fieldIndex(column) < 0) {
                problems.push_back({layer, 0, std::string("geobase layer without the column ") + column});
                complete = false;
            }
        const int shapeColumn = rs.fieldIndex("SHAPE");
        if (shapeColumn < 0) {
            problems.push_back({layer, 0, "geobase layer without its geometry column SHAPE"});
            complete = false;
        }
        if (!complete)
            continue;
        // The node checks need the UZEL column; without it a layer's objects are still tested for
        // geometry and extent, but for nothing more.
        const bool buildings = layer == kBuildingsLayer && rs.fieldIndex("UZEL") >= 0;
        const bool chambers = layer == kChambersLayer && rs.fieldIndex("UZEL") >= 0;
        // A heat source's or pumping station's site around its node.
        const bool sites = (layer == kSourcesLayer || layer == kStationsLayer) && rs.fieldIndex("UZEL") >= 0;
        for (; !rs.isEOF(); rs.moveNext()) {
            const long id = wholeOf(rs, "ID");
            dbaccess::MapShape shape;
            std::string error;
            // A shape that decodes but has no points is rejected too, because the bounds and
            // points.front() below need at least one.
            if (!dbaccess::decodeShapeRecord(rs.value(shapeColumn), shape, error) || shape.points.empty()) {
                problems.push_back(
                    {layer, id,
                     "object without a readable geometry" + (error.empty() ? std::string() : ": " + error)});
                continue;
            }
            // The bounds start inside out so that the first point sets all four. Points (10, 20)
            // and (30, 5) give x 10 to 30 and y 5 to 20; the stored extent must then be EMinX 10,
            // EMaxX 30, EMinY -20 and EMaxY -5, each within 1. The sign change swaps the two y
            // limits.
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (const dbaccess::MapPoint& p : shape.points) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
            // The extent holds map coordinates (y up), truncated.
            if (std::abs(numberOf(rs, "EMinX") - x0) > 1 || std::abs(numberOf(rs, "EMaxX") - x1) > 1 ||
                std::abs(numberOf(rs, "EMinY") + y1) > 1 || std::abs(numberOf(rs, "EMaxY") + y0) > 1)
                problems.push_back({layer, id, "extent does not fit the object's geometry"});
            if (!buildings && !chambers && !sites)
                continue;
            // A building is matched by its uzel alone. For chambers and sites a filled KOD narrows
            // the match to one key, and an empty one leaves it open.
            const std::string kod = buildings ? std::string() : textOf(rs, "KOD");
            const std::string uzel = textOf(rs, "UZEL");
            std::string key;
            // Looks for a key that ends in "/" plus the uzel: "12/5" fits uzel "5", but "12/15"
            // does not, thanks to the slash. The size test keeps the subtraction from wrapping
            // below zero. The loop runs on after a hit, so with several matches the last key in
            // map order is used.
            for (const auto& [k, node] : nodes.byKey)
                if (k.size() > uzel.size() &&
                    k.compare(k.size() - uzel.size() - 1, std::string::npos, "/" + uzel) == 0 &&
                    (kod.empty() || k == kod + "/" + uzel))
                    key = k;
            if (key.empty()) {
                problems.push_back({layer, id, "object on node " + uzel + ", which the network lacks"});
                continue;
            }
            // at() cannot throw here, as the key was copied from this map.
            const NetworkNode& node = nodes.byKey.at(key);
            // A chamber is measured from the first point of its shape, on each axis by itself: 90
            // off in both x and y passes, 101 off in x alone does not.
            if (chambers && (std::abs(node.x - shape.points.front().x) > 100 ||
                             std::abs(node.y - shape.points.front().y) > 100)) {
                problems.push_back({layer, id, "chamber away from its node " + uzel});
                continue;
            }
            // A site has an area, so its node may stand anywhere within the bounds widened by 100
            // on each side.
            if (sites && (node.x < x0 - 100 || node.x > x1 + 100 || node.y < y0 - 100 || node.y > y1 + 100)) {
                problems.push_back({layer, id, "site away from its node " + uzel});
                continue;
            }
            if (buildings) {
                const auto address = nodes.addresses.find(key);
                // This test must come before the address is read below, since the iterator may be
                // the end of the map.
                if (address == nodes.addresses.end()) {
                    problems.push_back(
                        {layer, id, "building of node " + uzel + ", which is no real consumer"});
                    continue;
                }
                // A wrong address does not end the row: the position is still compared below, so
                // one building can add two problems.
                if (address->second.first != textOf(rs, "NAME_STREE") ||
                    address->second.second != textOf(rs, "NUMBER_1"))
                    problems.push_back({layer, id,
                                        "address " + textOf(rs, "NAME_STREE") + ", " +
                                            textOf(rs, "NUMBER_1") + " is not that of consumer " + uzel +
                                            "'s building (" + address->second.first + ", " +
                                            address->second.second + ")"});
                if (node.x < x0 - 100 || node.x > x1 + 100 || node.y < y0 - 100 || node.y > y1 + 100)
                    problems.push_back({layer, id, "building away from its consumer " + uzel});
            }
        }
    }
}

void checkSubstations(dao::Database& scheme, const std::string& programDir, std::vector<Problem>& problems) {
    const stdfs::path auxiliary = findNoCase(programDir, "Вспомогат.mdb");
    if (auxiliary.empty() || !scheme.tableExists("Потребитель реальный"))
        return;
    // Places of each scheme: (nomer_mesto, Nomer_v_gr).
    std::map<std::string, std::set<std::pair<int, std::string>>> places;
    {
        // The block confines the auxiliary database, opened read-only, to this step; only the
        // places map is needed afterwards.
        dao::Database db;
        dao::OpenOptions oo;
        oo.readOnly = true;
        db.open(auxiliary.string(), oo);
        dao::Recordset rs(db);
        rs.open("SELECT nomer_cx, nomer_mesto, Nomer_v_gr FROM [B5_Структура оборудования схемы]",
                dao::RecordsetType::Snapshot);
        // A null group becomes an empty text, so that a place without a group can still be
        // compared with an element's userString. The set drops repeated rows.
        for (; !rs.isEOF(); rs.moveNext())
            places[trimmed(rs.value(0).toText())].emplace(
                static_cast<int>(rs.value(1).toDouble()),
                rs.value(2).isNullish() ? "" : trimmed(rs.value(2).toText()));
    }
    // Consumers can share a scheme, so each file is read once and its finding kept here. An empty
    // text means that nothing was found wrong.
    std::map<std::string, std::string> schemeProblems; // by scheme: what is wrong with its file
    dao::Recordset rs(scheme);
    rs.open("SELECT nomer, uzel, cxema FROM [Потребитель реальный]", dao::RecordsetType::Snapshot);
    for (; !rs.isEOF(); rs.moveNext()) {
        const std::string number = textOf(rs, "cxema");
        // A consumer without a scheme number has nothing to compare and is passed over.
        if (number.empty())
            continue;
        const long nomer = wholeOf(rs, "nomer");
        const std::string consumer = textOf(rs, "uzel");
        const auto structure = places.find(number);
        // Without listed places there is nothing to hold the drawing against, so the file is not
        // opened.
        if (structure == places.end()) {
            problems.push_back({"Потребитель реальный", nomer,
                                "consumer " + consumer + ": substation scheme " + number +
                                    " has no rows in B5_Структура оборудования схемы"});
            continue;
        }
        // try_emplace inserts an empty text only for a number not met before, and fresh tells so.
        // For a repeated number the file work is skipped and the stored finding is used.
        auto [known, fresh] = schemeProblems.try_emplace(number);
        if (fresh) {
            std::string& why = known->second;
            const stdfs::path file = findNoCase(stdfs::path(programDir) / "Схемы", number + ".con");
            // The document is given a pointer to the view, so the view is declared first and is
            // destroyed after it.
            substation::PlainSchemeView view;
            substation::CConsrtuctorDoc doc(&view);
            if (file.empty()) {
                why = "no file Схемы/" + number + ".con";
            } else if (const substation::SchemeReadResult read = substation::readSchemeFile(file, doc);
                       !read.complete) {
                why = "Схемы/" + number + ".con does not read: " + read.message;
            } else {
                // Collects what the drawing holds as the same pair of number and group that the
                // table rows were turned into, so the two sets can be compared directly.
                std::set<std::pair<int, std::string>> drawn;
                std::string loose;
                doc.forEachElement([&](int kind, const substation::CTempl& element) {
                    const substation::CommonData common = element.GetCommonData();
                    drawn.emplace(common.userNumber, common.userString);
                    // Only the first unjoined port is remembered: once loose is filled the loop
                    // ends at once for later elements, while their places are still collected.
                    for (int port = 0; port < element.GetPortCount() && loose.empty(); ++port)
                        if (!element.IsPortJoined(port))
                            loose = "element of kind " + std::to_string(kind) + " (place " +
                                    std::to_string(common.userNumber) + ") has port " + std::to_string(port) +
                                    " joined to no pipe";
                });
                // The comparison goes one way: a listed place must be drawn, but an element that
                // no row lists is not reported. Only the first missing place in set order is
                // named.
                for (const auto& [place, group] : structure->second)
                    if (!drawn.count({place, group}) && why.empty())
                        why = "Схемы/" + number + ".con has no element for place " + std::to_string(place) +
                              " of group " + group;
                // A missing place takes precedence, so an unjoined port is mentioned only if every
                // listed place was found.
                if (why.empty() && !loose.empty())
                    why = "Схемы/" + number + ".con: " + loose;
            }
        }
        // The finding belongs to the scheme but is reported for each consumer that uses it, under
        // that consumer's own number.
        if (!known->second.empty())
            problems.push_back(
                {"Потребитель реальный", nomer, "consumer " + consumer + ": " + known->second});
    }
}

void checkRegistry(const std::string& psPath, const NetworkNodes& nodes, std::vector<Problem>& problems) {
    dao::Database ps;
    dao::OpenOptions oo;
    oo.readOnly = true;
    ps.open(psPath, oo);
    // Collects one column of a table as a set of numbers. A missing table gives an empty set, so
    // the rows that refer to it are then reported instead of being passed over.
    auto keysOf = [&](const char* table, const char* key) {
        std::set<long> keys;
        if (!ps.tableExists(table))
            return keys;
        dao::Recordset rs(ps);
        rs.open(table, dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            keys.insert(wholeOf(rs, key));
        return keys;
    };
    const std::set<long> lines = keysOf("Магистрали", "ID");
    const std::set<long> sections = keysOf("Участки эксплуатации", "Код");
    const std::set<long> districts = keysOf("Район эксплуатации", "Код");
    const std::set<long> heads = keysOf("Начальники участков", "Код");
    // Filled while the node tables are read and used for the connection nodes of "Участки РС", so
    // that loop has to come first.
    std::set<std::string> registryNames;
    auto node = [&](const std::string& table, long key, const std::string& kod, const std::string& uzel,
                    const std::string& what) {
        // Empty parts are looked up like others and reported; a caller that allows blanks must
        // leave them out beforehand, as the loop over the defining nodes does.
        if (!nodes.has(kod, uzel))
            problems.push_back({table, key, what + " " + kod + "/" + uzel + " is no node of the network"});
    };
    static const char* const kNodeKinds[] = {"ТРП",
                                             "Насосная станция",
                                             "Павильон",
                                             "Тепловая камера",
                                             "Источник тепла",
                                             "Надземный узел",
                                             "Подземный узел",
                                             "Ввод в здание",
                                             "Неустановленный узел"};
    for (const char* table : kNodeKinds) {
        if (!ps.tableExists(table))
            continue;
        dao::Recordset rs(ps);
        rs.open(table, dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            node(table, wholeOf(rs, "nomer_geo"), textOf(rs, "kod"), textOf(rs, "uzel"), "registered node");
            // The name is kept even if the node was just reported, so a wrong key does not also
            // make the connections to that name fail.
            registryNames.insert(textOf(rs, "Наименование"));
        }
    }
    // These two tables share the numbered kod and uzel columns and differ in their key column, so
    // one loop serves both.
    for (const auto& [table, key] : {std::pair{"Магистрали", "ID"}, std::pair{"Участки МС", "nomer"}}) {
        if (!ps.tableExists(table))
            continue;
        dao::Recordset rs(ps);
        rs.open(table, dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            const long id = wholeOf(rs, key);
            // A line with fewer than eight nodes leaves the later pairs blank, and those are
            // skipped. The bound equals kMaxDefiningNodes in registry.cpp; if only that one grew,
            // the added pairs would go unchecked.
            for (int i = 1; i <= 8; ++i) {
                const std::string kod = textOf(rs, ("kod" + std::to_string(i)).c_str());
                const std::string uzel = textOf(rs, ("uzel" + std::to_string(i)).c_str());
                if (!kod.empty() && !uzel.empty())
                    node(table, id, kod, uzel, "defining node " + std::to_string(i));
            }
            // table is a plain character pointer, so it is made a string to compare the text and
            // not the address.
            if (std::string(table) == "Участки МС") {
                if (!lines.count(wholeOf(rs, "Магистраль")))
                    problems.push_back({table, id,
                                        "trunk line " + std::to_string(wholeOf(rs, "Магистраль")) +
                                            " is not in Магистрали"});
                const long section = wholeOf(rs, "Номер участка");
                // Section 0 stands for none, which is also what exploitationSection writes when it
                // finds no match. The trunk line above has no such exception and must exist.
                if (section != 0 && !sections.count(section))
                    problems.push_back({table, id,
                                        "exploitation section " + std::to_string(section) +
                                            " is not in Участки эксплуатации"});
            }
        }
    }
    if (ps.tableExists("Участки РС")) {
        dao::Recordset rs(ps);
        rs.open("Участки РС", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            const long id = wholeOf(rs, "Код");
            node("Участки РС", id, textOf(rs, "kod2"), textOf(rs, "uzel2"), "last node");
            // This table refers to its connection node by name and not by key, so the text must
            // equal a registered name exactly, apart from trailing spaces.
            const std::string connection = textOf(rs, "Узел подключения");
            if (!registryNames.count(connection))
                problems.push_back({"Участки РС", id,
                                    "connection node " + connection + " is the name of no registered node"});
            const long section = wholeOf(rs, "Номер участка");
            if (section != 0 && !sections.count(section))
                problems.push_back(
                    {"Участки РС", id,
                     "exploitation section " + std::to_string(section) + " is not in Участки эксплуатации"});
        }
    }
    if (ps.tableExists("Трубопровод")) {
        dao::Recordset rs(ps);
        rs.open("Трубопровод", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            const long id = wholeOf(rs, "ID");
            // Each row is one pipe, and writeRegistry stores two per run, so a single wrong
            // chamber shows up at least twice.
            node("Трубопровод", id, textOf(rs, "kod1"), textOf(rs, "uzel1"), "first chamber");
            node("Трубопровод", id, textOf(rs, "kod2"), textOf(rs, "uzel2"), "second chamber");
        }
    }
    if (ps.tableExists("Участки эксплуатации")) {
        dao::Recordset rs(ps);
        rs.open("Участки эксплуатации", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            const long id = wholeOf(rs, "Код");
            // Unlike the section numbers above, district and head are required: a blank reads as 0
            // and is reported unless a row with code 0 exists.
            if (!districts.count(wholeOf(rs, "Район эксплуатации")))
                problems.push_back({"Участки эксплуатации", id, "district is not in Район эксплуатации"});
            if (!heads.count(wholeOf(rs, "Начальник участка")))
                problems.push_back({"Участки эксплуатации", id, "head is not in Начальники участков"});
        }
    }
}

} // namespace pelta::netgen
