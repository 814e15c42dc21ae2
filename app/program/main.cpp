// pelta: the interactive program. Usage:
//   pelta [scheme.mdb]
//   pelta --user NAME --password-stdin [--screenshot image.png] [--exit-after MS] [scheme.mdb]
// --password-stdin takes the login password from the first line of standard
// input (never from the command line); --screenshot saves the main window as
// an image once it is up and ends the program; --exit-after closes the main
// window (and so every scheme) after that many milliseconds.

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <iostream>
#include <string>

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
#include "app/shell/login.h"
#include "dialogs/framework/qttranslations.h"
#include "platform/fs/folders.h"
#include "platform/profile/profile.h"
#include "platform/prompt/consoleprompter.h"
#include "results/records/mapquerydlg.h"
#include "results/records/modeanalysisdlg.h"
#include "results/records/objectdatadlg.h"

namespace {

// The login of an unattended start: the user from the command line, the
// password from standard input; a wrong password ends the start.
class StandardInputLogin : public pelta::app::LoginDialog {
public:
    explicit StandardInputLogin(std::string userName) : userName_(std::move(userName)) {}
    std::optional<pelta::app::LoginEntry> ask(const std::vector<std::string>&,
                                              const pelta::app::LoginEntry&) override {
        // A second call gets nullopt; without this check it would take the next line of standard
        // input for another password.
        if (asked_)
            return std::nullopt;
        asked_ = true;
        std::string password;
        std::getline(std::cin, password);
        return pelta::app::LoginEntry{userName_, password};
    }

private:
    std::string userName_;
    // Set by the first ask() and not reset, so one object serves one login.
    bool asked_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // On Unix the QApplication constructor takes the locale from the environment, so this has to
    // follow it. Under a locale with a decimal comma, strtod would read "1.5" as 1 and printf
    // would write 1,5.
    std::setlocale(LC_NUMERIC, "C");
    // Qt's own buttons and standard dialogs speak the program's language.
    pelta::dialogs::installQtTranslations();
    QApplication::setApplicationName(QStringLiteral("pelta"));
    QApplication::setOrganizationName(QStringLiteral("Orvest LTD"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("ОРТАН-07: расчет водяных тепловых сетей"));
    parser.addHelpOption();
    const QCommandLineOption userOption(
        QStringLiteral("user"), QStringLiteral("User name of an unattended login."), QStringLiteral("name"));
    const QCommandLineOption passwordOption(QStringLiteral("password-stdin"),
                                            QStringLiteral("Read the login password from standard input."));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("Save the main window as an image and end."),
                                              QStringLiteral("image"));
    const QCommandLineOption exitOption(QStringLiteral("exit-after"),
                                        QStringLiteral("Close the main window after this many milliseconds."),
                                        QStringLiteral("ms"));
    parser.addOption(exitOption);
    parser.addOption(userOption);
    parser.addOption(passwordOption);
    parser.addOption(screenshotOption);
    parser.addPositionalArgument(QStringLiteral("scheme"), QStringLiteral("Scheme database to open."));
    // process() ends the program itself on --help or an unknown option, so neither the profile nor
    // a window has been touched by then.
    parser.process(application);

    pelta::profile::setProgramName("pelta");
    pelta::profile::Profile& profile = pelta::profile::programProfile();
    const std::filesystem::path programFolder = pelta::fs::programFolder();

    // An unattended start never waits for a window: its prompts go to standard error.
    const bool unattended = parser.isSet(passwordOption);
    // A plain pointer beside the owning one: ownership moves on to `installed` below, while
    // setParent() is still needed once the main frame exists. It stays null in an unattended
    // start.
    auto* windowPrompter = unattended ? nullptr : new pelta::app::QtPrompter;
    std::unique_ptr<pelta::prompt::Prompter> ownPrompter;
    if (windowPrompter)
        ownPrompter.reset(windowPrompter);
    else
        ownPrompter = std::make_unique<pelta::prompt::ConsolePrompter>();
    // Taken before the move, which empties ownPrompter but leaves the object at its address.
    // `installed` is declared ahead of the logins and the application and is therefore destroyed
    // after them.
    pelta::prompt::Prompter& prompter = *ownPrompter;
    pelta::prompt::ScopedPrompter installed{std::move(ownPrompter)};
    pelta::app::WindowLoginDialog windowLogin;
    // Built in both kinds of start but asked only in an unattended one. Without --user the value
    // is an empty string, and the entry carries an empty name.
    StandardInputLogin standardInputLogin(parser.value(userOption).toStdString());
    // The two logins are sibling classes with no common type for ?:, so one branch is cast to the
    // base and the other converts to it.
    pelta::app::LoginDialog& login =
        unattended ? static_cast<pelta::app::LoginDialog&>(standardInputLogin) : windowLogin;

    // Stays nullopt when no scheme is named; of several positional arguments only the first is
    // used.
    std::optional<std::string> file;
    if (!parser.positionalArguments().isEmpty())
        file = parser.positionalArguments().first().toStdString();

    // The result views' windows, before any scheme view opens.
    pelta::app::setObjectResultWindow([&programFolder](QWidget* parent, pelta::dbaccess::CDbFile& cursor,
                                                       const std::string& caption, const std::string& table,
                                                       int first, int second) {
        // `programFolder` is captured by reference; as a local of main it is there for as long as
        // the event loop runs.
        pelta::results::CObjectDataDlg dialog(parent, cursor, caption, table, first, second,
                                              programFolder.string());
        dialog.exec();
    });
    pelta::app::setModeAnalysisWindow([&programFolder](QWidget* parent, pelta::dbaccess::CDbFile& cursor,
                                                       const std::string& caption, const std::string& table)
                                          -> std::optional<std::vector<pelta::results::AnalysisCondition>> {
        pelta::results::CModeAnalysisDlg dialog(parent, cursor, caption, table, 0, programFolder.string());
        // nullopt marks a cancelled dialog, which keeps it apart from an accepted one with an
        // empty list of conditions.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.conditions();
    });
    pelta::app::PeltaApplication pelta(profile, programFolder, login, prompter);
    // A start that fails ends with code 1 before the event loop. Everything that needs mainFrame()
    // is set up below this point.
    if (!pelta.start(file))
        return 1;
    // The prompter had to exist before the main frame, because the application takes it as an
    // argument, so it gets its parent only here. The console prompter has none, hence the null
    // check.
    if (windowPrompter)
        windowPrompter->setParent(pelta.mainFrame());

    // The dialog library's windows, and the windows of the exports it calls back.
    pelta::app::ExportWindows& exportWindows = pelta::app::exportWindows();
    exportWindows.mainWindow = pelta.mainFrame();
    // Filled before the library is loaded below: the host's editRecord answers 0 as long as
    // recordDialog is empty.
    exportWindows.recordDialog = std::make_unique<pelta::app::GridRecordDialog>();
    // The card callbacks below hold this object by reference and call services() at each opening,
    // so it must stay in place until the event loop has ended.
    pelta::app::ApplicationObjectCards objectCards(*pelta.mainFrame(), pelta.settings(), programFolder,
                                                   profile);
    pelta.mainFrame()->setMapObjectCard([&objectCards](QWidget* parent, pelta::gismap::CDigitalMap& map) {
        pelta::app::showMapObjectCard(parent, map, objectCards.services());
    });
    pelta.mainFrame()->setMapRecordCard([&objectCards](QWidget* parent, pelta::gismap::CDigitalMap& map,
                                                       const std::string& layer, std::int32_t id,
                                                       bool editable) {
        pelta::app::showMapObjectRecord(parent, map, layer, id, editable, objectCards.services());
    });
    pelta.mainFrame()->setMapConditionsDialog(pelta::results::askMapConditions);
    pelta::app::setMeasuredObjectWindow([&profile, &prompter](QWidget* parent, pelta::dao::Database& scheme,
                                                              const std::string& table, long key) {
        pelta::app::showObjectParams(parent, scheme, table, key, profile, prompter);
    });
    exportWindows.opcChooser = std::make_unique<pelta::app::SessionOpcChooser>(profile, prompter);
    // When no library is found, no host is installed and no message appears; one that is found but
    // fails to load is reported with its error text.
    if (const auto library = pelta::app::findDialogLibrary(programFolder)) {
        pelta::app::DialogLibrary& dialogs = pelta::app::dialogLibrary();
        if (dialogs.load(*library)) {
            // Made only after load() has succeeded, because the function pointers are copied here.
            // The geobase card is set while `host` still owns the object; after the move below it
            // is empty.
            auto host = pelta::app::makeElementWindowHost(dialogs, programFolder);
            host->setGeobaseCard(
                [&objectCards](QWidget* parent, const pelta::model::ElementWindowRequest& request,
                               bool editable) {
                    return objectCards.showGeobaseObjectCard(parent, request, editable);
                });
            pelta::app::installElementWindowHost(std::move(host));
        } else
            pelta.mainFrame()->reportMissingLibrary(
                QStringLiteral("Библиотека окон объектов Strova не загружена: %1")
                    .arg(dialogs.errorString()));
    }

    // The timer is armed here but fires only from an event loop. Text that is not a number gives 0
    // from toInt(), so the window then closes as soon as the loop runs.
    if (parser.isSet(exitOption))
        QTimer::singleShot(parser.value(exitOption).toInt(), [&pelta] {
            // The result of close() is not looked at: exit(0) follows even when the window
            // declines to close.
            pelta.mainFrame()->close();
            QApplication::exit(0);
        });

    if (parser.isSet(screenshotOption)) {
        const QString image = parser.value(screenshotOption);
        // `image` is captured by value, since the block's local is gone when the timer fires. The
        // 1500 ms give the event loop time to show and paint the window. With --exit-after 1000
        // the loop ends earlier and no image is written.
        QTimer::singleShot(1500, [&pelta, image] {
            // On a real screen the whole screen, so floating bars are in the picture too.
            QScreen* screen = QGuiApplication::primaryScreen();
            // Window id 0 stands for the desktop, cut here to the main frame's rectangle with its
            // title bar. On other platforms, or without a screen, grab() paints just the widget
            // and its children.
            const QPixmap picture = QGuiApplication::platformName() == QLatin1String("xcb") && screen
                                        ? screen->grabWindow(0, pelta.mainFrame()->frameGeometry().x(),
                                                             pelta.mainFrame()->frameGeometry().y(),
                                                             pelta.mainFrame()->frameGeometry().width(),
                                                             pelta.mainFrame()->frameGeometry().height())
                                        : pelta.mainFrame()->grab();
            const bool saved = picture.save(image);
            if (!saved)
                std::cerr << "pelta: cannot write " << image.toStdString() << '\n';
            // Code 2 tells an image that could not be written from a failed start, which ends with
            // 1.
            QApplication::exit(saved ? 0 : 2);
        });
    }
    // Returns the code that a timer above passed to exit(), or 0 when the loop ends because the
    // last window was closed.
    return QApplication::exec();
}
