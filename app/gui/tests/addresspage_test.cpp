// The address search over the building layer "Здания": the page's lists,
// marks and framing, and the two address dialogs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include "addressfixture.h"
#include "app/gui/map/addresspage.h"
#include "guifixture.h"
#include "platform/dao/database.h"

namespace pelta::app {
namespace {

QStringList rows(const QListWidget* list) {
    return testing::shownRows(list);
}

// Demands exactly one match before taking it. A failed ASSERT leaves this helper but not the
// calling test, which runs on with the failure recorded.
void choose(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found[0]);
}

class AddressPageTest : public ::testing::Test {
protected:
    // The order matters: the map is loaded before the late building is written, so that row is in
    // the database but not in the loaded layer. The view source is set before the map, so the page
    // can reach the view from the start.
    void SetUp() override {
        testing::application();
        path_ = testing::writeBuildingMap(dir_.path().toStdString());
        ASSERT_TRUE(map_.LoadMap(path_)) << map_.lastError();
        testing::addLateBuilding(path_);
        page_.setViewSource([this]() -> AddressView* { return &view_; });
        page_.SetMap(&map_);
    }

    // Members are built in this order and destroyed in reverse: the application exists before the
    // widgets, and map_ before view_, which refers to it.
    QApplication& app_ = testing::application(); // before the widgets
    QTemporaryDir dir_;
    std::string path_;
    gismap::CDigitalMap map_;
    testing::RecordingAddressView view_{map_};
    CAddressPage page_;
};

TEST_F(AddressPageTest, WholeCityListsEveryStreetAndMarksNothing) {
    ASSERT_TRUE(page_.ready());
    EXPECT_EQ(rows(page_.areas()), (QStringList{"Город", "Центральный", "Северный"}));
    choose(page_.areas(), "Город");
    EXPECT_EQ(rows(page_.streets()), (QStringList{"Ленина", "Мира 100%", "O'Брайена", "Глухая"}));
    // Choosing the whole city lists streets but leaves marks and view alone.
    EXPECT_TRUE(testing::markedIds(map_).empty());
    EXPECT_TRUE(view_.rects.empty());
    // An area marks and frames its buildings: the box of the three of "Центральный".
    choose(page_.areas(), "Центральный");
    EXPECT_EQ(rows(page_.streets()), (QStringList{"Ленина"}));
    EXPECT_EQ(testing::markedIds(map_), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(view_.rects.size(), 1u);
    EXPECT_DOUBLE_EQ(view_.rects[0].x1, 0);
    // The third building starts at 60 m and is 20 m wide, so the box ends at 80 m, or 8000 cm.
    EXPECT_DOUBLE_EQ(view_.rects[0].x2, 8000);
}

TEST_F(AddressPageTest, FilterMatchesLiterally) {
    struct Case {
        const char* typed;
        QStringList streets;
    };
    // "%", "_" and "*" are wildcards in SQL dialects, so they must match only themselves here: "%"
    // finds one street and the other two none. "ЛЕН" shows that case is ignored, and the empty
    // text gives the full list.
    const Case cases[] = {
        {"", {"Ленина", "Мира 100%", "O'Брайена", "Глухая"}},
        {"ени", {"Ленина"}},
        {"%", {"Мира 100%"}},
        {"'", {"O'Брайена"}},
        {"_", {}},
        {"*", {}},
        {"ЛЕН", {"Ленина"}},
    };
    for (const Case& c : cases) {
        page_.filter()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(rows(page_.streets()), c.streets) << c.typed;
    }
    // Area and filter work together: "Северный" has three streets, and "р" drops "Глухая" from
    // them.
    choose(page_.areas(), "Северный");
    page_.filter()->setText("р");
    EXPECT_EQ(rows(page_.streets()), (QStringList{"Мира 100%", "O'Брайена"}));
}

TEST_F(AddressPageTest, StreetFramesItsIndexedBuildingsElseJumpsToTheFirstHouse) {
    choose(page_.streets(), "Ленина");
    EXPECT_EQ(rows(page_.houses()), (QStringList{"1", "3", "5"}));
    EXPECT_EQ(testing::markedIds(map_), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(view_.rects.size(), 1u);
    EXPECT_DOUBLE_EQ(view_.rects[0].x1, 0);
    EXPECT_DOUBLE_EQ(view_.rects[0].x2, 8000);
    ASSERT_EQ(view_.centred.size(), 1u);
    // The view is also asked for a point, at the middle of the 0 to 8000 box.
    EXPECT_DOUBLE_EQ(view_.centred[0].first, 4000);

    // "Глухая" 9 came after the map was loaded: no frame, its label point.
    view_.rects.clear();
    view_.centred.clear();
    // The page finds this street in the database although the loaded layer lacks its building, so
    // there is nothing to mark and a single point is requested instead.
    choose(page_.streets(), "Глухая");
    EXPECT_TRUE(testing::markedIds(map_).empty());
    EXPECT_TRUE(view_.rects.empty());
    ASSERT_EQ(view_.centred.size(), 1u);
    // Inside the 20 × 10 m outline at (60, 40) m.
    EXPECT_GT(view_.centred[0].first, 6000);
    EXPECT_LT(view_.centred[0].first, 8000);
    // Scheme y runs downwards, so 40 to 50 m becomes -4000 to -5000.
    EXPECT_LT(view_.centred[0].second, -4000);
    EXPECT_GT(view_.centred[0].second, -5000);
}

TEST_F(AddressPageTest, HouseMarksExactlyItsBuildingAndFramesIt) {
    choose(page_.streets(), "Ленина");
    // Choosing the street has already recorded a frame; clearing it makes the single frame counted
    // below belong to the house.
    view_.rects.clear();
    choose(page_.houses(), "3");
    EXPECT_EQ(testing::markedIds(map_), (std::vector<int>{2}));
    ASSERT_EQ(view_.rects.size(), 1u);
    // House "3" spans 30 to 50 m, so the frame is 3000 to 5000 instead of the whole street's 0 to
    // 8000.
    EXPECT_DOUBLE_EQ(view_.rects[0].x1, 3000);
    EXPECT_DOUBLE_EQ(view_.rects[0].x2, 5000);
    // One repaint at least for the street and one for the house.
    EXPECT_GE(view_.repaints, 2);
    // No map: empty lists, nothing happens.
    page_.SetMap(nullptr);
    // Taking the map away must also empty lists that were filled from it.
    EXPECT_FALSE(page_.ready());
    EXPECT_EQ(page_.streets()->count(), 0);
}

TEST_F(AddressPageTest, FindDialogMarksTheStreetAndReturnsTheBuilding) {
    CAddressFindDlg dialog(nullptr, map_, "Здания", &view_);
    dialog.streets()->setCurrentText("Ленина");
    EXPECT_EQ(testing::markedIds(map_), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(dialog.houses()->count(), 3);
    dialog.houses()->setCurrentText("5");
    // Called directly, without running the dialog. Accepting keeps the found building in foundId
    // and foundPoint but clears the street's marks, as the checks below show.
    dialog.accept();
    EXPECT_EQ(dialog.foundId, 3);
    EXPECT_GT(dialog.foundPoint.x, 6000);
    EXPECT_TRUE(testing::markedIds(map_).empty());
    // The area narrows the streets.
    CAddressFindDlg again(nullptr, map_, "Здания", &view_);
    again.areas()->setCurrentText("Северный");
    // "Глухая" is counted too, so the dialog's street list includes the row added after loading.
    EXPECT_EQ(again.streets()->count(), 3);
}

TEST(AddressDialog, KeepsOnlyTheNewStreetsHouses) {
    testing::application();
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/scheme.mdb";
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    db.execute("CREATE TABLE [Здание] (nomer_building LONG, street TEXT(50), house_numer TEXT(10))");
    // The doubled apostrophe is SQL's way to write one inside a string, so the stored name is
    // "O'Брайена".
    db.execute("INSERT INTO [Здание] VALUES (1, 'Ленина', '1'), (2, 'Ленина', '3'), (3, 'O''Брайена', '7')");
    CAddressDlg dialog(nullptr, db);
    // Three rows but two streets: a repeated name is listed once.
    ASSERT_EQ(dialog.streets()->count(), 2);
    dialog.streets()->setCurrentIndex(dialog.streets()->findText("Ленина"));
    EXPECT_EQ(dialog.houses()->count(), 2);
    dialog.streets()->setCurrentIndex(dialog.streets()->findText("O'Брайена"));
    // One house, not three: changing the street replaces the earlier list instead of adding to it.
    ASSERT_EQ(dialog.houses()->count(), 1);
    EXPECT_EQ(dialog.houses()->itemText(0), "7");
    dialog.accept();
    // The result is the row's nomer_building, 3, and not the house number "7".
    EXPECT_EQ(dialog.buildingNumber, 3);
}

} // namespace
} // namespace pelta::app
