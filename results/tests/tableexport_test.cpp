// The table window's rows into a workbook: a failed export leaves the file
// that was there and tells no viewer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "exchange/excelsink.h"
#include "platform/dao/database.h"
#include "results/tableexport.h"
#include "results/tests/tablefixture.h"

namespace pelta::results {
namespace {

// Reads in binary, so that two states of a file compare byte for byte. A file that cannot be
// opened gives an empty string, which differs from the text the tests put there.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TableExport, AFailedExportKeepsTheOldWorkbookAndOpensNothing) {
    testing::TableFixture fixture;
    dao::Database db;
    db.open(fixture.pipeDatabase("pipes.mdb", 3000));
    const std::string target = fixture.path("table.xlsx");
    const std::string old = "the workbook that was there";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // link gets the path.
    std::ofstream(target, std::ios::binary) << old;

    struct Case {
        const char* what;
        const char* statement;
        int rowOffset; // near the sheet's last row: the second block does not fit
    };
    // The first case leaves 2500 rows below the offset for the 3000 of the table, so the export
    // fails after a first block has been taken. The second fails in the query itself, with room to
    // spare.
    const Case cases[] = {
        {"second block refused", "SELECT * FROM [Участок теплопровода]", 1048576 - 2500},
        {"database error", "SELECT [nosuchfield] FROM [Участок теплопровода]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A link of its own for each case, since a failed export leaves it unusable, as checked
        // below.
        exchange::CExcelAutomation link;
        link.Open(target);
        int viewed = 0;
        link.viewer = [&](const std::string&) { ++viewed; };
        TableExport what;
        what.columns = {{1, "name"}, {2, "dlina"}};
        what.header = false;
        what.rowOffset = c.rowOffset;
        std::string error;
        EXPECT_FALSE(exportTableRows(db, dao::SqlText(c.statement), "nomer", what, link, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(viewed, 0);
        EXPECT_FALSE(link.usable());
        EXPECT_EQ(fileBytes(target), old);
        // No partly written file stays beside the target.
        EXPECT_FALSE(std::filesystem::exists(target + ".part"));
        // The link writes nothing afterwards either.
        EXPECT_FALSE(link.Release());
        EXPECT_EQ(fileBytes(target), old);
        EXPECT_EQ(viewed, 0);
    }
}

TEST(TableExport, AWholeExportReplacesTheWorkbookAndOpensIt) {
    testing::TableFixture fixture;
    dao::Database db;
    db.open(fixture.pipeDatabase("pipes.mdb", 3000));
    const std::string target = fixture.path("table.xlsx");
    std::ofstream(target, std::ios::binary) << "old";
    exchange::CExcelAutomation link;
    link.Open(target);
    int viewed = 0;
    link.viewer = [&](const std::string&) { ++viewed; };
    TableExport what;
    what.columns = {{1, "name"}};
    std::string error;
    EXPECT_TRUE(
        exportTableRows(db, dao::SqlText("SELECT * FROM [Участок теплопровода]"), "nomer", what, link, error))
        << error;
    // The viewer has been told by the time the export returns, once and without a Release call
    // here.
    EXPECT_EQ(viewed, 1);
    EXPECT_NE(fileBytes(target), "old");
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

} // namespace
} // namespace pelta::results
