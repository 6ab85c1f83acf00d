/*
 * Rebuilds what is on screen from the texts the simulated host recorded. Texts are grouped into
 * rows by their y, and those rows decide whether a region is the jump window, the menu or
 * something else. The finders, the structured record and the one-line descriptions all rest on
 * that one classification. Messages whose region has gone are recovered from the call log instead.
 */
#include "screen.h"

#include <cstdlib>

#include "app.h"

namespace app
{
namespace
{

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

enum class Shows { Window, Menu, Other };

// The label is tested before the row count because both displays use the same region. Three rows
// or fewer without the window's first label count as Other, so a partly drawn menu does too.
Shows shows(const sim::Region &r)
{
    std::map<int, Row> rows = rows_of(r.handle);
    auto first = rows.find(app::kWindowRowY[0]);
    if (first != rows.end() && first->second.label == app::kWindowFirstLabel)
        return Shows::Window;
    return rows.size() > app::kWindowRows ? Shows::Menu : Shows::Other;
}

bool find_shown(Shows what, sim::Region *found)
{
    for (const sim::Region &r : sim::regions())
        if (shows(r) == what) {
            *found = r;
            return true;
        }
    return false;
}

} // namespace

std::map<int, Row> rows_of(uint16_t region)
{
    std::map<int, Row> rows;
    for (const sim::Text &t : sim::texts(region)) {
        Row &row = rows[t.y];
        if (t.x == app::kLabelX) {
            row.label = t.text;
        } else {
            row.value = t.text;
            // The cursor is told by the colour of the value text, not of the label; a row with no
            // value drawn is never selected.
            row.selected = t.fg == app::kSelectedText;
        }
    }
    return rows;
}

bool find_jump_window(sim::Region *found)
{
    return find_shown(Shows::Window, found);
}

bool find_menu(sim::Region *found)
{
    return find_shown(Shows::Menu, found);
}

// Indexed by Shown::Kind, so the order must match that enum. Shows has a different order and no
// entry for an empty screen.
const char *const kShownNames[4] = {"nothing", "window", "menu", "other"};

Shown shown()
{
    Shown s;
    std::vector<sim::Region> live = sim::regions();
    if (live.empty())
        return s;
    s.kind = Shown::Other;
    // Points into live, so that vector must stay unchanged until the rows are read. The first
    // region is the fallback when none is the window or the menu.
    const sim::Region *other = &live.front();
    for (const sim::Region &r : live) {
        Shows what = shows(r);
        if (what == Shows::Other)
            continue;
        s.kind = what == Shows::Window ? Shown::Window : Shown::Menu;
        other = &r;
        break;
    }
    for (const auto &row : rows_of(other->handle))
        s.rows.push_back(row.second);
    return s;
}

std::string describe_jump_window(const sim::Region &r)
{
    std::string text = "window";
    std::map<int, Row> rows = rows_of(r.handle);
    // Indexing with [] adds an empty row where none was drawn, so the text still has three values,
    // a missing one as "".
    for (int y : app::kWindowRowY)
        text += " " + rows[y].label + " " + quoted(rows[y].value);
    return text;
}

std::string describe_menu(const sim::Region &r)
{
    for (const auto &row : rows_of(r.handle))
        if (row.second.selected)
            return "menu, cursor on " + quoted(row.second.label) + " " + quoted(row.second.value);
    return "menu";
}

std::string describe_osd()
{
    std::string text;
    for (const sim::Region &r : sim::regions()) {
        if (!text.empty())
            text += "; ";
        Shows what = shows(r);
        if (what == Shows::Window)
            text += describe_jump_window(r);
        else if (what == Shows::Menu)
            text += describe_menu(r);
        else
            text += "region " + std::to_string(r.w) + "x" + std::to_string(r.h);
    }
    return text.empty() ? "nothing shown" : text;
}

// from is an index into the current log; Session::run_step() clears the log before each step, so
// an index taken earlier no longer fits.
std::vector<std::string> messages_since(size_t from)
{
    std::vector<std::string> found;
    const std::vector<std::string> &log = sim::calls();
    std::vector<sim::Region> live = sim::regions();
    const std::string head = "TAP_Osd_PutS(";
    for (size_t i = from; i < log.size(); i++) {
        const std::string &call = log[i];
        if (call.compare(0, head.size(), head) != 0)
            continue;
        // The region handle is the first argument, and strtol() stops at the first character after
        // its digits.
        long handle = std::strtol(call.c_str() + head.size(), nullptr, 10);
        bool alive = false;
        for (const sim::Region &r : live)
            alive = alive || r.handle == handle;
        size_t open = call.find('"');
        // Without an opening quote, close becomes npos too, and the call is passed over.
        size_t close = open == std::string::npos ? open : call.find('"', open + 1);
        if (!alive && close != std::string::npos)
            found.push_back(call.substr(open + 1, close - open - 1));
    }
    return found;
}

} // namespace app
