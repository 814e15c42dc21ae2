/*
 * Packs a user's four rights into one integer and back, and keeps a login's name and undecoded
 * rights word in the session.
 */
#include "app/shell/userrights.h"

namespace pelta::app {

int encodeRights(const UserRights& rights) {
    // No rights give 1 + 0 + 4 + 8 = 13, all four give 2.
    return (rights.administrator ? 0 : 1) + (rights.modeGroup ? 2 : 0) + (rights.geobase ? 0 : 4) +
           (rights.sectionActs ? 0 : 8);
}

// Word 0 grants all but the mode group, so the session tests loggedIn_ before decoding its initial
// 0.
UserRights decodeRights(int rightsWord) {
    UserRights rights;
    rights.administrator = (rightsWord & 1) == 0;
    rights.modeGroup = (rightsWord & 2) != 0;
    rights.geobase = (rightsWord & 4) == 0;
    rights.sectionActs = (rightsWord & 8) == 0;
    return rights;
}

void UserSession::logIn(std::string userName, int rightsWord) {
    userName_ = std::move(userName);
    rightsWord_ = rightsWord;
    loggedIn_ = true;
}

std::string UserSession::userName() const {
    return loggedIn_ ? userName_ : std::string("Неизвестный");
}

} // namespace pelta::app
