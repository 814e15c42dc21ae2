/*
 * Builds a telemetry network from a line-by-line fixture text and computes item values at the
 * moment they are read. fromText() fills one Shared state; connect() finds a server in it and
 * hands out a SimulatedServer that refers to that entry and keeps Shared alive. After parsing,
 * only the atomic counters in that state change. They belong to the network, so connections to one
 * server share the progress of its ramps and sines, while an abort concerns a single connection.
 */
#include "platform/opc/simulatedserver.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <numbers>
#include <sstream>

#include "platform/opc/opcerror.h"

namespace pelta::opc {

enum class Generator { Constant, Ramp, Sine, Failing, Slow, Stale };

// Movable but not copyable because of its counter, which is why fromText() copies an item field by
// field for each server.
struct SimulatedNetwork::Item {
    std::string id;
    int type = vt::R8;
    Generator generator = Generator::Constant;
    double number = 0.0; // const, slow and stale value; ramp start; sine amplitude
    double step = 0.0;   // ramp step; sine period; slow milliseconds
    std::string text;    // str value
    // On the heap because an atomic cannot be moved, and so that readItem() can count through a
    // const reference.
    std::unique_ptr<std::atomic<long>> reads = std::make_unique<std::atomic<long>>(0);
};

struct SimulatedNetwork::Server {
    std::string machine;
    std::string id;
    std::string description;
    bool statusOk = true;
    std::map<std::string, Item> items;
};

// Connections hold references into the servers vector, so it may grow only inside fromText(),
// before a connection exists: growing moves the elements.
struct SimulatedNetwork::Shared {
    std::vector<std::string> machines;
    std::vector<Server> servers;
    std::atomic<long> readCalls{0};
};

namespace {

using Item = SimulatedNetwork::Item;
using Server = SimulatedNetwork::Server;

// Levels an item's name may have (the parts between its dots): the tree of a
// server is walked level by level.
constexpr long kDeepestItemId = 64;
// The longest delay of a slow item (an hour).
constexpr long kLongestSlowReadMs = 3600000;

// Returns a negative number for an unknown name. After "vt" the whole rest must be a number:
// "vt17" gives 17, "vt" and "vt17x" give -1, and "vt-5" gives -5, which the caller refuses as
// well.
int typeNumber(const std::string& name) {
    static const std::map<std::string, int> names{{"bool", vt::Bool}, {"i2", vt::I2},     {"i4", vt::I4},
                                                  {"ui2", vt::UI2},   {"ui4", vt::UI4},   {"r4", vt::R4},
                                                  {"r8", vt::R8},     {"date", vt::Date}, {"str", vt::BStr}};
    if (const auto found = names.find(name); found != names.end())
        return found->second;
    int number = -1;
    if (name.size() > 2 && name.compare(0, 2, "vt") == 0) {
        const auto result = std::from_chars(name.data() + 2, name.data() + name.size(), number);
        if (result.ec == std::errc() && result.ptr == name.data() + name.size())
            return number;
    }
    return -1;
}

// The whole text must be a number: "6.5" passes, "6,5" stops at the comma and fails. from_chars
// does not depend on the locale.
bool readNumber(const std::string& text, double& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// DD.MM.YYYY to days since 30.12.1899; years of an OLE date only (100 to 9999).
bool readDate(const std::string& text, double& value) {
    int day = 0, month = 0, year = 0;
    if (std::sscanf(text.c_str(), "%d.%d.%d", &day, &month, &year) != 3 || month < 1 || month > 12 ||
        day < 1 || day > 31 || year < 100 || year > 9999)
        return false;
    // Counts years from March, so that a leap day ends its year; January and February belong to
    // the year before.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Days since 1 March: (153 * m + 2) / 5 is the number of days before month m, March being 0.
    // For 14 December m is 9, which gives 275 + 13 = 288.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 1 January 1970 is day 719468 from 1 March of year
    // 0. For 14.12.2026 doe is 26 * 365 + 6 - 0 + 288 = 9784, so this is 5 * 146097 + 9784 -
    // 719468 = 20801.
    const long days1970 = static_cast<long>(era) * 146097 + doe - 719468;
    // Day 25569 of the OLE count is 1 January 1970, so the example ends as 46370.
    value = static_cast<double>(days1970 + 25569);
    return true;
}

class SimulatedServer : public TelemetryServer {
public:
    SimulatedServer(std::shared_ptr<SimulatedNetwork::Shared> shared, const Server& server)
        : shared_(std::move(shared)), server_(server) {}

    ServerStatus status() override {
        if (!server_.statusOk)
            throw OPCError(kUnspecifiedError, "CoCreateInstanceEx ");
        return {server_.description, true};
    }

    // Walks each identifier from the roots, part by part, and adds the nodes it does not find.
    // Plant.Boiler.Temp and Plant.Boiler.Pressure share two branches and differ in the leaf.
    std::vector<BrowseNode> browse() override {
        std::vector<BrowseNode> roots;
        for (const auto& [id, item] : server_.items) {
            std::vector<BrowseNode>* level = &roots;
            std::size_t start = 0;
            while (true) {
                const auto dot = id.find('.', start);
                const std::string name = id.substr(start, dot == std::string::npos ? dot : dot - start);
                BrowseNode* node = nullptr;
                // A leaf and a branch may bear the same name: items A and A.B give a leaf A and,
                // beside it, a branch A holding B.
                for (BrowseNode& existing : *level)
                    if (existing.name == name && existing.leaf() == (dot == std::string::npos))
                        node = &existing;
                if (!node) {
                    level->push_back({name, dot == std::string::npos ? id : std::string(), {}});
                    // Taken after push_back, which may have moved the nodes of this level.
                    node = &level->back();
                }
                if (dot == std::string::npos)
                    break;
                level = &node->children;
                start = dot + 1;
            }
        }
        return roots;
    }

    std::vector<ItemRead> read(const std::vector<std::string>& itemIds) override {
        // Counted before anything can block or throw, so readCalls() shows that a read has begun;
        // calls after an abort count too.
        ++shared_->readCalls;
        if (aborted_)
            throw OPCError(kCallCancelled, "Error from Read");
        std::vector<ItemRead> results;
        results.reserve(itemIds.size());
        for (const std::string& id : itemIds) {
            const auto found = server_.items.find(id);
            // An unknown identifier fails only its own entry, which must still be added to keep
            // the results in line with itemIds.
            if (found == server_.items.end()) {
                results.push_back({false, kInvalidItemId, {}, Quality::Bad});
                continue;
            }
            results.push_back(readItem(found->second));
        }
        return results;
    }

    void abort() override {
        {
            // Without the lock the flag could be set just after a slow read has tested it but
            // before it waits; the notification would be lost and the full delay would pass.
            std::lock_guard lock(abortMutex_);
            aborted_ = true;
        }
        abortSignal_.notify_all();
    }

private:
    TelemetryValue valueOf(const Item& item, double number) const {
        if (item.type == vt::BStr)
            return TelemetryValue::ofText(item.text);
        if (item.type == vt::R4 || item.type == vt::R8 || item.type == vt::Date)
            return TelemetryValue::ofReal(item.type,
                                          item.type == vt::R4 ? static_cast<float>(number) : number);
        // Booleans and unlisted type numbers end here too. The rounded number stays 64 bits wide
        // whatever the type: a ui4 ramp from 4294967290 by 1 gives 4294967296 on its seventh read.
        return TelemetryValue::ofInteger(item.type, static_cast<std::int64_t>(std::llround(number)));
    }

    ItemRead readItem(const Item& item) {
        // The count before this read, so a ramp begins at its start: "ramp 1450 1" gives 1450,
        // 1451, 1452. Failing and aborted slow reads advance it as well.
        const long n = (*item.reads)++;
        switch (item.generator) {
        case Generator::Constant:
            return {true, 0, valueOf(item, item.number), Quality::Good};
        case Generator::Ramp:
            return {true, 0, valueOf(item, item.number + item.step * static_cast<double>(n)), Quality::Good};
        case Generator::Sine:
            // With amplitude 20 and period 60 the first read gives 0 and the sixteenth (n = 15)
            // gives 20. A period that is not positive becomes 1, which avoids a division by zero.
            return {true, 0,
                    valueOf(item, item.number * std::sin(2.0 * std::numbers::pi * static_cast<double>(n) /
                                                         (item.step > 0 ? item.step : 1.0))),
                    Quality::Good};
        case Generator::Failing:
            return {false, kUnspecifiedError, {}, Quality::Bad};
        case Generator::Stale:
            return {true, 0, valueOf(item, item.number), Quality::Bad};
        case Generator::Slow: {
            std::unique_lock lock(abortMutex_);
            // The wait releases the mutex, so abort() can take it, and returns true once the flag
            // is set. The remaining items of the call are still read then, further slow ones
            // ending at once.
            if (abortSignal_.wait_for(lock, std::chrono::milliseconds(static_cast<long>(item.step)),
                                      [this] { return aborted_.load(); }))
                return {false, kCallCancelled, {}, Quality::Bad};
            return {true, 0, valueOf(item, item.number), Quality::Good};
        }
        }
        return {};
    }

    // Owns the state server_ refers to, so a connection stays usable after the SimulatedNetwork is
    // gone.
    std::shared_ptr<SimulatedNetwork::Shared> shared_;
    const Server& server_;
    std::mutex abortMutex_;
    std::condition_variable abortSignal_;
    std::atomic<bool> aborted_ = false; // read unlocked at the start of a pass
};

} // namespace

// Works in one pass from top to bottom, so an item line reaches only the servers above it. Machine
// lines merely feed machines(); a server's machine is not checked against them.
std::shared_ptr<SimulatedNetwork> SimulatedNetwork::fromText(const std::string& text) {
    auto network = std::make_shared<SimulatedNetwork>();
    network->shared_ = std::make_shared<Shared>();
    Shared& shared = *network->shared_;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Does not return, and the parsing relies on that: code after a call to fail() takes the check
    // as passed. Lines are counted from 1, blank and comment lines included.
    auto fail = [&number](const std::string& why) {
        throw FixtureError("строка " + std::to_string(number) + ": " + why);
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || keyword[0] == '#')
            continue;
        if (keyword == "machine") {
            std::string name;
            if (!(words >> name))
                fail("нет имени компьютера");
            shared.machines.push_back(name);
        } else if (keyword == "server") {
            Server server;
            std::string status;
            if (!(words >> server.machine >> server.id >> status) || (status != "ok" && status != "fail"))
                fail("ожидается: server КОМПЬЮТЕР ИДЕНТИФИКАТОР ok|fail ОПИСАНИЕ");
            server.statusOk = status == "ok";
            // The rest of the line with its inner blanks; it stays empty when nothing follows the
            // status.
            std::getline(words >> std::ws, server.description);
            shared.servers.push_back(std::move(server));
        } else if (keyword == "item") {
            std::string serverId, typeName, generator;
            Item item;
            if (!(words >> serverId >> item.id >> typeName >> generator))
                fail("ожидается: item СЕРВЕР ПЕРЕМЕННАЯ ТИП ГЕНЕРАТОР");
            // Each part is a level of the server's tree of items.
            if (std::count(item.id.begin(), item.id.end(), '.') >= kDeepestItemId)
                fail("в имени переменной больше " + std::to_string(kDeepestItemId) + " уровней");
            std::vector<Server*> servers; // the same server on several machines
            for (Server& candidate : shared.servers)
                if (candidate.id == serverId)
                    servers.push_back(&candidate);
            if (servers.empty())
                fail("неизвестный сервер " + serverId);
            item.type = typeNumber(typeName);
            if (item.type < 0)
                fail("неизвестный тип " + typeName);
            // Split at blanks, so a str value joined again by value() has single spaces between
            // its words.
            std::vector<std::string> arguments;
            for (std::string word; words >> word;)
                arguments.push_back(word);
            // Reads a VALUE by item.type, which must be set before. A string takes all words from
            // index on and goes into item.text, with 0 as the number; other types use the one word
            // at index.
            auto value = [&](std::size_t index) {
                if (index >= arguments.size())
                    fail("нет значения");
                std::string joined = arguments[index];
                if (item.type == vt::BStr) {
                    for (std::size_t i = index + 1; i < arguments.size(); ++i)
                        joined += " " + arguments[i];
                    item.text = joined;
                    return 0.0;
                }
                double parsed = 0.0;
                if (item.type == vt::Date ? !readDate(joined, parsed) : !readNumber(joined, parsed))
                    fail("значение не читается: " + joined);
                return parsed;
            };
            // Takes a plain number whatever the item's type, so a ramp of dates starts from a day
            // count and not from DD.MM.YYYY.
            auto argument = [&](std::size_t index) {
                double parsed = 0.0;
                if (index >= arguments.size() || !readNumber(arguments[index], parsed))
                    fail("нет числа для генератора " + generator);
                return parsed;
            };
            if (generator == "const") {
                item.generator = Generator::Constant;
                item.number = value(0);
            } else if (generator == "ramp") {
                item.generator = Generator::Ramp;
                item.number = argument(0);
                item.step = argument(1);
            } else if (generator == "sine") {
                item.generator = Generator::Sine;
                item.number = argument(0);
                item.step = argument(1);
            } else if (generator == "failing") {
                item.generator = Generator::Failing;
            } else if (generator == "slow") {
                item.generator = Generator::Slow;
                item.step = argument(0);
                // The negated form also refuses a NaN, which from_chars accepts and which would
                // slip through a test for being outside the range.
                if (!(item.step >= 0 && item.step <= kLongestSlowReadMs))
                    fail("задержка чтения вне 0.." + std::to_string(kLongestSlowReadMs) + " мс");
                // argument(0) has shown that a first element exists. Without the delay, "slow 5000
                // 7" leaves 7 at index 0, as for const.
                arguments.erase(arguments.begin());
                item.number = value(0);
            } else if (generator == "stale") {
                item.generator = Generator::Stale;
                item.number = value(0);
            } else {
                fail("неизвестный генератор " + generator);
            }
            for (Server* server : servers) {
                // Each server gets its own counter, so reading the item on one machine does not
                // advance it on another.
                Item copy;
                copy.id = item.id;
                copy.type = item.type;
                copy.generator = item.generator;
                copy.number = item.number;
                copy.step = item.step;
                copy.text = item.text;
                server->items.insert_or_assign(item.id, std::move(copy));
            }
        } else {
            fail("неизвестное слово " + keyword);
        }
    }
    return network;
}

// An empty file gives a network with no machines or servers. Binary mode leaves carriage returns
// in the text, and fromText() takes them off.
std::shared_ptr<SimulatedNetwork> SimulatedNetwork::fromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw FixtureError("файл не открывается: " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return fromText(text.str());
}

std::shared_ptr<SimulatedNetwork> SimulatedNetwork::sample() {
    // Goes through the same parser as a file, so the server lines must precede the items.
    // Sim.Telemetry.1 is on two machines, and each of its item lines makes two items.
    return fromText(R"(# The simulated heat-network telemetry.
machine SCADA-1
machine SCADA-2
server . Sim.Telemetry.1 ok Имитатор телеметрии
server SCADA-1 Sim.Telemetry.1 ok Имитатор телеметрии SCADA-1
server SCADA-2 Sim.Broken.1 fail Сервер без связи
item Sim.Telemetry.1 Plant.Boiler.Temp r8 sine 20 60
item Sim.Telemetry.1 Plant.Boiler.Pressure r4 ramp 6.5 0.01
item Sim.Telemetry.1 Plant.Boiler.Running bool const 1
item Sim.Telemetry.1 Plant.Pump1.Running bool const 0
item Sim.Telemetry.1 Plant.Pump1.Speed ui2 ramp 1450 1
item Sim.Telemetry.1 Plant.Pump1.Hours ui4 ramp 4294967290 1
item Sim.Telemetry.1 Plant.Date date const 14.12.2026
item Sim.Telemetry.1 Plant.Name str const Котельная №1
item Sim.Telemetry.1 Network.Valve1.Open bool const 1
item Sim.Telemetry.1 Network.Valve2.Open bool const 0
item Sim.Telemetry.1 Network.Flow i4 ramp 120 2
item Sim.Telemetry.1 Network.Meter.Byte vt17 const 3
item Sim.Telemetry.1 Network.Meter.Old r8 stale 71.5
item Sim.Telemetry.1 Network.Meter.Broken r8 failing
)");
}

std::vector<std::string> SimulatedNetwork::machines() {
    return shared_->machines;
}

// Looks only at the identity's machine. Servers marked fail are listed too; they refuse at
// connect(), which reads the status.
std::vector<ServerEntry> SimulatedNetwork::servers(const OpcServerIdentity& identity) {
    const std::string machine = identity.machine.empty() ? "." : identity.machine;
    std::vector<ServerEntry> entries;
    for (const Server& server : shared_->servers)
        if (server.machine == machine)
            entries.push_back({server.description, server.id});
    return entries;
}

std::unique_ptr<TelemetryServer> SimulatedNetwork::connect(const std::string& serverId,
                                                           const OpcServerIdentity& identity) {
    const std::string machine = identity.machine.empty() ? "." : identity.machine;
    for (const Server& server : shared_->servers)
        if (server.machine == machine && server.id == serverId) {
            auto connection = std::make_unique<SimulatedServer>(shared_, server);
            connection->status();
            return connection;
        }
    throw OPCError(kServerFailure, "CoCreateInstanceEx ");
}

long SimulatedNetwork::readCalls() const {
    return shared_->readCalls;
}

// Adds up the item's counters over the servers that have it; an unknown identifier gives 0.
long SimulatedNetwork::readCount(const std::string& itemId) const {
    long count = 0;
    for (const Server& server : shared_->servers)
        if (const auto found = server.items.find(itemId); found != server.items.end())
            count += *found->second.reads;
    return count;
}

} // namespace pelta::opc
