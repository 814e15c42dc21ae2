// Pictures of the map's style dialog and object picker on a real X server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QThread>

#include "gis/gui/layerstyledialog.h"
#include "gis/gui/newlayerstyledialog.h"
#include "gis/gui/objectpickdialog.h"
#include "gis/map/mapclassifier.h"

namespace pelta::gisgui {
namespace {

// Builds the one QApplication of the process on the first call and returns the same object to
// later tests. QApplication keeps a reference to argc and to the argv array, so these are static
// and outlive it. A test calls this before it makes a widget, because Qt widgets need an
// application object.
QApplication& application() {
    static int argc = 1;
    static char name[] = "gis_gui_xvfb_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

QImage picture(QWidget& widget, const char* name) {
    widget.show();
    // Twenty rounds of 20 ms give the window about 0.4 s to be mapped and painted, with events
    // handled between the sleeps.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    QDir().mkpath(PICTURE_DIR);
    const QImage image = widget.grab().toImage();
    image.save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromUtf8(name)));
    return image;
}

// A ring 12 pixels across in the colour: a stand-in for a symbol of the font.
QImage ring(int, QRgb colour) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(colour), 2));
    painter.drawEllipse(2, 2, 12, 12);
    return image;
}

TEST(MapDialogsOnScreen, PointLayerStyleWithItsSymbolPreview) {
    application();
    gismap::CMapLayer layer;
    layer.name = "Колодцы";
    layer.kind = gismap::KindPoint;
    layer.lineWidth = 99;
    // The low byte of a layer colour is red, so 0x0000FF is pure red.
    layer.lineColor = 0x0000FF;
    StyleChoosers choosers;
    choosers.symbolImage = ring;
    LayerStyleDialog dialog(nullptr, layer, choosers);
    picture(dialog, "map-layer-style-point");
    // The preview button shows the symbol in the layer's red.
    const QImage button = dialog.symbolButton()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x) {
            const QColor c(button.pixel(x, y));
            red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    // The drawn outline is about 37 pixels long and 2 wide, roughly 75 pixels. Asking for more
    // than 20 leaves room for blended edge pixels that miss the strict red test.
    EXPECT_GT(red, 20);
    // This holds meaning only while the dialog is shown, since isVisible() is false for each child
    // of a hidden window.
    EXPECT_FALSE(dialog.widthEdit()->isVisible());
}

TEST(MapDialogsOnScreen, PickerOverThreeObjects) {
    application();
    gismap::CMapLayer points, lines, areas;
    points.name = "Колодцы";
    points.kind = gismap::KindPoint;
    lines.name = "Трубопроводы";
    lines.kind = gismap::KindLine;
    areas.name = "Здания";
    areas.kind = gismap::KindArea;
    int highlights = 0;
    // The first callback counts highlights, and the second does nothing here.
    ObjectPickDialog dialog(nullptr, {[&](const gismap::CMapLayer&, std::int32_t) { ++highlights; }, [] {}});
    dialog.AddObject(points, 1);
    dialog.AddObject(lines, 2);
    dialog.AddObject(areas, 3);
    dialog.resize(420, 240);
    picture(dialog, "map-object-picker");
    EXPECT_EQ(highlights, 1); // the first line is chosen on opening
    // The point object chosen at the start leaves this button disabled; choose(2) below enables
    // it.
    EXPECT_FALSE(dialog.button(ObjectPickDialog::TechnicalCondition)->isEnabled());
    dialog.choose(2);
    EXPECT_TRUE(dialog.button(ObjectPickDialog::TechnicalCondition)->isEnabled());
    picture(dialog, "map-object-picker-area");
}

TEST(MapDialogsOnScreen, NewLayerWithPaintedSwatches) {
    application();
    gismap::CMapLayer layer;
    layer.kind = gismap::KindArea;
    layer.lineColor = 0x00FF00;
    layer.fillColor = 0xFF0000;
    NewLayerStyleDialog dialog(nullptr, layer);
    const QImage image = picture(dialog, "map-new-layer");
    const QImage fill = dialog.fillSwatch()->grab().toImage();
    // The centre pixel keeps clear of the swatch's frame. Blue is the high byte of the layer
    // colour, so 0xFF0000 must appear as QColor(0, 0, 255).
    EXPECT_EQ(QColor(fill.pixel(fill.width() / 2, fill.height() / 2)), QColor(0, 0, 255));
    EXPECT_FALSE(image.isNull());
}

} // namespace
} // namespace pelta::gisgui
