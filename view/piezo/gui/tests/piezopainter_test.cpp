/*
 * Checks the drawn graph by its pixels, and the view's printing, copying, reloading and key
 * handling by their results. The drawing tests paint a profile into an image, work out the plot's
 * edges separately from the same formulas, and look for expected colours at the computed places.
 * The view tests instead put the path into the model's graph and let the view build its own
 * profile. Most expected numbers come from the shared test scheme, so a change to its marks, heads
 * or lengths has to be followed here.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

#include "model/schememodel.h"
#include "view/piezo/gui/piezopainter.h"
#include "view/piezo/gui/piezoview.h"
#include "view/piezo/piezolayout.h"
#include "view/piezo/tests/piezoscheme.h"

namespace pelta::piezo {
namespace {

// These must be static: QApplication refers to them for as long as it exists.
int argc = 1;
char name[] = "view_piezo_gui_tests";
char* argv[] = {name, nullptr};

QApplication& app() {
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// The size of the rendered image. The layout below is computed from the same two constants, so
// rendering and expectation change together.
constexpr int kWidth = 1000;
constexpr int kHeight = 600;

// The profile is built from an explicit path, leaving the graph's own path list empty. Tests that
// use a view have to fill that list themselves.
class PainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        testing::fillPiezoScheme(fixture);
        // The network is read through this cursor, so it has to be set before LoadNetwork().
        model.schemeDb = &fixture.cursor();
        model.LoadNetwork(nullptr);
        profile = buildProfile(*model.graph, &fixture.db(), testing::piezoPath());
    }
    QImage render(const PiezoProfile& p, const PiezoSwitches& sw) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        // A new QImage has undefined contents. Without the fill, comparing two renderings or
        // counting dark pixels would mean nothing.
        image.fill(Qt::white);
        QPainter painter(&image);
        PaintTarget target;
        target.client = QSizeF(kWidth, kHeight);
        target.font = piezoFont();
        paintProfile(painter, p, sw, target);
        return image;
    }
    // The layout worked out from its formulas: "0" measured in the image's
    // default font, the names' widths in the graph's font.
    PiezoLayout layoutFor(const PiezoProfile& p, const PiezoSwitches& sw) {
        // Font metrics depend on the resolution of the device, so they are taken from an image of
        // the same format and not from the screen.
        QImage probe(1, 1, QImage::Format_RGB32);
        const QFontMetricsF zero(QFont(), &probe);
        const QFontMetricsF names(piezoFont(), &probe);
        double nameHeight = 0.0;
        for (const ProfilePoint& point : p.points)
            nameHeight =
                std::max(nameHeight, names.horizontalAdvance(QString::fromStdString(point.key.uzel)));
        const int rows = sw.infoRowCount();
        // The widest name counts as height below the plot. With 5 rows of 16 px and names under 60
        // px wide, the bottom edge is 600 - 80 - 61 = 459.
        const double bottom =
            kHeight - std::max(20.0, rows * zero.height()) - (std::max(60.0, nameHeight) + 1.0);
        PiezoLayout l;
        l.left = 60;
        l.top = 30;
        l.right = kWidth - 20;
        l.bottom = bottom;
        l.width = kWidth;
        l.height = kHeight;
        return l;
    }
    // Linear from the left edge to the right: half of the total length falls at 60 + 920 / 2 =
    // 520. The total length must not be zero.
    double x(const PiezoLayout& l, const PiezoProfile& p, std::size_t i) {
        return l.left + (l.right - l.left) * p.points[i].distance / p.totalLength;
    }
    // Pixel rows grow downwards, so the value is subtracted from the bottom edge. For a range of
    // 90 to 170, the value 130 lies halfway between bottom and top.
    double y(const PiezoLayout& l, const PiezoProfile& p, double v) {
        return l.bottom - (v - p.rangeMin) * (l.bottom - l.top) / (p.rangeMax - p.rangeMin);
    }
    // A pixel of `colour` within `radius` of (x, y).
    static bool colourNear(const QImage& image, double x, double y, QColor colour, int radius = 3) {
        for (int dx = -radius; dx <= radius; ++dx)
            for (int dy = -radius; dy <= radius; ++dy) {
                const QPoint at(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy);
                if (image.rect().contains(at) && image.pixelColor(at) == colour)
                    return true;
            }
        return false;
    }
    // QRect's right() and bottom() are the last pixels inside it, so the loops include both ends.
    static int darkPixels(const QImage& image, QRect area) {
        int count = 0;
        for (int px = area.left(); px <= area.right(); ++px)
            for (int py = area.top(); py <= area.bottom(); ++py)
                if (qGray(image.pixel(px, py)) < 128)
                    ++count;
        return count;
    }

    model::testing::SchemeFixture fixture;
    model::CSchemeModel model;
    PiezoProfile profile;
};

TEST_F(PainterTest, CurvesBuildingsAndColoursWhereTheFormulasPutThem) {
    PiezoSwitches sw;
    const QImage image = render(profile, sw);
    const PiezoLayout l = layoutFor(profile, sw);
    // The range is asserted first because y() depends on it: with another range every position
    // below would be wrong.
    ASSERT_EQ(profile.rangeMin, 90.0);
    ASSERT_EQ(profile.rangeMax, 170.0);
    // The supply head at У1: pipe 100 + pih 58, just left of the point (the
    // grid line runs through it).
    EXPECT_TRUE(colourNear(image, x(l, profile, 1) - 4, y(l, profile, 158), QColor(127, 0, 0)));
    // The return head at У1: 100 + 21.
    EXPECT_TRUE(colourNear(image, x(l, profile, 1) - 4, y(l, profile, 121), QColor(0, 0, 127)));
    // У4 → П1 carries no flow: its supply segment is green at its middle.
    const double midX = (x(l, profile, 5) + x(l, profile, 6)) / 2.0;
    // The supply line runs from 95 + 48 = 143 to 94 + 45 = 139, so its middle is at 141. Averaging
    // the two pixel positions gives that point.
    const double midY = (y(l, profile, 95 + 48) + y(l, profile, 94 + 45)) / 2.0;
    EXPECT_TRUE(colourNear(image, midX, midY, QColor(0, 127, 0), 2));
    EXPECT_FALSE(colourNear(image, midX, midY, QColor(127, 0, 0), 2));
    // П1's building (12 m) stands on its ground 94.5; its first floor filled.
    EXPECT_TRUE(colourNear(image, x(l, profile, 6), y(l, profile, 94.5 + 0.75), QColor(0, 175, 175), 1));
    // With the buildings switched off it is gone.
    PiezoSwitches noBuildings;
    // The same pixel is checked with one switch changed, so the colour found before can only have
    // come from the building.
    noBuildings.buildings = false;
    EXPECT_FALSE(colourNear(render(profile, noBuildings), x(l, profile, 6), y(l, profile, 94.5 + 0.75),
                            QColor(0, 175, 175), 1));
    // With supply and return off no head is drawn in their colours.
    PiezoSwitches noHeads;
    noHeads.supply = noHeads.returns = false;
    const QImage bare = render(profile, noHeads);
    EXPECT_FALSE(colourNear(bare, x(l, profile, 1) - 4, y(l, profile, 158), QColor(127, 0, 0)));
    EXPECT_FALSE(colourNear(bare, x(l, profile, 1) - 4, y(l, profile, 121), QColor(0, 0, 127)));
}

TEST_F(PainterTest, DataRowsOnlyUnderSectionsWideEnough) {
    PiezoSwitches sw;
    const QImage image = render(profile, sw);
    const PiezoLayout l = layoutFor(profile, sw);
    const QFontMetricsF metrics(piezoFont(), &image);
    // The painter's threshold is the width of this sample text, so the test measures it in the
    // same font instead of fixing a pixel count.
    const double sampleWidth = metrics.horizontalAdvance(QStringLiteral("D=8888,8888 т/ч"));
    const int rowsTop = static_cast<int>(l.bottom + metrics.height() / 2.0);
    const int rowsHeight = static_cast<int>(metrics.height() * 5);
    // У3 → ТК is 50 m: narrower than the sample, no rows between the names.
    const double narrow = (l.right - l.left) * 50.0 / 740.0;
    // The section is about 920 * 50 / 740 = 62 px wide. The assertion guards the premise, since
    // the sample's width depends on the installed font.
    ASSERT_LT(narrow, sampleWidth);
    const double narrowMiddle = x(l, profile, 3) + narrow / 2.0;
    // The strip is just 9 px wide, which keeps it clear of the node names at both ends, so not one
    // dark pixel is allowed.
    EXPECT_EQ(darkPixels(image, QRect(static_cast<int>(narrowMiddle) - 4, rowsTop, 9, rowsHeight)), 0);
    // У1 → У2 is 200 m: wide enough, its rows are written at its middle.
    const double wide = (l.right - l.left) * 200.0 / 740.0;
    // About 920 * 200 / 740 = 249 px, which has to exceed the sample for the rows to be written.
    ASSERT_GT(wide, sampleWidth);
    const double wideMiddle = x(l, profile, 1) + wide / 2.0;
    EXPECT_GT(darkPixels(image, QRect(static_cast<int>(wideMiddle) - 20, rowsTop, 41, rowsHeight)), 20);
}

TEST_F(PainterTest, PointAfterAZeroLengthSectionHasNoName) {
    PiezoProfile p;
    // The supply and return lists run parallel to the points and are given the same size.
    p.points.resize(4);
    p.supply.resize(4);
    p.returns.resize(4);
    const char* names[] = {"А", "Б", "ВВВВВВВВ", "Г"};
    const double distances[] = {0, 100, 100, 200};
    for (std::size_t i = 0; i < 4; ++i) {
        p.points[i].key = model::makeNodeKey("1", names[i], model::kCommonPipe);
        // Points 1 and 2 share the distance 100, so the section between them has no length.
        p.points[i].distance = distances[i];
        p.points[i].pipeMark = p.points[i].groundMark = 100;
        p.points[i].supplyHeadIn = p.points[i].supplyHeadOut = 50;
        p.points[i].returnHeadIn = p.points[i].returnHeadOut = 20;
    }
    p.supply[0].length = 100;
    p.supply[2].length = 100;
    p.totalLength = 200;
    p.rangeMin = 90;
    p.rangeMax = 160;
    PiezoSwitches sw;
    // The longest name sets the bottom edge: the first point carries it in both.
    p.points[0].key.uzel = "ВВВВВВВВ";
    // Point 2's name is removed in the copy. Equal images then prove that the name was not drawn
    // in the first place.
    PiezoProfile unnamed = p;
    unnamed.points[2].key.uzel.clear();
    EXPECT_EQ(render(p, sw), render(unnamed, sw));
    // The last point is named even after a zero-length section.
    PiezoProfile last = p;
    // Without its fourth point the path ends at point 2, right after the zero-length section, and
    // the total length shrinks to 100.
    last.points.pop_back();
    last.supply.pop_back();
    last.returns.pop_back();
    last.totalLength = 100;
    PiezoProfile lastUnnamed = last;
    // The first point still has the longest name, so the bottom edge stays put and the images can
    // differ only through this name.
    lastUnnamed.points[2].key.uzel = "Б";
    EXPECT_NE(render(last, sw), render(lastUnnamed, sw));
}

TEST_F(PainterTest, EmptyAndOnePointProfilesDrawWithoutCurves) {
    PiezoSwitches sw;
    // No points and a total length of zero: the frame still has to appear. The probed pixel lies
    // on the left margin of 60, halfway down.
    const QImage empty = render(PiezoProfile{}, sw);
    EXPECT_LT(qGray(empty.pixel(60, 300)), 128); // the frame's left side
    // One point has no section, so there is no curve to draw and no length to divide by.
    const PiezoProfile one = buildProfile(*model.graph, &fixture.db(), {testing::piezoPath().front()});
    const QImage single = render(one, sw);
    EXPECT_LT(qGray(single.pixel(60, 300)), 128);
}

TEST_F(PainterTest, ZoomedThreeTimesPrintsThreePages) {
    PiezoView view([this] { return &model; });
    // The view's own direction: the graph's path list.
    for (const model::NodeKey& key : testing::piezoPath())
        model.graph->pathRecords.push_back(*model.graph->FindNode(key));
    // The path was filled in after the view was created, so the profile has to be built again
    // before zooming and printing.
    view.BuildProfile();
    view.resize(800, 500);
    view.ZoomIn();
    view.ZoomIn();
    EXPECT_EQ(view.switches().zoom, 3);
    QTemporaryDir dir;
    const QString path = dir.filePath("graph.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    view.Print(printer);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    // Counts the page objects in the PDF. The character after the word keeps out the page tree,
    // whose type is written as Pages.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 3) << pdf.size();
    // Zoom stays within 1 to 10.
    for (int i = 0; i < 12; ++i)
        view.ZoomIn();
    EXPECT_EQ(view.switches().zoom, 10);
    for (int i = 0; i < 12; ++i)
        view.ZoomOut();
    EXPECT_EQ(view.switches().zoom, 1);
}

TEST_F(PainterTest, CopyPutsSvgOfTheFrameSizeAndPng) {
    for (const model::NodeKey& key : testing::piezoPath())
        model.graph->pathRecords.push_back(*model.graph->FindNode(key));
    // The path list is already filled when the view is created, so no separate BuildProfile() call
    // is needed.
    PiezoView view([this] { return &model; });
    view.resize(700, 450);
    view.CopyPicture();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasImage());
    const QImage png = qvariant_cast<QImage>(data->imageData());
    // The picture has the size of the viewport, not of the whole widget with its frame and scroll
    // bars.
    EXPECT_EQ(png.size(), view.viewport()->size());
    const QString svg = QString::fromUtf8(data->data(QStringLiteral("image/svg+xml")));
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("width=\"([0-9.]+)mm\" height=\"([0-9.]+)mm\"")).match(svg);
    ASSERT_TRUE(size.hasMatch()) << svg.left(400).toStdString();
    // Dots per inch times inches per centimetre: 96 dpi gives about 37.8 pixels per cm. A viewport
    // 378 px wide then makes an SVG about 140 mm wide.
    const double pixelsPerCm = QGuiApplication::primaryScreen()->logicalDotsPerInchX() * 0.39370078740157477;
    EXPECT_NEAR(size.captured(1).toDouble(), view.viewport()->width() * 14.0 / pixelsPerCm, 0.01);
    EXPECT_NEAR(size.captured(2).toDouble(), view.viewport()->height() * 14.0 / pixelsPerCm, 0.01);
    // The hexadecimal form of the supply colour (127, 0, 0), so its presence shows that curves
    // were written and not just an empty frame.
    EXPECT_TRUE(svg.contains(QStringLiteral("#7f0000"))) << "the supply curve";
}

TEST_F(PainterTest, ReloadKeepsZoomSwitchesAndClampsTheCurrentSection) {
    for (const model::NodeKey& key : testing::piezoPath())
        model.graph->pathRecords.push_back(*model.graph->FindNode(key));
    // Held by pointer so that it can be destroyed before the model is loaded for the last time.
    auto view = std::make_unique<PiezoView>([this] { return &model; });
    view->resize(800, 500);
    view->ZoomIn();
    view->ZoomIn();
    view->switches().heads = false;
    // The last of the 7 sections of an 8-point path, chosen so that losing the last point leaves
    // it out of range.
    view->switches().currentSection = 6;
    ASSERT_EQ(view->profile().points[0].supplyHeadIn, 60.0);
    // A new calculation: heads 5 m higher; Х - Y gone, so Y drops off the path.
    testing::writeHeads(fixture, 5.0);
    fixture.exec("DELETE FROM [Участок теплопровода] WHERE [uzel1] = 'Х'");
    // The view is not called from here on. It hears of the new graph from the model and rebuilds
    // its profile from the path it has kept.
    model.DeleteSecondGraph();
    model.LoadNetwork(nullptr);
    EXPECT_TRUE(model.graph->pathRecords.empty()); // the new graph holds no direction
    EXPECT_EQ(view->profile().points[0].supplyHeadIn, 65.0);
    EXPECT_EQ(view->profile().points.size(), 7u);
    EXPECT_EQ(view->switches().zoom, 3);
    EXPECT_FALSE(view->switches().heads);
    // Seven points are left, so the last section is number 5 and the stored 6 is brought down to
    // it.
    EXPECT_EQ(view->switches().currentSection, 5);
    EXPECT_FALSE(view->renderImage().isNull());
    // A view gone is no longer told.
    view.reset();
    // Loads once more with no view left. If the model still held the destroyed view, this would
    // call into freed memory.
    model.DeleteSecondGraph();
    model.LoadNetwork(nullptr);
}

TEST_F(PainterTest, KeysMoveTheCurrentSectionWithinThePath) {
    for (const model::NodeKey& key : testing::piezoPath())
        model.graph->pathRecords.push_back(*model.graph->FindNode(key));
    PiezoView view([this] { return &model; });
    view.resize(800, 500);
    // Sends the event directly, so the test does not depend on the window being shown or having
    // the focus.
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    press(Qt::Key_Left);
    EXPECT_EQ(view.switches().currentSection, 0);
    press(Qt::Key_End);
    EXPECT_EQ(view.switches().currentSection, 6);
    press(Qt::Key_Right);
    EXPECT_EQ(view.switches().currentSection, 6);
    press(Qt::Key_Left);
    EXPECT_EQ(view.switches().currentSection, 5);
    EXPECT_EQ(view.infoWindow()->windowTitle(), QStringLiteral("Участок теплопровода"));
    // Section 5 joins points 5 and 6. The text opens with its two end nodes, each on a line of its
    // own with the scheme code before the name.
    EXPECT_TRUE(view.infoWindow()->infoText().startsWith(QStringLiteral("1 У4\n1 П1\n")));
    press(Qt::Key_Home);
    EXPECT_EQ(view.switches().currentSection, 0);
}

} // namespace
} // namespace pelta::piezo
