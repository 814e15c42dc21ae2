/*
 * Gives each test a fresh directory and a started store library, and lets it build or inspect file
 * images byte by byte. The fixture starts the library after creating the directory and stops it
 * before deleting the directory. The integer helpers read and write low byte first and go through
 * at(), so an offset outside the buffer throws instead of touching other memory.
 */
#pragma once
// Shared helpers of the store tests: a private temporary folder, raw file
// access and an expectation on the store's error codes.

#include "converter/store/store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pelta::store::testing {

using Bytes = std::vector<std::uint8_t>;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "storetest-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so the directory name is known
        // only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        storeInit(10);
    }
    void TearDown() override {
        // The library stops before its files are removed; the error_code overload keeps a failed
        // removal from throwing.
        storeShutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }

    std::string dir_;
};

// A file that cannot be opened gives an empty result, the same as an empty file.
inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint16_t u16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline std::int32_t i32(const Bytes& b, std::size_t at) {
    // The top byte is made unsigned before the shift, since a value of 128 or more shifted by 24
    // does not fit an int.
    return static_cast<std::int32_t>(b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
                                     (static_cast<std::uint32_t>(b.at(at + 3)) << 24));
}
inline void set16(Bytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void set32(Bytes& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Runs `f` and returns the store's error code, or 0 when nothing was raised.
template <class F> int errorOf(F&& f) {
    // Exceptions other than StoreError pass through to the test.
    try {
        f();
    } catch (const StoreError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
        return e.code();
    }
    return 0;
}

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace pelta::store::testing
