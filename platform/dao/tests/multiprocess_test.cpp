// Two processes on one file: the exclusive gate, a reader beside a writer,
// the message of a lock not had and the locks a close must keep.
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "platform/dao/tests/testdb.h"

using namespace pelta::dao;
using namespace pelta::dao::test;

namespace {

// A child process that runs `body` with two pipes to the parent; the parent
// steps it by writing one byte and waits for its acknowledgement.
class Child {
public:
    template <typename F> explicit Child(F body) {
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
            std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            in_ = toChild[0];
            out_ = toParent[1];
            int code = 0;
            try {
                body(*this);
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        out_ = toChild[1];
        in_ = toParent[0];
    }
    ~Child() {
        ::close(in_);
        ::close(out_);
        if (pid_ > 0 && !waited_)
            ::waitpid(pid_, nullptr, 0);
    }
    void signal() {
        const char c = 1;
        if (::write(out_, &c, 1) != 1)
            std::abort();
    }
    bool wait() {
        char c;
        return ::read(in_, &c, 1) == 1;
    }
    pid_t pid() const { return pid_; }
    int finish() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool waited_ = false;
};

std::string makeDatabase(const TempDir& dir) {
    const std::string path = dir.file("shared.mdb");
    Database::createDatabase(path);
    Database db;
    db.open(path);
    db.createTable(nodeTable());
    db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('1', 'a')");
    return path;
}

} // namespace

TEST(TwoProcesses, ExclusiveHolderGives3051AndReadOnlyWorks) {
    TempDir dir;
    const std::string path = makeDatabase(dir);
    Child child([&](Child& self) {
        Workspace ws;
        Database db(ws);
        db.open(path, OpenOptions{true, false, ""});
        self.signal(); // opened
        self.wait();   // until the parent is done
    });
    ASSERT_TRUE(child.wait());
    struct Case {
        const char* what;
        OpenOptions options;
        int error;
    };
    const Case cases[] = {
        {"shared", {false, false, ""}, jet::kFileLocked},
        {"exclusive", {true, false, ""}, jet::kFileLocked},
        {"read-only", {false, true, ""}, 0},
    };
    for (const Case& c : cases) {
        Database db;
        EXPECT_EQ(errorOf([&] { db.open(path, c.options); }), c.error) << c.what;
        if (c.error == 0) {
            Recordset rs(db);
            rs.open("Узел");
            EXPECT_EQ(rs.recordCount(), 1);
        }
    }
    child.signal();
    EXPECT_EQ(child.finish(), 0);
    Database after;
    after.open(path, OpenOptions{true, false, ""}); // free again
}

TEST(TwoProcesses, ReaderSeesCommittedStateDuringWriterTransaction) {
    TempDir dir;
    const std::string path = makeDatabase(dir);
    Child writer([&](Child& self) {
        Workspace ws;
        Database db(ws);
        db.open(path);
        ws.beginTrans();
        for (int i = 0; i < 100; ++i)
            db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('2', ?)", {Variant("w" + std::to_string(i))});
        self.signal(); // transaction open with rows written
        self.wait();
        ws.commitTrans();
        self.signal(); // committed
        self.wait();
    });
    ASSERT_TRUE(writer.wait());
    Database reader;
    reader.open(path); // a shared read-write open is not refused
    {
        Recordset rs(reader);
        rs.open("Узел");
        EXPECT_EQ(rs.recordCount(), 1);
    }
    writer.signal();
    ASSERT_TRUE(writer.wait());
    {
        Recordset rs(reader);
        rs.open("Узел");
        EXPECT_EQ(rs.recordCount(), 101);
    }
    writer.signal();
    EXPECT_EQ(writer.finish(), 0);
}

TEST(TwoProcesses, AddingRowsAtOnceGivesEachItsOwnCounter) {
    TempDir dir;
    const std::string path = makeDatabase(dir);
    auto addRows = [&](const char* kod) {
        Workspace ws;
        Database db(ws);
        db.open(path);
        Recordset rs(db);
        rs.open("Узел");
        for (int i = 0; i < 150; ++i) {
            rs.addNew();
            rs.setValue("kod", Variant(kod));
            rs.setValue("uzel", Variant("n" + std::to_string(i)));
            rs.update();
        }
    };
    Child child([&](Child& self) {
        self.wait();
        addRows("c");
    });
    child.signal();
    EXPECT_EQ(errorOf([&] { addRows("p"); }), 0);
    EXPECT_EQ(child.finish(), 0);
    Database db;
    db.open(path);
    Recordset rs(db);
    rs.open("SELECT COUNT(*) AS n, COUNT(DISTINCT nomer) AS d, MAX(nomer) AS m FROM [Узел]");
    EXPECT_EQ(rs.value("n").toLong(), 301);
    EXPECT_EQ(rs.value("d").toLong(), 301);
    EXPECT_EQ(rs.value("m").toLong(), 301);
}

// A write that cannot have the lock in the busy wait: the message is Russian
// and names the file and who holds it (another process, or another
// connection of this one); nothing is written.
TEST(TwoProcesses, ALockNotHadNamesTheFileAndItsHolder) {
    TempDir dir;
    const std::string path = makeDatabase(dir);
    const std::string fileName = std::filesystem::path(path).filename().string();
    auto writeRow = [&](Database& db) {
        try {
            db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('3', 'b')");
        } catch (const DaoException& e) {
            return e;
        }
        return DaoException(0, "written");
    };
    auto rowCount = [&] {
        Database reader;
        reader.open(path, OpenOptions{false, true, ""});
        Recordset rs(reader);
        rs.open("SELECT COUNT(*) AS n FROM [Узел]");
        return rs.value("n").toLong();
    };
    {
        Child holder([&](Child& self) {
            Workspace ws;
            Database db(ws);
            db.open(path);
            ws.beginTrans();
            db.execute("UPDATE [Узел] SET uzel = 'c'");
            self.signal(); // holds the write lock
            self.wait();
        });
        ASSERT_TRUE(holder.wait());
        Database db;
        db.open(path);
        const DaoException e = writeRow(db);
        EXPECT_EQ(e.errorCode(), jet::kRecordLocked);
        const std::string text = e.description();
        EXPECT_NE(text.find(fileName + "\" занят"), std::string::npos) << text;
        EXPECT_NE(text.find("(процесс " + std::to_string(holder.pid())), std::string::npos) << text;
        EXPECT_NE(text.find("пользователь "), std::string::npos) << text;
        EXPECT_EQ(text.find("locked"), std::string::npos) << text;
        holder.signal();
        EXPECT_EQ(holder.finish(), 0);
    }
    {
        Workspace ws;
        Database first(ws);
        first.open(path);
        DatabaseTransaction step(first);
        first.execute("UPDATE [Узел] SET uzel = 'd'");
        Database second;
        second.open(path);
        const DaoException e = writeRow(second);
        EXPECT_EQ(e.errorCode(), jet::kRecordLocked);
        EXPECT_NE(e.description().find(fileName), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("этой же программы"), std::string::npos) << e.description();
    }
    EXPECT_EQ(rowCount(), 1);
}

// Closing a database must not drop the locks SQLite holds on the file for
// another connection of the process (one this layer did not open, as a
// loaded library's copy of the layer opens its own): another process still
// cannot write.
TEST(TwoProcesses, ClosingADatabaseKeepsTheLocksOfTheProcessOtherConnections) {
    TempDir dir;
    const std::string path = makeDatabase(dir);
    // Made before the parent opens the file: a child must not inherit SQLite's state of it.
    Child other([&](Child& self) {
        self.wait();
        sqlite3* second = nullptr;
        const bool opened =
            sqlite3_open_v2(path.c_str(), &second, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        const int rc = sqlite3_exec(second, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_close(second);
        if (!opened || rc != SQLITE_BUSY)
            throw std::runtime_error("the write lock was not held");
    });
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const bool readOnly : {false, true}) {
        Database db;
        db.open(path, OpenOptions{false, readOnly, ""});
        Recordset rs(db);
        rs.open("Узел");
        EXPECT_EQ(rs.recordCount(), 1);
    }
    other.signal();
    EXPECT_EQ(other.finish(), 0);
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
}
