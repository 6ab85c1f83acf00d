// Reading the screen (kesmor_screen): what the module shows, from the texts
// the replacement host received, for the runner's expectations and trace
// lines and for the state record the pages get. Value texts are given as
// drawn, leading blank (the sign position of a value without sign)
// included.
#ifndef KESMOR_APP_SCREEN_H
#define KESMOR_APP_SCREEN_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim.h"

namespace app
{

struct Row {
    std::string label, value;
    bool selected = false; // the menu's cursor is on this row
};

// The rows of a region by their y, each as last drawn.
std::map<int, Row> rows_of(uint16_t region);

// The jump window and the menu share one region; which one it shows is told
// by the label last drawn in its first row.
bool find_jump_window(sim::Region *found);
bool find_menu(sim::Region *found);

// What the module shows: the jump window or the menu with its rows top to
// bottom, or another region of its own (a message box) with the texts in
// it as rows of labels, or nothing.
struct Shown {
    enum Kind { Nothing, Window, Menu, Other } kind = Nothing;
    std::vector<Row> rows;
};
Shown shown();
extern const char *const kShownNames[4]; // "nothing", "window", "menu", "other"

// "window last: "+3:00" next: " 1:30" place: "+3:00""
std::string describe_jump_window(const sim::Region &r);
// "menu, cursor on "Skipping mode" " Fixed""
std::string describe_menu(const sim::Region &r);
// Every live region described, or "nothing shown".
std::string describe_osd();

// Texts drawn from call-log entry `from` on into regions that are gone by
// now: the message boxes that held the application while they showed.
std::vector<std::string> messages_since(size_t from);

} // namespace app

#endif
