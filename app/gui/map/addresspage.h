#pragma once
// The address search of the geobase: the explorer's page "Адрес", which
// searches the layer "Здания" as the user clicks through areas, streets and
// houses, marking, framing and centring what it finds on the active scheme
// view; and the two address dialogs "Укажите адрес" over a building layer of
// the geobase (CAddressFindDlg) and over the scheme's table [Здание]
// (CAddressDlg). Streets, houses and the filter reach the database as bound
// values; the filter matches literally anywhere in the street's name.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbaccess/mapshape.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace pelta::dao {
class Database;
}
namespace pelta::gismap {
class CDigitalMap;
class CMapLayer;
} // namespace pelta::gismap

namespace pelta::app {

// What the address search asks of the active scheme view.
class AddressView {
public:
    virtual ~AddressView() = default;
    virtual void showWorldRect(double x1, double y1, double x2, double y2) = 0;
    virtual void ensurePointVisible(double x, double y) = 0;
    // The marks of the map changed: draw them.
    virtual void repaintMarks() = 0;
};
// The active view; null when no scheme view is open.
using AddressViewSource = std::function<AddressView*()>;

// The box of marked objects in scheme coordinates; empty while minX is 1e10.
struct MarkedBox {
    double minX = 1e10, minY = 1e10, maxX = -1e10, maxY = -1e10;
    bool empty() const { return minX == 1e10; }
    void widen(const dbaccess::MapBounds& extent);
};

class CAddressPage : public QWidget {
    Q_OBJECT
public:
    explicit CAddressPage(QWidget* parent = nullptr);
    // The map to search (its layer "Здания"); refills the page. Null: none.
    void SetMap(gismap::CDigitalMap* map);
    void setViewSource(AddressViewSource views) { views_ = std::move(views); }
    bool ready() const { return ready_; }

    QListWidget* areas() const { return areas_; }
    QListWidget* streets() const { return streets_; }
    QListWidget* houses() const { return houses_; }
    QLineEdit* filter() const { return filter_; }

    void FillStreets(const std::string& area, const std::string& filter);
    // The steps of a click in each list and of typing in the filter.
    void areaChosen();
    void streetChosen();
    void houseChosen();
    void filterChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refill();
    gismap::CMapLayer* layer() const;
    dao::Database* layerDatabase() const;
    // Marks the object of `id` and widens `box` by its extent; false when it is not in the index.
    bool markObject(gismap::CMapLayer& layer, std::int32_t id, MarkedBox* box);
    void clearMarks(gismap::CMapLayer& layer);
    // ID and shape of the building of the street and house; false when none.
    bool findBuilding(const std::string& street, const std::string& house, std::int32_t& id,
                      dbaccess::MapShape& shape);
    void layoutLists();

    gismap::CDigitalMap* map_ = nullptr;
    AddressViewSource views_;
    bool ready_ = false;
    std::string layerName_ = "Здания";
    std::string streetColumn_ = "NAME_STREE";
    std::string massifColumn_ = "NAME_MASSI";
    std::string houseColumn_ = "NUMBER_1";
    QListWidget* areas_;
    QLineEdit* filter_;
    QListWidget* streets_;
    QListWidget* houses_;
};

// "Укажите адрес" over a building layer of the geobase: areas, streets and
// houses; choosing a street marks its buildings. After OK, foundId (-1 none)
// and foundPoint (the label point of the building).
class CAddressFindDlg : public QDialog {
    Q_OBJECT
public:
    CAddressFindDlg(QWidget* parent, gismap::CDigitalMap& map, std::string layerName, AddressView* view);
    QComboBox* areas() const { return areas_; }
    QComboBox* streets() const { return streets_; }
    QComboBox* houses() const { return houses_; }
    void areaChosen();
    void streetChosen();
    void accept() override;
    void reject() override;

    std::int32_t foundId = -1;
    dbaccess::MapPoint foundPoint;

private:
    void clearMarks();

    gismap::CDigitalMap& map_;
    std::string layerName_;
    AddressView* view_;
    QComboBox* areas_;
    QComboBox* streets_;
    QComboBox* houses_;
};

// "Укажите адрес" over the scheme's table [Здание]: streets, then the houses
// of the chosen street. After OK, buildingNumber (-1 when none).
class CAddressDlg : public QDialog {
    Q_OBJECT
public:
    CAddressDlg(QWidget* parent, dao::Database& scheme);
    QComboBox* streets() const { return streets_; }
    QComboBox* houses() const { return houses_; }
    void streetChosen();
    void accept() override;

    std::int32_t buildingNumber = -1;

private:
    dao::Database& scheme_;
    QComboBox* streets_;
    QComboBox* houses_;
};

// The first building layer of the map in classifier order: a display name
// that begins with "REAL_BUILD" or is "Здания"; null when none.
gismap::CMapLayer* findBuildingLayer(const gismap::CDigitalMap& map);

} // namespace pelta::app
