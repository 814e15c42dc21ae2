#pragma once
// Qt's own texts (standard buttons, file, print and font dialogs, context
// menus of the edit controls) in the program's language, from the Qt
// translations installed with the system (Debian's qt6-translations-l10n).

namespace pelta::dialogs {

// Installs the Russian translation of Qt's own texts into the running
// application, once per process; a second call (pelta, then the dialog library
// it loads) does nothing. False when there is no application object or the
// translation file is missing: Qt's texts then stay English, nothing else changes.
bool installQtTranslations();

} // namespace pelta::dialogs
