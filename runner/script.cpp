// Reading the scenario language: one step per line, a '#' where a word
// begins starts a comment, words are separated by blanks and a text with
// blanks (or a leading blank) is written in double quotes. The step table
// below is the language: the reader, the help text and the messages all
// come from it.
#include "script.h"
#include "app.h"

namespace runner
{
namespace
{

// One row of the step table. name must equal the whole step name that read_step builds; form is
// shown in the help and after the problem by Parser::fail; read checks the words and makes the
// action, without running it.
struct StepRule {
    const char *name; // "key", or "expect window" for an expectation
    const char *form;
    const char *example;
    const char *what;
    StepReader read;
};

// clang-format off
const StepRule kSteps[] = {
    {"uptime", "uptime missing | empty | <text of /proc/uptime>", "uptime 5400.00 10000.00",
     "the receiver's uptime file as the module will read it (missing by default)", read_uptime},
    {"settings", "settings none | bytes <hex> | <key=value> ...", "settings timeout=5 closetime=10",
     "writes the settings file with these lines, or exactly these bytes (or removes it)",
     read_settings},
    {"state", "state <state> <sub-state>", "state 0 0x1f",
     "the host's state; keys reach the module only in 0 0x1f (the default)", read_state},
    {"osd", "osd clear | absent | <x> <y> <w> <h> [argb]", "osd 356 376 1 1 0xff203040",
     "another display of the host on its own plane, or none", read_osd},
    {"play", "play nothing | recording <min>:<sec> <blocks> at <block> | "
             "growing <slot> <id> <seconds> <blocks/s> at <block> | "
             "file <path> [at <min>:<sec>] [growing <slot> <id> <seconds>] [blocksize <bytes>]",
     "play recording 60:00 360000 at 120000",
     "what the receiver plays: a recording, one still being recorded, or a video file",
     read_play},
    {"slot", "slot <n> clear | slot <n> <id> <seconds> <blocks/s>", "slot 2 7 600 50",
     "what a recording slot records, apart from what is played", read_slot},
    {"pause", "pause on | off", "pause on", "pauses or resumes the playback", read_pause},
    {"tick", "tick <hundredths of a second>", "tick 4294967246",
     "sets the host's clock without moving the playback", read_tick},
    {"advance", "advance <hundredths of a second>", "advance 100",
     "lets time pass without any event (the playback moves on)", read_advance},
    {"wait", "wait <hundredths of a second>", "wait 150",
     "lets time pass with the host's idle events, one every 10 hundredths", read_wait},
    {"idle", "idle [param]", "idle", "one idle event", read_idle},
    {"key", "key <name> | key 0x<code>", "key Right",
     "the viewer presses a key; a colour key sends the code of the viewer's remote",
     read_key_step},
    {"command", "command <number>", "command 2",
     "a host command, as from the receiver's list of applications: 1 stops the module, 2 opens "
     "its settings menu",
     read_command},
    {"event", "event <code> <param1>", "event 0x0200 77", "any event", read_event},
    {"remote", "remote 71XX | 24XX", "remote 24XX",
     "the viewer's remote control, whose colour keys the key step sends (71XX by default)",
     read_remote},
    {"memfail", "memfail <n> | from <n> | off", "memfail 1",
     "the n-th host allocation from now fails (or every one from it on)", read_memfail},
    {"screenshot", "screenshot <name>", "screenshot 01-playing",
     "writes the screen to <out>/<name>.png", read_screenshot},
    {"start", "start", "start", "the host calls the module's TAP_Main", read_start},
    {"restart", "restart", "restart",
     "unloads the module and loads it again, receiver reset, disk kept; start follows",
     read_restart},
    {"expect answer", "expect answer <number | key name>", "expect answer 0",
     "what the module answered the last event", expect_answer},
    {"expect block", "expect block <n>", "expect block 118100",
     "the playback's position in blocks", expect_position},
    {"expect seconds", "expect seconds <n>", "expect seconds 1181",
     "the playback's position in whole seconds", expect_position},
    {"expect window", "expect window none | <last> <next> <place>",
     "expect window +3:00 \" 1:30\" +3:00",
     "the jump window's three values as drawn (a value without sign has a leading blank)",
     expect_window},
    {"expect menu", "expect menu none | open | cursor \"<label>\" | \"<label>\" <value>",
     "expect menu \"Skipping mode\" \" Fixed\"",
     "the settings menu, its cursor or the value of one row as drawn", expect_menu},
    {"expect message", "expect message none | \"<text>\"",
     "expect message \"kesmor v{version} starting ..\"",
     "the one message box shown during the last event or start ({version}: the module's version)",
     expect_message},
    {"expect stopped", "expect stopped", "expect stopped", "the module has called TAP_Exit",
     expect_stopped},
    {"expect running", "expect running", "expect running", "the module has not stopped",
     expect_stopped},
    {"expect settings", "expect settings none | contains <line> ... | <line> ...",
     "expect settings contains default_jump=185",
     "the settings file: exactly these lines, each ended by CR LF, or contains them",
     expect_settings},
    {"expect memory", "expect memory <blocks in use>", "expect memory 0",
     "how many blocks of host memory the module holds", expect_memory},
};
// clang-format on

const StepRule *find_step(const std::string &name)
{
    for (const StepRule &s : kSteps)
        if (name == s.name)
            return &s;
    return nullptr;
}

std::vector<std::string> step_names(bool expectations)
{
    std::vector<std::string> names;
    for (const StepRule &s : kSteps) {
        std::string name = s.name;
        // "expect " is 7 characters long, blank included, so the cut below leaves just the second
        // word: "expect window" gives "window".
        bool expectation = name.compare(0, 7, "expect ") == 0;
        if (expectation == expectations)
            names.push_back(expectations ? name.substr(7) : name);
    }
    // No row is named expect alone, so the list of steps gets it by hand.
    if (!expectations)
        names.push_back("expect");
    return names;
}

// "head a, b, c." broken into lines of at most 90 characters.
std::string wrapped(const std::string &head, const std::vector<std::string> &words)
{
    std::string text, line = head;
    for (size_t i = 0; i < words.size(); i++) {
        std::string word = words[i] + (i + 1 < words.size() ? "," : ".");
        // The 1 allows for the blank before the word. A line that would pass 90 is put away and
        // the next begins with three blanks, four with the one added below; a word too long for a
        // line of its own stands over the limit.
        if (line.size() + 1 + word.size() > 90) {
            text += line + "\n";
            line = "   ";
        }
        // The first word follows head directly, because head ends in its own blank ("Keys: ").
        line += (line == head ? "" : " ") + word;
    }
    return text + line + "\n";
}

} // namespace

// For a step that cannot fail once it is read: the action reports success and never touches the
// text for what was seen.
Action always(std::function<void(Run &)> change)
{
    return [change](Run &run, std::string *) {
        change(run);
        return true;
    };
}

// Returns false so that a reader can end with return p.fail(...). The row's form is added, so
// problem itself need not tell how the step is written.
bool Parser::fail(const std::string &problem)
{
    *error = problem + "; write: " + form;
    return false;
}

// n counts every word, the step's name too, and for an expectation both expect and its second
// word: expect answer 0 is 3. Needs at least one word, which read_step ensures by returning early
// on a blank line.
bool Parser::count(size_t n)
{
    if (w.size() < n)
        return fail("a word is missing after " + quoted(w.back()));
    if (w.size() > n)
        return fail(quoted(w[n]) + " is one word too many");
    return true;
}

// Fails for a missing word by way of count(i + 1), which is then bound to find too few words. It
// does not look at words after i; the readers call count for that.
bool Parser::number(size_t i, uint32_t *value)
{
    if (i >= w.size())
        return count(i + 1);
    return parse_u32(w[i], value) || fail(quoted(w[i]) + " is no number from 0 to 4294967295");
}

// The match is exact, capitals included. *picked gets the index in valid, so the order of that
// list matters to a caller that asks for it; nullptr is for one that only wants the check.
bool Parser::choice(size_t i, const std::vector<std::string> &valid, const char *what,
                    size_t *picked)
{
    if (i >= w.size())
        return count(i + 1);
    for (size_t k = 0; k < valid.size(); k++)
        if (w[i] == valid[k]) {
            if (picked)
                *picked = k;
            return true;
        }
    return fail(quoted(w[i]) + " is no " + what + " (valid: " + word_list(valid) + ")");
}

bool Parser::needs_start()
{
    // This is the state of the reading, as left by the lines read so far; the module itself is not
    // asked. fail is not used, since the form of the step is not what is wrong.
    if (state->started)
        return true;
    *error = quoted(w[0]) + " sends an event, but the module is not started: 'start' comes first";
    return false;
}

// Makes a function and not a code, because a colour key's code is known only when the step runs.
// The caller must have checked that word i exists: it is used without a check.
bool read_key(Parser &p, size_t i, KeyOf *key)
{
    std::vector<std::string> names;
    for (const app::KeyName &k : app::keys()) {
        names.push_back(k.name);
        if (!same_name(p.w[i], k.name))
            continue;
        uint32_t code = k.code;
        int colour = k.colour;
        // A negative colour marks a key with one fixed code; the others look theirs up by
        // run.remote at the time of the step.
        if (colour < 0)
            *key = [code](const Run &) { return code; };
        else
            *key = [colour](const Run &run) { return app::colour_code(run.remote, colour); };
        return true;
    }
    uint32_t code = 0;
    // A number needs the 0x in front: key 65 is refused, although parse_u32 also takes decimals.
    if (p.w[i].compare(0, 2, "0x") == 0 && parse_u32(p.w[i], &code)) {
        *key = [code](const Run &) { return code; };
        return true;
    }
    return p.fail(quoted(p.w[i]) + " is no key (valid: " + word_list(names) + ", or 0x<code>)");
}

// Turns one line into an action without running it, so a whole scenario can be read before its
// first step. For a blank or comment line it succeeds with *empty true and *action as it was; a
// caller must look at *empty first.
bool read_step(const std::string &line, ReadState *state, Action *action, bool *empty,
               std::string *error)
{
    Words words;
    if (!split_line(line, &words, error))
        return false;
    *empty = words.empty();
    if (words.empty())
        return true;
    std::string name = words[0];
    if (name == "expect") {
        if (words.size() < 2) {
            *error = "the expectation is missing after \"expect\" (valid: " +
                     word_list(step_names(true)) + ")";
            return false;
        }
        // The two words become one name, as the expectations stand in the table: "expect window".
        name += " " + words[1];
    }
    const StepRule *rule = find_step(name);
    if (!rule) {
        // The message names the word at fault, the second one after expect, and offers only names
        // of the same kind.
        bool expectation = words[0] == "expect";
        *error = quoted(words[expectation ? 1 : 0]) + " is no " +
                 (expectation ? "expectation" : "step") +
                 " (valid: " + word_list(step_names(expectation)) + ")";
        return false;
    }
    // The reader works on a copy: start and restart change the started flag while they are read,
    // and a refused line must leave the state as it was. The copy is taken over only after the
    // reader succeeded.
    ReadState next = *state;
    Parser p{words, rule->form, &next, error};
    if (!rule->read(p, action))
        return false;
    *state = next;
    return true;
}

std::string help_text()
{
    std::string text =
        "usage: tap_run [--module FILE] [--out DIR] [--state FILE] [SCENARIO.scn]\n"
        "       tap_run --help | -h\n"
        "       tap_run --version\n"
        "\n"
        "Loads the module into the replacement host the way the receiver does and runs the\n"
        "scenario (without one, the built-in demo), printing what the viewer would see.\n"
        "  --module FILE  the module (default: the one next to tap_run, else this build's)\n"
        "  --out DIR      where screenshots go (default: out)\n"
        "  --state FILE   writes the state record where the run ended (JSON, as the\n"
        "                 emulator's and the owner's pages get it)\n"
        "Exit code: 0 passed, 1 an expectation failed or the module could not run,\n"
        "2 the scenario is not understood.\n"
        "\n"
        "A scenario has one step per line; a '#' where a word begins starts a comment (in a\n"
        "word it is a letter: rec#2). A text with blanks, or a value drawn with a leading\n"
        "blank, is written in double quotes (\"My Show.ts\"), where \\\" is a quote and \\\\ a\n"
        "backslash. Times are in hundredths of a second. Every step of the language, with\n"
        "an example:\n";
    // Form, meaning and example come from the rows, so a new step shows up in the help by its row
    // alone.
    for (const StepRule &s : kSteps) {
        text +=
            "\n  " + std::string(s.form) + "\n      " + s.what + "\n      e.g. " + s.example + "\n";
    }
    std::vector<std::string> names;
    for (const app::KeyName &k : app::keys())
        names.push_back(k.name);
    // Put last, so that the wrapped list ends in ", or 0x<code>.".
    names.push_back("or 0x<code>");
    std::vector<std::string> labels;
    for (const std::string &l : app::menu_labels())
        labels.push_back(quoted(l));
    text += "\n" + wrapped("Keys: ", names) + wrapped("Menu labels: ", labels);
    return text + "The guide: docs/scenarios.md.\n";
}

} // namespace runner
