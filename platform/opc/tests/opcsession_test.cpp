/*
 * Checks what OpcSession::runSettings() leaves behind when the settings windows give prepared
 * answers. A ScriptedUi supplies the choices and records what it was shown, a simulated network
 * plays the machines and servers, and an ini file of the test's own holds the profile. The tests
 * then look at the session's identity, the messages, the profile and the reader; where a
 * connection succeeded, the value of item A can tell which server it reached.
 */
#include "platform/opc/opcerror.h"
#include "platform/opc/opcsession.h"
#include "platform/opc/simulatedserver.h"
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace pelta::opc;
using namespace std::chrono_literals;

namespace {

// The answers of the settings windows, and what they were shown.
struct ScriptedUi : OpcSettingsUi {
    // Each optional is the answer of one window, an empty one meaning that it was cancelled.
    // Numbers are positions in the list shown, so the server defaults to the first.
    std::optional<int> computer;
    std::optional<OpcUser> user;
    std::optional<int> server = 0;
    int computerChoosers = 0;
    std::vector<std::string> servers;
    std::vector<std::string> messages;
    OpcUser preset;

    std::optional<int> chooseComputer(const std::vector<std::string>&) override {
        ++computerChoosers;
        return computer;
    }
    std::optional<OpcUser> askUser(const OpcUser& shown) override {
        preset = shown;
        return user;
    }
    std::optional<int> chooseServer(const std::vector<std::string>& descriptions) override {
        servers = descriptions;
        return server;
    }
    void message(const std::string& text) override { messages.push_back(text); }
};

// The order of the machine lines fixes the answers: 0 chooses SCADA and 1 DEAD. Item A is 1 on the
// local server and 2 on SCADA, which tells them apart. The server on DEAD throws kUnspecifiedError
// when its status is read.
const char* const kFixture = "machine SCADA\n"
                             "machine DEAD\n"
                             "server . Local.1 ok Местный сервер\n"
                             "server SCADA Remote.1 ok Сервер SCADA\n"
                             "server DEAD Dead.1 fail Мертвый сервер\n"
                             "item Local.1 A i4 const 1\n"
                             "item Remote.1 A i4 const 2\n";

class OpcSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's file.
        ini_ = std::filesystem::temp_directory_path() /
               ("opcsession_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
        std::filesystem::remove(ini_);
    }
    void TearDown() override { std::filesystem::remove(ini_); }
    std::string iniText() const {
        std::ifstream file(ini_);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::filesystem::path ini_;
};

// The first GetTagValue() queues the tag, and the pass count is taken before Wake() so that a
// quick pass is not missed.
std::string readAfterOnePass(COPCThread2& reader, const std::string& tag) {
    reader.GetTagValue(tag);
    const auto done = reader.passes();
    reader.Wake();
    EXPECT_TRUE(reader.waitForPasses(done + 1, 10s));
    return reader.GetTagValue(tag);
}

} // namespace

TEST_F(OpcSettings, AnEmptyNeighbourhoodKeepsTheLocalContext) {
    OpcSession session(
        SimulatedNetwork::fromText("server . Local.1 ok Местный сервер\nitem Local.1 A i4 const 1\n"));
    auto profile = pelta::profile::Profile::atFile(ini_.string());
    ScriptedUi ui;
    ASSERT_TRUE(session.runSettings(ui, profile));
    // Without machine lines there is nothing to choose from, so the chooser stays closed and the
    // empty machine name means the local one.
    EXPECT_EQ(ui.computerChoosers, 0);
    EXPECT_EQ(session.identity().machine, "");
    EXPECT_EQ(ui.servers, std::vector<std::string>{"Местный сервер"});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Подключен Местный сервер");
    ASSERT_NE(session.reader(), nullptr);
    EXPECT_EQ(readAfterOnePass(*session.reader(), "A"), "1");
}

TEST_F(OpcSettings, ACancelledComputerChooserLeavesTheContextAsItWas) {
    OpcSession session(SimulatedNetwork::fromText(kFixture));
    session.setOpcServerIdentity("SCADA", "dom", "ivanov", "secret");
    auto profile = pelta::profile::Profile::atFile(ini_.string());
    ScriptedUi ui;
    // Cancelling this chooser does not cancel the settings: the run succeeds with the machine set
    // before.
    ui.computer = std::nullopt;
    ASSERT_TRUE(session.runSettings(ui, profile));
    EXPECT_EQ(ui.computerChoosers, 1);
    EXPECT_EQ(session.identity().machine, "SCADA");
    EXPECT_EQ(ui.servers, std::vector<std::string>{"Сервер SCADA"});
}

TEST_F(OpcSettings, KeepsDomainAndUserInTheProfileAndThePasswordNowhere) {
    OpcSession session(SimulatedNetwork::fromText(kFixture));
    std::vector<std::string> log;
    session.setLog([&log](const std::string& line) { log.push_back(line); });
    {
        auto profile = pelta::profile::Profile::atFile(ini_.string());
        // Differs from the name entered below, so the preset taken from the profile can be told
        // from the answer that replaces it.
        profile.writeString(kOpcSection, kOpcNameEntry, "petrov");
        ScriptedUi ui;
        ui.computer = 0;
        ui.user = OpcUser{"ivanov", "ENERGO", "Пароль-42"};
        ASSERT_TRUE(session.runSettings(ui, profile));
        EXPECT_EQ(ui.preset.user, "petrov");
        EXPECT_EQ(ui.preset.password, "");
        EXPECT_EQ(session.identity().machine, "SCADA");
        EXPECT_EQ(session.identity().password, "Пароль-42");
        EXPECT_EQ(readAfterOnePass(*session.reader(), "A"), "2");
        profile.sync();
    }
    // A second Profile for the same path, opened after the first was synced and destroyed.
    const auto profile = pelta::profile::Profile::atFile(ini_.string());
    EXPECT_EQ(profile.getString(kOpcSection, kOpcNameEntry, ""), "ivanov");
    EXPECT_EQ(profile.getString(kOpcSection, kOpcDomainEntry, ""), "ENERGO");
    EXPECT_FALSE(profile.contains(kOpcSection, "OPCpwd"));
    // Looks for the password's digits alone, as they are the same bytes in any ASCII-based
    // encoding.
    EXPECT_EQ(iniText().find("42"), std::string::npos) << iniText();
    // An empty log would let the loop below pass without checking a line.
    EXPECT_FALSE(log.empty());
    for (const std::string& line : log)
        EXPECT_EQ(line.find("42"), std::string::npos) << line;
}

TEST_F(OpcSettings, AServerWhoseStatusFailsStartsNoReader) {
    OpcSession session(SimulatedNetwork::fromText(kFixture));
    auto profile = pelta::profile::Profile::atFile(ini_.string());
    ScriptedUi ui;
    // Chooses DEAD, whose server fails in connect() while its status is read, before a connection
    // is handed out.
    ui.computer = 1;
    ui.user = OpcUser{"ivanov", "ENERGO", "x"};
    EXPECT_FALSE(session.runSettings(ui, profile));
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string text = opcErrorText(kUnspecifiedError);
    EXPECT_EQ(ui.messages[0], text + "\n" + text);
    EXPECT_EQ(lastOpcError().code, kUnspecifiedError);
    EXPECT_EQ(session.server(), nullptr);
    EXPECT_EQ(session.reader(), nullptr);
}

TEST_F(OpcSettings, AFailedConnectionKeepsThePreviousOne) {
    OpcSession session(SimulatedNetwork::fromText(kFixture));
    auto profile = pelta::profile::Profile::atFile(ini_.string());
    ScriptedUi first;
    first.computer = 0;
    first.user = OpcUser{"ivanov", "ENERGO", "x"};
    ASSERT_TRUE(session.runSettings(first, profile));
    COPCThread2* reader = session.reader();
    ScriptedUi second;
    second.computer = 1;
    second.user = OpcUser{"ivanov", "ENERGO", "x"};
    EXPECT_FALSE(session.runSettings(second, profile));
    // The same pointer shows that the failed run did not put a new reader in place of the old one.
    EXPECT_EQ(session.reader(), reader);
    EXPECT_TRUE(reader->running());
    EXPECT_EQ(session.serverName(), "Сервер SCADA");
    ScriptedUi cancelled;
    // The user answer is left empty: cancelling that window ends the run with false, unlike
    // cancelling the computer chooser.
    cancelled.computer = 0;
    EXPECT_FALSE(session.runSettings(cancelled, profile));
    EXPECT_TRUE(reader->running());
}
