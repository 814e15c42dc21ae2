// pelta3cnv: converts a project of the older product into a new scheme
// database. Arguments: output base name (".mdb" is appended), the old project
// file (*.mag), optionally a scheme file ("txt", "txt2" or an old scheme file).
// Output is UTF-8 text on the standard output; the exit code is 0 on success,
// 1 when the program cannot start and 2 when the conversion failed.
// With the argument -password_stdin (anywhere) the password of the new
// database (a copy of the template) is the first line of standard input.

#include "converter/core/converter.h"
#include "platform/fs/folders.h"
#include "platform/text/numtext.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    pelta::converter::ConverterOptions options;
    try {
        pelta::text::pinNumericLocale();
        options.programFolder = pelta::fs::programFolder();
    } catch (const std::exception& e) {
        std::cerr << "Fatal Error: MFC initialization failed" << std::endl << e.what() << std::endl;
        return pelta::converter::ExitFrameworkFailed;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "-password_stdin") {
            args.emplace_back(argv[i]);
            continue;
        }
        std::getline(std::cin, options.databasePassword);
        if (!options.databasePassword.empty() && options.databasePassword.back() == '\r')
            options.databasePassword.pop_back();
    }
    if (args.empty())
        return pelta::converter::ExitSuccess;
    std::cout << std::unitbuf;
    options.outputBase = args[0];
    if (args.size() >= 2)
        options.projectPath = args[1];
    if (args.size() >= 3)
        options.schemePath = args[2];
    return pelta::converter::runConverter(options, std::cout);
}
