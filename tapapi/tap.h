/*
 * The receiver's application interface: records and host operations.
 *
 * C-compatible; included by the module, the host utility functions, the
 * replacement host and the tests. The operations themselves are listed in
 * tap_ops.h; this header turns that list into the exported pointer
 * variables, with C linkage so that the host resolves them by name.
 *
 * Records: every record below is laid out exactly as the host fills it,
 * little-endian, with the offsets checked at compile time. Fields that no
 * part of this system reads are reserved bytes; a host may put anything
 * there, the module never looks.
 */
#ifndef TAPAPI_TAP_H
#define TAPAPI_TAP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event codes: the low 16 bits of the callback's first argument. */
#define EVT_IDLE 0x0000u
#define EVT_KEY 0x0100u
#define EVT_TAP_COMMAND 0x0B00u

/* State reported by TAP_GetState when keys may go to the application. */
#define STATE_Normal 0u
#define SUBSTATE_Normal 0x1fu

/* Attributes for TAP_Hdd_Create. */
#define ATTR_NORMAL 0xD0u
#define ATTR_FOLDER 0xE0u

/* Play information: 308 bytes, filled by TAP_Hdd_GetPlayInfo. */
typedef struct {
    uint8_t playMode;  /* 0 nothing, 3 recording in slot 4, 4 recording
                          in slots 0..3, anything else: finished */
    uint8_t trickMode; /* 0 in normal play */
    uint8_t reserved2;
    uint8_t subMode;      /* 0 while a plain playback can be searched */
    uint16_t svcId;       /* identifier of what is being played */
    uint16_t durationMin; /* finished recording: whole minutes */
    uint8_t durationSec;  /* finished recording: seconds beyond them */
    uint8_t reserved9[3];
    uint32_t currentBlock; /* 0xFFFFFFFF: no current position */
    uint32_t totalBlock;
    uint8_t reserved20[288];
} TYPE_PlayInfo;

/* Recording information of one recording slot (0..4). */
typedef struct {
    uint8_t recType;
    uint8_t reserved1[3];
    uint16_t svcId; /* identifier of what this slot records */
    uint16_t reserved6;
    uint32_t startTime;
    uint32_t endTime;
    uint32_t duration;   /* seconds recorded so far; 0: nothing */
    uint32_t totalBlock; /* blocks recorded so far */
    uint8_t reserved24[40];
} TYPE_RecInfo;

/* Base information of an OSD plane. The first field is the address of
   the plane's 32-bit ARGB pixels (rows of 720), null when the plane has
   no memory; it is pointer-sized on every target. */
typedef struct {
    void *frameBuffer;
    uint32_t width;
    uint32_t height;
} TYPE_OsdBaseInfo;

/* An open disk file; only the host knows what is inside. */
typedef struct TYPE_File TYPE_File;

#ifdef __cplusplus
#define TAP_STATIC_ASSERT static_assert
#else
#define TAP_STATIC_ASSERT _Static_assert
#endif
TAP_STATIC_ASSERT(sizeof(TYPE_PlayInfo) == 308, "play information size");
TAP_STATIC_ASSERT(offsetof(TYPE_PlayInfo, svcId) == 4, "svcId offset");
TAP_STATIC_ASSERT(offsetof(TYPE_PlayInfo, durationMin) == 6, "minutes offset");
TAP_STATIC_ASSERT(offsetof(TYPE_PlayInfo, durationSec) == 8, "seconds offset");
TAP_STATIC_ASSERT(offsetof(TYPE_PlayInfo, currentBlock) == 12, "current offset");
TAP_STATIC_ASSERT(offsetof(TYPE_PlayInfo, totalBlock) == 16, "total offset");
TAP_STATIC_ASSERT(sizeof(TYPE_RecInfo) == 64, "recording information size");
TAP_STATIC_ASSERT(offsetof(TYPE_RecInfo, svcId) == 4, "rec svcId offset");
TAP_STATIC_ASSERT(offsetof(TYPE_RecInfo, duration) == 16, "rec duration offset");
TAP_STATIC_ASSERT(offsetof(TYPE_OsdBaseInfo, frameBuffer) == 0, "plane address first");

/*
 * What the disk operations guarantee. Names and paths use "/" between
 * components; a path that begins with "/" starts at the disk root, any
 * other is relative to the application's current directory; ".." goes up
 * one level and never above the root.
 *  TAP_Hdd_Exist        1 when a file or directory of that name exists.
 *  TAP_Hdd_Fopen        an existing file, open for reading and writing at
 *                       its start; null when it is missing or cannot open.
 *  TAP_Hdd_Flen         the file's length in bytes.
 *  TAP_Hdd_Fread/Fwrite count blocks of size bytes at the file's position;
 *                       the result is the number of whole blocks moved.
 *  TAP_Hdd_Delete       removes a file or an empty directory; 1 on success.
 *  TAP_Hdd_Create       ATTR_NORMAL: an empty file (an existing file is
 *                       emptied); ATTR_FOLDER: a directory. 1 on success.
 *  TAP_Hdd_ChangeDir    1 when the current directory changed, 0 when the
 *                       path is not a directory (nothing changes then).
 *  TAP_Hdd_GetCurrentDir the absolute path of the current directory ("/"
 *                       at the root) with its NUL; 0 and an empty text
 *                       when it does not fit in size bytes.
 *  TAP_Hdd_Rename       moves a file to a new name in one step, replacing
 *                       a file of that name; 1 on success, and on failure
 *                       both files stay as they were.
 */

/* The host operations, each an exported pointer variable. */
#define TAP_OP(result, name, params) extern result(*name) params;
#include "tap_ops.h"
#undef TAP_OP

/*
 * The optional operations are weak imports of whatever includes this
 * header, except the libraries that define the operations (they define
 * TAPAPI_DEFINES_OPS). An import the receiver's library lacks resolves to
 * address 0; the replacement host may also leave an operation's variable
 * null to play a receiver without it. TAP_OFFERS(name) is 1 only when the
 * operation can be called.
 */
#ifndef TAPAPI_DEFINES_OPS
#define TAP_OP(result, name, params)
#define TAP_OPTIONAL(name) extern __typeof__(name) name __attribute__((weak));
#include "tap_ops.h"
#undef TAP_OPTIONAL
#undef TAP_OP
#endif
#define TAP_OFFERS(name) (&(name) != 0 && (name) != 0)

#ifdef __cplusplus
}
#endif

#endif
