/*
 * Assembles the registry pages into two tab sheets that share one registry and one source of the
 * active view. Each sheet creates its own pages, so the current network of one is independent of
 * the other's. The second sheet also tracks which pages are shown, and its page changes go through
 * SetPage.
 */
#include "operation/gui/ptssheets.h"

#include "operation/gui/distributionnetworkspage.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"

namespace pelta::operation {

// The pages are created without a parent; addTab hands them to the tab widget. The order of the
// calls fixes the indexes ShowTab takes, 0 to 3.
CPtsSheet::CPtsSheet(NetworkRegistry& registry, std::function<RegistryView*()> activeView,
                     std::filesystem::path programFolder, CReferencePage::OpenTable openTable,
                     QWidget* parent)
    : QTabWidget(parent), lines_(new CTrunkLinesPage(registry, activeView)),
      sections_(new CTrunkSectionsPage(registry, activeView)),
      networks_(new CDistribNetsPage(registry, activeView)),
      reference_(new CReferencePage(std::move(programFolder), std::move(openTable))) {
    setObjectName("RegistrySheet");
    addTab(lines_, QStringLiteral("Магистрали"));
    addTab(sections_, QStringLiteral("Участки МС"));
    addTab(networks_, QStringLiteral("Распредсети"));
    addTab(reference_, QStringLiteral("Справочники"));
}

bool CPtsSheet::ShowTab(int index, bool shown) {
    if (index < 0 || index >= count())
        return false;
    setTabVisible(index, shown);
    return true;
}

CPtsSheet2::CPtsSheet2(NetworkRegistry& registry, std::function<RegistryView*()> activeView, QWidget* parent)
    : QTabWidget(parent), lines_(new CTrunkLinesPage(registry, activeView)),
      sections_(new CTrunkSectionsPage(registry, activeView)),
      networks_(new CDistribNetsPage(registry, activeView)) {
    setObjectName("RegistryPageSheet");
    // Switches these pages to their editing form; in CPtsSheet the flag is left alone.
    sections_->setSheetFlag(true);
    networks_->setSheetFlag(true);
    addTab(lines_, QStringLiteral("Магистрали"));
    addTab(sections_, QStringLiteral("Участки МС"));
    addTab(networks_, QStringLiteral("Распредсети"));
}

bool CPtsSheet2::SetPage(int page, bool shown) {
    if (page < 0 || page >= kPages)
        return false;
    // An unchanged state returns before the current tab is touched.
    if (shown_[page] == shown)
        return true;
    shown_[page] = shown;
    setTabVisible(page, shown);
    // The lowest shown page becomes current: with 0 and 2 shown, hiding 0 moves to 2.
    if (const int lowest = GetShownPage(); lowest >= 0)
        setCurrentIndex(lowest);
    return true;
}

bool CPtsSheet2::ShowPage(int page) {
    if (page < 0 || page >= kPages)
        return false;
    for (int i = 0; i < kPages; ++i)
        if (i != page && shown_[i])
            SetPage(i, false);
    if (!shown_[page])
        SetPage(page, true);
    // Needed when the page was already the only one shown, as SetPage is not called then.
    setCurrentIndex(page);
    return true;
}

// Returns -1 when no page is shown, which SetPage checks before switching tabs.
int CPtsSheet2::GetShownPage() const {
    for (int i = 0; i < kPages; ++i)
        if (shown_[i])
            return i;
    return -1;
}

} // namespace pelta::operation
