// The module's identity sections, read from its file before it is loaded,
// as the receiver reads them. Both 32-bit (MIPS) and 64-bit (PC) little-
// endian ELF files are understood.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner.h"

namespace runner
{
namespace
{

// A section the module must have, the one exported object it must hold, and the exact size in
// bytes that both share.
struct Section {
    const char *name;
    const char *object;
    uint64_t size;
};
// The order matters: read_sections appends the contents in this order, and check_contents takes
// the header at index 0, the id at 1 and the four texts from 2 on.
const Section kSections[] = {
    {"._tap_header", "__tap_Header__", 32},
    {"._tap_id", "__tap_ud__", 4},
    {"._tap_program_name", "__tap_program_name__", 64},
    {"._tap_author_name", "__tap_author_name__", 64},
    {"._tap_description", "__tap_description__", 128},
    {"._tap_etcinfo", "__tap_etc_str__", 64},
};

using Bytes = std::vector<unsigned char>;

// The result is false in every case, so that a check can give its reason and fail in one return
// statement.
bool refuse(std::string *why, const std::string &text)
{
    *why = text;
    return false;
}

// The text of a field, which must end in zero bytes up to its width.
bool field_text(const Bytes &field, std::string *text)
{
    size_t n = 0;
    while (n < field.size() && field[n] != 0)
        n++;
    // Anything after the first zero byte refuses the field: "ab", a zero and then "c" fails.
    for (size_t i = n; i < field.size(); i++)
        if (field[i] != 0)
            return false;
    text->assign(field.begin(), field.begin() + static_cast<long>(n));
    // A field without any zero byte is refused too, so 64 bytes hold at most 63 characters. A
    // field of zeros only passes as an empty text.
    return n < field.size();
}

// "Mmm dd yyyy" directly followed by "hh:mm:ss".
bool is_build_text(const std::string &t)
{
    // 'A' stands for a capital, 'a' for a small letter, 'n' for a digit, and the rest for itself.
    // Index 4, the first digit of the day, may also be a space, as __DATE__ pads it: "Jan  5
    // 202412:34:56" passes.
    const char *pattern = "Aaa nn nnnnnn:nn:nn";
    if (t.size() != std::strlen(pattern))
        return false;
    for (size_t i = 0; i < t.size(); i++) {
        char p = pattern[i], c = t[i];
        bool ok = p == 'A'   ? (c >= 'A' && c <= 'Z')
                  : p == 'a' ? (c >= 'a' && c <= 'z')
                  : p == 'n' ? ((c >= '0' && c <= '9') || (i == 4 && c == ' '))
                             : c == p;
        if (!ok)
            return false;
    }
    return true;
}

// Relies on read_sections having succeeded: fields then holds six entries of exactly the sizes in
// kSections, so the fixed indexes below stay in range. On failure, id may already be partly
// filled.
bool check_contents(const std::vector<Bytes> &fields, Identity *id, std::string *why)
{
    static const unsigned char header[12] = {'T', 'F', 'A', 'P', 'M', 'I', 'P', 'S', 0x10, 0, 0, 0};
    const Bytes &h = fields[0];
    if (std::memcmp(h.data(), header, sizeof header) != 0)
        return refuse(why, "the header is not \"TFAPMIPS\" and 0x10");
    for (size_t i = sizeof header; i < h.size(); i++)
        if (h[i] != 0)
            return refuse(why, "the header's bytes 12 to 31 are not zero");
    const Bytes &u = fields[1];
    // Lowest byte first: 78 56 34 12 gives 0x12345678. The cast keeps a top byte of 0x80 or more
    // from being shifted into the sign bit of an int.
    id->id = u[0] | u[1] << 8 | u[2] << 16 | static_cast<uint32_t>(u[3]) << 24;
    std::string *texts[4] = {&id->program, &id->author, &id->description, &id->build};
    for (int i = 0; i < 4; i++)
        if (!field_text(fields[2 + i], texts[i]))
            return refuse(why, std::string(kSections[2 + i].name) + " is not zero-filled text");
    if (!is_build_text(id->build))
        return refuse(why, "the build text \"" + id->build + "\" is not a date and time");
    return true;
}

// The 32-bit and 64-bit ELF structures differ in layout but share their field names, so one body
// serves both.
template <class Ehdr, class Shdr, class Sym>
bool read_sections(const Bytes &file, std::vector<Bytes> *fields, std::string *why)
{
    // Compares by subtraction because off + len could wrap around in 64 bits and seem to fit.
    auto inside = [&](uint64_t off, uint64_t len) {
        return off <= file.size() && len <= file.size() - off;
    };
    const Ehdr *eh = reinterpret_cast<const Ehdr *>(file.data());
    if (!inside(eh->e_shoff, uint64_t(eh->e_shnum) * sizeof(Shdr)) || eh->e_shstrndx >= eh->e_shnum)
        return refuse(why, "bad section table");
    const Shdr *sh = reinterpret_cast<const Shdr *>(file.data() + eh->e_shoff);
    const Shdr &names = sh[eh->e_shstrndx];
    const Shdr *dynsym = nullptr;
    for (int i = 0; i < eh->e_shnum; i++)
        if (sh[i].sh_type == SHT_DYNSYM)
            dynsym = &sh[i];
    if (!inside(names.sh_offset, names.sh_size) || !dynsym || dynsym->sh_link >= eh->e_shnum)
        return refuse(why, "no exported symbols");
    // For a dynamic symbol table, sh_link is the index of the section that holds the symbols'
    // names.
    const Shdr &strings = sh[dynsym->sh_link];
    const Sym *syms = reinterpret_cast<const Sym *>(file.data() + dynsym->sh_offset);
    size_t nsyms = dynsym->sh_size / sizeof(Sym);
    if (!inside(dynsym->sh_offset, dynsym->sh_size) || !inside(strings.sh_offset, strings.sh_size))
        return refuse(why, "bad symbol table");
    for (const Section &want : kSections) {
        int index = -1;
        for (int i = 0; i < eh->e_shnum; i++)
            if (sh[i].sh_name < names.sh_size &&
                std::strcmp(
                    reinterpret_cast<const char *>(file.data() + names.sh_offset + sh[i].sh_name),
                    want.name) == 0)
                index = i;
        std::string name = want.name;
        if (index < 0)
            return refuse(why, "no section " + name);
        const Shdr &s = sh[index];
        // The flags must equal SHF_ALLOC exactly, so a writable or executable section is refused.
        // SHT_PROGBITS means that the bytes are really in the file, unlike those of a
        // zero-initialised section.
        if (s.sh_flags != SHF_ALLOC || s.sh_type != SHT_PROGBITS)
            return refuse(why, name + " is not allocated and read-only only");
        if (s.sh_addralign != 4 || s.sh_size != want.size || !inside(s.sh_offset, s.sh_size))
            return *why = name + " is not " + std::to_string(want.size) + " bytes aligned to 4",
                   false;
        int objects = 0;
        bool found = false;
        // Entry 0 of an ELF symbol table is the reserved null symbol.
        for (size_t k = 1; k < nsyms; k++) {
            const Sym &y = syms[k];
            // The low four bits of st_info are the symbol's type, the high four its binding.
            if (y.st_shndx != static_cast<unsigned>(index) || (y.st_info & 0xf) != STT_OBJECT ||
                y.st_name >= strings.sh_size)
                continue;
            // Every object in the section is counted, whatever its name, so that a second one
            // beside the wanted object refuses the module.
            objects++;
            const char *yn =
                reinterpret_cast<const char *>(file.data() + strings.sh_offset + y.st_name);
            // Equal size and an address at the section's start mean that the object fills the
            // whole section.
            found = found || (std::strcmp(yn, want.object) == 0 && y.st_size == want.size &&
                              y.st_value == s.sh_addr && (y.st_info >> 4) == STB_GLOBAL &&
                              (y.st_other & 3) == STV_DEFAULT);
        }
        if (objects != 1 || !found)
            return refuse(why, name + " does not hold exactly the exported object " + want.object);
        // Reached only when this section has passed all its checks, so a successful return leaves
        // one entry for each row of kSections.
        fields->emplace_back(file.begin() + static_cast<long>(s.sh_offset),
                             file.begin() + static_cast<long>(s.sh_offset + s.sh_size));
    }
    return true;
}

} // namespace

bool read_identity(const std::string &module_path, Identity *identity, std::string *why)
{
    std::ifstream in(module_path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty and is refused here. The 64-bit header is the
    // larger one (64 bytes against 52), so this size check covers both kinds.
    if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
        file[EI_DATA] != ELFDATA2LSB)
        return refuse(why, "not a little-endian ELF file");
    std::vector<Bytes> fields;
    bool ok = file[EI_CLASS] == ELFCLASS32
                  ? read_sections<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file, &fields, why)
                  : read_sections<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file, &fields, why);
    // The contents are looked at only when all sections were collected; otherwise why keeps the
    // reason that read_sections gave.
    return ok && check_contents(fields, identity, why);
}

} // namespace runner
