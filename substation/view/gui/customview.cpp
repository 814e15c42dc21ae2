/*
 * Turns mouse, key and menu input into label drags and zoom steps, and paints the scheme with
 * fixed-function OpenGL. Mouse events are first converted to world coordinates in mouseWorld_,
 * then go to the handler of the current tool_. Zoom handlers change screen_ and history_, after
 * which UpdateProjection derives pan_ from the scroll values, rebuilds the scene and asks for a
 * repaint. A frame replays the static display list, draws the dynamic parts over it and paints the
 * drag outlines last with QPainter. timerState_ decides whether timer ticks repaint: 0 lets them
 * through and -1 mutes them.
 */
#include "substation/view/gui/customview.h"

#include "platform/text/codepage.h"
#include "substation/view/gui/glsink.h"

#include <QContextMenuEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPixmap>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelta::substation {

namespace {

constexpr int kEscape = 27;

// The view's own cursors: 75 a hand over a pickable element, 77 the move
// cross inside a marked zoom rectangle, 81 the zoom-in lens, 82 the zoom-out lens.
QCursor makeCursor(int resource) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Strokes the shape twice, 4 wide in white and then 2 wide in black, so a white rim of about
    // one pixel keeps the cursor visible on dark and light backgrounds.
    const auto outlined = [&p](auto draw) {
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        draw();
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        draw();
    };
    int hotX = 16, hotY = 16;
    switch (resource) {
    case 75:
        outlined([&p] {
            p.drawLine(9, 3, 9, 20);
            p.drawLine(9, 3, 21, 15);
            p.drawLine(21, 15, 9, 20);
            p.drawEllipse(QPoint(22, 24), 5, 5);
        });
        // The hot spot is the tip of the arrow, where its two long edges meet, so the pixel picked
        // is the one the tip touches.
        hotX = 9;
        hotY = 3;
        break;
    case 77:
        outlined([&p] {
            p.drawLine(16, 3, 16, 29);
            p.drawLine(3, 16, 29, 16);
            p.drawLine(16, 3, 12, 7);
            p.drawLine(16, 3, 20, 7);
            p.drawLine(16, 29, 12, 25);
            p.drawLine(16, 29, 20, 25);
            p.drawLine(3, 16, 7, 12);
            p.drawLine(3, 16, 7, 20);
            p.drawLine(29, 16, 25, 12);
            p.drawLine(29, 16, 25, 20);
        });
        break;
    default: {
        const bool plus = resource == 81;
        outlined([&p, plus] {
            p.drawEllipse(QPoint(12, 12), 8, 8);
            p.drawLine(18, 18, 28, 28);
            p.drawLine(8, 12, 16, 12);
            if (plus)
                p.drawLine(12, 8, 12, 16);
        });
        // The hot spot is the centre of the lens circle, not of the pixmap.
        hotX = hotY = 12;
        break;
    }
    }
    // Painting has to end before the pixmap is handed over to the cursor.
    p.end();
    return QCursor(pixmap, hotX, hotY);
}

// Maps a cursor resource to its index in cursors_. Any number other than 75, 77 and 81 lands in
// slot 3, so callers handle 0, the arrow, before they come here.
int cursorSlot(int resource) {
    switch (resource) {
    case 75:
        return 0;
    case 77:
        return 1;
    case 81:
        return 2;
    default:
        return 3;
    }
}

void setAmbient(float level) {
    const GLfloat ambient[4] = {level, level, level, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void glColour(Rgb c) {
    glColor3ub(c.r, c.g, c.b);
}

} // namespace

QFont fontFromBlock(const SchemeFontBlock& block) {
    const auto* bytes = reinterpret_cast<const char*>(block.lfFaceName.data());
    // The length is bounded by the array because a face name may fill it without a terminating
    // zero.
    const std::string face(bytes, strnlen(bytes, block.lfFaceName.size()));
    QFont font(QString::fromStdString(text::toUtf8(text::CodePage::Cp1251, face)));
    // The sign of lfHeight is dropped, so -16 and 16 both give 16 pixels; a height of 0 falls back
    // to 12.
    font.setPixelSize(block.lfHeight == 0 ? 12 : std::clamp(std::abs(block.lfHeight), 1, 1000));
    // A weight of 0 means no preference in a LOGFONT, so the QFont keeps its default weight.
    if (block.lfWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(block.lfWeight, 1, 1000)));
    font.setItalic(block.lfItalic != 0);
    font.setUnderline(block.lfUnderline != 0);
    font.setStrikeOut(block.lfStrikeOut != 0);
    return font;
}

void fontToBlock(const QFont& font, SchemeFontBlock& block) {
    int pixels = font.pixelSize();
    // pixelSize() is -1 for a font that was set in points, so the size is converted at 96 dots per
    // inch: 12 points become 16 pixels.
    if (pixels <= 0)
        pixels = static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    // A negative LOGFONT height asks for the character height rather than the cell height. The
    // lower limit of 1 keeps it from becoming 0, which would select the default.
    block.lfHeight = -std::max(1, pixels);
    block.lfWeight = font.weight();
    block.lfItalic = font.italic() ? 1 : 0;
    block.lfUnderline = font.underline() ? 1 : 0;
    block.lfStrikeOut = font.strikeOut() ? 1 : 0;
    const std::string face = text::fromUtf8(text::CodePage::Cp1251, font.family().toStdString());
    block.lfFaceName.fill(0);
    // At most size - 1 bytes are copied into the zeroed array, so the name stays zero-terminated
    // even when it is cut short.
    std::memcpy(block.lfFaceName.data(), face.data(), std::min(face.size(), block.lfFaceName.size() - 1));
}

CCustomView::CCustomView(QWidget* parent) : QOpenGLWidget(parent), doc_(this) {
    // The drawing uses display lists, the matrix stack and built-in lighting, which need a
    // compatibility context. The format must be set before the widget creates its context.
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    setFormat(format);
    // With tracking on, moves arrive with no button held, which the hover handling and the cursor
    // change over a marked rectangle depend on.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    for (int resource : {75, 77, 81, 82})
        cursors_[static_cast<std::size_t>(cursorSlot(resource))] = makeCursor(resource);
    timer_.setInterval(kFrameMilliseconds);
    // A tick repaints only in state 0. ZoomInClick mutes the ticks through timerState_ alone and
    // leaves the timer itself running.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (timerState_ == 0)
            update();
    });
    message_ = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
}

CCustomView::~CCustomView() {
    timer_.stop();
    // Display lists can be deleted only with their context current; if the context was never made
    // there is nothing to delete.
    if (glReady_ && makeContextCurrent()) {
        deleteOutlineFont(font_);
        if (sceneList_ != 0)
            glDeleteLists(sceneList_, 1);
        doneCurrent();
    }
}

// Leaves the context current on success, and the caller decides whether to call doneCurrent().
bool CCustomView::makeContextCurrent() {
    if (!glReady_ || !context() || !context()->isValid())
        return false;
    makeCurrent();
    return true;
}

void CCustomView::StartTimer() {
    timerState_ = 0;
    timer_.start();
}

void CCustomView::StopTimer() {
    timerState_ = -1;
    timer_.stop();
}

double CCustomView::ScreenToWorldX(double x) const {
    // The namespace must be spelled out here and in the similar calls below, because the member of
    // the same name hides the free function.
    return substation::ScreenToWorldX(screen_, pan_, clientRight(), x);
}
double CCustomView::ScreenToWorldY(double y) const {
    return substation::ScreenToWorldY(screen_, pan_, clientBottom(), y);
}
int CCustomView::WorldToScreenX(double wx) const {
    return substation::WorldToScreenX(screen_, pan_, clientRight(), wx);
}
int CCustomView::WorldToScreenY(double wy) const {
    return substation::WorldToScreenY(screen_, pan_, clientBottom(), wy);
}

// Must run after any change to screen_ or the scroll values: the pixel and world conversions read
// pan_, so it is renewed before the scene is rebuilt. The timer is running afterwards even if it
// was stopped before.
void CCustomView::UpdateProjection() {
    StopTimer();
    pan_ = panFromScroll(screen_, scrollX_, scrollY_);
    RebuildScene();
    StartTimer();
    update();
}

void CCustomView::FitToClient() {
    substation::FitToClient(screen_, clientRight(), clientBottom());
    UpdateProjection();
}

void CCustomView::applyScreenBlock() {
    // ensureWorld stands first so that it runs on every call; the old flag on the right keeps
    // defaultWorld_ true once it has been set.
    defaultWorld_ = ensureWorld(screen_) || defaultWorld_;
    FitToClient();
}

void CCustomView::initializeGL() {
    // Set before anything else, since makeContextCurrent refuses while it is false and a
    // RebuildScene override may rely on it.
    glReady_ = true;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    setAmbient(0.7f);
    // The font lists are made before the first RebuildScene so that a scene can use them. A height
    // of 0 becomes -12, matching the 12 pixels fontFromBlock falls back to.
    createOutlineFont(font_, fontFromBlock(fontBlock_), fontBlock_.lfHeight == 0 ? -12 : fontBlock_.lfHeight,
                      {0, 0, 0});
    defaultWorld_ = ensureWorld(screen_) || defaultWorld_;
    RebuildScene();
    StartTimer();
    substation::ResizeToClient(screen_, clientRight(), clientBottom());
    FitToClient();
}

// The arguments are ignored; the client size is read from the widget, so it is in the same logical
// pixels as the mouse positions.
void CCustomView::resizeGL(int, int) {
    defaultWorld_ = ensureWorld(screen_) || defaultWorld_;
    substation::ResizeToClient(screen_, clientRight(), clientBottom());
    FitToClient();
}

void CCustomView::renderFrame() {
    const qreal ratio = devicePixelRatioF();
    // The viewport is in device pixels while the widget size is logical: 400 by 300 at a ratio of
    // 1.5 gives 600 by 450.
    glViewport(0, 0, static_cast<GLsizei>(width() * ratio), static_cast<GLsizei>(height() * ratio));
    // The state is set again for every frame because the QPainter used for the overlays may change
    // it.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    const OrthoBox box = projectionBox(screen_, pan_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // glOrtho rejects a box with no width or height, so in that case the projection stays the
    // identity.
    if (box.right != box.left && box.top != box.bottom)
        glOrtho(box.left, box.right, box.bottom, box.top, -42, 42);
    // The eye is moved back by 5 within the projection matrix, so the depth range of -42 to 42
    // covers scheme z from -37 to 47.
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    setAmbient(0.7f);

    glClearColor(screen_.back.r / 255.0f, screen_.back.g / 255.0f, screen_.back.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glNormal3d(0, 0, 1);
    glColour(screen_.fore);
    // Static bodies are drawn under an ambient level of 0.7, starting from the fore colour; the
    // list is skipped until a scene has been compiled.
    if (sceneList_ != 0 && glIsList(sceneList_))
        glCallList(sceneList_);
    // Dynamic parts start from the animation colour with no global ambient light. The level is put
    // back to 0.7 after the loop.
    setAmbient(0);
    glColour(screen_.anim);
    GlSink sink;
    doc_.forEachElement([&sink](int, CTempl& element) { element.DrawDynamic(sink); });
    glFinish();
    setAmbient(0.7f);
}

void CCustomView::paintGL() {
    renderFrame();
    drawOverlays();
}

void CCustomView::drawOverlays() {
    // The flags matter as much as the width: a collapsed QRect whose corners coincide still has a
    // width of 1.
    const bool band = (marking_ || marked_) && zoomRect_.width() != 0;
    if (!band && !dragging_)
        return;
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    if (band) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // While the user drags up or to the left the rectangle is inverted, so a normalised copy
        // is drawn and the anchor corner in zoomRect_ stays untouched.
        painter.drawRect(zoomRect_.normalized());
    }
    if (dragging_) {
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(labelFrame_);
    }
}

void CCustomView::setCursorResource(int resource) {
    cursorResource_ = resource;
    if (resource == 0)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(cursors_[static_cast<std::size_t>(cursorSlot(resource))]);
}

void CCustomView::showMessage(const QString& text) {
    if (message_)
        message_(text);
}

void CCustomView::setWorldMouse(QPoint p) {
    mouseWorld_[0] = ScreenToWorldX(p.x());
    mouseWorld_[1] = ScreenToWorldY(p.y());
}

bool CCustomView::ReportPick(int) {
    return false;
}

void CCustomView::reportGroupEvent(int group, int code) {
    doc_.OnGroupEvent(group, code);
}

void CCustomView::SetInstrumentMode(int mode) {
    instrumentMode_ = static_cast<std::uint8_t>(mode);
    // Applies the mode to each element of these kinds that has an instrument. picked_ is filled in
    // before ReportPick so that an override can see which element is meant, and it stays on the
    // last one visited. Mode 0 reports nothing.
    for (int kind : {1, 11, 14}) {
        const int count = doc_.ElementCount(kind);
        for (int i = 0; i < count; ++i) {
            CTempl* element = doc_.GetElement(kind, i);
            if (!element || !element->HasInstrument())
                continue;
            element->SetShowValue(instrumentMode_);
            picked_ = {kind, i, 0, 0};
            if (mode != 0)
                ReportPick(16);
        }
    }
    RebuildScene();
    update();
}

void CCustomView::SetAnimate(int flag) {
    animate_ = static_cast<std::uint8_t>(flag);
    update();
}

void CCustomView::SetTool(Tool tool) {
    if (tool == tool_)
        return;
    // Cancelling resets tool_ and the cursor to the pick tool, so both are set afterwards.
    CancelTool();
    tool_ = tool;
    setCursorResource(tool == ZoomInTool ? 81 : tool == ZoomOutTool ? 82 : 0);
}

void CCustomView::CancelTool() {
    keyDown(kEscape);
}

void CCustomView::keyDown(int virtualKey) {
    if (virtualKey != kEscape)
        return;
    // Collapses the rectangle to its top left corner; together with the cleared flags this
    // discards a rectangle being drawn or waiting for its click.
    zoomRect_ = QRect(zoomRect_.topLeft(), zoomRect_.topLeft());
    measuredW_ = measuredH_ = 0;
    StartTimer();
    tool_ = PickTool;
    marking_ = marked_ = false;
    setCursorResource(0);
    update();
}

void CCustomView::ChooseFont() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, fontFromBlock(fontBlock_), this);
    if (!ok)
        return;
    fontToBlock(chosen, fontBlock_);
    // Without a context only the block changes, and initializeGL later builds the font from it.
    // With one, the old lists are freed before new ones are made, and the scene is rebuilt after
    // that.
    if (makeContextCurrent()) {
        deleteOutlineFont(font_);
        createOutlineFont(font_, chosen, fontBlock_.lfHeight, fontBlock_.color);
    }
    RebuildScene();
    update();
}

// Starts dragging the first visible box that contains mouseWorld_, searching by kind in the listed
// order and then by index. mouseWorld_ must already hold the press position. Returns false and
// restores the arrow when nothing is hit.
bool CCustomView::PickLabel(bool alsoDevices) {
    std::vector<int> kinds = {1, 11, 14};
    if (alsoDevices)
        kinds.insert(kinds.end(), {5, 6, 8, 12});
    for (int kind : kinds) {
        const int count = doc_.ElementCount(kind);
        for (int i = 0; i < count; ++i) {
            CTempl* element = doc_.GetElement(kind, i);
            if (!element || !element->HasMovableBox() || !element->GetShowValue() ||
                !element->HitTestBox(mouseWorld_))
                continue;
            setCursorResource(75);
            const BoxRect box = element->GetBox();
            labelFrame_ =
                QRect(QPoint(WorldToScreenX(box.left), WorldToScreenY(box.top)),
                      QPoint(WorldToScreenX(box.left + box.width), WorldToScreenY(box.top - box.height)));
            // The offset from the box corner to the mouse keeps the box from jumping to the
            // pointer. With left 100, top 200 and the mouse at (130, 190) it is 30 and 10; moving
            // to (150, 170) then puts the corner at (120, 180).
            grabX_ = mouseWorld_[0] - box.left;
            grabY_ = box.top - mouseWorld_[1];
            dragKind_ = kind;
            dragIndex_ = i;
            dragging_ = true;
            StopTimer();
            update();
            return true;
        }
    }
    setCursorResource(0);
    return false;
}

void CCustomView::TrackLabelDrag(QPoint p) {
    if (!dragging_)
        return;
    // Where the position is not allowed the frame stays at its last accepted place, and the drag
    // goes on.
    if (labelDragAllowed(p.x(), p.y(), clientRight(), clientBottom())) {
        const QPoint topLeft(WorldToScreenX(std::trunc(mouseWorld_[0] - grabX_)),
                             WorldToScreenY(std::trunc(grabY_ + mouseWorld_[1])));
        labelFrame_.moveTopLeft(topLeft);
    }
    update();
}

void CCustomView::DropLabel() {
    // Every release with the pick tool comes here, so one without a drag must do nothing.
    if (!dragging_)
        return;
    dragging_ = false;
    // The element is looked up again by kind and index instead of being held as a pointer during
    // the drag; if it is gone, the move is dropped.
    if (CTempl* element = doc_.GetElement(dragKind_, dragIndex_)) {
        // The new corner comes from the pixel frame, so it is where the outline was last shown,
        // truncated to whole scheme units.
        const int to[2] = {static_cast<int>(std::trunc(ScreenToWorldX(labelFrame_.left()))),
                           static_cast<int>(std::trunc(ScreenToWorldY(labelFrame_.top())))};
        element->MoveBox(to);
    }
    dragKind_ = dragIndex_ = -1;
    RebuildScene();
    StartTimer();
    update();
}

void CCustomView::normaliseZoomRect() {
    zoomRect_ = zoomRect_.normalized();
}

// Works in two stages: a click inside a marked rectangle zooms to it, and any other click starts a
// new rectangle at that point.
void CCustomView::ZoomInClick(QPoint p) {
    normaliseZoomRect();
    if (marked_ && zoomRect_.contains(p)) {
        marked_ = false;
        // A selection no larger than 1 unit both ways is refused without calling ZoomInTo, and
        // gets the same message as a zoom that ZoomInTo rejects.
        if ((measuredW_ > 1 || measuredH_ > 1) &&
            ZoomInTo(screen_, history_, measuredW_, measuredH_, clientRight(), clientBottom()))
            UpdateProjection();
        else
            showMessage(QStringLiteral(
                "Выбранное приближение больше максимального\nПоэтому оно не может быть достигнуто"));
        zoomRect_ = QRect(zoomRect_.topLeft(), zoomRect_.topLeft());
        // Needed on the refused path, where UpdateProjection has not restarted the timer.
        StartTimer();
        setCursorResource(81);
        update();
        return;
    }
    // The round trip through world units puts the anchor on a pixel that the conversions
    // themselves produce.
    const QPoint snapped(WorldToScreenX(ScreenToWorldX(p.x())), WorldToScreenY(ScreenToWorldY(p.y())));
    zoomRect_ = QRect(snapped, snapped);
    measuredW_ = measuredH_ = 0;
    marking_ = true;
    marked_ = false;
    // Mutes the animation repaints while the rectangle is drawn; TrackRubberBand asks for its own.
    // They resume after the confirming click or Esc.
    timerState_ = -1;
    update();
}

void CCustomView::TrackRubberBand(QPoint p) {
    if (marked_)
        setCursorResource(zoomRect_.normalized().contains(p) ? 77 : 81);
    if (!marking_)
        return;
    // Only the horizontal distance counts; the height follows from the world's proportions. With a
    // world of 800 by 600 in a client of 400 by 300, a drag of 200 units gives h = 150 and a
    // rectangle of 100 by 75 pixels. A zero world size gives zero instead of a division by it.
    const double w = std::abs(ScreenToWorldX(p.x()) - ScreenToWorldX(zoomRect_.left()));
    const double h = screen_.wrWidth != 0 ? w * screen_.wrHeight / screen_.wrWidth : 0;
    const int pw = screen_.wrWidth != 0 ? static_cast<int>(w * clientRight() / screen_.wrWidth) : 0;
    const int ph = screen_.wrHeight != 0 ? static_cast<int>(h * clientBottom() / screen_.wrHeight) : 0;
    // The pointer's side of the anchor decides the direction on each axis separately. Only the
    // bottom right corner is set, so the anchor stays put even when the rectangle is inverted.
    const int right = p.x() >= zoomRect_.left() ? zoomRect_.left() + pw : zoomRect_.left() - pw;
    const int bottom = p.y() >= zoomRect_.top() ? zoomRect_.top() + ph : zoomRect_.top() - ph;
    zoomRect_.setBottomRight(QPoint(right, bottom));
    measuredW_ = w;
    measuredH_ = h;
    update();
}

// Releasing the button only marks the rectangle; measuredW_ and measuredH_ are kept for the click
// that confirms it.
void CCustomView::EndRubberBand() {
    normaliseZoomRect();
    if (marking_) {
        marking_ = false;
        marked_ = true;
    }
}

void CCustomView::ZoomOutClick(QPoint p) {
    measuredW_ = measuredH_ = 0;
    zoomRect_ = QRect(zoomRect_.topLeft(), zoomRect_.topLeft());
    const int scale = ZoomOutStep(screen_, history_);
    // A negative scale means there is no further step out, so the view is left as it is and only
    // the message appears.
    if (scale < 0) {
        showMessage(
            QStringLiteral("Выбранное отдаление больше максимального\nПоэтому оно не может быть достигнуто"));
        return;
    }
    ZoomAt(screen_, scale, ScreenToWorldX(p.x()), ScreenToWorldY(p.y()), clientRight(), clientBottom());
    UpdateProjection();
}

// Converts the position first, because the label drag and the pick hooks read mouseWorld_.
// Hovering is suspended while a label is dragged.
void CCustomView::mouseMoveAt(QPoint p) {
    setWorldMouse(p);
    if (tool_ == PickTool) {
        TrackLabelDrag(p);
        if (!dragging_)
            pickMove();
    } else if (tool_ == ZoomInTool) {
        TrackRubberBand(p);
    }
}

void CCustomView::mousePressAt(QPoint p) {
    setWorldMouse(p);
    if (tool_ == PickTool)
        pickPress();
    else if (tool_ == ZoomInTool)
        ZoomInClick(p);
}

// Zooming out acts on release, not on press. Qt also sends a release after a double click, so
// double-clicking takes two steps.
void CCustomView::mouseReleaseAt(QPoint p) {
    setWorldMouse(p);
    if (tool_ == PickTool)
        DropLabel();
    else if (tool_ == ZoomInTool)
        EndRubberBand();
    else
        ZoomOutClick(p);
}

void CCustomView::mouseDoubleClickAt(QPoint p) {
    setWorldMouse(p);
    if (tool_ == PickTool)
        pickDoubleClick();
}

void CCustomView::mouseMoveEvent(QMouseEvent* event) {
    mouseMoveAt(event->position().toPoint());
}

void CCustomView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        mousePressAt(event->position().toPoint());
}

void CCustomView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        mouseReleaseAt(event->position().toPoint());
}

void CCustomView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        mouseDoubleClickAt(event->position().toPoint());
}

void CCustomView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        CancelTool();
    QOpenGLWidget::keyPressEvent(event);
}

void CCustomView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const std::array<std::pair<Tool, QString>, 3> tools = {{{PickTool, QStringLiteral("Выбор")},
                                                            {ZoomInTool, QStringLiteral("Приблизить")},
                                                            {ZoomOutTool, QStringLiteral("Отдалить")}}};
    for (const auto& [tool, caption] : tools) {
        QAction* action = menu.addAction(caption);
        action->setCheckable(true);
        action->setChecked(tool_ == tool);
        // The tool is copied into the lambda, so the handler does not depend on the loop variable.
        connect(action, &QAction::triggered, this, [this, t = tool] { SetTool(t); });
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Вписать в окно")), &QAction::triggered, this, [this] {
        // Fitting starts zooming afresh, so the recorded steps are dropped before the world is
        // adapted to the client and fitted, in the same order as in resizeGL.
        history_.clear();
        substation::ResizeToClient(screen_, clientRight(), clientBottom());
        FitToClient();
    });
    menu.exec(event->globalPos());
}

} // namespace pelta::substation
