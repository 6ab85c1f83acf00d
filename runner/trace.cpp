// Events handed to the module and the trace lines that tell what the
// viewer saw.
#include "app.h"
#include "screen.h"
#include "script.h"
#include "sim.h"

namespace runner
{

void Run::print(const std::string &line) const
{
    trace("[t=" + hundredths(sim::tick()) + "] " + line);
}

std::string answer_text(uint32_t answer)
{
    if (answer == 0)
        return "0";
    std::string name = app::key_name(answer);
    return hex(answer) + (name.empty() ? "" : " " + name);
}

std::string position(const Run &run, uint32_t block)
{
    std::string text = "block " + std::to_string(block);
    // With no block rate the seconds are left out, which also avoids dividing by zero. At 100
    // blocks a second, block 118100 reads "(1181 s)".
    if (run.bps)
        text += " (" + std::to_string(block / run.bps) + " s)";
    return text;
}

void deliver(Run &run, uint16_t event, uint32_t param1, const std::string &what, bool quiet)
{
    if (sim::exited()) {
        run.answered = false;
        if (!quiet)
            run.print(what + ": not delivered, the module has stopped");
        return;
    }
    size_t from = sim::calls().size();
    uint32_t before = sim::current_block();
    std::string osd_before = quiet ? app::describe_osd() : std::string();
    std::string stamp = "[t=" + hundredths(sim::tick()) + "] ";
    run.answer = run.entries.event(event, param1, 0);
    run.answered = true;
    run.messages = app::messages_since(from);
    uint32_t after = sim::current_block();
    std::string osd = app::describe_osd();
    if (quiet && osd == osd_before && run.messages.empty())
        return;
    std::string line =
        stamp + what + " -> " + answer_text(run.answer) + " | " + position(run, before);
    if (after != before)
        line += " -> " + position(run, after);
    for (const std::string &m : run.messages)
        line += " | message " + quoted(m);
    run.trace(line + " | " + osd + (sim::exited() ? " | module stopped" : ""));
}

} // namespace runner
