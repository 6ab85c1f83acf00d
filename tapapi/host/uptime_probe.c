/* Reads the first bytes of "/proc/uptime" through the C library's open(),
   from code loaded at run time. */
#include <fcntl.h>
#include <unistd.h>

int tap_probe_read_uptime(char *buffer, int size)
{
    int fd = open("/proc/uptime", O_RDONLY);
    if (fd < 0)
        return -1;
    int n = (int)read(fd, buffer, (size_t)(size - 1));
    close(fd);
    if (n < 0)
        return -1;
    buffer[n] = '\0';
    return n;
}
