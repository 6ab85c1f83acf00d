/*
 * Loads the stripped module the way the receiver does, under uClibc-ng's
 * own loader, with the C host of host.c (the listed operations only), and
 * drives it: a jump by the settings read at start, a change made in the
 * settings menu, and a restart that reads the change.
 *   driver <work folder> <module>
 * The work folder gets ProgramFiles/Auto, ProgramFiles/Settings and
 * tapapi/libtap.so (the host, linked there by the caller); the module names
 * its host "../../tapapi/libtap.so", so it is opened from ProgramFiles/Auto.
 * Prints one line per check and "N passed, N failed"; exit 1 on a failure.
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef uint32_t (*Handler)(uint16_t, uint32_t, uint32_t);
typedef void (*Entry)(void);

enum { RIGHT = 0x10015, DOWN = 0x1001d, CLOSE = 0x10017 };
enum { EVT_IDLE = 0, EVT_KEY = 0x100, EVT_TAP_COMMAND = 0xB00 };

static int passed, failed;
static void *host, *module;
static char settings[600];

static void check(int ok, const char *what)
{
    printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (ok)
        passed++;
    else
        failed++;
}

static void *need(const char *name)
{
    void *p = dlsym(host, name);
    if (!p)
        printf("host lacks %s\n", name);
    return p;
}

static Handler start(const char *path)
{
    module = dlopen(path, RTLD_NOW);
    if (!module) {
        printf("dlopen: %s\n", dlerror());
        return NULL;
    }
    int (*init)(Entry *) = (int (*)(Entry *))dlsym(module, "__TAP_Init_");
    Entry table[2] = {NULL, NULL};
    if (!init || init(table) != 0 || !table[0] || ((int (*)(void))table[0])() != 1)
        return NULL;
    return (Handler)table[1];
}

static int file_is(const char *text)
{
    char buffer[200] = "";
    FILE *f = fopen(settings, "rb");
    if (!f)
        return 0;
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    buffer[n] = 0;
    return strcmp(buffer, text) == 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: driver <work folder> <module>\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0); /* each line out before a crash */
    char path[600];
    snprintf(path, sizeof path, "%s/tapapi/libtap.so", argv[1]);
    host = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (!host) {
        printf("dlopen host: %s\n", dlerror());
        return 1;
    }
    void (*set_root)(const char *) = (void (*)(const char *))need("uhost_set_root");
    void (*play)(uint16_t, uint8_t, uint32_t, uint32_t) =
        (void (*)(uint16_t, uint8_t, uint32_t, uint32_t))need("uhost_play");
    uint32_t (*block)(void) = (uint32_t(*)(void))need("uhost_current_block");
    void (*set_tick)(uint32_t) = (void (*)(uint32_t))need("uhost_set_tick");
    uint32_t (*get_tick)(void) = (uint32_t(*)(void))need("uhost_tick");
    int (*regions)(void) = (int (*)(void))need("uhost_regions");
    if (!set_root || !play || !block || !set_tick || !get_tick || !regions)
        return 1;
    set_root(argv[1]);
    snprintf(settings, sizeof settings, "%s/ProgramFiles/Settings/kesmor.ini", argv[1]);
    FILE *f = fopen(settings, "wb");
    if (!f || fputs("default_jump=60\r\ntimeout=45\r\n", f) < 0 || fclose(f) != 0)
        return 1;
    snprintf(path, sizeof path, "%s/ProgramFiles/Auto", argv[1]);
    if (chdir(path) != 0)
        return 1;

    play(60, 0, 360000, 36000); /* 100 blocks a second, at 6:00 */
    Handler handler = start(argv[2]);
    check(handler != NULL, "the module loads and starts");
    if (!handler)
        return 1;
    check(handler(EVT_KEY, RIGHT, 0) == 0, "Right is the module's");
    check(block() == 42100, "the jump goes default_jump=60 seconds (and one) ahead");
    check(handler(EVT_TAP_COMMAND, 2, 0) == 1, "the settings menu opens");
    for (int i = 0; i < 9; i++)
        handler(EVT_KEY, DOWN, 0);
    handler(EVT_KEY, RIGHT, 0); /* timeout 45 -> 46 */
    handler(EVT_KEY, CLOSE, 0);
    check(file_is("default_jump=60\r\ntimeout=46\r\n"), "the menu saves timeout=46");
    check(handler(EVT_TAP_COMMAND, 1, 0) == 1, "the stop command ends the module");
    dlclose(module);

    play(60, 0, 360000, 36000);
    handler = start(argv[2]);
    check(handler != NULL, "the module starts again");
    if (!handler)
        return 1;
    uint32_t t = get_tick();
    handler(EVT_KEY, RIGHT, 0);
    set_tick(t + 4550);
    handler(EVT_IDLE, 0, 0);
    check(regions() == 1, "the window is still open after 45.5 seconds (timeout 46 read)");
    set_tick(t + 4650);
    handler(EVT_IDLE, 0, 0);
    check(regions() == 0, "the window is closed after 46.5 seconds");
    handler(EVT_TAP_COMMAND, 1, 0);
    dlclose(module);
    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
