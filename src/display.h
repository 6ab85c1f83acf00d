// The application's on-screen display: jump window, message box, menu.
#ifndef KESMOR_DISPLAY_H
#define KESMOR_DISPLAY_H

#include <stdint.h>

// The windows' layout, which the tools that read the module's screen (the
// application library) take from here: every row of a window starts
// DISPLAY_ROW_PITCH below the one before, the first DISPLAY_MARGIN below
// the window's top, and its label DISPLAY_MARGIN from its left edge. A
// window is filled with DISPLAY_FILL, which is also the text colour of the
// menu row under the cursor (drawn inverted). The jump window has
// DISPLAY_JUMP_ROWS rows, the first labelled DISPLAY_JUMP_FIRST_LABEL.
const int DISPLAY_ROW_PITCH = 20;
const int DISPLAY_MARGIN = 6; // also the right gap of a text
const int DISPLAY_JUMP_ROWS = 3;
const uint32_t DISPLAY_FILL = 0xff181818;
#define DISPLAY_JUMP_FIRST_LABEL "last:"

// Shows the jump window (creating it in the window slot when empty).
void display_set(int next, int last, int offset);
// Closes whatever window is in the slot; safe when it is empty.
void display_clear();
// Shows text centred on the screen for duration seconds (at least one).
void display_msg(const char *text, int duration);
// Draws the whole settings menu with the entry at cursor selected.
void display_config(int cursor);

#endif
