// The module of the browser host: linked into the program itself, between
// the markers of module_begin.cpp and module_end.cpp. Its writable memory
// lies between them; the first open keeps a copy of it, every later open
// puts it back, so that a restart starts the module from the memory it had
// at load, as the receiver's loader does. Its identity is read from the
// identity objects it exports.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "main.h"
#include "module_link.h"

extern "C" {
extern volatile char kesmor_page_data_begin[4], kesmor_page_data_end[4];
extern volatile char kesmor_page_bss_begin[4], kesmor_page_bss_end[4];
extern const unsigned char __tap_Header__[32];
extern const uint32_t __tap_ud__;
extern const char __tap_program_name__[64], __tap_author_name__[64];
extern const char __tap_description__[128], __tap_etc_str__[64];
int __TAP_Init_(void (**table)(void));
int TAP_Main(void);
uint32_t TAP_EventHandler(uint32_t event, uint32_t param1, uint32_t param2);
}

namespace runner
{
namespace
{

struct Span {
    char *begin;
    size_t size;
    std::vector<char> kept;
};

Span span(volatile char *begin, volatile char *end)
{
    char *b = const_cast<char *>(begin);
    char *e = const_cast<char *>(end);
    return Span{b, e > b ? size_t(e - b) : 0, {}};
}

std::string text_of(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

int g_handle; // the module's one "handle"

struct Memory {
    bool kept = false;
    Span data, bss;
};

Memory &memory()
{
    static Memory m;
    return m;
}

} // namespace

bool link_identity(const std::string &, Identity *id, std::string *why)
{
    if (std::memcmp(__tap_Header__, "TFAPMIPS\x10", 9) != 0) {
        *why = "the header is not \"TFAPMIPS\" and 0x10";
        return false;
    }
    id->id = __tap_ud__;
    id->program = text_of(__tap_program_name__, sizeof __tap_program_name__);
    id->author = text_of(__tap_author_name__, sizeof __tap_author_name__);
    id->description = text_of(__tap_description__, sizeof __tap_description__);
    id->build = text_of(__tap_etc_str__, sizeof __tap_etc_str__);
    return true;
}

void *link_open(const std::string &, const std::string &, std::string *error)
{
    Memory &m = memory();
    if (!m.kept) {
        m.data = span(kesmor_page_data_begin, kesmor_page_data_end);
        m.bss = span(kesmor_page_bss_begin, kesmor_page_bss_end);
        if (!m.data.size || !m.bss.size) {
            *error = "the module's memory is not between its markers";
            return nullptr;
        }
        for (Span *s : {&m.data, &m.bss})
            s->kept.assign(s->begin, s->begin + s->size);
        m.kept = true;
    }
    for (Span *s : {&m.data, &m.bss})
        std::memcpy(s->begin, s->kept.data(), s->size);
    return &g_handle;
}

void *link_symbol(void *, const char *name)
{
    if (std::strcmp(name, "__TAP_Init_") == 0)
        return reinterpret_cast<void *>(__TAP_Init_);
    if (std::strcmp(name, "TAP_Main") == 0)
        return reinterpret_cast<void *>(TAP_Main);
    if (std::strcmp(name, "TAP_EventHandler") == 0)
        return reinterpret_cast<void *>(TAP_EventHandler);
    // The top of the running search's places, as the PC build exports it.
    if (std::strcmp(name, app::kPlacesSymbol) == 0)
        return reinterpret_cast<void *>(&place);
    return nullptr;
}

bool link_close(void *, const std::string &, std::string *)
{
    return true;
}

} // namespace runner
