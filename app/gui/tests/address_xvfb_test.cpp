// The address page beside a fixture view after choosing a house, on a real X server.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>

#include "addressfixture.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

// Runs the page and the recording view together and checks the choice twice: in the grabbed pixels
// and in the map's marks.
TEST(AddressPicture, PageAfterChoosingAHouse) {
    testing::application();
    QTemporaryDir dir;
    const std::string path = testing::writeBuildingMap(dir.path().toStdString());
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(path));
    QWidget window;
    window.resize(700, 320);
    auto* layout = new QHBoxLayout(&window);
    auto* page = new CAddressPage;
    page->setMinimumWidth(260);
    auto* view = new testing::RecordingAddressView(map);
    layout->addWidget(page);
    layout->addWidget(view, 1);
    page->setViewSource([view]() -> AddressView* { return view; });
    page->SetMap(&map);
    window.show();
    // The street has to be chosen first, because that fills the house list searched on the next
    // line. Both at(0) calls need a match to exist.
    page->streets()->setCurrentItem(page->streets()->findItems("Ленина", Qt::MatchExactly).at(0));
    page->houses()->setCurrentItem(page->houses()->findItems("3", Qt::MatchExactly).at(0));
    testing::savePicture(window, "address_page");
    const QImage picture = window.grab().toImage();
    // The marked building is drawn red in the view.
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) == QColor(220, 30, 30))
                ++red;
    // The building covers 20 × 10 m at 4 pixels a metre, about 80 × 40 = 3200 pixels. The low
    // limit leaves room for the outline and exact-colour matching.
    EXPECT_GT(red, 500);
    // House "3" is the second row written, so its counter ID is 2.
    EXPECT_EQ(testing::markedIds(map), (std::vector<int>{2}));
}

} // namespace
} // namespace pelta::app
