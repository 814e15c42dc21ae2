// libFuzzer target of the converter's readers of old files: the first input
// byte chooses the reader (project, scheme file, coordinate text, comma-
// separated text, field help file), the rest is the file. Damaged input must
// end in the converter's or the store's error, never in a crash, a hang or a
// read outside a buffer.

#include "converter/core/converterror.h"
#include "converter/core/helptexts.h"
#include "converter/core/oldproject.h"
#include "converter/core/oldprojectcheck.h"
#include "converter/core/oldscheme.h"
#include "converter/store/store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

using namespace pelta::converter;

namespace {

void readProject(const std::string& path) {
    COldProject project;
    project.OpenReadOnly(path);
    for (int n = 1; n <= project.GetRecordCount(); ++n) {
        project.MoveTo(n);
        for (int c = 0; c <= project.GetColumnCount() + 1; ++c)
            project.GetColumnText(c);
        const OldRow& row = project.row();
        for (int field = 1; field <= static_cast<int>(kindFields(row.kind()).size()); ++field) {
            row.text(field);
            row.i16(field);
            try {
                row.f32(field);
                row.scaled(field, field + 1);
            } catch (const RowRefused&) {
            }
        }
    }
    for (int kind = 0; kind < KindCount; ++kind)
        if (auto rows = project.openKindIterator(kind)) {
            pelta::store::RecordHandle handle = 0;
            for (int i = 0; i < 10000 && rows->next(handle); ++i) {
            }
        }
    try {
        checkOldProjectValues(project);
    } catch (const ConvertError&) {
    }
    COldScheme scheme;
    scheme.LoadFromProject(project);
}

void readHelp(const std::string& path) {
    HelpTexts help;
    if (!help.loadHelpTexts(path))
        return;
    for (int kind = 0; kind < KindCount; ++kind)
        for (int field = 0; field <= help.count(kind); ++field)
            help.getFieldTitle(kind, field);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int fd = ::memfd_create("old", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size > 1 && ::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    pelta::store::storeInit(10);
    try {
        COldScheme scheme;
        switch (data[0] % 5) {
        case 0:
            readProject(path);
            break;
        case 1:
            scheme.ReadCxe(path);
            break;
        case 2:
            scheme.ReadTxt(path);
            break;
        case 3:
            scheme.ReadTxt2(path);
            break;
        default:
            readHelp(path);
            break;
        }
    } catch (const ConvertError&) {
    } catch (const pelta::store::StoreError&) {
    }
    pelta::store::storeCloseAll();
    pelta::store::storeShutdown();
    ::close(fd);
    return 0;
}
