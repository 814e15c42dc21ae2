#pragma once
// The rights word of a user of pelta (table "Password", column right) and the
// session of the logged-in user.
//
// Four bits are used; three grant their right when clear, one when set:
//   bit 0 (1) administrator   granted when 0
//   bit 1 (2) mode group      granted when 1
//   bit 2 (4) geobase         granted when 0
//   bit 3 (8) section acts    granted when 0

#include <string>

namespace pelta::app {

struct UserRights {
    bool administrator = false;
    bool modeGroup = false;
    bool geobase = false;
    bool sectionActs = false;
};

int encodeRights(const UserRights& rights);
UserRights decodeRights(int rightsWord);

// Who is logged in and with which rights word. Empty until a login succeeds.
class UserSession {
public:
    void logIn(std::string userName, int rightsWord);
    bool loggedIn() const { return loggedIn_; }
    // The user's name; "Неизвестный" before a login (the edit stamp's text).
    std::string userName() const;
    int rightsWord() const { return rightsWord_; }

    bool isAdministrator() const { return loggedIn_ && decodeRights(rightsWord_).administrator; }
    bool hasModeGroupRight() const { return loggedIn_ && decodeRights(rightsWord_).modeGroup; }
    bool isAdminOrModeGroup() const { return isAdministrator() || hasModeGroupRight(); }
    bool hasGeobaseRight() const { return loggedIn_ && decodeRights(rightsWord_).geobase; }
    bool hasSectionActsRight() const { return loggedIn_ && decodeRights(rightsWord_).sectionActs; }

private:
    bool loggedIn_ = false;
    std::string userName_;
    int rightsWord_ = 0;
};

} // namespace pelta::app
