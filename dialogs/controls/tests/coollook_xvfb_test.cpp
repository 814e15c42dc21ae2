// The library's look on an X server: a dialog with a button in its three
// looks, an edit with a selection, a read-only edit, a combo and a tab strip,
// grabbed to a picture and checked at fixed points.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/controls/tests/controlsfixture.h"

namespace pelta::dialogs {
namespace {

using testing::application;

// A colour within 2 of the expected one on every channel.
::testing::AssertionResult near(const QImage& image, QPoint point, const QColor& expected) {
    const QColor actual = image.pixelColor(point);
    if (std::abs(actual.red() - expected.red()) <= 2 && std::abs(actual.green() - expected.green()) <= 2 &&
        std::abs(actual.blue() - expected.blue()) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << point.x() << ", " << point.y() << ") " << actual.name().toStdString()
           << " instead of " << expected.name().toStdString();
}

// A point of a widget's face in the picture of `window`: left of the caption,
// clear of the edge.
QPoint facePoint(const QWidget& widget, const QWidget& window) {
    return widget.mapTo(&window, QPoint(4, widget.height() / 2));
}

TEST(CoolLook, FacesOfButtonsEditsComboAndTabs) {
    application();
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Вид элементов"));
    auto* layout = new QGridLayout(&dialog);
    auto* normal = new CCoolButton(QStringLiteral("Обычная"), &dialog);
    auto* hover = new CCoolButton(QStringLiteral("Под мышью"), &dialog);
    auto* pressed = new CCoolButton(QStringLiteral("Нажатая"), &dialog);
    auto* disabled = new CCoolButton(QStringLiteral("Недоступная"), &dialog);
    disabled->setEnabled(false);
    auto* edit = new CCoolEdit(&dialog);
    edit->setText(QStringLiteral("12.5 выделено"));
    auto* readOnly = new CCoolEdit(&dialog);
    readOnly->setText(QStringLiteral("только чтение"));
    readOnly->setReadOnly(true);
    auto* combo = new CCoolComboBox(&dialog);
    combo->addItems({QStringLiteral("первый"), QStringLiteral("второй")});
    auto* tabs = new CCoolTabCtrl(&dialog);
    QImage pattern(8, 8, QImage::Format_RGB32);
    pattern.fill(QColor(190, 200, 210));
    tabs->SetBackgroundBitmap(pattern);
    ASSERT_TRUE(tabs->InsertItem(0, QStringLiteral("Основные"), new QLabel(QStringLiteral("страница"))));
    ASSERT_TRUE(tabs->InsertItem(1, QStringLiteral("Параметры"), new QWidget));
    EXPECT_FALSE(tabs->InsertItem(2, QString(100, QLatin1Char('x')), tabs));
    EXPECT_EQ(tabs->count(), 2);
    layout->addWidget(normal, 0, 0);
    layout->addWidget(hover, 0, 1);
    layout->addWidget(pressed, 0, 2);
    layout->addWidget(disabled, 0, 3);
    layout->addWidget(edit, 1, 0, 1, 2);
    layout->addWidget(readOnly, 1, 2, 1, 2);
    layout->addWidget(combo, 2, 0, 1, 2);
    layout->addWidget(tabs, 3, 0, 1, 4);
    applyCoolLook(dialog);
    dialog.resize(460, 240);
    ASSERT_TRUE(testing::showActive(dialog));

    edit->setFocus();
    edit->setSelection(0, 4);
    QTest::mouseMove(hover, QPoint(hover->width() / 2, hover->height() / 2));
    QTRY_VERIFY(hover->underMouse());
    pressed->setDown(true);
    QApplication::processEvents();

    const QImage image = dialog.grab().toImage();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    image.save(QStringLiteral(PICTURE_DIR "/strova-cool-controls.png"));

    EXPECT_TRUE(near(image, facePoint(*normal, dialog), coolcolours::kFace));
    EXPECT_TRUE(near(image, facePoint(*hover, dialog), coolcolours::kHoverFace));
    EXPECT_TRUE(near(image, facePoint(*pressed, dialog), coolcolours::kFace));
    // Pressed: a black frame instead of the raised edge.
    EXPECT_TRUE(near(image, pressed->mapTo(&dialog, QPoint(0, pressed->height() / 2)), Qt::black));
    EXPECT_TRUE(near(image, normal->mapTo(&dialog, QPoint(1, normal->height() / 2)), QColor(255, 255, 255)));
    EXPECT_TRUE(near(image, facePoint(*disabled, dialog), coolcolours::kFace));
    // The focused edit is light, its selection dark blue; the read-only edit light away from the mouse.
    EXPECT_TRUE(near(image, edit->mapTo(&dialog, QPoint(edit->width() - 4, edit->height() / 2)),
                     coolcolours::kHoverFace));
    const QImage editPicture = edit->grab().toImage();
    bool selectionSeen = false;
    for (int x = 0; x < editPicture.width() / 2 && !selectionSeen; ++x)
        selectionSeen = near(editPicture, QPoint(x, editPicture.height() / 2), coolcolours::kSelection);
    EXPECT_TRUE(selectionSeen);
    EXPECT_TRUE(near(image, readOnly->mapTo(&dialog, QPoint(readOnly->width() - 4, readOnly->height() / 2)),
                     coolcolours::kHoverFace));
    EXPECT_TRUE(near(image, facePoint(*combo, dialog), coolcolours::kFace));
    // The tab strip's pattern right of the last tab.
    const QRect lastTab = tabs->tabBar()->tabRect(1);
    EXPECT_TRUE(near(image, tabs->tabBar()->mapTo(&dialog, QPoint(lastTab.right() + 6, lastTab.center().y())),
                     QColor(190, 200, 210)));

    // Leaving the button returns it to the normal face.
    QTest::mouseMove(normal, QPoint(normal->width() / 2, normal->height() / 2));
    QTRY_VERIFY(!hover->underMouse());
    const QImage after = dialog.grab().toImage();
    EXPECT_TRUE(near(after, facePoint(*hover, dialog), coolcolours::kFace));
    EXPECT_TRUE(near(after, facePoint(*normal, dialog), coolcolours::kHoverFace));
}

} // namespace
} // namespace pelta::dialogs
