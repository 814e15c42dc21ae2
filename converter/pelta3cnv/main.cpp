// pelta3cnv: converts a project of the older product into a new scheme
// database. Arguments: output base name (".mdb" is appended), the old project
// file (*.mag), optionally a scheme file ("txt", "txt2" or an old scheme file).
// An argument that begins with "-" is an option ("--" ends the options):
// --help, and -password_stdin, with which the password of the new database (a
// copy of the template) is the first line of standard input. Output is UTF-8
// text on the standard output; the exit codes are those of converter.h.

#include "converter/core/converter.h"
#include "platform/fs/folders.h"
#include "platform/text/numtext.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* Usage = "Использование: pelta3cnv ВЫХОД [ПРОЕКТ.mag [СХЕМА.cxe|.txt|.txt2]]\n"
                              "  ВЫХОД  путь новой базы без расширения (добавляется \".mdb\")\n"
                              "  --help показать эту справку; \"--\" заканчивает ключи\n"
                              "  -password_stdin  пароль новой базы - первая строка стандартного ввода\n";

} // namespace

int main(int argc, char** argv) {
    using namespace pelta::converter;
    ConverterOptions options;
    try {
        pelta::text::pinNumericLocale();
        options.programFolder = pelta::fs::programFolder();
    } catch (const std::exception& e) {
        std::cerr << "Fatal Error: MFC initialization failed" << std::endl << e.what() << std::endl;
        return ExitFrameworkFailed;
    }
    std::vector<std::string> arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "-password_stdin") {
            std::getline(std::cin, options.databasePassword);
            if (!options.databasePassword.empty() && options.databasePassword.back() == '\r')
                options.databasePassword.pop_back();
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            std::cout << Usage;
            return ExitSuccess;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            std::cerr << "Неизвестный ключ \"" << argument << "\"\n" << Usage;
            return ExitUsage;
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.empty())
        return ExitSuccess;
    std::cout << std::unitbuf;
    options.outputBase = arguments[0];
    if (arguments.size() >= 2)
        options.projectPath = arguments[1];
    if (arguments.size() >= 3)
        options.schemePath = arguments[2];
    return runConverter(options, std::cout);
}
