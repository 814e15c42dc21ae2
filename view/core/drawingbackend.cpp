#include "view/core/drawingbackend.h"

namespace pelta::view {

int characterCount(const std::string& utf8) {
    int count = 0;
    for (const char byte : utf8)
        if ((static_cast<unsigned char>(byte) & 0xC0u) != 0x80u)
            ++count;
    return count;
}

} // namespace pelta::view
