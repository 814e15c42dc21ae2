// trelk: the calculation engine that pelta starts for every run.

#include "engine/driver/engineentry.h"
#include "engine/driver/protocol.h"
#include "engine/driver/schemedatabase.h"
#include "platform/profile/profile.h"
#include "platform/text/numtext.h"

#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    pelta::text::pinNumericLocale();
    pelta::profile::setProgramName("trelk");
    pelta::engine::installPasswordStore(
        pelta::engine::profilePasswordStore(pelta::profile::programProfile()));
    const std::vector<std::string> args(argv, argv + argc);
    int code = 1;
    try {
        code = pelta::engine::engineMain(args);
    } catch (const std::exception& e) {
        // Reported as a failed run, never as a crash without a word.
        pelta::engine::console() << "Ошибка: " << e.what() << "\n";
    }
    pelta::engine::protocol().flush();
    return code;
}
