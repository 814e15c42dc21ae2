/*
 * Loads a keyed-record file of field texts and hands them out by record kind and field number.
 * loadHelpTexts finds a directory record through the root index, then walks one linked chain of
 * records per kind and keeps just their handles. The texts themselves are read from the still open
 * file at each getHelpText call, so the getters return empty strings until a load has succeeded
 * and again after freeHelpTexts.
 */
#include "converter/core/helptexts.h"

#include "converter/core/oldtext.h"
#include "converter/store/store.h"

#include "platform/text/codepage.h"

#include <algorithm>
#include <cstring>

namespace pelta::converter {

namespace {

std::int32_t readI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// Seventeen 4-byte chain heads start at byte 272 and end at 340, where seventeen 2-byte counts
// follow: 374 bytes in all.
constexpr int DirectoryLength = 340 + 2 * 17;

} // namespace

HelpTexts::~HelpTexts() {
    freeHelpTexts();
}

bool HelpTexts::loadHelpTexts(const std::string& path) {
    freeHelpTexts();
    try {
        file_.reset(store::storeOpenReadOnly(path));
        if (!file_)
            return false;
        store::RecordHandle directoryHandle = 0;
        {
            store::StoreCursorHandle cursor(
                store::storeOpenIndex(file_.get(), store::storeGetRoot(file_.get())));
            std::uint8_t key[] = {'*', '0', '1', '*', '9', '3'};
            store::storeSeek(cursor.get(), -2, &directoryHandle, key);
        }
        const auto directory =
            directoryHandle ? store::storeReadRecord(file_.get(), directoryHandle) : std::nullopt;
        if (!directory || directory->size() < DirectoryLength) {
            freeHelpTexts();
            return false;
        }
        for (int k = 0; k < 17; ++k) {
            store::RecordHandle h = readI32(directory->data() + 272 + 4 * k);
            const int n =
                static_cast<std::int16_t>(directory->at(340 + 2 * k) | (directory->at(341 + 2 * k) << 8));
            for (int i = 0; i < n; ++i) {
                // Each record begins with the handle of the next one. The count ends the walk, so
                // a chain that stops early (handle 0) or a record without a byte after its link
                // refuses the whole file.
                const auto record = h ? store::storeReadRecord(file_.get(), h) : std::nullopt;
                if (!record || record->size() < 5) {
                    freeHelpTexts();
                    return false;
                }
                handles_[static_cast<std::size_t>(k)].push_back(h);
                h = readI32(record->data());
            }
        }
        return true;
    } catch (const store::StoreError&) {
        freeHelpTexts();
        return false;
    }
}

void HelpTexts::freeHelpTexts() {
    for (auto& h : handles_)
        h.clear();
    file_.reset();
}

int HelpTexts::count(int kind) const {
    return kind >= 0 && kind < 17 ? static_cast<int>(handles_[static_cast<std::size_t>(kind)].size()) : 0;
}

std::string HelpTexts::getHelpText(int kind, int field) const {
    if (!file_ || field < 0 || field >= count(kind))
        return {};
    try {
        const auto record = store::storeReadRecord(
            file_.get(), handles_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(field)]);
        if (!record || record->size() < 5)
            return {};
        // The text follows the 4-byte link and may lack a closing NUL, so its length is bounded by
        // the record.
        const auto* p = reinterpret_cast<const char*>(record->data()) + 4;
        return oemToUtf8(std::string_view(p, strnlen(p, record->size() - 4)));
    } catch (const store::StoreError&) {
        return {};
    }
}

std::string HelpTexts::getFieldTitle(int kind, int field) const {
    std::string title = getHelpText(kind, field);
    // Counted in characters of the old text: the 1251 form has one byte each.
    std::string ansi = text::fromUtf8(text::CodePage::Cp1251, title);
    if (!ansi.empty() && ansi[0] == 'S')
        ansi.erase(0, std::min<std::size_t>(5, ansi.size()));
    // Tested after the prefix is gone: "S0101Name A+F3" becomes "Name A+F3", then "Name".
    if (ansi.find("A+F3") != std::string::npos)
        ansi.erase(ansi.size() - std::min<std::size_t>(5, ansi.size()));
    return ansiToUtf8(ansi);
}

} // namespace pelta::converter
