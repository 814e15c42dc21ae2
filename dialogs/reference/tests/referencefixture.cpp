/*
 * Gives a test a throwaway folder on disk and plain SQL access to the databases in it. execute and
 * rows each open a connection of their own that ends with the call, so a test can mix them freely
 * with the code it exercises.
 */
#include "dialogs/reference/tests/referencefixture.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/dao/recordset.h"

namespace pelta::dialogs::testing {

namespace stdfs = std::filesystem;

Folder::Folder() {
    std::string pattern = (stdfs::temp_directory_path() / "reference-test-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so the real path can be taken from
    // pattern only after the call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

Folder::~Folder() {
    // With an error code remove_all reports a failed deletion there instead of throwing out of the
    // destructor.
    std::error_code ec;
    stdfs::remove_all(path_, ec);
}

std::string Folder::copyShipped(const std::string& name) const {
    const stdfs::path target = path_ / name;
    stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / name, target, stdfs::copy_options::overwrite_existing);
    return target.string();
}

void execute(const std::string& path, const std::string& sql, const dao::Params& params) {
    dao::Database db;
    db.open(path);
    db.execute(sql, params);
}

std::vector<std::string> rows(const std::string& path, const std::string& sql) {
    dao::Database db;
    db.open(path);
    dao::Recordset rs(db);
    rs.open(sql, dao::RecordsetType::Snapshot);
    std::vector<std::string> out;
    for (; !rs.isEOF(); rs.moveNext()) {
        std::string row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row += (i ? "|" : "") + (rs.value(i).isNullish() ? std::string("NULL") : rs.value(i).toText());
        out.push_back(row);
    }
    return out;
}

} // namespace pelta::dialogs::testing
