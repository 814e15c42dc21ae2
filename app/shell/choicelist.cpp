/*
 * Keeps the texts in a vector, which gives order and row numbers, and the values in a map by text.
 * Searches compare upper-case copies, while findItem needs the exact text.
 */
#include "app/shell/choicelist.h"

#include "platform/text/utf8.h"

namespace pelta::app {

void ChoiceList::addItem(const std::string& text, long long value) {
    items_.push_back(text);
    // A zero is not stored and does not clear an earlier value: adding "A" with 5 and then "A"
    // with 0 leaves 5 for "A".
    if (value != 0)
        values_[text] = value;
}

long long ChoiceList::findItem(const std::string& text) const {
    const auto found = values_.find(text);
    return found == values_.end() ? 0 : found->second;
}

std::vector<int> ChoiceList::filter(const std::string& filterText) const {
    const std::string wanted = text::toUpper(filterText);
    std::vector<int> rows;
    // The rows come out ascending and are indices into the full list, not positions among the
    // shown rows.
    for (int index = 0; index < size(); ++index)
        if (text::toUpper(items_[index]).find(wanted) != std::string::npos)
            rows.push_back(index);
    return rows;
}

int ChoiceList::firstBeginningWith(const std::string& text) const {
    const std::string wanted = text::toUpper(text);
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test that does not scan the whole text.
    for (int index = 0; index < size(); ++index)
        if (text::toUpper(items_[index]).rfind(wanted, 0) == 0)
            return index;
    return -1;
}

} // namespace pelta::app
