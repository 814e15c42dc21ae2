/*
 * Checks the drawing export from its single groups up to whole drawings. The plain tests feed one
 * writer, colour or label function and compare its exact bytes or texts. The fixture tests build a
 * small network in memory, export it to text and examine that text two ways: as code and value
 * pairs from groupsOf, or as entity lines that a Python script prints after reading the saved
 * file. The expected coordinates are worked out by hand from scheme units, with 100 units to the
 * metre and y turned over, so a changed offset, character width or size factor shows up as a
 * missing line.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "exchange/dxfexport.h"
#include "exchange/dxfwriter.h"
#include "exchange/labeltext.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "testsupport/processrun.h"

namespace pelta::exchange {
namespace {

using model::CNetworkGraph;
using model::ElementRecord;
using model::makeNodeKey;

// A DXF read back as its groups, by a parser of its own: code line, value line.
struct Group {
    // Parsed with std::stoi, which skips the leading blanks, so "  0" and " 10" become 0 and 10.
    int code;
    std::string value;
};
// Takes the text two lines at a time, so "  0\nLINE\n" gives {0, "LINE"}. If a value ever spilled
// over a second line, the pairs would slip by one and std::stoi would throw on a text where it
// wants a code.
std::vector<Group> groupsOf(const std::string& text) {
    std::vector<Group> groups;
    std::istringstream in(text);
    std::string code, value;
    while (std::getline(in, code) && std::getline(in, value))
        groups.push_back({std::stoi(code), value});
    return groups;
}

// Binary mode keeps the line ends as they are on disk, which the byte comparison with the
// in-memory export needs. A file that cannot be opened gives an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(DxfGroups, BytesAgainstHandTypedOnes) {
    DxfOutput out;
    dxfWriteLine(out, 1.5, -2, 3, 4.25, "RED");
    dxfWriteGroup(out, 70, 64);
    dxfWriteGroup(out, 1, "a\nb\rc");
    // The whole number -2 comes out as -2.000000 because coordinate codes take reals, while code
    // 70 takes an integer. The line feed and carriage return in the last value each become one
    // blank, since a raw one would break the pairing of code and value lines.
    EXPECT_EQ(out.text(), "  0\nLINE\n  8\nRED\n 10\n1.500000\n 20\n-2.000000\n 11\n3.000000\n 21\n4.250000\n"
                          " 70\n64\n  1\na b c\n");
}

TEST(DxfGroups, NumbersAreThePrintfTexts) {
    // Every number against printf's "%3d\n%f\n" (codes up to 59) and "%3d\n%d\n".
    std::vector<double> values = {
        0.0,         -0.0,   0.5,       -2.25,   1.0 / 3.0,
        0.0078125,   2.5e-7, 12345.678, -1e-300, 1e15,
        -1e30,       1e300,  64.9,      -3.7,    std::numeric_limits<double>::infinity(),
        std::nan("")};
    // A fixed seed makes each run try the same values; the unsigned multiplication wraps by
    // definition, so the sequence does not depend on the platform.
    std::uint64_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // The remainder stays below 2000000000 and is divided by a power of two from 1 to 2^23, so
        // these values fit an int for the "%d" codes and still carry many different binary
        // fractions.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(seed >> 16) % 2000000000) /
                         static_cast<double>(1 << (seed % 24)));
    }
    // The codes straddle the change of format: 59 is the last one with reals and 62 already takes
    // integers. 1071 is wider than the three places of "%3d", and -1 lies below the range of
    // reals.
    for (const int code : {0, 10, 40, 59, 62, 70, 290, 1071, -1}) {
        for (const double v : values) {
            // Written as a negated "less than" so that NaN, which fails every comparison, is
            // skipped together with the large values and infinity.
            if (code > 59 && !(std::fabs(v) < 2e9))
                continue; // beyond int: no defined "%d"
            DxfOutput out;
            dxfWriteGroup(out, code, v);
            // The longest text is 1e300 under "%f": 301 digits, a point and six decimals, plus the
            // code line, which is well within 512.
            char expected[512];
            if (code >= 0 && code <= 59)
                std::snprintf(expected, sizeof expected, "%3d\n%f\n", code, v);
            else
                std::snprintf(expected, sizeof expected, "%3d\n%d\n", code, static_cast<int>(v));
            // An assertion rather than an expectation: with about 180,000 combinations, one broken
            // rule would otherwise flood the log.
            ASSERT_EQ(out.text(), expected) << code << " " << v;
        }
    }
}

TEST(DxfGroups, SameBytesUnderADecimalCommaLocale) {
    DxfOutput plain;
    dxfWriteCircle(plain, 12.5, -7.25, 0.3, "RED");
    // Copied into a string because the pointer from setlocale refers to storage that a later call
    // may overwrite.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the current locale as it was, so skipping here needs no restoring.
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        GTEST_SKIP() << "no ru_RU.UTF-8 locale";
    DxfOutput local;
    dxfWriteCircle(local, 12.5, -7.25, 0.3, "RED");
    // The locale belongs to the whole process, so it is put back before the checks and later tests
    // do not run with a decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(local.text(), plain.text());
    EXPECT_NE(local.text().find("12.500000"), std::string::npos);
}

TEST(DxfGroups, CyrillicGoesOutInCp1251) {
    DxfOutput out;
    dxfWriteGroup(out, 1, "Узел");
    // Four letters give four bytes, although the UTF-8 literal above holds eight.
    EXPECT_EQ(out.text(), "  1\n\xD3\xE7\xE5\xEB\n");
}

TEST(DxfGroups, TextAndVertexWriteOptionalGroupsOnlyWhenSet) {
    DxfOutput out;
    dxfWriteText(out, 1, 2, "T", 0.0, 1.0, 0);
    dxfWriteVertex(out, 1, 2, 0, 0, 0, "RED");
    std::vector<int> codes;
    for (const Group& g : groupsOf(out.text()))
        codes.push_back(g.code);
    // The first seven codes are the text's and the last four the vertex's. A zero angle leaves out
    // group 50, a zero last argument leaves out 72, 11 and 21, and the vertex's three zeros write
    // nothing.
    EXPECT_EQ(codes, (std::vector<int>{0, 8, 7, 10, 20, 40, 1, 0, 8, 10, 20}));
    DxfOutput turned;
    dxfWriteText(turned, 1, 2, "T", 90.0, 1.0, 1);
    codes.clear();
    for (const Group& g : groupsOf(turned.text()))
        codes.push_back(g.code);
    // The angle of 90 adds group 50; the last argument 1 adds 72 and with it the second point, 11
    // and 21.
    EXPECT_EQ(codes, (std::vector<int>{0, 8, 7, 10, 20, 40, 1, 50, 72, 11, 21}));
}

TEST(DxfColours, AciTable) {
    struct Case {
        int index;
        // Tens of the index step the hue by 15 degrees from red: 10 is red, 90 is eight steps or
        // 120 degrees and so green, 170 is sixteen steps or 240 degrees and so blue. Indexes
        // outside 1 to 254, such as 0, -1, 255 and 300, come out black.
        int r, g, b;
    };
    // From the palette's rule, worked by hand: full hue at 255 and its pale
    // form two thirds towards the level, then levels 189, 129, 104, 79.
    const Case cases[] = {{7, 0, 0, 0},         {255, 0, 0, 0},   {300, 0, 0, 0},      {-1, 0, 0, 0},
                          {0, 0, 0, 0},         {1, 255, 0, 0},   {5, 0, 0, 255},      {8, 65, 65, 65},
                          {9, 128, 128, 128},   {10, 255, 0, 0},  {11, 255, 170, 170}, {12, 189, 0, 0},
                          {13, 189, 126, 126},  {20, 255, 63, 0}, {249, 79, 53, 59},   {250, 51, 51, 51},
                          {254, 190, 190, 190}, {90, 0, 255, 0},  {170, 0, 0, 255}};
    // The colour is packed with red in the low byte, so (255, 63, 0) is 0x003FFF.
    for (const Case& c : cases)
        EXPECT_EQ(dxfAciColor(c.index), static_cast<std::uint32_t>(c.r | (c.g << 8) | (c.b << 16)))
            << "index " << c.index;
}

TEST(DxfLabels, ValueTexts) {
    // The two integers are the supply and return rows, and -1 means that the side has no row. With
    // both present, equal values collapse into one; with one missing, the semicolon stays to show
    // which side the number belongs to.
    EXPECT_EQ(formatLabelValues('q', 1, 2, 12.5, 12), "q=12.5; 12");
    EXPECT_EQ(formatLabelValues('q', 1, 2, 12, 12), "q=12");
    EXPECT_EQ(formatLabelValues('q', 1, -1, 12.5, 0), "q=12.5;");
    EXPECT_EQ(formatLabelValues('q', -1, 2, 0, 7), "q=;7");
    EXPECT_EQ(formatLabelValues('q', -1, -1, 1, 1), "");
    EXPECT_EQ(formatLabelNumber(12.04), "12");
    // 12.05 is stored slightly above its decimal value and rounds up to 12.1, whereas 3.25 below
    // is exact in binary and goes to the even 3.2.
    EXPECT_EQ(formatLabelNumber(12.05), "12.1");
    EXPECT_EQ(formatValuePair(1, 2, 50.04, 2e9), "50, 0");
    EXPECT_EQ(formatValuePair(-1, 2, 50.04, 3.25), "3.2");
    // No value (above 1e9 or not finite) prints as 0, as the scheme view shows it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both sides turn into 0 before they are compared, so they count as equal and print once.
    EXPECT_EQ(formatLabelValues('l', 1, 2, 2e9, nan), "l=0");
    EXPECT_EQ(formatLabelValues('d', 1, 2, 200, -2e9), "d=200; 0");
    EXPECT_EQ(formatValuePair(1, 2, nan, 3.25), "0, 3.2");
}

// The scheme of the export tests, in scheme units (cm, y down):
//   A consumer at (1000, -2000) -> (10, 20) m; B at (3000, -2000) -> (30, 20);
//   C at (3000, -6000) -> (30, 60); D at (0, 0) not drawn; E at (0, 500) has
//   no position, and its link is not drawn; "#5" at (5000, -2000); "Узел1" at
//   (7000, -2000) with a line feed in nothing, joined to "#5" by a broken line.
class SchemeDxfTest : public ::testing::Test {
protected:
    // The values are chosen to reach the label rules: opposite signs, equal magnitudes, a missing
    // return row and heads that need rounding. Changing one of them shifts the texts, and with
    // them the label positions, expected in the tests below.
    void SetUp() override {
        model.graph = &graph;
        model.averageSpan = 20.0; // drawn to scale: size factor 1
        a = node("A", 1000, -2000, model::RealConsumer);
        b = node("B", 3000, -2000);
        c = node("C", 3000, -6000);
        node("D", 0, 0);
        e = node("E", 0, 500);
        f = node("#5", 5000, -2000);
        g = node("Узел1", 7000, -2000);
        a->headRowSupply = 1;
        a->headRowReturn = 2;
        a->headSupply = 50.04;
        a->headReturn = 30;
        model::SectionLink* ab = link(a, b);
        // Labels show the magnitude, so -12.5 is expected as 12.5; on the next link 3 and -3
        // therefore count as equal and give the single "q=3".
        ab->supplyData.flow = -12.5;
        ab->returnData.flow = 12;
        bc = link(b, c);
        bc->supplyData.flow = 3;
        bc->returnData.flow = -3;
        model::SectionLink* be = link(e, b);
        be->supplyData.flow = 1;
        dbaccess::MapShape bend;
        bend.AddPoint(6000, -3000);
        model::SectionLink* fg = graph.GetOrAddLink(f, g, bend, true);
        fg->elementIndex = model::PipeSection;
        fg->supplyRow = 9;
        // No return row, so the label must keep its semicolon, "q=7;".
        fg->returnRow = -1;
        fg->supplyData.flow = 7;
    }
    // Returns the graph's own record. SetUp goes on writing through these pointers after inserting
    // further nodes, so they have to stay valid while the graph grows.
    ElementRecord* node(const std::string& name, double x, double y, int nodeClass = model::PlainNode) {
        ElementRecord r(makeNodeKey("1", name, " "));
        r.position = {x, y, 0};
        r.nodeClass = nodeClass;
        return graph.InsertNode(r);
    }
    // Makes a straight link with no bend points. Each call takes the next two row numbers, 1 and 2
    // for the first link and 3 and 4 for the second, so both sides count as present.
    model::SectionLink* link(ElementRecord* from, ElementRecord* to) {
        model::SectionLink* l = graph.GetOrAddLink(from, to, {}, true);
        l->elementIndex = model::PipeSection;
        l->supplyRow = ++rows;
        l->returnRow = ++rows;
        return l;
    }
    std::string exported(const DxfLabelSwitches& labels) {
        DxfOutput out;
        exportSchemeDxf(model, out, labels);
        return out.text();
    }
    // Lines of the probe's output for the file, the audit line first.
    std::vector<std::string> probe(const std::string& text) {
        const std::string path = dir.filePath("probe.dxf").toStdString();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the script opens it.
        std::ofstream(path, std::ios::binary) << text;
        const testing::ProcessResult r = testing::runProcess(
            "/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/dxfprobe.py", path}, {}, true);
        // Only an expectation, so a failed script may hand back an empty list; tests that read
        // lines[0] check for that first.
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        std::vector<std::string> lines;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    QTemporaryDir dir;
    // Declared before the model that points at it, so it is destroyed after the model.
    CNetworkGraph graph;
    model::CSchemeModel model;
    ElementRecord *a = nullptr, *b = nullptr, *c = nullptr, *e = nullptr, *f = nullptr, *g = nullptr;
    model::SectionLink* bc = nullptr;
    int rows = 0;
};

TEST_F(SchemeDxfTest, EzdxfReadsTheDrawingWhereTheRulesPutIt) {
    // The sizes and offsets expected below hold for a factor of 1 only, so another factor stops
    // the test here.
    ASSERT_EQ(dxfSizeFactor(model), 1.0);
    DxfLabelSwitches labels;
    labels.nodeValues = true;
    labels.info[0] = true; // heads
    labels.info[1] = true; // flows
    const std::vector<std::string> lines = probe(exported(labels));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "AUDIT 0 0");
    // Circles at the nodes in metres; the consumer has two.
    EXPECT_TRUE(has(lines, "CIRCLE RED 10.0000 20.0000 0.3000"));
    EXPECT_TRUE(has(lines, "CIRCLE RED 10.0000 20.0000 0.1500"));
    EXPECT_TRUE(has(lines, "CIRCLE RED 30.0000 60.0000 0.2000"));
    EXPECT_TRUE(has(lines, "CIRCLE RED 50.0000 20.0000 0.2000"));
    // Names 2 units below, shifted left by 0.2 per character; values 1.5 lower.
    EXPECT_TRUE(has(lines, "TEXT BLACK 9.8000 18.0000 1.0000 A"));
    // "50, 30" has six characters, so it starts at 10 - 6 * 0.2 = 8.8. The stored 50.04 is rounded
    // to 50.
    EXPECT_TRUE(has(lines, "TEXT BLACK 8.8000 16.5000 1.0000 50, 30"));
    // The shift counts characters and not bytes: five of them give 70 - 1 = 69, while the nine
    // UTF-8 bytes would give 68.2.
    EXPECT_TRUE(has(lines, "TEXT BLACK 69.0000 18.0000 1.0000 Узел1"));
    // Horizontal A-B: block 4.2 wide centred on x 20, below the line: text at (18.0, 18.1).
    EXPECT_TRUE(has(lines, "TEXT RED 18.0000 18.1000 1.0000 q=12.5; 12"));
    // Vertical B-C: block 1.2 high centred on y 40, right of the line: text at (30.8, 39.5).
    EXPECT_TRUE(has(lines, "TEXT RED 30.8000 39.5000 1.0000 q=3"));
    // The broken line with its middle segment's supply-only label.
    EXPECT_TRUE(has(lines, "POLYLINE RED 50.0000,20.0000 60.0000,30.0000 70.0000,20.0000"));
    bool supplyOnly = false;
    for (const std::string& line : lines)
        supplyOnly = supplyOnly || (line.starts_with("TEXT RED") && line.ends_with(" q=7;"));
    EXPECT_TRUE(supplyOnly);
    EXPECT_TRUE(has(lines, "LINE RED 10.0000 20.0000 30.0000 20.0000"));
    EXPECT_TRUE(has(lines, "LINE RED 30.0000 20.0000 30.0000 60.0000"));
    // Nothing at (0, 0), nothing for the unplaced E, no "#5" text.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(" 0.0000 0.0000 "), std::string::npos) << line;
        EXPECT_EQ(line.find("#5"), std::string::npos) << line;
        // E has x = 0, so a line with a zero coordinate could only be its link to B.
        EXPECT_FALSE(line.starts_with("LINE") && line.find(" 0.0000 ") != std::string::npos) << line;
    }
    int links = 0;
    for (const std::string& line : lines)
        links += line.starts_with("LINE ") || line.starts_with("POLYLINE ");
    // A-B, B-C and the broken line; the link from E is the fourth in the graph and is left out.
    EXPECT_EQ(links, 3);
}

TEST_F(SchemeDxfTest, FlowLabelFollowsTheShownValueAsOnScreen) {
    // A flow that is no value (not finite, or beyond 1e9) gives no q line, as
    // the screen's labels do; the other link keeps its label.
    DxfLabelSwitches labels;
    labels.info[1] = true;
    for (const double flow : {std::nan(""), 2e9, -HUGE_VAL}) {
        bc->supplyData.flow = flow;
        bc->returnData.flow = -flow;
        const std::string text = exported(labels);
        // The label formatter alone would print 0 for such a value, so the exporter has to drop
        // the line before formatting.
        EXPECT_EQ(text.find("q=0"), std::string::npos) << flow;
        EXPECT_EQ(text.find("q=nan"), std::string::npos) << flow;
        EXPECT_NE(text.find("q=12.5; 12"), std::string::npos) << flow;
    }
}

TEST_F(SchemeDxfTest, AllSwitchesOffGivesGeometryAndNamesInOneTablesSection) {
    const std::string text = exported(DxfLabelSwitches{});
    const std::vector<Group> groups = groupsOf(text);
    std::map<std::string, int> sections;
    std::set<std::string> entities;
    bool inEntities = false;
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
        // A section's name is the group after its start, hence the look ahead to i + 1. The flag
        // stays set until the next section starts, which is why ENDSEC is among the entities; EOF
        // is the last group and the loop stops before it.
        if (groups[i].code == 0 && groups[i].value == "SECTION")
            ++sections[groups[i + 1].value], inEntities = groups[i + 1].value == "ENTITIES";
        else if (inEntities && groups[i].code == 0)
            entities.insert(groups[i].value);
        if (inEntities && groups[i].code == 0 && groups[i].value == "TEXT")
            EXPECT_EQ(groups[i + 1].value, "BLACK");
    }
    EXPECT_EQ(sections, (std::map<std::string, int>{{"ENTITIES", 1}, {"HEADER", 1}, {"TABLES", 1}}));
    EXPECT_EQ(entities,
              (std::set<std::string>{"CIRCLE", "ENDSEC", "LINE", "POLYLINE", "SEQEND", "TEXT", "VERTEX"}));
    EXPECT_EQ(groups.back().value, "EOF");
    // The header carries the code page and the extent of the entities in metres.
    const std::string header = text.substr(0, text.find("ENDSEC"));
    EXPECT_NE(header.find("$DWGCODEPAGE\n  3\nANSI_1251\n"), std::string::npos);
    EXPECT_NE(header.find("$LIMMIN\n 10\n10.000000\n 20\n20.000000\n"), std::string::npos) << header;
    // The largest x is that of Узел1, 7000 / 100, and the largest y that of C, 6000 / 100. The
    // undrawn D and E do not pull the lower limit to zero.
    EXPECT_NE(header.find("$LIMMAX\n 10\n70.000000\n 20\n60.000000\n"), std::string::npos) << header;
}

TEST_F(SchemeDxfTest, ALineFeedInANameIsWrittenAsABlank) {
    node("x\ny", 9000, -2000);
    const std::vector<std::string> lines = probe(exported(DxfLabelSwitches{}));
    EXPECT_TRUE(has(lines, "TEXT BLACK 89.4000 18.0000 1.0000 x y"));
}

TEST_F(SchemeDxfTest, WritesTheFileAndReportsOneThatCannotBeCreated) {
    const std::string path = dir.filePath("s.dxf").toStdString();
    std::string error;
    ASSERT_TRUE(exportSchemeDxf(model, path, DxfLabelSwitches{}, error)) << error;
    // The overload that takes a path must write the same bytes as the one that fills a DxfOutput.
    EXPECT_EQ(fileText(path), exported(DxfLabelSwitches{}));
    EXPECT_FALSE(exportSchemeDxf(model, "/nonexistent-folder/s.dxf", DxfLabelSwitches{}, error));
    EXPECT_NE(error.find("/nonexistent-folder/s.dxf"), std::string::npos);
}

// A map that declares fixed layers and writes one marker entity, noting the rectangle.
class FakeMapLayers : public DxfMapLayers {
public:
    std::vector<DxfLayerEntry> layers;
    std::vector<double> rect;
    // Hands over the names as declared, duplicates included; dropping them is left to the
    // exporter.
    void addDxfLayers(std::vector<DxfLayerEntry>& out) override {
        out.insert(out.end(), layers.begin(), layers.end());
    }
    void writeDxfEntities(DxfOutput& out, double minX, double minY, double maxX, double maxY) override {
        rect = {minX, minY, maxX, maxY};
        dxfWriteLine(out, 1, 2, 3, 4, "Дороги");
    }
};

TEST_F(SchemeDxfTest, MapLayersJoinTheOneTablesSectionAndItsObjectsComeFirst) {
    FakeMapLayers map;
    // "black" differs from the scheme's own layer in case only and must not be added again. Дороги
    // is declared twice, and the first colour, 3, is the one kept.
    map.layers = {{"Дороги", 3}, {"black", 1}, {"city_plan", 5}, {"Дороги", 4}};
    DxfOutput out;
    exportSchemeDxf(model, out, DxfLabelSwitches{}, &map);
    const std::vector<Group> groups = groupsOf(out.text());
    int tables = 0;
    std::vector<std::pair<std::string, std::string>> layerRows; // name, colour
    std::vector<std::string> entityLayers;
    bool inEntities = false;
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
        if (groups[i].code == 0 && groups[i].value == "SECTION") {
            tables += groups[i + 1].value == "TABLES";
            inEntities = groups[i + 1].value == "ENTITIES";
        }
        // A layer row starts with code 0 and goes on with its name under code 2; the colour is the
        // third group after the start.
        if (groups[i].code == 0 && groups[i].value == "LAYER" && groups[i + 1].code == 2)
            layerRows.emplace_back(groups[i + 1].value, groups[i + 3].value);
        if (inEntities && groups[i].code == 0 && groups[i + 1].code == 8 &&
            (groups[i].value == "LINE" || groups[i].value == "CIRCLE"))
            entityLayers.push_back(groups[i + 1].value);
    }
    EXPECT_EQ(tables, 1);
    // The scheme's four, then the map's new names (code page 1251 bytes for the Cyrillic one).
    const std::string roads = "\xc4\xee\xf0\xee\xe3\xe8";
    EXPECT_EQ(
        layerRows,
        (std::vector<std::pair<std::string, std::string>>{
            {"0", "5"}, {"BLACK", "7"}, {"RED", "12"}, {"BLUE", "16"}, {roads, "3"}, {"city_plan", "5"}}));
    ASSERT_FALSE(entityLayers.empty());
    // The map's objects are written first, so the scheme is drawn over them.
    EXPECT_EQ(entityLayers.front(), roads);
    // The scheme's extent in scheme units: x 1000 .. 7000, y -6000 .. -2000.
    EXPECT_EQ(map.rect, (std::vector<double>{1000, -6000, 7000, -2000}));
    const std::vector<std::string> lines = probe(out.text());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "AUDIT 0 0");
    // The map's own coordinates pass through unscaled, and the layer name survives the trip
    // through code page 1251.
    EXPECT_TRUE(has(lines, "LINE Дороги 1.0000 2.0000 3.0000 4.0000"));
}

TEST(DxfColours, NearestColourIndex) {
    struct Case {
        // Red is the low byte, so 0xFF0000 is blue and has to give 5 and not 1.
        std::uint32_t colour; // 0x00BBGGRR
        int index;
    } cases[] = {
        {0x0000FF, 1},   // red: 1 and 10 are both (255, 0, 0); the lower wins
        {0x00FFFF, 2},   // yellow: 2 and 50 alike
        {0x00FF00, 3},   // green
        {0xFF0000, 5},   // blue
        {0x000000, 7},   // black: 7 comes before 255
        {0x808080, 9},   // (128, 128, 128)
        {0x0000F0, 1},   // red 240: 15 * 15 = 225 from index 1
        {0x333333, 250}, // (51, 51, 51)
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestAciColor(c.colour), c.index) << std::hex << c.colour;
}

} // namespace
} // namespace pelta::exchange
