// The receiver's uptime, read from the first number of "/proc/uptime"
// ("12345.67 23456.78"). The number is parsed here digit by digit, so the
// decimal point is always '.' and the process's locale is neither read nor
// changed: other code of the firmware's process keeps its own locale.
// Leading blanks are skipped; anything else before the number, or no
// number at all, gives 0, as does a file that cannot be opened or read.
#include <fcntl.h>
#include <unistd.h>

#include "tapini.h"

// Reads up to size - 1 bytes of the file's first line; the text ends with a
// NUL. Returns the number of bytes read, 0 when nothing could be read.
static int read_first_line(int fd, char *text, int size)
{
    int length = 0;
    while (length < size - 1) {
        ssize_t got = read(fd, text + length, static_cast<size_t>(size - 1 - length));
        if (got <= 0)
            break;
        length += static_cast<int>(got);
    }
    text[length] = '\0';
    return length;
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

uint32_t GetUptime(void)
{
    int fd = open("/proc/uptime", O_RDONLY);
    if (fd < 0)
        return 0;
    char text[40];
    int length = read_first_line(fd, text, sizeof text);
    close(fd);
    if (length == 0)
        return 0;

    const char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    // The number in hundredths, digit by digit: every digit before the
    // point and at most two after it (any further ones are dropped), then
    // tens for each of the two that are missing. Unsigned arithmetic:
    // beyond 2^32 hundredths the value wraps.
    uint32_t value = 0;
    int fraction = -1; // digits taken after the point; -1: no point yet
    bool number = false;
    for (;; p++) {
        if (is_digit(*p)) {
            number = true;
            if (fraction < 2) {
                value = value * 10u + static_cast<uint32_t>(*p - '0');
                if (fraction >= 0)
                    fraction++;
            }
        } else if (*p == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (!number)
        return 0;
    for (int taken = fraction < 0 ? 0 : fraction; taken < 2; taken++)
        value *= 10u;
    return value;
}
