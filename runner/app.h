// What the runner knows of the application it drives: where its settings
// file lives, the names of the remote-control keys it acts on, the labels
// of its settings menu and where its windows draw their texts. Everything
// else in the runner is about the replacement host and the scenario
// language, so another application needs only another copy of this file.
#ifndef RUNNER_APP_H
#define RUNNER_APP_H

#include <cstdint>
#include <string>
#include <vector>

namespace runner
{
namespace app
{

// The settings file on the receiver's disk, as the module writes it.
extern const char kSettingsFile[];

// The remote-control models whose colour keys the module knows.
enum Remote { REMOTE_71XX = 0, REMOTE_24XX = 1, REMOTE_COUNT = 2 };
extern const char *const kRemoteNames[REMOTE_COUNT];

// A key by name: its code, or for a colour key (code 0) its index into the
// colour codes of the viewer's remote control.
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

// The labels of the settings menu's rows, top to bottom.
const std::vector<std::string> &menu_labels();

// Where the module draws: the x of a row's label (values are drawn further
// right), the y of the jump window's three rows and the label of its first
// row, which tells the jump window from the menu that shares its region.
constexpr int kLabelX = 6;
constexpr int kWindowRowY[3] = {6, 26, 46};
extern const char kWindowFirstLabel[];
// The text colour of the menu row under the cursor (drawn inverted).
constexpr uint32_t kSelectedText = 0xff181818u;
// A region with more rows than the jump window is the menu.
constexpr size_t kWindowRows = 3;

} // namespace app
} // namespace runner

#endif
