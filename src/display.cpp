// The on-screen display: framed windows, the value format, the jump window,
// the timed message box and the drawing of the settings menu.
//
// The module owns at most one window at a time in its slot `win` (the jump
// window or the settings window); the message box is a window of the call's
// own. Every operation draws all its texts and then syncs once; a redraw
// formats into a stack buffer and allocates nothing.
//
// When the host has no memory for a window, or gives no region for it
// (a negative handle), nothing is drawn, nothing is synced and the slot
// stays empty: a later operation tries again. A window without a region is
// never drawn on and never deleted.
#include "display.h"

#include <string.h>

#include <new>

#include "config.h"
#include "kesmor_version.h"
#include "tap.h"

namespace
{

const uint32_t COLOR_FRAME = 0xff7f7f7f;
const uint32_t COLOR_WHITE = 0xffffffff;
const uint32_t COLOR_GREEN = 0xff00ff00;
const uint32_t COLOR_RED = 0xffff0000;
const uint32_t COLOR_TITLE = 0xff00ffff;
const uint32_t COLOR_DISABLED = 0xff404040;

const int SCREEN_W = 720;
const int SCREEN_H = 576;
const int FRAME_H = 14;  // height of a window beyond its rows
const int CHAR_W = 9;    // width of one message character
const int TEXT_BUF = 80; // value texts: sign, minutes, colon, seconds
const uint8_t ALIGN_LEFT = 0;
const uint8_t ALIGN_CENTRE = 1;
const uint32_t OSD_ELEMENT = 1; // the host's own display element hidden under a window

// One framed OSD region, owned from construction to destruction.
class WIN
{
  public:
    int32_t handle; // negative: the host gave no region
    int32_t width;

    WIN(int x, int y, int w, int h);
    ~WIN();
    WIN(const WIN &) = delete;
    WIN &operator=(const WIN &) = delete;

    bool usable() const
    {
        return handle >= 0;
    }
    uint16_t region() const
    {
        return static_cast<uint16_t>(handle);
    }
    // Draws text at window coordinates, ending at the window's right limit.
    void put(int x, int y, const char *text, uint32_t fg, uint32_t bg, uint8_t align);
    void puttextval(int valx, int row, const char *label, const char *value, uint32_t colour,
                    bool selected);
};

WIN::WIN(int x, int y, int w, int h) : handle(-1), width(w)
{
    TAP_SysOsdControl(OSD_ELEMENT, 0);
    handle = TAP_Osd_Create(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                            static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, 0x2000);
    if (!usable()) {
        // No window will be destroyed later, so nothing else would bring
        // the host's element back.
        TAP_SysOsdControl(OSD_ELEMENT, 1);
        return;
    }
    TAP_Osd_Draw3dBoxFill(region(), 0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                          COLOR_FRAME, COLOR_FRAME, DISPLAY_FILL);
}

WIN::~WIN()
{
    if (!usable())
        return;
    TAP_Osd_Delete(region());
    TAP_Osd_Sync();
    TAP_SysOsdControl(OSD_ELEMENT, 1);
}

void WIN::put(int x, int y, const char *text, uint32_t fg, uint32_t bg, uint8_t align)
{
    TAP_Osd_PutS(region(), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                 width - DISPLAY_MARGIN, text, fg, bg, 0, 0, 0, align);
}

// The value's first character is its sign position; a blank or '-' is
// narrower than '+', so the digits of every row line up.
int sign_shift(char sign)
{
    if (sign == ' ')
        return 4;
    if (sign == '-')
        return 3;
    return 0;
}

void WIN::puttextval(int valx, int row, const char *label, const char *value, uint32_t colour,
                     bool selected)
{
    int y = DISPLAY_ROW_PITCH * row + DISPLAY_MARGIN;
    put(DISPLAY_MARGIN, y, label, COLOR_WHITE, DISPLAY_FILL, ALIGN_LEFT);
    int x = valx + DISPLAY_MARGIN + sign_shift(value[0]);
    if (selected)
        put(x, y, value, DISPLAY_FILL, colour, ALIGN_LEFT);
    else
        put(x, y, value, colour, DISPLAY_FILL, ALIGN_LEFT);
}

WIN *win; // the slot: the jump window, the settings window, or null

// Writes seconds as sign, minutes, colon and two-digit seconds (below 100
// minutes) or as sign and whole minutes; returns the colour to draw it in.
uint32_t fmtval(char *buffer, int seconds, bool noplus)
{
    char sign = ' ';
    uint32_t colour = COLOR_WHITE;
    if (seconds < 0) {
        sign = '-';
        colour = COLOR_RED;
    } else if (seconds > 0 && !noplus) {
        sign = '+';
        colour = COLOR_GREEN;
    }
    // Unsigned, so that even the most negative count has a magnitude.
    uint32_t a = seconds < 0 ? 0u - static_cast<uint32_t>(seconds) : static_cast<uint32_t>(seconds);
    int m = static_cast<int>(a / 60);
    int r = static_cast<int>(a % 60);
    if (a < 6000)
        TAP_SPrint(buffer, "%c%d:%02d", sign, m, r);
    else
        TAP_SPrint(buffer, "%c%d", sign, m);
    return colour;
}

// Puts a new window into the empty slot; false when the host gave no memory
// or no region, with the slot still empty and nothing held.
bool slot_open(int x, int y, int w, int h)
{
    if (win)
        return true;
    void *memory = TAP_MemAlloc(sizeof(WIN));
    if (!memory)
        return false;
    WIN *made = new (memory) WIN(x, y, w, h);
    if (!made->usable()) {
        // A window without a region has nothing to undo (~WIN does nothing).
        TAP_MemFree(memory);
        return false;
    }
    win = made;
    return true;
}

const int JUMP_X = 309;
const int JUMP_Y = 330;
const int JUMP_W = 102;
const int JUMP_VALX = 46;

const int MSG_Y = 271;
const int MSG_H = 34;

const char MENU_TITLE[] = KESMOR_PROGRAM_NAME;

// The value text of one settings entry and its colour.
uint32_t config_text(char *buffer, int i)
{
    const CONFIG &e = config[i];
    if (config_disabled[i]) {
        TAP_SPrint(buffer, " -----");
        return COLOR_DISABLED;
    }
    if (e.enums >= 0) {
        int slot = e.enums * 4 + e.value;
        // Converted by hand: an argument of "..." is passed as it is.
        const char *label = config_enumtexts[slot];
        TAP_SPrint(buffer, " %s", label);
        return config_enumcolors[slot];
    }
    return fmtval(buffer, e.value, e.min >= 0);
}

} // namespace

void display_set(int next, int last, int offset)
{
    if (!slot_open(JUMP_X, JUMP_Y, JUMP_W, DISPLAY_ROW_PITCH * DISPLAY_JUMP_ROWS + FRAME_H))
        return;
    // One row each, drawn by one loop: the last jump, the next step (never
    // with a '+') and the place.
    static const char labels[DISPLAY_JUMP_ROWS][8] = {DISPLAY_JUMP_FIRST_LABEL, "next:", "place:"};
    const int values[DISPLAY_JUMP_ROWS] = {last, next, offset};
    char text[TEXT_BUF];
    for (int row = 0; row < DISPLAY_JUMP_ROWS; row++) {
        uint32_t colour = fmtval(text, values[row], row == 1);
        win->puttextval(JUMP_VALX, row, labels[row], text, colour, false);
    }
    TAP_Osd_Sync();
}

void display_clear()
{
    if (win) {
        win->~WIN();
        TAP_MemFree(win);
    }
    win = nullptr;
}

void display_msg(const char *text, int duration)
{
    // A box wider than the screen is cut to the screen; the centred text is
    // then clipped by the host at both sides.
    size_t n = strlen(text);
    int w = n > static_cast<size_t>(SCREEN_W / CHAR_W) ? SCREEN_W : static_cast<int>(n) * CHAR_W;
    WIN box((SCREEN_W - w) / 2, MSG_Y, w, MSG_H);
    if (box.usable()) {
        box.put(DISPLAY_MARGIN, DISPLAY_MARGIN, text, COLOR_WHITE, DISPLAY_FILL, ALIGN_CENTRE);
        TAP_Osd_Sync();
    }
    TAP_Delay(100u * static_cast<uint32_t>(duration > 1 ? duration : 1));
}

void display_config(int cursor)
{
    int height = DISPLAY_ROW_PITCH * (config_num + 1) + FRAME_H;
    int width = config_textwidth + DISPLAY_MARGIN + config_valwidth + DISPLAY_MARGIN;
    if (!slot_open((SCREEN_W - width) / 2, (SCREEN_H - height) / 3, width, height))
        return;
    win->put(DISPLAY_MARGIN, DISPLAY_MARGIN, MENU_TITLE, COLOR_TITLE, DISPLAY_FILL, ALIGN_CENTRE);
    char text[TEXT_BUF];
    for (int i = 0; i < config_num; i++) {
        uint32_t colour = config_text(text, i);
        win->puttextval(config_textwidth + DISPLAY_MARGIN, i + 1, config[i].text, text, colour,
                        i == cursor);
    }
    TAP_Osd_Sync();
}
