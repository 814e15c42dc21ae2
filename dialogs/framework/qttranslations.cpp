/*
 * Loads Qt's Russian catalogue and marks the application object once it is installed, so a later
 * call from another library finds the mark there and returns true at once.
 */
#include "dialogs/framework/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pelta::dialogs {

bool installQtTranslations() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    static const char* const kInstalled = "pelta.qtTranslations";
    if (application->property(kInstalled).toBool())
        return true;
    auto* translator = new QTranslator(application);
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Installing does not take ownership; the application owns the translator as its parent.
    QCoreApplication::installTranslator(translator);
    // Set only after a successful load, so a failed call can be repeated.
    application->setProperty(kInstalled, true);
    return true;
}

} // namespace pelta::dialogs
