/*
 * Repeats the dialog until a name and password match or the user cancels, then hands the name and
 * rights word to the session. The users are read once, before the first dialog; if the file does
 * not read, the list is empty and only the built-in administrator can enter.
 */
#include "app/shell/login.h"

#include "app/shell/shellsettings.h"
#include "app/shell/userrights.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

bool logIn(UserSession& session, const PasswordFile& passwordFile, profile::Profile& profile,
           LoginDialog& dialog, prompt::Prompter& prompter) {
    const UserTable users = passwordFile.loadUsers();
    std::vector<std::string> names;
    for (const auto& [name, account] : users)
        names.push_back(name);

    LoginEntry entry;
    entry.userName = profile.getString(kSettingsSection, settingsKey::user, kAdministratorName);
    for (;;) {
        std::optional<LoginEntry> answer = dialog.ask(names, entry);
        if (!answer)
            return false;
        entry = std::move(*answer);
        // Stored before the password is checked, so the name is the next preset even after a wrong
        // password.
        profile.writeString(kSettingsSection, settingsKey::user, entry.userName);
        profile.sync();

        if (entry.userName == kAdministratorName &&
            samePassword(entry.password, builtInAdministratorPassword())) {
            session.logIn(entry.userName, 0);
            return true;
        }
        // The administrator's name also gets here when the built-in password does not match, and
        // may then use an account of the file with that account's rights.
        const auto found = users.find(entry.userName);
        if (found != users.end() && found->second.passwordMatches(entry.password)) {
            session.logIn(entry.userName, found->second.rightsWord);
            return true;
        }
        prompter.messageBox("Пароль введен неверно", "Вход в систему", prompt::Buttons::Ok,
                            prompt::Icon::Warning, prompt::Answer::Ok);
    }
}

} // namespace pelta::app
