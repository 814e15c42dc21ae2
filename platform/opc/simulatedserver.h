#pragma once
// The simulated telemetry network: machines, their servers and the items of
// each server, read from a fixture text. Lines (blank ones and "#" comments
// are skipped):
//   machine NAME
//   server MACHINE ID ok|fail DESCRIPTION...      ("." is the local machine)
//   item SERVER-ID ITEM-ID TYPE GENERATOR [ARGUMENTS...]   (every server of that id)
// TYPE: bool i2 i4 ui2 ui4 r4 r8 date str, or vtN for any other type number.
// GENERATOR: const VALUE; ramp START STEP; sine AMPLITUDE PERIOD (reads per
// cycle); failing; slow MILLISECONDS VALUE; stale VALUE (read with bad
// quality). A date VALUE is DD.MM.YYYY, a str VALUE the rest of the line.
// Ramps and sines advance with each read of the item, so runs repeat.

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/opc/telemetryserver.h"

namespace pelta::opc {

class FixtureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SimulatedNetwork : public TelemetryNetwork {
public:
    // Throws FixtureError naming the line that cannot be read.
    static std::shared_ptr<SimulatedNetwork> fromText(const std::string& text);
    static std::shared_ptr<SimulatedNetwork> fromFile(const std::string& path);
    // The network pelta offers when no fixture file is set.
    static std::shared_ptr<SimulatedNetwork> sample();

    std::vector<std::string> machines() override;
    std::vector<ServerEntry> servers(const OpcServerIdentity& identity) override;
    std::unique_ptr<TelemetryServer> connect(const std::string& serverId,
                                             const OpcServerIdentity& identity) override;

    // How often an item has been read, over all connections.
    long readCount(const std::string& itemId) const;
    // Read calls of all connections.
    long readCalls() const;

    struct Item;
    struct Server;
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace pelta::opc
