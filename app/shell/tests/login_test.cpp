/*
 * Runs the login and the start-up sequence on a copy of the built password database, with the
 * user's part played from a script. A test queues dialog entries and expected message boxes, calls
 * logIn, then checks the session, the profile and what the dialog was shown. The script has to be
 * complete before the call, because a refused entry makes logIn ask the dialog again until an
 * entry is accepted or cancelled. The last test drives runStartup through a recording host and
 * compares the order of its steps.
 */
#include <gtest/gtest.h>

#include "app/shell/login.h"
#include "app/shell/shellsettings.h"
#include "app/shell/startup.h"
#include "app/shell/userrights.h"
#include "fixtures.h"
#include "platform/prompt/scriptedprompter.h"
#include "scriptedlogindialog.h"

namespace pelta::app {
namespace {

using prompt::Answer;
using prompt::ScriptedPrompter;

using testing::ScriptedLoginDialog;

class LoginTest : public ::testing::Test {
protected:
    // folder_ is declared before passwordFile_ and so is built first. The initializer needs that:
    // with the two members swapped, copyOfBuilt would run on a folder not yet constructed.
    LoginTest() : passwordFile_(folder_.copyOfBuilt("Password.mdb").string(), passwordFileKey()) {}

    ScriptedPrompter& prompter() { return *prompter_; }

    testing::ShellFixtureFolder folder_;
    PasswordFile passwordFile_;
    std::unique_ptr<ScriptedPrompter> prompter_ =
        std::make_unique<ScriptedPrompter>([](const std::string& problem) { ADD_FAILURE() << problem; });
    ScriptedLoginDialog dialog_;
    UserSession session_;
};

// Two rounds: the first entry is refused with a box, the second accepted. The second preset must
// carry the refused name and password instead of the profile's default.
TEST_F(LoginTest, WrongPasswordIsSaidAndTheDialogComesBackWithTheLastEntries) {
    passwordFile_.addUser("Иванов", "верный", encodeRights({false, true, true, false}));
    dialog_.answer(LoginEntry{"Иванов", "неверный"}).answer(LoginEntry{"Иванов", "верный"});
    prompter().expectMessageBox(Answer::Ok, "Пароль введен неверно");

    ASSERT_TRUE(logIn(session_, passwordFile_, folder_.profile(), dialog_, prompter()));
    EXPECT_TRUE(prompter().finished());
    EXPECT_EQ(session_.userName(), "Иванов");
    // The flags given to addUser stand in the order administrator, mode group, geobase, section
    // acts. No administrator adds 1, mode group 2, geobase 0 and no section acts 8, so the word is
    // 11.
    EXPECT_EQ(session_.rightsWord(), 1 + 2 + 8);
    ASSERT_EQ(dialog_.presets.size(), 2u);
    EXPECT_EQ(dialog_.presets[0].userName, kAdministratorName); // the profile's default
    EXPECT_EQ(dialog_.presets[1].userName, "Иванов");
    EXPECT_EQ(dialog_.presets[1].password, "неверный");
    EXPECT_EQ(dialog_.shownNames, (std::vector<std::string>{kAdministratorName, "Иванов"}));
    EXPECT_EQ(folder_.profile().getString(kSettingsSection, settingsKey::user), "Иванов");
}

TEST_F(LoginTest, PasswordsCompareWithCase) {
    passwordFile_.addUser("Петров", "Secret", 13);
    // The nullopt plays Cancel. It ends the loop that the refused password keeps going, so logIn
    // returns false and nobody is logged in.
    dialog_.answer(LoginEntry{"Петров", "secret"}).answer(std::nullopt);
    prompter().expectMessageBox(Answer::Ok, "Пароль введен неверно");
    EXPECT_FALSE(logIn(session_, passwordFile_, folder_.profile(), dialog_, prompter()));
    EXPECT_FALSE(session_.loggedIn());
}

TEST_F(LoginTest, BuiltInAdministratorLogsInWithoutThePasswordFile) {
    // No file exists at this path, so no names reach the dialog, yet the built-in name and
    // password are accepted. The session then gets word 0, which means administrator because bit 0
    // grants when clear.
    const PasswordFile missing((folder_.path() / "нет.mdb").string(), passwordFileKey());
    dialog_.answer(LoginEntry{kAdministratorName, builtInAdministratorPassword()});
    ASSERT_TRUE(logIn(session_, missing, folder_.profile(), dialog_, prompter()));
    EXPECT_EQ(session_.rightsWord(), 0);
    EXPECT_TRUE(session_.isAdministrator());
    EXPECT_TRUE(dialog_.shownNames.empty());
}

TEST_F(LoginTest, ANameWithAQuoteIsStoredAndLogsIn) {
    // The name holds both kinds of quote, so a statement that pasted it between either kind would
    // break. Adding, reading, changing rights and deleting all have to cope with it.
    const std::string name = "О'Брайен \"мл.\"";
    passwordFile_.addUser(name, "пароль", 13);
    passwordFile_.addUser("Сидоров", "x", 0);
    dialog_.answer(LoginEntry{name, "пароль"});
    ASSERT_TRUE(logIn(session_, passwordFile_, folder_.profile(), dialog_, prompter()));
    EXPECT_EQ(session_.userName(), name);
    EXPECT_FALSE(session_.isAdministrator());

    passwordFile_.setRights(name, 0);
    EXPECT_EQ(passwordFile_.loadUsers().at(name).rightsWord, 0);
    passwordFile_.deleteUser(name);
    const UserTable users = passwordFile_.loadUsers();
    EXPECT_EQ(users.count(name), 0u);
    EXPECT_EQ(users.count("Сидоров"), 1u); // the quote did not widen the delete
}

TEST_F(LoginTest, AnEmptyPasswordLogsInWithAnEmptyField) {
    passwordFile_.addUser("Гость", "", 13);
    dialog_.answer(LoginEntry{"Гость", ""});
    ASSERT_TRUE(logIn(session_, passwordFile_, folder_.profile(), dialog_, prompter()));
    EXPECT_EQ(session_.userName(), "Гость");
}

TEST_F(LoginTest, CancelLeavesTheSessionAsItWas) {
    session_.logIn("Иванов", 2);
    dialog_.answer(std::nullopt);
    EXPECT_FALSE(logIn(session_, passwordFile_, folder_.profile(), dialog_, prompter()));
    EXPECT_EQ(session_.userName(), "Иванов");
    EXPECT_EQ(session_.rightsWord(), 2);
}

// A host that records the steps of the start-up and logs in through the login.
class RecordingHost : public StartupHost {
public:
    RecordingHost(LoginTest* test, UserSession& session, profile::Profile& profile, LoginDialog& dialog,
                  prompt::Prompter& prompter)
        : session_(session), profile_(profile), dialog_(dialog), prompter_(prompter) {
        (void)test;
    }
    bool logIn(const ShellSettings& settings) override {
        steps.push_back("login");
        // The app:: qualifier is needed because the member logIn hides the free function of the
        // same name. The path comes from the settings, so runStartup must have read the profile
        // before this step.
        return app::logIn(session_, PasswordFile(settings.passwordFile, passwordFileKey()), profile_, dialog_,
                          prompter_);
    }
    void loadStartupData() override { steps.push_back("data"); }
    bool createMainFrame() override {
        steps.push_back("frame");
        return true;
    }
    bool openFile(const std::string& path) override {
        // Recorded before the result is returned, so a file that fails to open still appears among
        // the steps.
        steps.push_back("open " + path);
        return fileOpens;
    }
    void restoreWindows() override { steps.push_back("restore"); }
    void placeMainWindow() override { steps.push_back("place"); }
    void showMainWindow() override { steps.push_back("show"); }

    std::vector<std::string> steps;
    bool fileOpens = true;

private:
    UserSession& session_;
    profile::Profile& profile_;
    LoginDialog& dialog_;
    prompt::Prompter& prompter_;
};

// The main window is on screen before a scheme opens: a big one takes seconds.
TEST_F(LoginTest, StartupRunsInOrderAndEndsWhenTheLoginIsCancelled) {
    auto& profile = folder_.profile();
    profile.writeString(kSettingsSection, settingsKey::passwordFile, passwordFile_.path());
    passwordFile_.addUser("Иванов", "1", 13);
    struct Case {
        const char* name;
        int fileLoad;
        std::optional<std::string> file;
        bool fileOpens;
        std::vector<std::optional<LoginEntry>> answers;
        bool started;
        std::vector<std::string> steps;
    };
    // Windows are placed and restored when fileLoad is 1 and no file is named; a named file
    // replaces both steps. If that file fails to open, the start counts as failed although the
    // window is already shown.
    const std::vector<Case> cases = {
        {"cancelled", 1, std::nullopt, true, {std::nullopt}, false, {"login"}},
        {"reopens",
         1,
         std::nullopt,
         true,
         {LoginEntry{"Иванов", "1"}},
         true,
         {"login", "data", "frame", "place", "show", "restore"}},
        {"no reopening",
         0,
         std::nullopt,
         true,
         {LoginEntry{"Иванов", "1"}},
         true,
         {"login", "data", "frame", "show"}},
        {"named file only",
         1,
         std::string("a.mdb"),
         true,
         {LoginEntry{"Иванов", "1"}},
         true,
         {"login", "data", "frame", "show", "open a.mdb"}},
        {"named file fails",
         1,
         std::string("b.mdb"),
         false,
         {LoginEntry{"Иванов", "1"}},
         false,
         {"login", "data", "frame", "show", "open b.mdb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile.writeInt(kSettingsSection, settingsKey::fileLoad, c.fileLoad);
        // Dialog, session and host are new for each case, so no login or step carries over. The
        // profile is shared, which is why fileLoad is written again every round.
        ScriptedLoginDialog dialog;
        for (const auto& answer : c.answers)
            dialog.answer(answer);
        UserSession session;
        RecordingHost host(this, session, profile, dialog, prompter());
        host.fileOpens = c.fileOpens;
        ShellSettings settings;
        EXPECT_EQ(runStartup(profile, folder_.path(), c.file, host, settings), c.started);
        EXPECT_EQ(host.steps, c.steps);
        // Holds for the cancelled case too: the settings are filled before the login and stay
        // filled when it fails.
        EXPECT_EQ(settings.passwordFile, passwordFile_.path());
        EXPECT_EQ(settings.fileLoad, c.fileLoad != 0);
        EXPECT_EQ(settings.psFile, (folder_.path() / "PS.mdb").string());
    }
}

} // namespace
} // namespace pelta::app
