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
#include "kesmor_version.h"
#include "keys.h"
#include "tap.h"
#include "tapini.h"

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

int stack_undo()
{
    if (place) {
        PLACE *below = place->below;
        TAP_MemFree(place);
        place = below;
    }
    if (!place) {
        clear();
        return 0;
    }
    if (!place->set(nullptr))
        return 0;
    after_jump(GROUP_NONE, false);
    return place ? 1 : 0;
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

// Saves the state below the top entry (top), then moves by seconds with next_after as
// the next step. Without memory for the saved state the operation could
// not be undone: the search ends instead, as after a refused move.
static int saved_move(PLACE *top, int32_t seconds, int32_t next_after)
{
    if (!push_state()) {
        clear();
        return 0;
    }
    top->next = next_after;
    return top->move(seconds);
}

int PLACE::setinc(int seconds)
{
    return saved_move(this, seconds, magnitude(seconds));
}

int PLACE::jump(int direction)
{
    int32_t size = next;
    if (last != 0 && next >= magnitude(last))
        size = next / 2;
    int32_t step = size * direction;
    return saved_move(this, step, magnitude(step) / 2);
}

// ---- start function and event dispatcher ---------------------------------

static const char kStartText[] = KESMOR_PROGRAM_NAME " starting ..";
static const char kStopText[] = KESMOR_PROGRAM_NAME " stopping ..";

// Hundredths of a second since power-on below which the start message is
// left out (the receiver is still booting and shows its own screens).
static const uint32_t kQuietUptime = 6000;

// The largest step the window can show: 999 minutes.
static const int32_t kMaxNext = 59940;

// The rectangle of plane 0 in which another display means the key is not
// for the application.
static const uint32_t kOtherX = 0, kOtherY = 80, kOtherW = 360, kOtherH = 300;

// The jump keys of each remote-control model, by remote_type: Left, Right,
// Up and Down, then Red/F1 to Blue/F4. A colour key of the other model is
// no jump key: it goes to the host.
static const uint32_t kJumpKeys[2][2][4] = {
    {{KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}, KESMOR_COLOUR_KEYS_71XX},
    {{KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}, KESMOR_COLOUR_KEYS_24XX}};

// Values of a group setting.
enum { GROUP_IGNORE = 0, GROUP_ON_WINDOW = 1, GROUP_ON_ALWAYS = 2, GROUP_FIXED = 3 };

// A jump key: its group and the amount handed to the place operation
// (a direction for Left/Right, signed seconds for the fixed jumps).
struct JumpKey {
    int group;
    int32_t amount;
};

// Left and Right move by a direction; every other jump key by its setting
// (key_up, key_down and key_f1 to key_f4 stand in the order of the keys).
static_assert(CFG_KEY_DOWN == CFG_KEY_UP + 1 && CFG_KEY_F1 == CFG_KEY_UP + 2 &&
                  CFG_KEY_F4 == CFG_KEY_UP + 5,
              "the jump keys' settings stand in the order of the keys");
static bool find_jump_key(uint32_t key, JumpKey *jump)
{
    const uint32_t(*keys)[4] = kJumpKeys[config[CFG_REMOTE_TYPE].value != 0];
    for (int i = 0; i < 8; i++) {
        if (key != keys[i / 4][i % 4])
            continue;
        jump->group = i < 2 ? GROUP_LR : i < 4 ? GROUP_UPDN : GROUP_COLFN;
        jump->amount = i < 2 ? 2 * i - 1 : config[CFG_KEY_UP + i - 2].value;
        return true;
    }
    return false;
}

static int32_t group_setting(int group)
{
    return config[CFG_INITLR + group].value;
}

// The jump of the key on the top place; 0 when the move was refused (the
// search is then over and place is null).
static int operate(const JumpKey &jump)
{
    if (jump.group == GROUP_LR)
        return place->jump(jump.amount);
    return place->setinc(jump.amount);
}

// Ends the search after a key that used it up.
static uint32_t end_search()
{
    clear();
    return 0;
}

void show_window()
{
    is_up = 1;
    display_set(place->next, place->last, place->offset);
    display_timeout = TAP_GetTick() + 100u * static_cast<uint32_t>(config[CFG_TIMEOUT].value);
}

void after_jump(int group, bool show)
{
    if (place->next < 1)
        place->next = 1;
    else if (place->next > kMaxNext)
        place->next = kMaxNext;
    if (show)
        return show_window();
    if (config[CFG_SKIPMODE].value != 0)
        return clear();
    int32_t closetime = config[CFG_CLOSETIME].value;
    if (closetime > 0 && magnitude(place->last) <= closetime)
        return clear();
    if (is_up)
        return show_window();
    if (group != GROUP_NONE && group != GROUP_LR && group_setting(group) == GROUP_FIXED)
        return clear();
    show_window();
}

// A jump key, or the window key (jump null), while the window is hidden.
static uint32_t new_search(uint32_t key, const JumpKey *jump)
{
    if (jump && (group_setting(jump->group) < GROUP_ON_ALWAYS || jump->amount == 0))
        return key;
    if (!jump_base())
        return key;
    stack_push();
    // Without memory for the search's first entry the key is used up and
    // nothing happens, as when a move is refused; clear() also forgets the
    // geometry that jump_base() has just captured.
    if (!place)
        return end_search();
    if (jump && !operate(*jump))
        return 0;
    after_jump(jump ? jump->group : GROUP_NONE, jump == nullptr);
    return 0;
}

// A jump key while the window is shown: works on the running search.
static uint32_t running_search(uint32_t key, const JumpKey &jump)
{
    if (group_setting(jump.group) == GROUP_IGNORE || jump.amount == 0)
        return key;
    if (operate(jump))
        after_jump(jump.group, false);
    return 0;
}

// The keys of the shown window that are no jump keys; 1 when key was one
// of them, with *result the key to hand back.
static bool window_key(uint32_t key, uint32_t *result)
{
    *result = 0;
    switch (key) {
    case KEY_UNDO_A:
    case KEY_UNDO_B:
    case KEY_UNDO_C:
        stack_undo();
        return true;
    case KEY_HANDOVER_A:
    case KEY_HANDOVER_B:
        *result = key;
        break;
    case KEY_CLOSE:
    case KEY_WINDOW:
    case KEY_SETTINGS:
    case KEY_STOP:
        break;
    default:
        return false;
    }
    // Each of the others ends the search first.
    clear();
    if (key == KEY_SETTINGS) {
        // The menu hands back the window key when it closes, which then
        // opens the window again on a new search.
        config_set(KEY_WINDOW);
    } else if (key == KEY_STOP) {
        display_msg(kStopText, 2);
        TAP_Exit();
    }
    return true;
}

// A key that the menu left, by whether the window is shown: the window's
// own keys first, then the window key and the jump keys.
static uint32_t window_event(uint32_t key)
{
    uint32_t result;
    if (is_up && window_key(key, &result))
        return result;
    JumpKey jump;
    const JumpKey *found = nullptr;
    if (is_up || key != KEY_WINDOW) {
        if (!find_jump_key(key, &jump))
            return key;
        if (is_up)
            return running_search(key, jump);
        found = &jump;
    }
    return new_search(key, found);
}

static uint32_t key_event(uint32_t key)
{
    uint32_t state = ~0u, sub_state = ~0u;
    TAP_GetState(&state, &sub_state);
    if (state != STATE_Normal || sub_state != SUBSTATE_Normal)
        return key;
    if (isAnyOSDVisibleEx(kOtherX, kOtherY, kOtherW, kOtherH, 0))
        return key;
    key = config_chk(key);
    if (key == 0)
        return 0;
    return window_event(key);
}

static void idle_event()
{
    // A signed difference, so that the window still closes when the tick
    // counter wraps past 2^32 between arming and now. At the armed tick
    // itself the window stays open.
    if (is_up && static_cast<int32_t>(TAP_GetTick() - display_timeout) > 0)
        clear();
}

static uint32_t command_event(uint32_t command)
{
    switch (command) {
    case 1: // stop; nothing is saved
        clear();
        TAP_Exit();
        return 1;
    case 2: // settings menu; a running search is left as it is
        config_set(0);
        return 1;
    case 3:
        return 0x01000003;
    case 5:
    case 6:
        return 1;
    default:
        return 0;
    }
}

int TAP_Main(void)
{
    if (GetUptime() > kQuietUptime)
        display_msg(kStartText, 2);
    config_init();
    return 1;
}

uint32_t TAP_EventHandler(uint32_t event, uint32_t param1, uint32_t param2)
{
    // Only the low 16 bits name the event; a host may leave anything above.
    switch (event & 0xFFFFu) {
    case EVT_IDLE:
        idle_event();
        return param1;
    case EVT_KEY:
        return key_event(param1);
    case EVT_TAP_COMMAND:
        return command_event(param1);
    default:
        return param1;
    }
}
