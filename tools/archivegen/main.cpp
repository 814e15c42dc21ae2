// archivegen: writes a process archive for the measured objects of a scheme.
//
//   archivegen --scheme PATH --out PATH --from YYYY-MM-DD [--days N] [--outdoor-tag TAG]
//
// The days start at 00:00 local time of --from.

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/text/localtime.h"
#include "platform/text/numtext.h"
#include "tools/archivegen/archivegen.h"

namespace {

// Gives exit status 2 so that main can end with `return usage()`; a failed generation ends with 1
// and a written archive with 0.
int usage() {
    std::cerr
        << "usage: archivegen --scheme PATH --out PATH --from YYYY-MM-DD [--days N] [--outdoor-tag TAG]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace pelta;
    tools::ArchiveRequest request;
    std::string from;
    // Names and values alternate, so with `--scheme a --out b` the names stand at 1 and 3. A
    // repeated option replaces its earlier value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--scheme")
            request.scheme = value;
        else if (option == "--out")
            request.out = value;
        else if (option == "--from")
            from = value;
        else if (option == "--outdoor-tag")
            request.outdoorTag = value;
        else if (option == "--days") {
            // The range 1 to 366 is tested while the number is still a long, so the cast to int
            // below cannot change it.
            const std::optional<long> days = text::parseWholeLong(value);
            if (!days || *days < 1 || *days > 366)
                return usage();
            request.days = static_cast<int>(*days);
        } else
            return usage();
    }
    int year = 0, month = 0, day = 0;
    // Without --from the text is empty and sscanf fills fewer than three numbers, which ends in
    // the usage message. --days and --outdoor-tag may be left out, as the request has defaults for
    // them.
    if (request.scheme.empty() || request.out.empty() ||
        std::sscanf(from.c_str(), "%d-%d-%d", &year, &month, &day) != 3)
        return usage();
    const std::optional<std::int64_t> start = text::localMoment({year, month, day, 0, 0, 0});
    if (!start)
        return usage();
    request.from = *start;
    try {
        const long long written = tools::writeSchemeArchive(request);
        std::cout << "archivegen: " << written << " values written to " << request.out.string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "archivegen: " << e.what() << "\n";
        return 1;
    }
}
