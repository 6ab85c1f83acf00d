// The command line of kesmor-ini, apart from main so that tests run it
// with streams of their choice.
#ifndef KESMOR_CHECKER_CLI_H
#define KESMOR_CHECKER_CLI_H

#include <cstdio>

namespace kesmor_ini
{

// Runs the program on argv (argv[0] its name) and returns its exit status.
// Reports go to out, refusals to err; colour only where that stream is a
// terminal and the environment has no NO_COLOR.
int run_cli(int argc, char **argv, FILE *out, FILE *err);

} // namespace kesmor_ini

#endif
