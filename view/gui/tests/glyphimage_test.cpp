/*
 * Draws glyphs and one turned text into images in memory and checks the pixels. The glyph test
 * compares each drawing with a stored picture, allowing a small difference, and also demands a
 * minimum of dark pixels, so that two blank pictures cannot pass. The text test needs no stored
 * picture: it measures the box around the dark pixels. Both call guiApplication() before they
 * draw.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "view/glyphs/symboldrawing.h"
#include "view/gui/painterbackend.h"

namespace pelta::view {
namespace {

// The gate valve, the pump and node glyph 3 on white at densities 1 and 2,
// against pictures kept beside this test (PELTA_WRITE_GLYPH_PICTURES=1 writes them anew).
QImage drawn(const std::string& what, int density) {
    QImage image(64 * density, 64 * density, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The resolution grows with the image and the coordinates below, so density 2 is the same
    // drawing at twice the size.
    PainterBackend target(painter, 96.0 * density);
    GlyphCanvas canvas;
    canvas.AttachDC(target);
    canvas.SetViewRect(0, 0, image.width(), image.height());
    SymbolView view;
    const double d = density;
    if (what == "node3")
        DrawNodeGlyph(canvas, target, view, 32 * d, 40 * d, 3, 0x0000C0);
    else
        DrawElementSymbol(canvas, target, view, 1, 4 * d, 32 * d, 60 * d, 32 * d, what == "pump" ? 1 : 4,
                          0xC00000, 0x00C000, 0, 1, 0, 0);
    return image;
}

int differingPixels(const QImage& a, const QImage& b) {
    // Pictures of different size count as wholly different: 64 × 64 gives 4096, far above the
    // limit of 12.
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// A process may hold one QGuiApplication, so both tests share this static one. It keeps a
// reference to argc, which must therefore live as long.
void guiApplication() {
    static int argc = 0;
    static QGuiApplication application(argc, nullptr);
}

TEST(GlyphPictures, GateValvePumpAndNodeGlyphMatchTheirPictures) {
    guiApplication();
    const bool write = std::getenv("PELTA_WRITE_GLYPH_PICTURES") != nullptr;
    for (const char* what : {"valve", "pump", "node3"})
        for (int density : {1, 2}) {
            const QString path =
                QString(PELTA_SOURCE_DIR "/view/gui/tests/glyphs/%1-%2.png").arg(what).arg(density);
            const QImage image = drawn(what, density);
            // The fresh picture is read back below, so a save that failed for want of a directory
            // is caught as a null image.
            if (write)
                image.save(path);
            const QImage kept(path);
            ASSERT_FALSE(kept.isNull()) << path.toStdString();
            // Antialiasing and rounding may move a few edge pixels.
            EXPECT_LE(differingPixels(image, kept.convertToFormat(QImage::Format_RGB32)), 12 * density)
                << what << " " << density;
            // Something was drawn: darker pixels than a white picture.
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ink += qGray(image.pixel(x, y)) < 200;
            // Ink grows with area, hence the square: 40 pixels at density 1 and 160 at density 2.
            // The tolerance above grows only linearly, as edges do.
            EXPECT_GT(ink, 40 * density * density) << what;
        }
}

// A text turned by 90 degrees (escapement 900) with its baseline centre at
// (50, 50) runs upwards across the anchor's height, its letters left of x = 50.
TEST(TextPictures, TurnedTextStandsOnItsAnchor) {
    guiApplication();
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PainterBackend target(painter, 96.0);
        target.selectFont({"Liberation Sans", 16, 400, false, 900});
        target.setTextAlign(TextAlign::BaselineCentre);
        target.text({50, 50}, "WWWW");
    }
    // Starts as an inside-out box; if no pixel is dark, right stays -1 and the assertion below
    // stops the test.
    int left = 100, right = -1, top = 100, bottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    EXPECT_GT(bottom - top, 2 * (right - left));
    // One pixel past the anchor is allowed for antialiasing. The next two checks want ink on both
    // sides of y = 50, which shows that the text is centred and not begun there.
    EXPECT_LE(right, 51);
    EXPECT_LT(top, 45);
    EXPECT_GT(bottom, 55);
}

} // namespace
} // namespace pelta::view
