#pragma once
// The zoomable scroll view: the canvas under every graphic view of pelta. A
// QAbstractScrollArea whose viewport paints the scene of the derived view
// (Draw) through the drawing base, then the direct drawings and the XOR
// overlay; it owns the transform, zooming, scrolling, the frozen picture of
// modal boxes, and the view's commands as actions with their shortcuts.

#include <QAbstractScrollArea>
#include <QMap>
#include <QPixmap>
#include <optional>
#include <vector>

#include "view/core/bgi.h"
#include "view/core/recordingbackend.h"
#include "view/core/scrollgeometry.h"
#include "view/core/scrollsettings.h"

class QAction;

namespace pelta::profile {
class Profile;
}

namespace pelta::view {

// Command ids of the scroll view.
namespace scrollcommand {
inline constexpr int zoomIn = 15328;
inline constexpr int zoomOut = 15326;
inline constexpr int showAll = 15324;
inline constexpr int setScale = 15325;
inline constexpr int panTool = 12786;
inline constexpr int goToCoordinates = 15321;
inline constexpr int toggleScrollBars = 15332;
inline constexpr int toggleGrid = 15312;
inline constexpr int toggleFrame = 15391;
inline constexpr int transparency = 14105;
} // namespace scrollcommand

// Interaction states of the view that this canvas itself sets.
enum class ScrollState : int { Idle = 0, PanArmed = 6, Panning = 7 };

class CScroll : public QAbstractScrollArea, public CBgi {
    Q_OBJECT
public:
    explicit CScroll(QWidget* parent = nullptr);
    // Writes the settings back to the profile given by attachProfile.
    ~CScroll() override;

    // Reads the view's settings from `profile`, which also receives them when the view goes.
    void attachProfile(profile::Profile& profile);
    const ScrollSettings& settings() const { return settings_; }

    // The transform and scale (read only: change them through the operations below).
    const ScrollGeometry& transform() const { return transform_; }
    double scale() const { return transform_.scale(); }
    void setResolutionFactor(double factor);
    void setBackgroundColour(Colour colour);
    Colour backgroundColour() const { return background_; }

    // The closest and the farthest 1:N the view allows.
    virtual double GetMinScale() const { return 0.1; }
    virtual double GetMaxScale() const { return 1e8; }

    // Sets scale s with origin values x, y at the old scale; shows 1:N in the
    // status bar; refuses a non-positive 1:N with a message. True when set.
    bool SetScale(double s, double x, double y);
    void ZoomToRect(double x1, double y1, double x2, double y2);
    void ShowWorldRect(double x1, double y1, double x2, double y2);
    void ZoomToExtents();
    void ZoomToPoint(double x, double y);
    bool EnsurePointVisible(double x, double y);
    void ScrollToWorld(double x, double y);
    void SetWorldExtents(double minX, double minY, double maxX, double maxY);
    void UpdateScrollBars();
    // Moves the pixels by (dx, dy) and repaints only the uncovered strip.
    void ScrollBy(int dx, int dy);
    // The world point the next click uses instead of the pointer, if any.
    const std::optional<WorldPoint>& pendingPoint() const { return pendingPoint_; }
    // Moves the mouse pointer onto a pixel of the view.
    void SetCursorToClientPoint(int x, int y);
    // The pan hand, the cross or the arrow for the tool.
    void SetToolCursor(int toolId);
    ScrollState interactionState() const { return state_; }
    // Leaves the pan tool (or any tool of the view): idle state, arrow cursor.
    void cancelTool();
    // "1:N" of the scale, as the status bar shows it.
    QString scaleText() const;

    // Freezes the picture before a modal box: paints repaint from a copy of the
    // window until the matching End. Nested pairs count.
    void BeginPaintBuffer();
    void EndPaintBuffer();
    int paintBufferDepth() const { return paintBufferDepth_; }
    // Begin and End as a scope.
    class FrozenPicture {
    public:
        explicit FrozenPicture(CScroll& view) : view_(view) { view_.BeginPaintBuffer(); }
        ~FrozenPicture() { view_.EndPaintBuffer(); }
        FrozenPicture(const FrozenPicture&) = delete;
        FrozenPicture& operator=(const FrozenPicture&) = delete;

    private:
        CScroll& view_;
    };

    // After every change of the picture: the whole window is painted again.
    virtual void Redraw(bool erase = true);
    // Forgets the XOR overlay without drawing it again.
    void clearOverlay();
    const std::vector<RecordedPrimitive>& overlay() const { return overlay_; }

    // The action of a command of this view (null for another id).
    QAction* commandAction(int commandId) const { return actions_.value(commandId); }

signals:
    // The visible area moved or changed its scale.
    void viewChanged();
    // The mouse is over world point (x, y).
    void cursorMoved(double x, double y);
    // Text for a pane of the main frame's status bar (pane 2: the scale "1:N").
    void statusPaneText(int pane, const QString& text);

protected:
    // The scene, drawn on every paint; empty here.
    virtual void Draw(DrawingBackend& target);
    // A left click in the idle state (or at the point typed with "go to coordinates").
    virtual void OnToolPoint(WorldPoint point);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    std::unique_ptr<DrawingBackend> createClientTarget(PixelRect& clientRect) override;
    void releaseClientTarget(std::unique_ptr<DrawingBackend> target) override;
    void applyViewCursor(bool fromModule, int cursorId) override;

private:
    // The transform asks the view for its limits.
    class Transform : public ScrollGeometry {
    public:
        explicit Transform(const CScroll& view) : view_(view) {}
        double GetMinScale() const override { return view_.GetMinScale(); }
        double GetMaxScale() const override { return view_.GetMaxScale(); }

    private:
        const CScroll& view_;
    };

    void createActions();
    QAction* addCommand(int id, const QString& text, const QKeySequence& shortcut, bool checkable = false);
    void onScrollBarAction(Qt::Orientation orientation, int action);
    void afterScaleChange();
    void showScaleText();
    void askScale();
    void askCoordinates();
    void askTransparency();

    Transform transform_{*this};
    ScrollSettings settings_;
    profile::Profile* profile_ = nullptr;
    QMap<int, QAction*> actions_;
    bool scrollBarsShown_ = true;
    bool updatingBars_ = false;
    ScrollState state_ = ScrollState::Idle;
    QPoint panFrom_;
    std::optional<WorldPoint> pendingPoint_;
    Colour background_ = 0xFFFFFF;
    int paintBufferDepth_ = 0;
    QPixmap frozen_;
    std::vector<RecordedPrimitive> direct_;  // direct drawings since the last redraw
    std::vector<RecordedPrimitive> overlay_; // XOR figures now shown
};

} // namespace pelta::view
