/*
 * A replacement host in C for the load test under uClibc-ng: libtap.so of a
 * receiver that offers the interface's listed operations only (no
 * TAP_Hdd_Rename, no TAP_Hdd_GetCurrentDir). It is built against uClibc-ng
 * itself, which the C++ host (libstdc++, FreeType, libpng) is not; it keeps
 * just enough of a receiver for the test: a virtual clock, a played
 * recording, a count of live OSD regions and a disk in a folder.
 */
#define TAPAPI_DEFINES_OPS
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tap.h"

/* Virtual time: it moves just through uhost_set_tick and delay, so the driver can put the clock at
   45.5 seconds and get the same result on a machine of any speed. */
static uint32_t tick;
static int exited;
/* next_region only climbs, so the first handle is 1 and a deleted one is not given out again. */
static int regions, next_region = 1;
static uint16_t minutes;
static uint8_t seconds;
static uint32_t total_blocks, current_block;
static char root[256];
/* A receiver path without root in front, changed by hdd_change_dir alone; the driver's chdir moves
   the process's own folder and leaves this one as it is. */
static char cwd[256] = "/ProgramFiles";

/* ---- control, for the driver ---- */
void uhost_set_root(const char *folder)
{
    /* Must come before the first disk call, since every receiver path is built behind root. */
    snprintf(root, sizeof root, "%s", folder);
}
void uhost_play(uint16_t min, uint8_t sec, uint32_t total, uint32_t current)
{
    minutes = min;
    seconds = sec;
    total_blocks = total;
    current_block = current;
}
uint32_t uhost_current_block(void)
{
    return current_block;
}
void uhost_set_tick(uint32_t t)
{
    tick = t;
}
uint32_t uhost_tick(void)
{
    return tick;
}
int uhost_regions(void)
{
    return regions;
}
int uhost_exited(void)
{
    return exited;
}

/* ---- memory, time, state ---- */
static void *mem_alloc(uint32_t size)
{
    /* malloc(0) may return null, which a caller would read as out of memory; one byte avoids that. */
    return malloc(size ? size : 1);
}
static int32_t mem_free(const void *block)
{
    free((void *)block);
    return 0;
}
static void mem_set(void *block, uint8_t value, uint32_t count)
{
    memset(block, value, count);
}
static void mem_cpy(void *dst, const void *src, uint32_t count)
{
    memcpy(dst, src, count);
}
static uint32_t get_tick(void)
{
    return tick;
}
static void get_state(uint32_t *state, uint32_t *sub_state)
{
    *state = STATE_Normal;
    *sub_state = SUBSTATE_Normal;
}
static void do_exit(void)
{
    /* Returns to the caller, unlike a real exit, so the driver keeps running; the flag stays set
       over a restart of the module. */
    exited = 1;
}
static void delay(uint32_t ticks)
{
    /* No real waiting: the clock jumps ahead at once, so a loop that polls get_tick between delays
       still comes to its end. */
    tick += ticks;
}
static int sprint(char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

/* ---- on-screen display: regions are counted, nothing is drawn ---- */
static int32_t osd_create(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t lut, int32_t flag)
{
    (void)x, (void)y, (void)w, (void)h, (void)lut, (void)flag;
    regions++;
    return next_region++;
}
static int32_t osd_delete(uint16_t region)
{
    (void)region;
    /* The handle is not checked, so each create needs exactly one delete for the count to return
       to 0, which the driver takes for a closed window. */
    regions--;
    return 0;
}
static int32_t osd_box(uint16_t region, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                       uint32_t edge1, uint32_t edge2, uint32_t fill)
{
    (void)region, (void)x, (void)y, (void)w, (void)h, (void)edge1, (void)edge2, (void)fill;
    return 0;
}
static int32_t osd_puts(uint16_t region, uint32_t x, uint32_t y, int32_t right, const char *text,
                        uint32_t fg, uint32_t bg, uint8_t font, uint8_t size, uint8_t dot,
                        uint8_t align)
{
    (void)region, (void)x, (void)y, (void)right, (void)text, (void)fg, (void)bg;
    (void)font, (void)size, (void)dot, (void)align;
    return 0;
}
static void osd_sync(void) {}
static int32_t plane_info(TYPE_OsdBaseInfo *info, uint8_t plane)
{
    (void)plane;
    memset(info, 0, sizeof *info); /* a plane without memory */
    return 0;
}
static int32_t sys_osd(uint32_t element, uint32_t on)
{
    (void)element, (void)on;
    return 0;
}

/* ---- playback: a finished recording ---- */
static int32_t play_info(TYPE_PlayInfo *info)
{
    memset(info, 0, sizeof *info);
    info->playMode = total_blocks ? 2 : 0;
    info->svcId = 1;
    info->durationMin = minutes;
    info->durationSec = seconds;
    info->currentBlock = current_block;
    info->totalBlock = total_blocks;
    return 0;
}
static int32_t rec_info(uint8_t slot, TYPE_RecInfo *info)
{
    (void)slot;
    memset(info, 0, sizeof *info);
    return 0;
}
static int32_t change_pos(uint32_t block)
{
    /* Taken as given, without a check against total_blocks, so the driver sees the exact block
       asked for: from 36000, 61 seconds of 100 blocks end at 42100. */
    current_block = block;
    return 0;
}
static void normal(void) {}

/* ---- disk: receiver paths inside the root folder ---- */
static const char *pc_path(const char *name, char *out, size_t size)
{
    /* A relative name goes behind root and cwd. A cwd of "/" is left out to avoid a double slash:
       with root /w, "a.ini" becomes /w/ProgramFiles/a.ini, or /w/a.ini when cwd is "/". A ".."
       stays in the text for the file system to resolve. */
    if (name[0] == '/')
        snprintf(out, size, "%s%s", root, name);
    else
        snprintf(out, size, "%s%s/%s", root, strcmp(cwd, "/") ? cwd : "", name);
    return out;
}
static int32_t hdd_exist(const char *name)
{
    char p[768];
    struct stat st;
    return name && *name && stat(pc_path(name, p, sizeof p), &st) == 0;
}
static TYPE_File *hdd_fopen(const char *name)
{
    char p[768];
    /* r+b opens an existing file for reading and writing, and neither creates nor empties it; a
       new file has to be made with hdd_create first. The TYPE_File pointer is really a FILE
       pointer. */
    return name && *name ? (TYPE_File *)fopen(pc_path(name, p, sizeof p), "r+b") : NULL;
}
static uint32_t hdd_flen(TYPE_File *file)
{
    struct stat st;
    /* fstat sees only what has reached the file, so bytes still in the stream's buffer are flushed
       first to be counted. */
    fflush((FILE *)file);
    return fstat(fileno((FILE *)file), &st) == 0 ? (uint32_t)st.st_size : 0;
}
static uint32_t hdd_fread(void *buffer, uint32_t size, uint32_t count, TYPE_File *file)
{
    return (uint32_t)fread(buffer, size, count, (FILE *)file);
}
static uint32_t hdd_fwrite(const void *buffer, uint32_t size, uint32_t count, TYPE_File *file)
{
    return (uint32_t)fwrite(buffer, size, count, (FILE *)file);
}
static void hdd_fclose(TYPE_File *file)
{
    fclose((FILE *)file);
}
static int32_t hdd_delete(const char *name)
{
    char p[768];
    if (!name || !*name)
        return 0;
    pc_path(name, p, sizeof p);
    /* unlink handles files; for a folder it fails and rmdir gets its turn, which removes empty
       folders only. */
    return unlink(p) == 0 || rmdir(p) == 0;
}
static int32_t hdd_create(const char *name, uint8_t attr)
{
    char p[768];
    if (!name || !*name)
        return 0;
    pc_path(name, p, sizeof p);
    /* Creating a folder that is already there fails with 0, while an existing file is emptied and
       reported as success. */
    if (attr == ATTR_FOLDER)
        return mkdir(p, 0755) == 0;
    FILE *f = fopen(p, "wb");
    return f && fclose(f) == 0;
}
static int32_t hdd_change_dir(const char *path)
{
    char p[768], next[256];
    struct stat st;
    if (!path || !*path || stat(pc_path(path, p, sizeof p), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    /* The folder is appended as text, so "/ProgramFiles" and ".." give "/ProgramFiles/..". A
       result of 256 characters or more is refused and cwd keeps its value. */
    int n = path[0] == '/'
                ? snprintf(next, sizeof next, "%s", path)
                : snprintf(next, sizeof next, "%s/%s", strcmp(cwd, "/") ? cwd : "", path);
    if (n < 0 || n >= (int)sizeof next)
        return 0;
    memcpy(cwd, next, sizeof cwd);
    return 1;
}

/* ---- the listed operations ---- */
void *(*TAP_MemAlloc)(uint32_t) = mem_alloc;
/* The interface is a set of pointer variables, not functions: the module, loaded after the driver
   opened this library with RTLD_GLOBAL, finds them by name and calls through them. */
int32_t (*TAP_MemFree)(const void *) = mem_free;
void (*TAP_MemSet)(void *, uint8_t, uint32_t) = mem_set;
void (*TAP_MemCpy)(void *, const void *, uint32_t) = mem_cpy;
uint32_t (*TAP_GetTick)(void) = get_tick;
void (*TAP_GetState)(uint32_t *, uint32_t *) = get_state;
void (*TAP_Exit)(void) = do_exit;
void (*TAP_Delay)(uint32_t) = delay;
void (*TAP_Sleep)(uint32_t) = delay;
int (*TAP_SPrint)(char *, const char *, ...) = sprint;
int32_t (*TAP_Osd_Create)(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t, int32_t) = osd_create;
int32_t (*TAP_Osd_Delete)(uint16_t) = osd_delete;
int32_t (*TAP_Osd_Draw3dBoxFill)(uint16_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                 uint32_t, uint32_t) = osd_box;
int32_t (*TAP_Osd_PutS)(uint16_t, uint32_t, uint32_t, int32_t, const char *, uint32_t, uint32_t,
                        uint8_t, uint8_t, uint8_t, uint8_t) = osd_puts;
void (*TAP_Osd_Sync)(void) = osd_sync;
int32_t (*TAP_Osd_GetPlaneBaseInfo)(TYPE_OsdBaseInfo *, uint8_t) = plane_info;
int32_t (*TAP_SysOsdControl)(uint32_t, uint32_t) = sys_osd;
int32_t (*TAP_Hdd_GetPlayInfo)(TYPE_PlayInfo *) = play_info;
int32_t (*TAP_Hdd_GetRecInfo)(uint8_t, TYPE_RecInfo *) = rec_info;
int32_t (*TAP_Hdd_ChangePlaybackPos)(uint32_t) = change_pos;
void (*TAP_ExitNormal)(void) = normal;
void (*TAP_EnterNormal)(void) = normal;
int32_t (*TAP_Hdd_Exist)(const char *) = hdd_exist;
TYPE_File *(*TAP_Hdd_Fopen)(const char *) = hdd_fopen;
uint32_t (*TAP_Hdd_Flen)(TYPE_File *) = hdd_flen;
uint32_t (*TAP_Hdd_Fread)(void *, uint32_t, uint32_t, TYPE_File *) = hdd_fread;
uint32_t (*TAP_Hdd_Fwrite)(const void *, uint32_t, uint32_t, TYPE_File *) = hdd_fwrite;
void (*TAP_Hdd_Fclose)(TYPE_File *) = hdd_fclose;
int32_t (*TAP_Hdd_Delete)(const char *) = hdd_delete;
int32_t (*TAP_Hdd_Create)(const char *, uint8_t) = hdd_create;
int32_t (*TAP_Hdd_ChangeDir)(const char *) = hdd_change_dir;
