#include "app/program/peltaprogram.h"

#include <QApplication>
#include <clocale>
#include <filesystem>
#include <iostream>
#include <malloc.h>

#include "app/gui/dialogs/logindialog.h"
#include "app/gui/dialogs/qtprompter.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/peltaapplication.h"
#include "app/gui/schemeview/measuredobjectwindow.h"
#include "app/gui/schemeview/resultwindows.h"
#include "app/program/dialoglibrary.h"
#include "app/program/gridrecorddialog.h"
#include "app/program/mapobjectcard.h"
#include "app/program/objectcards.h"
#include "app/program/objectparamsdialog.h"
#include "app/program/opcchooser.h"
#include "app/program/recordeditor.h"
#include "dialogs/framework/qttranslations.h"
#include "platform/fs/folders.h"
#include "platform/profile/profile.h"
#include "platform/prompt/consoleprompter.h"
#include "results/records/mapquerydlg.h"
#include "results/records/modeanalysisdlg.h"
#include "results/records/objectdatadlg.h"

namespace pelta::app {

namespace {

// The login of an unattended start: the user from the command line, the
// password from standard input; a wrong password ends the start.
class StandardInputLogin : public LoginDialog {
public:
    explicit StandardInputLogin(std::string userName) : userName_(std::move(userName)) {}
    std::optional<LoginEntry> ask(const std::vector<std::string>&, const LoginEntry&) override {
        if (asked_)
            return std::nullopt;
        asked_ = true;
        std::string password;
        std::getline(std::cin, password);
        return LoginEntry{userName_, password};
    }

private:
    std::string userName_;
    bool asked_ = false;
};

std::unique_ptr<prompt::Prompter> startPrompter(bool unattended, QtPrompter*& windowPrompter) {
    // An unattended start never waits for a window: its prompts go to standard error.
    if (unattended) {
        windowPrompter = nullptr;
        return std::make_unique<prompt::ConsolePrompter>();
    }
    auto prompter = std::make_unique<QtPrompter>();
    windowPrompter = prompter.get();
    return prompter;
}

std::unique_ptr<LoginDialog> startLogin(const ProgramStart& start) {
    if (start.unattendedUser)
        return std::make_unique<StandardInputLogin>(*start.unattendedUser);
    return std::make_unique<WindowLoginDialog>();
}

} // namespace

void setUpProgramProcess() {
    std::setlocale(LC_NUMERIC, "C");
    // Few heaps for the threads: with one heap each, the threads that read a
    // scheme's tables at once left tens of megabytes behind in their heaps.
    mallopt(M_ARENA_MAX, 2);
    // Fixed limits: large blocks (a read's chunk, a frame's hit list) are
    // mapped on their own and go back to the system when freed, and a free
    // top of the heap over a megabyte is returned. Left to adjust themselves,
    // the limits rise with the first large block freed, and every later one
    // stays in the heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // Qt's own buttons and standard dialogs speak the program's language.
    dialogs::installQtTranslations();
    QApplication::setApplicationName(QStringLiteral("pelta"));
    QApplication::setOrganizationName(QStringLiteral("Orvest LTD"));
}

// In the order they come up; they go down the other way.
struct PeltaProgram::Parts {
    profile::Profile& profile;
    const std::filesystem::path programFolder;
    QtPrompter* windowPrompter = nullptr; // owned by the installed prompter
    prompt::Prompter& prompter;
    prompt::ScopedPrompter installed;
    std::unique_ptr<LoginDialog> login;
    PeltaApplication application;
    std::unique_ptr<ApplicationObjectCards> objectCards;

    Parts(const ProgramStart& start, std::unique_ptr<prompt::Prompter> ownPrompter)
        : profile(profile::programProfile()), programFolder(fs::programFolder()), prompter(*ownPrompter),
          installed(std::move(ownPrompter)), login(startLogin(start)),
          application(profile, programFolder, *login, prompter) {}
};

PeltaProgram::PeltaProgram(ProgramStart start) : start_(std::move(start)) {}

PeltaProgram::~PeltaProgram() {
    if (!parts_)
        return;
    installElementWindowHost(nullptr);
    ExportWindows& windows = exportWindows();
    windows.mainWindow = nullptr;
    windows.recordDialog.reset();
    windows.opcChooser.reset();
    setMeasuredObjectWindow({});
    setObjectResultWindow({});
    setModeAnalysisWindow({});
}

MainFrame* PeltaProgram::mainFrame() const {
    return parts_ ? parts_->application.mainFrame() : nullptr;
}

bool PeltaProgram::start() {
    profile::setProgramName("pelta");
    QtPrompter* windowPrompter = nullptr;
    std::unique_ptr<prompt::Prompter> ownPrompter =
        startPrompter(start_.unattendedUser.has_value(), windowPrompter);
    parts_ = std::make_unique<Parts>(start_, std::move(ownPrompter));
    parts_->windowPrompter = windowPrompter;
    const std::filesystem::path& programFolder = parts_->programFolder;
    profile::Profile& profile = parts_->profile;
    prompt::Prompter& prompter = parts_->prompter;

    // The result views' windows, before any scheme view opens.
    setObjectResultWindow([programFolder](QWidget* parent, dbaccess::CDbFile& cursor,
                                          const std::string& caption, const std::string& table, int first,
                                          int second) {
        results::CObjectDataDlg dialog(parent, cursor, caption, table, first, second, programFolder.string());
        dialog.exec();
    });
    setModeAnalysisWindow(
        [programFolder](QWidget* parent, dbaccess::CDbFile& cursor, const std::string& caption,
                        const std::string& table) -> std::optional<std::vector<results::AnalysisCondition>> {
            results::CModeAnalysisDlg dialog(parent, cursor, caption, table, 0, programFolder.string());
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog.conditions();
        });
    PeltaApplication& pelta = parts_->application;
    if (!pelta.start(start_.file))
        return false;
    if (windowPrompter)
        windowPrompter->setParent(pelta.mainFrame());

    // The dialog library's windows, and the windows of the exports it calls back.
    ExportWindows& windows = exportWindows();
    windows.mainWindow = pelta.mainFrame();
    windows.recordDialog = std::make_unique<GridRecordDialog>();
    parts_->objectCards = std::make_unique<ApplicationObjectCards>(*pelta.mainFrame(), pelta.settings(),
                                                                   programFolder, profile);
    ApplicationObjectCards& objectCards = *parts_->objectCards;
    pelta.mainFrame()->setMapObjectCard([&objectCards](QWidget* parent, gismap::CDigitalMap& map) {
        showMapObjectCard(parent, map, objectCards.services());
    });
    pelta.mainFrame()->setMapRecordCard([&objectCards](QWidget* parent, gismap::CDigitalMap& map,
                                                       const std::string& layer, std::int32_t id,
                                                       bool editable) {
        showMapObjectRecord(parent, map, layer, id, editable, objectCards.services());
    });
    pelta.mainFrame()->setMapConditionsDialog(results::askMapConditions);
    pelta.mainFrame()->setDatabaseCard([&objectCards](QWidget* parent, const std::string& database,
                                                      const std::string& table, const std::string& source) {
        return results::showObjectCardOfDatabase(parent, database, table, source, objectCards.services());
    });
    setMeasuredObjectWindow(
        [&profile, &prompter](QWidget* parent, dao::Database& scheme, const std::string& table, long key) {
            showObjectParams(parent, scheme, table, key, profile, prompter);
        });
    windows.opcChooser = std::make_unique<SessionOpcChooser>(profile, prompter);
    if (const auto library = findDialogLibrary(programFolder)) {
        DialogLibrary& dialogs = dialogLibrary();
        if (dialogs.load(*library)) {
            auto host = makeElementWindowHost(dialogs, programFolder);
            host->setGeobaseCard(
                [&objectCards](QWidget* parent, const model::ElementWindowRequest& request, bool editable) {
                    return objectCards.showGeobaseObjectCard(parent, request, editable);
                });
            installElementWindowHost(std::move(host));
            // The commands that need the library were shown before it loaded.
            pelta.mainFrame()->refreshCommandStates();
        } else
            pelta.mainFrame()->reportMissingLibrary(
                QStringLiteral("Библиотека окон объектов Strova не загружена: %1")
                    .arg(dialogs.errorString()));
    }
    return true;
}

} // namespace pelta::app
