// A database with a password is encrypted at rest: what setting, changing
// and removing the password keep and refuse, what a damaged or foreign file
// gives on opening (and that such an open changes no byte), copies and
// attached files, and where temporary data goes.

#include "platform/dao/tests/testdb.h"

#include "platform/dao/databaseinternals.h"
#include "testsupport/tabledump.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace pelta::dao::test {
namespace {

namespace stdfs = std::filesystem;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool plainHeader(const std::string& path) {
    return fileBytes(path).compare(0, 16, std::string("SQLite format 3\0", 16)) == 0;
}

// The names of the files in `folder`, sorted.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

long long queryNumber(Database& db, const std::string& sql) {
    Recordset rs(db);
    rs.open(sql, RecordsetType::Snapshot);
    return rs.value(0).toInt64();
}

// A scheme of nodes with texts that must not show in an encrypted file, a
// counter, a query definition and a user version of its own.
class EncryptionTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        db.setUserVersion(7);
        for (int i = 1; i <= 300; ++i)
            addNode("1", "Узел-тайна " + std::to_string(i), i * 0.25);
        db.createQueryDef({"Тайный запрос", "SELECT * FROM [Узел] WHERE uzel LIKE 'Узел*'"});
        db.close();
        plain = testing::tableDumps(path);
    }
    std::map<std::string, std::string> plain; // the tables before any password
};

TEST_F(EncryptionTest, SetChangeAndRemoveKeepEveryTableAndEncryptInBetween) {
    const auto differing = [&](const std::string& password) {
        return testing::differingTables(plain, testing::tableDumps(path, password));
    };
    db.open(path);
    db.newPassword("", "первый");
    EXPECT_TRUE(db.hasPassword());
    db.close();

    EXPECT_FALSE(plainHeader(path));
    const std::string bytes = fileBytes(path);
    for (const char* text : {"Узел-тайна", "Тайный запрос", "CREATE TABLE", "pelta_counters"})
        EXPECT_EQ(bytes.find(text), std::string::npos) << text;
    EXPECT_EQ(differing("первый"), std::vector<std::string>{});

    db.open(path, OpenOptions{false, false, "первый"});
    db.newPassword("первый", "второй");
    db.close();
    EXPECT_EQ(errorOf([&] { db.open(path, OpenOptions{false, false, "первый"}); }), jet::kWrongPassword);
    EXPECT_EQ(differing("второй"), std::vector<std::string>{});

    db.open(path, OpenOptions{false, false, "второй"});
    db.newPassword("второй", "");
    EXPECT_FALSE(db.hasPassword());
    db.close();
    EXPECT_TRUE(plainHeader(path));
    EXPECT_EQ(differing(""), std::vector<std::string>{});
    // Nothing of the work is left beside the file.
    EXPECT_EQ(filesIn(stdfs::path(path).parent_path().string()), std::vector<std::string>{"scheme.mdb"});
    // The database goes on as before: its counter continues past its rows.
    db.open(path);
    db.newPassword("", "третий");
    addNode("2", "после");
    EXPECT_EQ(queryNumber(db, "SELECT nomer FROM [Узел] WHERE uzel = 'после'"), 301);
}

TEST_F(EncryptionTest, ThePasswordChangesOnlyWithTheOldOneAndTheFileToItself) {
    db.open(path);
    db.newPassword("", "пароль");
    const std::string encrypted = fileBytes(path);
    struct Case {
        const char* what;
        std::function<void()> change;
        int error;
    };
    Database other;
    const Case cases[] = {
        {"wrong old password", [&] { db.newPassword("не тот", "новый"); }, jet::kWrongPassword},
        {"no old password", [&] { db.newPassword("", "новый"); }, jet::kWrongPassword},
        {"inside a transaction",
         [&] {
             DatabaseTransaction transaction(db);
             db.newPassword("пароль", "новый");
         },
         jet::kOperationNotSupported},
        {"another open of the file",
         [&] {
             other.open(path, OpenOptions{false, true, "пароль"});
             other.close();
             other.open(path, OpenOptions{false, false, "пароль"});
             db.newPassword("пароль", "новый");
         },
         jet::kPasswordNeedsExclusive},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.change), c.error) << c.what;
        other.close();
        EXPECT_TRUE(db.isOpen()) << c.what;
        EXPECT_EQ(fileBytes(path), encrypted) << c.what;
    }
    // The refusals left the open as it was: it still reads.
    EXPECT_EQ(queryNumber(db, "SELECT count(*) FROM [Узел]"), 300);
    db.close();
    db.open(path, OpenOptions{false, true, "пароль"});
    EXPECT_EQ(errorOf([&] { db.newPassword("пароль", ""); }), jet::kReadOnly);
}

// Every refused open leaves the file byte for byte as it was, with nothing
// beside it.
TEST_F(EncryptionTest, RefusedOpensChangeNoByte) {
    const std::string plainCopy = dir.file("plain copy.mdb");
    stdfs::copy_file(path, plainCopy);
    db.open(path);
    db.newPassword("", "ключ");
    db.close();
    const std::string encrypted = fileBytes(path);
    const auto damaged = [&](const std::string& name, const std::string& from,
                             const std::function<void(std::string&)>& damage) {
        std::string bytes = fileBytes(from);
        damage(bytes);
        writeBytes(dir.file(name), bytes);
        return dir.file(name);
    };
    struct Case {
        const char* what;
        std::string path;
        OpenOptions options;
        int error;
    };
    const Case cases[] = {
        {"no password", path, {}, jet::kWrongPassword},
        {"wrong password", path, {false, false, "Ключ"}, jet::kWrongPassword},
        {"wrong password, read-only", path, {false, true, "ключ "}, jet::kWrongPassword},
        {"wrong password, exclusive", path, {true, false, "к"}, jet::kWrongPassword},
        // The key is checked on the first page: a change there looks the same.
        {"a byte of the first page changed",
         damaged("first.mdb", path, [](std::string& b) { b[1000] = static_cast<char>(b[1000] ^ 0x10); }),
         {false, false, "ключ"},
         jet::kWrongPassword},
        {"a plain header over the key's salt",
         damaged("header.mdb", path,
                 [](std::string& b) { b.replace(0, 16, std::string("SQLite format 3\0", 16)); }),
         {false, false, "ключ"},
         jet::kUnrecognizedFormat},
        {"cut short",
         damaged("short.mdb", path, [](std::string& b) { b.resize(b.size() - 100); }),
         {false, false, "ключ"},
         jet::kUnrecognizedFormat},
        {"a plain file whose header is damaged, with a password",
         damaged("plain header.mdb", plainCopy, [](std::string& b) { b[3] = 'X'; }),
         {false, false, "ключ"},
         jet::kWrongPassword},
        {"the same without one", dir.file("plain header.mdb"), {}, jet::kWrongPassword},
    };
    for (const Case& c : cases) {
        const std::string before = fileBytes(c.path);
        const std::vector<std::string> files = filesIn(dir.file(""));
        Database refused;
        EXPECT_EQ(errorOf([&] { refused.open(c.path, c.options); }), c.error) << c.what;
        EXPECT_FALSE(refused.isOpen()) << c.what;
        EXPECT_EQ(fileBytes(c.path), before) << c.what;
        EXPECT_EQ(filesIn(dir.file("")), files) << c.what;
    }
    EXPECT_EQ(fileBytes(path), encrypted);
}

// A changed byte in a page of rows fails that page's check: the rows are
// refused, never read as other values, and the file stays as it was.
TEST_F(EncryptionTest, AChangedByteInAPageOfRowsIsRefusedNotRead) {
    db.open(path);
    db.newPassword("", "ключ");
    const long long page = queryNumber(db, "SELECT rootpage FROM sqlite_master WHERE name = 'Узел'");
    const long long pageSize = queryNumber(db, "SELECT page_size FROM pragma_page_size");
    db.close();
    ASSERT_GT(page, 1);
    std::string bytes = fileBytes(path);
    const std::size_t at = static_cast<std::size_t>((page - 1) * pageSize + pageSize / 2);
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    writeBytes(path, bytes);

    db.open(path, OpenOptions{false, false, "ключ"});
    EXPECT_EQ(errorOf([&] { queryNumber(db, "SELECT sum(geodz) FROM [Узел]"); }), jet::kCannotOpen);
    EXPECT_EQ(errorOf([&] { addNode("3", "новый"); }), jet::kCannotOpen);
    db.close();
    EXPECT_EQ(fileBytes(path), bytes);
}

TEST_F(EncryptionTest, CopiesAndAttachedFilesKeepTheirOwnForm) {
    const std::string otherPlain = dir.file("other plain.mdb");
    stdfs::copy_file(path, otherPlain);
    db.open(path);
    db.newPassword("", "ключ");
    // A copy of an encrypted file is encrypted with the same key.
    const std::string copy = dir.file("copy.mdb");
    db.copyTo(copy);
    EXPECT_FALSE(plainHeader(copy));
    EXPECT_EQ(testing::differingTables(testing::tableDumps(copy, "ключ"), plain), std::vector<std::string>{});

    const std::string otherKey = dir.file("other key.mdb");
    stdfs::copy_file(copy, otherKey);
    {
        Database other;
        other.open(otherKey, OpenOptions{false, false, "ключ"});
        other.newPassword("ключ", "другой");
    }
    // The encrypted open reads a plain file and one of the same key beside it.
    for (const std::string& joined : {otherPlain, copy}) {
        Recordset rs(db);
        rs.open("SELECT count(*) FROM [" + joined + "].[Узел]", RecordsetType::Snapshot);
        EXPECT_EQ(rs.value(0).toLong(), 300) << joined;
    }
    EXPECT_EQ(errorOf([&] { db.attach(otherKey); }), jet::kWrongPassword);
    db.close();
    // A plain open without a password does not read an encrypted file.
    db.open(otherPlain);
    EXPECT_EQ(errorOf([&] { db.attach(copy); }), jet::kWrongPassword);
    EXPECT_EQ(queryNumber(db, "SELECT * FROM pragma_temp_store"), 1); // files
    db.close();
    // A plain open with a password reads an encrypted file of that key; its
    // temporary data then stay in memory.
    db.open(otherPlain, OpenOptions{false, false, "ключ"});
    Recordset rs(db);
    rs.open("SELECT count(*) FROM [" + copy + "].[Узел]", RecordsetType::Snapshot);
    EXPECT_EQ(rs.value(0).toLong(), 300);
    rs.close();
    EXPECT_EQ(queryNumber(db, "SELECT * FROM pragma_temp_store"), 2);
    db.close();
    db.open(copy, OpenOptions{false, true, "ключ"});
    EXPECT_EQ(queryNumber(db, "SELECT * FROM pragma_temp_store"), 2);
}

TEST(EncryptionLibrary, SqliteIsSqlcipher) {
    TempDir dir;
    Database::createDatabase(dir.file("x.mdb"));
    Database db;
    db.open(dir.file("x.mdb"));
    const StatementHandle version =
        prepareStatement(DatabaseInternals::handle(db), "PRAGMA cipher_version", "cipher_version");
    ASSERT_EQ(sqlite3_step(version.get()), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(version.get(), 0))).substr(0, 2),
              "4.");
}

} // namespace
} // namespace pelta::dao::test
