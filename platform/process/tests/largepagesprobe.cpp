// Prints a line with its name in the process list when it starts, then
// (after the restart, if any) the tunables and its arguments: what the
// large-pages test reads.
#include "platform/process/largepages.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    std::printf("start %s\n", name.c_str());
    std::fflush(stdout);
    pelta::process::restartWithLargePages(argv);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("tunables=%s\n", tunables != nullptr ? tunables : "(none)");
    for (int i = 1; i < argc; ++i)
        std::printf("arg=%s\n", argv[i]);
    return 0;
}
