// The remote-control key codes the module acts on, shared by the dispatcher
// and the settings menu. Every other code goes back to the host.
#ifndef KESMOR_KEYS_H
#define KESMOR_KEYS_H

#include <stdint.h>

enum : uint32_t {
    KEY_UNDO_A = 0x1000b,
    KEY_UNDO_B = 0x1000d,
    KEY_LEFT = 0x1000f,
    KEY_STOP = 0x10010,
    KEY_UP = 0x10012,
    KEY_RIGHT = 0x10015,
    KEY_UNDO_C = 0x10016,
    KEY_CLOSE = 0x10017,
    KEY_SETTINGS = 0x1001c,
    KEY_DOWN = 0x1001d,
    KEY_WINDOW = 0x1001e,
    KEY_HANDOVER_A = 0x10038,
    KEY_HANDOVER_B = 0x1003a,
};

// Red/F1, Green/F2, Yellow/F3 and Blue/F4 of each remote-control model, as
// initialisers of a uint32_t[4]: for the dispatcher and for the tools that
// press these keys.
#define KESMOR_COLOUR_KEYS_71XX                                                                    \
    {                                                                                              \
        0x10047, 0x10048, 0x10049, 0x1004a                                                         \
    }
#define KESMOR_COLOUR_KEYS_24XX                                                                    \
    {                                                                                              \
        0x1003f, 0x10024, 0x10025, 0x10026                                                         \
    }

#endif
