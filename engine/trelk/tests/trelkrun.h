#pragma once
// trelk as a process on a fixture scheme, and values read back from its tables.

#include "engine/load/tests/schemefixture.h"
#include "platform/dao/recordset.h"
#include "testsupport/processrun.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace pelta::engine::testing {

struct TrelkRun {
    std::string output;
    int exitStatus;
};

// Closes the fixture's database and runs trelk on it with `options`; its user
// data folder (the analysis database) lies in the fixture's folder.
inline TrelkRun runTrelk(SchemeFixture& scheme, std::vector<std::string> options) {
    scheme.db().close();
    options.insert(options.begin(), scheme.path());
    const auto r =
        pelta::testing::runProcess(TRELK_PROGRAM, options,
                                   {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + scheme.file("config"),
                                    "XDG_DATA_HOME=" + scheme.file("data")});
    return {r.output, r.exitStatus};
}

// One row of a result table as a number: the first column of the query; NaN without a row.
inline double resultValue(const std::string& path, const std::string& sql, const dao::Params& params = {}) {
    dao::Database db;
    db.open(path);
    dao::Recordset rs(db);
    rs.open(sql, params, dao::RecordsetType::Snapshot);
    return rs.isEOF() ? std::nan("") : rs.value(0).toDouble();
}

// The demo network the build made; empty when there is none.
inline std::string demoNetworkPath() {
    const std::string demo = std::string(PELTA_PROGRAM_DIR) + "/demo.mdb";
    return std::filesystem::exists(demo) ? demo : std::string();
}

// Replaces the fixture's database with a copy of the network at `path`.
inline void copyNetworkInto(SchemeFixture& scheme, const std::string& path) {
    scheme.db().close();
    std::filesystem::copy_file(path, scheme.path(), std::filesystem::copy_options::overwrite_existing);
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace pelta::engine::testing
