// The show workers on fixture databases: the dispatch of a kind to its
// window, the transaction of each window (checked by dumps), nesting, and
// the failures that give 0 or 2.

#include "dialogs/framework/showworker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/elementkinds.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/libraryprofile.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/windowclasses.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;
using testing::dumpDatabase;

// What a scripted window does when it runs: its end code and result key.
using WindowScript = std::function<int(const WindowRequest&, int& resultKey)>;

// Stands in for a real window: running it calls the script, which gets the key by reference and
// can change it. The worker reads the outcome through the return value and resultKey().
class ScriptedWindow : public ElementWindow {
public:
    ScriptedWindow(WindowRequest request, WindowScript script)
        : request_(std::move(request)), script_(std::move(script)), key_(request_.key) {}
    int runModal() override { return script_(request_, key_); }
    int resultKey() const override { return key_; }

private:
    // Must stay declared before key_: members are initialised in declaration order, and key_ is
    // read from request_ because the constructor's argument has been moved from by then.
    WindowRequest request_;
    WindowScript script_;
    int key_;
};

// Each window made: its class, kind and workspace name; scripts run in order
// of opening (the last one repeats).
struct Recorder {
    // Copied while the window is being made. The two session values are kept here because the
    // session can change again before show returns, so a test could not read them afterwards.
    struct Opened {
        std::string windowClass;
        std::string kind;
        std::string workspace;
        int key;
        int helpDatabase;
        int showAllLoads;
    };
    std::vector<Opened> opened;
    std::vector<WindowScript> scripts;
};

// Writes through the request's own database set, not a separate connection, so the row belongs to
// whatever transaction the worker has open for that window.
void insertRow(const WindowRequest& request, int nomer, const std::string& name) {
    request.databases->database(SchemeDatabase)
        .execute("INSERT INTO [Узел] (nomer, name) VALUES (" + std::to_string(nomer) + ", \"" + name + "\")");
}

// Each test gets a fresh folder with one scheme database holding a single row, and a class
// registry whose fallback makes scripted windows. Tests set recorder_.scripts, call show, then
// check the end code, the key, the recorded openings and a dump of the file.
class ShowWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so tests never share a scheme file; leftovers of an
        // earlier run are removed before the database is created.
        folder_ = stdfs::path(testing::privateHome()) /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        stdfs::remove_all(folder_);
        stdfs::create_directories(folder_ / "tabs");
        base_ = folder_.string() + "/";
        scheme_ = (folder_ / "scheme.mdb").string();
        dao::Database::createDatabase(scheme_);
        {
            // The inner scope ends this connection before a test shows a window or dumps the same
            // file.
            dao::Database db;
            db.open(scheme_);
            db.execute("CREATE TABLE [Узел] (nomer LONG, name TEXT(50))");
            db.execute("INSERT INTO [Узел] (nomer, name) VALUES (1, \"первый\")");
        }
        // The session and the class registry are shared by the whole process, so values left by
        // another test would otherwise leak into this one.
        exportSession().reset();
        windowClasses().clear();
        // With no class registered, every request ends up here. The lambda holds this fixture's
        // address, which is why TearDown has to clear the registry before the fixture goes.
        windowClasses().setFallback([this](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
            recorder_.opened.push_back({request.windowClass, request.kind, request.databases->workspaceName(),
                                        request.key, exportSession().helpDatabase,
                                        exportSession().showAllLoads});
            // The opening was pushed just above, so its size is at least 1. With two scripts the
            // first window takes index 0, the second 1, and a third min(3, 2) - 1 = 1 again. With
            // no scripts the subtraction wraps around and at() throws, so a test must set scripts
            // before showing anything.
            const std::size_t index = std::min(recorder_.opened.size(), recorder_.scripts.size()) - 1;
            return std::make_unique<ScriptedWindow>(request, recorder_.scripts.at(index));
        });
        // The scoped prompter owns this object; the raw pointer is only for setting expectations
        // and reading results, and is valid until TearDown resets scoped_.
        prompter_ = new prompt::ScriptedPrompter;
        scoped_ = std::make_unique<prompt::ScopedPrompter>(std::unique_ptr<prompt::Prompter>(prompter_));
    }
    void TearDown() override {
        scoped_.reset();
        windowClasses().clear();
        exportSession().reset();
    }

    // Windows that end with `end` and touch nothing.
    void endWith(int end) {
        recorder_.scripts = {[end](const WindowRequest&, int&) { return end; }};
    }
    // The key goes in and comes out through the same variable. Scripts call this too, from inside
    // a running window, to open a nested one.
    int show(const std::string& kind, int& key) {
        return showObjectFromName(kind.c_str(), base_.c_str(), scheme_.c_str(), &key, 1, nullptr);
    }

    stdfs::path folder_;
    std::string base_;
    std::string scheme_;
    Recorder recorder_;
    prompt::ScriptedPrompter* prompter_ = nullptr;
    std::unique_ptr<prompt::ScopedPrompter> scoped_;
};

// The tabs folder is empty here, so no form description can take the place of a kind's own class.
// The final count shows that each call opened exactly one window.
TEST_F(ShowWorkerTest, EachKindOpensItsOwnWindowClass) {
    endWith(2);
    for (const ElementKind& kind : kElementKinds) {
        int key = 5;
        EXPECT_EQ(show(kind.name, key), 2) << kind.name;
        ASSERT_FALSE(recorder_.opened.empty());
        EXPECT_EQ(recorder_.opened.back().windowClass, kind.windowClass) << kind.name;
        EXPECT_EQ(recorder_.opened.back().key, 5);
    }
    EXPECT_EQ(recorder_.opened.size(), kElementKinds.size());
}

TEST_F(ShowWorkerTest, UnknownEmptyAndUnsafeKindsOpenTheGenericWindow) {
    endWith(2);
    // A form description where "../x" and "a/b" would lead from the tabs folder.
    std::ofstream(folder_ / "x.txt") << "form";
    stdfs::create_directories(folder_ / "tabs" / "a");
    std::ofstream(folder_ / "tabs" / "a" / "b.txt") << "form";
    const std::string longKind(10000, 'k');
    // Matching is exact: a lower-case first letter or a trailing space already makes a kind
    // unknown. The kind still reaches the window unchanged, even at 10000 characters.
    for (const std::string& kind :
         {std::string("Нет такой таблицы"), std::string(), std::string("узел"), std::string("Узел "),
          std::string("../x"), std::string("a/b"), std::string(".."), longKind}) {
        int key = 1;
        EXPECT_EQ(show(kind, key), 2);
        EXPECT_EQ(recorder_.opened.back().windowClass, kGenericWindow) << kind.substr(0, 20);
        EXPECT_EQ(recorder_.opened.back().kind, kind);
    }
    // A null kind counts as empty.
    int key = 1;
    EXPECT_EQ(showObjectFromName(nullptr, base_.c_str(), scheme_.c_str(), &key, 0, nullptr), 2);
    EXPECT_EQ(recorder_.opened.back().windowClass, kGenericWindow);
    EXPECT_EQ(recorder_.opened.back().kind, "");
}

TEST_F(ShowWorkerTest, AFormDescriptionWinsOverTheKindsOwnWindow) {
    endWith(2);
    // Only this kind has a file under tabs, so the next kind shown, which has none, still gets its
    // own class.
    std::ofstream(folder_ / "tabs" / "Задвижка.txt") << "form";
    int key = 1;
    show("Задвижка", key);
    EXPECT_EQ(recorder_.opened.back().windowClass, kFormDescribedWindow);
    show("Байпас", key);
    EXPECT_EQ(recorder_.opened.back().windowClass, "CBaypasMain");
    // Without the trailing separator the base folder still finds it.
    std::string base = folder_.string();
    showObjectFromName("Задвижка", base.c_str(), scheme_.c_str(), &key, 0, nullptr);
    EXPECT_EQ(recorder_.opened.back().windowClass, kFormDescribedWindow);
}

// The limit counts characters, not bytes: the first two kinds are cut after 13 letters and a
// space, which is 27 bytes in UTF-8. Both therefore get the same workspace name, while shorter
// kinds keep theirs whole.
TEST_F(ShowWorkerTest, WorkspaceNamesKeepFourteenCharacters) {
    endWith(2);
    const struct {
        const char* kind;
        const char* workspace;
    } cases[] = {{"Теплообменник трубчатый", "Теплообменник "},
                 {"Теплообменник пластинчатый", "Теплообменник "},
                 {"Теплообменник", "Теплообменник"},
                 {"Узел", "Узел"},
                 {"", ""}};
    for (const auto& c : cases) {
        int key = 1;
        show(c.kind, key);
        EXPECT_EQ(recorder_.opened.back().workspace, c.workspace) << c.kind;
    }
    EXPECT_EQ(workspaceName("Теплообменник трубчатый").size(), std::string("Теплообменник ").size());
}

TEST_F(ShowWorkerTest, EndOneCommitsEveryOtherEndRollsBack) {
    const std::string before = dumpDatabase(scheme_);
    // Every code here must undo the row, so each round starts from the same file and can be
    // compared with the one dump taken at the start.
    for (const int end : {2, 2005, 2006, 0, 3, -1}) {
        // The list of openings keeps growing over the rounds, but with a single script the index
        // stays 0, so the newly assigned script is the one that runs.
        recorder_.scripts = {[end](const WindowRequest& request, int& key) {
            insertRow(request, 50, "отменено");
            key = 50;
            return end;
        }};
        int key = 1;
        EXPECT_EQ(show("Узел", key), end);
        EXPECT_EQ(dumpDatabase(scheme_), before) << end;
        // The key is handed back even though its row was rolled back; the transaction covers the
        // database, not the caller's variable.
        EXPECT_EQ(key, 50) << end;
    }
    recorder_.scripts = {[](const WindowRequest& request, int& key) {
        insertRow(request, 9, "новый");
        key = 9;
        return 1;
    }};
    int key = 1;
    EXPECT_EQ(show("Узел", key), 1);
    EXPECT_EQ(key, 9);
    EXPECT_EQ(dumpDatabase(scheme_), "Узел|1|первый\nУзел|9|новый\n");
}

// The row a main page makes for a new element goes with the cancelled
// window; the caller still receives the key the window ended on.
TEST_F(ShowWorkerTest, CancelOnANewElementLeavesNoRowAndReturnsTheNewKey) {
    const std::string before = dumpDatabase(scheme_);
    // Key 0 is what the caller passes for a new element, and the script checks that it arrives as
    // 0 before replacing it.
    recorder_.scripts = {[](const WindowRequest& request, int& key) {
        EXPECT_EQ(key, 0);
        insertRow(request, 2, "новый");
        key = 2;
        return 2;
    }};
    int key = 0;
    EXPECT_EQ(show("Узел", key), 2);
    EXPECT_EQ(key, 2);
    EXPECT_EQ(dumpDatabase(scheme_), before);
}

// The scripts never touch request.databases. Ending with 1 or 2 must still return normally, keep
// the key and raise no message box.
TEST_F(ShowWorkerTest, AWindowThatOpensNoDatabaseCommitsAndRollsBackCleanly) {
    for (const int end : {1, 2}) {
        endWith(end);
        int key = 4;
        EXPECT_EQ(show("Байпас", key), end);
        EXPECT_EQ(key, 4);
    }
    EXPECT_TRUE(prompter_->asked().empty());
}

TEST_F(ShowWorkerTest, AnInnerWindowRolledBackKeepsTheOuterPendingRows) {
    // The first script belongs to the outer window and the second to the one it opens, because
    // scripts are handed out in order of opening. The inner end 2 must drop row 11 only, leaving
    // row 10 for the outer commit.
    recorder_.scripts = {[this](const WindowRequest& request, int& key) {
                             insertRow(request, 10, "внешний");
                             int inner = 0;
                             EXPECT_EQ(show("Задвижка", inner), 2);
                             key = 10;
                             return 1;
                         },
                         [](const WindowRequest& request, int&) {
                             insertRow(request, 11, "внутренний");
                             return 2;
                         }};
    int key = 0;
    EXPECT_EQ(show("Узел", key), 1);
    EXPECT_EQ(key, 10);
    EXPECT_EQ(dumpDatabase(scheme_), "Узел|1|первый\nУзел|10|внешний\n");
}

// The lookup lists of a window's kind stay current after a window opened
// from it: its pages declare their rows again with their own lists.
TEST_F(ShowWorkerTest, AnInnerWindowLeavesTheOuterKindsLookupLists) {
    std::string outerAfterInner;
    recorder_.scripts = {[&](const WindowRequest&, int&) {
                             int inner = 0;
                             show("Задвижка", inner);
                             // Read after the nested show has returned but while the outer window
                             // is still running, which is when its pages would need their own
                             // lists again. The inner script checks that the value really had
                             // changed in between.
                             outerAfterInner = exportSession().lookupKind;
                             return 2;
                         },
                         [](const WindowRequest&, int&) {
                             EXPECT_EQ(exportSession().lookupKind, "Задвижка");
                             return 2;
                         }};
    int key = 1;
    show("Потребитель реальный", key);
    EXPECT_EQ(outerAfterInner, "Потребитель реальный");
}

// Cancelling the outer window undoes what an inner one committed: both ran
// in the outer window's transaction.
TEST_F(ShowWorkerTest, AnInnerWindowCommittedAndTheOuterCancelledLeaveNothing) {
    const std::string before = dumpDatabase(scheme_);
    // With false, the inner window is the first to write, so this also covers an outer window that
    // has not touched the database when the nested one commits.
    for (const bool outerWritesFirst : {true, false}) {
        // Needed because the script index depends on the number of openings: without it the second
        // round's outer window would be the third opening and would run the inner script.
        recorder_.opened.clear();
        recorder_.scripts = {[this, outerWritesFirst](const WindowRequest& request, int&) {
                                 if (outerWritesFirst)
                                     insertRow(request, 10, "внешний");
                                 int inner = 0;
                                 EXPECT_EQ(show("Задвижка", inner), 1);
                                 // The inner commit reports its key to the outer window as usual,
                                 // although the row is going to disappear with the outer rollback.
                                 EXPECT_EQ(inner, 11);
                                 return 2;
                             },
                             [](const WindowRequest& request, int& key) {
                                 insertRow(request, 11, "внутренний");
                                 key = 11;
                                 return 1;
                             }};
        int key = 0;
        EXPECT_EQ(show("Узел", key), 2);
        EXPECT_EQ(dumpDatabase(scheme_), before) << outerWritesFirst;
    }
    // Both committed: both rows stay.
    recorder_.opened.clear();
    recorder_.scripts = {[this](const WindowRequest& request, int&) {
                             insertRow(request, 10, "внешний");
                             int inner = 0;
                             show("Задвижка", inner);
                             return 1;
                         },
                         [](const WindowRequest& request, int&) {
                             insertRow(request, 11, "внутренний");
                             return 1;
                         }};
    int key = 0;
    EXPECT_EQ(show("Узел", key), 1);
    EXPECT_EQ(dumpDatabase(scheme_), "Узел|1|первый\nУзел|10|внешний\nУзел|11|внутренний\n");
}

TEST_F(ShowWorkerTest, FailuresShowWhyAndLeaveTheKey) {
    const std::string before = dumpDatabase(scheme_);
    const std::string notSqlite = (folder_ / "text.mdb").string();
    std::ofstream(notSqlite) << "not a database at all, just some text that is long enough";
    const std::string missing = (folder_ / "missing.mdb").string();
    // The key is changed only after the database has been reached, so a key still at 3 shows that
    // the failed opening did not get past that point.
    recorder_.scripts = {[](const WindowRequest& request, int& key) {
        request.databases->database(SchemeDatabase);
        key = 77;
        return 1;
    }};
    for (const std::string& path : {missing, notSqlite}) {
        // One message box is expected for each bad path. Unanswered or unexpected ones are caught
        // by the finished() check at the end of the test.
        prompter_->expectMessageBox(prompt::Answer::Ok);
        int key = 3;
        EXPECT_EQ(showObjectFromName("Узел", base_.c_str(), path.c_str(), &key, 0, nullptr), 0) << path;
        EXPECT_EQ(key, 3);
    }
    // Trying to open a missing path must not create a file there.
    EXPECT_FALSE(stdfs::exists(missing));

    // A database failure inside the window: its text, 0; the writes before it undone.
    recorder_.scripts = {[](const WindowRequest& request, int& key) -> int {
        // The row and the key are both set before the failing statement. The row is undone and,
        // unlike with a cancelled window, the key does not reach the caller either.
        insertRow(request, 12, "до ошибки");
        key = 12;
        request.databases->database(SchemeDatabase).execute("INSERT INTO [Нет такой] (a) VALUES (1)");
        return 1;
    }};
    prompter_->expectMessageBox(prompt::Answer::Ok, "Нет такой");
    int key = 3;
    EXPECT_EQ(show("Узел", key), 0);
    EXPECT_EQ(key, 3);
    EXPECT_EQ(dumpDatabase(scheme_), before);

    // Any other failure: "Неизвестная ошибка", 2.
    recorder_.scripts = {[](const WindowRequest& request, int&) -> int {
        insertRow(request, 13, "до ошибки");
        // Not a database exception, so it takes the general path: a fixed text instead of the
        // exception's own, and 2 instead of 0.
        throw std::runtime_error("сбой");
    }};
    prompter_->expectMessageBox(prompt::Answer::Ok, "Неизвестная ошибка");
    EXPECT_EQ(show("Нет такой таблицы", key), 2);
    EXPECT_EQ(key, 3);
    EXPECT_EQ(dumpDatabase(scheme_), before);

    // A null key opens nothing.
    const std::size_t opened = recorder_.opened.size();
    EXPECT_EQ(showObjectFromName("Узел", base_.c_str(), scheme_.c_str(), nullptr, 0, nullptr), 0);
    EXPECT_EQ(recorder_.opened.size(), opened);
    EXPECT_TRUE(prompter_->finished()) << ::testing::PrintToString(prompter_->problems());
}

TEST_F(ShowWorkerTest, TheHelpDatabaseServesOneWindowAndTheGenericWindowKeepsTheEditPermission) {
    recorder_.scripts = {[](const WindowRequest&, int&) {
        exportSession().isEdit = 0; // a generic window may change it for its pages
        return 2;
    }};
    // Set once for two shows: the first window sees the map help database, and the second finds
    // the main one again.
    exportSession().helpDatabase = kMapHelpDatabase;
    int key = 1;
    show("Узел", key);
    show("Узел", key);
    ASSERT_EQ(recorder_.opened.size(), 2u);
    EXPECT_EQ(recorder_.opened[0].helpDatabase, kMapHelpDatabase);
    EXPECT_EQ(recorder_.opened[1].helpDatabase, kMainHelpDatabase);
    // Set again because the scripts of the two windows above have left it at 0. The generic
    // window's script clears it too, and the show has to put the 1 back.
    exportSession().isEdit = 1;
    show("Нет такой таблицы", key);
    EXPECT_EQ(exportSession().isEdit, 1);
}

TEST_F(ShowWorkerTest, ShowUnvisualWritesAtOnceAndClearsTheResultContext) {
    // Values other than the cleared state, so that the checks for an empty table name and -1 in
    // both keys can tell that the context was really reset.
    exportSession().result = ResultContext{"UT_OUT", 4, 5};
    exportSession().helpDatabase = kMapHelpDatabase;
    recorder_.scripts = {[](const WindowRequest& request, int&) {
        insertRow(request, 20, "без транзакции");
        return 2;
    }};
    // The script ends with 2, which would roll back in showObjectFromName, yet row 20 stays in the
    // file: this window's writes are not held in a transaction. It also leaves the help database
    // setting as it was.
    EXPECT_EQ(showUnvisual(base_.c_str(), scheme_.c_str(), 1), 2);
    ASSERT_EQ(recorder_.opened.size(), 1u);
    EXPECT_EQ(recorder_.opened[0].windowClass, kUnvisualWindow);
    EXPECT_EQ(recorder_.opened[0].workspace, kUnvisualWorkspace);
    EXPECT_EQ(recorder_.opened[0].key, 0);
    EXPECT_EQ(dumpDatabase(scheme_), "Узел|1|первый\nУзел|20|без транзакции\n");
    EXPECT_EQ(exportSession().result.table, "");
    EXPECT_EQ(exportSession().result.key, -1);
    EXPECT_EQ(exportSession().result.secondKey, -1);
    EXPECT_EQ(exportSession().helpDatabase, kMapHelpDatabase);
}

TEST_F(ShowWorkerTest, TheContractualLoadsSwitchComesFromTheLibrarysProfile) {
    endWith(2);
    const struct {
        const char* stored;
        int expected;
    } cases[] = {{"1", 1}, {"abc", 0}, {"0", 0}};
    // The entry is rewritten before each show, so the switch has to be read anew for every window.
    // Text that is no number, such as "abc", counts as 0.
    for (const auto& c : cases) {
        libraryProfile().writeString(kSettingsSection, "IsDop", c.stored);
        int key = 1;
        show("Потребитель обобщенный", key);
        EXPECT_EQ(recorder_.opened.back().showAllLoads, c.expected) << c.stored;
    }
    // The profile outlives the test, so the entry is taken out again for whatever reads the same
    // key next.
    libraryProfile().removeEntry(kSettingsSection, "IsDop");
}

} // namespace
} // namespace pelta::dialogs

namespace pelta::dialogs {
namespace {

// The library's profile is its own file: what it writes pelta's does not
// hold, and the other way round.
TEST(LibraryProfile, IsApartFromPeltas) {
    profile::Profile pelta("pelta");
    // The same section and key get different values, 1 and 7, so that a shared file would show up
    // as one overwriting the other.
    libraryProfile().writeInt(kSettingsSection, "IsDop", 1);
    pelta.writeInt(kSettingsSection, "IsDop", 7);
    // Both are flushed first, because the checks below read through new Profile objects and
    // straight from the files.
    libraryProfile().sync();
    pelta.sync();
    EXPECT_NE(libraryProfile().fileName(), pelta.fileName());
    // The default of -1 differs from both stored values, so a missing entry cannot pass for a
    // stored one.
    EXPECT_EQ(profile::Profile("Strova").getInt(kSettingsSection, "IsDop", -1), 1);
    EXPECT_EQ(profile::Profile("pelta").getInt(kSettingsSection, "IsDop", -1), 7);
    auto read = [](const std::string& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    EXPECT_NE(read(libraryProfile().fileName()).find("IsDop=1"), std::string::npos);
    EXPECT_EQ(read(libraryProfile().fileName()).find("IsDop=7"), std::string::npos);
    EXPECT_NE(read(pelta.fileName()).find("IsDop=7"), std::string::npos);
    EXPECT_EQ(read(pelta.fileName()).find("IsDop=1"), std::string::npos);
    libraryProfile().removeEntry(kSettingsSection, "IsDop");
}

} // namespace
} // namespace pelta::dialogs
