// What a tool knows of the application module (kesmor_app): where its
// settings file lives, the codes and names of the remote-control keys it
// acts on, how far short of the end its jumps stop, the labels of its
// settings menu and the rest of its settings table, where its windows draw
// their texts, what a jump may reach and how to read the places of its
// running search. The runner, the emulator, the checker, the benchmarks
// and the fuzz targets take these from here; the module's own tests keep
// an independent list. Another application needs only another copy of
// this library.
#ifndef KESMOR_APP_APP_H
#define KESMOR_APP_APP_H

#include <cstdint>
#include <string>
#include <vector>

namespace app
{

// The settings file on the receiver's disk, as the module writes it, the
// folder that holds it, and the other place the module reads it from (a
// file beside the module, when the folder has none).
extern const char kSettingsFile[];
// The file's own name, which the module opens in each place it looks in.
extern const char kSettingsName[];
extern const char kSettingsFolder[];
extern const char kProgramSettingsFile[];

// Key codes the module acts on, the same on both remote models (the
// colour keys differ: colour_code).
extern const uint32_t kKeyUndo, kKeyLeft, kKeyStop, kKeyUp, kKeyRight, kKeyClose, kKeySettings,
    kKeyDown, kKeyWindow, kKeyHandover, kKeyHandover2;

// The remote-control models whose colour keys the module knows.
enum Remote { REMOTE_71XX = 0, REMOTE_24XX = 1, REMOTE_COUNT = 2 };
extern const char *const kRemoteNames[REMOTE_COUNT];

// A key by name: its code, or for a colour key (code 0) its index into the
// colour codes of the viewer's remote control. keys() names every key of
// both remote models once, each hand-over key included.
struct KeyName {
    const char *name;
    uint32_t code;
    int colour;
};
const std::vector<KeyName> &keys();
uint32_t colour_code(int remote, int colour);
// The name of a key code as the runner writes it ("Red/24XX" for a colour
// key of the other model); empty when the code has no name.
std::string key_name(uint32_t code);

// One entry of the module's settings table as compiled in: its key in the
// settings file (null: not stored), its label in the settings menu, its
// default, one menu step, its limits and its enumeration group (-1: plain
// seconds).
struct Setting {
    const char *key;
    const char *label;
    int32_t value, step, min, max;
    int choices;
};
// The entries in the table's order: an entry's index is the module's.
const std::vector<Setting> &settings();
// The label of a value of an enumerated entry ("On Window"); null for an
// entry of plain seconds or a value outside the entry's limits.
const char *choice_label(int entry, int32_t value);

// The labels of the settings menu's rows, top to bottom.
const std::vector<std::string> &menu_labels();

// Where the module draws: the x of a row's label (values are drawn further
// right), the y of the jump window's three rows and the label of its first
// row, which tells the jump window from the menu that shares its region.
extern const int kLabelX;
extern const int kWindowRowY[3];
extern const char kWindowFirstLabel[];
// The text colour of the menu row under the cursor (drawn inverted).
extern const uint32_t kSelectedText;
// A region with more rows than the jump window is the menu.
extern const size_t kWindowRows;

// How far short of the end of what plays a jump stops, in seconds: for a
// recording still being recorded, else for a finished one or a file.
uint32_t end_margin(bool growing);
// The farthest second of an item length seconds long that a jump may
// reach: its end less the end margin, 0 when it is shorter than that. The
// module works this out in blocks when a search begins and keeps it in a
// file-local variable that no symbol exports, so a tool computes it here
// by the module's rule; a search on a growing recording keeps the value of
// its start (runner::Session::playing).
uint32_t reach(uint32_t length, bool growing);

// The module's exported variable that points to the top of its running
// search's places.
extern const char kPlacesSymbol[];
// The offsets of the running search's places, read through the address of
// that variable as the loader resolved it (null: no such symbol), oldest
// first (the last is the current one); empty without a search.
std::vector<int32_t> search_places(const void *places_symbol);

} // namespace app

#endif
