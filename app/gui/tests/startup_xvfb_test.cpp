#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QScreen>
#include <QThread>

#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/frame/navigatorbar.h"
#include "app/gui/frame/peltaapplication.h"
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

} // namespace
} // namespace pelta::app
