/*
 * Builds the library's single profile on the first call and hands callers that same object.
 */
#include "dialogs/framework/libraryprofile.h"

namespace pelta::dialogs {

profile::Profile& libraryProfile() {
    static profile::Profile profile("Strova");
    return profile;
}

} // namespace pelta::dialogs
