// trelk's results do not depend on the number of worker threads: the same
// network run with one and with four threads ends with the same tables,
// every value to the bit, after each run of an engineer's sequence.

#include "engine/trelk/tests/trelkrun.h"
#include "tools/netgen/netgen.h"
#include "tools/netgen/tests/canonicaldump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace pelta::engine::testing {
namespace {

// The first line where two dumps differ, for the failure message.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::istringstream in1(a), in2(b);
    std::string l1, l2;
    for (int line = 1;; ++line) {
        const bool more1 = static_cast<bool>(std::getline(in1, l1));
        const bool more2 = static_cast<bool>(std::getline(in2, l2));
        if (!more1 && !more2)
            return "no difference";
        if (!more1 || !more2 || l1 != l2)
            return "line " + std::to_string(line) + ":\n  " + l1 + "\n  " + l2;
    }
}

class Threads : public ::testing::Test {
protected:
    // Runs each step of the sequence on both copies and compares them after it.
    void compareRuns(const std::string& network) {
        copyNetworkInto(one_, network);
        copyNetworkInto(four_, network);
        const std::vector<std::vector<std::string>> steps = {
            {"-Tn", "-25", "-dross", "-dross_yes"},
            {"-Tn", "-25"},
            {"-Tn", "-25", "-leto"},
            {"-Tn", "-25", "-dross", "-dross_yes", "-tg"},
        };
        for (const std::vector<std::string>& step : steps) {
            std::vector<std::string> withOne = step, withFour = step;
            withOne.insert(withOne.end(), {"-threads", "1"});
            withFour.insert(withFour.end(), {"-threads", "4"});
            const TrelkRun a = runTrelk(one_, withOne);
            const TrelkRun b = runTrelk(four_, withFour);
            const std::string stepText = ::testing::PrintToString(step);
            ASSERT_TRUE(contains(a.output, "Потоков расчета: 1\n")) << a.output;
            ASSERT_TRUE(contains(b.output, "Потоков расчета: 4\n")) << b.output;
            EXPECT_EQ(a.exitStatus, b.exitStatus) << stepText;
            const std::string dumpOne = netgen::testing::canonicalDump(one_.path());
            const std::string dumpFour = netgen::testing::canonicalDump(four_.path());
            // A step that wrote nothing would compare nothing.
            EXPECT_NE(dumpOne.find("UT_OUT"), std::string::npos);
            EXPECT_TRUE(dumpOne == dumpFour) << stepText << ": " << firstDifference(dumpOne, dumpFour);
            // The protocols differ only in the thread-count line and the file's path.
            const std::string lineFour = "Потоков расчета: 4";
            std::string protocolFour = b.output;
            protocolFour.replace(protocolFour.find(lineFour), lineFour.size(), "Потоков расчета: 1");
            for (std::size_t at = protocolFour.find(four_.path()); at != std::string::npos;
                 at = protocolFour.find(four_.path(), at + 1))
                protocolFour.replace(at, four_.path().size(), one_.path());
            EXPECT_TRUE(a.output == protocolFour)
                << stepText << ": " << firstDifference(a.output, protocolFour);
        }
    }

    SchemeFixture one_, four_;
};

TEST_F(Threads, TheDemoGivesTheSameTablesOnOneAndFourThreads) {
    const std::string demo = demoNetworkPath();
    if (demo.empty())
        GTEST_SKIP() << "no demo network";
    compareRuns(demo);
}

// Several sources and enough pipe sections that the work is shared out.
TEST_F(Threads, AGeneratedNetworkGivesTheSameTablesOnOneAndFourThreads) {
    netgen::Options options;
    options.consumers = 3000;
    options.sources = 3;
    options.seed = 47;
    const std::string programDir = PELTA_PROGRAM_DIR;
    const std::string path = one_.file("generated.mdb");
    netgen::writeSchemeDatabase(programDir + "/Основная.mdb", path,
                                netgen::generateNetwork(options, netgen::loadReferenceData(programDir)));
    compareRuns(path);
}

} // namespace
} // namespace pelta::engine::testing
