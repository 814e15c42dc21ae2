#include "app/gui/frame/peltaapplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>

#include "app/gui/frame/mainframe.h"
#include "app/shell/drawingresourcefiles.h"
#include "app/shell/login.h"
#include "app/shell/passwordfile.h"
#include "dbaccess/appservices.h"
#include "platform/fs/folders.h"

namespace pelta::app {

PeltaApplication::PeltaApplication(profile::Profile& profile, std::filesystem::path programFolder,
                                   LoginDialog& loginDialog, prompt::Prompter& prompter)
    : profile_(profile), programFolder_(std::move(programFolder)), loginDialog_(loginDialog),
      prompter_(prompter) {
    // The table layer stamps edits with the logged-in user's name.
    dbaccess::setCurrentUserNameSource([this] { return session_.userName(); });
}

PeltaApplication::~PeltaApplication() {
    dbaccess::setCurrentUserNameSource({});
}

bool PeltaApplication::start(const std::optional<std::string>& commandLineFile) {
    return runStartup(profile_, programFolder_, commandLineFile, *this, settings_);
}

bool PeltaApplication::logIn(const ShellSettings& settings) {
    settings_ = settings;
    return app::logIn(session_, PasswordFile(settings.passwordFile, passwordFileKey()), profile_,
                      loginDialog_, prompter_);
}

void PeltaApplication::loadStartupData() {
    // The pictograms replace built-in symbols wherever they are drawn. The
    // raster font and the consumer tab layout are read by their users.
    loadPictograms({fs::userDataFolder("pelta"), programFolder_});
}

bool PeltaApplication::createMainFrame() {
    mainFrame_ = std::make_unique<MainFrame>(profile_, session_, settings_, programFolder_, prompter_);
    // "Ввод схемы" asks for the login again.
    mainFrame_->setRelogin([this] { return logIn(settings_); });
    if (!findDialogLibrary(programFolder_))
        mainFrame_->reportMissingLibrary(
            QStringLiteral("Библиотека окон объектов Strova не найдена: свойства объектов недоступны"));
    return true;
}

bool PeltaApplication::openFile(const std::string& path) {
    return mainFrame_->openDocument(QString::fromStdString(path));
}

void PeltaApplication::placeMainWindow() {
    mainFrame_->restoreMainPlacement();
}

void PeltaApplication::restoreWindows() {
    mainFrame_->reopenSchemeWindows();
}

void PeltaApplication::showMainWindow() {
    mainFrame_->showMaximized();
    // On screen before a scheme opens: the window system maps it, then it paints.
    QElapsedTimer waited;
    waited.start();
    while (!mainFrame_->windowHandle()->isExposed() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    mainFrame_->repaint();
}

std::optional<std::filesystem::path> findDialogLibrary(const std::filesystem::path& programFolder) {
    const std::filesystem::path library = programFolder / "libStrova.so";
    std::error_code error;
    if (std::filesystem::is_regular_file(library, error))
        return library;
    return std::nullopt;
}

} // namespace pelta::app
