// The shipped standard schemes drawn with every element's picture, grabbed
// to PNG files for a look.

#include "substation/scheme/schemefile.h"
#include "substation/view/gui/glsink.h"
#include "substation/view/gui/tests/offscreengl.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

#include <GL/gl.h>

using namespace pelta::substation;
using pelta::substation::testing::OffscreenGl;

namespace {

// Supplies fixed colours and an outline font to the elements as they draw. The font starts out
// empty and is filled by the fixture once a GL context exists.
class GlView : public SchemeView {
public:
    Rgb coldColour() const override { return {0, 0, 230}; }
    Rgb hotColour() const override { return {230, 0, 0}; }
    Rgb animColour() const override { return {255, 255, 255}; }
    Rgb portMarkColour() const override { return {255, 200, 0}; }
    bool animationOn() const override { return true; }
    const OutlineFont& font() const override { return font_; }
    std::optional<Rgb> boxTextColour() const override { return std::nullopt; }
    std::optional<Rgb> boxBackColour() const override { return Rgb{255, 255, 210}; }
    void reportGroupEvent(int, int) override {}
    OutlineFont font_;
};

// Gives the document its element view. The pointer is not owned: here it is the fixture's view,
// which outlives the document built in each pass of the loop.
class DocView : public PlainSchemeView {
public:
    explicit DocView(SchemeView* elements) : elements_(elements) {}
    SchemeView* elementView() override { return elements_; }

private:
    SchemeView* elements_;
};

class ShippedPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OffscreenGl::ensureApplication(); }
    void SetUp() override {
        // The context comes first, because the font is built for the GL context that is current.
        ASSERT_TRUE(gl_.create(kWidth, kHeight));
        createOutlineFont(view_.font_, QFont("Arial"), -12, {0, 0, 0});
    }
    void TearDown() override {
        // The reverse of the set-up order: the font goes while its context still exists.
        deleteOutlineFont(view_.font_);
        gl_.release();
    }
    static constexpr int kWidth = 960, kHeight = 640;
    GlView view_;
    OffscreenGl gl_;
};

TEST_F(ShippedPicture, EveryShippedSchemeDraws) {
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        DocView docView(&view_);
        CConsrtuctorDoc doc(&docView);
        const SchemeReadResult read =
            readSchemeFile(std::string(SCHEME_DIR) + "/" + std::to_string(n) + ".con", doc);
        // The assertion ends the whole test, so after one unreadable scheme the later numbers are
        // not drawn.
        ASSERT_TRUE(read.complete) << read.message;
        GlSink sink;
        OffscreenGl::prepareScene(kWidth, kHeight, 240, 160, 0.93f);
        // Half of the 240 by 160 given to prepareScene.
        glTranslated(120, 80, 0); // the world's centre is its origin
        glColor3ub(120, 130, 150);
        doc.forEachElement([&](int, CTempl& e) { e.Draw(sink, true); });
        // Waits until the drawing is complete before errors are asked for and pixels are read.
        glFinish();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const QImage image = gl_.grab(PICTURE_DIR, QString("shipped_scheme_%1.png").arg(n));
        int inked = 0;
        // The pixel near the corner serves as the background, so a scheme must leave it bare. The
        // mask drops alpha and compares colour alone.
        const QRgb back = image.pixel(2, 2) & 0xFFFFFF;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += (image.pixel(x, y) & 0xFFFFFF) != back;
        // A 960 by 640 picture has 614400 pixels, so this asks for a little under one percent of
        // them.
        EXPECT_GT(inked, 5000);
    }
}

} // namespace
