// The connection-scheme picker on real pixels, preset from the shipped
// layout of scheme 1, grabbed to a picture.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>

#include "dialogs/pages/connectionschemepicker.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "dialogs/reference/referencedata.h"

namespace pelta::dialogs::testing {
namespace {

using ConnectionSchemePickerPicture = PagesTest;

// The number need not come back as "1", since another scheme may serve the same systems; the label
// is compared with the search over the dialog's own systems instead.
TEST_F(ConnectionSchemePickerPicture, PresetFromTheShippedSchemeOne) {
    const RealConsumerLayoutRow* current = findRealConsumerField("1");
    ASSERT_NE(current, nullptr);
    CPotrCx dialog;
    dialog.systems = presetConnectionSystems(*current);
    dialog.show();
    // Showing a window posts layout and paint events that can post more, so several rounds run
    // before the grab.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_EQ(dialog.schemeNumberLabel()->text().toStdString(), schemeForConnectionSystems(dialog.systems));
    EXPECT_FALSE(dialog.schemeNumberLabel()->text().isEmpty());
    // QImage::save does not create folders.
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const QImage picture = dialog.grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/connection-scheme-picker.png")));
    // Rules out a blank or flat picture.
    EXPECT_GT(distinctColours(picture), 20);
    dialog.reject();
}

} // namespace
} // namespace pelta::dialogs::testing
