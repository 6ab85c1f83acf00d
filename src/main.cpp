// The application shell: the place stack of a search with its jump rules,
// the start function and the event dispatcher.
//
// The place stack owns its entries (one host allocation each). Every PLACE
// operation either moves the playback and changes the top entry, or ends
// the whole search with clear() and returns 0; after a 0 no level touches
// an entry again, since clear() has freed them all.
#include "main.h"

#include "config.h"
#include "display.h"
#include "jump.h"
#include "tap.h"

PLACE *place;
int16_t is_up;
uint32_t display_timeout;

static int32_t magnitude(int32_t v)
{
    return v < 0 ? -v : v;
}

// Links a copy of the top directly below it, or makes the fresh entry of a
// new search on the empty stack. False when the host had no memory: then
// nothing has changed.
static bool push_state()
{
    PLACE *entry = static_cast<PLACE *>(TAP_MemAlloc(sizeof(PLACE)));
    if (!entry)
        return false;
    if (!place) {
        TAP_MemSet(entry, 0, sizeof(PLACE));
        place = entry;
        place->next = config[CFG_DEFAULT_JUMP].value;
        return true;
    }
    TAP_MemCpy(entry, place, sizeof(PLACE));
    place->below = entry;
    return true;
}

void stack_push()
{
    push_state();
}

void clear()
{
    is_up = 0;
    display_clear();
    jump_clear();
    PLACE *entry = place;
    place = nullptr;
    while (entry) {
        PLACE *below = entry->below;
        TAP_MemFree(entry);
        entry = below;
    }
}

int PLACE::set(int *correction)
{
    int asked = last > 0 ? offset + 1 : offset - 1;
    int wanted = asked;
    if (!jump_set(&wanted)) {
        clear(); // frees this entry too
        return 0;
    }
    if (correction)
        *correction = wanted - asked;
    return 1;
}

int PLACE::move(int seconds)
{
    last = seconds;
    offset += seconds;
    int correction = 0;
    if (!set(&correction))
        return 0;
    last += correction;
    offset += correction;
    return 1;
}

int PLACE::setinc(int seconds)
{
    // Without memory for the saved state the operation could not be undone:
    // the search ends instead, as after a refused move.
    if (!push_state()) {
        clear();
        return 0;
    }
    next = magnitude(seconds);
    return move(seconds);
}

int PLACE::jump(int direction)
{
    if (!push_state()) {
        clear();
        return 0;
    }
    int32_t size = next;
    if (last != 0 && next >= magnitude(last))
        size = next / 2;
    int32_t step = size * direction;
    next = magnitude(step) / 2;
    return move(step);
}
