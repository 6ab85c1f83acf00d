// The remote-control key codes as the receiver sends them, written down
// here apart from the module's own list so that the tests check that list
// rather than repeat it.
#ifndef KESMOR_TESTS_REMOTE_KEYS_H
#define KESMOR_TESTS_REMOTE_KEYS_H

#include <cstdint>

namespace rc
{

constexpr uint32_t UNDO = 0x1000b; // the three undo keys
constexpr uint32_t UNDO_2 = 0x1000d;
constexpr uint32_t UNDO_3 = 0x10016;
constexpr uint32_t LEFT = 0x1000f;
constexpr uint32_t STOP = 0x10010;
constexpr uint32_t UP = 0x10012;
constexpr uint32_t RIGHT = 0x10015;
constexpr uint32_t CLOSE = 0x10017;
constexpr uint32_t SETTINGS = 0x1001c;
constexpr uint32_t DOWN = 0x1001d;
constexpr uint32_t WINDOW = 0x1001e;
constexpr uint32_t HANDOVER = 0x10038; // the two hand-over keys
constexpr uint32_t HANDOVER_2 = 0x1003a;

// Red/F1, Green/F2, Yellow/F3, Blue/F4 of each remote-control model.
constexpr uint32_t COLOURS_71XX[4] = {0x10047, 0x10048, 0x10049, 0x1004a};
constexpr uint32_t COLOURS_24XX[4] = {0x1003f, 0x10024, 0x10025, 0x10026};
constexpr uint32_t RED_71XX = COLOURS_71XX[0];
constexpr uint32_t RED_24XX = COLOURS_24XX[0];
constexpr uint32_t GREEN_24XX = COLOURS_24XX[1];

// Every code the module acts on in some state, in the order of their
// codes; all others go to the host.
constexpr uint32_t ALL[] = {
    UNDO,
    UNDO_2,
    LEFT,
    STOP,
    UP,
    RIGHT,
    UNDO_3,
    CLOSE,
    SETTINGS,
    DOWN,
    WINDOW,
    GREEN_24XX,
    COLOURS_24XX[2],
    COLOURS_24XX[3],
    HANDOVER,
    HANDOVER_2,
    RED_24XX,
    COLOURS_71XX[0],
    COLOURS_71XX[1],
    COLOURS_71XX[2],
    COLOURS_71XX[3],
};

} // namespace rc

#endif
