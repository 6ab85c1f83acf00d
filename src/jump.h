// Playback positioning: the only place where seconds become blocks.
#ifndef KESMOR_JUMP_H
#define KESMOR_JUMP_H

#include <stdint.h>

// How far short of the end of the item a jump stops, in seconds: a
// recording still being recorded (its end moves on), and anything else.
const uint32_t END_MARGIN_RECORDING = 1;
const uint32_t END_MARGIN_PLAYBACK = 5;

// Forgets the geometry: every move is refused until the next capture.
void jump_clear();
// Captures the geometry of the item being played; 0 when nothing suitable plays.
int jump_base();
// Moves the playback to *seconds from the base block, clamped to the item;
// on 1 *seconds holds the position reached, on 0 nothing moved or changed.
int jump_set(int *seconds);

#endif
