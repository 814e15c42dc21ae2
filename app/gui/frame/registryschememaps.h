#pragma once
// The scheme code maps of the highlighting commands taken from the network
// registry of the PS database: the trunk lines of [Магистрали] by the object
// code each carries in the scheme. The distribution networks of [Участки РС]
// are bounded by nodes and carry no scheme code, so that map is not given.

#include "app/shell/schemehighlight.h"

namespace pelta::operation {
class NetworkRegistry;
}

namespace pelta::app {

class NetworkRegistryMaps : public RegistrySchemeMaps {
public:
    explicit NetworkRegistryMaps(operation::NetworkRegistry& registry) : registry_(registry) {}
    // Reloads the trunk caches; scheme code ("Магистраль ОРТАН") → the line's
    // description. Lines without a code are left out.
    SchemeCodeMap trunkLines() override;
    SchemeCodeMap distributionNetworks() override { return {}; }
    bool hasTrunkLines(std::string* reason) const override;
    bool hasDistributionNetworks(std::string* reason) const override;

private:
    operation::NetworkRegistry& registry_;
};

} // namespace pelta::app
