#pragma once
// The fixture of pelta3cnv's process tests: a private folder with the
// standard input files ("in"), an output folder ("out") and a temporary
// folder ("tmp"), and a run that checks the inputs stay as they were and no
// temporary file is left.

#include "converter/core/tests/databasedump.h"
#include "converter/core/tests/fixturewriter.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "testsupport/processrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace pelta::converter::testing {

using pelta::testing::ProcessResult;
using pelta::testing::runProcess;

namespace stdfs = std::filesystem;

inline const stdfs::path kSource = stdfs::path(PELTA_SOURCE_DIR) / "converter/pelta3cnv/tests";

inline std::string readText(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> entries(const stdfs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Pelta3cnvProcess : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (stdfs::temp_directory_path() / "pelta3cnv-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* d : {"in", "out", "tmp"})
            stdfs::create_directories(root_ / d);
        for (const char* name : {"standard.mag", "standard.cxe", "standard.txt", "standard.txt2"})
            stdfs::copy_file(kSource / "fixtures" / name, in(name));
    }
    void TearDown() override { stdfs::remove_all(root_); }

    std::string in(const std::string& name) const { return (root_ / "in" / name).string(); }
    std::string out(const std::string& name) const { return (root_ / "out" / name).string(); }

    std::string program_ = PELTA3CNV_PROGRAM;

    ProcessResult run(const std::vector<std::string>& args) {
        std::map<std::string, std::uint64_t> before;
        for (const auto& name : entries(root_ / "in"))
            before[name] = fileHash(in(name));
        ProcessResult r = runProcess(program_, args, {"TMPDIR=" + (root_ / "tmp").string()});
        for (const auto& [name, hash] : before)
            EXPECT_EQ(fileHash(in(name)), hash) << name << " was changed";
        EXPECT_TRUE(entries(root_ / "tmp").empty()) << "temporary files left behind";
        return r;
    }

    // x and y of the row with key `nomer`, "x,y" ("-" for Null).
    std::string pointOf(const std::string& db, const std::string& table, int nomer) {
        pelta::dao::Database d;
        pelta::dao::OpenOptions o;
        o.readOnly = true;
        d.open(db, o);
        pelta::dao::Recordset rs(d);
        rs.open("SELECT x, y FROM [" + table + "] WHERE nomer = " + std::to_string(nomer),
                pelta::dao::RecordsetType::Snapshot);
        if (rs.isEOF())
            return "no row";
        auto t = [](const pelta::dao::Variant& v) { return v.isNullish() ? std::string("-") : v.toText(); };
        return t(rs.value(0)) + "," + t(rs.value(1));
    }

    // A program folder of its own: the program, the shipped template and
    // scheme catalogue, and the field help file.
    std::string ownProgram() {
        const stdfs::path bin = root_ / "bin";
        const stdfs::path shipped = stdfs::path(PELTA3CNV_PROGRAM).parent_path();
        stdfs::create_directories(bin);
        stdfs::copy_file(PELTA3CNV_PROGRAM, bin / "pelta3cnv");
        for (const char* name : {"Основная.mdb", "Вспомогат.mdb"}) {
            stdfs::copy_file(shipped / name, bin / name);
            stdfs::permissions(bin / name, stdfs::perms::owner_read | stdfs::perms::owner_write);
        }
        stdfs::copy_file(kSource / "fixtures" / "devuzed.hlp", bin / "devuzed.hlp");
        return (bin / "pelta3cnv").string();
    }

    stdfs::path root_;
};

} // namespace pelta::converter::testing
