#include "engine/calc/characteristics/characteristicinputs.h"

#include "platform/text/utf8.h"

namespace pelta::engine {

char32_t firstCharOf(std::string_view text) {
    if (text.empty())
        return U' ';
    std::size_t position = 0;
    return text::decodeUtf8(text, position);
}

} // namespace pelta::engine
