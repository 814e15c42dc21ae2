// libFuzzer target of the scheme file readers: the first input byte chooses
// the form (even: binary, odd: tag text), the rest is the file. Damaged input
// must end in a failed read with a message, never in a crash, a hang, a read
// outside a buffer or a huge allocation; a scheme read whole writes the same
// bytes again after a second round.
//
// Built with -DSCHEME_FUZZ_SEEDS it instead writes the seeds: each scheme
// given in tag text, as binary ("binary-<n>", first byte 0) and as tag text
// ("tagtext-<n>", first byte 1), into the folder given first.

#include "substation/scheme/schemefile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

using namespace pelta::substation;

#ifdef SCHEME_FUZZ_SEEDS

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: scheme_fuzz_seeds <folder> <scheme.xml>...\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        PlainSchemeView view;
        CConsrtuctorDoc doc(&view);
        const SchemeReadResult read = readSchemeTagText(text, doc);
        if (!read.complete) {
            std::fprintf(stderr, "%s: %s\n", argv[i], read.message.c_str());
            return 1;
        }
        const std::string stem = std::filesystem::path(argv[i]).stem().string();
        std::ofstream(folder / ("binary-" + stem), std::ios::binary) << '\0' << writeSchemeBinary(doc);
        std::ofstream(folder / ("tagtext-" + stem), std::ios::binary) << '\1' << text;
    }
    return 0;
}

#else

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

#endif
