#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSlider>

#include "platform/prompt/prompter.h"
#include "scrolltestview.h"
#include "view/gui/transparencydialog.h"

namespace pelta::view {
namespace {

using testing::application;
using testing::settle;
using testing::SquaresView;

// What the screen shows of `widget`'s rectangle: the pixels the X server holds.
QImage onScreen(const QWidget& widget) {
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void savePicture(const QImage& image, const char* name) {
    QDir().mkpath(PICTURE_DIR);
    image.save(QStringLiteral("%1/%2.png").arg(PICTURE_DIR, name));
}

// Share of the pixels p of `first` inside both images with first(p) == second(p + shift).
double matchingShare(const QImage& first, const QImage& second, QPoint shift) {
    int compared = 0, equal = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QPoint moved(x + shift.x(), y + shift.y());
            if (!second.rect().contains(moved))
                continue;
            ++compared;
            equal += first.pixel(x, y) == second.pixel(moved) ? 1 : 0;
        }
    return compared == 0 ? 0.0 : static_cast<double>(equal) / compared;
}

// A message box that the scene changes under: the view is repainted while it
// is open, and the screen is read before it closes.
class SceneChangingBox : public prompt::Prompter {
public:
    explicit SceneChangingBox(SquaresView& view) : view_(view) {}
    QImage whileOpen;

    prompt::Answer messageBox(const std::string& text, const std::string& caption, prompt::Buttons,
                              prompt::Icon, prompt::Answer) override {
        QLabel box(QString::fromStdString(text), view_.window(), Qt::Tool);
        box.setWindowTitle(QString::fromStdString(caption));
        box.setFrameStyle(QFrame::Box);
        box.setMargin(16);
        box.move(view_.viewport()->mapToGlobal(QPoint(150, 120)));
        box.show();
        view_.squareColour = 0x0000FF; // red from now on
        view_.Redraw(true);
        view_.viewport()->repaint();
        settle();
        whileOpen = onScreen(*view_.viewport());
        return prompt::Answer::Yes;
    }
    std::optional<std::string> inputText(const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> inputPassword(const std::string&) override { return std::nullopt; }
    std::optional<int> chooseItem(const std::string&, const std::vector<std::string>&, int) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }

private:
    SquaresView& view_;
};

TEST(ScrollViewOnScreen, ZoomScrollAndFrozenPicture) {
    application();
    QMdiArea area;
    area.resize(720, 540);
    auto* view = new SquaresView;
    QMdiSubWindow* child = area.addSubWindow(view);
    child->setWindowTitle(QStringLiteral("Схема"));
    child->setGeometry(10, 10, 640, 480);
    area.show();
    settle();
    ASSERT_TRUE(view->SetScale(1, 0, 0));
    view->ScrollToWorld(-20, -20);
    view->commandAction(15328)->trigger(); // zoom in about the centre: scale 2/3
    settle();
    EXPECT_DOUBLE_EQ(view->scale(), 2.0 / 3.0);
    savePicture(area.grab().toImage(), "scroll_view_zoomed");

    const QImage before = onScreen(*view->viewport());
    const int width = view->viewport()->width();
    const int height = view->viewport()->height();
    view->paintedRects.clear();
    view->ScrollBy(40, 25);
    settle();
    const QImage after = onScreen(*view->viewport());

    // Only the uncovered strips (40 pixels on the left, 25 on top) were drawn again.
    const QRegion strip = QRegion(0, 0, 40, height) + QRegion(0, 0, width, 25);
    ASSERT_FALSE(view->paintedRects.empty());
    for (const QRect& painted : view->paintedRects)
        EXPECT_TRUE((QRegion(painted) - strip).isEmpty())
            << painted.x() << "," << painted.y() << " " << painted.width() << "×" << painted.height();
    savePicture(area.grab().toImage(), "scroll_view_scrolled");
    // The squares moved by the scrolled pixels...
    EXPECT_GT(matchingShare(before, after, QPoint(40, 25)), 0.98);
    EXPECT_LT(matchingShare(before, after, QPoint(0, 0)), 0.9);
    // ...and the screen is what a fresh drawing of the whole window gives, the strips included.
    const QImage fresh = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    savePicture(after, "scroll_view_after_scroll_screen");
    savePicture(fresh, "scroll_view_after_scroll_fresh");
    EXPECT_GT(matchingShare(fresh, after, QPoint(0, 0)), 0.99);
    EXPECT_GT(matchingShare(fresh.copy(0, 0, 40, height), after.copy(0, 0, 40, height), QPoint(0, 0)), 0.99);

    // A square's inside, before and after the scene turns red under a modal box.
    const Pixel inside = view->transform().WorldToClient(80, 80);
    const QPoint probe(inside.x, inside.y);
    EXPECT_EQ(QColor(after.pixel(probe)), QColor(64, 128, 192));
    auto box = std::make_unique<SceneChangingBox>(*view);
    SceneChangingBox* shown = box.get();
    {
        prompt::ScopedPrompter scoped(std::move(box));
        CScroll::FrozenPicture frozen(*view);
        EXPECT_EQ(prompt::prompter().messageBox("Удалить узел?", "Подтвердить удаление",
                                                prompt::Buttons::YesNo, prompt::Icon::Question,
                                                prompt::Answer::No),
                  prompt::Answer::Yes);
        savePicture(shown->whileOpen, "scroll_view_frozen");
        // While the box was open the view showed the frozen copy, not the red scene.
        EXPECT_EQ(QColor(shown->whileOpen.pixel(probe)), QColor(64, 128, 192));
        EXPECT_GT(matchingShare(after, shown->whileOpen, QPoint(0, 0)), 0.95);
    }
    EXPECT_EQ(view->paintBufferDepth(), 0);
    settle();
    const QImage closed = onScreen(*view->viewport());
    savePicture(closed, "scroll_view_after_box");
    EXPECT_EQ(QColor(closed.pixel(probe)), QColor(255, 0, 0));
}

TEST(PanCursorOnScreen, IsOurOwnHand) {
    application();
    SquaresView view;
    view.commandAction(12786)->trigger();
    const QPixmap hand = view.viewport()->cursor().pixmap();
    ASSERT_FALSE(hand.isNull());
    EXPECT_EQ(hand.size(), QSize(32, 32));
    savePicture(hand.scaled(128, 128).toImage(), "pan_cursor");
    view.cancelTool();
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST(TransparencyDialogOnScreen, ShowsThePercent) {
    application();
    TransparencyDialog dialog(nullptr, 50);
    dialog.show();
    settle();
    EXPECT_EQ(dialog.trackBar()->value(), 50);
    const QImage picture = dialog.grab().toImage();
    savePicture(picture, "transparency_dialog");
    EXPECT_GT(picture.width(), 200);
}

} // namespace
} // namespace pelta::view
