#include "app.h"

#include <dlfcn.h>

#include "jump.h"
#include "keys.h"
#include "main.h"

namespace app
{

const char kSettingsFile[] = "/ProgramFiles/Settings/kesmor.ini";
const char kSettingsName[] = "kesmor.ini";
const char kSettingsFolder[] = "/ProgramFiles/Settings";
const char kProgramSettingsFile[] = "/ProgramFiles/kesmor.ini";

const uint32_t kKeyUndo = KEY_UNDO_A, kKeyLeft = KEY_LEFT, kKeyStop = KEY_STOP, kKeyUp = KEY_UP,
               kKeyRight = KEY_RIGHT, kKeyClose = KEY_CLOSE, kKeySettings = KEY_SETTINGS,
               kKeyDown = KEY_DOWN, kKeyWindow = KEY_WINDOW, kKeyHandover = KEY_HANDOVER_A,
               kKeyHandover2 = KEY_HANDOVER_B;
const char kWindowFirstLabel[] = "last:";
const char *const kRemoteNames[REMOTE_COUNT] = {"71XX", "24XX"};

namespace
{

const char *const kColourNames[4] = {"Red", "Green", "Yellow", "Blue"};
const uint32_t kColourCodes[REMOTE_COUNT][4] = {
    {0x10047, 0x10048, 0x10049, 0x1004a}, // 71XX
    {0x1003f, 0x10024, 0x10025, 0x10026}, // 24XX
};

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
    for (const KeyName &k : keys())
        if (k.colour < 0 && k.code == code)
            return k.name;
    for (int m = 0; m < REMOTE_COUNT; m++)
        for (int i = 0; i < 4; i++)
            if (kColourCodes[m][i] == code)
                return std::string(kColourNames[i]) + "/" + kRemoteNames[m];
    return "";
}

const std::vector<std::string> &menu_labels()
{
    static const std::vector<std::string> labels = {
        "Remote/model type",
        "Skipping mode",
        "Left/Right keys jump",
        "Up key jump",
        "Down key jump",
        "Red/F1 key jump",
        "Green/F2 key jump",
        "Yellow/F3 key jump",
        "Blue/F4 key jump",
        "Window timeout",
        "Close window at last secs <=",
        "Left/Right keys",
        "Up/Down keys",
        "Colour/Func keys",
    };
    return labels;
}

uint32_t end_margin(bool growing)
{
    return growing ? END_MARGIN_RECORDING : END_MARGIN_PLAYBACK;
}

// Read through the module's exported top pointer while it is loaded. The
// handle is let go at once, so that an unload still unloads the module.
std::vector<int32_t> search_places(const std::string &module_path)
{
    std::vector<int32_t> offsets;
    void *handle = dlopen(module_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return offsets;
    PLACE **top = static_cast<PLACE **>(dlsym(handle, "place"));
    for (PLACE *p = top ? *top : nullptr; p && offsets.size() < 10000; p = p->below)
        offsets.insert(offsets.begin(), p->offset);
    dlclose(handle);
    return offsets;
}

} // namespace app
