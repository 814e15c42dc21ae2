// trelk: the calculation engine that pelta starts for every run.

#include "dbaccess/buildpolicy.h"
#include "engine/entry/engineentry.h"
#include "engine/entry/trelkpolicy.h"
#include "engine/run/runcontext.h"
#include "platform/process/largepages.h"
#include "platform/prompt/terminalprompter.h"
#include "platform/text/numtext.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    pelta::process::restartWithLargePages(argv);
    pelta::text::pinNumericLocale();
    pelta::dbaccess::installProgramPolicy(pelta::engine::trelkTablePolicy());
    // A user at a terminal answers the engine's questions; started by pelta
    // (pipes), the engine takes the answer the settings gave.
    if (isatty(STDIN_FILENO) != 0)
        pelta::prompt::installPrompter(std::make_unique<pelta::prompt::TerminalPrompter>());
    const std::vector<std::string> args(argv, argv + argc);
    pelta::engine::RunContext run;
    run.processEndsWithRun = true;
    int code = 1;
    try {
        code = pelta::engine::engineMain(args, run);
    } catch (const std::exception& e) {
        // Reported as a failed run, never as a crash without a word.
        run.console() << "Ошибка: " << e.what() << "\n";
    }
    run.protocol().flush();
    return code;
}
