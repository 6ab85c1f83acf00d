// kesmor-ini: checks and changes kesmor's settings file on the PC.
//   kesmor-ini check [--json] FILE
//   kesmor-ini set [--json] FILE KEY=VALUE...
//   kesmor-ini example          (a settings file with every default)
// Exit status: 0 every line reads as it looks (check) or the change was
// made (set); 1 check found a warning; 2 the file cannot be read, a value
// was refused or the file could not be written (nothing changed then).
#include <cstdio>
#include <string>
#include <vector>

#include "example.h"
#include "report.h"
#include "set.h"

namespace
{

const char kUsage[] = "usage: kesmor-ini check [--json] FILE\n"
                      "       kesmor-ini set [--json] FILE KEY=VALUE...\n"
                      "       kesmor-ini example\n"
                      "check explains every line of a kesmor.ini as the module reads it and lists\n"
                      "the settings it gives; set changes settings in an existing file the way\n"
                      "the settings menu does (a VALUE is a number or, for a choice, its name:\n"
                      "skipmode=Fixed); example prints a settings file with every setting at its\n"
                      "default (kesmor-ini example > kesmor.ini starts one). --json reports for\n"
                      "other programs. Exit status: 0 fine, 1 warnings, 2 not read or refused.\n"
                      "The user guide, manual.md, says more.\n";

int usage(FILE *to, int status)
{
    std::fputs(kUsage, to);
    return status;
}

int emit(const std::string &text, int status)
{
    std::fputs(text.c_str(), status == kesmor_ini::EXIT_UNREADABLE ? stderr : stdout);
    return status;
}

int check(const std::vector<std::string> &args, bool json)
{
    if (args.size() != 1)
        return usage(stderr, kesmor_ini::EXIT_UNREADABLE);
    kesmor_ini::Report r = kesmor_ini::check_file(args[0]);
    std::string out;
    json ? kesmor_ini::print_json(r, &out) : kesmor_ini::print_text(r, &out);
    int status = kesmor_ini::exit_status(r);
    return json ? (std::fputs(out.c_str(), stdout), status) : emit(out, status);
}

int set(const std::vector<std::string> &args, bool json)
{
    if (args.size() < 2)
        return usage(stderr, kesmor_ini::EXIT_UNREADABLE);
    std::vector<std::string> assignments(args.begin() + 1, args.end());
    kesmor_ini::SetResult r = kesmor_ini::set_file(args[0], assignments);
    std::string out;
    json ? kesmor_ini::print_json(r, &out) : kesmor_ini::print_text(r, &out);
    int status = kesmor_ini::exit_status(r);
    return json ? (std::fputs(out.c_str(), stdout), status) : emit(out, status);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args;
    bool json = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--json")
            json = true;
        else if (a == "--help" || a == "-h")
            return usage(stdout, 0);
        else
            args.push_back(a);
    }
    if (args.empty())
        return usage(stderr, kesmor_ini::EXIT_UNREADABLE);
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "check")
        return check(args, json);
    if (command == "set")
        return set(args, json);
    if (command == "example" && args.empty())
        return std::fputs(kesmor_ini::example_file().c_str(), stdout) < 0;
    std::fprintf(stderr, "kesmor-ini: unknown command '%s'\n", command.c_str());
    return usage(stderr, kesmor_ini::EXIT_UNREADABLE);
}
