#pragma once
// The zoomable scroll view: the canvas under every graphic view of pelta. A
// QAbstractScrollArea whose viewport paints the scene of the derived view
// (Draw) through the drawing base, then the direct drawings and the XOR
// overlay; it owns the transform, zooming, scrolling, the frozen picture of
// modal boxes, and the view's commands as actions with their shortcuts.

#include <QAbstractScrollArea>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QRegion>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "view/core/bgi.h"
#include "view/core/interaction.h"
#include "view/core/printlayout.h"
#include "view/core/recordingbackend.h"
#include "view/core/scrollgeometry.h"
#include "view/core/scrollsettings.h"

class QAction;
class QPainter;
class QPrinter;

namespace pelta::profile {
class Profile;
}

namespace pelta::view {

// Command ids of the scroll view; those of its gestures are in interaction.h.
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
inline constexpr int printParameters = 15329;
inline constexpr int pageSetup = 15327;
inline constexpr int print = 57607;
inline constexpr int printPreview = 57609;
} // namespace scrollcommand

// Interaction states of the view (the gesture machine's, see interaction.h);
// those named here are the ones other code asks about.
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
    const std::optional<WorldPoint>& pendingPoint() const { return interaction_.pendingPoint(); }
    // Moves the mouse pointer onto a pixel of the view.
    void SetCursorToClientPoint(int x, int y);
    // The pan hand, the cross or the arrow for the tool.
    void SetToolCursor(int toolId);
    ScrollState interactionState() const { return static_cast<ScrollState>(interaction_.state()); }
    // The gestures: states, the tracked shape, the selected fragment.
    ScrollInteraction& interaction() { return interaction_; }
    const ScrollInteraction& interaction() const { return interaction_; }
    // A key command of the gestures (Esc, Delete, Enter, F2, F4, fragment, print fragment).
    bool runGestureCommand(int commandId);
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
    // After the view moved by whole pixels and nothing else changed (a pan): by
    // default the whole window is drawn again, as Redraw does.
    virtual void RedrawMoved() { Redraw(true); }
    // The pixels the paint under way covers (empty outside a paint).
    const QRegion& paintedRegion() const { return paintedRegion_; }
    // Forgets the XOR overlay without drawing it again.
    void clearOverlay();
    const std::vector<RecordedPrimitive>& overlay() const { return overlay_; }

    // The action of a command of this view (null for another id).
    QAction* commandAction(int commandId) const { return actions_.value(commandId); }

    // Printing (scrollprint.cpp): the page margins, those of the application's
    // printer settings (read from the profile at attach, written back when the view goes).
    PrintMargins& printMargins();
    // The area a print covers now: the selected fragment, else the window.
    WorldRect printArea() const;
    // Draws the picture of a page or a copy on `painter` (in logical units,
    // clipped to the page's view rectangle) with the page's origin and scale.
    // The scene by default; a view with its own renderer for paper overrides it.
    virtual void DrawPrinted(QPainter& painter, const PagePlacement& page);
    // Copies the selected fragment to the clipboard (SVG and PNG); false
    // when no fragment is selected.
    bool CopyFragmentToClipboard();
    // The print job of the area on `printer`: orientation, 1:N proposed and
    // offered to `chooseScale` (the area may change there too; false cancels),
    // the page grid. None when cancelled or when the margins leave no room.
    using ScaleChooser = std::function<bool(WorldRect& rect, double& scale)>;
    std::optional<PrintJob> PreparePrintPages(QPrinter& printer, const ScaleChooser& chooseScale);
    // One page of the job on a painter of `target`.
    void PrintPage(QPainter& painter, const PrintTarget& target, const PrintJob& job, int index);
    // The pages of the printer's range (all when none); the number printed.
    int PrintJobOn(QPrinter& printer, const PrintJob& job);
    // Whether the target being drawn shows colour (the screen does; a monochrome printer not).
    bool colourDevice() const { return colourDevice_; }
    bool printing() const { return printing_; }
    // The world extents the "whole scheme" button prints.
    virtual WorldRect printExtents() const { return transform_.worldExtents(); }

signals:
    // A fragment was selected or let go: the copy command follows it.
    void fragmentSelectionChanged(bool selected);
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
    // The left button released in the idle state.
    virtual void OnToolRect(WorldPoint) {}
    // The results of the other gestures; nothing here.
    virtual void MoveFragment(double /*dx*/, double /*dy*/) {}
    virtual void OnRotate(double /*centreX*/, double /*centreY*/, double /*angle*/) {}
    virtual void OnToolPolylineDone() {}
    virtual void OnToolPolygonDone() {}
    virtual void OnToolPolygonSelect() {}
    // The picture dragged during a pan or a fragment move: the window as shown.
    virtual QImage panPicture();
    // Who answers the gestures' questions; the process's prompter here.
    virtual prompt::Prompter& scrollPrompter();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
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
    class Gestures;
    void overlayFromGestures();
    void askPrint(bool preview);
    void askPrintParameters();
    void askPageSetup();

    Transform transform_{*this};
    ScrollSettings settings_;
    profile::Profile* profile_ = nullptr;
    QMap<int, QAction*> actions_;
    bool scrollBarsShown_ = true;
    bool updatingBars_ = false;
    std::unique_ptr<Gestures> gestures_;
    ScrollInteraction interaction_;
    QTimer delayedClick_;
    QImage panPicture_;
    QRegion paintedRegion_;
    std::vector<RecordedPrimitive> gestureOverlay_;
    double printScale_ = 0;              // 1:N of the last print or parameters, offered next
    std::optional<WorldRect> printRect_; // the area the print parameters chose
    bool colourDevice_ = true;
    bool printing_ = false;
    Colour background_ = 0xFFFFFF;
    int paintBufferDepth_ = 0;
    QPixmap frozen_;
    std::vector<RecordedPrimitive> direct_;  // direct drawings since the last redraw
    std::vector<RecordedPrimitive> overlay_; // XOR figures now shown
};

} // namespace pelta::view
