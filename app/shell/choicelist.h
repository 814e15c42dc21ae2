#pragma once
// The items of the choose-one-item dialog without its window: texts in the
// order added, an integer value per text (0: none), and the rows a filter
// shows, each with the index of its item in the full list. Choosing a shown
// row gives that row's own item, also where another item begins with the same
// text (a prefixed name).

#include <map>
#include <string>
#include <vector>

namespace pelta::app {

class ChoiceList {
public:
    // Appends `text`; a nonzero value is stored for the text (a later nonzero
    // value for the same text replaces it; the list shows the text twice).
    void addItem(const std::string& text, long long value = 0);
    // The value stored for exactly `text`, or 0.
    long long findItem(const std::string& text) const;

    const std::vector<std::string>& items() const { return items_; }
    int size() const { return static_cast<int>(items_.size()); }

    // The indices of the items whose upper-case text contains the upper-case
    // filter anywhere (Latin and Cyrillic); every item for an empty filter.
    std::vector<int> filter(const std::string& filterText) const;

    // The first item whose text begins with `text` without regard to case,
    // or -1: how the older dialog mapped a chosen text back to an index, which
    // picks "Узел 12" for a chosen "Узел 1" listed after it. Kept to show the
    // difference; choosing uses the row's own index.
    int firstBeginningWith(const std::string& text) const;

private:
    std::vector<std::string> items_;
    std::map<std::string, long long> values_;
};

} // namespace pelta::app
