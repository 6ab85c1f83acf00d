/*
 * The list of host operations, in one place.
 *
 * Every operation of the receiver's application interface that this
 * system uses is one TAP_OP(result, name, parameters) line. The
 * declarations header (tap.h), the replacement host's definitions and
 * its call log are all generated from this list, so they cannot drift.
 *
 * ABI rules:
 *  - The host library exports each operation as a pointer variable of
 *    the operation's own C name; the module calls through it.
 *  - The list is append-only: existing lines keep their name, their
 *    result type and their parameter types for ever.
 *  - Only fixed-width integer types, plain pointers and the records of
 *    tap.h pass; no C++ type crosses the interface.
 */
/* clang-format off */
/* memory */
TAP_OP(void *,   TAP_MemAlloc,  (uint32_t size))
TAP_OP(int32_t,  TAP_MemFree,   (const void *block))
TAP_OP(void,     TAP_MemSet,    (void *block, uint8_t value, uint32_t count))
TAP_OP(void,     TAP_MemCpy,    (void *dst, const void *src, uint32_t count))
/* time and host state */
TAP_OP(uint32_t, TAP_GetTick,   (void))
TAP_OP(void,     TAP_GetState,  (uint32_t *state, uint32_t *subState))
TAP_OP(void,     TAP_Exit,      (void))
TAP_OP(void,     TAP_Delay,     (uint32_t ticks))
TAP_OP(void,     TAP_Sleep,     (uint32_t ticks))
TAP_OP(int,      TAP_SPrint,    (char *buffer, const char *format, ...))
/* on-screen display */
TAP_OP(int32_t,  TAP_Osd_Create,        (uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t lut, int32_t flag))
TAP_OP(int32_t,  TAP_Osd_Delete,        (uint16_t region))
TAP_OP(int32_t,  TAP_Osd_Draw3dBoxFill, (uint16_t region, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t edge1, uint32_t edge2, uint32_t fill))
TAP_OP(int32_t,  TAP_Osd_PutS,          (uint16_t region, uint32_t x, uint32_t y, int32_t right, const char *text, uint32_t fg, uint32_t bg, uint8_t font, uint8_t size, uint8_t dot, uint8_t align))
TAP_OP(void,     TAP_Osd_Sync,          (void))
TAP_OP(int32_t,  TAP_Osd_GetPlaneBaseInfo, (TYPE_OsdBaseInfo *info, uint8_t plane))
TAP_OP(int32_t,  TAP_SysOsdControl,     (uint32_t element, uint32_t on))
/* playback */
TAP_OP(int32_t,  TAP_Hdd_GetPlayInfo,   (TYPE_PlayInfo *info))
TAP_OP(int32_t,  TAP_Hdd_GetRecInfo,    (uint8_t slot, TYPE_RecInfo *info))
TAP_OP(int32_t,  TAP_Hdd_ChangePlaybackPos, (uint32_t block))
TAP_OP(void,     TAP_ExitNormal,        (void))
TAP_OP(void,     TAP_EnterNormal,       (void))
/* disk: names are relative to the application's current directory */
TAP_OP(int32_t,  TAP_Hdd_Exist,         (const char *name))
TAP_OP(TYPE_File *, TAP_Hdd_Fopen,      (const char *name))
TAP_OP(uint32_t, TAP_Hdd_Flen,          (TYPE_File *file))
TAP_OP(uint32_t, TAP_Hdd_Fread,         (void *buffer, uint32_t size, uint32_t count, TYPE_File *file))
TAP_OP(uint32_t, TAP_Hdd_Fwrite,        (const void *buffer, uint32_t size, uint32_t count, TYPE_File *file))
TAP_OP(void,     TAP_Hdd_Fclose,        (TYPE_File *file))
TAP_OP(int32_t,  TAP_Hdd_Delete,        (const char *name))
TAP_OP(int32_t,  TAP_Hdd_Create,        (const char *name, uint8_t attr))
TAP_OP(int32_t,  TAP_Hdd_ChangeDir,     (const char *path))
TAP_OP(int32_t,  TAP_Hdd_GetCurrentDir, (char *buffer, uint32_t size))
TAP_OP(int32_t,  TAP_Hdd_Rename,        (const char *from, const char *to))
/* clang-format on */

/*
 * The operations of the list that this project added to the interface's
 * well-known set. A receiver's library may lack either: the module imports
 * them weak and tests each with TAP_OFFERS (tap.h) before every use, so
 * that it loads and works where only the well-known operations exist.
 */
#ifdef TAP_OPTIONAL
TAP_OPTIONAL(TAP_Hdd_GetCurrentDir)
TAP_OPTIONAL(TAP_Hdd_Rename)
#endif
