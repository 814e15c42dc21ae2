// A read scope holds one lock over its statements: another program's write
// waits for its end, and a running transaction is left to itself.
#include <sqlite3.h>

#include <memory>

#include "platform/dao/readscope.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "testdb.h"

namespace pelta::dao::test {
namespace {

// A statement as another program runs it, without waiting for a lock.
int runFromOutside(const std::string& path, const char* sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    return sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) & 0xff;
}

int writeFromOutside(const std::string& path) {
    return runFromOutside(path, "INSERT INTO plain VALUES (2)");
}

long rowsOf(Database& db) {
    Recordset rs(db);
    rs.open("SELECT * FROM [plain]", RecordsetType::Snapshot);
    long n = 0;
    for (; !rs.isEOF(); rs.moveNext())
        ++n;
    return n;
}

TEST(ReadScope, HoldsOneReadUntilItsEndAndLeavesATransactionAlone) {
    TempDir dir;
    const std::string path = dir.file("scheme.mdb");
    Database::createDatabase(path);
    ASSERT_EQ(runFromOutside(path, "CREATE TABLE plain (x INTEGER); INSERT INTO plain VALUES (1)"),
              SQLITE_OK);
    OpenOptions readOnly;
    readOnly.readOnly = true;
    Database reader;
    reader.open(path, readOnly);
    {
        const ReadScope read(reader);
        EXPECT_EQ(rowsOf(reader), 1);
        EXPECT_EQ(writeFromOutside(path), SQLITE_BUSY);
        EXPECT_EQ(rowsOf(reader), 1);
    }
    EXPECT_EQ(writeFromOutside(path), SQLITE_OK);
    EXPECT_EQ(rowsOf(reader), 2);

    Database writer;
    writer.open(path);
    {
        DatabaseTransaction change(writer);
        {
            const ReadScope read(writer); // inside the transaction: nothing of its own
            writer.execute("INSERT INTO [plain] ([x]) VALUES (3)");
        }
        change.commit();
    }
    EXPECT_EQ(rowsOf(reader), 3);
}

} // namespace
} // namespace pelta::dao::test
