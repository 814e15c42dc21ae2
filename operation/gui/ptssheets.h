#pragma once
// The two registry sheets of the main frame. `CPtsSheet` (the dock "АРМ ПТС")
// shows four tabs side by side: trunk lines, trunk sections, distribution
// networks and the reference tables. `CPtsSheet2` (the floating bar) holds
// the three registry pages of which one is shown at a time; its pages give
// the popup menus their editing form.

#include <QTabWidget>
#include <array>
#include <filesystem>
#include <functional>

#include "operation/gui/referencepage.h"

namespace pelta::operation {

class CDistribNetsPage;
class CTrunkLinesPage;
class CTrunkSectionsPage;
class NetworkRegistry;
class RegistryView;

class CPtsSheet : public QTabWidget {
    Q_OBJECT
public:
    CPtsSheet(NetworkRegistry& registry, std::function<RegistryView*()> activeView,
              std::filesystem::path programFolder, CReferencePage::OpenTable openTable,
              QWidget* parent = nullptr);

    CTrunkLinesPage* trunkLines() const { return lines_; }
    CTrunkSectionsPage* trunkSections() const { return sections_; }
    CDistribNetsPage* distributionNetworks() const { return networks_; }
    CReferencePage* reference() const { return reference_; }
    // Shows or hides tab `index` (0..3); false for another index.
    bool ShowTab(int index, bool shown);

private:
    CTrunkLinesPage* lines_;
    CTrunkSectionsPage* sections_;
    CDistribNetsPage* networks_;
    CReferencePage* reference_;
};

class CPtsSheet2 : public QTabWidget {
    Q_OBJECT
public:
    CPtsSheet2(NetworkRegistry& registry, std::function<RegistryView*()> activeView,
               QWidget* parent = nullptr);

    // Shows page `page` (0 trunk lines, 1 trunk sections, 2 distribution
    // networks) alone; false for another index.
    bool ShowPage(int page);
    // The smallest index of a shown page, or -1.
    int GetShownPage() const;
    // Shows or hides one page, the lowest shown page then active; false for an index outside 0..2.
    bool SetPage(int page, bool shown);
    bool isPageShown(int page) const { return page >= 0 && page < kPages && shown_[page]; }

    CTrunkLinesPage* trunkLines() const { return lines_; }
    CTrunkSectionsPage* trunkSections() const { return sections_; }
    CDistribNetsPage* distributionNetworks() const { return networks_; }

private:
    static constexpr int kPages = 3;
    CTrunkLinesPage* lines_;
    CTrunkSectionsPage* sections_;
    CDistribNetsPage* networks_;
    std::array<bool, kPages> shown_{true, true, true};
};

} // namespace pelta::operation
