// pelta: the interactive program. Usage:
//   pelta [scheme.mdb]
//   pelta --user NAME --password-stdin [--screenshot image.png] [--exit-after MS]
//         [--colour-sections FIELD] [scheme.mdb]
// --password-stdin takes the login password from the first line of standard
// input (never from the command line); --screenshot saves the main window as
// an image once it is up and ends the program; --exit-after closes the main
// window (and so every scheme) after that many milliseconds.

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <iostream>
#include <string>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/program/peltaprogram.h"
#include "app/shell/colorranges.h"
#include "app/shell/commandtable.h"
#include "platform/profile/profile.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    pelta::app::setUpProgramProcess();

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
    const QCommandLineOption colourOption(
        QStringLiteral("colour-sections"),
        QStringLiteral("Colour the opened scheme's sections by a calculated value of UT_OUT (\"Участки\"), "
                       "in the ranges last chosen for it."),
        QStringLiteral("field"));
    const QCommandLineOption exitOption(QStringLiteral("exit-after"),
                                        QStringLiteral("Close the main window after this many milliseconds."),
                                        QStringLiteral("ms"));
    parser.addOption(exitOption);
    parser.addOption(userOption);
    parser.addOption(passwordOption);
    parser.addOption(screenshotOption);
    parser.addOption(colourOption);
    parser.addPositionalArgument(QStringLiteral("scheme"), QStringLiteral("Scheme database to open."));
    parser.process(application);

    pelta::app::ProgramStart start;
    if (!parser.positionalArguments().isEmpty())
        start.file = parser.positionalArguments().first().toStdString();
    if (parser.isSet(passwordOption))
        start.unattendedUser = parser.value(userOption).toStdString();
    pelta::app::PeltaProgram program(start);
    if (!program.start())
        return 1;
    pelta::app::MainFrame* frame = program.mainFrame();

    // The command "Участки" of the opened scheme, answered with the profile's
    // ranges of the field instead of its dialog.
    if (parser.isSet(colourOption)) {
        auto* view = qobject_cast<pelta::app::CPeltaView*>(frame->activeSchemeView());
        if (!view) {
            std::cerr << "pelta: --colour-sections: no scheme is open\n";
            return 1;
        }
        const std::string field = parser.value(colourOption).toStdString();
        pelta::profile::Profile& profile = pelta::profile::programProfile();
        view->setRangeChooser([&profile, field](pelta::app::RangeDialogKind kind) {
            return std::optional(std::pair{field, pelta::app::loadRanges(profile, kind, field)});
        });
        view->runCommand(pelta::app::command::colourPipesByValue);
        view->setRangeChooser({});
    }

    if (parser.isSet(exitOption))
        QTimer::singleShot(parser.value(exitOption).toInt(), [frame] {
            frame->close();
            QApplication::exit(0);
        });

    if (parser.isSet(screenshotOption)) {
        const QString image = parser.value(screenshotOption);
        QTimer::singleShot(1500, [frame, image] {
            // On a real screen the whole screen, so floating bars are in the picture too.
            QScreen* screen = QGuiApplication::primaryScreen();
            const QPixmap picture =
                QGuiApplication::platformName() == QLatin1String("xcb") && screen
                    ? screen->grabWindow(0, frame->frameGeometry().x(), frame->frameGeometry().y(),
                                         frame->frameGeometry().width(), frame->frameGeometry().height())
                    : frame->grab();
            const bool saved = picture.save(image);
            if (!saved)
                std::cerr << "pelta: cannot write " << image.toStdString() << '\n';
            QApplication::exit(saved ? 0 : 2);
        });
    }
    return QApplication::exec();
}
