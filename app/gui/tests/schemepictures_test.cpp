#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <memory>

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/tests/guifixture.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// The window's size and the pixels two pictures of it may differ by. Drawn
// twice on one machine the pictures are equal; the allowance takes the few
// edge pixels a point release of the font rasteriser or of Qt's antialiasing
// may move, and is half of what one label more or less changes (the frame of
// a "d=51" label alone is about 80 pixels).
constexpr int kWidth = 900, kHeight = 700;
constexpr int kAllowedPixels = 40;

int differingPixels(const QImage& a, const QImage& b, QImage* difference) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    if (difference) {
        *difference = QImage(a.size(), QImage::Format_RGB32);
        difference->fill(Qt::white);
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) {
                ++count;
                if (difference)
                    difference->setPixel(x, y, qRgb(255, 0, 0));
            } else if (difference && qGray(a.pixel(x, y)) < 250) {
                difference->setPixel(x, y, qRgb(200, 200, 200));
            }
    return count;
}

// The demo network (without its map) in the scheme window at the whole extent, at 1:3000 about
// the middle, and at 1:400 about the node with the most links, where the
// labels show, each against a picture kept beside this test. A kept picture
// only guards against change: it was looked at and found right when it was
// made (PELTA_WRITE_SCHEME_PICTURES=1 writes them anew, to be looked at again).
// On a mismatch the new picture and one marking the differing pixels in red
// are written to PICTURE_DIR for a reviewer.
TEST(SchemePictures, TheDemoAtThreeZoomsMatchesItsKeptPictures) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame = fixture.makeFrame();
    // The network alone: the town's map under it has pictures of its own (demotown_xvfb_test).
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.demoWithoutItsMap().string())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    // Fixed, whatever size the frame gives its child windows.
    view->setFixedSize(kWidth, kHeight);
    view->switches().isPeltaInf = 1;
    view->switches().isInfo[3] = 1; // "Диаметры"
    // The labels' font as the pictures were made with: the profile's default,
    // mapped to the font the dependencies install.
    EXPECT_EQ(QFontInfo(QFont("Liberation Sans")).family(), "Liberation Sans");

    const model::DRect bounds = view->graph()->Bounds();
    // The placed node with the most placed neighbours, the first in key order.
    const model::ElementRecord* busy = nullptr;
    int most = 0;
    for (const auto& [key, node] : view->graph()->nodes()) {
        int links = 0;
        for (model::LinkRef ref : model::linksOf(&node))
            links += ref.other() && ref.other()->position.x != 0;
        if (node.position.x != 0 && links > most) {
            busy = &node;
            most = links;
        }
    }
    ASSERT_NE(busy, nullptr);

    struct Zoom {
        const char* name;
        double scale; // 1:scale; 0 for the whole extent
        bool atBusyNode;
    };
    const bool write = std::getenv("PELTA_WRITE_SCHEME_PICTURES") != nullptr;
    const QString kept = PELTA_SOURCE_DIR "/app/gui/tests/data/";
    const QString out = PICTURE_DIR "/";
    QDir().mkpath(out);
    for (const Zoom& zoom :
         {Zoom{"whole", 0, false}, Zoom{"middle", 3000, false}, Zoom{"labels", 400, true}}) {
        SCOPED_TRACE(zoom.name);
        if (zoom.scale > 0) {
            view->SetScale(zoom.scale / view->transform().resolutionFactor(), 0, 0);
            if (zoom.atBusyNode)
                view->centreOn(busy->position.x, busy->position.y);
            else
                view->centreOn((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
        } else {
            view->showAll();
        }
        view->Redraw();
        const QImage picture = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), QSize(view->transform().clientWidth(), view->transform().clientHeight()));
        const QString name = QString("scheme-demo-%1.png").arg(zoom.name);
        if (write)
            picture.save(kept + name);
        const QImage stored = QImage(kept + name).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(stored.isNull()) << (kept + name).toStdString();
        QImage difference;
        const int differing = differingPixels(picture, stored, &difference);
        EXPECT_LE(differing, kAllowedPixels);
        if (differing > kAllowedPixels) {
            picture.save(out + "new-" + name);
            difference.save(out + "difference-" + name);
        }
    }
}

} // namespace
} // namespace pelta::app
