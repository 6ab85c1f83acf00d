// The host's formatter: standard formatted printing into the caller's
// buffer, which must be large enough (as on the receiver).
#include <cstdarg>
#include <cstdio>

#include "host.h"

namespace host
{

int sim_TAP_SPrint(char *buffer, const char *format, ...)
{
    Call call(OP_TAP_SPrint);
    call.p(buffer).s(format);
    if (!buffer || !format)
        return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsprintf(buffer, format, args);
    va_end(args);
    call.result(buffer);
    return n;
}

} // namespace host
