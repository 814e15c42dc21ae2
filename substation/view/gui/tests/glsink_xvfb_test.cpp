/*
 * Draws through GlSink into an offscreen framebuffer and checks what can be measured there: no
 * OpenGL error, an unchanged modelview stack depth and enough pixels that aren't white. The
 * fixture gives each test a fresh surface and an empty error queue, and fonts are built and
 * deleted while its context is current. Pictures are also saved for viewing.
 */
#include "substation/view/gui/glsink.h"
#include "substation/view/gui/tests/offscreengl.h"
#include "substation/view/primitives.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

#include <GL/gl.h>

#include <memory>

using namespace pelta::substation;

namespace {

// A compatibility-profile context current on an offscreen surface, drawing
// into a framebuffer object with a scheme-like projection: x right, y up.
class GlFixture : public ::testing::Test {
protected:
    // Once for the suite, before any test uses QFont, which needs the application object.
    static void SetUpTestSuite() { pelta::substation::testing::OffscreenGl::ensureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(gl_.create(kWidth, kHeight));
        pelta::substation::testing::OffscreenGl::prepareScene(kWidth, kHeight, 160, 120, 1);
        // Each glGetError call takes one error away, so the loop clears leftovers from the setup
        // that would fail the tests' own checks.
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    void TearDown() override { gl_.release(); }

    static int modelviewDepth() {
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        return depth;
    }

    // The picture saved under the build's pictures; the count of pixels that are not white.
    int grab(const QString& file) {
        glFinish();
        const QImage image = gl_.grab(PICTURE_DIR, file);
        // The mask drops alpha, so a white pixel counts as blank whatever its opacity.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return inked;
    }

    // The same 4:3 ratio as the 160 by 120 given to prepareScene.
    static constexpr int kWidth = 640, kHeight = 480;
    pelta::substation::testing::OffscreenGl gl_;
};

} // namespace

TEST_F(GlFixture, EveryPrimitiveDrawsWithoutErrorAndLeavesTheStackAsItWas) {
    GlSink sink;
    OutlineFont font;
    createOutlineFont(font, QFont("Arial"), -12, {0, 0, 0});
    const int depth = modelviewDepth();
    // An unusual colour, so a drawing function that fails to put the old one back shows up below.
    glColor3ub(90, 110, 160);
    double ex = 0, ey = 0;
    drawPipeRun(sink, 5, 110, ex, ey, 2, 0, 30);
    drawPipeRunBack(sink, 5, 100, ex, ey, 2, 0, 30);
    int dir = 270;
    drawElbow(sink, 45, 115, ex, ey, 2, dir, false, 8);
    drawConnectorBody(sink, 60, 110, 2, 15, 0);
    drawTee(sink, 85, 105, 2, 0, 6, false);
    drawValveBody(sink, 105, 105, 2, 0);
    drawHandwheel(sink, 125, 105, 2, 5, 2, 30, 0, 4);
    drawHexNut(sink, 145, 105, 0, 3, 2);
    drawRadiator(sink, 5, 80, 1, 4, 20, 1);
    drawPump(sink, {0, 0, 255}, {255, 0, 0}, 70, 60, 2, 0, 10, true);
    drawNozzle(sink, {0, 0, 255}, {255, 0, 0}, 90, 70, 1.5);
    drawGaugeBody(sink, 130, 70, 3, 8, 1);
    drawAirHeater(sink, 30, 28, 1, 4, 20);
    drawWaterHeater(sink, 65, 28, 1, 25, 0.4);
    drawSelectionFrame(sink, {120, 90, 20, 8});
    // emitPortArrow only adds vertices; the caller opens and closes the triangles.
    sink.begin(Primitive::Triangles);
    emitPortArrow(sink, 150, 40, 2, 90);
    sink.end();
    drawText3D(sink, font, std::nullopt, std::nullopt, true, 5, 30, 0.2, "12.5");
    drawLeaderLabel(sink, font, std::nullopt, Rgb{255, 255, 200}, 130, 60, 0.2, 100, 30, "50%");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(modelviewDepth(), depth);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // One colour step is 1/255, about 0.004, so a tolerance of 0.001 catches even that.
    EXPECT_NEAR(colour[0], 90 / 255.0, 1e-3);
    EXPECT_NEAR(colour[2], 160 / 255.0, 1e-3);
    // A low bound out of 307200 pixels, leaving room for differences in fonts and rasterising.
    EXPECT_GT(grab("substation_primitives.png"), 2000);
    deleteOutlineFont(font);
}

TEST_F(GlFixture, GlyphListsDrawACyrillicText) {
    GlSink sink;
    OutlineFont font;
    createOutlineFont(font, QFont("Arial"), -40, {0, 0, 0});
    // glGenLists returns 0 when it can't reserve the lists.
    EXPECT_NE(font.listBase, 0u);
    // Holds for a proportional face only; a monospaced fallback would give equal widths.
    EXPECT_GT(font.metrics['W'].cellIncX, font.metrics['i'].cellIncX);
    // Heights are in units of the font height, so a capital must reach above half of it.
    EXPECT_GT(font.metrics[0xCD].originY, 0.5); // "Н"
    const int depth = modelviewDepth();
    // Without lighting the glyphs come out in the plain black passed in.
    glDisable(GL_LIGHTING);
    drawText3D(sink, font, Rgb{0, 0, 0}, std::nullopt, false, 2, 100, 0, "Насос 12.5");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(modelviewDepth(), depth);
    EXPECT_GT(grab("substation_glyphs.png"), 300);
    deleteOutlineFont(font);
}
