// kesmor-ini: checks and changes kesmor's settings file on the PC.
//   kesmor-ini check [--json] FILE...
//   kesmor-ini set [--json] FILE KEY=VALUE...
//   kesmor-ini example          (a settings file with every default)
//   kesmor-ini --version
// Exit status: 0 every line reads as it looks (check) or the change was
// made (set); 1 check found a warning; 2 a file cannot be read, a value
// was refused or the file could not be written (nothing changed then).
#include <csignal>
#include <cstdio>

#include "cli.h"

int main(int argc, char **argv)
{
    // A file size limit (ulimit -f) makes a write fail with "the file would
    // be too large" instead of ending the program before it cleans up.
    std::signal(SIGXFSZ, SIG_IGN);
    return kesmor_ini::run_cli(argc, argv, stdout, stderr);
}
