#pragma once
// The login of pelta: the user picks a name of the password file and types a
// password; a wrong one is said and the dialog comes back with the last
// entries, until a login succeeds or the user cancels.

#include <optional>
#include <string>
#include <vector>

#include "app/shell/passwordfile.h"

namespace pelta::prompt {
class Prompter;
}
namespace pelta::profile {
class Profile;
}

namespace pelta::app {

class UserSession;

struct LoginEntry {
    std::string userName;
    std::string password;
};

// The login dialog as the login sees it; the GUI shows a window, tests script it.
class LoginDialog {
public:
    virtual ~LoginDialog() = default;
    // Shows the dialog with the names of the password file and the entries to
    // preset; nullopt when the user cancels.
    virtual std::optional<LoginEntry> ask(const std::vector<std::string>& userNames,
                                          const LoginEntry& preset) = 0;
};

// Logs a user in: on success the session holds the name and the rights word
// and "Settings"/"User" the name; on cancel nothing changes and the result is false.
// The built-in administrator logs in with the rights word 0 even when the
// password file does not know it; any other user needs the file's password.
bool logIn(UserSession& session, const PasswordFile& passwordFile, profile::Profile& profile,
           LoginDialog& dialog, prompt::Prompter& prompter);

} // namespace pelta::app
