/*
 * Checks the calls through which the table layer reaches the user: folder choice, status text,
 * user name and password. Each goes through something installable, a scripted prompter or a
 * handler, and what is installed stays until replaced. The tests therefore put back an empty
 * handler or source when done.
 */
#include "dbaccess/shellutils.h"

#include <gtest/gtest.h>

#include <memory>

#include "dbaccess/appservices.h"
#include "platform/prompt/scriptedprompter.h"

using namespace pelta::dbaccess;
using pelta::prompt::ScopedPrompter;
using pelta::prompt::ScriptedPrompter;

namespace {

// A problem the script reports, such as a prompt nobody expected, becomes a test failure.
std::unique_ptr<ScriptedPrompter> newScript() {
    return std::make_unique<ScriptedPrompter>([](const std::string& problem) { ADD_FAILURE() << problem; });
}

TEST(BrowseFolder, ChosenOrCancelled) {
    // Answers are used in order, two for browseFolder and two for browseFolderFrom. A cancelled
    // choice returns false and leaves the caller's string as it was.
    auto script = newScript();
    script->expectFolder(std::string("/home/u/Сети"), "Выберите папку")
        .expectFolder(std::nullopt)
        .expectFolder(std::string("/data"))
        .expectFolder(std::nullopt);
    ScopedPrompter scoped(std::move(script));
    std::string folder = "/old";
    EXPECT_TRUE(browseFolder(folder));
    EXPECT_EQ(folder, "/home/u/Сети");
    EXPECT_FALSE(browseFolder(folder));
    EXPECT_EQ(folder, "/home/u/Сети");
    EXPECT_TRUE(browseFolderFrom(folder));
    EXPECT_EQ(folder, "/data");
    EXPECT_FALSE(browseFolderFrom(folder));
    EXPECT_EQ(folder, "/data");
}

TEST(StatusText, GoesToTheInstalledHandler) {
    // With no handler installed the text is dropped and the result is 0.
    EXPECT_EQ(setStatusText(2, "Испорченный файл"), 0);
    int seenPane = -1;
    std::string seenText;
    // The handler captures locals by reference, so it must be removed before the test returns.
    setStatusTextHandler([&](int pane, const std::string& text) {
        seenPane = pane;
        seenText = text;
        return 1;
    });
    EXPECT_EQ(setStatusText(1, "OffLine"), 1);
    EXPECT_EQ(seenPane, 1);
    EXPECT_EQ(seenText, "OffLine");
    setStatusTextHandler({});
    EXPECT_EQ(setStatusText(1, "x"), 0);
}

TEST(AppServices, UserNameAndPasswordPrompt) {
    EXPECT_EQ(currentUserName(), "Неизвестный");
    setCurrentUserNameSource([] { return std::string("Петров"); });
    EXPECT_EQ(currentUserName(), "Петров");
    setCurrentUserNameSource({});
    auto script = newScript();
    // A cancelled prompt gives an empty string, so the caller cannot tell it from an empty
    // password.
    script->expectPassword(std::string("x1"), "Введите пароль").expectPassword(std::nullopt);
    ScopedPrompter scoped(std::move(script));
    EXPECT_EQ(promptDatabasePassword(), "x1");
    EXPECT_EQ(promptDatabasePassword(), "");
}

TEST(AppServices, SessionPasswords) {
    // Remembered passwords outlive a single call, so the test starts by clearing them.
    sessionPasswords::clear();
    EXPECT_FALSE(sessionPasswords::find("/a/b.mdb"));
    sessionPasswords::remember("/a/b.mdb", "p");
    EXPECT_EQ(sessionPasswords::find("/a/b.mdb").value_or(""), "p");
    sessionPasswords::forget("/a/b.mdb");
    EXPECT_FALSE(sessionPasswords::find("/a/b.mdb"));
}

} // namespace
