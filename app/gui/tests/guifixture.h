#pragma once
// Shared pieces of the window tests: the application object, a private folder
// with a profile and copies of the built databases, a logged-in session and a
// main frame over them, and a scripted login.

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QUrl>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/gui/frame/mainframe.h"
#include "app/shell/login.h"
#include "app/shell/shellsettings.h"
#include "app/shell/tests/scriptedlogindialog.h"
#include "app/shell/userrights.h"
#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::app::testing {

// The one QApplication of a test program.
QApplication& application();

// Shows `widget` and saves its picture as PICTURE_DIR/<name>.png.
void savePicture(QWidget& widget, const char* name);
// The texts of a list's rows as shown.
QStringList shownRows(const QListWidget* list);

// Lets the window system deliver what it has queued (about 400 ms).
void settle();

class GuiFixture;
// The demo without its town map in a shown 1200 × 850 frame, the whole
// scheme in view, the view in `menuMode`; null when it does not open.
CPeltaView* demoOnScreen(GuiFixture& fixture, std::unique_ptr<MainFrame>& frame, int menuMode);

// Writes an ASCII DXF drawing in metres: one layer "PLAN" of colour number
// `colour` holding a LINE for each (x1, y1, x2, y2).
void writeDxfLines(const std::filesystem::path& path, const std::vector<std::array<double, 4>>& lines,
                   int colour);

// Counts the distinct colours of an image (a blank grab has one or two).
int distinctColours(const QImage& image);
// The pixels within `radius` of (x, y) that have exactly `colour` (alpha aside).
int pixelsOf(const QImage& image, int x, int y, QRgb colour, int radius = 2);

// Takes the desktop's "open this file" requests instead of a real viewer
// (QDesktopServices::setUrlHandler("file", &catcher, "open")).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class GuiFixture {
public:
    GuiFixture();
    ~GuiFixture();
    const std::filesystem::path& folder() const { return folder_.path(); }
    std::filesystem::path copyOfBuilt(const std::string& name) const;
    // A copy of the demo scheme without its town map: the tables of the
    // layers the program folder's "geo.kls" lists dropped, as a scheme
    // without a geobase of its own (or one a test makes itself) is.
    std::filesystem::path demoWithoutItsMap() const;
    profile::Profile& profile() { return *profile_; }
    prompt::ScriptedPrompter& prompter() { return *prompter_; }
    UserSession& session() { return session_; }
    ShellSettings& settings() { return settings_; }
    // A new main frame over this fixture's profile and session.
    std::unique_ptr<MainFrame> makeFrame();
    // The same on a program folder of this fixture's own (ownProgramFolder()).
    std::unique_ptr<MainFrame> makeFrameInOwnProgramFolder();
    // A program folder of this fixture's own, made on the first call: the
    // built program folder's entries linked, its databases copied, so what
    // the program writes there (in place or as new files) stays the test's.
    const std::filesystem::path& ownProgramFolder();
    // Reopens the profile file (as the next run of the program would).
    void reopenProfile();

private:
    fs::TempFolder folder_;
    // The user's data folder points into `folder_` while the fixture lives.
    std::optional<QByteArray> previousDataHome_;
    std::unique_ptr<profile::Profile> profile_;
    std::unique_ptr<prompt::ScriptedPrompter> prompter_;
    UserSession session_;
    ShellSettings settings_;
    std::filesystem::path ownProgramFolder_;
};

} // namespace pelta::app::testing
