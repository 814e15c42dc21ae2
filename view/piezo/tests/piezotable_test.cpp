/*
 * Checks the section table of the piezometric graph from its flow formula to the finished
 * workbook, passing through row cells, header captions and copied text. Two hand-made profiles
 * feed the tests: a two-point one, and a longer one whose heads change by 1 per point, so that a
 * shifted row is noticed. The workbook test writes a real file and reads it back with a Python
 * script, so it needs python3 at the path given in probe.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

#include "exchange/excelsink.h"
#include "testsupport/processrun.h"
#include "view/piezo/piezotable.h"

namespace pelta::piezo {
namespace {

// The key carries a blank pipe sign, so the П or О expected in a row comes from the pipe asked
// for, not from the node. The rows show arriving heads, which is why the leaving ones stay unset.
ProfilePoint point(const char* uzel, double ground, double supplyIn, double returnIn) {
    ProfilePoint p;
    p.key = model::makeNodeKey("1", uzel, " ");
    p.groundMark = ground;
    p.supplyHeadIn = supplyIn;
    p.returnHeadIn = returnIn;
    return p;
}

// Two points, one section: supply 100 t/h, return 90 t/h; the second regime
// and the saved heads set by hand.
PiezoProfile twoPoints() {
    PiezoProfile p;
    p.points = {point("У.1", 100, 50, 20), point("У2", 98, 40, 25)};
    // Second-regime and saved heads differ, so a mix-up shows: the flow must use 48 and 45, giving
    // 64.55, while 47.5 and 44.25 would give 66.14.
    p.points[0].secondSupplyHeadIn = 48;
    p.points[1].secondSupplyHeadIn = 45;
    p.points[0].secondReturnHeadIn = 22;
    p.points[1].secondReturnHeadIn = 26;
    p.points[0].savedSupplyHead = 47.5;
    p.points[1].savedSupplyHead = 44.25;
    p.points[0].savedReturnHead = 21;
    p.points[1].savedReturnHead = 27;
    // The rows of both pipes take their last two cells, 150 and 12.35, from these return values of
    // the end point.
    p.points[1].returnDistance = 150;
    p.points[1].returnVolume = 12.345;
    ProfileSection s;
    s.elementIndex = 0;
    s.length = 150;
    s.diameter = 309;
    s.flow = 100;
    s.velocity = 1.234;
    s.specificLoss = 0.456;
    s.linearLoss = 6.7;
    s.localLoss = 1.3;
    s.totalLoss = 8;
    ProfileSection r = s;
    r.flow = 90;
    r.totalLoss = -7.5;
    // There is one record per point; the last is filled too, yet it starts no section and must not
    // appear in a row.
    p.supply = {s, s};
    p.returns = {r, r};
    p.totalLength = 150;
    return p;
}

// The arguments are the flow, then start and end values of the first-regime heads, the ground
// marks and the second-regime heads. The flow scales with the square root of the ratio of the two
// head differences, each with the ground difference added.
TEST(PiezoTable, SecondRegimeFlowAgainstHand) {
    // Δ = 100 − 98 = 2, g = 50 − 40 + 2 = 12, (2 + 48 − 45) / 12 = 5/12.
    EXPECT_NEAR(secondRegimeFlow(100, 50, 40, 100, 98, 48, 45), 64.549722, 1e-6);
    // Equal heads and equal ground marks: the section's own flow.
    EXPECT_DOUBLE_EQ(secondRegimeFlow(100, 40, 40, 98, 98, 48, 45), 100.0);
    // A negative quotient is taken by its magnitude: (0 + 40 − 45) / (50 − 40) → √0.5.
    EXPECT_NEAR(secondRegimeFlow(10, 50, 40, 0, 0, 40, 45), 10 * std::sqrt(0.5), 1e-12);
}

TEST(PiezoTable, RowsOfOneSectionSingleAndDouble) {
    const PiezoProfile p = twoPoints();
    // Two header rows plus a supply and a return row for the one section.
    EXPECT_EQ(piezoTableRows(p.points.size()), 4);
    struct Case {
        char32_t pipe;
        bool doubleGraph;
        PiezoRow expected;
    };
    const Case cases[] = {
        {U'П',
         false,
         {"1", "У.1", "П", "1", "У2", "П", "100.00", "50.00", "40.00", "0.46", "6.70", "1.30", "8.00", "1.23",
          "150", "309", "150", "12.35"}},
        {U'О',
         false,
         {"1", "У.1", "О", "1", "У2", "О", "90.00", "20.00", "25.00", "0.46", "6.70", "1.30", "-7.50", "1.23",
          "150", "309", "150", "12.35"}},
        // 100 × √(5/12) = 64.55; saved heads of the supply pipe.
        {U'П',
         true,
         {"1", "У.1", "П", "1", "У2", "П", "100.00", "50.00", "40.00", "8.00", "64.55", "47.50", "44.25",
          "8.00", "150", "309", "150", "12.35"}},
        // Return: Δ = 2, g = 20 − 25 + 2 = −3, (2 + 22 − 26) / −3 = 2/3: 90 × √(2/3) = 73.48.
        {U'О',
         true,
         {"1", "У.1", "О", "1", "У2", "О", "90.00", "20.00", "25.00", "-7.50", "73.48", "21.00", "27.00",
          "-7.50", "150", "309", "150", "12.35"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pipe == U'П' ? "supply" : "return") +
                     (c.doubleGraph ? " double" : " single"));
        EXPECT_EQ(FillFromGraph(0, c.pipe, c.doubleGraph, p), c.expected);
    }
    // Past the last section: empty cells.
    EXPECT_EQ(FillFromGraph(1, U'П', false, p), PiezoRow{});
    // The table's cells: headers above, the builder's rows below, column 0 empty.
    EXPECT_EQ(piezoTableCell(p, false, 2, 7), "100.00");
    // Row 3 is the return row of the first section, and column 11 is its eleventh value because
    // column 0 stays empty.
    EXPECT_EQ(piezoTableCell(p, true, 3, 11), "73.48");
    EXPECT_EQ(piezoTableCell(p, false, 2, 0), "");
}

// Row 0 names groups of columns and row 1 the columns themselves. The double flag changes both, so
// cell 7 of row 0 is empty for the single graph and names the first regime for the double one.
TEST(PiezoTable, HeaderCaptions) {
    EXPECT_EQ(piezoHeaderCaption(0, 1, false), "Начальный узел участка");
    EXPECT_EQ(piezoHeaderCaption(0, 7, false), "");
    EXPECT_EQ(piezoHeaderCaption(0, 7, true), "Параметры 1-го режима");
    EXPECT_EQ(piezoHeaderCaption(0, 14, true), "Параметры 2-го режима");
    EXPECT_EQ(piezoHeaderCaption(0, 15, true), "");
    EXPECT_EQ(piezoHeaderCaption(1, 8, false), "В начальном узле");
    EXPECT_EQ(piezoHeaderCaption(1, 8, true), "Пьез. напор в начальном узле");
    EXPECT_EQ(piezoHeaderCaption(1, 18, true), "Объем от начального узла направления, м3");
}

TEST(PiezoTable, CopyAsTextChangesPointsOnlyInFigures) {
    const PiezoProfile p = twoPoints();
    const std::string text = piezoTableText(4, kPiezoTableColumns, [&](int r, int c) {
        // This cell would otherwise read 100.00, so 12,34 in the result shows that the text comes
        // from the callback. The point in the name У.1 has to stay.
        if (r == 2 && c == 7)
            return std::string("12.34");
        return piezoTableCell(p, false, r, c);
    });
    // Row 0 and column 0 left out: the first line is header row 1.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), [] {
        std::string row;
        for (int c = 1; c < kPiezoTableColumns; ++c)
            row += piezoHeaderCaption(1, c, false) + "\t";
        return row;
    }());
    const std::size_t second = text.find("\r\n") + 2;
    EXPECT_EQ(
        text.substr(second, text.find("\r\n", second) - second),
        "1\tУ.1\tП\t1\tУ2\tП\t12,34\t50,00\t40,00\t0,46\t6,70\t1,30\t8,00\t1,23\t150\t309\t150\t12,35\t");
    // Four rows less row 0: one header line and two data lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_TRUE(text.ends_with("\r\n"));
}

PiezoProfile pointsAlongALine(std::size_t n) {
    PiezoProfile p;
    ProfileSection s;
    s.flow = 10;
    s.length = 100;
    for (std::size_t i = 0; i < n; ++i) {
        // The index turns into a double before the subtraction, so nothing wraps as unsigned.
        // Point 11 gets supply 49 and return 31.
        ProfilePoint q = point(("У" + std::to_string(i)).c_str(), 100, 60.0 - i, 20.0 + i);
        q.returnDistance = 100.0 * static_cast<double>(i);
        p.points.push_back(q);
        p.supply.push_back(s);
        p.returns.push_back(s);
    }
    return p;
}

// A failed script is reported without stopping the test: output that isn't JSON gives an empty
// object, and the cell lookups then find nothing.
QJsonObject probe(const std::string& path) {
    const testing::ProcessResult r =
        testing::runProcess("/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/xlsxprobe.py", path});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object();
}

TEST(PiezoTable, WorkbookRowsOfTwelvePoints) {
    QTemporaryDir folder;
    const PiezoProfile p = pointsAlongALine(12);
    struct Case {
        bool doubleGraph;
        int firstRow;
    };
    // The graph's export: row 15 single, 16 double; the table's: 16 always.
    for (const Case c : {Case{false, graphExportRow(false)}, Case{true, graphExportRow(true)},
                         Case{false, kTableExportRow}}) {
        SCOPED_TRACE(c.firstRow);
        // The name holds both the flag and the first row, so the three cases write separate files.
        const std::string path =
            folder.filePath(QStringLiteral("pz%1%2.xlsx").arg(c.doubleGraph).arg(c.firstRow)).toStdString();
        exchange::CExcelAutomation link;
        link.Open(path);
        writePiezoWorkbookHeading(link, c.doubleGraph);
        EXPECT_EQ(writePiezoRows(link, p, c.doubleGraph, c.firstRow), 22);
        EXPECT_EQ(link.rows(), 44); // 2 × 12 + 20
        EXPECT_EQ(link.columns(), 20);
        ASSERT_TRUE(link.Release()) << link.lastError;

        const QJsonObject cells = probe(path)["cells"].toObject()["Лист1"].toObject();
        const int first = c.firstRow;
        const int last = first + 21;
        // Data from the first row to the 22nd, nothing under it.
        EXPECT_EQ(cells[QStringLiteral("B%1").arg(first)].toObject()["value"].toString(), "У0");
        EXPECT_EQ(cells[QStringLiteral("C%1").arg(first)].toObject()["value"].toString(), "П");
        EXPECT_EQ(cells[QStringLiteral("C%1").arg(first + 1)].toObject()["value"].toString(), "О");
        EXPECT_DOUBLE_EQ(cells[QStringLiteral("H%1").arg(first)].toObject()["value"].toDouble(), 60.0);
        // The row before the last is the supply row of the eleventh section, whose end node has
        // the head 60 − 11 = 49.
        EXPECT_DOUBLE_EQ(cells[QStringLiteral("I%1").arg(last - 1)].toObject()["value"].toDouble(), 49.0);
        EXPECT_EQ(cells[QStringLiteral("E%1").arg(last)].toObject()["value"].toString(), "У11");
        EXPECT_DOUBLE_EQ(cells[QStringLiteral("Q%1").arg(last)].toObject()["value"].toDouble(), 1100.0);
        EXPECT_FALSE(cells.contains(QStringLiteral("A%1").arg(last + 1)));
        // The two header rows right above the graph's export.
        const int header = graphExportRow(c.doubleGraph) - 1;
        // The heading goes by the kind of graph, not by the first data row: the table's export
        // starts at row 16, yet its captions stay in rows 13 and 14.
        EXPECT_EQ(cells[QStringLiteral("H%1").arg(header)].toObject()["value"].toString(),
                  QString::fromStdString(piezoHeaderCaption(1, 8, c.doubleGraph)));
        EXPECT_EQ(cells[QStringLiteral("G%1").arg(header - 1)].toObject()["value"].toString(),
                  QString::fromStdString(piezoHeaderCaption(0, 7, c.doubleGraph)));
    }
}

} // namespace
} // namespace pelta::piezo
