/*
 * Drives the scheme view of a real main window with synthetic mouse and key events, then checks
 * the outcome in grabbed pixels, action states and a printed PDF. The tests open the demo document
 * through one shared helper, which must succeed before its view pointer is used. Printing is
 * checked twice: by page arithmetic worked out independently of the view, and by redrawing the
 * pages into small images. The dialog test saves pictures and checks titles and a default scale.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <cmath>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "view/gui/printdialogs.h"

namespace pelta::app {
namespace {

// Delivers the event synchronously, so the target's handler has run by the time this returns.
// `buttons` is the state after the event: a release therefore passes NoButton, although the button
// that caused it is still the left one.
void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Member order matters: the frame is declared after the fixture and so is destroyed before it.
// `view` is a borrowed pointer, null until open() has succeeded.
struct DemoView {
    testing::GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;

    // An ASSERT here leaves this function but not the calling test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a null view.
    void open() {
        const std::filesystem::path demo = fixture.demoWithoutItsMap();
        frame = fixture.makeFrame();
        frame->resize(1100, 800);
        frame->show();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
        testing::settle();
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
    }
};

TEST(ScrollGesturesOnScreen, RubberRectangleIsXorGreyOverWhiteAndOverLines) {
    DemoView demo;
    ASSERT_NO_FATAL_FAILURE(demo.open());
    QWidget* port = demo.view->viewport();
    // The fragment rectangle across the middle of the network, its top edge crossing its lines.
    const QRect rect(port->width() / 6, port->height() / 3, port->width() * 2 / 3, port->height() / 3);
    demo.frame->findChild<QAction*>(QStringLiteral("command%1").arg(command::selectFragment))->trigger();
    send(port, QEvent::MouseButtonPress, rect.topLeft(), Qt::LeftButton);
    send(port, QEvent::MouseMove, rect.bottomRight(), Qt::LeftButton);
    testing::settle();
    // Grabbed with the button still down, while the rubber rectangle is on screen. RGB32 gives
    // both grabs one format for the comparison.
    const QImage after = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
    testing::savePicture(*demo.frame, "scheme_rubber_rectangle");
    // Esc takes the rectangle away: the same window without it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(demo.view, &escape);
    testing::settle();
    EXPECT_EQ(demo.view->interaction().state(), view::istate::idle);
    // The reference picture is taken second, after Esc, so the two grabs differ by the rectangle
    // at an unchanged scroll position and scale.
    const QImage before = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // NOT (grey XOR white) is grey 127; over a dark line the pixel changes too (black gives 128,
    // the dark red of a pipe a dark teal): the rectangle shows over both.
    int overWhite = 0, overDark = 0, wrong = 0;
    const int y = rect.top();
    // Walks the top edge, leaving out two pixels at either end to avoid the corners. Pixels that
    // are neither white nor darker than lightness 100, such as the soft rims of lines, count in no
    // tally.
    for (int x = rect.left() + 2; x < rect.right() - 2; ++x) {
        const QColor was = before.pixelColor(x, y), now = after.pixelColor(x, y);
        if (was == QColor(Qt::white))
            now == QColor(127, 127, 127) ? ++overWhite : ++wrong;
        else if (was.lightness() < 100)
            now != was&& now != QColor(Qt::white) ? ++overDark : ++wrong;
    }
    EXPECT_GT(overWhite, rect.width() / 2);
    EXPECT_GT(overDark, 0);
    EXPECT_EQ(wrong, 0);
    // Dragged again to the end, the rectangle becomes the selected fragment; copy follows it.
    EXPECT_FALSE(demo.view->commandAction(view::gesture::copyFragment)->isEnabled());
    demo.view->commandAction(view::gesture::selectFragment)->trigger();
    send(port, QEvent::MouseButtonPress, rect.topLeft(), Qt::LeftButton);
    send(port, QEvent::MouseMove, rect.bottomRight(), Qt::LeftButton);
    send(port, QEvent::MouseButtonRelease, rect.bottomRight(), Qt::NoButton);
    EXPECT_TRUE(demo.view->interaction().fragmentSelected());
    EXPECT_TRUE(demo.view->commandAction(view::gesture::copyFragment)->isEnabled());
}

TEST(ScrollGesturesOnScreen, DemoNetworkPrintsToPdfAtOneToTwoThousand) {
    DemoView demo;
    ASSERT_NO_FATAL_FAILURE(demo.open());
    CPeltaView& view = *demo.view;
    view.printMargins() = {1000, 1000, 1000, 1000};
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((demo.fixture.folder() / "demo.pdf").string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const view::WorldRect extents = view.transform().worldExtents();
    // The callback fills in the area and scale itself, so no dialog has to be answered.
    const std::optional<view::PrintJob> job =
        view.PreparePrintPages(printer, [&](view::WorldRect& rect, double& scale) {
            rect = extents;
            scale = 2000;
            return true;
        });
    ASSERT_TRUE(job);
    // Worked apart: at 1:2100 a world centimetre is 1/2.1 of a hundredth of a millimetre; the
    // usable A4 sheet (10 mm margins) is 190 × 277 mm portrait, 277 × 190 landscape.
    const double w = std::abs(extents.x2 - extents.x1), h = std::abs(extents.y2 - extents.y1);
    const bool landscape = w > h;
    const int usableW = landscape ? 27700 : 19000, usableH = landscape ? 19000 : 27700;
    // Lengths are in hundredths of a millimetre. For example, w = 60000 on a landscape sheet gives
    // trunc(28571.4) - 5 = 28566; divided by 27700 that truncates to 1, plus 1 makes 2 sheets
    // across.
    const int across = static_cast<int>((std::trunc(w / 2.1) - 5) / usableW) + 1;
    const int down = static_cast<int>((std::trunc(h / 2.1) - 5) / usableH) + 1;
    EXPECT_EQ(job->across, across);
    EXPECT_EQ(job->down, down);
    EXPECT_GT(job->pages(), 1);
    EXPECT_EQ(view.PrintJobOn(printer, *job), across * down);
    QFile pdf(printer.outputFileName());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // "/Type /Page" also matches inside "/Type /Pages", the page tree's nodes, so those are
    // subtracted: 7 matches with 1 tree node mean 6 pages.
    EXPECT_EQ(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), across * down);
    // Each page drawn once more at 50 dpi: none is blank.
    view::PrintTarget target;
    target.dpiX = target.dpiY = 50;
    target.paperWidth = landscape ? 2970 : 2100;
    target.paperHeight = landscape ? 2100 : 2970;
    // Paper sizes are in tenths of a millimetre, 254 to the inch: landscape gives 2970 * 50 / 254
    // = 584 by 2100 * 50 / 254 = 413 pixels.
    target.pageRect = {0, 0, target.paperWidth * 50 / 254, target.paperHeight * 50 / 254};
    for (int page = 0; page < job->pages(); ++page) {
        QImage image(target.pageRect.right, target.pageRect.bottom, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image's pixels are read.
            QPainter painter(&image);
            view.PrintPage(painter, target, *job, page);
        }
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        EXPECT_GT(inked, 20) << "page " << page + 1;
        if (page == 0)
            image.save(QString::fromStdString(std::string(PICTURE_DIR) + "/demo_print_page1.png"));
    }
}

TEST(ScrollGesturesOnScreen, PrintDialogsGrabbed) {
    DemoView demo;
    ASSERT_NO_FATAL_FAILURE(demo.open());
    view::PrintScaleDialog scale(demo.frame.get(), {0, 0, 1000, 1000}, {0, 0, 5000, 4000}, 2000);
    scale.show();
    testing::settle();
    testing::savePicture(scale, "dialog112_print");
    EXPECT_EQ(scale.windowTitle(), "Печать");
    view::PrintFragmentDialog fragment(demo.frame.get());
    fragment.show();
    testing::settle();
    testing::savePicture(fragment, "dialog248_print_fragment");
    EXPECT_EQ(fragment.windowTitle(), "Выберите параметры печати");
    EXPECT_EQ(fragment.scaleList()->currentText(), "1000");
}

} // namespace
} // namespace pelta::app
