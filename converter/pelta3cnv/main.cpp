// pelta3cnv: converts a project of the older product into a new scheme
// database. Arguments: output base name (".mdb" is appended), the old project
// file (*.mag), optionally a scheme file ("txt", "txt2" or an old scheme file).
// Output is UTF-8 text on the standard output; the exit code is 0 on success,
// 1 when the program cannot start and 2 when the conversion failed.

#include "converter/core/converter.h"
#include "platform/fs/folders.h"
#include "platform/text/numtext.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    pelta::converter::ConverterOptions options;
    try {
        pelta::text::pinNumericLocale();
        options.programFolder = pelta::fs::programFolder();
    } catch (const std::exception& e) {
        std::cerr << "Fatal Error: MFC initialization failed" << std::endl << e.what() << std::endl;
        return pelta::converter::ExitFrameworkFailed;
    }
    if (argc <= 1)
        return pelta::converter::ExitSuccess;
    std::cout << std::unitbuf;
    options.outputBase = argv[1];
    if (argc >= 3)
        options.projectPath = argv[2];
    if (argc >= 4)
        options.schemePath = argv[3];
    return pelta::converter::runConverter(options, std::cout);
}
