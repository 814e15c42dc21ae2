#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QThread>
#include <filesystem>

#include "app/gui/mdiclientarea.h"
#include "app/gui/peltaview.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

TEST(SchemeViewOnScreen, TheDemoWithAnAdditionalSchemeShowsItsTitleAndFrame) {
    testing::GuiFixture fixture;
    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    const std::filesystem::path behind = fixture.folder() / "behind.mdb";
    std::filesystem::copy_file(demo, behind);
    writeAdditionalSchemes(fixture.profile(), demo.string(), {behind.string()});
    auto frame = fixture.makeFrame();
    frame->resize(1280, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->additionalSchemes().size(), 1u);
    EXPECT_TRUE(frame->mdiArea()->currentSubWindow()->windowTitle().startsWith("demo.mdb Рабочий файл"));
    EXPECT_TRUE(frame->windowTitle().contains("demo.mdb Рабочий файл"));
    // As a window inside the frame, so that its caption shows.
    QMdiSubWindow* window = frame->mdiArea()->currentSubWindow();
    window->showNormal();
    window->setGeometry(20, 20, 1000, 700);
    testing::settle();
    EXPECT_TRUE(window->windowTitle().startsWith("demo.mdb Рабочий файл"));
    testing::savePicture(*frame, "pelta_scheme_view");
    // The frame of the extents: a grey line along the top edge of the extents, 100 units outside the nodes.
    const QImage picture = view->viewport()->grab().toImage();
    const view::WorldRect extents = view->transform().worldExtents();
    const view::Pixel corner = view->transform().WorldToClient(extents.x1, extents.y1);
    const view::Pixel far = view->transform().WorldToClient(extents.x2, extents.y1);
    int grey = 0;
    for (int x = std::max(corner.x, 0); x < std::min(far.x, picture.width()); ++x) {
        if (corner.y < 0 || corner.y >= picture.height())
            break;
        const QColor c = picture.pixelColor(x, corner.y);
        if (c.red() == c.green() && c.green() == c.blue() && c.red() > 90 && c.red() < 200)
            ++grey;
    }
    EXPECT_GT(grey, (far.x - corner.x) / 2) << corner.x << " " << corner.y << " " << far.x;
}

} // namespace
} // namespace pelta::app
