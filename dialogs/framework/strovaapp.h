#pragma once
// The library's application object: the drawing resources every element
// window and page shares (two pattern brushes and the grid colour set), made
// once before the first window and kept for the rest of the process.

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <array>
#include <cstdint>

class QWidget;

namespace pelta::dialogs {

// The grid's colours as the grid stores them: 0x00BBGGRR, or with the top
// bit set a system colour index of the OLE convention.
struct GridColourSet {
    std::uint32_t backColor = 0;
    std::uint32_t backColorBkg = 0;
    std::uint32_t backColorFixed = 0;
    std::uint32_t backColorSel = 0;
    std::uint32_t foreColor = 0;
    std::uint32_t foreColorFixed = 0;
    std::uint32_t foreColorSel = 0;
    std::uint32_t gridColor = 0;
    std::uint32_t gridColorFixed = 0;
};

// System colour indices of the OLE colour convention.
inline constexpr std::uint32_t kSystemWindowText = 0x80000008;
inline constexpr std::uint32_t kSystemHighlightText = 0x8000000E;
inline constexpr std::uint32_t kSystemButtonText = 0x80000012;

// A stored grid colour as drawn: a system index as the palette's role, any
// other value as its 0x00BBGGRR colour.
QColor gridColour(std::uint32_t stored, const QPalette& palette);

class CStrovaApp {
public:
    // Makes the brushes and the grid colours when they are not there yet.
    void createSharedResources();
    bool resourcesCreated() const { return resourcesCreated_; }
    // How many times the brushes were made (once per process).
    int resourceCreations() const { return resourceCreations_; }

    const QBrush& pageBrush() const { return pageBrush_; }
    const QBrush& transparentBrush() const { return transparentBrush_; }
    const GridColourSet& gridColours() const { return gridColours_; }

    // The element window's and the pages' background: the first pattern
    // brush behind the widget, its labels drawn transparent. Returns the brush.
    const QBrush& pageCtlColor(QWidget& widget) const;
    // The same with the second pattern brush.
    const QBrush& transparentCtlColor(QWidget& widget) const;

private:
    bool resourcesCreated_ = false;
    int resourceCreations_ = 0;
    QBrush pageBrush_;
    QBrush transparentBrush_;
    GridColourSet gridColours_;
};

// The library's one application object.
CStrovaApp& strovaApp();

} // namespace pelta::dialogs
