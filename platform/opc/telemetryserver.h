#pragma once
// What pelta knows of a telemetry server: the machines of the network
// neighbourhood, the servers of a machine, a connection under an identity,
// the server's status, its address space and synchronous reads of items.
// The simulated server (simulatedserver.h) implements it; a link to a real
// server would be another implementation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelta::opc {

// Variant type numbers of the values a server hands back.
namespace vt {
inline constexpr int Empty = 0;
inline constexpr int I2 = 2;
inline constexpr int I4 = 3;
inline constexpr int R4 = 4;
inline constexpr int R8 = 5;
inline constexpr int Date = 7;
inline constexpr int BStr = 8;
inline constexpr int Bool = 11;
inline constexpr int UI1 = 17;
inline constexpr int UI2 = 18;
inline constexpr int UI4 = 19;
} // namespace vt

// One typed value. Integers and booleans are in `integer`, reals in `real`,
// a date as days since 30.12.1899 (the day's fraction is the time) in `real`,
// strings in `text`. Any other type number carries no value.
struct TelemetryValue {
    int type = vt::Empty;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;

    static TelemetryValue ofInteger(int type, std::int64_t value) { return {type, value, 0.0, {}}; }
    static TelemetryValue ofReal(int type, double value) { return {type, 0, value, {}}; }
    static TelemetryValue ofText(std::string value) { return {vt::BStr, 0, 0.0, std::move(value)}; }
};

enum class Quality { Good, Uncertain, Bad };

// The result of reading one item: a failed item carries its result code.
struct ItemRead {
    bool ok = false;
    long code = 0;
    TelemetryValue value;
    Quality quality = Quality::Bad;
};

// A server offered by a machine: its description and its class identifier.
struct ServerEntry {
    std::string name;
    std::string id;
};

// Who connects, and to which machine ("" is the local machine).
struct OpcServerIdentity {
    std::string machine;
    std::string domain;
    std::string user;
    std::string password;
};

// One node of a server's address space: a branch with children, or a leaf
// with the item's full identifier.
struct BrowseNode {
    std::string name;
    std::string itemId; // leaves only
    std::vector<BrowseNode> children;
    bool leaf() const { return !itemId.empty(); }
};

struct ServerStatus {
    std::string vendor;
    bool running = false;
};

// One connection. Calls come from one thread at a time, except abort(),
// which any thread may call to end a read that blocks.
class TelemetryServer {
public:
    virtual ~TelemetryServer() = default;
    // Throws OPCError when the status cannot be read.
    virtual ServerStatus status() = 0;
    // Throws OPCError when the address space cannot be browsed.
    virtual std::vector<BrowseNode> browse() = 0;
    // Reads the items in one call, one result per item in the same order;
    // throws OPCError when the call itself fails.
    virtual std::vector<ItemRead> read(const std::vector<std::string>& itemIds) = 0;
    // Ends a read that waits on the server; later reads fail at once.
    virtual void abort() = 0;
};

// The network neighbourhood and the servers on it.
class TelemetryNetwork {
public:
    virtual ~TelemetryNetwork() = default;
    virtual std::vector<std::string> machines() = 0;
    // The servers of the identity's machine; throws OPCError.
    virtual std::vector<ServerEntry> servers(const OpcServerIdentity& identity) = 0;
    // A connection whose status has been read; throws OPCError.
    virtual std::unique_ptr<TelemetryServer> connect(const std::string& serverId,
                                                     const OpcServerIdentity& identity) = 0;
};

} // namespace pelta::opc
