// The settings table's contents, written once: the module's table in
// config.cpp and what the tools know of the settings (app/) are both
// expanded from these lists, so that neither repeats the other. The lists
// are macros that define nothing until expanded; each expansion is
// constant data.
#ifndef KESMOR_SETTINGS_TABLE_H
#define KESMOR_SETTINGS_TABLE_H

// The settings file's name, which the store looks for in each of its
// places.
#define KESMOR_SETTINGS_NAME "kesmor.ini"

// Every entry in its fixed order, one X(index, name, label, value, step,
// min, max, enums) each: index is the entry's CFG_ constant (config.h),
// name its key in the settings file (nullptr: not stored), label its row
// in the settings menu, value its default, step one menu step, min and max
// its limits, enums its enumeration group (-1 for plain seconds). 59940
// seconds is 999 minutes.
#define KESMOR_SETTINGS(X)                                                                         \
    X(CFG_REMOTE_TYPE, "remote_type", "Remote/model type", 0, 1, 0, 1, 2)                          \
    X(CFG_SKIPMODE, "skipmode", "Skipping mode", 0, 1, 0, 1, 0)                                    \
    X(CFG_DEFAULT_JUMP, "default_jump", "Left/Right keys jump", 180, 5, 5, 59940, -1)              \
    X(CFG_KEY_UP, "key_up", "Up key jump", 180, 5, -59940, 59940, -1)                              \
    X(CFG_KEY_DOWN, "key_down", "Down key jump", -180, 5, -59940, 59940, -1)                       \
    X(CFG_KEY_F1, "key_f1", "Red/F1 key jump", -60, 5, -59940, 59940, -1)                          \
    X(CFG_KEY_F2, "key_f2", "Green/F2 key jump", -20, 5, -59940, 59940, -1)                        \
    X(CFG_KEY_F3, "key_f3", "Yellow/F3 key jump", 20, 5, -59940, 59940, -1)                        \
    X(CFG_KEY_F4, "key_f4", "Blue/F4 key jump", 60, 5, -59940, 59940, -1)                          \
    X(CFG_TIMEOUT, "timeout", "Window timeout", 30, 1, 1, 59940, -1)                               \
    X(CFG_CLOSETIME, "closetime", "Close window at last secs <=", 0, 1, 0, 59940, -1)              \
    X(CFG_INITLR, "initlr", "Left/Right keys", 2, 1, 0, 2, 1)                                      \
    X(CFG_INITUPDN, "initupdn", "Up/Down keys", 2, 1, 0, 3, 1)                                     \
    X(CFG_INITCOLFN, "initcolfn", "Colour/Func keys", 1, 1, 0, 3, 1)

// The labels and colours of the enumerated values, four slots per
// enumeration group, read at enums * 4 + value; one X(label, colour) per
// slot, a slot that no value reaches being X(nullptr, 0).
// KESMOR_SETTING_SLOTS(X, E) is the same list with E in place of each slot
// that no value reaches. Group 0 names skipmode's values, group 1 those of
// initlr, initupdn and initcolfn, group 2 those of remote_type.
#define KESMOR_SETTING_CHOICES(X) KESMOR_SETTING_SLOTS(X, X(nullptr, 0))
#define KESMOR_SETTING_SLOTS(X, E)                                                                 \
    X("Binary", 0xff00ff00)                                                                        \
    X("Fixed", 0xffffffff)                                                                         \
    E E X("Ignore", 0xffff0000) X("On Window", 0xffffff00) X("On Always", 0xff00ff00)              \
        X("Fixed", 0xffffffff) X("71XX", 0xffffffff) X("24XX", 0xffffffff) E E

#endif
