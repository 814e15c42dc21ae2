/*
 * Reads a whole ELF file into memory and walks its section headers to the dynamic symbol table,
 * whose defined names it collects. Headers and symbols are copied out with a bounds check, so a
 * file cut short within them ends in an exception.
 */
#include "dialogs/strova/tests/elfsymbols.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace pelta::dialogs::testing {

namespace {

// Copies instead of casting, because an offset in the file need not be aligned for T.
template <typename T> T readAt(const std::vector<char>& bytes, std::size_t offset) {
    if (offset + sizeof(T) > bytes.size())
        throw std::runtime_error("ELF file cut short");
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

} // namespace

std::set<std::string> definedDynamicSymbols(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives no bytes, so the header read below throws.
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    const auto header = readAt<Elf64_Ehdr>(bytes, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path + " is not a 64-bit ELF file");
    std::set<std::string> names;
    for (int index = 0; index < header.e_shnum; ++index) {
        const auto section = readAt<Elf64_Shdr>(bytes, header.e_shoff + index * header.e_shentsize);
        if (section.sh_type != SHT_DYNSYM)
            continue;
        // The sh_link of a dynamic symbol section is the index of the string table that holds its
        // names.
        const auto strings = readAt<Elf64_Shdr>(bytes, header.e_shoff + section.sh_link * header.e_shentsize);
        // A remainder shorter than one entry is left unread: with 24-byte entries, 50 bytes give
        // two symbols.
        for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size;
             offset += sizeof(Elf64_Sym)) {
            const auto symbol = readAt<Elf64_Sym>(bytes, section.sh_offset + offset);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                symbol.st_name >= strings.sh_size)
                continue;
            names.insert(std::string(bytes.data() + strings.sh_offset + symbol.st_name));
        }
    }
    return names;
}

} // namespace pelta::dialogs::testing
