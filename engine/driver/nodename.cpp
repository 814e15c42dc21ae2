/*
 * Builds fixed-layout node keys: kod "12", uzel "A" and pipe 0 give "12   A" followed by 25
 * blanks.
 */
#include "engine/driver/nodename.h"

#include "platform/text/utf8.h"

namespace pelta::engine {

std::string formatNodeName(std::string_view kod, std::string_view uzel, char32_t pipe) {
    std::string key = text::padChars(kod, kKodWidth);
    key += text::padChars(uzel, kUzelWidth);
    text::appendUtf8(key, pipe == 0 ? U' ' : pipe);
    return key;
}

} // namespace pelta::engine
