/*
 * Maps a laying letter to its loss-table position by exact code point, so a lower-case letter gets
 * none.
 */
#include "data/referencelookups.h"

namespace pelta::data {

std::optional<std::size_t> localLossPosition(char32_t letter) {
    switch (letter) {
    case U'Б':
        return 0;
    case U'К':
    case U'П':
        return 1;
    case U'Н':
        return 2;
    default:
        return std::nullopt;
    }
}

} // namespace pelta::data
