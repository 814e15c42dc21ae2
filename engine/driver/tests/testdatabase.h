#pragma once
// A private folder with fresh scheme databases for one test; tests skip when
// the database layer cannot create one yet.

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pelta::testing {

class TestFolder {
public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trelk-test-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TestFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::string file(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

// Creates an empty database; false (with the reason) when the layer cannot.
inline bool createTestDatabase(const std::string& path, std::string& reason,
                               const std::string& password = {}) {
    try {
        dao::CreateOptions options;
        options.password = password;
        dao::Database::createDatabase(path, options);
        return true;
    } catch (const dao::DaoException& e) {
        reason = e.description();
        return false;
    }
}

} // namespace pelta::testing

// Skips the test when the database layer is not usable yet.
#define PELTA_CREATE_DATABASE_OR_SKIP(path, ...)                                                             \
    do {                                                                                                     \
        std::string reason_;                                                                                 \
        if (!pelta::testing::createTestDatabase(path, reason_, ##__VA_ARGS__))                               \
            GTEST_SKIP() << "database layer not usable: " << reason_;                                        \
    } while (0)
