// Reading of little-endian ELF32 and ELF64 files: the header, the section
// table, the dynamic symbols and the dynamic section, and the module's
// identity sections as the receiver's loader reads them. Every read is
// bounds-checked; a file that does not fit its own tables is not read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace elf_read
{

struct Section {
    std::string name;
    uint32_t type = 0;
    uint64_t flags = 0, addr = 0, offset = 0, size = 0, align = 0, entsize = 0;
    uint32_t link = 0;
};

struct Symbol {
    std::string name;
    uint64_t value = 0, size = 0;
    unsigned bind = 0, type = 0;
    unsigned visibility = 0; // st_other & 3
    uint16_t shndx = 0;
    uint16_t version = 0; // .gnu.version entry, 0 without one
};

struct Elf {
    bool is64 = false;
    uint16_t type = 0, machine = 0;
    uint32_t flags = 0;
    std::vector<Section> sections;
    std::vector<Symbol> dynsyms;                       // index 0 (the null symbol) left out
    std::vector<std::pair<int64_t, uint64_t>> dynamic; // tag, value
    std::vector<std::string> needed;
    const std::vector<uint8_t> *bytes = nullptr;
};

// Little-endian values and zero-terminated strings of a byte buffer. A read
// outside the buffer gives 0 (or the string up to the end) and clears ok().
class Reader
{
  public:
    explicit Reader(const std::vector<uint8_t> &b) : bytes_(b) {}
    bool ok() const
    {
        return ok_;
    }
    uint64_t u(uint64_t off, unsigned width);
    std::string str(uint64_t off);

  private:
    const std::vector<uint8_t> &bytes_;
    bool ok_ = true;
};

// Reads the file's header, sections, dynamic symbols and dynamic entries.
// False when it is not a little-endian ELF32/ELF64 file or a table lies
// outside it. e keeps a pointer to b.
bool read_elf(const std::vector<uint8_t> &b, Elf &e);

const Section *find_type(const Elf &e, uint32_t type);
const Section *find_name(const Elf &e, const std::string &name);
// A defined dynamic symbol of that name.
const Symbol *find_symbol(const Elf &e, const std::string &name);

// The identity sections, in file order of the receiver's header, each
// holding one exported object of the section's size.
struct IdentitySection {
    const char *section;
    const char *symbol;
    uint64_t size;
    enum Kind { Header, Number, Text, BuildTime } kind;
};
extern const IdentitySection kIdentity[6];

// The first 12 bytes of ._tap_header; the remaining 20 are zero.
extern const uint8_t kHeaderStart[12];

// The bytes of a section; empty when it lies outside the file.
std::vector<uint8_t> section_bytes(const Elf &e, const Section &s);

// The text of a field: printable ASCII, a zero byte, then only zero bytes.
bool field_text(const std::vector<uint8_t> &field, std::string *text);

// "Mmm dd yyyyhh:mm:ss": the compiler's date text directly followed by
// its time text.
bool build_time_text(const std::string &t);

} // namespace elf_read
