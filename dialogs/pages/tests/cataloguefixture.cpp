/*
 * Builds a private program folder for a test, in which the three catalogues of kCatalogues hold
 * the schema model's tables without rows and the other entries are links. SetUp makes the folder
 * first, then the catalogues, and then loads the library tables from them through base_. The row
 * and statement helpers join base_ with a file name and open a connection of their own for the
 * call. Since the library tables are loaded while the catalogues are empty, a test that needs its
 * rows there loads the tables again.
 */
#include "dialogs/pages/tests/cataloguefixture.h"

#include <algorithm>
#include <filesystem>

#include "data/schemacatalogue.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"
#include "testsupport/programfolder.h"

namespace pelta::dialogs::testing {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kCatalogues[] = {"СтандОбор.mdb", "Вспомогат.mdb", "Справочная.mdb"};

void makeEmptyFromModel(const std::string& path, const char* file) {
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    for (const data::TableInfo& table : data::database(file)->tables) {
        std::string sql = "CREATE TABLE " + dao::bracketName(table.name) + " (";
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            sql += (i ? ", " : "") + dao::bracketName(table.columns[i].name) + " " +
                   std::string(table.columns[i].declaredType);
        db.execute(sql + ")");
    }
}

} // namespace

void CatalogueTest::SetUp() {
    PagesTest::SetUp();
    // The catalogues are made below; the rest is linked.
    const stdfs::path program =
        pelta::testing::makeProgramFolder(PELTA_PROGRAM_DIR, stdfs::path(folder_) / "program", [](const stdfs::path& p) {
            // The comparison is by content, as one side is a std::string, and on the bare file
            // name, not the path.
            const std::string name = p.filename().string();
            return std::find(std::begin(kCatalogues), std::end(kCatalogues), name) == std::end(kCatalogues)
                       ? pelta::testing::ProgramEntry::Link
                       : pelta::testing::ProgramEntry::Leave;
        });
    for (const char* file : kCatalogues)
        makeEmptyFromModel((program / file).string(), file);
    // The slash at the end is needed because the helpers append the file name directly.
    base_ = program.string() + "/";
    loadLibraryTables("Узел", base_, scheme_);
    setLibraryPaths("Узел", base_, scheme_);
}

void CatalogueTest::addCatalogueRow(const std::string& file, const std::string& table,
                                    const std::map<std::string, dao::Variant>& values) {
    dao::SqlText insert("INSERT INTO ");
    insert.table(table).sql(" (");
    bool first = true;
    // Both loops walk the same std::map, so the values come out in the order of their columns.
    for (const auto& [column, value] : values) {
        insert.sql(first ? "" : ", ").field(column);
        first = false;
    }
    insert.sql(") VALUES (");
    first = true;
    for (const auto& [column, value] : values) {
        insert.sql(first ? "" : ", ").value(value);
        first = false;
    }
    insert.sql(")");
    dao::Database db;
    db.open(base_ + file);
    db.execute(insert);
}

void CatalogueTest::executeOn(const std::string& file, const std::string& sql) {
    dao::Database db;
    db.open(base_ + file);
    db.execute(sql);
}

CEditGrid& pickerGrid(QDialog* dialog) {
    return *dialog->findChild<CEditGrid*>();
}

void clickPickerRow(CFromInfo& picker, int row) {
    CEditGrid& grid = pickerGrid(&picker);
    // Grid cells count from 0 and GridCellInfo rows from 1: data row 1 is cell row 0 here and row
    // 1 below.
    grid.setCurrentCell(row - 1, 1);
    GridCellInfo cell;
    cell.column = 1;
    cell.row = row;
    picker.OnGridEnter(grid, cell);
}

} // namespace pelta::dialogs::testing
