// What set did, for a person and for tools.
#include "app.h"
#include "json.h"
#include "set.h"
#include "utf8.h"
#include "values.h"

namespace kesmor_ini
{

void print_text(const SetResult &r, std::string *out)
{
    // parse_all may have filled r.changes before something failed, so the error is told alone; the
    // list would look like changes that were made.
    if (!r.error.empty()) {
        *out += "kesmor-ini: " + visible(r.file) + ": " + visible(r.error) + "\n";
        return;
    }
    for (const Change &c : r.changes) {
        std::string key = app::settings()[c.entry].key;
        // store_changes leaves such a setting alone, so it is told as already right even when
        // others were written.
        if (c.from == c.to)
            *out += key + " already reads " + shown_value(c.entry, c.to) + "\n";
        else
            *out += key + ": " + shown_value(c.entry, c.from) + " -> " +
                    shown_value(c.entry, c.to) + "\n";
    }
    for (const std::string &n : r.notes)
        *out += "note: " + n + "\n";
    // restarts counts the attempts after the first: 1 means that the file was read twice.
    if (r.restarts)
        *out += "(another program changed the file while set worked; it was read again " +
                std::to_string(r.restarts) + (r.restarts == 1 ? " time" : " times") +
                " and changed as it then was)\n";
    std::string file = visible(r.file);
    *out += r.written ? file + " written.\n" : "Nothing to change; " + file + " not written.\n";
}

// Unlike the text form, this gives from and to as plain numbers. A setting that already had its
// value stays in the list with both equal, such as from 3 to 3.
void print_json(const SetResult &r, std::string *out)
{
    *out += "{\"file\": " + json_string(r.file) + ", \"status\": " + std::to_string(exit_status(r));
    if (!r.error.empty()) {
        *out += ", \"error\": " + json_string(r.error) + "}\n";
        return;
    }
    *out += std::string(", \"written\": ") + (r.written ? "true" : "false") +
            ", \"restarts\": " + std::to_string(r.restarts) + ", \"notes\": [";
    for (size_t i = 0; i < r.notes.size(); i++)
        *out += (i ? ", " : "") + json_string(r.notes[i]);
    *out += "], \"changes\": [";
    for (size_t i = 0; i < r.changes.size(); i++) {
        const Change &c = r.changes[i];
        *out += std::string(i ? ", " : "") +
                "{\"key\": " + json_string(app::settings()[c.entry].key) +
                ", \"from\": " + std::to_string(c.from) + ", \"to\": " + std::to_string(c.to) + "}";
    }
    *out += "]}\n";
}

} // namespace kesmor_ini
