/*
 * Checks the kilobyte texts for disk space and memory, and that the running machine reports a
 * memory size.
 */
#include <gtest/gtest.h>

#include "app/shell/aboutfigures.h"

namespace pelta::app {
namespace {

TEST(AboutFigures, KilobytesBeyondFourGigabytes) {
    // The 64-bit factor matters: 10 gigabytes in bytes do not fit in 32 bits.
    const std::uint64_t gigabyte = 1024ull * 1024 * 1024;
    EXPECT_EQ(diskText(2 * gigabyte), "Свободно 2097152 Кб");
    EXPECT_EQ(diskText(10 * gigabyte), "Свободно 10485760 Кб");
    EXPECT_EQ(diskText(std::nullopt), "Недоступно");
    EXPECT_EQ(memoryText(16 * gigabyte), "16777216 Кб");
}

TEST(AboutFigures, TheMachineReportsItsMemory) {
    const auto memory = installedMemoryBytes();
    ASSERT_TRUE(memory);
    EXPECT_GT(*memory, 1024ull * 1024);
}

} // namespace
} // namespace pelta::app
