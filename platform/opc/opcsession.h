#pragma once
// The telemetry connection of the process: the server context (machine and
// identity), the chosen server, the user-interface side's connection and the
// current reader thread, and the settings command that replaces them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/opc/opcreader.h"
#include "platform/opc/telemetryserver.h"

namespace pelta::profile {
class Profile;
}

namespace pelta::opc {

struct OpcUser {
    std::string user;
    std::string domain;
    std::string password;
};

// The windows of the settings command; tests script them.
class OpcSettingsUi {
public:
    virtual ~OpcSettingsUi() = default;
    // The computer chooser "Список компьютеров"; the chosen index.
    virtual std::optional<int> chooseComputer(const std::vector<std::string>& machines) = 0;
    // The user dialog "Пользователь", preset; the texts after OK.
    virtual std::optional<OpcUser> askUser(const OpcUser& preset) = 0;
    // The server chooser "Список OPC-серверов"; the chosen index.
    virtual std::optional<int> chooseServer(const std::vector<std::string>& descriptions) = 0;
    virtual void message(const std::string& text) = 0;
    // The wait cursor while connecting.
    virtual void busy(bool) {}
};

class OpcSession {
public:
    explicit OpcSession(std::shared_ptr<TelemetryNetwork> network);
    ~OpcSession();

    // The chosen computer; "" when the neighbourhood is empty (no chooser is
    // shown) or the chooser is cancelled.
    std::string listNetworkComputers(OpcSettingsUi& ui);
    // The server context: "" is the local machine. Does not connect.
    void setOpcServerIdentity(const std::string& machine, const std::string& domain, const std::string& user,
                              const std::string& password);
    const OpcServerIdentity& identity() const { return identity_; }
    // The servers of the current context in the chooser; throws OPCError.
    bool listOpcServers(OpcSettingsUi& ui, std::string& id, std::string& name);

    // The settings command: computer, user, server, connection, and a new
    // reader. False when cancelled or the connection fails (told then).
    // The domain and user name go to the profile; the password stays in
    // this session only.
    bool runSettings(OpcSettingsUi& ui, profile::Profile& profile);

    // The user-interface side's connection; null before the first one.
    TelemetryServer* server() const { return server_.get(); }
    const std::string& serverName() const { return serverName_; }
    // The current reader; null before the first connection.
    COPCThread2* reader() const { return reader_.get(); }
    // Told of the reader's protocol lines and of connections.
    void setLog(COPCThread2::Log log) { log_ = std::move(log); }
    // Told after each new reader has started.
    void setReaderStarted(std::function<void(COPCThread2&)> callback) {
        readerStarted_ = std::move(callback);
    }
    // Stops the reader (at exit).
    void stopReader();

private:
    std::shared_ptr<TelemetryNetwork> network_;
    OpcServerIdentity identity_;
    std::string serverId_;
    std::string serverName_;
    std::unique_ptr<TelemetryServer> server_;
    std::unique_ptr<COPCThread2> reader_;
    COPCThread2::Log log_;
    std::function<void(COPCThread2&)> readerStarted_;
};

// The profile section and entries of the settings.
inline constexpr const char* kOpcSection = "Settings";
inline constexpr const char* kOpcDomainEntry = "OPCdomain";
inline constexpr const char* kOpcNameEntry = "OPCname";

} // namespace pelta::opc
