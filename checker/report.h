// What kesmor-ini finds in a settings file: an explanation of every line
// and the table of settings the module runs with. The effective values come
// from the module's own store (lib/), given each setting's compiled-in
// default and limits (app::settings); the explanations are analysis on top
// of what the store reads.
#ifndef KESMOR_CHECKER_REPORT_H
#define KESMOR_CHECKER_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace kesmor_ini
{

// Exit statuses of the checker.
enum { EXIT_CLEAN = 0, EXIT_WARNINGS = 1, EXIT_UNREADABLE = 2 };

// Ok: a setting that reads as it looks. Info: a line the module ignores,
// as it looks like it would (a remark). Warning: the line does not read as
// it looks. Error: the file is not read at all.
enum class Severity { Ok, Info, Warning, Error };
// "ok", "note", "warning" or "error".
const char *severity_name(Severity s);

// One thing the checker says. Its code is stable and names what was found
// (the user guide lists every code); the message is for a person and may
// be worded anew.
struct Finding {
    Severity severity;
    const char *code;
    std::string key; // the setting concerned; empty when none
    std::string message;
    int line = 0;       // from 1
    int column = 0;     // byte of the line from 1 (after a byte-order mark)
    bool reads = false; // the module reads value for key here
    int32_t value = 0;
    int stands_for = 1; // findings alike that this one reports together (see kShownAlike)
};

// Findings alike, of one code on one line, shown each before the rest are
// reported together in one; so are lines alike in a row (each nothing but
// a later occurrence of the same key, never read). A file that repeats one
// thing a hundred thousand times gets a report of its own size, not one
// many times larger, and the summary still counts every one.
constexpr int kShownAlike = 5;

struct Line {
    int number; // from 1
    std::string text;
    std::vector<Finding> findings;
    int through = 0; // when not 0: the lines alike from number to through, not shown
};

struct Setting {
    int entry; // index in the settings table
    std::string key, label;
    int32_t value;
    bool from_file; // false: the compiled-in default
    int line;       // the line it comes from, 0 for a default
};

struct Report {
    std::string file;
    std::string error;           // why the file cannot be read; empty when it was read
    const char *error_code = ""; // its code
    std::vector<Finding> notes;  // on the file as a whole
    std::vector<Line> lines;     // lines that are not empty
    std::vector<Setting> settings;
    int warnings = 0;
};

// Reads and explains the settings file at path (a PC path). A binary file
// is refused unless any_bytes is set (for the comparison with the module
// on fuzzing inputs).
Report check_file(const std::string &path, bool any_bytes = false);
int exit_status(const Report &report);

// The report for a person and an editor: a line FILE:LINE:COL: severity:
// message [code] for each finding with the line of the file below it, the
// settings table and a summary. colour: severities in colour, for a terminal.
void print_text(const Report &report, bool colour, std::string *out);
// The report for tools: one JSON object on one line.
void print_json(const Report &report, std::string *out);

} // namespace kesmor_ini

#endif
