#pragma once
// The sheet of the explorer bar: four pages in a fixed order ("Геобаза",
// "Схема", "Адрес", "Жилые комплексы") whose tabs are shown or hidden one by
// one; the first shown page becomes current when the shown set changes.

#include "app/gui/frame/explorerpages.h"
#include "app/gui/map/addresspage.h"

#include <QWidget>

#include <array>

class QTabWidget;

namespace pelta::app {

class ExplorerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageCount = 4;

    explicit ExplorerSheet(ViewServicesSource views, QWidget* parent = nullptr);

    // Shows or hides the tab of page `index` (0..3). Returns 0 for an index
    // outside 0..3, the request when the page is already so, else 1.
    int ShowTab(int index, bool show);
    bool isShown(int index) const { return shown_.at(static_cast<std::size_t>(index)); }

    QTabWidget* tabs() const { return tabs_; }
    GeobaseLayersPage* geobasePage() const { return geobase_; }
    SchemeTreePage* schemePage() const { return scheme_; }
    CAddressPage* addressPage() const { return address_; }
    ComplexSearchPage* complexPage() const { return complex_; }
    QWidget* page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }

private:
    QTabWidget* tabs_;
    GeobaseLayersPage* geobase_;
    SchemeTreePage* scheme_;
    CAddressPage* address_;
    ComplexSearchPage* complex_;
    std::array<QWidget*, kPageCount> pages_{};
    std::array<QString, kPageCount> captions_;
    std::array<bool, kPageCount> shown_{true, true, true, true};
};

} // namespace pelta::app
