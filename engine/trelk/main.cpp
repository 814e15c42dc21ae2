// trelk: the calculation engine that pelta starts for every run.

#include "engine/driver/engineentry.h"
#include "engine/driver/protocol.h"
#include "platform/text/numtext.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    pelta::text::pinNumericLocale();
    const std::vector<std::string> args(argv, argv + argc);
    const int code = pelta::engine::engineMain(args);
    pelta::engine::protocol().flush();
    return code;
}
