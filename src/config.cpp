// The settings table: statically initialised data, no code runs to set it up.
#include "config.h"

#include "display.h"
#include "keys.h"
#include "settings_table.h"
#include "tapini.h"

const int config_num = 14;
const int config_valwidth = 96;
const int config_textwidth = 194;

// The table's texts in one blob: a NUL first (offset 0 stands for no text),
// then each entry's key and label in the table's order, then each
// enumeration label in its slots' order, each with its NUL. A slot that
// no value reaches has no text there.
#define CONFIG_BLOB(index, name, label, ...) name "\0" label "\0"
#define CHOICE_BLOB(label, colour) label "\0"
const char config_strings[] = "\0" KESMOR_SETTINGS(CONFIG_BLOB) KESMOR_SETTING_SLOTS(CHOICE_BLOB, );

// The same texts as a list (nullptr for a slot without a label): the k-th
// is entry k / 2's key for an even k below 28, its label for an odd one,
// and the label of slot k - 28 from 28 on.
#define CONFIG_TEXTS(index, name, label, ...) name, label,
#define CHOICE_TEXTS(label, colour) label,
static constexpr const char *config_texts[] = {KESMOR_SETTINGS(CONFIG_TEXTS)
                                                   KESMOR_SETTING_CHOICES(CHOICE_TEXTS)};
static constexpr uint32_t kTexts = sizeof config_texts / sizeof config_texts[0];
static_assert(kTexts == 28 + 12, "two texts per entry, one per slot");

static constexpr uint32_t text_size(const char *text)
{
    uint32_t n = 0;
    while (text && text[n])
        n++;
    return text ? n + 1 : 0;
}

// Where the k-th text of the list starts in config_strings (for k the
// list's length: the blob's size without its closing NUL).
static constexpr uint32_t start_of(uint32_t k)
{
    uint32_t at = 1;
    for (uint32_t i = 0; i < k; i++)
        at += text_size(config_texts[i]);
    return at;
}

// The k-th text of the list, as its offset in config_strings.
static constexpr CONFIG_TEXT text_at(uint32_t k)
{
    return config_texts[k] ? CONFIG_TEXT(static_cast<uint16_t>(start_of(k))) : CONFIG_TEXT();
}

// (The literal closes with one NUL more.)
static_assert(sizeof config_strings == start_of(kTexts) + 1, "one blob of every text");
static_assert(sizeof config_strings <= 0xFFFF, "every offset fits a CONFIG_TEXT");

// Expanded from the one list of the settings (settings_table.h), which the
// tools read too; the list's order is the table's interface.
#define CONFIG_ENTRY(index, name, label, value, step, min, max, enums)                             \
    {value, step, min, max, enums, text_at(2 * index), text_at(2 * index + 1)},
CONFIG config[14] = {KESMOR_SETTINGS(CONFIG_ENTRY)};

// Each entry stands at its CFG_ index; checked when compiling, no code.
#define CONFIG_INDEX(index, ...) index,
static constexpr int config_order[] = {KESMOR_SETTINGS(CONFIG_INDEX)};
static_assert(sizeof config_order / sizeof config_order[0] == 14, "one list entry per table entry");

static constexpr bool config_in_order()
{
    for (int i = 0; i < 14; i++)
        if (config_order[i] != i)
            return false;
    return true;
}
static_assert(config_in_order(), "the list names each entry at its index");

// Four slots per enumeration group, read at enums * 4 + value.
#define CONFIG_CHOICE_COLOUR(label, colour) colour,
static constexpr CONFIG_TEXT choice_at(uint32_t slot)
{
    return text_at(28 + slot);
}
const CONFIG_TEXT config_enumtexts[12] = {choice_at(0), choice_at(1), choice_at(2),  choice_at(3),
                                          choice_at(4), choice_at(5), choice_at(6),  choice_at(7),
                                          choice_at(8), choice_at(9), choice_at(10), choice_at(11)};
const uint32_t config_enumcolors[12] = {KESMOR_SETTING_CHOICES(CONFIG_CHOICE_COLOUR)};

bool config_disabled[14];

// Menu cursor: -1 while the settings menu is closed.
static int32_t ix = -1;
// The key handed back when the menu closes.
static uint32_t close_key_return;
// Each named entry's value as last read from or handed to the settings file.
static int32_t config_value_save[14];
static char config_file[11] = KESMOR_SETTINGS_NAME;

void config_init()
{
    INIOpenFile(config_file, nullptr);
    for (int i = 0; i < config_num; i++) {
        CONFIG &e = config[i];
        if (e.name && e.name[0] == '\0')
            e.name = CONFIG_TEXT();
        if (!e.name)
            continue;
        int32_t v = INIGetInt(e.name, e.value, e.min, e.max);
        config_value_save[i] = v;
        e.value = v;
    }
    INICloseFile();
}

// ---- the settings menu --------------------------------------------------

// Moves the cursor by step, wrapping at both ends and passing over disabled
// entries in the direction of movement. Ends because only entries 9 and 10
// are ever disabled.
static void inc_index(int step)
{
    do {
        int n = ix + step;
        if (n < 0)
            ix = 13;
        else if (n >= 14)
            ix = 0;
        else
            ix = n;
    } while (config_disabled[ix]);
}

// Changes the entry under the cursor by one step: plain numbers stop at
// their limits, enumerations wrap around. Values off the step grid stay off.
static void inc_value(int direction)
{
    CONFIG &e = config[ix];
    int32_t n = e.value + direction * e.inc;
    if (n < e.min)
        e.value = e.enums < 0 ? e.min : e.max;
    else if (n > e.max)
        e.value = e.enums < 0 ? e.max : e.min;
    else
        e.value = n;
}

void config_set(uint32_t close_key)
{
    if (ix < 0) {
        ix = 0;
        close_key_return = close_key;
    }
    bool fixed = config[CFG_SKIPMODE].value != 0;
    config_disabled[CFG_TIMEOUT] = fixed;
    config_disabled[CFG_CLOSETIME] = fixed;
    display_config(ix);
}

// Hands every named entry that differs from its saved copy to the open
// text; true when there was one.
static bool set_changes()
{
    bool changed = false;
    for (int i = 0; i < config_num; i++) {
        const CONFIG &e = config[i];
        if (!e.name || e.value == config_value_save[i])
            continue;
        INISetInt(e.name, e.value);
        changed = true;
    }
    return changed;
}

// One read, change and save of the file. 1 saved, 0 nothing to save, -1
// the save failed; *made tells whether the text was made for want of a file.
static int save_changes(bool *made)
{
    *made = INIOpenFile(config_file, nullptr) == INILOCATION_NewFile;
    int result = 0;
    if (set_changes())
        result = INISaveFile(config_file, INILOCATION_AtSettingsDir, nullptr) ? 1 : -1;
    INICloseFile();
    return result;
}

// Writes every named entry that changed since the file was last read or
// written; the file is read again first, so lines that others wrote
// meanwhile are kept, and it is written only when something changed. A
// save of a text made for want of a file is refused when a file turns up
// after all: the close then starts over once, from the file now found.
// Only a save that worked makes the values the saved copy, so that the
// next close tries again after a failed one.
static uint32_t config_close()
{
    ix = -1;
    bool made = false;
    int result = save_changes(&made);
    if (result < 0 && made)
        result = save_changes(&made);
    for (int i = 0; result > 0 && i < config_num; i++)
        if (config[i].name)
            config_value_save[i] = config[i].value;
    display_clear();
    return close_key_return;
}

uint32_t config_chk(uint32_t key)
{
    if (ix < 0)
        return key;
    // One call of each step, so that the whole-module optimisation puts
    // each into its one caller.
    switch (key) {
    case KEY_LEFT:
    case KEY_RIGHT:
        inc_value(key == KEY_RIGHT ? +1 : -1);
        break;
    case KEY_UP:
    case KEY_DOWN:
        inc_index(key == KEY_DOWN ? +1 : -1);
        break;
    case KEY_CLOSE:
    case KEY_SETTINGS:
    case KEY_WINDOW:
        return config_close();
    default:
        return key;
    }
    config_set(0);
    return 0;
}
