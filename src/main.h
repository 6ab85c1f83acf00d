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
// Undo: drops the top entry, moves the playback back to the place below it
// (whose fields stay exactly as saved) and takes the after-jump step. 1
// while the search goes on; 0 when it is over: the stack held one entry or
// none, the move was refused, or the after-jump step ended it.
int stack_undo();

// Key groups, in the order of their group settings in the settings table;
// GROUP_NONE for the window key and undo.
enum Group { GROUP_NONE = -1, GROUP_LR = 0, GROUP_UPDN = 1, GROUP_COLFN = 2 };

// The step after every operation that leaves a search running: keeps next
// within 1 to 59940, then shows (or refreshes) the window or ends the
// search with clear(). show: the window key, which shows it whatever the
// settings.
void after_jump(int group, bool show);
// Shows or refreshes the jump window of the top place and arms its
// time-out at the current tick plus the timeout setting.
void show_window();
// Ends the search: window, geometry and stack; safe at any time.
void clear();

extern "C" {
int TAP_Main(void);
// event: the event code in its low 16 bits; the upper bits are ignored.
uint32_t TAP_EventHandler(uint32_t event, uint32_t param1, uint32_t param2);
}

#endif
