#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QWindow>
#include <QScreen>
#include <QThread>

#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/frame/navigatorbar.h"
#include "app/gui/frame/peltaapplication.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemeview.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

TEST(StartupOnScreen, TheMainWindowAfterALoginShowsTheSchemeAndItsBars) {
    testing::GuiFixture fixture;
    auto& profile = fixture.profile();
    profile.writeString(kSettingsSection, settingsKey::passwordFile,
                        fixture.copyOfBuilt("Password.mdb").string());
    profile.writeInt(kSettingsSection, settingsKey::navigator, 1);
    profile.writeInt(kSettingsSection, settingsKey::leftBar, 1);
    testing::ScriptedLoginDialog login;
    login.answer(LoginEntry{kAdministratorName, "неверный"})
        .answer(LoginEntry{kAdministratorName, builtInAdministratorPassword()});
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Пароль введен неверно");

    PeltaApplication pelta(profile, PELTA_PROGRAM_DIR, login, fixture.prompter());
    ASSERT_TRUE(pelta.start(fixture.copyOfBuilt("demo.mdb").string()));
    EXPECT_TRUE(pelta.session().isAdministrator());
    MainFrame* frame = pelta.mainFrame();
    testing::settle();
    ASSERT_TRUE(frame->isVisible());
    ASSERT_EQ(frame->mdiArea()->subWindowList().size(), 1);

    const QImage picture = frame->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    testing::savePicture(*frame, "pelta_scheme_on_canvas");
    // Menus, toolbars, the drawn network, the explorer and the status bar: a
    // blank or single-coloured window has a handful of colours at most.
    EXPECT_GT(testing::distinctColours(picture), 100);
    // The scheme window draws the supply pipes in the line styles' dark red.
    const QImage view = frame->mdiArea()->currentSubWindow()->widget()->grab().toImage();
    int red = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) {
            const QColor c = view.pixelColor(x, y);
            if (c.red() > 100 && c.green() < 60 && c.blue() < 60)
                ++red;
        }
    EXPECT_GT(red, 200);
    // The navigator floats with the miniature of the same scheme.
    EXPECT_TRUE(frame->navigator()->miniature()->visibleFrame().has_value());
}

// The program as started, with what the main window shows at each step of
// opening the scheme recorded.
class WatchedStart : public PeltaApplication {
public:
    using PeltaApplication::PeltaApplication;

    struct Step {
        int percent = 0;
        bool shown = false;
        QString status;
        int bars = 0;
        bool waitCursor = false;
    };

    bool openFile(const std::string& path) override {
        MainFrame* frame = mainFrame();
        QObject::connect(frame, &MainFrame::schemeLoading, frame, [this, frame](const QString&, int percent) {
            Step step;
            step.percent = percent;
            step.shown = frame->isVisible() && frame->windowHandle() && frame->windowHandle()->isExposed();
            step.status = frame->pane(0)->text();
            step.bars = static_cast<int>(frame->statusBar()->findChildren<QProgressBar*>().size());
            const QCursor* cursor = QGuiApplication::overrideCursor();
            step.waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
            steps.push_back(step);
            if (percent > 0 && picture.isNull())
                picture = frame->grab().toImage();
        });
        return PeltaApplication::openFile(path);
    }

    std::vector<Step> steps;
    QImage picture;
};

TEST(StartupOnScreen, TheMainWindowShowsTheLoadingBeforeTheSchemeIsOpen) {
    testing::GuiFixture fixture;
    auto& profile = fixture.profile();
    profile.writeString(kSettingsSection, settingsKey::passwordFile,
                        fixture.copyOfBuilt("Password.mdb").string());
    testing::ScriptedLoginDialog login;
    login.answer(LoginEntry{kAdministratorName, builtInAdministratorPassword()});

    WatchedStart pelta(profile, PELTA_PROGRAM_DIR, login, fixture.prompter());
    ASSERT_TRUE(pelta.start(fixture.copyOfBuilt("demo.mdb").string()));
    // Every step of the opening: the window on screen, the file's name in
    // the status bar with a bar beside it, the wait cursor.
    ASSERT_GE(pelta.steps.size(), 3u);
    int last = -1;
    for (const WatchedStart::Step& step : pelta.steps) {
        SCOPED_TRACE(step.percent);
        EXPECT_TRUE(step.shown);
        EXPECT_EQ(step.status, QStringLiteral("Загрузка схемы demo.mdb…"));
        EXPECT_EQ(step.bars, 1);
        EXPECT_TRUE(step.waitCursor);
        EXPECT_GT(step.percent, last);
        last = step.percent;
    }
    EXPECT_EQ(pelta.steps.front().percent, 0);
    EXPECT_EQ(pelta.steps.back().percent, 100);
    ASSERT_FALSE(pelta.picture.isNull());
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    pelta.picture.save(QStringLiteral(PICTURE_DIR "/pelta_scheme_loading.png"));

    // Opened: the bar and the wait cursor are gone, the scheme is in its window.
    MainFrame* frame = pelta.mainFrame();
    EXPECT_EQ(frame->pane(0)->text(), QStringLiteral("Открыта схема demo.mdb"));
    EXPECT_TRUE(frame->statusBar()->findChildren<QProgressBar*>().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 1);

    // The network is drawn once, at the size the view keeps once the bar has
    // gone: a paint while the bar was still there drew it at a pixel less and
    // again when the view grew.
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->layerRenders().network, 1);
}

} // namespace
} // namespace pelta::app
