// The settings table and the settings menu's entry points.
#ifndef KESMOR_CONFIG_H
#define KESMOR_CONFIG_H

#include <stdint.h>

// Every key and label of the settings table and every enumeration label,
// end to end with their NULs (config.cpp).
extern const char config_strings[];

// A text of the settings table, held as its offset in config_strings: the
// table then holds no pointer, so that the module needs no relocation for
// it at load. It reads as the pointer to its text; the empty one (offset
// 0) reads as null.
class CONFIG_TEXT
{
  public:
    constexpr CONFIG_TEXT() : at(0) {}
    constexpr explicit CONFIG_TEXT(uint16_t offset) : at(offset) {}
    operator const char *() const
    {
        return at ? config_strings + at : nullptr;
    }
    constexpr uint16_t offset() const
    {
        return at;
    }

  private:
    uint16_t at;
};

struct CONFIG {
    int32_t value; // seconds, or the index of an enumeration label
    int32_t inc;   // one menu step
    int32_t min;
    int32_t max;
    int32_t enums;    // enumeration group 0..2, -1 for plain seconds
    CONFIG_TEXT name; // key in the settings file; null: not stored
    CONFIG_TEXT text; // label in the settings menu
};

// Fixed entry indices: the order of the table is part of its interface.
enum {
    CFG_REMOTE_TYPE = 0,
    CFG_SKIPMODE = 1,
    CFG_DEFAULT_JUMP = 2,
    CFG_KEY_UP = 3,
    CFG_KEY_DOWN = 4,
    CFG_KEY_F1 = 5,
    CFG_KEY_F2 = 6,
    CFG_KEY_F3 = 7,
    CFG_KEY_F4 = 8,
    CFG_TIMEOUT = 9,
    CFG_CLOSETIME = 10,
    CFG_INITLR = 11,
    CFG_INITUPDN = 12,
    CFG_INITCOLFN = 13,
};

extern const int config_num;
extern const int config_valwidth;
extern const int config_textwidth;
extern CONFIG config[14];
// The twelve enumeration labels, held in config_strings like the table's
// texts and each read as the pointer to its text; a slot that no value
// reaches holds the null one.
extern const CONFIG_TEXT config_enumtexts[12];
extern const uint32_t config_enumcolors[12];
extern bool config_disabled[14];

// Loads every named entry from the settings file.
void config_init();
// Opens the settings menu (remembering close_key for its close) or redraws it.
void config_set(uint32_t close_key);
// The menu's key filter: 0 when the menu used the key up, else the key to go on with.
uint32_t config_chk(uint32_t key);

#endif
