/*
 * Tests the DXF reader from keyword lookup up to drawn pixels and the plotted extent. Input files
 * are made in a temporary folder, either by running dxfmake.py for a DXF version or by writing
 * literal text, and are then read with dxfReadFile. The tests compare the resulting entities,
 * layers, encoding, unit factor and messages with values worked out by hand. Many of these values
 * depend on the geometry dxfmake.py draws, so the script and the expectations have to change
 * together.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "exchange/dxfreader.h"
#include "exchange/gui/dxfpainter.h"
#include "testsupport/processrun.h"

namespace pelta::exchange {
namespace {

// GoogleTest builds a new fixture for each test, so every test has its own folder and files of
// equal name in two tests do not meet.
class DxfReaderTest : public ::testing::Test {
protected:
    std::string make(const std::string& version, const std::string& which) {
        const std::string path = dir.filePath(QString::fromStdString(version + which + ".dxf")).toStdString();
        const testing::ProcessResult r = testing::runProcess(
            "/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/dxfmake.py", path, version, which}, {},
            true);
        // EXPECT rather than ASSERT, because the fatal macros cannot be used in a function that
        // returns a value. The test goes on after a failure here, with the script's output in the
        // report.
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        return path;
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        // Binary mode keeps CRLF, LF and control bytes exactly as the test wrote them. The
        // temporary stream closes at the end of the statement, so the file is complete before it
        // is read.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    DxfDrawing read(const std::string& path) {
        DxfDrawing drawing;
        std::string error;
        EXPECT_TRUE(dxfReadFile(path, drawing, error)) << error;
        return drawing;
    }
    // The pointers lead into d.entities, in file order. The drawing must be a named object that
    // outlives them and whose entity list is not changed meanwhile.
    static std::vector<const DxfEntity*> ofKind(const DxfDrawing& d, int kind) {
        std::vector<const DxfEntity*> out;
        for (const DxfEntity& e : d.entities)
            if (e.kind == kind)
                out.push_back(&e);
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(DxfReaderTest, KeywordsAreExact) {
    EXPECT_EQ(dxfKeywordId("SECTION"), kDxfSection);
    EXPECT_EQ(dxfKeywordId("section"), 0);
    EXPECT_EQ(dxfKeywordId("LINE "), 0);
    EXPECT_EQ(dxfKeywordId("LINE"), kDxfLine);
    // The word "ONE" shares its id with the group code text "1", which the loop below also checks.
    EXPECT_EQ(dxfKeywordId("ONE"), kDxfCodeBase + 1);
    EXPECT_EQ(dxfKeywordId("290"), kDxfCodeBase + 290);
    EXPECT_EQ(dxfKeywordId("30"), 0);
    // The group codes of the table, and no other number.
    const std::set<int> codes = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 20, 21, 22, 23, 31,
                                 40, 41, 42, 43, 44, 45, 49, 50, 51, 62, 66, 70, 71, 72, 73, 74, 90, 93, 290};
    // Runs well past 290, the highest code in the set, so that a number wrongly accepted between
    // or above the codes shows up. The numbers have no leading zeros; "00" and "010" are tried
    // separately below.
    for (int n = 0; n < 1100; ++n)
        EXPECT_EQ(dxfKeywordId(std::to_string(n)), codes.count(n) ? kDxfCodeBase + n : 0) << n;
    const struct {
        const char* text;
        int id;
    } words[] = {{"00", 0},
                 {"010", 0},
                 {"0 ", 0},
                 {"-1", 0},
                 {"1.5", 0},
                 {"", 0},
                 {"3DFACE", kDxf3dface},
                 {"3DFACEX", 0},
                 {"$ACADVER", kDxfAcadver},
                 {"$acadver", 0},
                 {"EOF", kDxfEof},
                 {"eof", 0},
                 {"ACAD_PROXY_OBJECT", kDxfAcadProxyObject}};
    for (const auto& w : words)
        EXPECT_EQ(dxfKeywordId(w.text), w.id) << w.text;
}

TEST_F(DxfReaderTest, NumberValuesAsStrtodReadsThem) {
    // A valid beginning counts and the rest is dropped: "7abc" gives 7, and "1e" gives 1 because
    // an exponent without digits is not part of the number. Text with no number gives 0, and
    // overflow gives HUGE_VAL.
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12.5", 12.5}, {"-0.25", -0.25},    {"+3", 3}, {"1.5e2", 150}, {".5", 0.5},
                 {"7abc", 7},    {"abc", 0},          {"", 0},   {"1e", 1},      {"12.5 ", 12.5},
                 {"\t-4", -4},   {"1e400", HUGE_VAL}, {"-", 0},  {"0.1", 0.1}};
    std::string text = "  0\nSECTION\n  2\nENTITIES\n";
    // Each case is the centre x of its own CIRCLE, read back as points[0]. The other groups only
    // complete the entity, so one entity per case is expected even where the text is no number.
    for (const auto& c : cases)
        text += std::string("  0\nCIRCLE\n 10\n") + c.text + "\n 20\n1\n 40\n1\n";
    text += "  0\nENDSEC\n  0\nEOF\n";
    const DxfDrawing d = read(write("numbers.dxf", text));
    ASSERT_EQ(d.entities.size(), std::size(cases));
    // Compared exactly, without tolerance, so 0.1 must come out as the very double the compiler
    // makes of it.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(d.entities[i].points[0], cases[i].value) << cases[i].text;
}

TEST_F(DxfReaderTest, LinesAcrossTheReadBufferAndCrLfEnds) {
    // More than a megabyte of LINEs, with CRLF and LF ends: every line read whole.
    for (const char* end : {"\n", "\r\n"}) {
        const std::string eol = end;
        std::string text = "  0" + eol + "SECTION" + eol + "  2" + eol + "ENTITIES" + eol;
        const int count = 60000;
        // The numbers differ in length from one LINE to the next, so the edges of a fixed-size
        // buffer cut the text at changing places.
        for (int k = 0; k < count; ++k)
            text += "  0" + eol + "LINE" + eol + " 10" + eol + std::to_string(k) + eol + " 20" + eol +
                    std::to_string(k) + ".5" + eol + " 11" + eol + "-" + std::to_string(k) + eol + " 21" +
                    eol + "1e" + std::to_string(k % 300) + eol;
        text += "  0" + eol + "ENDSEC" + eol + "  0" + eol + "EOF" + eol;
        // Guards the test itself: the text must stay above 2 MiB if the count or the format is
        // changed.
        ASSERT_GT(text.size(), 2u << 20);
        const DxfDrawing d = read(write("many.dxf", text));
        ASSERT_EQ(d.entities.size(), static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            // The order is start x, start y, end x, end y: k = 7 gives 7, 7.5, -7 and 1e7. Taking
            // k modulo 300 keeps the exponent at 299 or less, within the range of a double.
            const std::vector<double> expected = {
                double(k), k + 0.5, -double(k),
                std::strtod(("1e" + std::to_string(k % 300)).c_str(), nullptr)};
            ASSERT_EQ(d.entities[static_cast<std::size_t>(k)].points, expected) << k << " " << eol.size();
        }
        EXPECT_TRUE(d.messages.empty());
    }
}

TEST_F(DxfReaderTest, R12FromEzdxf) {
    const DxfDrawing d = read(make("R12", "plain"));
    EXPECT_EQ(d.unitFactor, 100.0); // no $INSUNITS: millimetres
    EXPECT_EQ(d.encoding, DxfTextEncoding::Cp1251);
    EXPECT_TRUE(d.messages.empty());
    const auto lines = ofKind(d, kDxfLine);
    ASSERT_EQ(lines.size(), 3u);
    const auto circles = ofKind(d, kDxfCircle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0]->colour, 1);
    // Entity bounds stay in drawing units with y up: centre (50, 60) and radius 5 give 45 as the
    // least x and 65 as the greatest y.
    EXPECT_DOUBLE_EQ(circles[0]->minX, 45);
    EXPECT_DOUBLE_EQ(circles[0]->maxY, 65);
    // No ARC entity is kept; the drawing test below counts on this when it expects a white pixel
    // on the arc.
    EXPECT_TRUE(ofKind(d, kDxfArc).empty());
    // The entity on a layer the table does not define has none.
    int withoutLayer = 0;
    for (const DxfEntity* e : lines)
        withoutLayer += e->layer == nullptr;
    EXPECT_EQ(withoutLayer, 1);
    const auto texts = ofKind(d, kDxfText);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(dxfDecodeText(d, texts[0]->text), "Узел");
    // The same text is kept once.
    EXPECT_EQ(texts[0]->text.data(), texts[1]->text.data());
    const auto polylines = ofKind(d, kDxfPolyline);
    ASSERT_EQ(polylines.size(), 1u);
    // Coordinates are stored flat as x, y pairs, here the three vertices (0, 0), (10, 0) and (10,
    // 10).
    EXPECT_EQ(polylines[0]->points, (std::vector<double>{0, 0, 10, 0, 10, 10}));
}

TEST_F(DxfReaderTest, R2000AndR2010FromEzdxf) {
    for (const char* version : {"R2000", "R2010"}) {
        const DxfDrawing d = read(make(version, "plain"));
        // A millimetre is 100 world units, so a metre is 1000 × 100 = 100000.
        EXPECT_EQ(d.unitFactor, 100000.0) << version; // metres
        const auto texts = ofKind(d, kDxfText);
        ASSERT_EQ(texts.size(), 2u) << version;
        EXPECT_EQ(dxfDecodeText(d, texts[0]->text), "Узел") << version;
        const DxfLayer* hidden = d.findLayer("HIDDEN");
        ASSERT_NE(hidden, nullptr);
        // The extent test at the end relies on this flag to leave out the far line on HIDDEN.
        EXPECT_EQ(hidden->plot, 0);
        EXPECT_EQ(d.findLayer("L1")->plot, 1);
        // These versions deliver the polyline as LWPOLYLINE, where R12 has POLYLINE; the points
        // must come out the same.
        const auto lw = ofKind(d, kDxfLwpolyline);
        ASSERT_EQ(lw.size(), 1u);
        EXPECT_EQ(lw[0]->points, (std::vector<double>{0, 0, 10, 0, 10, 10}));
    }
    EXPECT_EQ(read(make("R2010", "plain")).encoding, DxfTextEncoding::Utf8);
    // ezdxf marks R2000 as ANSI_1252: read as 1251 with a line saying so.
    const DxfDrawing r2000 = read(make("R2000", "plain"));
    EXPECT_EQ(r2000.encoding, DxfTextEncoding::Cp1251);
    // Exactly one message, so the encoding notice is neither repeated nor joined by others.
    ASSERT_EQ(r2000.messages.size(), 1u);
    EXPECT_NE(r2000.messages[0].find("ANSI_1252"), std::string::npos);
}

TEST_F(DxfReaderTest, LinesOfHandWrittenFiles) {
    // Leading blanks of a code line are skipped; "LINE " is not LINE; lower
    // case "section" starts nothing; a value that is no number reads 0.
    const std::string text =
        "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nA\n 62\n4\n"
        "  0\nENDTAB\n  0\nENDSEC\n"
        "  0\nSECTION\n  2\nENTITIES\n"
        "  0\n   LINE\n  8\nA\n 10\nabc\n 20\n2\n 11\n3\n 21\n4\n"
        "  0\nLINE \n  8\nA\n 10\n5\n 20\n5\n 11\n6\n 21\n6\n"
        "  0\nENDSEC\n"
        "  0\nsection\n  2\nENTITIES\n  0\nLINE\n  8\nA\n 10\n9\n 20\n9\n 11\n9\n 21\n9\n"
        "  0\nEOF\n";
    const DxfDrawing d = read(write("hand.dxf", text));
    const auto lines = ofKind(d, kDxfLine);
    // Of the three candidates only the first is kept: the second has a blank after its name and
    // the third stands under the lower-case section.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points, (std::vector<double>{0, 2, 3, 4}));
    ASSERT_NE(lines[0]->layer, nullptr);
    // Colour 4 comes from group 62 of layer A in the TABLES section, which shows that the entity
    // was linked to its layer by name.
    EXPECT_EQ(lines[0]->layer->colour, 4);
}

TEST_F(DxfReaderTest, BadInputIsReadWithinBounds) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t entities;
        bool read;
    };
    const std::string head = "  0\nSECTION\n  2\nENTITIES\n";
    const std::string line = "  0\nLINE\n  8\nA\n 10\n1\n 20\n2\n 11\n3\n 21\n4\n";
    // An entity counts once its type has been read: the cut CIRCLE makes 2 with the LINE, while a
    // lone code 0 without a value adds nothing. An empty file reads successfully with no entities.
    // The binary header is given its length, 22, because it contains a zero byte. Later checks use
    // cases[2] and cases[3] by index, so new cases belong at the end.
    const Case cases[] = {
        {"cut before EOF", head + line + "  0\nCIRCLE\n  8\nA\n 10\n1", 2, true},
        {"cut inside a group", head + line + "  0\n", 1, true},
        {"10 MB line", head + "  0\nTEXT\n  8\nA\n  1\n" + std::string(10u << 20, 'x') + "\n" + line, 2,
         true},
        {"lying LWPOLYLINE count", head + "  0\nLWPOLYLINE\n 90\n1\n 10\n1\n 20\n1\n 10\n2\n 20\n2\n", 1,
         true},
        {"negative SPLINE counts", head + "  0\nSPLINE\n 73\n-5\n 10\n1\n 20\n1\n", 1, true},
        {"counts beyond int", head + "  0\nLWPOLYLINE\n 62\n1e20\n 90\n-1e300\n 10\n1\n 20\n1\n", 1, true},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x00\x01", 0, false},
        {"empty file", "", 0, true},
    };
    for (const Case& c : cases) {
        DxfDrawing d;
        std::string error;
        EXPECT_EQ(dxfReadFile(write("bad.dxf", c.text), d, error), c.read) << c.what;
        EXPECT_EQ(d.entities.size(), c.entities) << c.what;
        // A refused file must be named in the error text.
        if (!c.read)
            EXPECT_NE(error.find("bad.dxf"), std::string::npos) << error;
    }
    DxfDrawing d;
    std::string error;
    ASSERT_TRUE(dxfReadFile(write("long.dxf", cases[2].text), d, error));
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_NE(d.messages[0].find("1023"), std::string::npos);
    ASSERT_EQ(ofKind(d, kDxfText).size(), 1u);
    // The 10 MB value is cut to 1023 characters with a single message. The LINE after it is still
    // found, as the count of 2 in the table shows, so the rest of the long line is skipped and not
    // taken for further groups.
    EXPECT_EQ(ofKind(d, kDxfText)[0]->text.size(), 1023u);
    DxfDrawing lw;
    ASSERT_TRUE(dxfReadFile(write("lw.dxf", cases[3].text), lw, error));
    // Group 90 announces one vertex but two follow; the announced count wins and the second is
    // dropped.
    EXPECT_EQ(lw.entities[0].points, (std::vector<double>{1, 1}));
}

TEST_F(DxfReaderTest, StringPoolStopsAtItsBound) {
    DxfDrawing d;
    // With room for 10 characters, "abcdef" takes 6 and its repeats take none. "ghijkl" would need
    // 12 in total and comes back empty with a message, while "ghi" still fits at 9. A refusal
    // therefore does not close the pool to shorter texts.
    d.poolLimit = 10;
    EXPECT_EQ(d.intern("abcdef"), "abcdef");
    EXPECT_EQ(d.intern("abcdef").data(), d.intern("abcdef").data());
    EXPECT_EQ(d.intern("ghijkl"), "");
    EXPECT_EQ(d.intern("ghi"), "ghi");
    EXPECT_EQ(d.pooledTexts(), 2u);
    EXPECT_EQ(d.messages.size(), 1u);
}

TEST_F(DxfReaderTest, DrawnOntoAnImageAtTheHandComputedPixels) {
    int argc = 1;
    char name[] = "dxfreader";
    char* argv[] = {name, nullptr};
    // Qt keeps references to argc and argv, so both are declared before the application and
    // outlive it.
    QGuiApplication app(argc, argv);
    const DxfDrawing d = read(make("R12", "plain"));
    // Millimetres: factor 100 world units per drawing unit. With scales of
    // 100 per pixel a drawing unit is a pixel; origin (0, -80): device
    // (X, 80 - Y).
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        dxfDrawEntities(d, painter, QRectF(0, 0, 100, 100), DxfView{100, 100, 0, -80});
    }
    // The LINE (10, 20)-(30, 20) in its layer's colour 3 (green), not its own 5.
    EXPECT_EQ(image.pixelColor(20, 60), QColor(0, 255, 0));
    // The CIRCLE centred (50, 60) r 5 in its own colour 1 (red): its leftmost point at device (45, 20).
    EXPECT_EQ(image.pixelColor(45, 20), QColor(255, 0, 0));
    // The circle's centre (50, 60) falls on device (50, 20) and stays white, since only the
    // outline is drawn.
    EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::white));
    // The LINE on the undefined layer (3, 3)-(4, 4) is not drawn, nor the ARC around (0, 0) (at 45 degrees
    // (2.1, 2.1)).
    EXPECT_EQ(image.pixelColor(3, 77), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(2, 78), QColor(Qt::white));
}

TEST_F(DxfReaderTest, ExtentLeavesOutUnplottedLayers) {
    // R2010 matters here: its text is UTF-8, so the four letters of "Узел" count as 8 bytes. A box
    // reaches 8 × 2 = 16 to each side, and 5 - 16 gives the -11 below.
    const DxfDrawing d = read(make("R2010", "plain"));
    double minX, maxX, minY, maxY;
    ASSERT_TRUE(dxfSetView(d, minX, maxX, minY, maxY));
    // Plotted: the L1 line (10..30, 20), circle (45..55, 55..65), texts and
    // polyline (0..10, 0..10); the HIDDEN line at 1000..2000 is out. Text
    // boxes: 8 UTF-8 bytes × height 2 around (5, 5) and (7, 7): -11..23.
    EXPECT_DOUBLE_EQ(minX, -11 * 100000.0);
    // The circle's right edge at 55 lies beyond the texts, which end at 7 + 16 = 23.
    EXPECT_DOUBLE_EQ(maxX, 55 * 100000.0);
    // World y points down, so the signs turn and the ends swap: the circle's top at 65 becomes the
    // minimum -65, and the text edge at -11 becomes the maximum 11.
    EXPECT_DOUBLE_EQ(minY, -65 * 100000.0);
    EXPECT_DOUBLE_EQ(maxY, 11 * 100000.0);
}

} // namespace
} // namespace pelta::exchange
