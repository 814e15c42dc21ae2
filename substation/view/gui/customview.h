#pragma once
// The OpenGL view of one heat-substation scheme: it owns the scheme document
// and the screen and font blocks the scheme file carries, compiles the
// static bodies of every element into one display list, redraws every 70 ms
// so that the elements can animate, converts between client pixels and
// scheme units, and offers the pick tool (with label dragging), the zoom-in
// rectangle and the zoom-out click. The context is made when the widget is
// first shown; until then the document and the arithmetic work without it.

#include "substation/scheme/schemedocument.h"
#include "substation/view/gui/viewmath.h"

#include <QCursor>
#include <QOpenGLWidget>
#include <QRect>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

class QFont;

namespace pelta::substation {

// The font block's LOGFONT as a QFont and back. What QFont has no field for
// (width, escapement, orientation, precisions, quality, pitch) stays as the
// block held it.
QFont fontFromBlock(const SchemeFontBlock& block);
void fontToBlock(const QFont& font, SchemeFontBlock& block);

class CCustomView : public QOpenGLWidget, public SchemeDocumentView, public SchemeView {
    Q_OBJECT
public:
    enum Tool { PickTool = 0, ZoomInTool = 1, ZoomOutTool = 2 };
    static constexpr int kFrameMilliseconds = 70;

    explicit CCustomView(QWidget* parent = nullptr);
    ~CCustomView() override;

    CConsrtuctorDoc* GetDocument() { return &doc_; }
    const SchemeScreenBlock& screen() const { return screen_; }
    void setScreen(const SchemeScreenBlock& s) { screen_ = s; }

    // Compiles the scene list; the base view has no scene.
    virtual void RebuildScene() {}
    virtual bool ReportPick(int flags);

    void StartTimer();
    void StopTimer();
    bool timerRunning() const { return timerState_ == 0; }
    void UpdateProjection();
    void FitToClient();

    // Client pixels and scheme units for the widget's current size.
    double ScreenToWorldX(double x) const;
    double ScreenToWorldY(double y) const;
    int WorldToScreenX(double wx) const;
    int WorldToScreenY(double wy) const;

    void ChooseFont();
    void SetInstrumentMode(int mode);
    void SetAnimate(int flag);
    int animate() const { return animate_; }
    void SetTool(Tool tool);
    Tool tool() const { return tool_; }
    // Esc: back to the pick tool with the arrow cursor and the timer running.
    void CancelTool();

    // The message shown for a refused zoom; a message box by default.
    void setMessageHandler(std::function<void(const QString&)> handler) { message_ = std::move(handler); }

    // The mouse in client pixels, as the events give it (the tests drive these).
    void mouseMoveAt(QPoint p);
    void mousePressAt(QPoint p);
    void mouseReleaseAt(QPoint p);
    void mouseDoubleClickAt(QPoint p);

    // The picked element: kind code, index and the two further ints.
    const std::array<int, 4>& picked() const { return picked_; }
    const std::vector<int>& zoomHistory() const { return history_; }
    const QRect& zoomRect() const { return zoomRect_; }
    bool marking() const { return marking_; }
    bool marked() const { return marked_; }
    bool dragging() const { return dragging_; }
    const QRect& labelFrame() const { return labelFrame_; }
    // The cursor resource the view shows: 0 the arrow, else 75, 77, 81 or 82.
    int cursorResource() const { return cursorResource_; }
    // True once the default world replaced an empty screen block.
    bool usesDefaultWorld() const { return defaultWorld_; }
    bool glReady() const { return glReady_; }

    // SchemeDocumentView
    SchemeScreenBlock& screenBlock() override { return screen_; }
    SchemeFontBlock& fontBlock() override { return fontBlock_; }
    SchemeView* elementView() override { return this; }
    void stopAnimationTimer() override { StopTimer(); }
    void startAnimationTimer() override { StartTimer(); }
    void keyDown(int virtualKey) override;
    void applyScreenBlock() override;
    void rebuildScene() override { RebuildScene(); }
    void setLastSwitched(const std::array<int, 4>& element) override { picked_ = element; }
    void elementEvent(int code) override { ReportPick(code); }

    // SchemeView
    Rgb coldColour() const override { return screen_.cold; }
    Rgb hotColour() const override { return screen_.hot; }
    Rgb animColour() const override { return screen_.anim; }
    Rgb portMarkColour() const override { return screen_.anim; }
    bool animationOn() const override { return animate_ != 0; }
    const OutlineFont& font() const override { return font_; }
    std::optional<Rgb> boxTextColour() const override { return std::nullopt; }
    std::optional<Rgb> boxBackColour() const override { return std::nullopt; }
    void reportGroupEvent(int group, int code) override;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // The pick tool's mouse handling (the consumer view's).
    virtual void pickMove() {}
    virtual void pickPress() {}
    virtual void pickDoubleClick() {}

    // Makes the context current when there is one; false without.
    bool makeContextCurrent();
    ViewPan pan() const { return pan_; }
    int clientRight() const { return width(); }
    int clientBottom() const { return height(); }
    void setCursorResource(int resource);
    void showMessage(const QString& text);
    // The world point under the mouse.
    const double* mouseWorld() const { return mouseWorld_; }

    // Label drag of the pick tool.
    bool PickLabel(bool alsoDevices);
    void TrackLabelDrag(QPoint p);
    void DropLabel();

    void ZoomInClick(QPoint p);
    void TrackRubberBand(QPoint p);
    void EndRubberBand();
    void ZoomOutClick(QPoint p);

    SchemeScreenBlock screen_;
    SchemeFontBlock fontBlock_;
    OutlineFont font_;
    CConsrtuctorDoc doc_;
    std::uint8_t instrumentMode_ = 0;
    std::uint8_t animate_ = 1;
    int timerState_ = 0;
    std::array<int, 4> picked_{};
    int hoveredKind_ = 0;
    unsigned sceneList_ = 0;
    int scrollX_ = 0, scrollY_ = 0;
    ViewPan pan_;
    double mouseWorld_[2] = {0, 0};

private:
    void setWorldMouse(QPoint p);
    void drawOverlays();
    void renderFrame();
    void normaliseZoomRect();

    QTimer timer_;
    bool glReady_ = false;
    bool defaultWorld_ = false;
    int cursorResource_ = 0;
    std::array<QCursor, 4> cursors_;
    QRect zoomRect_;
    double measuredW_ = 0, measuredH_ = 0;
    bool marking_ = false, marked_ = false;
    std::vector<int> history_;
    Tool tool_ = PickTool;
    int dragKind_ = -1, dragIndex_ = -1;
    double grabX_ = 0, grabY_ = 0;
    QRect labelFrame_;
    bool dragging_ = false;
    std::function<void(const QString&)> message_;
};

} // namespace pelta::substation
