/*
 * Makes the shared brushes and grid colours and paints widgets with them. createSharedResources
 * has to run before the two ctlColor methods, because until then both brushes are default ones
 * without a pattern.
 */
#include "dialogs/framework/strovaapp.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

namespace pelta::dialogs {

namespace {

// A pattern brush from a 128 × 128 picture of the library; an empty brush
// when the picture cannot be read (the default background is drawn then).
QBrush patternBrush(const char* resource) {
    const QImage image(QString::fromLatin1(resource));
    if (image.isNull())
        return {};
    return QBrush(image);
}

const QBrush& applyBrush(QWidget& widget, const QBrush& brush) {
    QPalette palette = widget.palette();
    palette.setBrush(QPalette::Window, brush);
    widget.setPalette(palette);
    // A child widget does not fill its own background unless told to, so the brush in the palette
    // alone would not show.
    widget.setAutoFillBackground(true);
    for (QLabel* label : widget.findChildren<QLabel*>()) {
        label->setAutoFillBackground(false);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    return brush;
}

} // namespace

// The lowest byte is red: 0x9FB8C8 gives red 0xC8, green 0xB8 and blue 0x9F.
QColor gridColour(std::uint32_t stored, const QPalette& palette) {
    switch (stored) {
    case kSystemWindowText:
        return palette.color(QPalette::WindowText);
    case kSystemHighlightText:
        return palette.color(QPalette::HighlightedText);
    case kSystemButtonText:
        return palette.color(QPalette::ButtonText);
    default:
        return QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
    }
}

void CStrovaApp::createSharedResources() {
    if (resourcesCreated_)
        return;
    pageBrush_ = patternBrush(":/strova/bitmap101.png");
    transparentBrush_ = patternBrush(":/strova/bitmap85.png");
    gridColours_ = GridColourSet{
        0xCCFFFF, 0x9FB8C8, 0x6FB7FF, 13, kSystemWindowText, kSystemButtonText, kSystemHighlightText,
        0xC0C0C0, 0};
    // Set even when a picture could not be read, so the empty brush stays and loading is not tried
    // again.
    resourcesCreated_ = true;
    ++resourceCreations_;
}

const QBrush& CStrovaApp::pageCtlColor(QWidget& widget) const {
    return applyBrush(widget, pageBrush_);
}

const QBrush& CStrovaApp::transparentCtlColor(QWidget& widget) const {
    return applyBrush(widget, transparentBrush_);
}

CStrovaApp& strovaApp() {
    static CStrovaApp app;
    return app;
}

} // namespace pelta::dialogs
