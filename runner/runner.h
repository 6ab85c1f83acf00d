// The runner: loads an application module into the replacement host and
// drives it from a scenario, printing a trace of what the viewer would see.
#ifndef RUNNER_RUNNER_H
#define RUNNER_RUNNER_H

#include <cstdint>
#include <string>
#include <vector>

namespace runner
{

// Exit codes of the runner.
enum { RUN_OK = 0, RUN_FAILED = 1, RUN_BAD_INPUT = 2 };

// The module's entry points, as the host received them from __TAP_Init_.
struct Entries {
    int (*main)(void);
    uint32_t (*event)(uint32_t event, uint32_t param1, uint32_t param2);
};

// What the module's identity sections say.
struct Identity {
    uint32_t id;
    std::string program, author, description, build;
};

// Reads the identity sections of the module file and checks their form:
// allocated, read-only, 4-byte aligned, each holding one exported object of
// the section's size, texts zero-filled. On failure *why tells what.
bool read_identity(const std::string &module_path, Identity *identity, std::string *why);

// Runs a scenario (its whole text) against the loaded module; file names
// the scenario in messages. Screenshots go to out_dir, whose files written
// are appended to *written. Returns one of the exit codes above.
int run_scenario(const std::string &file, const std::string &text, const Entries &entries,
                 const std::string &out_dir, std::vector<std::string> *written);

// The built-in demo scenario.
extern const char kDemoScenario[];

} // namespace runner

#endif
