/*
 * Holds fixed tables about the application and looks keys up in them. A named key carries its own
 * code or, for a colour, an index that colour_code() resolves for one remote model; key_name()
 * goes the other way, from code to name.
 */
#include "app.h"

namespace runner
{
namespace app
{

const char kSettingsFile[] = "/ProgramFiles/Settings/kesmor.ini";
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
        {"Left", 0x1000f, -1},   {"Right", 0x10015, -1},
        {"Up", 0x10012, -1},     {"Down", 0x1001d, -1},
        {"undo", 0x1000b, -1},   {"stop", 0x10010, -1},
        {"close", 0x10017, -1},  {"settings", 0x1001c, -1},
        {"window", 0x1001e, -1}, {"handover", 0x10038, -1},
        {"Red", 0, 0},           {"Green", 0, 1},
        {"Yellow", 0, 2},        {"Blue", 0, 3},
    };
    return names;
}

uint32_t colour_code(int remote, int colour)
{
    // No range check here: remote must be below REMOTE_COUNT and colour 0 to 3, so the -1 of a
    // plain key must not reach this.
    return kColourCodes[remote][colour];
}

std::string key_name(uint32_t code)
{
    // Colour entries hold code 0; without the colour test, code 0 would be named "Red".
    for (const KeyName &k : keys())
        if (k.colour < 0 && k.code == code)
            return k.name;
    // No code occurs in both models' rows, so the code alone tells the model: 0x10024 gives
    // "Green/24XX".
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

} // namespace app
} // namespace runner
