#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QThread>
#include <cmath>
#include <filesystem>
#include <optional>

#include "app/gui/mdiclientarea.h"
#include "app/gui/peltaview.h"
#include "app/shell/commandtable.h"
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

// A converted picture under an empty scheme (its extents are where a converted
// picture lies: x 40000 … 40200, y −40000 … −39850), then a DXF drawing over
// the demo network; both grabbed to PNG and checked at hand-computed pixels.
TEST(SchemeViewOnScreen, BackgroundPicturesLieUnderTheScheme) {
    testing::GuiFixture fixture;
    std::optional<QString> chosen;
    CPeltaView::Environment choosers;
    choosers.choosePicture = [&chosen] { return chosen; };
    auto frame = fixture.makeFrame();
    frame->setViewChoosers(choosers);
    frame->setDocumentChoosers({[&fixture](const std::string&) -> std::optional<std::string> {
                                    return (fixture.folder() / "Пустая.mdb").string();
                                },
                                {}});
    frame->resize(1000, 700);
    frame->show();
    fixture.prompter().expectChoice(1, "Выбрать способ создания");
    ASSERT_TRUE(frame->newDocument());
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);

    // lines.gif, 200 × 150: a black frame, a vertical line at column 100 and a
    // horizontal one at row 50 on white. Two pixels a world unit.
    chosen = QStringLiteral(RASTER_FIXTURES "/pictures/lines.gif");
    frame->action(command::backgroundFile)->trigger();
    ASSERT_TRUE(view->pictureLoaded());
    ASSERT_TRUE(view->SetScale(0.5, 0, 0));
    view->centreOn(40100, -39925);
    testing::settle();
    QImage picture = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    testing::savePicture(*frame, "pelta_scheme_view_raster_background");
    view::WorldPoint corner = view->transform().ClientToWorld(0, 0);
    double s = view->scale();
    // Picture pixel (c, r) covers world x 40000 + c … +1, y −40000 + r … +1.
    auto atPicture = [&](double c, double r) {
        const QPoint p(int(std::floor((40000 + c - corner.x) / s)),
                       int(std::floor((-40000 + r - corner.y) / s)));
        EXPECT_TRUE(picture.rect().contains(p)) << p.x() << " " << p.y();
        return picture.pixelColor(p);
    };
    EXPECT_EQ(atPicture(100.5, 20.5), QColor(Qt::black)) << "the vertical line";
    EXPECT_EQ(atPicture(60.5, 50.5), QColor(Qt::black)) << "the horizontal line";
    EXPECT_EQ(atPicture(60.5, 20.5), QColor(Qt::white)) << "the picture's white";
    EXPECT_EQ(atPicture(100.5, 20.5 + 2), QColor(Qt::black)) << "further down the vertical line";

    // A DXF survey plan in metres over the demo network: a horizontal green
    // line through the middle row of the window.
    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    const int w = view->transform().clientWidth(), h = view->transform().clientHeight();
    corner = view->transform().ClientToWorld(0, 0);
    s = view->scale();
    const int row = h / 2;
    const double y = -(corner.y + (row + 0.5) * s) / 100;
    const std::filesystem::path plan = fixture.folder() / "plan.dxf";
    testing::writeDxfLines(plan, {{(corner.x + 10.5 * s) / 100, y, (corner.x + (w - 10.5) * s) / 100, y}}, 3);
    chosen = QString::fromStdString(plan.string());
    frame->action(command::backgroundFile)->trigger();
    ASSERT_TRUE(view->pictureLoaded());
    testing::settle();
    testing::savePicture(*frame, "pelta_scheme_view_dxf_background");
    picture = view->viewport()->grab().toImage();
    int green = 0;
    for (int x = 20; x < w - 20; ++x)
        green += picture.pixelColor(x, row) == QColor(0, 255, 0);
    EXPECT_GT(green, (w - 40) / 2) << "the scheme is drawn over it";
}

} // namespace
} // namespace pelta::app
