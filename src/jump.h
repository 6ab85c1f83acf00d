// Playback positioning: the only place where seconds become blocks.
#ifndef KESMOR_JUMP_H
#define KESMOR_JUMP_H

// Forgets the geometry: every move is refused until the next capture.
void jump_clear();
// Captures the geometry of the item being played; 0 when nothing suitable plays.
int jump_base();
// Moves the playback to *seconds from the base block, clamped to the item;
// on 1 *seconds holds the position reached, on 0 nothing moved or changed.
int jump_set(int *seconds);

#endif
