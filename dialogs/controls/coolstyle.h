#pragma once
// The look of the library's windows: push buttons on a flat tan face that
// lightens under the mouse, with a black frame when pressed, focused or
// disabled; edits on the same face with a dark blue selection; combo boxes of
// those parts; tabs on the window's pattern; "MS Sans Serif" 13 pixels high.

#include <QColor>
#include <QFont>
#include <QProxyStyle>

namespace pelta::dialogs {

namespace coolcolours {
inline const QColor kFace(200, 184, 159);
inline const QColor kHoverFace(222, 206, 181);
inline const QColor kHoverCaption(240, 240, 208);
inline const QColor kSelection(0, 0, 110);
} // namespace coolcolours

class CoolStyle : public QProxyStyle {
    Q_OBJECT
public:
    CoolStyle();

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
};

// "MS Sans Serif" of the given pixel height (Liberation Sans stands in).
QFont coolFont(int pixelHeight = 13);

// The library's style, made once; applied to `window` and everything in it.
CoolStyle* coolStyle();
void applyCoolLook(QWidget& window);

} // namespace pelta::dialogs
