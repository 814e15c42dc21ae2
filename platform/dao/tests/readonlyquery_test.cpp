// The user-statement check: one statement that only reads passes; anything
// that writes, chains a second statement or attaches a file does not, and
// checking runs nothing.
#include <fstream>
#include <iterator>

#include "platform/dao/readonlyquery.h"
#include "testdb.h"

namespace pelta::dao::test {
namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReadOnlyQuery, OnlyOneReadingStatementPasses) {
    TempDir dir;
    const std::string path = dir.file("scheme.mdb");
    Database::createDatabase(path);
    {
        Database db;
        db.open(path);
        db.createTable(nodeTable());
        db.execute("INSERT INTO [Узел] ([kod], [uzel]) VALUES ('1', 'ТК1')");
    }
    const std::string before = bytesOf(path);
    Database db;
    db.open(path);
    const struct {
        const char* text;
        bool passes;
    } cases[] = {
        {"SELECT * FROM [Узел]", true},
        {"select kod, uzel from [Узел] where uzel = \"a;b\" ORDER BY kod", true},
        {"SELECT * FROM [Узел];  ", true},
        {" SELECT * FROM [Узел]", true},
        {"Узел", true}, // a table name: it does not compile, so nothing can run
        {"DELETE FROM [Узел]", false},
        {"DELETE * FROM [Узел]", false},
        {"SELECT 1; DROP TABLE [Узел]", false},
        {"SELECT * FROM [Узел]; DELETE FROM [Узел]", false},
        {"UPDATE [Узел] SET [geodz] = 1", false},
        {"INSERT INTO [Узел] ([kod]) VALUES ('2')", false},
        {"SELECT * INTO [Копия] FROM [Узел]", false},
        {"CREATE TABLE [x] ([a] LONG)", false},
        {"SELECT * FROM [/tmp/other.mdb].[Узел]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isReadOnlyQuery(db, c.text), c.passes) << c.text;
    db.close();
    EXPECT_EQ(bytesOf(path), before);
}

} // namespace
} // namespace pelta::dao::test
