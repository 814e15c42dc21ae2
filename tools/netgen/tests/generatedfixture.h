#pragma once
// Generated networks for the generator's tests: the shipped reference data
// and template of the program folder, and a scratch folder per test that
// the networks are written into and that goes with the test.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tools/netgen/netgen.h"

namespace pelta::netgen::testing {

inline const ReferenceData& reference() {
    static const ReferenceData ref = loadReferenceData(PELTA_PROGRAM_DIR);
    return ref;
}

inline std::string templatePath() {
    return (std::filesystem::path(PELTA_PROGRAM_DIR) / "Основная.mdb").string();
}

class GeneratedNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/netgen_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The network of `o` written as `name` into the scratch folder; its path.
    std::string make(const std::string& name, const Options& o) {
        const std::string path = (std::filesystem::path(dir_) / name).string();
        writeSchemeDatabase(templatePath(), path, generateNetwork(o, reference()));
        return path;
    }
    std::string dir_;
};

} // namespace pelta::netgen::testing
