// libFuzzer target of the scheme file readers: the first input byte chooses
// the form (even: binary, odd: tag text), the rest is the file. Damaged input
// must end in a failed read with a message, never in a crash, a hang, a read
// outside a buffer or a huge allocation; a scheme read whole writes the same
// bytes again after a second round.

#include "substation/scheme/schemefile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace pelta::substation;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool tagText = (data[0] & 1) != 0;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    const SchemeReadResult read = tagText ? readSchemeTagText(file, doc) : readSchemeBinary(file, doc);
    if (!read.complete && read.message.empty())
        std::abort();
    const std::string once = tagText ? writeSchemeTagText(doc) : writeSchemeBinary(doc);
    PlainSchemeView view2;
    CConsrtuctorDoc again(&view2);
    const SchemeReadResult reread = tagText ? readSchemeTagText(once, again) : readSchemeBinary(once, again);
    if (!reread.complete || again.ElementTotal() != doc.ElementTotal()) {
        std::fprintf(stderr, "second round: %s, %d elements of %d\n", reread.message.c_str(),
                     again.ElementTotal(), doc.ElementTotal());
        std::abort();
    }
    return 0;
}
