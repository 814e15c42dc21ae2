/*
 * Gives each test derived from it a fresh temporary folder, with the store initialised before the
 * body and shut down before the folder is deleted.
 */
#pragma once
// A private folder and an initialised store for the converter's tests.

#include "converter/store/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pelta::converter::testing {

class StoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "cnvtest-XXXXXX").string();
        // mkdtemp writes the real name over the X's, so it needs a writable buffer, and dir_ takes
        // it afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        store::storeInit(10);
    }
    void TearDown() override {
        store::storeShutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

} // namespace pelta::converter::testing
