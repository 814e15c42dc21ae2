/*
 * Draws a piezometric profile with a QPainter and hands back the layout it drew with. paintProfile
 * runs a short-lived Painter, whose paint() measures fonts, works out the layout, then draws axes,
 * curves, the axes again and the marker. The methods share layout_: drawAxes replaces it once the
 * node names are measured, so curves and marker must come after it. piezoFont stands apart and
 * turns the stored font settings into a QFont.
 */
#include "view/piezo/gui/piezopainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "dbaccess/fontprofile.h"
#include "platform/text/numtext.h"

namespace pelta::piezo {

namespace {

// Red is in the high byte: 0xC08040 gives 192, 128, 64.
QColor rgb(unsigned value) {
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// fromStdString reads the bytes as UTF-8, so text in another encoding must be converted before it
// gets here.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Each value names the part of the text that lies on the reference point: Right means the text
// ends there, Bottom that it stands above it.
enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Baseline, Bottom };

// Text at a reference point, as a device context aligns it; `vertical` runs
// the text upward around the point.
void drawText(QPainter& painter, const QFont& font, QPointF at, const QString& text, HAlign h, VAlign v,
              bool vertical = false) {
    const QFontMetricsF metrics(font, painter.device());
    const double width = metrics.horizontalAdvance(text);
    double x = h == HAlign::Left ? 0.0 : h == HAlign::Centre ? -width / 2.0 : -width;
    // QPainter places text by its baseline, so Top moves it down by the ascent and Bottom up by
    // the descent.
    double y = v == VAlign::Top ? metrics.ascent() : v == VAlign::Baseline ? 0.0 : -metrics.descent();
    painter.save();
    painter.setFont(font);
    // The origin moves to the reference point before the turn, so the text rotates about that
    // point. After -90 degrees the text's x runs up the screen and its y to the right: Right then
    // hangs the text below the point, and Top puts it to the right.
    painter.translate(at);
    if (vertical)
        painter.rotate(-90.0);
    painter.drawText(QPointF(x, y), text);
    painter.restore();
}

// Holds references to the caller's painter, profile, switches and target, so it must not outlive
// the call that made it.
class Painter {
public:
    Painter(QPainter& painter, const PiezoProfile& profile, const PiezoSwitches& switches,
            const PaintTarget& target)
        : p_(painter), profile_(profile), sw_(switches), target_(target) {}

    PiezoLayout paint();

private:
    void workOutLayout();
    void drawAxes();
    void drawCurve(QColor colour, int curve);
    void drawBuilding(QPointF ground, int height);
    void drawMarker();

    // Both read layout_ at the moment of the call; a position kept from before a new layout no
    // longer fits the drawing.
    double x(std::size_t i) const { return pointX(layout_, profile_, i, target_.scrollX); }
    double y(double v) const { return valueY(layout_, profile_, v, target_.scrollY); }
    QPen pen(QColor colour, double width, Qt::PenStyle style = Qt::SolidLine) const {
        QPen result(colour, width, style);
        result.setCapStyle(width > 1.0 ? Qt::RoundCap : Qt::SquareCap);
        result.setJoinStyle(Qt::RoundJoin);
        return result;
    }

    QPainter& p_;
    const PiezoProfile& profile_;
    const PiezoSwitches& sw_;
    const PaintTarget& target_;
    PiezoLayout layout_;
    QFont horizontal_;
    // Height of the painter's own font, not of horizontal_; it goes into every layout.
    double zeroHeight_ = 0.0;
    double nameHeight_ = -1.0; // not measured yet
    double zeroWidth_ = 0.0;   // no label is narrower than "0"
    double clipLeft_ = 0.0;    // the target's visible x range
    double clipRight_ = 0.0;
};

// A first layout without the height of the node names. drawAxes needs its scale before it can work
// out the full one.
void Painter::workOutLayout() {
    LayoutInput input;
    input.zoom = std::clamp(sw_.zoom, kMinZoom, kMaxZoom);
    input.clientWidth = target_.client.width();
    input.clientHeight = target_.client.height();
    input.s = target_.s;
    input.infoRows = sw_.infoRowCount();
    input.zeroHeight = zeroHeight_;
    layout_ = computeLayout(input);
}

// Besides drawing, this replaces layout_ with one that leaves room for the names, so it has to run
// before anything that is placed with x() or y().
void Painter::drawAxes() {
    const double s = layout_.s;
    const QFontMetricsF metrics(horizontal_, p_.device());
    // The node names hang under the plot: the bottom edge rises above the
    // longest (the vertical font's text height is the name's width).
    if (nameHeight_ < 0.0) {
        // Names repeat little, but are measured once per paint.
        nameHeight_ = 0.0;
        for (const ProfilePoint& point : profile_.points)
            nameHeight_ = std::max(nameHeight_, metrics.horizontalAdvance(qs(point.key.uzel)));
    }
    const double nameHeight = nameHeight_;
    LayoutInput input;
    input.zoom = std::clamp(sw_.zoom, kMinZoom, kMaxZoom);
    input.clientWidth = target_.client.width();
    input.clientHeight = target_.client.height();
    input.s = s;
    input.infoRows = sw_.infoRowCount();
    input.zeroHeight = zeroHeight_;
    input.nameHeight = nameHeight;
    layout_ = computeLayout(input);
    const double left = layout_.left, top = layout_.top, right = layout_.right, bottom = layout_.bottom;

    p_.setBrush(Qt::NoBrush);
    p_.setPen(pen(Qt::black, 1.0));
    p_.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));

    if (sw_.staticHead && !profile_.points.empty()) {
        p_.setPen(pen(rgb(colour::supply), 2.0));
        // The static level lies 5 above the highest top: a top of 120 gives a line at 125.
        const double level = y(profile_.highestTop + 5.0);
        p_.drawLine(QPointF(left, level), QPointF(right, level));
    }
    QPen dotted = pen(Qt::black, 1.0, Qt::DotLine);
    p_.setPen(dotted);
    // Lines on one pixel column are one line; lines off the target none.
    QVector<QLineF> grid;
    // A start value that no real column has, so the first line is never taken for a repeat.
    long lastColumn = std::numeric_limits<long>::min();
    // The last point gets no line of its own. Writing i + 1 < size() also keeps an empty profile
    // from wrapping the unsigned count.
    for (std::size_t i = 0; i + 1 < profile_.points.size(); ++i) {
        const double at = x(i);
        const long column = std::lround(at);
        if (column == lastColumn || at < clipLeft_ || at > clipRight_)
            continue;
        lastColumn = column;
        grid << QLineF(at, top, at, bottom);
    }
    p_.drawLines(grid);

    // Levels every 10 m, every second one labelled.
    if (profile_.rangeMax > profile_.rangeMin) {
        int count = 0;
        // A range of 100 to 150 gives lines at 100, 110, 120, 130 and 140, with labels at 100, 120
        // and 140; the upper end itself gets none.
        for (double level = profile_.rangeMin; level < profile_.rangeMax; level += 10.0, ++count) {
            // The label of the level before left a solid black pen, so the dotted one is set again
            // each time.
            p_.setPen(dotted);
            p_.drawLine(QPointF(left, y(level)), QPointF(right, y(level)));
            if (count % 2 == 0) {
                p_.setPen(Qt::black);
                drawText(p_, horizontal_, QPointF(left - 5.0, y(level)), qs(text::formatC("%.0f", level)),
                         HAlign::Right, VAlign::Baseline);
            }
        }
    }

    // Data rows under the sections wide enough for them.
    p_.setPen(Qt::black);
    // Stands for a wide data row. Sections no wider than this text get no rows at all, which keeps
    // neighbouring rows from running into each other.
    const QString sample = QStringLiteral("D=8888,8888 т/ч");
    const double sampleWidth = metrics.horizontalAdvance(sample);
    const double sampleHeight = metrics.height();
    for (std::size_t i = 0; i < profile_.sectionCount(); ++i) {
        const double width = sectionWidth(layout_, profile_, i);
        if (!(width > sampleWidth))
            continue;
        const double middle = x(i) + width / 2.0;
        double rowY = bottom + sampleHeight / 2.0;
        for (const std::string& row : sectionDataRows(profile_, i, sw_)) {
            drawText(p_, horizontal_, QPointF(middle, rowY), qs(row), HAlign::Centre, VAlign::Top);
            rowY += sampleHeight;
        }
    }

    // Node names, running upward from below the plot.
    const std::size_t n = profile_.points.size();
    // The first and last names are drawn whatever the room. An inner name needs the section before
    // it to be wider than a text line, and is left out when empty or starting with '#'. Since i is
    // not 0 inside the test, i - 1 cannot wrap.
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0 && i + 1 != n) {
            if (!(metrics.height() < sectionWidth(layout_, profile_, i - 1)))
                continue;
            const std::string& uzel = profile_.points[i].key.uzel;
            if (uzel.empty() || uzel.front() == '#')
                continue;
            if (x(i) + metrics.height() < clipLeft_ || x(i) > clipRight_)
                continue;
        }
        const QString name = qs(profile_.points[i].key.uzel);
        // Turned upward and right-aligned, a name ends 5 pixels under the plot and hangs down from
        // there, whatever its length.
        drawText(p_, horizontal_, QPointF(x(i), bottom + 5.0), name, HAlign::Right, VAlign::Top, true);
    }

    drawText(p_, horizontal_, QPointF(left + 40.0 * s, top - 20.0 * s), qs(graphTitle(profile_)),
             HAlign::Left, VAlign::Top);
    drawText(p_, horizontal_, QPointF(left - 50.0 * s, (top + bottom) / 2.0),
             QStringLiteral("Шкала полных напоров м.вод.ст"), HAlign::Centre, VAlign::Top, true);
}

void Painter::drawBuilding(QPointF ground, int height) {
    const double s = layout_.s;
    const double span = profile_.rangeMax - profile_.rangeMin;
    // Pixels per metre of height: a plot 400 high over a span of 100 gives 4, so a building of 20
    // is drawn 80 high. An empty span gives 0 instead of a division by zero, and the building goes
    // flat.
    const double k = span > 0.0 ? layout_.plotHeight() / span : 0.0;
    const QColor c = rgb(colour::building);
    p_.setPen(pen(c, 2.0));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(QRectF(QPointF(ground.x() - 4.0 * s, ground.y() - height * k),
                       QPointF(ground.x() + 4.0 * s, ground.y())));
    p_.setBrush(c);
    // Floors are pairs of heights above the ground, filled over the outline; y grows downward, so
    // the upper height gives the top edge.
    for (const auto& [from, to] : buildingFloors(height))
        p_.drawRect(QRectF(QPointF(ground.x() - 4.0 * s, ground.y() - to * k),
                           QPointF(ground.x() + 4.0 * s, ground.y() - from * k)));
    p_.setBrush(Qt::NoBrush);
    drawText(p_, horizontal_, QPointF(ground.x(), ground.y() - height * k), QString::number(height),
             HAlign::Left, VAlign::Bottom);
}

// Relies on the numeric order of the curve constants: from MeasuredSupply upward a zero means no
// value and each point has one height, while lower curves have an arriving and a leaving height at
// each point.
void Painter::drawCurve(QColor colour, int curve) {
    const std::size_t n = profile_.points.size();
    const double s = layout_.s;
    if (curve == Pipeline && n > 0) {
        QPolygonF area;
        area.reserve(static_cast<int>(n + 2));
        for (std::size_t i = 0; i < n; ++i)
            area << QPointF(x(i), y(profile_.points[i].pipeMark));
        // The corners go right, then left, to close the area below the pipe without crossing its
        // sides.
        area << QPointF(layout_.right - target_.scrollX, layout_.bottom - target_.scrollY)
             << QPointF(layout_.left - target_.scrollX, layout_.bottom - target_.scrollY);
        p_.setPen(pen(colour, 1.0));
        p_.setBrush(QBrush(rgb(colour::ground), Qt::BDiagPattern));
        p_.drawPolygon(area, Qt::OddEvenFill);
        p_.setBrush(Qt::NoBrush);
    }
    // The lines go out as polylines, one per run of one colour.
    QPolygonF run;
    QColor runColour = colour;
    // A vertex on the pixel of the one before adds nothing to the picture:
    // the run keeps the first, and always its true end.
    QPointF runEnd;
    // Thinning may have dropped the last vertex, so it is put back before drawing. Points at x
    // 10.0, 10.3 and 10.4 on one level keep 10.0, and 10.4 is added here. A run of one point draws
    // nothing.
    auto flush = [&] {
        if (!run.isEmpty() && run.back() != runEnd)
            run << runEnd;
        if (run.size() > 1) {
            p_.setPen(pen(runColour, 3.0));
            p_.drawPolyline(run);
        }
        run.clear();
    };
    auto lineTo = [&](QPointF from, QPointF to, QColor c) {
        // A run goes on only in the same colour and from the exact point where it ended. Otherwise
        // the old run must be flushed before runColour changes, or it would be drawn in the new
        // colour.
        if (c != runColour || run.isEmpty() || runEnd != from) {
            flush();
            runColour = c;
            run << from;
        }
        if (to.toPoint() != run.back().toPoint())
            run << to;
        runEnd = to;
    };
    if (curve >= MeasuredSupply) {
        std::optional<QPointF> previous;
        for (std::size_t i = 0; i < n; ++i) {
            // A zero point is passed over and `previous` stays, so the line spans the gap: 50, 0,
            // 46 gives one line from 50 to 46.
            const double v = profileValue(profile_, i, curve, true);
            if (v == 0.0)
                continue;
            const QPointF here(x(i), y(v));
            if (previous)
                lineTo(*previous, here, colour);
            previous = here;
        }
        flush();
    } else {
        std::optional<QPointF> previous;
        std::vector<std::pair<QPointF, int>> buildings;
        for (std::size_t i = 0; i < n; ++i) {
            QColor stepColour = colour;
            // The step to point i runs along section i - 1, so that section's flow decides the
            // colour.
            if (i >= 1 && curve == SupplyHead && profile_.supply[i - 1].flow == 0.0)
                stepColour = rgb(colour::noFlow);
            if (i >= 1 && curve == ReturnHead && profile_.returns[i - 1].flow == 0.0)
                stepColour = rgb(colour::noFlow);
            const double leaving = profileValue(profile_, i, curve, false);
            // As `previous` is not touched, the next point with a head is joined to the last one
            // before the gap.
            if (leaving == kMissingHead)
                continue;
            const QPointF in(x(i), y(profileValue(profile_, i, curve, true)));
            const QPointF out(x(i), y(leaving));
            if (previous)
                lineTo(*previous, in, stepColour);
            // Where the arriving and leaving values differ, as with 60 and 45, both share x(i) and
            // the line makes an upright step, in the colour of the section before.
            if (in != out)
                lineTo(in, out, stepColour);
            const double height = profile_.points[i].buildingHeight;
            // Buildings wait until the ground line has been flushed, so that they lie on top of
            // it. The height loses its fraction: 12.7 becomes 12.
            if (curve == Ground && height != 0.0 && sw_.buildings)
                buildings.emplace_back(in, static_cast<int>(height));
            previous = out;
        }
        flush();
        for (const auto& [ground, height] : buildings)
            drawBuilding(ground, height);
    }
    // Marks and labels. A mark on the pixel of the one before draws nothing
    // new; a label is culled by the width of its section before it is made.
    const QFontMetricsF metrics(horizontal_, p_.device());
    p_.setPen(pen(colour, 1.0));
    p_.setBrush(Qt::NoBrush);
    QPoint lastMark(std::numeric_limits<int>::min(), 0);
    for (std::size_t i = 0; i < n; ++i) {
        const double arriving = profileValue(profile_, i, curve, true);
        if ((curve == MeasuredSupply || curve == MeasuredReturn) && arriving == 0.0)
            continue;
        if (arriving == kMissingHead + profile_.points[i].pipeMark && curve <= ReturnHead)
            continue; // a missing head has no mark
        const QPointF at(x(i), y(arriving));
        // Tests the mark's reach on both sides; a point outside loses its label as well.
        if (at.x() + 3.0 + 3.0 * s < clipLeft_ || at.x() - 3.0 * s > clipRight_)
            continue;
        const QPoint pixel = at.toPoint();
        // Only the mark is dropped on a repeated pixel; the label still gets its own tests below.
        if (pixel != lastMark) {
            p_.drawEllipse(QPointF(at.x() + 3.0, at.y()), 3.0 * s, 3.0 * s);
            lastMark = pixel;
        }
        const bool headLabel = sw_.heads && curve != Pipeline && curve != Ground;
        const bool markLabel = sw_.marks && curve == Pipeline;
        if (!headLabel && !markLabel)
            continue;
        // The end points are labelled without a room test. An inner label must be narrower than
        // the section before it, and the width of "0" rules out hopeless ones before any text is
        // formatted.
        const bool inner = i != 0 && i + 1 != n;
        const double room = inner ? sectionWidth(layout_, profile_, i - 1) : 0.0;
        if (inner && !(zeroWidth_ < room))
            continue;
        // A head is shown above the pipe, not as a full level: an arriving level of 152 over a
        // pipe mark of 120 gives "32".
        const QString label = qs(text::formatC("%.0f", headLabel ? arriving - profile_.points[i].pipeMark
                                                                 : profile_.points[i].pipeMark));
        if (inner && !(metrics.horizontalAdvance(label) < room))
            continue;
        drawText(p_, horizontal_, QPointF(at.x() + 3.0, at.y()), label, HAlign::Left, VAlign::Bottom);
    }
}

void Painter::drawMarker() {
    if (profile_.sectionCount() == 0)
        return;
    // Out-of-range choices go to the nearest section: of 4 sections, -1 selects 0 and 9 selects 3.
    // The negative is removed before the value becomes unsigned, and the early return keeps the
    // count minus one from wrapping.
    const std::size_t i = std::min<std::size_t>(std::max(sw_.currentSection, 0), profile_.sectionCount() - 1);
    const double s = layout_.s;
    const double from = x(i);
    const double bottom = layout_.bottom - target_.scrollY;
    p_.setPen(pen(rgb(colour::marker), 3.0));
    p_.drawLine(QPointF(from, bottom), QPointF(from + sectionWidth(layout_, profile_, i), bottom));
    // A section shorter than 1 may have next to no line to see, so a circle marks its start.
    if (profile_.supply[i].length < 1.0)
        p_.drawEllipse(QPointF(from, bottom), 2.0 * s, 2.0 * s);
}

PiezoLayout Painter::paint() {
    horizontal_ = target_.font;
    // A QFont has its size in points or in pixels and reports -1 for the other, so the one in use
    // is scaled.
    if (horizontal_.pointSizeF() > 0)
        horizontal_.setPointSizeF(horizontal_.pointSizeF() * target_.s);
    else if (horizontal_.pixelSize() > 0)
        horizontal_.setPixelSize(static_cast<int>(horizontal_.pixelSize() * target_.s));
    // Both measures must be ready before the first layout and the first curve, which read them.
    zeroHeight_ = QFontMetricsF(p_.font(), p_.device()).height();
    zeroWidth_ = QFontMetricsF(horizontal_, p_.device()).horizontalAdvance(QLatin1Char('0'));
    // What the target shows of the drawing, with room for a mark.
    const QRectF window = p_.window();
    clipLeft_ = window.left() - 10.0 * target_.s;
    clipRight_ = window.right() + 10.0 * target_.s;
    // The matching restore gives the caller back the pen, brush, font and render hints.
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, false);
    workOutLayout();
    drawAxes();
    // The hatched ground under the pipe goes first, so the head lines are painted over it.
    drawCurve(Qt::black, Pipeline);
    drawCurve(rgb(colour::ground), Ground);
    if (sw_.supply)
        drawCurve(rgb(colour::supply), SupplyHead);
    if (sw_.returns)
        drawCurve(rgb(colour::returns), ReturnHead);
    if (sw_.measured) {
        drawCurve(rgb(colour::measuredSupply), MeasuredSupply);
        drawCurve(rgb(colour::measuredReturn), MeasuredReturn);
    }
    // Saved curves obey the same supply and return switches as the current ones, and take the
    // colours of the measured curves.
    if (sw_.doubleGraph) {
        if (sw_.supply)
            drawCurve(rgb(colour::measuredSupply), SavedSupply);
        if (sw_.returns)
            drawCurve(rgb(colour::measuredReturn), SavedReturn);
    }
    workOutLayout();
    // The second pass brings the frame, grid and texts back over the curves and the hatching. The
    // name height is already known, so the names are not measured again.
    drawAxes();
    drawMarker();
    p_.restore();
    return layout_;
}

} // namespace

QFont piezoFont() {
    dbaccess::ColourRef colour = 0;
    const dbaccess::FontDescription font = dbaccess::arialOverriddenBy("Font Pjezo", colour);
    QFont result(QString::fromStdString(font.faceName.empty() ? std::string("Arial") : font.faceName));
    // The sign of the height is dropped and the number taken as points: -14 and 14 both give 14,
    // and 0 gives 10.
    result.setPointSizeF(font.height > 0 ? font.height : (font.height < 0 ? -font.height : 10));
    // A weight of 0 leaves the QFont default; 1 to 699 is normal, 700 and up bold.
    if (font.weight > 0)
        result.setWeight(font.weight >= 700 ? QFont::Bold : QFont::Normal);
    result.setItalic(font.italic != 0);
    result.setUnderline(font.underline != 0);
    return result;
}

PiezoLayout paintProfile(QPainter& painter, const PiezoProfile& profile, const PiezoSwitches& switches,
                         const PaintTarget& target) {
    // A new Painter for each call, since the name height it keeps is never reset and would be
    // wrong for another profile or font.
    return Painter(painter, profile, switches, target).paint();
}

} // namespace pelta::piezo
