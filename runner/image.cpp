// The module's identity sections, read from its file before it is loaded,
// as the receiver reads them. Both 32-bit (MIPS) and 64-bit (PC) little-
// endian ELF files are understood.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "elf_read.h"
#include "runner.h"

namespace runner
{
namespace
{

using elf_read::Elf;
using elf_read::IdentitySection;
using Bytes = std::vector<uint8_t>;

// Returns false so that a caller can store the reason and leave in one return statement.
bool refuse(std::string *why, const std::string &text)
{
    *why = text;
    return false;
}

// The fields come in the order of elf_read::kIdentity: header, id, then four texts. Their sizes
// must have been checked by read_section, because the comparison and the byte reads here test no
// length. *id is filled as the checks go on, so after a failure it may be partly set.
bool check_contents(const std::vector<Bytes> &fields, Identity *id, std::string *why)
{
    const Bytes &h = fields[0];
    if (std::memcmp(h.data(), elf_read::kHeaderStart, sizeof elf_read::kHeaderStart) != 0)
        return refuse(why, "the header is not \"TFAPMIPS\" and 0x10");
    for (size_t i = sizeof elf_read::kHeaderStart; i < h.size(); i++)
        if (h[i] != 0)
            return refuse(why, "the header's bytes 12 to 31 are not zero");
    const Bytes &u = fields[1];
    // Assembled from little-endian bytes: 01 02 00 80 gives 0x80000201. The top byte is cast
    // before the shift because it would otherwise be shifted as a signed int, into the sign bit.
    id->id = u[0] | u[1] << 8 | u[2] << 16 | static_cast<uint32_t>(u[3]) << 24;
    std::string *texts[4] = {&id->program, &id->author, &id->description, &id->build};
    for (int i = 0; i < 4; i++)
        if (!elf_read::field_text(fields[2 + i], texts[i]))
            return refuse(why, std::string(elf_read::kIdentity[2 + i].section) +
                                   " is not zero-filled text");
    if (!elf_read::build_time_text(id->build))
        return refuse(why, "the build text \"" + id->build + "\" is not a date and time");
    return true;
}

// True when the section holds one exported object and that is the wanted
// one, filling the section.
bool holds_only(const Elf &e, size_t index, const IdentitySection &want, uint64_t addr)
{
    int objects = 0;
    bool found = false;
    for (const elf_read::Symbol &y : e.dynsyms) {
        // Symbols of another type or in another section are not counted.
        if (y.shndx != index || y.type != STT_OBJECT)
            continue;
        objects++;
        // The object must start at the section's address and have the wanted size. A second object
        // in the section, even at the same address, raises the count to 2 and fails the test.
        found = found || (y.name == want.symbol && y.size == want.size && y.value == addr &&
                          y.bind == STB_GLOBAL && y.visibility == STV_DEFAULT);
    }
    return objects == 1 && found;
}

bool read_section(const Elf &e, const IdentitySection &want, Bytes *field, std::string *why)
{
    std::string name = want.section;
    const elf_read::Section *s = elf_read::find_name(e, name);
    if (!s)
        return refuse(why, "no section " + name);
    // Compared for equality, so a further flag, such as writable or executable, is refused too.
    if (s->flags != SHF_ALLOC || s->type != SHT_PROGBITS)
        return refuse(why, name + " is not allocated and read-only only");
    *field = elf_read::section_bytes(e, *s);
    // The bytes obtained are measured apart from the size the section header states, as
    // check_contents indexes into them.
    if (s->align != 4 || s->size != want.size || field->size() != want.size)
        return refuse(why, name + " is not " + std::to_string(want.size) + " bytes aligned to 4");
    // The pointer's distance from the first section is the section index that symbols refer to, so
    // s has to point into e.sections.
    if (!holds_only(e, size_t(s - &e.sections[0]), want, s->addr))
        return refuse(why, name + " does not hold exactly the exported object " + want.symbol);
    return true;
}

} // namespace

bool read_identity(const std::string &module_path, Identity *identity, std::string *why)
{
    std::ifstream in(module_path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf e;
    if (!elf_read::read_elf(file, e))
        return refuse(why, "not a little-endian ELF file");
    if (!elf_read::find_type(e, SHT_DYNSYM))
        return refuse(why, "no exported symbols");
    // One entry for each identity section. All are read and checked for form before check_contents
    // looks at what they say.
    std::vector<Bytes> fields(6);
    for (size_t i = 0; i < fields.size(); i++)
        if (!read_section(e, elf_read::kIdentity[i], &fields[i], why))
            return false;
    return check_contents(fields, identity, why);
}

} // namespace runner
