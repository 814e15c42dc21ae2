/*
 * Checks how a scheme document is opened, reopened, upgraded, saved, copied and created, with
 * files on disk as the evidence. A fixture supplies the file, a scripted prompter answers and
 * records questions, and scripted views supply file names. The usual path is to prepare the file,
 * close the fixture's connection, open a document under a user's rights word, then check messages
 * and the read-only state, and often the file's bytes or dump once the document is gone. Derived
 * fixtures add surplus system rows or an older table layout. The final test reads the scheme tree
 * through the model alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "app/shell/userrights.h"
#include "dbaccess/dbfile.h"
#include "model/peltadoc.h"
#include "model/schemelockfile.h"
#include "model/schememodel.h"
#include "model/structurecheck.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/profile/profile.h"
#include "testsupport/olderschema.h"

#include <QTemporaryDir>

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;
namespace stdfs = std::filesystem;

// Plays the part of the windows: it answers with what a test has set and records what the document
// asked for. With fileName unset, the file question is answered with nothing.
class ScriptedViews : public DocumentViews {
public:
    std::optional<std::string> askSchemeFileName(const std::string&) override { return fileName; }
    std::optional<std::vector<std::string>> chooseGeobaseFiles() override { return std::nullopt; }
    void setGeobaseUse(bool) override {}
    void setTitle(const std::string& path) override { titles.push_back(path); }
    bool activateViewFor(const NodeKey& key) override {
        // Holds if the key is the one that a null owner has, that is, the top level of the
        // network; a view for an inner scheme would leave it false.
        activated = isOwnerKey(nullptr, key);
        return true;
    }
    void setViewFrameTitle(const std::string& path, bool) override { frameTitle = path; }

    std::optional<std::string> fileName;
    std::vector<std::string> titles;
    bool activated = false;
    std::string frameTitle;
};

DocumentUser userOf(int rightsWord) {
    const app::UserRights rights = app::decodeRights(rightsWord);
    return {rights.administrator, rights.modeGroup};
}

// The file, prompter and views are shared by the documents of one test, and the host carries the
// addresses of the latter two. Documents are therefore locals of the test body, which go before
// the fixture does. Messages accumulate over documents until a test clears them.
class PeltaDocTest : public ::testing::Test {
protected:
    std::unique_ptr<CPeltaDoc> makeDocument(int rightsWord) {
        CPeltaDoc::Host host;
        host.prompter = &prompter;
        host.views = &views;
        host.user = userOf(rightsWord);
        host.templatePath = (stdfs::path(PELTA_PROGRAM_DIR) / "Основная.mdb").string();
        host.policy = dbaccess::BuildPolicy{};
        // Nobody is there to answer a password prompt, so it is switched off.
        host.policy.promptsForPassword = false;
        return std::make_unique<CPeltaDoc>(host);
    }
    // Sets the file's right (none: the table users goes).
    void setFileRight(std::optional<int> right) {
        // An earlier case may have dropped the table, so it is made again when absent. Deleting
        // first leaves exactly one row once a right is inserted.
        if (!f.db().tableExists("users"))
            f.addTable("users", {{"user", "TEXT(50)"}, {"right", "LONG"}});
        f.exec("DELETE FROM [users]");
        if (!right)
            f.exec("DROP TABLE [users]");
        else
            f.exec("INSERT INTO [users] ([user], [right]) VALUES ('USER', ?)", {Variant(*right)});
    }

    SchemeFixture f;
    RecordingPrompter prompter;
    ScriptedViews views;
};

TEST_F(PeltaDocTest, RightsDecideBetweenAWritableAndAReadOnlyConnection) {
    constexpr const char* kRefusal = "Вы не имеете прав на редактирование этого файла";
    // A file with right 1 or without a right is edited by an administrator, one with right 0 by
    // the mode group; a user holding both rights edits neither kind. Someone with one or both
    // rights who is refused is told so, while word 13 gets the read-only file without a message.
    const struct {
        int rightsWord; // 0 administrator, 3 mode group, 2 both, 13 neither (nor geobase, nor acts)
        std::optional<int> fileRight;
        bool editable;
        bool told;
    } cases[] = {
        {0, std::nullopt, true, false},   {0, 1, true, false},   {0, 0, false, true},
        {3, std::nullopt, false, true},   {3, 1, false, true},   {3, 0, true, false},
        {2, std::nullopt, false, true},   {2, 1, false, true},   {2, 0, false, true},
        {13, std::nullopt, false, false}, {13, 1, false, false}, {13, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rights word " + std::to_string(c.rightsWord) + ", file right " +
                     (c.fileRight ? std::to_string(*c.fileRight) : std::string("none")));
        f.reopen();
        setFileRight(c.fileRight);
        // Closed before the bytes are taken, so that they come from a finished file and the
        // document opens it with no fixture connection beside it.
        f.close();
        const std::string bytes = f.fileBytes();
        prompter.messages.clear();
        auto document = makeDocument(c.rightsWord);
        ASSERT_TRUE(document->OnOpenDocument(f.path()));
        EXPECT_EQ(document->isReadOnly(), !c.editable);
        ASSERT_EQ(prompter.messages.size(), c.told ? 1u : 0u);
        if (c.told)
            EXPECT_NE(prompter.messages[0].find(kRefusal), std::string::npos);
        EXPECT_TRUE(views.activated);
        EXPECT_EQ(views.frameTitle, f.path());
        if (!c.editable) {
            // No path writes: the connection itself refuses.
            EXPECT_THROW(document->database()->execute("DELETE FROM [Узел]"), dao::DaoException);
            // The model is a second way to the same connection: it reports the refused write as
            // false, where execute throws.
            CSchemeModel model;
            model.schemeDb = document->cursor();
            model.prompter = &prompter;
            EXPECT_FALSE(model.RenameSchemeCode("1", "7"));
        }
        // Goes before the comparison, so that anything written during the close would show as
        // well.
        document.reset();
        if (!c.editable)
            EXPECT_EQ(f.fileBytes(), bytes);
    }
}

TEST_F(PeltaDocTest, NotANetworkFileDoesNotOpen) {
    // One missing table is enough for the file to be refused. The document is then left without a
    // connection, which cursor() shows as null.
    f.exec("DROP TABLE [Насосный агрегат]");
    f.close();
    auto document = makeDocument(0);
    EXPECT_FALSE(document->OnOpenDocument(f.path()));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0], "Это не файл гидравлики!!!");
    EXPECT_EQ(document->cursor(), nullptr);
}

// A reopen that fails tells why only after its hook has run: the hook may
// need to finish work on the model before a message's event loop repaints it.
TEST_F(PeltaDocTest, AFailedReopenRunsTheHookBeforeItsMessage) {
    const struct {
        const char* name;
        bool removeFile;
        const char* told;
    } cases[] = {
        {"no longer a network", false, "Это не файл гидравлики!!!"},
        {"the file gone", true, "файла нет"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a file of its own, since one drops a table and the other deletes the
        // file.
        SchemeFixture scheme;
        scheme.close();
        prompter.messages.clear();
        auto document = makeDocument(0);
        ASSERT_TRUE(document->OnOpenDocument(scheme.path()));
        if (c.removeFile) {
            stdfs::remove(scheme.path());
        } else {
            // Changes the file behind the open document through a second connection; the document
            // finds out when it reopens.
            scheme.reopen();
            scheme.exec("DROP TABLE [Насосный агрегат]");
            scheme.close();
        }
        std::vector<std::size_t> toldBefore;
        // Notes how many messages had been shown when the hook ran. A first entry of 0, with one
        // message at the end, gives the order: hook, then message.
        document->beforePrompt = [&] { toldBefore.push_back(prompter.messages.size()); };
        EXPECT_FALSE(document->ReopenDatabase());
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_NE(prompter.messages[0].find(c.told), std::string::npos) << prompter.messages[0];
        ASSERT_FALSE(toldBefore.empty());
        EXPECT_EQ(toldBefore.front(), 0u);
    }
}

// Adds two surplus rows to the systems and two to the monthly temperatures; the repair has to cut
// both tables back to row 1 together. The file is left closed, so tests reopen it to look inside.
class SystemRowsTest : public PeltaDocTest {
protected:
    void SetUp() override {
        for (const char* name : {"Вторая", "Третья"}) {
            f.exec("INSERT INTO [Система теплоснабжения] ([name_sys]) VALUES (?)", {Variant(name)});
            f.exec("INSERT INTO [GT_Месячные температуры воздуха и грунта] ([tn_long_1]) VALUES (-7)");
        }
        f.close();
    }
    std::vector<std::string> systems() {
        f.reopen();
        auto values = f.column("Система теплоснабжения", "nomer_sys");
        f.close();
        return values;
    }
};

// The prompter's preset answer is kept, and it does not accept the repair. Although the
// administrator's connection is writable, declining leaves the file equal byte for byte.
TEST_F(SystemRowsTest, SurplusRowsStayOnNo) {
    const std::string bytes = f.fileBytes();
    auto document = makeDocument(0);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("Система теплоснабжения"), std::string::npos);
    document.reset();
    EXPECT_EQ(f.fileBytes(), bytes);
}

TEST_F(SystemRowsTest, SurplusRowsGoOnYesInOneTransaction) {
    prompter.messageAnswer = prompt::Answer::Yes;
    {
        // Failing at the second statement leaves both tables as they were.
        f.reopen();
        const std::string before = f.dump();
        f.close();
        auto document = makeDocument(0);
        // Stops the repair once its first statement has run. The open still succeeds, and the
        // equal dump shows that the first statement was taken back.
        document->beforeStatement = [](int number) {
            if (number == 2)
                throw dao::DaoException(3146, "сбой");
        };
        ASSERT_TRUE(document->OnOpenDocument(f.path()));
        document.reset();
        f.reopen();
        EXPECT_EQ(f.dump(), before);
        f.close();
    }
    // The same file without the hook: both tables now come down to row 1, so the failed attempt
    // did not stand in the way of a later one.
    auto document = makeDocument(0);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    document.reset();
    EXPECT_EQ(systems(), (std::vector<std::string>{"1"}));
    f.reopen();
    EXPECT_EQ(f.column("GT_Месячные температуры воздуха и грунта", "nomer"), (std::vector<std::string>{"1"}));
}

// Word 13 opens the file read-only, and the surplus rows then raise no question at all, as a Yes
// could not be carried out.
TEST_F(SystemRowsTest, ReadOnlyFileIsNotRepaired) {
    const std::string bytes = f.fileBytes();
    auto document = makeDocument(13);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    EXPECT_TRUE(prompter.messages.empty());
    document.reset();
    EXPECT_EQ(f.fileBytes(), bytes);
}

// Makes an older file by replacing one table. The dump in before is compared with the backup, and
// bytes serves the cases in which the file itself must not change.
class UpgradeTest : public PeltaDocTest {
protected:
    // "Узел" as an older file has it: fewer columns, with `uzelType` names.
    void olderNodeTable(const std::string& uzelType, const std::string& name) {
        f.exec("DROP TABLE [Узел]");
        f.addTable("Узел", {{"nomer", "COUNTER"}, {"kod", "TEXT(5)"}, {"uzel", uzelType}, {"x", "DOUBLE"}});
        f.exec("INSERT INTO [Узел] ([kod], [uzel], [x]) VALUES ('1', ?, 12.5)", {Variant(name)});
        // The dump needs the open connection and the bytes need the closed file, hence this order.
        before = f.dump();
        f.close();
        bytes = f.fileBytes();
    }
    std::string backupDump() {
        dao::Database backup;
        dao::OpenOptions options;
        options.readOnly = true;
        // Opening the backup itself first makes a missing or unreadable .bak throw here, before it
        // is copied.
        backup.open(f.path() + ".bak", options);
        SchemeFixture copy;
        // dump() belongs to the fixture, so the backup is copied over the file of a spare one,
        // which has to be closed while it is replaced.
        copy.close();
        stdfs::copy_file(f.path() + ".bak", copy.path(), stdfs::copy_options::overwrite_existing);
        copy.reopen();
        return copy.dump();
    }

    std::string before;
    std::string bytes;
};

TEST_F(UpgradeTest, UpgradeKeepsTheRowsAndABackup) {
    olderNodeTable("TEXT(25)", "ТК1");
    // Choice 0 accepts the upgrade. Without a choice the question counts as cancelled, which the
    // cancel test relies on.
    prompter.choice = 0;
    auto document = makeDocument(0);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    ASSERT_EQ(prompter.choices.size(), 1u);
    EXPECT_EQ(prompter.chosenFrom, (std::vector<std::string>{"Узел"}));
    std::string text;
    std::vector<std::string> tables;
    // Checks the structure; the dump and row checks below cover the content. The counter value 1
    // and the 12.5 in x must come through the upgrade unchanged.
    EXPECT_TRUE(compareWithTemplate(*document->database(), text, tables)) << text;
    document.reset();
    EXPECT_EQ(backupDump(), before);
    f.reopen();
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"ТК1"}));
    EXPECT_EQ(f.column("Узел", "x"), (std::vector<std::string>{"12.5"}));
    EXPECT_EQ(f.column("Узел", "nomer"), (std::vector<std::string>{"1"}));
}

// A scheme made before the masters' columns: the three tables are named, the
// upgrade adds the columns empty and every stored value stays.
TEST_F(UpgradeTest, ASchemeWithoutTheMastersColumnsGetsThem) {
    // Emptied first, so that each table ends up with one row and a lookup without a condition
    // returns a list of one value.
    for (const char* table : {"Участок теплопровода", "Потребитель обобщенный", "Район эксплуатации"})
        f.exec(std::string("DELETE FROM [") + table + "]");
    f.exec("INSERT INTO [Участок теплопровода] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [master], "
           "[dlina]) "
           "VALUES ('1', 'A', ' ', '1', 'B', ' ', 'Кв-7', 120)");
    f.exec("INSERT INTO [Потребитель обобщенный] ([kod], [uzel], [pr], [otopl_zco]) VALUES ('1', 'G', ' ', "
           "1.5)");
    f.exec("INSERT INTO [Район эксплуатации] ([name_rn], [phone_manager]) VALUES ('Северный', '123')");
    const std::pair<const char*, const char*> added[] = {
        {"Участок теплопровода", "magistral"},     {"Участок теплопровода", "nach_mag"},
        {"Потребитель обобщенный", "kvartal"},     {"Потребитель обобщенный", "master"},
        {"Потребитель обобщенный", "Tr_co_3_zco"}, {"Район эксплуатации", "manager"}};
    // Dropped after the rows are written. The inserts name none of these columns, so no stored
    // value is lost here and the later check for "<null>" concerns columns added by the upgrade.
    for (const auto& [table, column] : added)
        pelta::testing::dropColumns(f.db(), table, {column});
    f.close();
    prompter.choice = 0;
    auto document = makeDocument(0);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    ASSERT_EQ(prompter.choices.size(), 1u);
    // Sorted because the order in which the tables are offered is not part of the expectation.
    std::vector<std::string> named = prompter.chosenFrom;
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{"Потребитель обобщенный", "Район эксплуатации",
                                               "Участок теплопровода"}));
    document.reset();
    f.reopen();
    for (const auto& [table, column] : added)
        EXPECT_EQ(f.column(table, column), (std::vector<std::string>{"<null>"})) << table << "." << column;
    EXPECT_EQ(f.column("Участок теплопровода", "master"), (std::vector<std::string>{"Кв-7"}));
    EXPECT_EQ(f.column("Участок теплопровода", "dlina"), (std::vector<std::string>{"120"}));
    EXPECT_EQ(f.column("Потребитель обобщенный", "otopl_zco"), (std::vector<std::string>{"1.5"}));
    EXPECT_EQ(f.column("Район эксплуатации", "phone_manager"), (std::vector<std::string>{"123"}));
}

TEST_F(UpgradeTest, TableThatCannotMoveRollsTheUpgradeBack) {
    // The name has 33 characters: it fits the older TEXT(40) column, but the row cannot be moved
    // into the template's table.
    olderNodeTable("TEXT(40)", "Очень длинное имя узла для поля25");
    prompter.choice = 0;
    auto document = makeDocument(0);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("Узел:"), std::string::npos) << prompter.messages[0];
    EXPECT_NE(prompter.messages[0].find(".bak"), std::string::npos) << prompter.messages[0];
    // The failed upgrade leaves the document writable on the old structure. The file matches its
    // earlier bytes, while the backup made ahead of the attempt stays.
    EXPECT_FALSE(document->isReadOnly());
    document.reset();
    EXPECT_EQ(f.fileBytes(), bytes);
    EXPECT_EQ(backupDump(), before);
}

TEST_F(UpgradeTest, CancelLeavesTheFileAsItWas) {
    olderNodeTable("TEXT(25)", "ТК1");
    auto document = makeDocument(0);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    EXPECT_EQ(prompter.choices.size(), 1u);
    document.reset();
    EXPECT_EQ(f.fileBytes(), bytes);
    // No backup exists after a cancel, so it is made once the user accepts and not before the
    // question.
    EXPECT_FALSE(stdfs::exists(f.path() + ".bak"));
}

TEST_F(PeltaDocTest, SaveAsOverAWorkingFileNeedsTheAdministratorRight) {
    f.close();
    SchemeFixture other; // a working file (right 1 in the template)
    other.close();
    const std::string otherBytes = other.fileBytes();
    auto document = makeDocument(3);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    // The mode-group user was already refused editing of this working file at the open. That
    // message is dropped, so the count below covers the save alone.
    prompter.messages.clear();
    // The result is true although nothing was saved, so it does not tell success. The two
    // messages, the untouched target and the unchanged workingPath do.
    EXPECT_TRUE(document->OnSaveDocument(other.path()));
    EXPECT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(other.fileBytes(), otherBytes);
    EXPECT_EQ(document->workingPath(), f.path());

    // An administrator may: the copy carries the administrator's right.
    auto administrator = makeDocument(0);
    ASSERT_TRUE(administrator->OnOpenDocument(f.path()));
    EXPECT_TRUE(administrator->OnSaveDocument(other.path()));
    EXPECT_EQ(administrator->workingPath(), other.path());
    EXPECT_EQ(readFileRight(*administrator->database()), 1);
}

TEST_F(PeltaDocTest, FileHeldExclusivelyOpensReadOnlyWithoutRepairs) {
    f.exec("INSERT INTO [Система теплоснабжения] ([name_sys]) VALUES ('Вторая')");
    f.close();
    dao::Database holder;
    dao::OpenOptions exclusive;
    exclusive.exclusive = true;
    // Stays open to the end of the test. The document still opens, but read-only, and the surplus
    // system row raises no question even for an administrator.
    holder.open(f.path(), exclusive);
    auto document = makeDocument(0);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    EXPECT_TRUE(document->isReadOnly());
    EXPECT_TRUE(prompter.messages.empty());
}

// Work moved to a copy is opened as any file is: a user without the edit
// right gets the copy read-only, an administrator gets it writable.
TEST_F(PeltaDocTest, ACopyIsOpenedWithTheUsersRights) {
    const struct {
        int rightsWord;
        bool editable;
    } cases[] = {{13, false}, {0, true}};
    QTemporaryDir folder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("rights word " + std::to_string(c.rightsWord));
        f.reopen();
        setFileRight(0); // a mode-group file: read-only for both
        f.close();
        auto document = makeDocument(c.rightsWord);
        ASSERT_TRUE(document->OnOpenDocument(f.path()));
        ASSERT_TRUE(document->isReadOnly());
        const std::string copy = folder.filePath(QString("copy%1.mdb").arg(++n)).toStdString();
        views.fileName = copy;
        prompter.messages.clear();
        // With right 0 the source is read-only for word 0, yet the copy becomes writable, so the
        // copy does not simply inherit the state of the source document. For word 13 it stays
        // read-only and a reason is given.
        ASSERT_TRUE(document->MoveToCopy());
        EXPECT_EQ(document->workingPath(), copy);
        EXPECT_EQ(document->documentPath(), copy);
        EXPECT_EQ(document->isReadOnly(), !c.editable);
        if (!c.editable) {
            EXPECT_EQ(document->readOnlyReason(), "Нет прав на редактирование");
            EXPECT_THROW(document->database()->execute("DELETE FROM [Узел]"), dao::DaoException);
        } else {
            EXPECT_NO_THROW(document->database()->execute("DELETE FROM [Узел]"));
        }
    }
}

TEST_F(PeltaDocTest, NewDocumentIsAnEmptiedTemplateWithTheUsersRight) {
    QTemporaryDir folder;
    const std::string ini = folder.filePath("pelta.ini").toStdString();
    {
        profile::Profile settings = profile::Profile::atFile(ini);
        // Stores a map number of 3 and no IsGeobaza entry. One Profile writes and another reads,
        // so the values have to pass through the file.
        settings.writeInt("Settings", "NGeobaza", 3);
        settings.sync();
    }
    profile::Profile settings = profile::Profile::atFile(ini);
    const struct {
        int rightsWord;
        const char* fileRight;
    } cases[] = {{0, "1"}, {3, "0"}};
    for (const auto& c : cases) {
        const std::string path = folder.filePath(QString("Новая%1.mdb").arg(c.rightsWord)).toStdString();
        views.fileName = path;
        prompter.choice = 1; // "Без привязки к местности"
        // Built by hand because makeDocument sets no profile, and the answer to the map question
        // is stored there.
        CPeltaDoc::Host host;
        host.prompter = &prompter;
        host.views = &views;
        host.profile = &settings;
        host.user = userOf(c.rightsWord);
        host.templatePath = (stdfs::path(PELTA_PROGRAM_DIR) / "Основная.mdb").string();
        CPeltaDoc document(host);
        ASSERT_TRUE(document.OnNewDocument());
        EXPECT_EQ(prompter.chosenFrom,
                  (std::vector<std::string>{"По цифровой карте", "Без привязки к местности"}));
        EXPECT_EQ(document.workingPath(), path);
        EXPECT_FALSE(document.isReadOnly());
        // The new file carries right 1 for an administrator and 0 for the mode group, the values
        // under which its creator may edit it.
        EXPECT_EQ(readFileRight(*document.database()), std::atoi(c.fileRight));
        EXPECT_TRUE(document.database()->tableExists("Участок теплопровода"));
    }
    // The default of -1 tells a missing entry from a stored 0. Declining the map switches its use
    // off but keeps the number 3.
    EXPECT_EQ(settings.getInt("Settings", "IsGeobaza", -1), 0);
    EXPECT_EQ(settings.getInt("Settings", "NGeobaza"), 3);
}

TEST_F(PeltaDocTest, CloseIsAskedAndTitlesNameTheKind) {
    prompter.messageAnswer = prompt::Answer::No;
    auto document = makeDocument(0);
    // No file has been opened: the question comes from SaveModified itself, and a No makes it
    // return false.
    EXPECT_FALSE(document->SaveModified());
    EXPECT_EQ(prompter.messages, (std::vector<std::string>{"Закрыть схему?"}));
    EXPECT_EQ(fileKindTitle(1), "Рабочий файл");
    EXPECT_EQ(fileKindTitle(0), "Файл группы режимов");
}

TEST_F(PeltaDocTest, AnEditorHoldsTheClaimAndASecondOpensReadOnlyNamingIt) {
    f.close();
    auto editor = makeDocument(0);
    ASSERT_TRUE(editor->OnOpenDocument(f.path()));
    EXPECT_FALSE(editor->isReadOnly());
    ASSERT_TRUE(stdfs::exists(f.path() + ".lck"));
    // Opening the lock file takes no claim: this object lives to the end of the test, and the
    // third document can still edit.
    SchemeLockFile lockFile;
    ASSERT_TRUE(lockFile.Open(f.path()));
    const std::string holder = lockFile.ClaimHolder();
    EXPECT_NE(holder.find("(процесс " + std::to_string(::getpid())), std::string::npos) << holder;

    // Same process and same rights as the editor, so the claim belongs to one document and not to
    // a user or a process. The second is let in as a reader and told who holds the file.
    auto second = makeDocument(0);
    ASSERT_TRUE(second->OnOpenDocument(f.path()));
    EXPECT_TRUE(second->isReadOnly());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("сейчас редактирует " + holder), std::string::npos)
        << prompter.messages[0];
    EXPECT_NE(prompter.messages[0].find("только для чтения"), std::string::npos);
    EXPECT_NE(second->readOnlyReason().find(holder), std::string::npos);

    // The claim goes with the editor's close; the next open edits.
    editor->OnCloseDocument();
    second.reset();
    prompter.messages.clear();
    auto third = makeDocument(0);
    ASSERT_TRUE(third->OnOpenDocument(f.path()));
    EXPECT_FALSE(third->isReadOnly());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(PeltaDocTest, AWriterThatKeepsTheLockMakesTheOpenReadOnlyAfterTheWait) {
    f.exec("INSERT INTO [Система теплоснабжения] ([name_sys]) VALUES ('Вторая')");
    f.close();
    const std::string before = f.fileBytes();
    SchemeLockFile writer;
    ASSERT_TRUE(writer.Open(f.path()));
    // The lock lasts as long as this variable, to the end of the test, and so outlives the
    // document's attempts. The text passed here is what the message later shows as the writer.
    const fs::RangeLock held = writer.Lock({}, "пользователь Расчет (процесс 4242)");
    ASSERT_TRUE(held);

    CPeltaDoc::Host host;
    host.prompter = &prompter;
    host.views = &views;
    host.user = userOf(0);
    host.templatePath = (stdfs::path(PELTA_PROGRAM_DIR) / "Основная.mdb").string();
    host.policy.promptsForPassword = false;
    // Three attempts with a pause of 10 ms keep the wait to tens of milliseconds while still going
    // through the retries.
    host.writeLockOptions.attempts = 3;
    host.writeLockOptions.pause = std::chrono::milliseconds(10);
    CPeltaDoc document(host);
    ASSERT_TRUE(document.OnOpenDocument(f.path()));
    EXPECT_TRUE(document.isReadOnly());
    // No repair question: the surplus system row stays, the file is as it was.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("сейчас изменяет пользователь Расчет (процесс 4242)"),
              std::string::npos)
        << prompter.messages[0];
    document.OnCloseDocument();
    EXPECT_EQ(f.fileBytes(), before);
}

TEST_F(PeltaDocTest, AProgramKilledDuringSaveAsLeavesTheOldFileIntact) {
    SchemeFixture other;
    // Makes the target differ from the document's file, so that the final replacement shows in the
    // bytes.
    other.exec("INSERT INTO [Система теплоснабжения] ([name_sys]) VALUES ('Старая')");
    other.close();
    const std::string before = other.fileBytes();
    f.close();
    auto document = makeDocument(0);
    ASSERT_TRUE(document->OnOpenDocument(f.path()));
    // Killed after the copy is written, then just before it takes the target's name.
    for (int fatalStatement : {1, 2}) {
        // The child inherits the open document and saves in place of the parent. Leaving through
        // _exit skips destructors and exit handlers, so nothing is tidied up, as in a kill, and
        // the child does not run on into the rest of the tests.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int seen = 0;
            document->beforeStatement = [&seen, fatalStatement](int) {
                if (++seen == fatalStatement)
                    ::_exit(9);
            };
            document->OnSaveDocument(other.path());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Code 9 proves that the hook reached the chosen statement. A save that ran through would
        // end with 0, and the comparison of bytes would then say nothing about an interrupted one.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
        EXPECT_EQ(other.fileBytes(), before) << "killed at statement " << fatalStatement;
    }
    // Not killed, the same Save As replaces the file.
    EXPECT_TRUE(document->OnSaveDocument(other.path()));
    EXPECT_NE(other.fileBytes(), before);
}

TEST(SchemeTree, SourcesCarryTheirSchemesAndWithoutSourcesTheSchemesStandAlone) {
    SchemeFixture f;
    // Both tables are emptied so that the branches hold these rows alone. Codes are ordered as
    // text, which puts 12 before 2.
    f.exec("DELETE FROM [Расчетная схема]");
    f.exec("DELETE FROM [Источник тепла]");
    for (const auto& [scheme, source] :
         std::vector<std::pair<std::string, std::string>>{{"2", "ИСТ-1"}, {"12", "ИСТ-1"}, {"5", "ИСТ-2"}})
        f.exec("INSERT INTO [Расчетная схема] ([kod_rs], [kod_ist], [pr_show]) VALUES (?, ?, 1)",
               {Variant(scheme), Variant(source)});
    // Makes a new model for each call, so the second result is read from the tables and not kept
    // from the first.
    const auto loadBranches = [&f] {
        CSchemeModel model;
        model.schemeDb = &f.cursor();
        model.LoadNetwork(nullptr);
        return model.SchemeTreeBranches();
    };
    // No heat source row: one item per scheme code, in code order.
    EXPECT_EQ(loadBranches(), (std::vector<SchemeTreeBranch>{{"12", {}}, {"2", {}}, {"5", {}}}));

    // Schemes are grouped by kod_ist and not by the code of the source node: ИСТ-1 stands in code
    // 1 and still carries schemes 12 and 2. The updates below supply that kod_ist.
    f.addNode("Источник тепла", "1", "#1", " ", 10, 10);
    f.addNode("Источник тепла", "5", "#2", " ", 20, 20);
    f.exec("UPDATE [Источник тепла] SET [kod_ist] = 'ИСТ-1' WHERE [uzel] = '#1'");
    f.exec("UPDATE [Источник тепла] SET [kod_ist] = 'ИСТ-2' WHERE [uzel] = '#2'");
    EXPECT_EQ(loadBranches(), (std::vector<SchemeTreeBranch>{{"ИСТ-1", {"12", "2"}}, {"ИСТ-2", {"5"}}}));
}

} // namespace
} // namespace pelta::model
