// schemeconv: reads a heat-substation scheme file in one form and writes it
// in the form the second name gives (".xml" tag text, anything else binary).
// The build turns the shipped tag-text schemes into the program folder's
// "Схемы/<n>.con" with it.
//
//   schemeconv <input> <output>
//
// Exit code 0 when the input was read whole and the output written, 1 with a
// message on standard error otherwise (nothing is written then).

#include "platform/text/numtext.h"
#include "substation/scheme/schemefile.h"

#include <iostream>

using namespace pelta::substation;

int main(int argc, char** argv) {
    pelta::text::pinNumericLocale();
    if (argc != 3) {
        std::cerr << "usage: schemeconv <input> <output>\n";
        return 2;
    }
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    const SchemeReadResult read = readSchemeFile(argv[1], doc);
    if (!read.complete) {
        std::cerr << read.message << "\n";
        return 1;
    }
    if (!read.message.empty())
        std::cerr << argv[1] << ": " << read.message << "\n";
    const SchemeWriteResult written = writeSchemeFile(argv[2], doc);
    for (const std::string& r : written.replaced)
        std::cerr << argv[2] << ": текст не записан в кодировке 1251, заменен на \"?\": " << r << "\n";
    if (!written.ok) {
        std::cerr << written.message << "\n";
        return 1;
    }
    return 0;
}
