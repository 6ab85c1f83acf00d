// The application's on-screen display: jump window, message box, menu.
#ifndef KESMOR_DISPLAY_H
#define KESMOR_DISPLAY_H

// Shows the jump window (creating it in the window slot when empty).
void display_set(int next, int last, int offset);
// Closes whatever window is in the slot; safe when it is empty.
void display_clear();
// Shows text centred on the screen for duration seconds (at least one).
void display_msg(const char *text, int duration);
// Draws the whole settings menu with the entry at cursor selected.
void display_config(int cursor);

#endif
