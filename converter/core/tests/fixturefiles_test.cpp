// The fixture files kept under converter/pelta3cnv/tests/fixtures are what the
// fixture writer produces; PELTA_UPDATE_FIXTURES=1 writes them again.

#include "converter/core/tests/fixtureproject.h"
#include "converter/store/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace pelta::converter::testing {
namespace {

namespace stdfs = std::filesystem;

// Points into the source tree, so an update run changes the kept files themselves.
const stdfs::path kFixtures = stdfs::path(PELTA_SOURCE_DIR) / "converter/pelta3cnv/tests/fixtures";

class FixtureFiles : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in the buffer, so `pattern` holds the real folder name
    // only after the call. The store must be set up before a fixture is written.
    void SetUp() override {
        std::string pattern = (stdfs::temp_directory_path() / "cnvfix-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        store::storeInit(10);
    }
    void TearDown() override {
        store::storeShutdown();
        stdfs::remove_all(dir_);
    }
    stdfs::path dir_;
};

// The variable only has to exist: even "0" turns updating on. The files are then written over the
// kept ones and compared with themselves; otherwise they go to the temporary folder and must match
// byte for byte.
TEST_F(FixtureFiles, KeptFilesAreWhatTheWriterMakes) {
    const bool update = std::getenv("PELTA_UPDATE_FIXTURES") != nullptr;
    const stdfs::path out = update ? kFixtures : dir_;
    stdfs::create_directories(out);
    standardProject().write((out / "standard.mag").string());
    standardScheme().write((out / "standard.cxe").string());
    writeStandardHelp((out / "devuzed.hlp").string());
    writeTextFile((out / "standard.txt").string(), standardTxt());
    writeTextFile((out / "standard.txt2").string(), standardTxt2());
    for (const char* name : {"standard.mag", "standard.cxe", "devuzed.hlp", "standard.txt", "standard.txt2"})
        EXPECT_EQ(fileBytes((out / name).string()), fileBytes((kFixtures / name).string())) << name;
}

} // namespace
} // namespace pelta::converter::testing
