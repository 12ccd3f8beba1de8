// The built module shows hosts exactly its entry points and the number
// reader, and nothing else of its code.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Names of the defined global and weak symbols in the dynamic symbol table.
std::vector<std::string> exportedNames(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    // A file that cannot be opened leaves the image empty, so the result is an empty list, which
    // fails the test's comparison with its four names.
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
    // Copies out section header i, found at e_shoff plus i strides of e_shentsize; memcpy avoids
    // reading a struct through a possibly misaligned pointer.
    auto section = [&](size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, image.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        // For a symbol table, sh_link is the index of the section holding its names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        // Entry 0 is the reserved null symbol, so counting starts at 1.
        for (size_t k = 1; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + symbols.sh_offset + k * sizeof sym, sizeof sym);
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            // Undefined symbols are imports that the module needs from elsewhere, not exports.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            names.emplace_back(image.data() + strings.sh_offset + sym.st_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ModuleExports, AreExactlyTheEntryPointsAndTheNumberReader) {
    // Kept in byte order, since exportedNames sorts its result and the vectors are compared
    // element by element.
    const std::vector<std::string> expected = {"GetPluginFactory", "ModuleEntry", "ModuleExit", "TCharToD"};
    EXPECT_EQ(exportedNames(PHASECURL_MODULE_PATH), expected);
}

}  // namespace
#endif
