// The call log: every host operation the module calls, in order, with
// per-operation counts that keep going while the formatting is off.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host.h"
#include "sim.h"

namespace host
{
namespace
{

// Records host operations as text lines and counts them. A Call counts in its constructor and,
// while logging is on, opens a line there; the argument methods append to it and the destructor
// closes the bracket. The sim functions read the same shared Log. calls_clear empties the lines
// and since_clear, while since_reset runs on until log_reset.
struct Log {
    std::vector<std::string> lines;
    uint32_t since_reset[OP_COUNT];
    uint32_t since_clear[OP_COUNT];
    bool on = true;
};

Log &log()
{
    static Log l;
    return l;
}

// Built from the same list as Op, so an operation's number is also its index here.
const char *const kNames[OP_COUNT] = {
#define TAP_OP(result, name, params) #name,
#include "tap_ops.h"
#undef TAP_OP
};

} // namespace

bool logging()
{
    return log().on;
}

void log_reset()
{
    Log &l = log();
    l.lines.clear();
    std::memset(l.since_reset, 0, sizeof l.since_reset);
    std::memset(l.since_clear, 0, sizeof l.since_clear);
    l.on = true;
}

Call::Call(Op op) : index_(0), active_(false), first_(true)
{
    Log &l = log();
    l.since_reset[op]++;
    l.since_clear[op]++;
    if (!l.on)
        return;
    // An index, not a reference: another Call made while this one lives can grow the vector and
    // move its strings.
    index_ = l.lines.size();
    l.lines.emplace_back(kNames[op]);
    l.lines.back().push_back('(');
    active_ = true;
}

Call::~Call()
{
    if (active_)
        line().push_back(')');
}

std::string &Call::line()
{
    return log().lines[index_];
}

void Call::arg(const char *text)
{
    std::string &l = line();
    if (!first_)
        l.append(", ");
    first_ = false;
    l.append(text);
}

Call &Call::u(uint32_t v)
{
    if (active_)
        arg(std::to_string(v).c_str());
    return *this;
}

Call &Call::i(int32_t v)
{
    if (active_)
        arg(std::to_string(v).c_str());
    return *this;
}

Call &Call::x(uint32_t v)
{
    if (active_) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%" PRIx32, v);
        arg(buf);
    }
    return *this;
}

Call &Call::s(const char *text)
{
    if (active_)
        arg(text ? ("\"" + std::string(text) + "\"").c_str() : "0");
    return *this;
}

Call &Call::p(const void *ptr)
{
    // The address is left out because it can differ from run to run.
    if (active_)
        arg(ptr ? "p" : "0");
    return *this;
}

Call &Call::result(const char *text)
{
    if (active_) {
        // Closes the bracket itself, so active_ is cleared to keep the destructor from adding a
        // second one.
        line().append(") = \"").append(text ? text : "").push_back('"');
        active_ = false; // closed already
    }
    return *this;
}

} // namespace host

namespace sim
{

const std::vector<std::string> &calls()
{
    return host::log().lines;
}

void calls_clear()
{
    host::Log &l = host::log();
    l.lines.clear();
    std::memset(l.since_clear, 0, sizeof l.since_clear);
}

// A name with "(" is compared with whole log lines, so it finds only calls logged with exactly
// those arguments. A bare name gives the counter since the last clear, which also covers calls
// made while logging was off; an unknown name gives 0.
uint32_t count(const std::string &op_name)
{
    host::Log &l = host::log();
    if (op_name.find('(') != std::string::npos) {
        uint32_t n = 0;
        for (const std::string &line : l.lines)
            n += line == op_name;
        return n;
    }
    for (uint32_t op = 0; op < host::OP_COUNT; op++)
        if (op_name == host::kNames[op])
            return l.since_clear[op];
    return 0;
}

std::vector<std::pair<std::string, uint32_t>> call_counts()
{
    std::vector<std::pair<std::string, uint32_t>> out;
    for (uint32_t op = 0; op < host::OP_COUNT; op++)
        out.emplace_back(host::kNames[op], host::log().since_reset[op]);
    return out;
}

void set_logging(bool on)
{
    // A Call already open keeps its own active_ flag, so its line is still completed.
    host::log().on = on;
}

} // namespace sim
