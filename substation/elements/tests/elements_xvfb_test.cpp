/*
 * Renders a scheme of element kinds through real OpenGL into an offscreen image and checks the
 * pixels. The fixture creates the context and the font, draw issues the still pass and optionally
 * one animation pass, and grab returns the result as an image. The test compares a still picture
 * with one taken after ten animation steps, so the same element objects must live through both.
 * Checks use thresholds on colour and pixel counts, not exact images.
 */
#include "substation/elements/elementfactory.h"
#include "substation/elements/tests/records.h"
#include "substation/view/gui/glsink.h"
#include "substation/view/gui/tests/offscreengl.h"
#include "substation/view/recordingsink.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

#include <GL/gl.h>

#include <memory>

using namespace pelta::substation;
using namespace pelta::substation::testing;

namespace {

constexpr Rgb kCold{0, 0, 230};
constexpr Rgb kHot{230, 0, 0};

// A view with the scheme's colours and a real outline font.
class GlView : public SchemeView {
public:
    Rgb coldColour() const override { return kCold; }
    Rgb hotColour() const override { return kHot; }
    Rgb animColour() const override { return {255, 255, 255}; }
    Rgb portMarkColour() const override { return {255, 200, 0}; }
    bool animationOn() const override { return true; }
    const OutlineFont& font() const override { return font_; }
    std::optional<Rgb> boxTextColour() const override { return std::nullopt; }
    std::optional<Rgb> boxBackColour() const override { return Rgb{255, 255, 210}; }
    void reportGroupEvent(int, int) override {}

    // Public because the fixture fills it once a GL context exists and empties it before the
    // context is released.
    OutlineFont font_;
};

// One element of every kind laid out on a world of 160 x 120.
std::vector<std::pair<int, ElementExportRecord>> scheme() {
    // Coordinates are world units. The nozzle at (5, 22) with radius 2, for example, covers x 5 to
    // 35 and y 12 to 24, clear of the connector that starts at x 45.
    return {
        {KindTube, Rec().at(5, 110).radius(2).angle(0).height(30).animate(1)},
        {KindTube, Rec().at(5, 88).radius(2).angle(0).height(30).pribor(1).text("0.6").box(22, 101)},
        {KindDrossel, Rec().at(42, 110).radius(2).angle(0).height(24).animate(2)},
        {KindTurn, Rec().at(72, 104).radius(2).angle(0).height(10).right(0)},
        {KindTrinity, Rec().at(88, 104).radius(2).angle(0).height(8)},
        {KindVentil, Rec().at(108, 104).radius(2).angle(0).box(126, 118)},
        {KindKran, Rec().at(135, 104).radius(2).angle(0).box(150, 118)},
        {KindBattery, Rec().at(5, 72).radius(1).kol(5).height(25)},
        {KindNasos, Rec().at(62, 50).radius(2).animate(1).box(36, 60)},
        {KindAirBattery, Rec().at(78, 76).radius(1).height(20).kol(4).box(104, 68)},
        {KindVodoVodo, Rec().at(140, 76).radius(1).radius1(1).height(24)},
        {KindSoplo, Rec().at(5, 22).radius(2)},
        {KindConnector, Rec().at(45, 22).radius(2).angle(0).height(20).animate(1).text("0.35").box(66, 38)},
        {KindLabel,
         Rec().at(80, 30).text("Тепловой пункт").radius1(0).animate(1).opening(220).pribor(230).kol(255)},
        {KindExtTermo, Rec().at(145, 8).radius(2).text("-25").box(128, 45)},
    };
}

class ElementPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OffscreenGl::ensureApplication(); }

    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so nothing is drawn without a
        // context. The font is made after the context and deleted before it in TearDown.
        ASSERT_TRUE(gl_.create(kWidth, kHeight));
        createOutlineFont(view_.font_, QFont("Arial"), -12, {0, 0, 0});
    }

    void TearDown() override {
        deleteOutlineFont(view_.font_);
        gl_.release();
    }

    // The static pictures in the pipe colour, then one animation frame in the Anim colour.
    void draw(std::vector<std::unique_ptr<CTempl>>& elements, bool dynamic) {
        GlSink sink;
        OffscreenGl::prepareScene(kWidth, kHeight, 160, 120, 0.93f);
        glColor3ub(120, 130, 150);
        // The whole still pass comes before the dynamic one, so moving parts are drawn after the
        // pipes of neighbouring elements too. No port has been joined, so passing true asks for
        // marks at the free ports.
        for (auto& e : elements)
            e->Draw(sink, true);
        if (dynamic) {
            const GLfloat dark[4] = {0, 0, 0, 1};
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, dark);
            glColor3ub(255, 255, 255);
            for (auto& e : elements)
                e->DrawDynamic(sink);
        }
        // Waits until GL has carried out the commands, so the picture is complete when grab is
        // called.
        glFinish();
    }

    QImage grab(const QString& file) { return gl_.grab(PICTURE_DIR, file); }

    // The pixel under a world point.
    static QRgb at(const QImage& image, double x, double y) {
        // One world unit is 6 pixels both ways, and image rows count downwards: (12.3, 110)
        // becomes column 73, row 60. A y of 0 would give row 720, one past the last, so y must
        // stay above 0.
        return image.pixel(int(x * kWidth / 160), int(kHeight - y * kHeight / 120));
    }

    static constexpr int kWidth = 960, kHeight = 720;
    GlView view_;
    OffscreenGl gl_;
};

} // namespace

TEST_F(ElementPicture, EveryKindDrawsStillAndAfterTenFrames) {
    std::vector<std::unique_ptr<CTempl>> elements;
    for (auto& [code, record] : scheme()) {
        auto e = makeElement(code, record);
        ASSERT_NE(e, nullptr);
        // A kind that refuses its record stays at type 0, so this also shows that the load went
        // through.
        ASSERT_EQ(e->GetType(), code);
        e->SetView(&view_);
        // Loads a second time, now with the view set. A load must therefore replace earlier state,
        // as CSoplo does by clearing its marks.
        e->LoadRecord(record);
        elements.push_back(std::move(e));
    }
    draw(elements, false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const QImage still = grab("substation_elements.png");
    int inked = 0;
    // Counts pixels that differ from the background, sampled near the lower left corner. The mask
    // drops alpha, and 40000 is about 6 percent of the 691200 pixels.
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            inked += (still.pixel(x, y) & 0xFFFFFF) != (at(still, 0.2, 0.2) & 0xFFFFFF);
    EXPECT_GT(inked, 40000);

    // Nine frames advance the animation, the tenth is drawn.
    for (int f = 0; f < 9; ++f)
        for (auto& e : elements) {
            // The marks move inside DrawDynamic itself, so a recording sink is enough to advance
            // them without touching the GL picture.
            RecordingSink skip;
            e->DrawDynamic(skip);
        }
    draw(elements, true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const QImage moving = grab("substation_elements_animated.png");

    // The cold pipe's band is blue, the hot throttle's inlet red.
    for (const QImage* image : {&still, &moving}) {
        // The thresholds lie well away from the pure 230 of the view's colours, which leaves room
        // for shading by the lights.
        const QRgb cold = at(*image, 12.3, 110), hot = at(*image, 44, 110);
        EXPECT_GT(qBlue(cold), 120);
        EXPECT_LT(qRed(cold), 60);
        EXPECT_GT(qRed(hot), 120);
        EXPECT_LT(qBlue(hot), 60);
    }
    // Frames changed the picture: flow marks, impeller, fan.
    int changed = 0;
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            changed += still.pixel(x, y) != moving.pixel(x, y);
    EXPECT_GT(changed, 500);
}
