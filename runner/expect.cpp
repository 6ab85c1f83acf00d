// The expectations: "expect <what> ...", each comparing what the module did
// with what the scenario says, exactly as the host received it.
#include "app.h"
#include "kesmor_version.h"
#include "screen.h"
#include "script.h"
#include "sim.h"

namespace runner
{
namespace
{

// Writes *seen only on failure, so a passing expectation leaves the caller's text alone. The
// callers phrase what as the expected state followed by what was seen instead.
bool check(bool ok, std::string *seen, const std::string &what)
{
    if (!ok)
        *seen = what;
    return ok;
}

// An expected message with each "{version}" replaced by the module's
// version, so that scenarios need not name it.
std::string with_version(std::string text)
{
    const std::string mark = "{version}";
    // The search goes on from the start of the inserted text, so it ends only as long as the
    // version does not itself contain the mark.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), KESMOR_VERSION);
    return text;
}

// A file's text with its line ends shown: "a=1\r\nb=2\r\n" as a=1\r\nb=2\r\n.
std::string visible(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return quoted(out);
}

// The file's lines, each without its line end; *crlf false when a line
// ends otherwise than CR LF (the last one too).
std::vector<std::string> lines_of(const std::string &text, bool *crlf)
{
    std::vector<std::string> lines;
    *crlf = true;
    size_t pos = 0;
    // Example: "a=1\r\nb=2" gives the lines a=1 and b=2 with *crlf false, because the last line
    // has no end. Once false it stays false. An empty text gives no lines and leaves *crlf true.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? end : end - pos);
        bool cr = !line.empty() && line.back() == '\r';
        if (cr)
            line.pop_back();
        *crlf = *crlf && cr && end != std::string::npos;
        lines.push_back(line);
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Without contains the whole file must match: the same lines in the same order, each ended by CR
// LF. With contains each wanted line must equal some whole line of the file; order, further lines
// and the kind of line end do not count.
bool settings_hold(bool contains, const Words &want, const std::string &text)
{
    bool crlf = false;
    std::vector<std::string> lines = lines_of(text, &crlf);
    if (!contains)
        return crlf && lines == want;
    for (const std::string &line : want) {
        bool found = false;
        for (const std::string &l : lines)
            found = found || l == line;
        if (!found)
            return false;
    }
    return true;
}

} // namespace

bool expect_answer(Parser &p, Action *a)
{
    KeyOf key;
    uint32_t n = 0;
    if (!p.count(3))
        return false;
    // A number is tried first, so 0x10015 is compared as it stands; anything else must be a key. A
    // colour key gets its code when the step runs, from the remote set by then.
    if (parse_u32(p.w[2], &n))
        key = [n](const Run &) { return n; };
    else if (!read_key(p, 2, &key))
        return false;
    *a = [key](Run &run, std::string *seen) {
        uint32_t want = key(run);
        if (!run.answered)
            return check(false, seen,
                         "answer " + answer_text(want) + ", but no event was delivered");
        return check(run.answer == want, seen,
                     "answer " + answer_text(want) + ", saw " + answer_text(run.answer));
    };
    return true;
}

bool expect_position(Parser &p, Action *a)
{
    uint32_t n = 0;
    bool seconds = p.w[1] == "seconds";
    if (!p.count(3) || !p.number(2, &n))
        return false;
    *a = [n, seconds](Run &run, std::string *seen) {
        uint32_t block = sim::current_block();
        // A zero rate would be divided by below. The division rounds down: at 100 blocks per
        // second, blocks 118100 to 118199 are all second 1181.
        if (seconds && run.bps == 0)
            return check(false, seen,
                         "second " + std::to_string(n) +
                             ", but no play step gave the blocks per second");
        uint32_t got = seconds ? block / run.bps : block;
        return check(got == n, seen,
                     std::string(seconds ? "second " : "block ") + std::to_string(n) + ", saw " +
                         position(run, block));
    };
    return true;
}

bool expect_window(Parser &p, Action *a)
{
    if (p.w.size() == 3 && p.w[2] == "none") {
        *a = [](Run &, std::string *seen) {
            sim::Region r;
            return check(!app::find_jump_window(&r), seen, "no window, saw " + app::describe_osd());
        };
        return true;
    }
    // A single third word other than "none" fails here; choice is called for its message, which
    // names the valid word.
    if (p.w.size() == 3)
        return p.choice(2, {"none"}, "window state", nullptr);
    if (!p.count(5))
        return false;
    // Built in the form that describe_jump_window gives, since the two texts are compared whole: a
    // leading blank in a value counts.
    std::string want =
        "window last: " + quoted(p.w[2]) + " next: " + quoted(p.w[3]) + " place: " + quoted(p.w[4]);
    *a = [want](Run &, std::string *seen) {
        sim::Region r;
        std::string got =
            app::find_jump_window(&r) ? app::describe_jump_window(r) : app::describe_osd();
        return check(got == want, seen, want + ", saw " + got);
    };
    return true;
}

bool expect_menu(Parser &p, Action *a)
{
    if (p.w.size() == 3 && (p.w[2] == "none" || p.w[2] == "open")) {
        bool open = p.w[2] == "open";
        *a = [open](Run &, std::string *seen) {
            sim::Region r;
            return check(app::find_menu(&r) == open, seen,
                         std::string(open ? "the menu" : "no menu") + ", saw " +
                             app::describe_osd());
        };
        return true;
    }
    if (p.w.size() == 3)
        return p.choice(2, {"none", "open"}, "menu state", nullptr);
    if (!p.count(4))
        return false;
    // Both forms have four words: cursor "<label>" has the label in the last place, "<label>"
    // <value> in the third.
    bool cursor = p.w[2] == "cursor";
    size_t at = cursor ? 3 : 2;
    // Checking the label while reading makes a misspelled one a refused line, not an expectation
    // that fails when it runs.
    if (!p.choice(at, app::menu_labels(), "menu label", nullptr))
        return false;
    std::string label = p.w[at], value = cursor ? "" : p.w[3];
    *a = [cursor, label, value](Run &, std::string *seen) {
        sim::Region r;
        if (!app::find_menu(&r))
            return check(false, seen, "the menu, saw " + app::describe_osd());
        for (const auto &row : app::rows_of(r.handle)) {
            if (row.second.label != label)
                continue;
            if (cursor)
                return check(row.second.selected, seen,
                             "the cursor on " + quoted(label) + ", saw " + app::describe_menu(r));
            return check(row.second.value == value, seen,
                         quoted(label) + " " + quoted(value) + ", saw " + quoted(row.second.value));
        }
        return check(false, seen, "a menu row " + quoted(label) + ", but the menu has none");
    };
    return true;
}

bool expect_message(Parser &p, Action *a)
{
    if (!p.count(3))
        return false;
    std::string want = with_version(p.w[2]);
    *a = [want](Run &run, std::string *seen) {
        std::string got;
        for (const std::string &m : run.messages)
            got += (got.empty() ? "" : ", ") + quoted(m);
        // Exactly one message must have been shown: the wanted text beside a second message fails.
        // The word none is taken as no message, so a box with just that text cannot be expected.
        bool ok = want == "none" ? run.messages.empty()
                                 : run.messages.size() == 1 && run.messages[0] == want;
        return check(ok, seen,
                     (want == "none" ? "no message" : "message " + quoted(want)) +
                         " in the last step, saw " + (got.empty() ? "none" : got));
    };
    return true;
}

bool expect_stopped(Parser &p, Action *a)
{
    bool stopped = p.w[1] == "stopped";
    if (!p.count(2))
        return false;
    *a = [stopped](Run &, std::string *seen) {
        // The text is used only when the check fails, so a stopped module here means that running
        // was expected, and the other way round.
        return check(sim::exited() == stopped, seen,
                     sim::exited() ? "running, saw the module stopped" : "stopped, saw it running");
    };
    return true;
}

bool expect_settings(Parser &p, Action *a)
{
    if (p.w.size() < 3)
        return p.fail("the lines of the file are missing");
    // Only a lone none means no file; followed by more words it is a line to be found. contains is
    // a keyword however many words follow.
    bool none = p.w.size() == 3 && p.w[2] == "none";
    bool contains = p.w[2] == "contains";
    if (contains && p.w.size() < 4)
        return p.fail("the lines the file contains are missing");
    Words want(p.w.begin() + (contains ? 3 : 2), p.w.end());
    *a = [none, contains, want](Run &, std::string *seen) {
        std::string text;
        bool present = sim::read_file(app::kSettingsFile, &text);
        // Settles the cases without two texts to compare. The step holds only for none with no
        // file (true != false); none with a file and lines without a file both make the two flags
        // equal and fail.
        if (none || !present)
            return check(none != present, seen,
                         none ? "no settings file, saw " + visible(text)
                              : "a settings file, saw none");
        // Only for the message: the wanted lines get their CR LF so that both texts are shown in
        // the same form.
        std::string lines;
        for (const std::string &line : want)
            lines += line + "\r\n";
        return check(settings_hold(contains, want, text), seen,
                     std::string(contains ? "the settings file to contain the lines "
                                          : "the settings file ") +
                         visible(lines) + ", saw " + visible(text));
    };
    return true;
}

bool expect_memory(Parser &p, Action *a)
{
    uint32_t n = 0;
    if (!p.count(3) || !p.number(2, &n))
        return false;
    *a = [n](Run &, std::string *seen) {
        uint32_t got = sim::mem_stats().blocks;
        return check(got == n, seen,
                     std::to_string(n) + " blocks in use, saw " + std::to_string(got));
    };
    return true;
}

} // namespace runner
