/*
 * Walks the user through choosing a computer, an identity and a server, then connects and starts a
 * reader for that choice. runSettings drives the steps and asks its questions through
 * OpcSettingsUi. The identity it sets is used to list the servers and for two separate
 * connections: one kept here for the user-interface side, the other made by the reader on its own
 * thread. A new reader replaces the old one only after the first connection has succeeded.
 */
#include "platform/opc/opcsession.h"

#include "platform/opc/opcerror.h"
#include "platform/profile/profile.h"

namespace pelta::opc {

OpcSession::OpcSession(std::shared_ptr<TelemetryNetwork> network) : network_(std::move(network)) {}

OpcSession::~OpcSession() {
    stopReader();
}

std::string OpcSession::listNetworkComputers(OpcSettingsUi& ui) {
    const std::vector<std::string> machines = network_ ? network_->machines() : std::vector<std::string>{};
    if (machines.empty())
        return {};
    const std::optional<int> chosen = ui.chooseComputer(machines);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(machines.size()))
        return {};
    std::string name = machines[static_cast<std::size_t>(*chosen)];
    // Drops the two leading backslashes of a network name, so \\PLANT becomes PLANT.
    if (name.rfind("\\\\", 0) == 0)
        name.erase(0, 2);
    return name;
}

void OpcSession::setOpcServerIdentity(const std::string& machine, const std::string& domain,
                                      const std::string& user, const std::string& password) {
    // The local machine needs no account, so an empty name also clears any domain, user and
    // password given with it.
    if (machine.empty())
        identity_ = {};
    else
        identity_ = {machine, domain, user, password};
}

bool OpcSession::listOpcServers(OpcSettingsUi& ui, std::string& id, std::string& name) {
    if (!network_)
        throw OPCError(kServerFailure, "CoCreateInstanceEx IOPCServerList");
    const std::vector<ServerEntry> servers = network_->servers(identity_);
    std::vector<std::string> descriptions;
    for (const ServerEntry& server : servers)
        descriptions.push_back(server.name);
    const std::optional<int> chosen = ui.chooseServer(descriptions);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(servers.size()))
        return false;
    id = servers[static_cast<std::size_t>(*chosen)].id;
    name = servers[static_cast<std::size_t>(*chosen)].name;
    return true;
}

bool OpcSession::runSettings(OpcSettingsUi& ui, profile::Profile& profile) {
    const std::string machine = listNetworkComputers(ui);
    if (!machine.empty()) {
        // The remembered password is offered only for the machine it was entered for; another
        // machine starts with an empty one.
        OpcUser preset{profile.getString(kOpcSection, kOpcNameEntry, ""),
                       profile.getString(kOpcSection, kOpcDomainEntry, ""),
                       identity_.machine == machine ? identity_.password : std::string()};
        const std::optional<OpcUser> user = ui.askUser(preset);
        if (!user)
            return false;
        // Saved before the connection is tried, so the names are offered again even if it fails.
        profile.writeString(kOpcSection, kOpcDomainEntry, user->domain);
        profile.writeString(kOpcSection, kOpcNameEntry, user->user);
        setOpcServerIdentity(machine, user->domain, user->user, user->password);
    }
    std::string id, name;
    std::unique_ptr<TelemetryServer> connection;
    try {
        if (!listOpcServers(ui, id, name))
            return false;
        ui.busy(true);
        // The inner try takes the wait state back for any exception, including those the outer
        // handler does not catch.
        try {
            connection = network_->connect(id, identity_);
        } catch (...) {
            ui.busy(false);
            throw;
        }
        ui.busy(false);
    } catch (const OPCError& error) {
        ui.message(error.description() + "\n" + error.description());
        return false;
    }
    // Reached only after success, so a cancelled chooser or an OPCError leaves the earlier
    // connection and reader in place.
    server_ = std::move(connection);
    serverId_ = id;
    serverName_ = name;
    if (log_)
        log_("Подключен " + name);
    ui.message("Подключен " + name);

    stopReader();
    // The connector captures copies and not this, because a reader thread that outlasts its stop
    // bound may also outlast the session.
    std::shared_ptr<TelemetryNetwork> network = network_;
    const OpcServerIdentity identity = identity_;
    reader_ = std::make_unique<COPCThread2>(
        [network, id, identity]() { return network->connect(id, identity); }, log_);
    reader_->Start();
    if (readerStarted_)
        readerStarted_(*reader_);
    return true;
}

void OpcSession::stopReader() {
    if (reader_)
        reader_->Stop();
}

} // namespace pelta::opc
