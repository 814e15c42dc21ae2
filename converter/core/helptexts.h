#pragma once
// Field help texts of the older product ("devuzed.hlp", a keyed-record store
// file): per record kind a chain of help records, one per field. They give
// column titles; the conversion itself does not need them.

#include "converter/store/storehandles.h"

#include <array>
#include <string>
#include <vector>

namespace pelta::converter {

class HelpTexts {
public:
    HelpTexts() = default;
    ~HelpTexts();
    HelpTexts(const HelpTexts&) = delete;
    HelpTexts& operator=(const HelpTexts&) = delete;

    // Opens the help file (read only) and collects the record handles of every kind.
    // Returns false (and keeps nothing) when the file is missing or damaged.
    bool loadHelpTexts(const std::string& path);
    void freeHelpTexts();

    // Help text of field `field` (0-based) of `kind` in UTF-8; empty when there is none.
    std::string getHelpText(int kind, int field) const;
    // The help text as a column title (see getFieldTitle in the old project).
    std::string getFieldTitle(int kind, int field) const;

    int count(int kind) const;

private:
    store::StoreFileHandle file_; // open read only
    std::array<std::vector<int>, 17> handles_;
};

} // namespace pelta::converter
