/*
 * Provides the shared session, built on first use, and limits its map pages.
 */
#include "dialogs/framework/exportsession.h"

#include <algorithm>

namespace pelta::dialogs {

std::vector<AddTableEntry> ExportSession::mapPages() const {
    // With 25 extra pages this gives 20, with 3 it gives 3.
    const auto count = std::min<std::size_t>(extraPages.size(), kMaxMapPages);
    return {extraPages.begin(), extraPages.begin() + static_cast<std::ptrdiff_t>(count)};
}

ExportSession& exportSession() {
    static ExportSession session;
    return session;
}

} // namespace pelta::dialogs
