// The consumer scheme view without a context: the host's operations, the
// picks, the tools and the write-back of the scheme file.

#include "substation/view/gui/sheme.h"
#include "substation/view/gui/tests/shemefixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <csignal>
#include <fstream>
#include <sys/resource.h>

using namespace pelta::substation;
using namespace pelta::substation::testing;

namespace {

class RecordingHost : public SchemeHost {
public:
    void OnSchemeElementPicked(const PickRecord& pick) override { picks.push_back(pick); }
    std::vector<PickRecord> picks;
};

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ensureApplication() {
    static int argc = 1;
    static char name[] = "substation_view_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

class ShemeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        program = std::filesystem::path(dir.path().toStdString()) / "program" / "1.con";
        user = std::filesystem::path(dir.path().toStdString()) / "user" / "Схемы" / "1.con";
        std::filesystem::create_directories(program.parent_path());
        writeFixtureScheme(program);
    }
    std::unique_ptr<CSheme> open(const std::filesystem::path& read) {
        auto view = std::make_unique<CSheme>(read, user);
        view->resize(800, 600);
        view->FitToClient();
        view->setHost(&host);
        view->setMessageHandler([this](const QString& text) { messages.push_back(text); });
        return view;
    }
    // The pixel of a world point.
    static QPoint at(const CSheme& view, double wx, double wy) {
        return {view.WorldToScreenX(wx), view.WorldToScreenY(wy)};
    }
    static CDescreetDevice& device(CSheme& view, int kind, int index) {
        return *dynamic_cast<CDescreetDevice*>(view.GetDocument()->GetElement(kind, index));
    }

    QTemporaryDir dir;
    std::filesystem::path program, user;
    RecordingHost host;
    std::vector<QString> messages;
};

TEST_F(ShemeTest, HostOperationsFindElementsByUserNumberAndString) {
    auto view = open(program);
    ASSERT_TRUE(view->loadedWhole());
    CConsrtuctorDoc& doc = *view->GetDocument();

    // An empty user string: the first element of number 7, the radiator before the pipe.
    view->SelectElement(7, "");
    EXPECT_EQ(doc.GetElement(KindBattery, 0)->selected(), 1);
    EXPECT_EQ(doc.GetElement(KindTube, 0)->selected(), 0);
    view->SelectElement(7, "2"); // no such string: the selection is only cleared
    EXPECT_EQ(doc.GetElement(KindBattery, 0)->selected(), 0);

    // SetDeviceValue sets the valve's switch and nothing else: its group partner stays.
    ASSERT_TRUE(device(*view, KindVentil, 0).switchOn());
    ASSERT_TRUE(device(*view, KindVentil, 1).switchOn());
    view->SetDeviceValue(0, 4, "");
    EXPECT_FALSE(device(*view, KindVentil, 1).switchOn());
    EXPECT_TRUE(device(*view, KindVentil, 0).switchOn());

    // The state the valve has already: nothing changes and the group is not switched.
    view->SetElementState(1, 3, "2");
    EXPECT_TRUE(device(*view, KindVentil, 0).switchOn());
    EXPECT_FALSE(device(*view, KindVentil, 1).switchOn());
    // Another state: the valve toggles and its whole group follows.
    view->SetElementState(0, 3, "2");
    EXPECT_FALSE(device(*view, KindVentil, 0).switchOn());
    view->SetElementState(1, 3, "2");
    EXPECT_TRUE(device(*view, KindVentil, 0).switchOn());
    EXPECT_TRUE(device(*view, KindVentil, 1).switchOn());

    // Group 0 acts on the elements of no group: the pump, not the valves of group 2.
    view->ApplyToGroup(0, 0);
    EXPECT_FALSE(device(*view, KindNasos, 0).switchOn());
    EXPECT_TRUE(device(*view, KindVentil, 0).switchOn());

    // A text of 300 characters keeps its first 256.
    const std::string text(256, 'a');
    view->SetElementText(1, 7, "1", text + std::string(44, 'b'));
    ElementExportRecord record;
    doc.GetElement(KindTube, 0)->SaveRecord(record);
    EXPECT_EQ(record.readText(ElementExportRecord::Text, ElementExportRecord::kTextSize), text);
    EXPECT_EQ(doc.GetElement(KindTube, 0)->GetShowValue(), 1);

    // The throttle's display flag.
    view->SetInstrumentValue(0, 6, "d");
    EXPECT_EQ(doc.GetElement(KindDrossel, 0)->GetShowValue(), 0);
    // Nothing matches: nothing changes, nothing is reported.
    view->SetElementState(0, 99, "");
    view->SetElementText(1, 99, "", "x");
    EXPECT_TRUE(host.picks.empty());
}

TEST_F(ShemeTest, ClicksReportPicksToTheHost) {
    auto view = open(program);
    view->SetInstrumentMode(0);
    const QPoint pipe = at(*view, FixturePlaces::pipeX, FixturePlaces::pipeY);

    // The hidden label is shown: flags 1 + 16; clicked again it hides: flags 1.
    view->mouseMoveAt(pipe);
    view->mousePressAt(pipe);
    view->mouseReleaseAt(pipe);
    ASSERT_EQ(host.picks.size(), 1u);
    EXPECT_EQ(host.picks[0].flags, 17);
    EXPECT_EQ(host.picks[0].userNumber, 7);
    EXPECT_EQ(host.picks[0].userString, "1");
    EXPECT_EQ(host.picks[0].kind, KindTube);
    EXPECT_EQ(host.picks[0].typeText, "Манометр");
    view->mousePressAt(pipe);
    view->mouseReleaseAt(pipe);
    ASSERT_EQ(host.picks.size(), 2u);
    EXPECT_EQ(host.picks[1].flags, 1);
    EXPECT_TRUE(view->timerRunning());

    view->mouseDoubleClickAt(pipe);
    ASSERT_EQ(host.picks.size(), 3u);
    EXPECT_EQ(host.picks[2].flags, 2);

    // A pipe of user number 0 is never picked.
    const QPoint plain = at(*view, FixturePlaces::plainPipeX, FixturePlaces::plainPipeY);
    view->mouseMoveAt(plain);
    view->mousePressAt(plain);
    view->mouseReleaseAt(plain);
    view->mouseDoubleClickAt(plain);
    EXPECT_EQ(host.picks.size(), 3u);
    EXPECT_EQ(view->GetDocument()->GetElement(KindTube, 1)->selected(), 0);

    // A click on a valve's switch toggles it and switches its group.
    const double point[2] = {FixturePlaces::valveSwitchX, FixturePlaces::valveSwitchY};
    ASSERT_TRUE(view->GetDocument()->GetElement(KindVentil, 0)->HitTestSwitch(point));
    const QPoint valve = at(*view, FixturePlaces::valveSwitchX, FixturePlaces::valveSwitchY);
    view->mouseMoveAt(valve);
    view->mousePressAt(valve);
    view->mouseReleaseAt(valve);
    EXPECT_FALSE(device(*view, KindVentil, 0).switchOn());
    EXPECT_FALSE(device(*view, KindVentil, 1).switchOn());
    EXPECT_EQ(view->cursorResource(), 75);
    // The host hears of it with the valve's group: switched off, then on again.
    ASSERT_EQ(host.picks.size(), 4u);
    EXPECT_EQ(host.picks[3].flags, PickRecord::SwitchedOff);
    EXPECT_EQ(host.picks[3].kind, KindVentil);
    EXPECT_EQ(host.picks[3].group, view->GetDocument()->GetElement(KindVentil, 0)->GetGroupData().first);
    view->mousePressAt(valve);
    view->mouseReleaseAt(valve);
    EXPECT_TRUE(device(*view, KindVentil, 0).switchOn());
    ASSERT_EQ(host.picks.size(), 5u);
    EXPECT_EQ(host.picks[4].flags, PickRecord::SwitchedOn);
}

TEST_F(ShemeTest, EscReturnsToThePickToolWhileAndAfterMarkingAZoomRectangle) {
    auto view = open(program);
    for (bool release : {false, true}) {
        view->SetTool(CCustomView::ZoomInTool);
        EXPECT_EQ(view->cursorResource(), 81);
        view->mousePressAt({100, 100});
        view->mouseMoveAt({300, 200});
        EXPECT_TRUE(view->marking());
        EXPECT_FALSE(view->timerRunning());
        if (release) {
            view->mouseReleaseAt({300, 200});
            EXPECT_TRUE(view->marked());
        }
        view->keyDown(27);
        EXPECT_EQ(view->tool(), CCustomView::PickTool);
        EXPECT_EQ(view->cursorResource(), 0);
        EXPECT_TRUE(view->timerRunning());
        EXPECT_FALSE(view->marking());
        EXPECT_FALSE(view->marked());
    }
}

TEST_F(ShemeTest, ZoomInToAMarkedRectangleAndRefusalsLeaveTheView) {
    auto view = open(program);
    const SchemeScreenBlock before = view->screen();
    // A rectangle of 1 unit (4 pixels) is refused with the message.
    view->SetTool(CCustomView::ZoomInTool);
    view->mousePressAt({100, 100});
    view->mouseMoveAt({104, 104});
    view->mouseReleaseAt({104, 104});
    view->mousePressAt({102, 102});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0],
        QStringLiteral("Выбранное приближение больше максимального\nПоэтому оно не может быть достигнуто"));
    EXPECT_EQ(view->screen(), before);
    EXPECT_EQ(view->cursorResource(), 81);

    // 200 pixels wide = 50 units: scale trunc(800 / 50) = 16.
    view->mousePressAt({100, 100});
    view->mouseMoveAt({300, 200});
    view->mouseReleaseAt({300, 200});
    view->mousePressAt({150, 120});
    EXPECT_EQ(view->screen().currentStep, 16);
    EXPECT_EQ(view->zoomHistory(), std::vector<int>{4});

    // Zooming out takes the history back, then 4 - 0.8 = 3, then 3 - 0.8 = 2, then refuses.
    view->SetTool(CCustomView::ZoomOutTool);
    for (int expected : {4, 3, 2}) {
        view->mousePressAt({400, 300});
        view->mouseReleaseAt({400, 300});
        EXPECT_EQ(view->screen().currentStep, expected);
    }
    view->mouseReleaseAt({400, 300});
    EXPECT_EQ(view->screen().currentStep, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(
        messages[1],
        QStringLiteral("Выбранное отдаление больше максимального\nПоэтому оно не может быть достигнуто"));
}

TEST_F(ShemeTest, AnEmptyOrMissingFileGivesTheDefaultWorldAndAnEmptyScheme) {
    auto view = open(program.parent_path() / "missing.con");
    EXPECT_FALSE(view->loadedWhole());
    EXPECT_TRUE(view->usesDefaultWorld());
    EXPECT_EQ(view->GetDocument()->ElementTotal(), 0);
    EXPECT_EQ(view->screen().worldWidth2, 500);
    EXPECT_TRUE(std::isfinite(view->ScreenToWorldX(100)));
    view->mousePressAt({10, 10});
    view->SetInstrumentMode(1);
    view.reset();
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST_F(ShemeTest, TheSchemeIsWrittenBackWholeOnlyAfterAChangeToACompleteLoadInAnEditableWindow) {
    const std::string shipped = bytesOf(program);
    {
        // The instruments' display flags are not kept in the file.
        auto view = open(program);
        view->SetInstrumentMode(1);
        view->SetElementText(1, 7, "1", "0.6");
        view.reset();
        EXPECT_FALSE(std::filesystem::exists(user)) << "no change, no write";
    }
    {
        auto view = open(program);
        view->setEditable(false);
        view->SetDeviceValue(0, 3, "2");
        view.reset();
        EXPECT_FALSE(std::filesystem::exists(user)) << "a read-only window writes nothing";
    }
    {
        // A valve set to the database's state changes nothing the file keeps.
        auto view = open(program);
        view->SetDeviceValue(0, 3, "2");
        EXPECT_FALSE(view->keptStateDiffers());
        view.reset();
        EXPECT_FALSE(std::filesystem::exists(user)) << "nothing kept changed, nothing written";
    }
    {
        // A truncated file: what was read is shown and never written back.
        const std::filesystem::path cut = program.parent_path() / "cut.con";
        std::ofstream(cut, std::ios::binary) << shipped.substr(0, shipped.size() - 700);
        auto view = open(cut);
        EXPECT_FALSE(view->loadedWhole());
        view->SetElementText(1, 7, "1", "3.5");
        view.reset();
        EXPECT_FALSE(std::filesystem::exists(user));
    }
    {
        auto view = open(program);
        view->SetElementText(1, 7, "1", "3.5");
        view.reset();
        ASSERT_TRUE(std::filesystem::exists(user));
        EXPECT_EQ(bytesOf(program), shipped);
        PlainSchemeView plain;
        CConsrtuctorDoc doc(&plain);
        EXPECT_TRUE(readSchemeFile(user, doc).complete);
        EXPECT_EQ(doc.ElementTotal(), 7);
    }
    // The user's copy is read again; a label moved is a change too.
    const std::string first = bytesOf(user);
    {
        auto view = open(user);
        view->SetElementText(1, 7, "1", "12.5");
        // A write that fails half-way (the file size limit) keeps the previous file whole.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_FALSE(view->SaveScheme());
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(bytesOf(user), first);
        EXPECT_TRUE(view->SaveScheme());
        EXPECT_NE(bytesOf(user), first);
    }
}

TEST(SchemeFont, TheLogfontMapsToAQFontAndBackKeepingWhatQFontLacks) {
    ensureApplication();
    SchemeFontBlock block;
    block.lfHeight = -17;
    block.lfWidth = 7;
    block.lfEscapement = 900;
    block.lfOrientation = 450;
    block.lfWeight = 700;
    block.lfItalic = 1;
    block.lfStrikeOut = 1;
    block.lfCharSet = 204;
    block.lfQuality = 3;
    block.lfPitchAndFamily = 34;
    const std::string face = "Arial";
    std::copy(face.begin(), face.end(), block.lfFaceName.begin());
    const QFont font = fontFromBlock(block);
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_TRUE(font.strikeOut());

    SchemeFontBlock back = block;
    QFont chosen = font;
    chosen.setPixelSize(20);
    chosen.setItalic(false);
    chosen.setFamily(QStringLiteral("Тест"));
    fontToBlock(chosen, back);
    EXPECT_EQ(back.lfHeight, -20);
    EXPECT_EQ(back.lfItalic, 0);
    EXPECT_EQ(back.lfWeight, 700);
    // 1251 bytes of the face name, zero-ended.
    EXPECT_EQ(back.lfFaceName[0], 0xD2);
    EXPECT_EQ(back.lfFaceName[4], 0);
    // What QFont has no field for stays as the block held it.
    EXPECT_EQ(back.lfWidth, 7);
    EXPECT_EQ(back.lfEscapement, 900);
    EXPECT_EQ(back.lfOrientation, 450);
    EXPECT_EQ(back.lfCharSet, 204);
    EXPECT_EQ(back.lfQuality, 3);
    EXPECT_EQ(back.lfPitchAndFamily, 34);
}

} // namespace
