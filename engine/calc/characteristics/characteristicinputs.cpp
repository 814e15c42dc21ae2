/*
 * Takes a column's first character as one char32_t, ready for literal comparison.
 */
#include "engine/calc/characteristics/characteristicinputs.h"

#include "platform/text/utf8.h"

namespace pelta::engine {

char32_t firstCharOf(std::string_view text) {
    return text::firstCharacter(text);
}

} // namespace pelta::engine
