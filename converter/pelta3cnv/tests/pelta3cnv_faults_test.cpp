// pelta3cnv fed damaged and unusual input as a process: options, outputs that
// would replace an input, files that are not regular, values out of range,
// refused rows, a stale journal beside a replaced database, a run ended by a
// signal or killed outright, and the messages of these cases.

#include "converter/core/tests/fixtureproject.h"
#include "converter/pelta3cnv/tests/pelta3cnvfixture.h"
#include "converter/store/store.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

// POSIX leaves this declaration to the program; spawnConverter passes it on so that the child
// inherits the test's environment.
extern char** environ;

namespace pelta::converter::testing {
namespace {

// The temporary stream closes at the end of the statement, so the file is complete before a
// converter process is started on it. An existing file is replaced.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Writes a project fixture with the store set up for the call only.
void writeProject(const ProjectFixture& project, const std::string& path) {
    store::storeInit(10);
    project.write(path);
    store::storeShutdown();
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Pelta3cnvFaults : public Pelta3cnvProcess {};

// The first three cases stop at an option ahead of any output name, the last at one that follows
// it. In each, main returns from its argument loop before runConverter, which is why the output
// folder must stay empty.
TEST_F(Pelta3cnvFaults, OptionsAreNotFileNames) {
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        const char* output;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Использование: pelta3cnv"},
        {{"-h", out("x"), in("standard.mag")}, 0, "Использование: pelta3cnv"},
        {{"--verbose", out("x")}, 4, "Неизвестный ключ \"--verbose\""},
        {{out("x"), "-q"}, 4, "Неизвестный ключ \"-q\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // The unknown option message goes to std::cerr and the help text to std::cout, so r.output
        // has to hold both streams for these checks.
        const ProcessResult r = runProcess(program_, c.args, {}, true);
        EXPECT_EQ(r.exitStatus, c.exitStatus) << r.output;
        EXPECT_TRUE(contains(r.output, c.output)) << r.output;
        EXPECT_TRUE(entries(root_ / "out").empty());
        // An option mistaken for an output base would get ".mdb" appended and land in the current
        // folder, which the check of root_ / "out" does not cover.
        EXPECT_FALSE(stdfs::exists("--help.mdb"));
    }
    // After "--" a name that begins with "-" is a file name.
    const ProcessResult r = run({"--", out("-dash"), in("standard.mag")});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    // Comparing the whole listing shows both that the file got this name and that no working files
    // stayed beside it.
    EXPECT_EQ(entries(root_ / "out"), std::vector<std::string>{"-dash.mdb"});
}

// The converter appends ".mdb" to the output base, so an input clashes only if it bears that
// extension. Hence the copies: base in("p") becomes in("p.mdb"), which is also the project
// argument.
TEST_F(Pelta3cnvFaults, AnOutputNeverReplacesAnInput) {
    const std::string program = ownProgram();
    const stdfs::path bin = stdfs::path(program).parent_path();
    stdfs::copy_file(in("standard.mag"), in("p.mdb"));
    stdfs::copy_file(in("standard.cxe"), in("s.mdb"));
    // As text, link.mdb and standard.mag are different paths; the clash shows only when the link
    // is resolved.
    stdfs::create_symlink(in("standard.mag"), out("link.mdb"));
    // Taken before the first run and compared after each case, so a change to the template is
    // caught in the case that made it.
    const std::uint64_t templateHash = fileHash((bin / "Основная.mdb").string());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* output;
    };
    const std::vector<Case> cases = {
        {"project named like the output", {in("p"), in("p.mdb")}, "совпадает с входным файлом"},
        {"scheme named like the output",
         {in("s"), in("standard.mag"), in("s.mdb")},
         "совпадает с входным файлом"},
        {"output linked to the project", {out("link"), in("standard.mag")}, "совпадает с входным файлом"},
        {"the template itself", {(bin / "Основная").string()}, "совпадает с входным файлом"},
        {"inside the program folder", {(bin / "new").string(), in("standard.mag")}, "в папке программы"},
    };
    // The last two cases name paths in this program's folder, so run must start this very copy;
    // for another program that folder would be an ordinary one.
    program_ = program;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.exitStatus, 2) << r.output;
        EXPECT_TRUE(contains(r.output, c.output)) << r.output;
        EXPECT_EQ(fileHash((bin / "Основная.mdb").string()), templateHash);
        EXPECT_FALSE(stdfs::exists(bin / "new.mdb"));
    }
}

// Opening a FIFO that has no writer blocks, and /dev/zero has no end, so the type must be checked
// before the input is opened for reading. Each kind is tried as the scheme (left column) and as
// the project (right column).
TEST_F(Pelta3cnvFaults, InputsThatAreNotRegularFilesAreRefused) {
    ASSERT_EQ(::mkfifo(in("pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(in("pipe.mag").c_str(), 0600), 0);
    stdfs::create_directory(in("folder.txt"));
    stdfs::create_directory(in("folder.mag"));
    const std::vector<std::vector<std::string>> cases = {
        {out("a"), in("standard.mag"), in("pipe.txt")},   {out("a"), in("pipe.mag")},
        {out("a"), in("standard.mag"), "/dev/zero"},      {out("a"), "/dev/zero"},
        {out("a"), in("standard.mag"), in("folder.txt")}, {out("a"), in("folder.mag")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const auto started = std::chrono::steady_clock::now();
        const ProcessResult r = runProcess(program_, args, {"TMPDIR=" + (root_ / "tmp").string()});
        // The limit is generous for a slow machine; it separates a prompt refusal from a wait on
        // the FIFO or an endless read.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_EQ(r.exitStatus, 2) << r.output;
        EXPECT_TRUE(contains(r.output, "не является обычным файлом")) << r.output;
        EXPECT_TRUE(entries(root_ / "out").empty());
    }
}

TEST_F(Pelta3cnvFaults, InputsAreReadInPlaceFromAReadOnlyFolder) {
    // Permission bits do not stop root, so the test would prove nothing there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    for (const char* name : {"standard.mag", "standard.cxe"})
        stdfs::permissions(in(name), stdfs::perms::owner_read);
    // The execute bit is still needed to reach the files by name. Without the write bit nothing
    // can be created in the folder, so a converter that put a temporary copy or a journal beside
    // its inputs would fail.
    stdfs::permissions(root_ / "in", stdfs::perms::owner_read | stdfs::perms::owner_exec);
    const ProcessResult r = run({out("ro"), in("standard.mag"), in("standard.cxe")});
    // Write access comes back before the results are examined, because the files cannot be deleted
    // from the folder without it.
    stdfs::permissions(root_ / "in", stdfs::perms::owner_all);
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(pointOf(out("ro.mdb"), "Узел", 42), "1000,2000");
}

TEST_F(Pelta3cnvFaults, CoordinatesOutOfRangeDropTheirNode) {
    // N1 is far too large, N2 is not a number, and N3 has a good x but a y one below the least
    // 32-bit integer, -2147483648. P0 sits exactly on both ends of the range and must be kept.
    writeFile(in("far.txt"), "K1 N1 1e12 5\nK1 N2 nan 1\nK1 N3 7000 -2147483649\n"
                             "P1 P1 1 1\nK1 P0 -2147483648 2147483647\n");
    const ProcessResult r = run({out("far"), in("standard.mag"), in("far.txt")});
    // Status 3 stands for a partial conversion: the database is written, but something was left
    // out.
    EXPECT_EQ(r.exitStatus, 3) << r.output;
    for (const char* node : {"Узел K1 N1 пропущен", "Узел K1 N2 пропущен", "Узел K1 N3 пропущен"})
        EXPECT_TRUE(contains(r.output, node)) << r.output;
    // Row 42 is node K1 N1: the row itself remains, only without a point.
    EXPECT_EQ(pointOf(out("far.mdb"), "Узел", 42), "-,-");
    EXPECT_EQ(pointOf(out("far.mdb"), "Узел", 48), "-2147483648,2147483647") << "the ends of the range stay";

    // A box from the least to the greatest integer in an old scheme file.
    SchemeFixture scheme;
    // The expected point is the corner given first. The extent of the box, 2147483647 -
    // (-2147483648) = 4294967295, does not fit a 32-bit int, so arithmetic on its sides must not
    // be done in int.
    scheme.nodes.push_back({INT_MIN, INT_MIN, INT_MAX, INT_MAX, "K1", "N1", "", ""});
    store::storeInit(10);
    scheme.write(in("wide.cxe"));
    store::storeShutdown();
    const ProcessResult wide = run({out("wide"), in("standard.mag"), in("wide.cxe")});
    EXPECT_EQ(wide.exitStatus, 0) << wide.output;
    EXPECT_EQ(pointOf(out("wide.mdb"), "Узел", 42), "-2147483648,-2147483648");
}

TEST_F(Pelta3cnvFaults, DamagedNumbersAndRepeatedRowsAreRefusedRowByRow) {
    ProjectFixture project = standardProject();
    // Counted before the additions, so rows + 1 to rows + 4 are the 1-based numbers of the four
    // rows added below.
    const int rows = static_cast<int>(project.rows().size());
    project.add(1, {{1, "K9"}, {2, "INF"}, {3, INFINITY}, {4, 1.0}});
    project.add(6, {{3, "K9"}, {4, "A"}, {6, "K9"}, {7, "B"}, {11, 100}, {18, 1.0}, {19, 400}});
    project.add(1, {{1, "K9"}, {2, "NAN"}, {3, NAN}});
    project.add(1, {{1, "K9"}, {2, "REPEAT"}});
    project.repeatSlot(rows + 4, 4); // the row list names row 4's record twice
    writeProject(project, in("bad.mag"));
    const ProcessResult r = run({out("bad"), in("bad.mag")});
    // Bad rows cost only themselves: the run goes on and ends with the partial status 3, not with
    // the refusal status 2.
    EXPECT_EQ(r.exitStatus, 3) << r.output;
    EXPECT_TRUE(contains(r.output, "Не записаны строки проекта (4):\n")) << r.output;
    for (int n : {rows + 1, rows + 2, rows + 3, rows + 4})
        EXPECT_TRUE(contains(r.output, "  строка " + std::to_string(n) + " (")) << n << "\n" << r.output;
    EXPECT_TRUE(contains(r.output, "совпадает с записью строки 4")) << r.output;
    EXPECT_TRUE(contains(r.output, "Конвертация выполнена не полностью\n"));
    const std::string dump = dumpDatabase(out("bad.mdb"));
    // The infinite value must not reach the database even as text, and the K9 check below shows
    // that no added row left a trace.
    EXPECT_FALSE(contains(dump, "inf")) << dump;
    EXPECT_FALSE(contains(dump, "K9")) << dump;
    // Row 4 is of this kind, and its record is listed a second time as row rows + 4; a converter
    // that followed the list blindly would store two.
    EXPECT_EQ(rowCount(out("bad.mdb"), "Узел с заданным напором"), 1) << "row 4 once";
}

// The standard project with byte `at` of field `field` of row `row` (1-based) set to `value`, as a
// changed bit leaves it.
ProjectFixture standardWithByte(int row, int field, int at, unsigned char value) {
    // The records are copied one by one into a new fixture, and only the chosen row differs. A row
    // number outside the project would yield an unchanged copy.
    const ProjectFixture standard = standardProject();
    ProjectFixture changed;
    for (std::size_t i = 0; i < standard.rows().size(); ++i) {
        std::vector<std::uint8_t> record = standard.rows()[i];
        if (static_cast<int>(i) + 1 == row) {
            // A record begins with its kind as two bytes, low byte first: bytes 6 and 0 give 6 |
            // (0 << 8) = 6.
            const int kind = record[0] | (record[1] << 8);
            // The 2 skips the kind, and the field offset counts from there. at() throws when a
            // case names a byte beyond the record, so a wrong table entry fails the test instead
            // of writing past the vector.
            record.at(static_cast<std::size_t>(2 + fixtureFieldOffset(kind, field) + at)) = value;
        }
        changed.addRaw(std::move(record));
    }
    return changed;
}

// Values the old format constrains are checked as the file is read: a node
// code or name outside the editor's alphabet, a one-character field outside
// its set, a direction through a node the project lacks. Such a file is
// damaged; it is refused with the row it failed on and leaves no output.
TEST_F(Pelta3cnvFaults, ValuesTheOldFormatConstrainsRefuseTheFile) {
    // Rows and fields count from 1, but `at` counts bytes from 0 within the field. `reason` is the
    // text expected straight after the file name in the message.
    struct Case {
        const char* what;
        int row, field, at;
        unsigned char value;
        const char* reason;
    };
    // In the first case byte 1 of "N3" turns into 's', giving "Ns". In the second, "N4" fills
    // bytes 0 and 1, bytes 2 to 6 are blanks, and '!' lands in byte 7. The control character case
    // ends its expected text before the code, so it does not depend on how that byte is printed.
    const Case cases[] = {
        {"a direction node N3 read as Ns", 24, 19, 1, 's',
         "строка 24 (Н1): узел \"K1\" \"Ns\" направления нет в проекте"},
        {"a pump end node with a character after blanks", 16, 6, 7, '!',
         "строка 16 (НС): поле 6: имя узла \"N4     !\": пробел внутри"},
        {"a bypass state М for Н", 21, 1, 0, 0x8C, // "М" in code page 866
         "строка 21 (БП): поле 1: значение \"М\" не из набора \" Н*У\""},
        {"a control character in a node code", 4, 1, 0, 0x0B, "строка 4 (ЗН): поле 1: код "},
        {"a section side Н for П", 13, 5, 0, 0x8D, // "Н" in code page 866
         "строка 13 (УТ): поле 5: значение \"Н\" не из набора \" ПО\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeProject(standardWithByte(c.row, c.field, c.at, c.value), in("flipped.mag"));
        const ProcessResult r = run({out("flipped"), in("flipped.mag")});
        EXPECT_EQ(r.exitStatus, 2) << r.output;
        // The match runs from the file name through row, kind and field to the cause, so a refusal
        // for some other reason does not pass.
        EXPECT_TRUE(contains(r.output, "Файл проекта \"" + in("flipped.mag") + "\": " + c.reason))
            << r.output;
        EXPECT_TRUE(contains(r.output, "Конвертация не выполнена")) << r.output;
        // Unlike a refused row, which still leaves a database, a value of this sort rejects the
        // whole file.
        EXPECT_TRUE(entries(root_ / "out").empty());
    }
    // The file as written converts.
    writeProject(standardProject(), in("whole.mag"));
    // A control run: the same writer with no byte changed succeeds, so the refusals above come
    // from the changed byte and not from the fixture.
    const ProcessResult whole = run({out("whole"), in("whole.mag")});
    EXPECT_EQ(whole.exitStatus, 0) << whole.output;
}

TEST_F(Pelta3cnvFaults, OutputNamesWithoutAFileNameAreRefused) {
    // An empty base is still an argument, so main does not take its early exit for an empty
    // argument list and passes it to runConverter. Appending ".mdb" to these bases would give a
    // file named just ".mdb".
    for (const std::string& base : {std::string(), out("") + "/", (root_ / "out").string() + "/"}) {
        SCOPED_TRACE(base);
        const ProcessResult r = run({base, in("standard.mag")});
        EXPECT_EQ(r.exitStatus, 2) << r.output;
        EXPECT_TRUE(contains(r.output, "Не задано имя выходного файла")) << r.output;
        EXPECT_TRUE(entries(root_ / "out").empty());
        EXPECT_FALSE(stdfs::exists(".mdb"));
    }
}

TEST_F(Pelta3cnvFaults, MessagesNameTheRightFileInTheProgramsLanguage) {
    // The template beside the program is overwritten further down, so this test works on a program
    // folder of its own.
    program_ = ownProgram();
    const stdfs::path templ = stdfs::path(program_).parent_path() / "Основная.mdb";
    // A temporary folder that does not exist: the run needs none.
    ProcessResult r = runProcess(program_, {out("t"), in("standard.mag")}, {"TMPDIR=" + out("missing")});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    // Later checks demand an empty output folder, so the good result has to go first.
    stdfs::remove(out("t.mdb"));

    auto mag = fileBytes(in("standard.mag"));
    // Only the first 3000 bytes are kept, which leaves a project that begins properly and breaks
    // off.
    mag.resize(3000);
    writeFile(in("cut.mag"), std::string(mag.begin(), mag.end()));
    r = run({out("t"), in("cut.mag")});
    EXPECT_EQ(r.exitStatus, 2) << r.output;
    EXPECT_TRUE(contains(r.output, "Файл проекта \"" + in("cut.mag") + "\"")) << r.output;
    EXPECT_TRUE(contains(r.output, "повреждён")) << r.output;
    // The user sees a Russian message about the project file; the store's English wording and page
    // numbers must not leak into it.
    EXPECT_FALSE(contains(r.output, "store error")) << r.output;
    EXPECT_FALSE(contains(r.output, " page ")) << r.output;

    // Whole pages of other bytes may be an encrypted template: without its
    // password that is what the run says.
    writeFile(templ.string(), std::string(8192, 'x'));
    r = run({out("t"), in("standard.mag")});
    EXPECT_EQ(r.exitStatus, 2) << r.output;
    EXPECT_TRUE(contains(r.output, "Шаблон \"" + templ.string() + "\" защищён паролем")) << r.output;
    EXPECT_TRUE(entries(root_ / "out").empty());
    // 8000 is not a multiple even of SQLite's smallest page: 15 pages of 512 leave 320 bytes over.
    // The same filler can therefore no longer pass for an encrypted database and is reported as
    // damaged.
    writeFile(templ.string(), std::string(8000, 'x'));
    r = run({out("t"), in("standard.mag")});
    EXPECT_EQ(r.exitStatus, 2) << r.output;
    EXPECT_TRUE(contains(r.output, "Шаблон \"" + templ.string() + "\" повреждён")) << r.output;
    // The message must name the template by its own path, not by a path in the run's working
    // folder, whose name begins with this prefix.
    EXPECT_FALSE(contains(r.output, ".pelta3cnv-")) << r.output;
    EXPECT_TRUE(entries(root_ / "out").empty());
}

// A small file system of its own, where the system lets the test mount one.
class SmallDisk {
public:
    // Mounting needs privileges, so the user is checked first and a failed mount only leaves
    // mounted_ false. The folder may exist already, as it does in the second round of the test
    // below.
    SmallDisk(const stdfs::path& at, long kilobytes) : at_(at) {
        stdfs::create_directories(at);
        const std::string size = "size=" + std::to_string(kilobytes) + "k";
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallDisk() {
        // Unmounting here frees the folder for the next SmallDisk and lets the test's folder be
        // deleted afterwards.
        if (mounted_)
            ::umount(at_.c_str());
    }
    bool mounted() const { return mounted_; }

private:
    stdfs::path at_;
    bool mounted_ = false;
};

TEST_F(Pelta3cnvFaults, AFullDiskSaysSoAndLeavesNothing) {
    // The sizes follow the actual template, so the test holds when the template grows. With a
    // template of 400 KB the disks are 200 KB and 440 KB.
    const auto templateKilobytes = static_cast<long>(
        stdfs::file_size(stdfs::path(PELTA3CNV_PROGRAM).parent_path() / "Основная.mdb") / 1024);
    // Too small for the template; then room for the template but not for the rows.
    for (const long kilobytes : {templateKilobytes / 2, templateKilobytes + 40}) {
        SCOPED_TRACE(kilobytes);
        const stdfs::path disk = root_ / "disk";
        // Declared inside the loop so that one disk is unmounted before the next is mounted on the
        // same folder, also when the test is skipped.
        SmallDisk small(disk, kilobytes);
        if (!small.mounted())
            GTEST_SKIP() << "no file system of its own can be mounted here";
        const ProcessResult r = run({(disk / "out").string(), in("standard.mag")});
        EXPECT_EQ(r.exitStatus, 2) << r.output;
        EXPECT_TRUE(contains(r.output, "Нет места на диске")) << r.output;
        // This has to be read while the disk is mounted; after unmounting, the folder would look
        // empty whatever the run had left.
        EXPECT_TRUE(entries(disk).empty());
    }
}

// A database whose last committed change lives only in its -wal file.
void writeDatabaseWithWal(const stdfs::path& target) {
    const stdfs::path source = target.parent_path() / "source.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    // Each statement commits by itself. Automatic checkpoints are turned off before the first
    // table, otherwise SQLite could move the changes from the -wal into the main file.
    for (const char* sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0", "CREATE TABLE t(a)",
          "INSERT INTO t VALUES (1)", "CREATE TABLE later(b)", "INSERT INTO later VALUES (zeroblob(100000))"})
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    // Copies taken while the connection is open keep the change in the -wal.
    for (const char* suffix : {"", "-wal", "-shm"})
        stdfs::copy_file(source.string() + suffix, target.string() + suffix);
    sqlite3_close(db);
    // Closing the last connection normally removes the -wal and -shm already; remove simply
    // returns false for a missing file.
    for (const char* suffix : {"", "-wal", "-shm"})
        stdfs::remove(source.string() + suffix);
    // Checks the setup itself: the blob has 100000 bytes, so a -wal larger than that must still
    // contain it.
    ASSERT_GT(stdfs::file_size(target.string() + "-wal"), 100000u);
}

TEST_F(Pelta3cnvFaults, AReplacedDatabaseLeavesNoStaleJournal) {
    ProjectFixture project;
    project.add(4, {{1, "K1"}, {2, "N1"}, {4, 100.0}, {5, "K1"}, {6, "N2"}, {8, 101.0}});
    project.add(6, {{3, "K1"}, {4, "N1"}, {6, "K1"}, {7, "N2"}, {9, 1}, {10, 50}, {11, 100}});
    writeProject(project, in("small.mag"));
    // The same project converted where nothing stood before serves as the reference for the
    // replaced database.
    ASSERT_EQ(run({out("fresh"), in("small.mag")}).exitStatus, 0);

    writeDatabaseWithWal(out("conv.mdb"));
    // SQLite looks for -journal and -wal files by the database's name. Left beside the new
    // conv.mdb, they could be taken for its own unfinished changes.
    writeFile(out("conv.mdb-journal"), std::string(4096, '\x01'));
    const ProcessResult r = run({out("conv"), in("small.mag")});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(entries(root_ / "out"), (std::vector<std::string>{"conv.mdb", "fresh.mdb"}));
    EXPECT_EQ(dumpDatabase(out("conv.mdb")), dumpDatabase(out("fresh.mdb")));
    // Two equal dumps might both lack the data, so the section from the project's second row is
    // looked for by name.
    EXPECT_NE(dumpDatabase(out("conv.mdb")).find("Участок теплопровода | nomer=2 |"), std::string::npos);
    const ProcessResult check = runProcess(NETGEN_PROGRAM, {"--check", out("conv.mdb")}, {}, true);
    EXPECT_EQ(check.exitStatus, 0) << check.output;
}

// Starts the converter without waiting for it.
pid_t spawnConverter(const std::string& program, const std::vector<std::string>& args) {
    // The pointers refer to the caller's strings, which outlive the posix_spawn call. The loop
    // below takes each argument by reference for the same reason: a copy would be gone before the
    // call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; the child's error stream stays that of the test.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child is not reaped here: the caller must check that pid is positive and then call
    // waitpid.
    return pid;
}

bool hasRunFolder(const stdfs::path& folder) {
    // rfind with position 0 can match only at the start of the name, so this is a prefix test.
    for (const std::string& name : entries(folder))
        if (name.rfind(".pelta3cnv-", 0) == 0)
            return true;
    return false;
}

// A run folder that already holds the pending database (the run is writing).
bool isWriting(const stdfs::path& folder, const std::string& database) {
    // The run may remove its folder between the listing and the exists call; that simply counts as
    // not writing.
    for (const std::string& name : entries(folder))
        if (name.rfind(".pelta3cnv-", 0) == 0 && stdfs::exists(folder / name / database))
            return true;
    return false;
}

// Starts a conversion and returns once it writes its database (or after 30 s).
pid_t startConversion(const std::string& program, const std::vector<std::string>& args,
                      const stdfs::path& outFolder) {
    const pid_t pid = spawnConverter(program, args);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The short poll lets the signal come soon after the database appears. The name is fixed, so
    // callers must pass out("big") as the output. A run that ends early is waited out until the
    // deadline, but its pid stays valid because nobody has reaped it.
    while (pid > 0 && !isWriting(outFolder, "big.mdb") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pid;
}

TEST_F(Pelta3cnvFaults, ASignalOrTheNextRunRemovesTheRunsFiles) {
    // Enough consumers that the run is still writing when the signal comes.
    ProjectFixture project;
    for (int i = 0; i < 4000; ++i)
        project.add(5, {{3, "K1"}, {4, "P" + std::to_string(i)}, {10, 0.2}});
    writeProject(project, in("big.mag"));
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        const pid_t pid = startConversion(program_, {out("big"), in("big.mag")}, root_ / "out");
        // This must come before kill: a pid of -1 would send the signal to every process the test
        // may signal.
        ASSERT_GT(pid, 0);
        ::kill(pid, signalNumber);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A normal exit means the conversion beat the signal, so there was no interruption to
        // examine.
        if (WIFEXITED(status)) {
            GTEST_SKIP() << "the run ended before the signal came";
        }
        // After cleaning up, the converter must still die of the signal and not turn it into an
        // exit code, so that its parent can tell it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status));
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(entries(root_ / "out").empty()) << entries(root_ / "out").front();
    }
    // Killed outright: the next run in the folder removes what is left.
    const pid_t pid = startConversion(program_, {out("big"), in("big.mag")}, root_ / "out");
    // SIGKILL cannot be caught, so the run gets no chance to clean up after itself.
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Looked at after waitpid, when the killed process can change nothing more. Without a leftover
    // folder the next run would have nothing to remove.
    if (!hasRunFolder(root_ / "out"))
        GTEST_SKIP() << "the run ended before it was killed";
    // The output has another name on purpose: leftovers are to be cleared for the folder as a
    // whole, not just for the same database.
    const ProcessResult r = run({out("small"), in("standard.mag")});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    // The exact listing shows that the run folder is gone and that no half-written big.mdb
    // appeared.
    EXPECT_EQ(entries(root_ / "out"), std::vector<std::string>{"small.mdb"});
}

} // namespace
} // namespace pelta::converter::testing
