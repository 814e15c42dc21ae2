// One pass of the telemetry reader over the simulated server against plain
// reads of the same items, while a user-interface loop asks for every tag
// each 100 ms; measured in the same run.
//
//   opc_bench [--tags N] [--slow-ms MS]   (defaults 10000 tags, one in a hundred slow by 200 ms)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/benchsupport.h"
#include "platform/opc/opcreader.h"
#include "platform/opc/simulatedserver.h"

using namespace pelta::opc;
using Clock = std::chrono::steady_clock;

namespace {

// The default period of duration<double> is one second, so the clock's integer ticks become
// fractional seconds without a cast: a span of 1500 ms gives 1.5.
double seconds(Clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: opc_bench [--tags N] [--slow-ms MS]\n"
    "  one pass of the telemetry reader over the simulated server against plain reads\n"
    "  --tags N        items of the server (10000)\n"
    "  --slow-ms MS    delay of one item in a hundred (200)\n";

int main(int argc, char* argv[]) {
    const pelta::benchsupport::BenchArguments arguments(argc, argv, kUsage, {"--tags", "--slow-ms"}, {},
                                                        pelta::benchsupport::BenchArguments::Sizes::None);
    // At least one tag, so the fixture is never without an item; a negative delay becomes 0.
    const int tags = std::max(1, arguments.integer("--tags", 10000));
    const int slowMs = std::max(0, arguments.integer("--slow-ms", 200));
    std::string fixture = "server . S ok Bench\n";
    std::vector<std::string> items;
    for (int i = 0; i < tags; ++i) {
        const std::string id = "Net.Object" + std::to_string(i) + ".Value";
        items.push_back(id);
        // Slow items are spread evenly at indexes 99, 199 and so on, which matches the tags / 100
        // printed below: 250 tags give two, and fewer than 100 give none.
        if (i % 100 == 99)
            fixture += "item S " + id + " r8 slow " + std::to_string(slowMs) + " " + std::to_string(i) + "\n";
        else
            fixture += "item S " + id + " r8 ramp " + std::to_string(i) + " 0.5\n";
    }
    const auto network = SimulatedNetwork::fromText(fixture);

    // Plain reads, one item a call.
    const auto server = network->connect("S", {});
    // The connection is already made, so only the reads are timed. They run one after another, so
    // the delays add up: with the defaults, 100 slow items of 200 ms make about 20 s.
    const auto plainStart = Clock::now();
    std::size_t good = 0;
    for (const std::string& id : items)
        good += server->read({id}).front().ok ? 1 : 0;
    const double plain = seconds(Clock::now() - plainStart);

    // The reader's pass, with the asking loop beside it.
    const auto bound = std::chrono::milliseconds(1000);
    // The connecting lambda holds `network` by reference, so `network` must outlive the reader;
    // being declared earlier, it is destroyed later.
    COPCThread2 reader([&network] { return network->connect("S", {}); }, {}, bound);
    reader.Start();
    Clock::duration longest{};
    // Works on the shared `longest` and never resets it, so the maximum builds up over rounds
    // until the caller clears it.
    auto askAll = [&] {
        for (const std::string& id : items) {
            const auto start = Clock::now();
            reader.GetTagValue(id);
            longest = std::max(longest, Clock::now() - start);
        }
    };
    // This round runs before the pass is timed, yet its calls count towards `longest` too.
    askAll();
    const auto passStart = Clock::now();
    reader.Wake();
    int rounds = 0;
    // The end of the pass is noticed only between rounds, so the measured time can include the
    // rest of a 100 ms sleep and one asking round.
    while (reader.passes() < 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        askAll();
        ++rounds;
    }
    const double pass = seconds(Clock::now() - passStart);
    // The same asking with the reader idle: the machine's own noise.
    const Clock::duration duringPass = longest;
    longest = {};
    // As many rounds as during the pass, because a maximum tends to grow with the number of
    // samples.
    for (int i = 0; i < rounds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        askAll();
    }
    const Clock::duration idle = longest;
    // Puts back the figure from the pass, which the report prints as `longest`.
    longest = duringPass;
    std::size_t shown = 0;
    // Asks directly rather than through askAll, so these calls leave `longest` alone; "?" counts
    // as no value.
    for (const std::string& id : items)
        shown += reader.GetTagValue(id) != "?" ? 1 : 0;
    reader.Stop();

    std::printf("tags %d (%d slow by %d ms), plain reads good %zu, values shown after the pass %zu\n", tags,
                tags / 100, slowMs, good, shown);
    std::printf("plain reads, one item a call: %.3f s\n", plain);
    std::printf("reader pass (from wake to published): %.3f s, ratio to plain reads %.3f (aim <= 1.5)\n",
                pass, plain > 0 ? pass / plain : 0.0);
    // With the 1000 ms bound, a longest call of 5 ms gives 0.005, and the aim of 0.01 is reached
    // at 10 ms.
    std::printf(
        "asking rounds during the pass %d, longest GetTagValue %.3f ms, ratio to the %lld ms lock bound "
        "%.5f (aim <= 0.01)\n",
        rounds, seconds(longest) * 1000.0, static_cast<long long>(bound.count()),
        seconds(longest) / std::chrono::duration<double>(bound).count());
    std::printf(
        "longest GetTagValue over as many rounds with the reader idle %.3f ms, ratio to the lock bound "
        "%.5f\n",
        seconds(idle) * 1000.0, seconds(idle) / std::chrono::duration<double>(bound).count());
    return 0;
}
