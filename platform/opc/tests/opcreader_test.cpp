/*
 * Drives a COPCThread2 against simulated servers through one repeated cycle: GetTagValue() asks
 * for a tag and first gets "?", Wake() starts a pass, waitForPasses() waits for its end, and
 * GetTagValue() then gives the result. The Reader helper holds this setup, and the network's read
 * counters show how the thread called the server. Two tests bring their own server factory, one
 * with a server that is stuck and one that throws.
 */
#include "platform/opc/opcreader.h"
#include "platform/opc/simulatedserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace pelta::opc;
using namespace std::chrono_literals;

namespace {

const char* const kFixture = "server . S ok Sim\n"
                             "item S A i4 const 21\n"
                             "item S B r8 ramp 1 1\n"
                             "item S Slow r8 slow 5000 7\n"
                             "item S Bad r8 failing\n";

// The thread is declared last because its callbacks use the network, the log and the mutex: these
// are built before it and destroyed after it.
struct Reader {
    std::shared_ptr<SimulatedNetwork> network = SimulatedNetwork::fromText(kFixture);
    std::vector<std::string> log;
    std::mutex logMutex;
    COPCThread2 thread{[this] { return network->connect("S", {}); },
                       [this](const std::string& line) {
                           std::lock_guard lock(logMutex);
                           log.push_back(line);
                       }};
    Reader() { thread.Start(); }
    // One wake and the pass it starts.
    void pass() {
        // Taken before Wake(): a quick pass could otherwise be counted already, and the wait would
        // be for one more.
        const auto done = thread.passes();
        thread.Wake();
        // A failed assertion leaves only pass(); the calling test goes on.
        ASSERT_TRUE(thread.waitForPasses(done + 1, 10s));
    }
};

} // namespace

TEST(OpcReader, AnswersQueuedTagsAfterOnePass) {
    Reader reader;
    EXPECT_EQ(reader.thread.GetTagValue("A"), "?");
    EXPECT_EQ(reader.thread.GetTagValue(""), "");
    reader.pass();
    EXPECT_EQ(reader.thread.GetTagValue("A"), "21");
    // A tag naming no item and a failing item answer with their own tag text.
    EXPECT_EQ(reader.thread.GetTagValue("Nothing.Here"), "?");
    EXPECT_EQ(reader.thread.GetTagValue("Bad|2"), "?");
    reader.pass();
    EXPECT_EQ(reader.thread.GetTagValue("Nothing.Here"), "Nothing.Here");
    EXPECT_EQ(reader.thread.GetTagValue("Bad|2"), "Bad|2");
    EXPECT_EQ(reader.thread.GetTagValue(""), "");
    EXPECT_EQ(reader.network->readCount(""), 0);
}

TEST(OpcReader, ReadsEveryTagOfAPassInOneCall) {
    Reader reader;
    // A and A|2 name the same item and are read separately, but within one call: the item's count
    // rises by 2 per pass while readCalls() rises by 1.
    reader.thread.GetTagValue("A");
    reader.thread.GetTagValue("A|2");
    reader.thread.GetTagValue("B");
    const long callsBefore = reader.network->readCalls();
    reader.pass();
    EXPECT_EQ(reader.network->readCalls() - callsBefore, 1);
    EXPECT_EQ(reader.network->readCount("A"), 2);
    EXPECT_EQ(reader.thread.GetTagValue("A"), "21");
    EXPECT_EQ(reader.thread.GetTagValue("A|2"), "42");
    EXPECT_EQ(reader.thread.GetTagValue("B"), "1");
    reader.pass();
    EXPECT_EQ(reader.network->readCount("A"), 4);
    EXPECT_EQ(reader.thread.GetTagValue("B"), "2");
}

TEST(OpcReader, AFactorThatIsNoNumberCountsAsOneAndIsLoggedOnce) {
    Reader reader;
    reader.thread.GetTagValue("A|x");
    reader.pass();
    // The second pass reads the same tag again and must not log it again.
    reader.pass();
    EXPECT_EQ(reader.thread.GetTagValue("A|x"), "21");
    std::lock_guard lock(reader.logMutex);
    ASSERT_EQ(reader.log.size(), 1u);
    EXPECT_NE(reader.log[0].find("A|x"), std::string::npos);
}

TEST(OpcReader, AStoppedReaderKeepsItsLastValues) {
    Reader reader;
    reader.thread.GetTagValue("A");
    reader.pass();
    EXPECT_TRUE(reader.thread.Stop());
    EXPECT_TRUE(reader.thread.finished());
    reader.thread.Wake();
    EXPECT_EQ(reader.thread.GetTagValue("A"), "21");
    // First asked for after the stop, so no pass is left to read it.
    EXPECT_EQ(reader.thread.GetTagValue("B"), "?");
    reader.thread.Wake();
    EXPECT_EQ(reader.thread.GetTagValue("B"), "?");
}

TEST(OpcReader, ASlowItemNeverHoldsTheAskingSide) {
    Reader reader;
    reader.thread.GetTagValue("Slow");
    reader.thread.Wake();
    // Once the pass waits on the server, asking stays within the lock bound.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The server counts a call before it waits on the slow item, so a count of 1 shows that the
    // pass is inside read().
    while (reader.network->readCalls() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(reader.network->readCalls(), 1);
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(reader.thread.GetTagValue("Slow"), "?");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(reader.thread.Stop());
    // Well under the item's 5 seconds, so a Stop() that sat out the whole delay would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
}

// A server that ignores abort: Stop gives up at its bound, and the thread
// ends on its own later without the reader object.
TEST(OpcReader, StopGivesUpOnAServerThatDoesNotReturn) {
    struct Stuck : TelemetryServer {
        std::atomic<bool>* reading;
        explicit Stuck(std::atomic<bool>* flag) : reading(flag) {}
        ServerStatus status() override { return {"stuck", true}; }
        std::vector<BrowseNode> browse() override { return {}; }
        std::vector<ItemRead> read(const std::vector<std::string>& items) override {
            *reading = true;
            // Longer than both the 100 ms given to Stop() and the 500 ms checked below, so a
            // Stop() that waited for the read would fail the test.
            std::this_thread::sleep_for(600ms);
            return std::vector<ItemRead>(items.size());
        }
        void abort() override {}
    };
    std::atomic<bool> reading{false};
    auto thread = std::make_unique<COPCThread2>([&reading] { return std::make_unique<Stuck>(&reading); });
    thread->Start();
    thread->GetTagValue("A");
    thread->Wake();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Stop() has to meet a read in progress; an idle thread could end within the bound and make it
    // return true.
    while (!reading && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread->Stop(100ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(thread->GetTagValue("A"), "?");
    thread.reset();
}

TEST(OpcReader, AnUnconnectedReaderAnswersTagTexts) {
    // A factory that throws still lets the pass complete, and the tag answers with its whole text,
    // factor included.
    COPCThread2 thread([]() -> std::unique_ptr<TelemetryServer> { throw std::runtime_error("no server"); });
    thread.Start();
    thread.GetTagValue("A|2");
    thread.Wake();
    ASSERT_TRUE(thread.waitForPasses(1, 10s));
    EXPECT_EQ(thread.GetTagValue("A|2"), "A|2");
}
