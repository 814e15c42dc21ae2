#pragma once
// The object cards of pelta: the application's lookup-list store and what a
// card asks of the program (the program folder, the PS database, the
// application's map, the profile, the desktop for documents).

#include <filesystem>
#include <functional>
#include <memory>

#include "model/elementwindows.h"
#include "results/lookupliststore.h"
#include "results/records/objectcarddlg.h"

class QWidget;

namespace pelta::profile {
class Profile;
}

namespace pelta::app {

class MainFrame;
struct ShellSettings;

class ApplicationObjectCards {
public:
    ApplicationObjectCards(MainFrame& frame, const ShellSettings& settings,
                           std::filesystem::path programFolder, profile::Profile& profile);
    const results::ObjectCardServices& services() const { return services_; }
    results::LookupListStore& lookups() { return lookups_; }
    // The card of a geobase object, as the element windows show it: read-only,
    // or written on OK when `editable` (1 then, 2 when cancelled).
    int showGeobaseObjectCard(QWidget* parent, const model::ElementWindowRequest& request,
                              bool editable = false) const;

private:
    results::LookupListStore lookups_;
    results::ObjectCardServices services_;
};

} // namespace pelta::app
