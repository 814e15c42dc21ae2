#pragma once
// Who holds a scheme's write lock: the text a writer puts into the locked
// bytes of the scheme's lock file, so that one who gives up waiting can say
// who holds it.

#include <string>

namespace pelta::model {

// This process: "пользователь <name> (процесс <pid> на <host>)".
std::string lockHolderText();

} // namespace pelta::model
