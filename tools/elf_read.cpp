/*
 * Turns the raw bytes of an ELF file into an Elf value and offers lookups and format checks on it.
 * read_elf takes the byte offsets from the file's class, reads the section headers, then their
 * names, and only then the dynamic symbols and entries, which are found through those sections.
 * One Reader serves the whole pass, so a single read outside the buffer makes read_elf return
 * false at the end. The Elf keeps a pointer to the caller's byte vector, which must outlive it and
 * stay unchanged for section_bytes to work.
 */
#include "elf_read.h"

#include <elf.h>

#include <cstring>

namespace elf_read
{

uint64_t Reader::u(uint64_t off, unsigned width)
{
    // The second test catches a sum that wrapped past 64 bits. Once cleared, ok_ is not set again,
    // so callers may read on and ask ok() once.
    if (off + width > bytes_.size() || off + width < off) {
        ok_ = false;
        return 0;
    }
    // The lowest byte comes first: 0x34 0x12 gives 0x1234. A width above 8 would shift past the 64
    // bits of v.
    uint64_t v = 0;
    for (unsigned i = 0; i < width; i++)
        v |= uint64_t(bytes_[off + i]) << (8 * i);
    return v;
}

std::string Reader::str(uint64_t off)
{
    std::string s;
    while (off < bytes_.size() && bytes_[off])
        s += char(bytes_[off++]);
    if (off >= bytes_.size())
        ok_ = false;
    return s;
}

namespace
{

// Field widths of the two classes: 32-bit or 64-bit addresses and sizes.
struct Layout {
    unsigned word;
    uint64_t phoff, shoff, shentsize, shnum, shstrndx;
};

// Offsets grow with the word size w: the link field is at 8 + 4 * w, so 24 in a 32-bit header and
// 40 in a 64-bit one. The name is left to read_elf.
Section read_section(Reader &r, const Layout &l, uint64_t at)
{
    Section s;
    unsigned w = l.word;
    s.type = uint32_t(r.u(at + 4, 4));
    s.flags = r.u(at + 8, w);
    s.addr = r.u(at + 8 + w, w);
    s.offset = r.u(at + 8 + 2 * w, w);
    s.size = r.u(at + 8 + 3 * w, w);
    s.link = uint32_t(r.u(at + 8 + 4 * w, 4));
    s.align = r.u(at + 16 + 4 * w, w);
    s.entsize = r.u(at + 16 + 5 * w, w);
    return s;
}

void read_dynsyms(Reader &r, Elf &e)
{
    const Section *dynsym = find_type(e, SHT_DYNSYM);
    if (!dynsym || dynsym->link >= e.sections.size())
        return;
    const Section &strtab = e.sections[dynsym->link];
    const Section *versym = find_type(e, SHT_GNU_versym);
    uint64_t entsize = e.is64 ? 24 : 16;
    uint64_t count = dynsym->size / entsize;
    for (uint64_t i = 1; i < count; i++) {
        uint64_t at = dynsym->offset + i * entsize;
        Symbol s;
        s.name = r.str(strtab.offset + r.u(at, 4));
        // The two classes order the fields differently. One byte holds both binding and type: 0x12
        // gives bind 1 and type 2, a global function.
        unsigned info = unsigned(r.u(at + (e.is64 ? 4 : 12), 1));
        s.bind = info >> 4;
        s.type = info & 0xf;
        s.visibility = unsigned(r.u(at + (e.is64 ? 5 : 13), 1)) & 3;
        s.shndx = uint16_t(r.u(at + (e.is64 ? 6 : 14), 2));
        s.value = e.is64 ? r.u(at + 8, 8) : r.u(at + 4, 4);
        s.size = e.is64 ? r.u(at + 16, 8) : r.u(at + 8, 4);
        if (versym)
            s.version = uint16_t(r.u(versym->offset + 2 * i, 2));
        e.dynsyms.push_back(s);
    }
}

void read_dynamic(Reader &r, Elf &e)
{
    const Section *dyn = find_type(e, SHT_DYNAMIC);
    if (!dyn || dyn->link >= e.sections.size())
        return;
    const Section &strtab = e.sections[dyn->link];
    unsigned w = e.is64 ? 8 : 4;
    for (uint64_t at = dyn->offset; at + 2 * w <= dyn->offset + dyn->size; at += 2 * w) {
        // A 32-bit tag passes through int32_t so that its sign survives the widening to 64 bits.
        int64_t tag = e.is64 ? int64_t(r.u(at, 8)) : int32_t(r.u(at, 4));
        uint64_t val = r.u(at + w, w);
        if (tag == DT_NULL)
            break;
        e.dynamic.emplace_back(tag, val);
        if (tag == DT_NEEDED)
            e.needed.push_back(r.str(strtab.offset + val));
    }
}

} // namespace

bool read_elf(const std::vector<uint8_t> &b, Elf &e)
{
    Reader r(b);
    // 52 bytes is the 32-bit header, enough for the direct indexing of b below; a 64-bit file cut
    // short within its header is caught by r.
    if (b.size() < 52 || std::memcmp(b.data(), ELFMAG, SELFMAG) != 0)
        return false;
    e.bytes = &b;
    e.is64 = b[EI_CLASS] == ELFCLASS64;
    if ((b[EI_CLASS] != ELFCLASS32 && !e.is64) || b[EI_DATA] != ELFDATA2LSB)
        return false; // only little-endian files are read
    e.type = uint16_t(r.u(16, 2));
    e.machine = uint16_t(r.u(18, 2));
    Layout l = e.is64 ? Layout{8, 32, 40, 58, 60, 62} : Layout{4, 28, 32, 46, 48, 50};
    uint64_t shoff = r.u(l.shoff, l.word);
    e.flags = uint32_t(r.u(e.is64 ? 48 : 36, 4));
    uint64_t shentsize = r.u(l.shentsize, 2), shnum = r.u(l.shnum, 2);
    uint64_t shstrndx = r.u(l.shstrndx, 2);
    for (uint64_t i = 0; i < shnum; i++)
        e.sections.push_back(read_section(r, l, shoff + i * shentsize));
    if (shstrndx >= e.sections.size())
        return false;
    // Names need a second pass because the section that holds them can come anywhere in the table;
    // the pointer difference gives back each header's index.
    for (Section &s : e.sections)
        s.name =
            r.str(e.sections[shstrndx].offset + r.u(shoff + (&s - &e.sections[0]) * shentsize, 4));
    read_dynsyms(r, e);
    read_dynamic(r, e);
    return r.ok();
}

const Section *find_type(const Elf &e, uint32_t type)
{
    for (const Section &s : e.sections)
        if (s.type == type)
            return &s;
    return nullptr;
}

const Section *find_name(const Elf &e, const std::string &name)
{
    for (const Section &s : e.sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

const Symbol *find_symbol(const Elf &e, const std::string &name)
{
    for (const Symbol &s : e.dynsyms)
        if (s.name == name && s.shndx != SHN_UNDEF)
            return &s;
    return nullptr;
}

const IdentitySection kIdentity[6] = {
    {"._tap_header", "__tap_Header__", 32, IdentitySection::Header},
    {"._tap_id", "__tap_ud__", 4, IdentitySection::Number},
    {"._tap_program_name", "__tap_program_name__", 64, IdentitySection::Text},
    {"._tap_author_name", "__tap_author_name__", 64, IdentitySection::Text},
    {"._tap_description", "__tap_description__", 128, IdentitySection::Text},
    {"._tap_etcinfo", "__tap_etc_str__", 64, IdentitySection::BuildTime},
};

const uint8_t kHeaderStart[12] = {'T', 'F', 'A', 'P', 'M', 'I', 'P', 'S', 0x10, 0, 0, 0};

std::vector<uint8_t> section_bytes(const Elf &e, const Section &s)
{
    const std::vector<uint8_t> &b = *e.bytes;
    // Subtracting after the first test avoids the overflow that offset + size could have. A
    // section of size 0 gives an empty result too.
    if (s.offset > b.size() || s.size > b.size() - s.offset)
        return {};
    return std::vector<uint8_t>(b.begin() + long(s.offset), b.begin() + long(s.offset + s.size));
}

// text is written only on success; a field of zero bytes alone gives an empty text and true.
bool field_text(const std::vector<uint8_t> &field, std::string *text)
{
    size_t n = 0;
    while (n < field.size() && field[n] >= 0x20 && field[n] < 0x7f)
        n++;
    if (n == field.size())
        return false; // no terminating zero
    for (size_t i = n; i < field.size(); i++)
        if (field[i] != 0)
            return false;
    text->assign(field.begin(), field.begin() + long(n));
    return true;
}

bool build_time_text(const std::string &t)
{
    static const char *const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (t.size() != 19 || t[3] != ' ' || t[6] != ' ' || t[13] != ':' || t[16] != ':')
        return false;
    bool month = false;
    // Each month is three letters of kMonths: m = 2 compares with the letters from offset 6,
    // "Mar".
    for (int m = 0; m < 12; m++)
        month = month || t.compare(0, 3, kMonths + 3 * m, 3) == 0;
    bool day = (t[4] == ' ' || (t[4] >= '1' && t[4] <= '3')) && t[5] >= '0' && t[5] <= '9';
    for (int i : {7, 8, 9, 10, 11, 12, 14, 15, 17, 18})
        if (t[size_t(i)] < '0' || t[size_t(i)] > '9')
            return false;
    return month && day;
}

} // namespace elf_read
