/*
 * Builds throwaway databases on disk for tests; a temporary folder object owns the files and
 * deletes them when it is destroyed. Table definitions are derived from the schema model of a
 * shipped database, so a test table has the model's column names, types and sizes. Constructing a
 * database creates its file, opens it and adds the requested tables, and rows then go in as
 * parameterised INSERT statements. The folder object has to outlive the databases made in it.
 */
#pragma once
// Small databases for the lookup tests: tables made from the schema model of
// a shipped database, rows inserted by column name.

#include "data/schemacatalogue.h"
#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"
#include "platform/dao/variant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace pelta::engine::lookups::testing {

class FixtureFolder {
public:
    FixtureFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lookups-test-XXXXXX").string();
        // mkdtemp overwrites the X characters inside pattern with the name it picked, so the
        // buffer must be writable and path_ is taken from it after the call.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~FixtureFolder() {
        // The error_code overload does not throw on a failed removal; an exception leaving the
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would name the same folder, and the first of the two destroyed would delete it under
    // the other.
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The table as the schema model of `fileName` describes it.
inline dao::TableDef modelTableDef(std::string_view fileName, std::string_view table) {
    const data::TableInfo* info = data::findTable(fileName, table);
    if (info == nullptr)
        throw std::logic_error("no table " + std::string(table) + " in the model of " +
                               std::string(fileName));
    dao::TableDef def{std::string(info->name)};
    for (const data::ColumnInfo& c : info->columns)
        def.addField(c.autoIncrement ? dao::FieldDef::counter(std::string(c.name))
                                     : dao::FieldDef::of(std::string(c.name), c.type, c.size));
    return def;
}

// A database file `name` in `folder` with the model's tables of `fileName`.
class FixtureDatabase {
public:
    FixtureDatabase(const FixtureFolder& folder, const std::string& name, std::string_view modelFile,
                    std::initializer_list<std::string_view> tables)
        : modelFile_(modelFile) {
        const std::string path = (folder.path() / name).string();
        dao::CreateOptions options;
        dao::Database::createDatabase(path, options);
        dao::OpenOptions open;
        db_.open(path, open);
        for (std::string_view t : tables)
            db_.createTable(modelTableDef(modelFile_, t));
    }

    dao::Database& db() { return db_; }

    void createTable(const dao::TableDef& def) { db_.createTable(def); }

    // One row: column names and values.
    void insert(std::string_view table, std::vector<std::pair<std::string, dao::Variant>> values) {
        std::string sql = "INSERT INTO " + dao::bracketName(table) + " (";
        std::string marks;
        dao::Params params;
        // Names, marks and params grow in step, so the n-th mark binds the n-th value: two pairs
        // give two bracketed names and "?, ?".
        for (std::size_t i = 0; i < values.size(); ++i) {
            sql += (i ? ", " : "") + dao::bracketName(values[i].first);
            marks += i ? ", ?" : "?";
            params.push_back(values[i].second);
        }
        db_.execute(sql + ") VALUES (" + marks + ")", params);
    }

private:
    std::string modelFile_;
    dao::Database db_;
};

} // namespace pelta::engine::lookups::testing
