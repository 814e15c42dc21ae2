/*
 * Paints buttons, top tabs, line edits, tab frames and combo boxes in the classic raised and
 * sunken look, and leaves everything else to the Fusion style it wraps. Qt calls the draw methods
 * with an option describing the widget's state, and these choose colours and hand over to the
 * small edge and frame helpers. The enabled look of a button comes from a dynamic property, and
 * the tab pattern from the widget's palette. One style object is shared by all windows that
 * applyCoolLook has prepared.
 */
#include "dialogs/controls/coolstyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

namespace pelta::dialogs {

namespace {

// The classic raised edge: light and white inside the top and left, grey and
// dark grey along the bottom and right.
const QColor kEdgeLight(223, 223, 223);
const QColor kEdgeHighlight(255, 255, 255);
const QColor kEdgeShadow(128, 128, 128);
const QColor kEdgeDarkShadow(64, 64, 64);

// Bit values, so that sides can be joined with |, as the tabs do to leave the bottom open.
enum Sides { Left = 1, Top = 2, Right = 4, Bottom = 8, AllSides = 15 };

// Draws two rings, each one pixel wide, inside the rectangle: at a width of 10 from 0, the dark
// line is at 9 and the grey one at 8. Right and bottom come last and so take the corners they
// share with the light sides.
void drawRaisedEdge(QPainter& painter, const QRect& rect, int sides = AllSides) {
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    auto line = [&](const QColor& colour, int x1, int y1, int x2, int y2) {
        painter.setPen(colour);
        painter.drawLine(x1, y1, x2, y2);
    };
    if (sides & Left) {
        line(kEdgeLight, l, t, l, b);
        line(kEdgeHighlight, l + 1, t + 1, l + 1, b - 1);
    }
    if (sides & Top) {
        line(kEdgeLight, l, t, r, t);
        line(kEdgeHighlight, l + 1, t + 1, r - 1, t + 1);
    }
    if (sides & Right) {
        line(kEdgeDarkShadow, r, t, r, b);
        line(kEdgeShadow, r - 1, t + 1, r - 1, b - 1);
    }
    if (sides & Bottom) {
        line(kEdgeDarkShadow, l, b, r, b);
        line(kEdgeShadow, l + 1, b - 1, r - 1, b - 1);
    }
}

void drawSunkenFrame(QPainter& painter, const QRect& rect) {
    painter.setPen(kEdgeShadow);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn after the grey lines, so the bottom left and top right corners turn white.
    painter.setPen(kEdgeHighlight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

void drawBlackFrame(QPainter& painter, const QRect& rect) {
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // With a pen one pixel wide drawRect covers one pixel more than the rectangle's size, so a
    // width of 10 is cut to 9 to stay inside.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

// A disabled widget never lightens, even with the mouse over it.
bool hovered(const QStyleOption& option) {
    return (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Enabled);
}

void drawPushButton(const QStyleOptionButton& option, QPainter& painter, const QWidget* widget) {
    // A checked button is drawn like one held down.
    const bool pressed = option.state & (QStyle::State_Sunken | QStyle::State_On);
    const bool marked = option.state & QStyle::State_HasFocus;
    // A button without the property, such as a plain QPushButton, takes its look from its enabled
    // state alone.
    const QVariant look = widget ? widget->property("enabledLook") : QVariant();
    const bool enabledLook = (option.state & QStyle::State_Enabled) && (!look.isValid() || look.toBool());
    // Pressing wins over hovering, so a held button has the normal face and its caption moves down
    // and not up.
    const bool hover = hovered(option) && !pressed;
    const QRect rect = option.rect;
    painter.save();
    painter.fillRect(rect, hover ? coolcolours::kHoverFace : coolcolours::kFace);
    if (pressed)
        drawBlackFrame(painter, rect);
    else
        drawRaisedEdge(painter, rect);
    if (!enabledLook || marked)
        drawBlackFrame(painter, rect);

    painter.setFont(coolFont());
    QRect textRect = rect;
    if (pressed)
        textRect.translate(2, 2);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    const QString caption = option.text.left(1024);
    // The white copy must be drawn before the caption, which then covers all but one pixel of it:
    // above and left while hovering, below and right when pressed or without the enabled look.
    if (hover || pressed || !enabledLook) {
        painter.setPen(Qt::white);
        painter.drawText(textRect.translated(hover ? QPoint(-1, -1) : QPoint(1, 1)), flags, caption);
    }
    // A disabled button's caption is grey, so that it does not read as a command.
    const QColor text = !(option.state & QStyle::State_Enabled) ? kEdgeShadow
                        : hover                                 ? coolcolours::kHoverCaption
                                                                : QColor(Qt::black);
    painter.setPen(text);
    painter.drawText(textRect, flags, caption);
    painter.restore();
}

// The tabs: the selected one joins the page below it, the others stand two
// pixels lower; all on the strip's pattern.
void drawTabShape(const QStyleOptionTab& option, QPainter& painter, const QWidget* widget) {
    // SetBackgroundBitmap puts its pattern into this brush, so the tabs carry on the strip's
    // background.
    const QBrush pattern = widget ? widget->palette().brush(QPalette::Window) : QBrush(coolcolours::kFace);
    QRect rect = option.rect;
    painter.save();
    if (option.state & QStyle::State_Selected) {
        painter.fillRect(rect, pattern);
        // The rectangle reaches two pixels below the tab, so the side lines run on towards the
        // page, and with no bottom edge the join stays open.
        drawRaisedEdge(painter, rect.adjusted(0, 0, 0, 2), Left | Top | Right);
    } else {
        rect.adjust(0, 2, 0, 0);
        painter.fillRect(rect, pattern);
        drawRaisedEdge(painter, rect.adjusted(0, 0, 0, 2), Left | Top | Right);
        // This line closes the tab off from the page; the selected tab goes without it.
        painter.setPen(kEdgeHighlight);
        painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
    painter.restore();
}

} // namespace

QFont coolFont(int pixelHeight) {
    // A static initialiser, so the substitution is registered once, before the first font is made.
    // It matters only where the first family is not installed.
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    // A size in pixels and not points keeps the text in step with edges and offsets that are also
    // in pixels.
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}

// The proxy takes ownership of the Fusion style it is given.
CoolStyle::CoolStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void CoolStyle::polish(QWidget* widget) {
    // The base style goes first, so that the colours and font set below are the ones that stay.
    QProxyStyle::polish(widget);
    // Without this attribute Qt does not repaint a widget when the mouse enters or leaves, and the
    // lighter face would not appear in time.
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
        qobject_cast<QComboBox*>(widget))
        widget->setAttribute(Qt::WA_Hover);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Highlight, coolcolours::kSelection);
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        edit->setPalette(palette);
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget))
        tabs->setFont(coolFont(12));
}

void CoolStyle::unpolish(QWidget* widget) {
    QProxyStyle::unpolish(widget);
}

void CoolStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    if (element == CE_PushButton) {
        // The cast gives null for an option of another type, and the drawing then falls through to
        // Fusion.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawPushButton(*button, *painter, widget);
            return;
        }
    }
    if (element == CE_TabBarTabShape) {
        // The tab drawing assumes a page below the strip, so tabs on the other sides are left to
        // Fusion.
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
            tab && (tab->shape == QTabBar::RoundedNorth || tab->shape == QTabBar::TriangularNorth)) {
            drawTabShape(*tab, *painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void CoolStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == PE_PanelLineEdit) {
        // Read-only and active edits are light; the others take the face.
        const bool light =
            (option->state & State_ReadOnly) || hovered(*option) || (option->state & State_HasFocus);
        painter->fillRect(option->rect, light ? coolcolours::kHoverFace : coolcolours::kFace);
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // An edit that asks for no frame has a line width of 0 and gets only the fill.
        if (frame && frame->lineWidth > 0)
            drawSunkenFrame(*painter, option->rect.adjusted(0, 0, -1, -1));
        return;
    }
    if (element == PE_FrameTabWidget) {
        drawRaisedEdge(*painter, option->rect);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CoolStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    // Spin boxes, scroll bars and other complex controls keep Fusion's drawing.
    if (control != CC_ComboBox || !combo) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    const bool light = hovered(*option) || (option->state & State_HasFocus);
    painter->fillRect(option->rect, light ? coolcolours::kHoverFace : coolcolours::kFace);
    drawSunkenFrame(*painter, option->rect.adjusted(0, 0, -1, -1));
    // The base style decides where the arrow lies, so the painted button follows its layout.
    const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
    // Both conditions are needed: the combo must be held down, and the arrow must be the part in
    // use.
    const bool pressed = (combo->activeSubControls & SC_ComboBoxArrow) && (option->state & State_Sunken);
    painter->fillRect(arrow, coolcolours::kFace);
    if (pressed)
        drawBlackFrame(*painter, arrow);
    else
        drawRaisedEdge(*painter, arrow);
    const QPoint centre = arrow.center() + (pressed ? QPoint(1, 1) : QPoint(0, 0));
    // Points down, 8 pixels wide and 4 high: around a centre of (50, 10) the corners are (46, 8),
    // (54, 8) and (50, 12).
    const QPolygon triangle({centre + QPoint(-4, -2), centre + QPoint(4, -2), centre + QPoint(0, 2)});
    painter->setPen(Qt::NoPen);
    painter->setBrush((option->state & State_Enabled) ? QColor(Qt::black) : kEdgeShadow);
    painter->drawPolygon(triangle);
    painter->restore();
}

// Widgets do not own a style set on them, so the application object is made its parent. The first
// call must therefore come after QApplication exists.
CoolStyle* coolStyle() {
    static CoolStyle* style = [] {
        auto* made = new CoolStyle;
        made->setParent(qApp);
        return made;
    }();
    return style;
}

void applyCoolLook(QWidget& window) {
    CoolStyle* style = coolStyle();
    window.setFont(coolFont());
    window.setStyle(style);
    // A style set on a widget does not pass to its children, so each descendant gets it here.
    // Widgets added later need another call.
    for (QWidget* child : window.findChildren<QWidget*>())
        child->setStyle(style);
}

} // namespace pelta::dialogs
