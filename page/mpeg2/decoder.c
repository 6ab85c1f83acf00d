/* The page's MPEG-2 decoder: libmpeg2 fed one picture (a PES packet's
   payload) at a time by the page's script, from a key frame on, and the
   picture shown at a time kept: the last one whose time is not after it
   (else the first after it), as the page's H.264 path and the PC host
   choose. Pictures before the key frame decoded from (the B pictures of an
   open group that refer to a picture before it) are never kept: the PC
   host's decoder drops them too, and a time at or after the key frame is
   always answered by a picture from it on. Times are carried as doubles
   (exact up to 2^53) and handed to libmpeg2 as the picture's two tags. */
#include <emscripten/emscripten.h>
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#include "mpeg2.h"

typedef struct {
    mpeg2dec_t *dec;
    double from, target;
    int kept; /* a picture is kept, of the time best_pts */
    double best_pts;
    unsigned width, height, chroma_width, chroma_height;
    uint8_t *plane[3];
    uint8_t *rgba;
    size_t plane_bytes[3];
} Decoder;

static double time_of(const mpeg2_picture_t *p)
{
    return (double)p->tag2 * 4294967296.0 + (double)p->tag;
}

static int keep_planes(Decoder *d, const mpeg2_sequence_t *s)
{
    size_t bytes[3] = {(size_t)s->width * s->height, (size_t)s->chroma_width * s->chroma_height,
                       (size_t)s->chroma_width * s->chroma_height};
    for (int i = 0; i < 3; i++) {
        if (d->plane_bytes[i] < bytes[i]) {
            uint8_t *p = realloc(d->plane[i], bytes[i]);
            if (!p)
                return 0;
            d->plane[i] = p;
            d->plane_bytes[i] = bytes[i];
        }
    }
    if (d->width != s->width || d->height != s->height || !d->rgba) {
        uint8_t *p = realloc(d->rgba, (size_t)s->width * s->height * 4);
        if (!p)
            return 0;
        d->rgba = p;
    }
    d->width = s->width;
    d->height = s->height;
    d->chroma_width = s->chroma_width;
    d->chroma_height = s->chroma_height;
    return 1;
}

/* A picture that came out for display: kept when it is a better answer. */
static void consider(Decoder *d, const mpeg2_info_t *info)
{
    const mpeg2_picture_t *p = info->display_picture;
    if (!p || !info->display_fbuf || !info->sequence || !(p->flags & PIC_FLAG_TAGS))
        return;
    double t = time_of(p);
    if (t < d->from)
        return;
    double best = d->best_pts;
    int better = !d->kept         ? 1
                 : t <= d->target ? (best > d->target || t > best)
                                  : (best > d->target && t < best);
    if (!better || !keep_planes(d, info->sequence))
        return;
    for (int i = 0; i < 3; i++)
        memcpy(d->plane[i], info->display_fbuf->buf[i],
               i ? d->chroma_width * d->chroma_height : d->width * d->height);
    d->best_pts = t;
    d->kept = 1;
}

static void run(Decoder *d)
{
    for (;;) {
        mpeg2_state_t state = mpeg2_parse(d->dec);
        if (state == STATE_BUFFER)
            return;
        if (state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END)
            consider(d, mpeg2_info(d->dec));
    }
}

EMSCRIPTEN_KEEPALIVE Decoder *m2_open(void)
{
    Decoder *d = calloc(1, sizeof *d);
    if (!d)
        return NULL;
    d->dec = mpeg2_init();
    if (!d->dec) {
        free(d);
        return NULL;
    }
    return d;
}

/* A new decoding from the key frame whose time is from, for the picture
   shown at target: nothing of the one before is kept. */
EMSCRIPTEN_KEEPALIVE void m2_start(Decoder *d, double from, double target)
{
    mpeg2_reset(d->dec, 1);
    d->from = from;
    d->target = target;
    d->kept = 0;
}

/* One picture's bytes (with the headers before it), its time pts. */
EMSCRIPTEN_KEEPALIVE void m2_feed(Decoder *d, uint8_t *bytes, int size, double pts)
{
    mpeg2_tag_picture(d->dec, (uint32_t)(uint64_t)pts, (uint32_t)((uint64_t)pts >> 32));
    mpeg2_buffer(d->dec, bytes, bytes + size);
    run(d);
}

/* The end of what is fed: the reference picture still held comes out. */
EMSCRIPTEN_KEEPALIVE void m2_finish(Decoder *d)
{
    static uint8_t end[4] = {0, 0, 1, 0xb7};
    mpeg2_buffer(d->dec, end, end + 4);
    run(d);
}

EMSCRIPTEN_KEEPALIVE unsigned m2_width(const Decoder *d)
{
    return d->width;
}

EMSCRIPTEN_KEEPALIVE unsigned m2_height(const Decoder *d)
{
    return d->height;
}

static uint8_t clamp(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : (uint8_t)v;
}

/* The kept picture as RGBA (ITU-R BT.601, studio range, as standard
   definition is coded), width x height; null when none is kept. */
EMSCRIPTEN_KEEPALIVE uint8_t *m2_rgba(Decoder *d)
{
    if (!d->kept)
        return NULL;
    unsigned sx = d->width / d->chroma_width, sy = d->height / d->chroma_height;
    uint8_t *out = d->rgba;
    for (unsigned y = 0; y < d->height; y++) {
        const uint8_t *py = d->plane[0] + (size_t)y * d->width;
        const uint8_t *pu = d->plane[1] + (size_t)(y / sy) * d->chroma_width;
        const uint8_t *pv = d->plane[2] + (size_t)(y / sy) * d->chroma_width;
        for (unsigned x = 0; x < d->width; x++) {
            int c = 298 * (py[x] - 16), u = pu[x / sx] - 128, v = pv[x / sx] - 128;
            *out++ = clamp((c + 409 * v + 128) >> 8);
            *out++ = clamp((c - 100 * u - 208 * v + 128) >> 8);
            *out++ = clamp((c + 516 * u + 128) >> 8);
            *out++ = 255;
        }
    }
    return d->rgba;
}
