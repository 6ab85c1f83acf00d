/*
 * Turns the argument list into one command, runs it and hands back an exit status. run_cli
 * separates options from plain words, takes the first word as the command and passes the rest,
 * with both streams, to check or set. Those get a result from check_file or set_file, have it
 * rendered into a string and choose the stream by exit status and --json. No state is kept between
 * calls.
 */
#include "cli.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "example.h"
#include "kesmor_version.h"
#include "report.h"
#include "set.h"
#include "utf8.h"

namespace kesmor_ini
{
namespace
{

const char kUsage[] = "usage: kesmor-ini check [--json] FILE...\n"
                      "       kesmor-ini set [--json] FILE KEY=VALUE...\n"
                      "       kesmor-ini example\n"
                      "       kesmor-ini --version\n"
                      "check explains every line of a kesmor.ini as the module reads it, one\n"
                      "FILE:LINE:COL: severity: message [code] line per finding, and lists the\n"
                      "settings it gives; set changes settings in an existing file the way\n"
                      "the settings menu does (a VALUE is a number or, for a choice, its name:\n"
                      "skipmode=Fixed); example prints a settings file with every setting at its\n"
                      "default (kesmor-ini example > kesmor.ini starts one). --json reports for\n"
                      "other programs, one JSON object per file and line. Colour on a terminal\n"
                      "unless NO_COLOR is set. Exit status: 0 fine, 1 warnings, 2 not read or\n"
                      "refused. The user guide, manual.md, says more.\n";

struct Streams {
    FILE *out, *err;
};

int usage(FILE *to, int status)
{
    std::fputs(kUsage, to);
    return status;
}

// A command given too little or too much: what is missing or extra, then
// the command's own usage line, not the whole text.
int wrong(FILE *to, const std::string &what, const char *line)
{
    // The message may quote an argument as typed, so it goes through visible; line is the
    // program's own text and is printed as it is.
    std::fprintf(to, "kesmor-ini: %s\nusage: kesmor-ini %s\n(kesmor-ini --help says more)\n",
                 visible(what).c_str(), line);
    return EXIT_UNREADABLE;
}

// NO_COLOR set at all, even empty, keeps the output plain.
bool colour_for(FILE *stream)
{
    return isatty(fileno(stream)) && !std::getenv("NO_COLOR");
}

int check(const std::vector<std::string> &files, bool json, Streams s)
{
    if (files.empty())
        return wrong(s.err, "check needs the FILE to check", "check [--json] FILE...");
    // The worst file decides the status: files that give 0, 2 and 1 end in 2, and a file that
    // cannot be read does not stop the later ones.
    int status = EXIT_CLEAN;
    bool first = true;
    for (const std::string &file : files) {
        Report r = check_file(file);
        int one = exit_status(r);
        status = std::max(status, one);
        // JSON stays on out even for an unreadable file, so a reading program finds one object per
        // file there. Colour is then decided for the stream chosen here.
        FILE *to = json || one != EXIT_UNREADABLE ? s.out : s.err;
        std::string text;
        if (json)
            print_json(r, &text);
        else
            print_text(r, colour_for(to), &text);
        // Of several files, each report opens with a heading that names
        // its file (an error line names it already).
        if (!json && to == s.out && files.size() > 1)
            text = "==> " + visible(file) + " <==\n" + text;
        if (!json && to == s.out && !first)
            text = "\n" + text;
        // Stays true until a report has gone to out. If the first of three files is unreadable,
        // the second report has no blank line above it and the third has one.
        first = first && to != s.out;
        std::fputs(text.c_str(), to);
        // Flushed per file so that reports on out and errors on err appear in the order of the
        // files when both reach the same place.
        std::fflush(to);
    }
    return status;
}

int set(const std::vector<std::string> &args, bool json, Streams s)
{
    const char line[] = "set [--json] FILE KEY=VALUE...";
    if (args.empty())
        return wrong(s.err, "set needs the FILE to change and at least one KEY=VALUE", line);
    if (args.size() < 2)
        return wrong(s.err,
                     "set needs at least one KEY=VALUE after " + args[0] +
                         " (kesmor-ini example lists every key)",
                     line);
    std::vector<std::string> assignments(args.begin() + 1, args.end());
    // All assignments go in one call, in the order given, and yield one result and one status.
    SetResult r = set_file(args[0], assignments);
    std::string out;
    json ? print_json(r, &out) : print_text(r, &out);
    int status = exit_status(r);
    std::fputs(out.c_str(), json || status != EXIT_UNREADABLE ? s.out : s.err);
    return status;
}

} // namespace

int run_cli(int argc, char **argv, FILE *out, FILE *err)
{
    std::vector<std::string> args;
    bool json = false, options = true;
    // Options count anywhere, also after the command. After "--" every argument is a plain word,
    // so "check -- -a.ini" names the file -a.ini; a lone "-" is a plain word too.
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (options && a == "--")
            options = false;
        else if (options && a == "--json")
            json = true;
        else if (options && (a == "--help" || a == "-h"))
            return usage(out, EXIT_CLEAN);
        else if (options && a == "--version")
            return std::fputs("kesmor-ini " KESMOR_VERSION "\n", out) < 0;
        else if (options && a.size() > 1 && a[0] == '-') {
            std::fprintf(err, "kesmor-ini: unknown option '%s'\n", visible(a).c_str());
            return usage(err, EXIT_UNREADABLE);
        } else
            args.push_back(a);
    }
    if (args.empty())
        return usage(err, EXIT_UNREADABLE);
    std::string command = args[0];
    // With the command removed, args[0] is the FILE for check and set.
    args.erase(args.begin());
    Streams s{out, err};
    if (command == "check")
        return check(args, json, s);
    if (command == "set")
        return set(args, json, s);
    if (command == "example" && args.empty())
        return std::fputs(example_file().c_str(), out) < 0;
    // Reached only with words left over, so args[0] exists; "example a b c" reports 'a' and 2
    // more.
    if (command == "example")
        return wrong(
            err,
            "example takes no FILE or setting, but was given '" + args[0] + "'" +
                (args.size() > 1 ? " and " + std::to_string(args.size() - 1) + " more" : "") +
                " (kesmor-ini example > kesmor.ini writes the file)",
            "example");
    std::fprintf(err, "kesmor-ini: unknown command '%s'\n", visible(command).c_str());
    return usage(err, EXIT_UNREADABLE);
}

} // namespace kesmor_ini
