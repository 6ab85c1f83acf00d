/*
 * Expands the module's macros into constants, tables and lookups that a tool can link against. Key
 * names combine the fixed codes of keys() with a colour table for each remote, while menu and
 * choice labels both derive from settings(). The vectors these share are built on first call and
 * stay unchanged. search_places() alone reads live data, through a pointer its caller supplies.
 */
#include "app.h"

#include "display.h"
#include "jump.h"
#include "keys.h"
#include "main.h"
#include "settings_table.h"

namespace app
{

#define APP_PROGRAM_FILES "/ProgramFiles"
#define APP_SETTINGS_FOLDER APP_PROGRAM_FILES "/Settings"
const char kSettingsFile[] = APP_SETTINGS_FOLDER "/" KESMOR_SETTINGS_NAME;
const char kSettingsName[] = KESMOR_SETTINGS_NAME;
const char kSettingsFolder[] = APP_SETTINGS_FOLDER;
const char kProgramSettingsFile[] = APP_PROGRAM_FILES "/" KESMOR_SETTINGS_NAME;

const uint32_t kKeyUndo = KEY_UNDO_A, kKeyLeft = KEY_LEFT, kKeyStop = KEY_STOP, kKeyUp = KEY_UP,
               kKeyRight = KEY_RIGHT, kKeyClose = KEY_CLOSE, kKeySettings = KEY_SETTINGS,
               kKeyDown = KEY_DOWN, kKeyWindow = KEY_WINDOW, kKeyHandover = KEY_HANDOVER_A,
               kKeyHandover2 = KEY_HANDOVER_B;
const int kLabelX = DISPLAY_MARGIN;
const int kWindowRowY[3] = {DISPLAY_MARGIN, DISPLAY_MARGIN + DISPLAY_ROW_PITCH,
                            DISPLAY_MARGIN + 2 * DISPLAY_ROW_PITCH};
static_assert(DISPLAY_JUMP_ROWS == 3, "the jump window's rows are listed above");
const char kWindowFirstLabel[] = DISPLAY_JUMP_FIRST_LABEL;
const uint32_t kSelectedText = DISPLAY_FILL;
const size_t kWindowRows = DISPLAY_JUMP_ROWS;
const char *const kRemoteNames[REMOTE_COUNT] = {"71XX", "24XX"};

namespace
{

const char *const kColourNames[4] = {"Red", "Green", "Yellow", "Blue"};
const uint32_t kColourCodes[REMOTE_COUNT][4] = {KESMOR_COLOUR_KEYS_71XX, KESMOR_COLOUR_KEYS_24XX};

// The index is dropped, so an entry's position in the expanded list is what identifies it;
// reordering the list would change what choice_label() looks up.
#define APP_SETTING(index, key, label, value, step, min, max, choices)                             \
    {key, label, value, step, min, max, choices},
#define APP_CHOICE(label, colour) label,
const char *const kChoiceLabels[] = {KESMOR_SETTING_CHOICES(APP_CHOICE)};

} // namespace

const std::vector<KeyName> &keys()
{
    static const std::vector<KeyName> names = {
        {"Left", kKeyLeft, -1},
        {"Right", kKeyRight, -1},
        {"Up", kKeyUp, -1},
        {"Down", kKeyDown, -1},
        {"undo", kKeyUndo, -1},
        {"stop", kKeyStop, -1},
        {"close", kKeyClose, -1},
        {"settings", kKeySettings, -1},
        {"window", kKeyWindow, -1},
        {"handover", kKeyHandover, -1},
        {"handover2", kKeyHandover2, -1},
        {"Red", 0, 0},
        {"Green", 0, 1},
        {"Yellow", 0, 2},
        {"Blue", 0, 3},
    };
    return names;
}

uint32_t colour_code(int remote, int colour)
{
    return kColourCodes[remote][colour];
}

std::string key_name(uint32_t code)
{
    // Colour entries carry code 0 and are skipped here, or code 0 would come back as "Red". A
    // colour code found under both remotes gets the 71XX name, as that row is searched first.
    for (const KeyName &k : keys())
        if (k.colour < 0 && k.code == code)
            return k.name;
    for (int m = 0; m < REMOTE_COUNT; m++)
        for (int i = 0; i < 4; i++)
            if (kColourCodes[m][i] == code)
                return std::string(kColourNames[i]) + "/" + kRemoteNames[m];
    return "";
}

const std::vector<Setting> &settings()
{
    static const std::vector<Setting> table = {KESMOR_SETTINGS(APP_SETTING)};
    return table;
}

const char *choice_label(int entry, int32_t value)
{
    // at() throws on an entry out of range, a negative one included, since the cast makes it huge.
    const Setting &e = settings().at(size_t(entry));
    if (e.choices < 0 || value < e.min || value > e.max)
        return nullptr;
    // Groups lie end to end, four labels each: value 2 of group 1 is label 1 * 4 + 2 = 6. This
    // relies on enumerated entries having limits within 0 to 3.
    return kChoiceLabels[e.choices * 4 + value];
}

const std::vector<std::string> &menu_labels()
{
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> all;
        for (const Setting &e : settings())
            all.push_back(e.label);
        return all;
    }();
    return labels;
}

uint32_t end_margin(bool growing)
{
    return growing ? END_MARGIN_RECORDING : END_MARGIN_PLAYBACK;
}

uint32_t reach(uint32_t length, bool growing)
{
    uint32_t margin = end_margin(growing);
    // Compared before subtracting because the type is unsigned: a length of 5 against a margin of
    // 8 would wrap to a huge number.
    return length > margin ? length - margin : 0;
}

const char kPlacesSymbol[] = "place";

// The module's own layout of a place (main.h); a stack deeper than any
// search makes is taken for a broken one and read no further.
std::vector<int32_t> search_places(const void *places_symbol)
{
    std::vector<int32_t> offsets;
    const PLACE *const *top = static_cast<const PLACE *const *>(places_symbol);
    // The walk runs from newest to oldest and inserting at the front turns it round: offsets met
    // as 30, 20, 10 are returned as 10, 20, 30.
    for (const PLACE *p = top ? *top : nullptr; p && offsets.size() < 10000; p = p->below)
        offsets.insert(offsets.begin(), p->offset);
    return offsets;
}

} // namespace app
