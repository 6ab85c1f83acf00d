// The module's registration with the host, and its own abort().
#include "main.h"
#include "tap.h"

// One slot of the host's entry table; the host calls each slot with the
// entry's real signature.
typedef void (*TapEntry)(void);

// Fills the host's two-slot entry table: the start function, then the
// event callback. Nothing else runs here.
extern "C" __attribute__((visibility("default"))) int __TAP_Init_(TapEntry *table)
{
    table[0] = reinterpret_cast<TapEntry>(TAP_Main);
    table[1] = reinterpret_cast<TapEntry>(TAP_EventHandler);
    return 0;
}

// The module runs inside the host's process, which must never end because
// of the module: abort() parks the application thread for good instead. It
// is one of the module's four operations, exported for a loader that looks
// it up, and protected: a call of abort from the module's own code (the
// compiler's and the C++ library's included) reaches this one, never the C
// library's. (The compiler's own declaration of abort takes no visibility
// attribute, so the assembler is told; a target without ELF's visibility,
// the owner's page's WebAssembly, has no such directive.)
#ifdef __ELF__
__asm__(".protected abort");
#endif
extern "C" __attribute__((visibility("default"), noreturn)) void abort(void)
{
    for (;;)
        TAP_Sleep(1000);
}
