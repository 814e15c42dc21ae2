#pragma once
// Small temporary databases for the tests of the database layer.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

namespace pelta::dao::test {

// A private temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "daotestXXXXXX").string();
        path_ = ::mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs `f` and returns the Jet error number it threw (0 when it did not throw).
template <typename F> int errorOf(F&& f) {
    try {
        f();
    } catch (const DaoException& e) {
        return e.errorCode();
    }
    return 0;
}

// The "Узел" table of a scheme: nomer counter with PrimaryKey, node key, a double and a flag.
inline TableDef nodeTable(const std::string& name = "Узел") {
    TableDef t(name);
    t.addField(FieldDef::counter("nomer"));
    t.addField(FieldDef::text("kod", 5));
    t.addField(FieldDef::text("uzel", 25));
    t.addField(FieldDef::text("pr", 1)).defaultValue = "\" \"";
    t.addField("geodz", DataType::Double);
    t.addField("pr_videlen", DataType::Boolean);
    t.addField("datenew", DataType::Date);
    t.addIndex(IndexDef::primaryKey("nomer"));
    t.addIndex(IndexDef::uniqueOn("key", {{"kod"}, {"uzel"}, {"pr"}}));
    return t;
}

// A fresh database with the node table, open in `db`.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("scheme.mdb");
        Database::createDatabase(path);
        db.open(path);
        db.createTable(nodeTable());
    }
    void addNode(const std::string& kod, const std::string& uzel, double geodz = 0) {
        db.execute("INSERT INTO [Узел] (kod, uzel, pr, geodz) VALUES (?, ?, 'П', ?)", {kod, uzel, geodz});
    }
    TempDir dir;
    std::string path;
    Database db;
};

} // namespace pelta::dao::test
