// elfcheck: checks a built module file against what the receiver's loader
// needs. Reads little-endian ELF32 and ELF64, so the same program checks
// the receiver's module and the PC's.
//
//   elfcheck <module> [options]
//     --target=mips32|pc     class, byte order, machine; for mips32 also PIC,
//                            o32 and the MIPS32 instruction set
//     --needed=a,b,...       the needed libraries, exactly and in this order
//     --needed-first=a       the first needed library
//     --imports=<file>       allow-list of imports (one name a line, # notes)
//     --ops=<tap_ops.h>      the host operations, also allowed as imports
//     --unversioned          no import carries a symbol version
//     --no-startup           no start-up or finalisation code or tables
//     --exports=a,b,...      defined, exported functions
//     --exports-only         nothing else is exported: every defined dynamic
//                            symbol is one of --exports or an identity object
//     --bound-inside=a,b,... defined, exported functions of protected
//                            visibility: the module's own calls of them reach
//                            its definition, never another library's
//     --identity             the identity sections must be present (without
//                            it they are checked only when present)
//     --program-name=<text>  expected program name (with the identity)
//     --description=<text>   expected description (with the identity)
//
// Output: one line per failed check, "FAIL <check>: <detail>", and a last
// line with the verdict. Exit 0 when every check passes, 1 when one fails,
// 2 when the file cannot be read as ELF or the options are wrong.
#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elf_read.h"

namespace
{

constexpr uint32_t kMipsArch32 = 0x50000000u; // E_MIPS_ARCH_32
// check_target takes a zero ABI field as well as o32, so only another ABI value fails.
constexpr uint32_t kMipsAbiMask = 0x0000f000u;
constexpr uint32_t kMipsAbiO32 = 0x00001000u;

using elf_read::Elf;
using elf_read::find_name;
using elf_read::find_symbol;
using elf_read::find_type;
using elf_read::IdentitySection;
using elf_read::kIdentity;
using elf_read::read_elf;
using elf_read::Section;
using elf_read::Symbol;

// Counts the failed checks of the whole run; main turns it into the verdict and the exit status,
// so every failure has to go through fail.
int failures = 0;
std::vector<std::string> checks_run;

void ran(const char *check)
{
    checks_run.push_back(check);
}

// Does not stop the run: callers go on or return themselves, so one file can report several
// faults.
void fail(const std::string &check, const std::string &detail)
{
    std::printf("FAIL %s: %s\n", check.c_str(), detail.c_str());
    failures++;
}

// ---- checks -------------------------------------------------------------

std::vector<std::string> split(const std::string &list)
{
    // An empty list gives no items, and a trailing comma adds none, but "a,,b" gives three with an
    // empty one in the middle.
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(item);
    return out;
}

std::string join(const std::vector<std::string> &items)
{
    std::string s;
    for (const std::string &i : items)
        s += (s.empty() ? "" : ", ") + i;
    return "[" + s + "]";
}

void check_target(const Elf &e, const std::string &target)
{
    if (e.type != ET_DYN)
        fail("target", "not a shared object");
    if (target == "pc") {
        if (!e.is64 || e.machine != EM_X86_64)
            fail("target", "not an ELF64 x86-64 file");
        return;
    }
    // The e_flags tests below have meaning for MIPS only, so a wrong class or machine ends the
    // check here.
    if (e.is64 || e.machine != EM_MIPS) {
        fail("target", "not an ELF32 MIPS file");
        return;
    }
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08x", e.flags);
    // Both bits must be set, so the masked value is compared with the whole mask; a plain non-zero
    // test would pass a file that has just one of them.
    if ((e.flags & (EF_MIPS_PIC | EF_MIPS_CPIC)) != (EF_MIPS_PIC | EF_MIPS_CPIC))
        fail("target", std::string("not PIC with the PIC calling sequence, e_flags ") + flags);
    // EF_MIPS_ABI2 marks n32 and is a bit of its own outside the ABI field, so it is tested apart.
    if ((e.flags & EF_MIPS_ABI2) ||
        ((e.flags & kMipsAbiMask) != 0 && (e.flags & kMipsAbiMask) != kMipsAbiO32))
        fail("target", std::string("not the o32 ABI, e_flags ") + flags);
    if ((e.flags & EF_MIPS_ARCH) != kMipsArch32)
        fail("target", std::string("not the MIPS32 instruction set, e_flags ") + flags);
}

void check_needed(const Elf &e, const std::vector<std::string> &want, bool exact)
{
    // The exact form compares number, order and names. The other looks at the first entry only,
    // and tests both lists for emptiness before indexing them.
    bool ok =
        exact ? e.needed == want : !e.needed.empty() && !want.empty() && e.needed[0] == want[0];
    if (!ok)
        fail("needed", "needed libraries are " + join(e.needed) + ", wanted " +
                           (exact ? "" : "first ") + join(want));
}

// Reads either list format. A file that cannot be opened gives an empty set, which read_allowed
// turns into an error when the option was given.
std::set<std::string> read_names(const std::string &path, bool ops)
{
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (ops) { // TAP_OP(result, name, (parameters))
            // For "TAP_OP(int, open, (x))" comma is 10 and end is 16, so the name is cut out as "
            // open" and then loses its blank. A line where TAP_OP( does not start in the first
            // column, such as a #define of the macro, is skipped.
            size_t at = line.find("TAP_OP(");
            size_t comma = line.find(',', at);
            size_t end = line.find(',', comma + 1);
            if (at != 0 || comma == std::string::npos || end == std::string::npos)
                continue;
            std::string name = line.substr(comma + 1, end - comma - 1);
            name.erase(0, name.find_first_not_of(' '));
            names.insert(name.substr(0, name.find(' ')));
        } else if (!line.empty() && line[0] != '#') {
            // Cutting at the first blank, tab or carriage return drops notes after the name and
            // Windows line ends.
            names.insert(line.substr(0, line.find_first_of(" \t\r")));
        }
    }
    return names;
}

// Why a name is certainly wrong for the receiver, beyond not being listed.
std::string known_fault(const std::string &name)
{
    // The text only explains a name that check_imports has already refused, so a listed name that
    // ends in 64 still passes.
    if (name.size() > 6 && name.compare(name.size() - 4, 4, "_chk") == 0)
        return " (a fortified function)";
    if (name.compare(0, 8, "__isoc99") == 0 || name.compare(0, 8, "__isoc23") == 0)
        return " (a glibc-only alias)";
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "64") == 0)
        return " (a large-file function)";
    return "";
}

void check_imports(const Elf &e, const std::set<std::string> &allowed, bool have_list)
{
    for (const Symbol &s : e.dynsyms) {
        if (s.shndx != SHN_UNDEF)
            continue;
        if (have_list && !allowed.count(s.name))
            fail("imports", "'" + s.name + "' is not an allowed import" + known_fault(s.name));
    }
}

void check_unversioned(const Elf &e)
{
    // The mask takes off the hidden bit. What is left is 0 or 1 for an unversioned symbol and an
    // index from 2 up for a named version: 0x8002 gives 2 and fails.
    for (const Symbol &s : e.dynsyms)
        if (s.shndx == SHN_UNDEF && (s.version & 0x7fff) > 1)
            fail("unversioned", "import '" + s.name + "' carries a symbol version");
    if (find_type(e, SHT_GNU_verneed))
        fail("unversioned", "the file requires symbol versions of its libraries");
}

// Looks in two places, the dynamic entries the loader acts on and the sections by name, so one
// start-up table can be reported twice.
void check_no_startup(const Elf &e)
{
    // These entries hold a function address, so their presence alone fails.
    static const struct {
        int64_t tag;
        const char *what;
    } kCode[] = {{DT_INIT, "DT_INIT"}, {DT_FINI, "DT_FINI"}};
    // These hold a table's size in bytes, so an entry of 0 passes: an empty table runs nothing.
    static const struct {
        int64_t tag;
        const char *what;
    } kTables[] = {{DT_PREINIT_ARRAYSZ, "DT_PREINIT_ARRAY"},
                   {DT_INIT_ARRAYSZ, "DT_INIT_ARRAY"},
                   {DT_FINI_ARRAYSZ, "DT_FINI_ARRAY"}};
    for (const auto &d : e.dynamic) {
        for (const auto &c : kCode)
            if (d.first == c.tag)
                fail("no-startup", std::string("has a ") + c.what + " function");
        for (const auto &t : kTables)
            if (d.first == t.tag && d.second > 0)
                fail("no-startup", std::string(t.what) + " holds " + std::to_string(d.second) +
                                       " bytes of function addresses");
    }
    unsigned word = e.is64 ? 8 : 4;
    for (const char *name :
         {".preinit_array", ".init_array", ".fini_array", ".ctors", ".dtors", ".init", ".fini"}) {
        const Section *s = find_name(e, name);
        // .ctors and .dtors holding only their two end markers are empty.
        bool table = s && (s->name == ".ctors" || s->name == ".dtors");
        // The two markers are one address word each: 8 bytes in a 32-bit file, 16 in a 64-bit one.
        // Any other size above 0 fails.
        if (s && s->size > 0 && !(table && s->size == 2 * word))
            fail("no-startup",
                 std::string("section ") + name + " has " + std::to_string(s->size) + " bytes");
    }
}

void check_exports(const Elf &e, const std::vector<std::string> &names)
{
    for (const std::string &n : names) {
        // find_symbol skips undefined entries, so a module that merely imports the name does not
        // pass. A weak function fails the binding test below.
        const Symbol *s = find_symbol(e, n);
        if (!s)
            fail("exports", "'" + n + "' is not exported");
        else if (s->type != STT_FUNC || s->bind != STB_GLOBAL)
            fail("exports", "'" + n + "' is not a global function");
    }
}

// An exported function that the loader may not bind elsewhere for the
// module's own calls: a library loaded first that defines the same name (the
// C library's abort) is not taken for it.
void check_bound_inside(const Elf &e, const std::vector<std::string> &names)
{
    for (const std::string &n : names) {
        const Symbol *s = find_symbol(e, n);
        if (!s || s->type != STT_FUNC || s->bind != STB_GLOBAL)
            fail("bound-inside", "'" + n + "' is not an exported function of the module");
        else if (s->visibility != STV_PROTECTED)
            fail("bound-inside", "'" + n +
                                     "' is not protected: a call of it from the module "
                                     "may reach another library's");
    }
}

// Every symbol the file defines for others is a required export or an
// identity object: what the host does not look up stays inside the module.
void check_exports_only(const Elf &e, const std::vector<std::string> &names)
{
    std::set<std::string> wanted(names.begin(), names.end());
    for (const IdentitySection &id : kIdentity)
        wanted.insert(id.symbol);
    // Weak definitions count as exports here; imports and local symbols do not. With no --exports
    // given, only the identity objects are accepted.
    for (const Symbol &s : e.dynsyms)
        if (s.shndx != SHN_UNDEF && s.bind != STB_LOCAL && !wanted.count(s.name))
            fail("exports-only", "'" + s.name + "' is exported but not required");
}

// ---- identity sections --------------------------------------------------

void check_identity_contents(const IdentitySection &id, const std::vector<uint8_t> &field,
                             const std::string &expected)
{
    std::string where = id.section;
    std::string text;
    switch (id.kind) {
    case IdentitySection::Header: {
        const uint8_t *start = elf_read::kHeaderStart;
        // The 12 bytes compared are there, since check_identity_section has made sure that the
        // field has the header's full 32.
        bool ok = std::memcmp(field.data(), start, sizeof elf_read::kHeaderStart) == 0;
        for (size_t i = sizeof elf_read::kHeaderStart; i < field.size(); i++)
            ok = ok && field[i] == 0;
        if (!ok)
            fail("identity", where + " is not \"TFAPMIPS\", 0x10 and zero bytes");
        break;
    }
    // Any four-byte value passes; the number itself is not judged.
    case IdentitySection::Number:
        break;
    case IdentitySection::Text:
    case IdentitySection::BuildTime:
        // The three tests are a chain: text is filled only when field_text succeeds, and one field
        // reports one failure at most. An empty expected value means that any text will do.
        if (!elf_read::field_text(field, &text))
            fail("identity", where + " is not ASCII text filled up with zero bytes");
        else if (id.kind == IdentitySection::BuildTime && !elf_read::build_time_text(text))
            fail("identity", where + " holds \"" + text + "\", not a build date and time");
        else if (!expected.empty() && text != expected)
            fail("identity", where + " holds \"" + text + "\", wanted \"" + expected + "\"");
        break;
    }
}

void check_identity_section(const Elf &e, const IdentitySection &id, const std::string &expected)
{
    std::string where = id.section;
    const Section *s = find_name(e, id.section);
    if (!s) {
        fail("identity", "no section " + where);
        return;
    }
    // The flags are compared as a whole, so a writable, executable or mergeable section fails
    // along with an unallocated one.
    if (s->type != SHT_PROGBITS || s->flags != SHF_ALLOC)
        fail("identity", where + " is not a read-only allocated section with data");
    if (s->align != 4)
        fail("identity", where + " is aligned to " + std::to_string(s->align) + ", not 4");
    // s points into e.sections, so the difference is its section number, the value that a symbol's
    // shndx carries. Only more than one object fails here; a missing one is reported by the
    // find_symbol test below.
    size_t index = size_t(s - &e.sections[0]), objects = 0;
    for (const Symbol &other : e.dynsyms)
        objects += other.shndx == index ? 1 : 0;
    if (objects > 1)
        fail("identity",
             where + " holds " + std::to_string(objects) + " exported objects, not one");
    if (s->size != id.size) {
        fail("identity",
             where + " has " + std::to_string(s->size) + " bytes, not " + std::to_string(id.size));
        return;
    }
    // The object must start where the section starts and have its size, so that the symbol and the
    // section name the same bytes.
    const Symbol *sym = find_symbol(e, id.symbol);
    if (!sym || sym->type != STT_OBJECT || sym->bind != STB_GLOBAL)
        fail("identity", std::string(id.symbol) + " is not an exported object");
    else if (sym->value != s->addr || sym->size != id.size)
        fail("identity", std::string(id.symbol) + " does not fill " + where);
    std::vector<uint8_t> field = elf_read::section_bytes(e, *s);
    if (field.empty()) { // the size is the field's, never 0
        fail("identity", where + " lies outside the file");
        return;
    }
    check_identity_contents(id, field, expected);
}

// ---- options ------------------------------------------------------------

struct Options {
    std::string file, target, needed, needed_first, imports, ops, exports, bound_inside;
    std::string program_name, description;
    bool unversioned = false, no_startup = false, identity = false, exports_only = false;
};

bool take(const std::string &arg, const char *name, std::string *value)
{
    // The "=" is part of the prefix, which keeps --needed from taking --needed-first=a.
    std::string prefix = std::string(name) + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0)
        return false;
    *value = arg.substr(prefix.size());
    return true;
}

bool parse(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool known = take(a, "--target", &o->target) || take(a, "--needed", &o->needed) ||
                     take(a, "--needed-first", &o->needed_first) ||
                     take(a, "--imports", &o->imports) || take(a, "--ops", &o->ops) ||
                     take(a, "--exports", &o->exports) ||
                     take(a, "--bound-inside", &o->bound_inside) ||
                     take(a, "--program-name", &o->program_name) ||
                     take(a, "--description", &o->description);
        if (a == "--unversioned" || a == "--no-startup" || a == "--identity" ||
            a == "--exports-only") {
            o->unversioned |= a == "--unversioned";
            o->no_startup |= a == "--no-startup";
            o->identity |= a == "--identity";
            o->exports_only |= a == "--exports-only";
            known = true;
        }
        if (!known && a.compare(0, 2, "--") != 0 && o->file.empty()) {
            o->file = a;
            known = true;
        }
        if (!known) {
            std::fprintf(stderr, "elfcheck: unknown argument '%s'\n", a.c_str());
            return false;
        }
    }
    if (!o->target.empty() && o->target != "mips32" && o->target != "pc") {
        std::fprintf(stderr, "elfcheck: --target is mips32 or pc\n");
        return false;
    }
    return !o->file.empty();
}

// One section with this prefix is enough to have all six identity sections checked, so a module
// with only some of them fails.
bool has_identity(const Elf &e)
{
    for (const Section &s : e.sections)
        if (s.name.compare(0, 6, "._tap_") == 0)
            return true;
    return false;
}

// The allowed imports: the allow-list and the host operations, each read
// once. False when a list that was given is empty or unreadable.
bool read_allowed(const Options &o, std::set<std::string> *allowed)
{
    std::set<std::string> imports = read_names(o.imports, false);
    std::set<std::string> ops = read_names(o.ops, true);
    // read_names reports no error itself, so an empty set is the only sign of a bad path; without
    // this test the imports would be reported as faults instead.
    if ((!o.imports.empty() && imports.empty()) || (!o.ops.empty() && ops.empty()))
        return false;
    allowed->swap(imports);
    allowed->insert(ops.begin(), ops.end());
    return true;
}

void run_checks(const Elf &e, const Options &o, const std::set<std::string> &allowed)
{
    if (!o.target.empty()) {
        ran("target");
        check_target(e, o.target);
    }
    if (!o.needed.empty() || !o.needed_first.empty())
        ran("needed");
    if (!o.needed.empty())
        check_needed(e, split(o.needed), true);
    if (!o.needed_first.empty())
        check_needed(e, {o.needed_first}, false);
    if (!o.imports.empty() || !o.ops.empty()) {
        ran("imports");
        check_imports(e, allowed, true);
    }
    if (o.unversioned) {
        ran("unversioned");
        check_unversioned(e);
    }
    if (o.no_startup) {
        ran("no-startup");
        check_no_startup(e);
    }
    if (!o.exports.empty()) {
        ran("exports");
        check_exports(e, split(o.exports));
    }
    if (!o.bound_inside.empty()) {
        ran("bound-inside");
        check_bound_inside(e, split(o.bound_inside));
    }
    if (o.exports_only) {
        ran("exports-only");
        check_exports_only(e, split(o.exports));
    }
    if (o.identity || has_identity(e)) {
        ran("identity");
        for (const IdentitySection &id : kIdentity) {
            std::string expected;
            if (std::string(id.section) == "._tap_program_name")
                expected = o.program_name;
            if (std::string(id.section) == "._tap_description")
                expected = o.description;
            check_identity_section(e, id, expected);
        }
    } else {
        std::printf("identity sections: none present, not checked\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: elfcheck <module> [--target=mips32|pc] [--needed=a,b] "
                             "[--needed-first=a] [--imports=file] [--ops=tap_ops.h] "
                             "[--unversioned] [--no-startup] [--exports=a,b] [--exports-only] "
                             "[--bound-inside=a,b] [--identity] "
                             "[--program-name=text] [--description=text]\n");
        return 2;
    }
    std::ifstream in(o.file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    Elf e;
    if (!in.good() && bytes.empty()) {
        std::fprintf(stderr, "elfcheck: cannot read %s\n", o.file.c_str());
        return 2;
    }
    if (!read_elf(bytes, e)) {
        std::fprintf(stderr, "elfcheck: %s is not a readable little-endian ELF file\n",
                     o.file.c_str());
        return 2;
    }
    std::set<std::string> allowed;
    if (!read_allowed(o, &allowed)) {
        std::fprintf(stderr, "elfcheck: an allow-list is empty or unreadable\n");
        return 2;
    }
    run_checks(e, o, allowed);
    std::printf("%s: %s (checked: %s)\n", o.file.c_str(), failures ? "FAILED" : "OK",
                join(checks_run).c_str());
    return failures ? 1 : 0;
}
