/*
 * Tests the export of the selected part of a pipe network: merged route section rows, their
 * database table and workbook, queries for the rows of selected nodes, trunk lines, and map
 * objects near selected links. The SelectionNetwork tests each get a fresh small graph whose marks
 * they may change, and the rows worked out for it are compared with both the direct result and the
 * table read back. The ObjectsOnSelection tests build their own data, one of them with a map layer
 * in memory that counts shape reads. The database tests write into a temporary directory and read
 * back through a query.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

#include "exchange/excelsink.h"
#include "exchange/selectionexport.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"
#include "platform/text/numtext.h"
#include "testsupport/processrun.h"

namespace pelta::exchange {
namespace {

using model::CNetworkGraph;
using model::ElementRecord;
using model::SectionLink;

// Sizes of one link, P for the supply pipe and O for the return pipe. The braces in SetUp rely on
// this order: {100, 5, 5, 100, 5, 4} is diameter 100, length 5, wall 5 for supply, then 100, 5, 4
// for return.
struct Sizes {
    double diamP, dlinaP, tolP, diamO, dlinaO, tolO;
};

// S(named "Котельная") - B - C - J - D, J - K(kind 3) - E, and J - F where F
// is not selected. B and C are plain nodes with two links.
class SelectionNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        s = node("S", "Котельная");
        b = node("B");
        c = node("C");
        j = node("J");
        d = node("D");
        k = node("K");
        // K has only two links, so without a node kind it would be passed through like B and C,
        // and J-K and K-E would come out as one section.
        k->geoKind = 3;
        e = node("E");
        f = node("F");
        // Must come before the links are made, because link() works out a link's mark from the
        // marks its two ends have at that moment.
        f->selected = 0;
        link(s, b, {100, 10, 4, 100, 10, 4});
        link(b, c, {100, 20, 4, 100, 20, 4}); // same sizes: merged with S-B
        link(c, j, {100, 5, 5, 100, 5, 4});   // only the supply wall differs
        link(j, d, {50, 7, 3, 50, 7, 3});
        link(j, k, {50, 3, 3, 50, 3, 3});
        link(k, e, {40, 2, 3, 40, 2, 3});
        link(j, f, {40, 1, 3, 40, 1, 3});
    }
    // The returned pointers are kept in the fixture while more nodes are inserted, so the tests
    // depend on the graph not moving its nodes. All nodes share the code "1" and differ only in
    // uzel.
    ElementRecord* node(const std::string& uzel, const std::string& name = "") {
        ElementRecord r(model::makeNodeKey("1", uzel, " "));
        r.name = name;
        r.selected = 1;
        return graph.InsertNode(r);
    }
    void link(ElementRecord* a, ElementRecord* z, Sizes sz) {
        SectionLink* l = graph.GetOrAddLink(a, z, {}, true);
        l->elementIndex = 0;
        // Both pipes of a link share one row number, and the numbers run from 1 without repeats,
        // so no two links claim the same row.
        l->supplyRow = l->returnRow = ++rows;
        l->supplyData.diametr_usl = sz.diamP;
        l->supplyData.dlina = sz.dlinaP;
        l->supplyData.tol = sz.tolP;
        l->returnData.diametr_usl = sz.diamO;
        l->returnData.dlina = sz.dlinaO;
        l->returnData.tol = sz.tolO;
        // A link counts as selected only when both ends are. J-F therefore starts unselected
        // although J is selected. Tests that change a node's mark later do not update this value.
        l->selected = a->selected && z->selected;
    }
    CNetworkGraph graph;
    // Set by SetUp from what the graph returns; the tests never free them.
    ElementRecord *s, *b, *c, *j, *d, *k, *e, *f;
    int rows = 0;
};

// Turns a row into one comparable text. A section row gives its end nodes and total lengths; a
// size row starts with two spaces, so it can be appended to its section's text and still be read
// apart. A section row's diameters and walls are not printed, so they take no part in the
// comparison.
std::string rowText(const RoutePipeRow& r) {
    if (!r.sizes)
        return text::formatC("%s-%s %g/%g", r.uzel1.c_str(), r.uzel2.c_str(), r.dlinaP, r.dlinaO);
    return text::formatC("  d%g/%g t%g/%g l%g/%g", r.diamP, r.diamO, r.tolP, r.tolO, r.dlinaP, r.dlinaO);
}

// Each route section's row followed by its size rows, sections sorted
// (their walk order follows the link lists).
std::vector<std::string> sectionsOf(const std::vector<RoutePipeRow>& rows) {
    std::vector<std::string> out;
    for (const RoutePipeRow& r : rows) {
        // A size row belongs to the latest section row before it, so the input order matters. If
        // the very first row is a size row it starts an entry of its own, since there is no last
        // entry to append to.
        if (!r.sizes || out.empty())
            out.push_back(rowText(r));
        else
            out.back() += rowText(r);
    }
    // Sorting compares bytes, so the Cyrillic name comes after the Latin ones in UTF-8, which is
    // the order kExpected is written in.
    std::sort(out.begin(), out.end());
    return out;
}

// Worked by hand: S-J holds S-B and B-C (d100, walls 4/4, 10 + 20 m) and C-J
// (walls 5/4, 5 m); J ends the chain (three links), K has a node kind; F is
// not selected and J-F is left out.
const std::vector<std::string> kExpected = {
    "J-D 7/7  d50/50 t3/3 l7/7",
    "J-K 3/3  d50/50 t3/3 l3/3",
    "K-E 2/2  d40/40 t3/3 l2/2",
    "Котельная-J 35/35  d100/100 t4/4 l30/30  d100/100 t5/4 l5/5",
};

TEST_F(SelectionNetwork, RouteSectionsMergeEqualSizes) {
    EXPECT_EQ(sectionsOf(routeSectionPipeRows(graph, *s)), kExpected);
    // From the far end the same sections come out, named from the walk's side.
    const std::vector<std::string> fromE = sectionsOf(routeSectionPipeRows(graph, *e));
    ASSERT_EQ(fromE.size(), 4u);
    // Starting at E turns the pair round: the section listed as K-E from S is E-K here, with the
    // same length and sizes. It also sorts first.
    EXPECT_EQ(fromE[0], "E-K 2/2  d40/40 t3/3 l2/2");
    // The source graph keeps its links and marks.
    EXPECT_EQ(graph.linkTotal(), 7u);
    EXPECT_TRUE(CNetworkGraph::findLink(j, f).link->selected == 0);
    EXPECT_EQ(s->selected, 1);
}

// Two ways to get no rows: F has a link but is not selected, and X is selected but has no links to
// form a section.
TEST_F(SelectionNetwork, RouteSectionsOfALoneNodeOrAnUnselectedStart) {
    EXPECT_TRUE(routeSectionPipeRows(graph, *f).empty());
    CNetworkGraph lone;
    ElementRecord r(model::makeNodeKey("2", "X", " "));
    r.selected = 1;
    EXPECT_TRUE(routeSectionPipeRows(lone, *lone.InsertNode(r)).empty());
}

TEST_F(SelectionNetwork, PipeTableWrittenWholeOrNotAtAll) {
    // Declared first so that it is destroyed last: the directory and its files are removed only
    // after the databases opened in them are gone.
    QTemporaryDir dir;
    const std::string path = dir.filePath("vyd.mdb").toStdString();
    dao::Database::createDatabase(path);
    const std::vector<RoutePipeRow> rows = routeSectionPipeRows(graph, *s);
    {
        dao::Database vyd;
        vyd.open(path);
        std::string error;
        ASSERT_TRUE(writeRouteSectionPipeTable(vyd, rows, error)) << error;
        // Again: the table is recreated, not appended to.
        ASSERT_TRUE(writeRouteSectionPipeTable(vyd, rows, error)) << error;
    }
    // Rebuilds the rows from the stored table so that they can pass through the same sectionsOf()
    // as the direct result. This needs the query to return each section row directly before its
    // size rows.
    auto readBack = [&](dao::Database& db) {
        std::vector<RoutePipeRow> out;
        dao::Recordset rs(db);
        rs.open(routePipeTableQuery(), dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            RoutePipeRow r;
            r.uzel1 = rs.value("Начальный узел").toText();
            r.uzel2 = rs.value("Конечный узел").toText();
            // The table has no flag for the row type. A row with a supply diameter is a size row;
            // a null there marks a section row.
            r.sizes = !rs.value("Условный диаметр, подача").isNullish();
            r.diamP = rs.value("Условный диаметр, подача").toDouble();
            r.dlinaP = rs.value("Длина, подача").toDouble();
            r.tolP = rs.value("Толщина стенки, подача").toDouble();
            r.diamO = rs.value("Условный диаметр, обратка").toDouble();
            r.dlinaO = rs.value("Длина, обратка").toDouble();
            r.tolO = rs.value("Толщина стенки, обратка").toDouble();
            out.push_back(r);
        }
        return out;
    };
    dao::Database readOnly;
    dao::OpenOptions options;
    options.readOnly = true;
    readOnly.open(path, options);
    EXPECT_EQ(sectionsOf(readBack(readOnly)), kExpected);
    // A database that refuses the write keeps the old table as it was.
    std::string error;
    // The empty row list makes the check meaningful: had the write gone through, or the old table
    // been dropped first, the read below could not give kExpected again.
    EXPECT_FALSE(writeRouteSectionPipeTable(readOnly, {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(sectionsOf(readBack(readOnly)), kExpected);
}

TEST_F(SelectionNetwork, PipeWorkbookReadBack) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("pipes.xlsx").toStdString();
    CExcelAutomation link;
    link.Open(path);
    writeRouteSectionWorkbook(link, routeSectionPipeRows(graph, *s));
    // The probe below is a separate process that reads the file from disk, so the workbook has to
    // be released successfully before it starts.
    ASSERT_TRUE(link.Release()) << link.lastError;
    const testing::ProcessResult r =
        testing::runProcess("/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/xlsxprobe.py", path});
    // Stops here on failure, because output that is not valid JSON would parse to an empty object
    // and every later check would fail without showing the reason.
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const QJsonObject book = QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object();
    // The probe's cells are grouped by sheet name, then by address such as "A1". Only the first
    // sheet is looked at.
    const QJsonObject cells = book["cells"].toObject()[book["sheets"].toArray()[0].toString()].toObject();
    EXPECT_EQ(cells["A1"].toObject()["value"].toString(), "Начальный узел");
    EXPECT_EQ(cells["H1"].toObject()["value"].toString(), "Толщина стенки, обратка");
    EXPECT_TRUE(cells["A1"].toObject()["wrapped"].toBool());
    // Rows 2 … 10 as "A|B|…|H" texts, sorted: 4 section rows and 5 size rows.
    std::vector<std::string> lines;
    // Row 1 is the header and the 4 + 5 data rows fill rows 2 to 10.
    for (int row = 2; row <= 10; ++row) {
        std::string line;
        for (char column = 'A'; column <= 'H'; ++column) {
            const QJsonObject cell = cells[QString("%1%2").arg(column).arg(row)].toObject();
            const QJsonValue v = cell["value"];
            // A value that arrives as a number must also be stored as a numeric cell, not as text
            // that looks like a number.
            if (v.isDouble())
                EXPECT_EQ(cell["type"].toString(), "n");
            // An empty or absent cell adds just "|". Section J-D fills A, B and the two length
            // columns D and F, so it reads "J|D||7||7|||"; a size row leaves A and B empty and
            // starts with "||".
            line += (v.isDouble() ? QString::number(v.toDouble()) : v.toString()).toStdString() + "|";
        }
        lines.push_back(line);
    }
    EXPECT_FALSE(cells.contains("A11") && !cells["A11"].toObject()["value"].isNull());
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> want = {
        "J|D||7||7|||",         "J|K||3||3|||",       "K|E||2||2|||",
        "||100|30|100|30|4|4|", "||100|5|100|5|5|4|", "||40|2|40|2|3|3|",
        "||50|3|50|3|3|3|",     "||50|7|50|7|3|3|",   "Котельная|J||35||35|||",
    };
    EXPECT_EQ(lines, want);
}

// The query runs on one database but takes its node list from the other file, given by path. Only
// rows whose node is in that list may come back.
TEST_F(SelectionNetwork, KindRowsOfTheSelectedNodes) {
    QTemporaryDir dir;
    const std::string vydPath = dir.filePath("vyd.mdb").toStdString();
    const std::string psPath = dir.filePath("ps.mdb").toStdString();
    dao::Database::createDatabase(vydPath);
    dao::Database::createDatabase(psPath);
    {
        dao::Database vyd;
        vyd.open(vydPath);
        std::string error;
        ASSERT_TRUE(writeSelectedNodesVyd(vyd, graph, error)) << error;
        // Swaps the marks of F and D between the two writes. If the second write appended, D would
        // still be listed and its row would be found as well.
        f->selected = 1;
        d->selected = 0;
        ASSERT_TRUE(writeSelectedNodesVyd(vyd, graph, error)) << error; // recreated
    }
    dao::Database ps;
    ps.open(psPath);
    dao::TableDef wells("Колодец");
    wells.addField("kod", dao::DataType::Text, 5);
    wells.addField("uzel", dao::DataType::Text, 25);
    ps.createTable(wells);
    // D is no longer selected and Z is not in the graph, so of these four only F and K can match.
    for (const char* uzel : {"D", "F", "K", "Z"})
        ps.execute(std::string("INSERT INTO [Колодец] (kod, uzel) VALUES ('1', '") + uzel + "')");
    dao::Recordset rs(ps);
    rs.open(selectedKindQuery("Колодец", vydPath), dao::RecordsetType::Snapshot);
    std::vector<std::string> found;
    for (; !rs.isEOF(); rs.moveNext())
        found.push_back(rs.value("uzel").toText());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"F", "K"}));
    // Names that cannot stand in brackets give no query.
    EXPECT_EQ(selectedKindQuery("Колодец", "/tmp/a]b/vyd.mdb"), "");
    EXPECT_EQ(selectedKindQuery("", vydPath), "");
}

TEST_F(SelectionNetwork, TrunkLineOfNode) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("ps.mdb").toStdString();
    dao::Database::createDatabase(path);
    dao::Database ps;
    ps.open(path);
    dao::TableDef trunks("Магистрали");
    // A row holds a trunk line as up to eight numbered kod/uzel pairs. Row 1 below fills pairs 1
    // and 3 and leaves pair 2 null.
    for (int i = 1; i <= 8; ++i) {
        trunks.addField(text::formatC("kod%d", i), dao::DataType::Text, 5);
        trunks.addField(text::formatC("uzel%d", i), dao::DataType::Text, 25);
    }
    ps.createTable(trunks);
    // Row 1: S, an empty pair, D: no pair of consecutive found nodes, no path.
    ps.execute("INSERT INTO [Магистрали] (kod1, uzel1, kod3, uzel3) VALUES ('1', 'S  ', '1', 'D')");
    // Row 2: J, S (trailing blanks are cut).
    ps.execute("INSERT INTO [Магистрали] (kod1, uzel1, kod2, uzel2) VALUES ('1 ', 'J', '1', 'S ')");
    struct Case {
        ElementRecord* node;
        ElementRecord* expected;
    };
    // C lies between J and S, so row 2 matches it although the row names only its ends. S is also
    // in row 1, but that row yields no path, so row 2 decides. D is named only in row 1 and E in
    // neither, so both give null.
    for (const Case& c : {Case{c, j}, Case{s, j}, Case{d, nullptr}, Case{e, nullptr}}) {
        EXPECT_EQ(findTrunkLineOfNode(ps, graph, c.node), c.expected) << c.node->key.uzel;
        if (!c.expected)
            EXPECT_FALSE(graph.AnySelected()) << c.node->key.uzel;
    }
    // The row found stays selected: the path J … S.
    findTrunkLineOfNode(ps, graph, b);
    // The path is filled in from the graph: row 2 names J and S, and the nodes C and B between
    // them are marked as well.
    EXPECT_TRUE(b->selected && c->selected && s->selected && j->selected);
    EXPECT_FALSE(d->selected || k->selected);
    EXPECT_EQ(formatNodeKey(*j), "1 J");
}

// A map layer held in memory: each object's extent is its shape's bounds
// unless given.
class MemoryLayer : public SelectionObjectLayer {
public:
    struct Object {
        std::int32_t id;
        dbaccess::MapShape shape;
        // When set, replaces the bounds computed from the shape, so a test can make the two
        // disagree.
        std::optional<dbaccess::MapBounds> extent;
        bool selected = false;
    };
    void point(std::int32_t id, double x, double y) {
        dbaccess::MapShape s;
        s.kind = dbaccess::MapShape::Point;
        s.AddPoint(x, y);
        objects.push_back({id, s, std::nullopt});
    }
    void line(std::int32_t id, std::vector<std::pair<double, double>> points) {
        dbaccess::MapShape s;
        for (auto [x, y] : points)
            s.AddPoint(x, y);
        objects.push_back({id, s, std::nullopt});
    }
    int count() override { return static_cast<int>(objects.size()); }
    // Object numbers run from 1 to count(), hence the n - 1 here and in the methods below. They
    // are not the ids, which the test starts at 11, so a mix-up of the two would show.
    dbaccess::MapBounds extent(int n) override {
        const Object& o = objects[static_cast<std::size_t>(n - 1)];
        return o.extent ? *o.extent : o.shape.GetBounds();
    }
    bool shape(int n, dbaccess::MapShape& out) override {
        // Counts each read so that a test can tell whether the extent check really spared reading
        // the shape.
        ++shapeReads;
        out = objects[static_cast<std::size_t>(n - 1)].shape;
        return true;
    }
    std::int32_t id(int n) override { return objects[static_cast<std::size_t>(n - 1)].id; }
    void markSelected(int n) override { objects[static_cast<std::size_t>(n - 1)].selected = true; }
    std::vector<Object> objects;
    int shapeReads = 0;
};

// A(100,0) - B(1000,0) - C(1000,1000) selected; D(500,500) not selected,
// joined to B. Tolerance 50.
TEST(ObjectsOnSelection, FirstPointNearASelectedLinkInsideTheSelectionsExtent) {
    CNetworkGraph graph;
    auto node = [&](const char* uzel, double x, double y, bool selected) {
        ElementRecord r(model::makeNodeKey("1", uzel, " "));
        r.position = {x, y, 0};
        r.selected = selected ? 1 : 0;
        return graph.InsertNode(r);
    };
    ElementRecord* a = node("A", 100, 0, true);
    ElementRecord* b = node("B", 1000, 0, true);
    ElementRecord* c = node("C", 1000, 1000, true);
    ElementRecord* d = node("D", 500, 500, false);
    // B-D stays unselected because D is, though it is in the graph. This gives point 16 a nearby
    // link that must be ignored: 700 + 300 = 1000 puts it exactly on the line from (1000, 0) to
    // (500, 500).
    for (auto [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{b, d}})
        graph.GetOrAddLink(x, y, {}, true)->selected = x->selected && y->selected;

    std::optional<dbaccess::MapBounds> extent;
    ASSERT_TRUE(widenSelectionExtent(graph, extent));
    EXPECT_EQ(*extent, (dbaccess::MapBounds{100, 0, 1000, 1000}));
    CNetworkGraph work;
    // The search runs on this copy, which takes over the selected part only, while the extent
    // comes from the source graph.
    copySelection(graph, work);

    MemoryLayer layer;
    layer.point(11, 500, 30);                   // 30 from A-B: found
    layer.point(12, 500, 60);                   // 60 from A-B: not
    layer.point(13, 995, 5);                    // 5 from A-B and 5 from B-C: once
    // Touching at the edge counts as overlap. The line's first point lies on B-C, at distance 0,
    // so it is found.
    layer.line(14, {{1000, 500}, {1300, 500}}); // extent meets the selection's at x = 1000 only
    layer.point(15, 1040, 500);                 // 40 from B-C, but outside the extent: not examined
    layer.point(16, 700, 300);                  // on B-D, which is not selected
    layer.point(17, 150, 20);                   // 20 from A-B, but its extent (given) lies apart
    // Applies to object 17, the last one added, so it has to follow that call directly.
    layer.objects.back().extent = dbaccess::MapBounds{2000, 2000, 2100, 2100};
    const std::vector<std::int32_t> found = findObjectsOnSelection(layer, work, *extent, 50.0);
    EXPECT_EQ(found, (std::vector<std::int32_t>{11, 13, 14}));
    std::vector<std::int32_t> marked;
    for (const auto& o : layer.objects)
        if (o.selected)
            marked.push_back(o.id);
    EXPECT_EQ(marked, found);
    // The reads are for 11, 12, 13, 14 and 16. The counter is never reset, so it is checked before
    // the next search on the same layer.
    EXPECT_EQ(layer.shapeReads, 5); // 15 and 17 lie outside the extent and are not read

    // No selection copied: nothing is near.
    CNetworkGraph empty;
    EXPECT_TRUE(findObjectsOnSelection(layer, empty, *extent, 50.0).empty());
    // A graph whose selected nodes have no position gives no extent.
    CNetworkGraph unplaced;
    ElementRecord r(model::makeNodeKey("1", "X", " "));
    r.selected = 1;
    unplaced.InsertNode(r);
    std::optional<dbaccess::MapBounds> none;
    EXPECT_FALSE(widenSelectionExtent(unplaced, none));
    EXPECT_FALSE(none.has_value());
}

TEST(ObjectsOnSelection, TheLayersRowsOfTheFoundIdsThroughVyd) {
    QTemporaryDir dir;
    const std::string vydPath = dir.filePath("vyd.mdb").toStdString();
    const std::string mapPath = dir.filePath("map.mdb").toStdString();
    dao::Database::createDatabase(vydPath);
    dao::Database::createDatabase(mapPath);
    {
        dao::Database vyd;
        vyd.open(vydPath);
        std::string error;
        ASSERT_TRUE(writeObjectIdsVyd(vyd, {1, 2}, error)) << error;
        // With 1 left over from the first write, the query below would return 1, 2 and 4.
        ASSERT_TRUE(writeObjectIdsVyd(vyd, {2, 4}, error)) << error; // recreated, not appended
    }
    dao::Database map;
    map.open(mapPath);
    dao::TableDef supports("Опора");
    supports.addField("ID", dao::DataType::Long);
    supports.addField("name", dao::DataType::Text, 20);
    map.createTable(supports);
    for (int id : {1, 2, 3, 4})
        map.execute(dao::SqlText("INSERT INTO [Опора] (ID, name) VALUES (").value(id).sql(", 'o')"));
    dao::Recordset rs(map);
    rs.open(objectsOnSelectionQuery("Опора", vydPath), dao::RecordsetType::Snapshot);
    std::vector<std::int32_t> ids;
    for (; !rs.isEOF(); rs.moveNext())
        ids.push_back(static_cast<std::int32_t>(rs.value("ID").toDouble()));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 4}));
    // A double quote in the path or a bracket in the table name yields an empty text instead of a
    // query.
    EXPECT_EQ(objectsOnSelectionQuery("Опора", "/tmp/a\"b/vyd.mdb"), "");
    EXPECT_EQ(objectsOnSelectionQuery("Оп[ора", vydPath), "");
}

} // namespace
} // namespace pelta::exchange
