#pragma once
// The navigator: the whole active scheme drawn to fit a miniature, the part
// the scheme window shows framed in red, a second frame following the mouse,
// and a click that scrolls the scheme window to the clicked place.

#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/shell/navigatorgeometry.h"

namespace pelta::app {

class SchemeViewBase;

// The miniature (static control 1294 of the navigator dialog).
class NavigatorView : public QFrame {
    Q_OBJECT
public:
    // `activeView` gives the active scheme view, or null when none is open.
    explicit NavigatorView(std::function<SchemeViewBase*()> activeView, QWidget* parent = nullptr);

    // The frames as last drawn; nothing when none is drawn.
    std::optional<MiniatureFrame> visibleFrame() const { return visibleFrame_; }
    std::optional<MiniatureFrame> cursorFrameShown() const { return cursorFrame_; }
    // Moves the cursor frame to miniature pixel (x, y).
    void trackCursor(const QPoint& at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<double> scaleFor(const ViewGeometry& geometry) const;

    std::function<SchemeViewBase*()> activeView_;
    std::optional<MiniatureFrame> visibleFrame_;
    std::optional<MiniatureFrame> cursorFrame_;
    std::optional<QPoint> cursor_;
};

// The dialog inside the navigator's docking bar (dialog 218).
class NavigatorBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorBar(std::function<SchemeViewBase*()> activeView, QWidget* parent = nullptr);
    NavigatorView* miniature() const { return miniature_; }

public slots:
    // Redraws the miniature and its visible-area frame.
    void refresh();
    // Moves the cursor frame to a point given in global screen coordinates.
    void trackCursor(const QPoint& globalPosition);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    NavigatorView* miniature_;
};

} // namespace pelta::app
