/*
 * Draws the title over the grey workspace as three slightly offset copies of one text, black,
 * white and then the button colour, placed and sized by the font's own metrics.
 */
#include "app/gui/frame/mdiclientarea.h"

#include <QPainter>

namespace pelta::app {

MdiClientArea::MdiClientArea(QWidget* parent) : QMdiArea(parent) {
    setObjectName("MdiClientArea");
    setBackground(QColor(128, 128, 128));
}

void MdiClientArea::paintEvent(QPaintEvent* event) {
    QMdiArea::paintEvent(event);
    // A scroll area's paint event belongs to its viewport, so the painter has to open there.
    QPainter painter(viewport());
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSize(18);
    font.setBold(true);
    painter.setFont(font);
    const QString title = QStringLiteral("ОРТАН-07");
    const QFontMetrics metrics(font);
    const QRect client = viewport()->rect();
    const int shift = metrics.averageCharWidth() / 5;
    const QRect text(client.right() - metrics.averageCharWidth() / 2 - metrics.horizontalAdvance(title),
                     client.bottom() - metrics.height() / 5 - metrics.height(),
                     metrics.horizontalAdvance(title) + metrics.averageCharWidth() / 2, metrics.height());
    // Black and white offsets around the face give the engraved look.
    painter.setPen(Qt::black);
    // Only the left edge moves, so the centred text moves by half of the shift: a shift of 2 puts
    // black 1 pixel right and white 1 pixel left.
    painter.drawText(text.adjusted(shift, 0, 0, 0), Qt::AlignCenter, title);
    painter.setPen(Qt::white);
    painter.drawText(text.adjusted(-shift, 0, 0, 0), Qt::AlignCenter, title);
    painter.setPen(palette().color(QPalette::Button));
    painter.drawText(text, Qt::AlignCenter, title);
}

} // namespace pelta::app
