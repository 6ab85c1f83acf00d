// The application shell: entry points, event dispatcher and place stack.
#ifndef KESMOR_MAIN_H
#define KESMOR_MAIN_H

#include <stdint.h>

// One entry of the place stack of a search; all fields signed seconds.
class PLACE
{
  public:
    int32_t next;   // size of the next binary-search jump
    int32_t last;   // the last jump made, as reached after clamping
    int32_t offset; // position relative to the search's base block
    PLACE *below;   // the next older entry, null at the bottom

    // Each returns 1 when done; 0 when the move was refused, after which
    // the whole search has been ended by clear() and this entry is gone.
    int set(int *correction);
    int move(int seconds);
    int setinc(int seconds);
    int jump(int direction);
};

extern PLACE *place;             // top of the stack; null while no search runs
extern int16_t is_up;            // 1 while the jump window is shown
extern uint32_t display_timeout; // tick after which the jump window closes

// Saves the current state before an operation (or starts a fresh search).
void stack_push();
// Ends the search: window, geometry and stack; safe at any time.
void clear();

extern "C" {
int TAP_Main(void);
// event: the event code in its low 16 bits; the upper bits are ignored.
uint32_t TAP_EventHandler(uint32_t event, uint32_t param1, uint32_t param2);
}

#endif
