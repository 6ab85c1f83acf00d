// Virtual time and the host's state. The tick counter counts hundredths
// of a second and moves only when the module waits or a test advances it;
// there is no wall clock anywhere in the simulated receiver.
#include "host.h"
#include "sim.h"

namespace host
{
namespace
{

struct Clock {
    uint32_t tick;
    uint32_t state;
    uint32_t sub_state;
    bool exited;
};

Clock g_clock = {0, STATE_Normal, SUBSTATE_Normal, false};

} // namespace

void clock_reset()
{
    g_clock = Clock{0, STATE_Normal, SUBSTATE_Normal, false};
}

uint32_t sim_TAP_GetTick(void)
{
    Call{OP_TAP_GetTick};
    return g_clock.tick;
}

void sim_TAP_GetState(uint32_t *state, uint32_t *subState)
{
    Call{OP_TAP_GetState}.p(state).p(subState);
    if (state)
        *state = g_clock.state;
    if (subState)
        *subState = g_clock.sub_state;
}

void sim_TAP_Exit(void)
{
    Call{OP_TAP_Exit};
    g_clock.exited = true;
}

namespace
{
sim::DelayHook g_delay_hook = nullptr;
void *g_delay_context = nullptr;
} // namespace

void sim_TAP_Delay(uint32_t ticks)
{
    Call{OP_TAP_Delay}.u(ticks);
    if (g_delay_hook)
        g_delay_hook(g_delay_context, ticks);
    sim::advance(ticks);
}

void sim_TAP_Sleep(uint32_t ticks)
{
    Call{OP_TAP_Sleep}.u(ticks);
    sim::advance(ticks);
}

} // namespace host

namespace sim
{

uint32_t tick()
{
    return host::g_clock.tick;
}

void on_delay(DelayHook hook, void *context)
{
    host::g_delay_hook = hook;
    host::g_delay_context = context;
}

void advance(uint32_t ticks)
{
    host::g_clock.tick += ticks; // wraps at 2^32 like the receiver's counter
    host::playback_advance(ticks);
}

void set_tick(uint32_t t)
{
    host::g_clock.tick = t;
}

void set_state(uint32_t state, uint32_t sub_state)
{
    host::g_clock.state = state;
    host::g_clock.sub_state = sub_state;
}

bool exited()
{
    return host::g_clock.exited;
}

} // namespace sim
