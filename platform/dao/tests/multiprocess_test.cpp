// Two processes on one file: the exclusive gate and a reader beside a writer.
#include <sys/wait.h>
#include <unistd.h>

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
