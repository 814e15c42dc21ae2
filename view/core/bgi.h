#pragma once
// The drawing base of every graphic view of pelta: the pixel-density scale of
// the target being drawn, the pen, brush and font its operations selected, a
// direct drawing outside a paint, and the view cursor. The primitives draw in
// device pixels on the backend passed in as their first argument.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "view/core/drawingbackend.h"

namespace pelta::view {

// Cursor ids of the view: the program's own pan hand, and two system cursors.
inline constexpr int kPanCursor = 16;
inline constexpr int kArrowCursor = 32512;
inline constexpr int kCrossCursor = 32515;

// The grey of interaction overlays, drawn as NOT (pen XOR screen).
inline constexpr Colour kOverlayGrey = 0x7F7F7F;

class CBgi {
public:
    // A direct drawing, ended when this guard goes (pen, brush and font
    // restored, then freed, then the target released). Null when a direct
    // drawing was already open: draw nothing then.
    class ClientDrawing {
    public:
        ClientDrawing() = default;
        ClientDrawing(CBgi* owner, DrawingBackend* target) : owner_(owner), target_(target) {}
        ClientDrawing(ClientDrawing&& other) noexcept;
        ClientDrawing& operator=(ClientDrawing&& other) noexcept;
        ~ClientDrawing() { end(); }
        explicit operator bool() const { return target_ != nullptr; }
        DrawingBackend& operator*() const { return *target_; }
        DrawingBackend* get() const { return target_; }
        // Ends the drawing now.
        void end();

    private:
        CBgi* owner_ = nullptr;
        DrawingBackend* target_ = nullptr;
    };

    CBgi() = default;
    virtual ~CBgi() = default;
    CBgi(const CBgi&) = delete;
    CBgi& operator=(const CBgi&) = delete;

    // Prepares drawing on a target given by a paint, print or copy: the
    // density scale from its resolution; the slots are cleared, nothing freed.
    void AttachDC(DrawingBackend& target);
    // Opens a direct drawing on the view; a null guard while one is open.
    ClientDrawing BeginClientDraw();
    // Restores the target's own pen, brush and font, frees the view's, and
    // releases the target. Nothing for a target that is not the open one.
    void EndClientDraw(DrawingBackend* target);
    bool drawingOpen() const { return clientTarget_ != nullptr; }

    void SetViewRect(int left, int top, int right, int bottom) { viewRect_ = {left, top, right, bottom}; }
    const PixelRect& viewRect() const { return viewRect_; }
    // Target pixels per screen pixel: 1.0 on the screen.
    double densityScale() const { return densityScale_; }
    // Logical dots per inch of the screen the density is measured against.
    void setScreenDpiX(double dpi) { screenDpiX_ = dpi > 0 ? dpi : 96.0; }

    // A solid pen of width × the density's integer part, its colour blended with the background.
    void SelectPen(DrawingBackend& target, Colour colour, int width);
    // A solid pen of width × density, truncated toward zero.
    void SelectPenScaled(DrawingBackend& target, Colour colour, double width);
    void SelectPenColor(DrawingBackend& target, Colour colour) { SelectPen(target, colour, 1); }
    void SelectPenWidth(DrawingBackend& target, Colour colour, int width) {
        SelectPen(target, colour, width);
    }
    void SelectBrush(DrawingBackend& target, Colour colour);
    void SelectFont(DrawingBackend& target, const FontSpec& font);

    void DrawRect(DrawingBackend& target, int x1, int y1, int x2, int y2);
    void FillRectPolygon(DrawingBackend& target, int x1, int y1, int x2, int y2);
    void DrawXorRect(DrawingBackend& target, int x1, int y1, int x2, int y2);
    void DrawXorLine(DrawingBackend& target, int x1, int y1, int x2, int y2);
    void DrawEllipse(DrawingBackend& target, int x, int y, int rx, int ry);
    void DrawCircle(DrawingBackend& target, int x, int y, int rx, int ry);
    void DrawPixel(DrawingBackend& target, int x, int y, Colour colour);
    void DrawLine(DrawingBackend& target, int x1, int y1, int x2, int y2);
    // The part of the segment inside the rectangle, ends truncated toward zero; nothing when outside.
    void DrawClippedLine(DrawingBackend& target, double x1, double y1, double x2, double y2, int left,
                         int top, int right, int bottom);
    void DrawPolygon(DrawingBackend& target, std::span<const Pixel> points);
    void DrawPolyline(DrawingBackend& target, std::span<const Pixel> points);
    void DrawTextAt(DrawingBackend& target, int x, int y, const std::string& utf8);

    // Sets the view cursor (fromModule: the program's own cursor `cursorId`,
    // else a system cursor); 0 when flag and id are those set already, 1 otherwise.
    int SetViewCursor(bool fromModule, int cursorId);
    int cursorId() const { return cursorId_; }
    bool cursorFromModule() const { return cursorFromModule_; }

    // The colour of the pen chosen last (before blending).
    Colour currentColour() const { return currentColour_; }
    const std::optional<PenSpec>& ownedPen() const { return pen_; }
    const std::optional<BrushSpec>& ownedBrush() const { return brush_; }
    const std::optional<FontSpec>& ownedFont() const { return font_; }

protected:
    // The target of a direct drawing on the view, and the client rectangle.
    virtual std::unique_ptr<DrawingBackend> createClientTarget(PixelRect& clientRect) = 0;
    // Receives the target of a direct drawing when it ends.
    virtual void releaseClientTarget(std::unique_ptr<DrawingBackend> target) = 0;
    // Shows the cursor `cursorId` (see SetViewCursor).
    virtual void applyViewCursor(bool fromModule, int cursorId) = 0;

private:
    PixelRect viewRect_;
    double densityScale_ = 1.0;
    double screenDpiX_ = 96.0;
    bool cursorFromModule_ = false;
    int cursorId_ = 0;
    Colour currentColour_ = 0;
    std::unique_ptr<DrawingBackend> clientTarget_;
    std::optional<PenSpec> pen_;
    std::optional<BrushSpec> brush_;
    std::optional<FontSpec> font_;
};

} // namespace pelta::view
