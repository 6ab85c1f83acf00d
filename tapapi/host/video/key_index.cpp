/*
 * Keeps key frames sorted by pts and learns from packets, reported in reading order, how far each
 * one reaches. run_ is the index of the key frame being read on from, negative when there is none.
 */
#include "key_index.h"

#include <algorithm>

namespace host
{
namespace video
{

void KeyIndex::key(int64_t pts, int64_t dts, int64_t pos)
{
    auto at = std::lower_bound(keys_.begin(), keys_.end(), pts,
                               [](const Key &k, int64_t t) { return k.pts < t; });
    long here = long(at - keys_.begin());
    if (at == keys_.end() || at->pts != pts) {
        keys_.insert(at, Key{pts, dts, pos, false, 0, INT64_MIN});
        if (run_ >= here) // the entries after it moved on by one
            run_++;
    } else if (keys_[size_t(here)].pos < 0) {
        keys_[size_t(here)].pos = pos;
    }
    // Key frames read one after the other are neighbours, so the earlier learns its successor;
    // meeting the same one again changes nothing.
    if (run_ >= 0 && run_ != here) {
        Key &before = keys_[size_t(run_)];
        if (before.pts < pts) {
            before.has_next = true;
            before.next_pts = pts;
            spacing_ = std::max(spacing_, pts - before.pts);
        }
    }
    run_ = here;
}

void KeyIndex::packet(int64_t dts)
{
    if (run_ < 0)
        return;
    Key &k = keys_[size_t(run_)];
    // The maximum keeps what an earlier, longer read had covered.
    k.covered_to = std::max(k.covered_to, dts);
}

void KeyIndex::end_of_stream()
{
    if (run_ >= 0)
        keys_[size_t(run_)].covered_to = INT64_MAX;
}

const Key *KeyIndex::last_at_or_before(int64_t ts) const
{
    auto after = std::upper_bound(keys_.begin(), keys_.end(), ts,
                                  [](int64_t t, const Key &k) { return t < k.pts; });
    // With keys at 0, 50 and 100, a ts of 50 gives 50 and -1 gives null.
    return after == keys_.begin() ? nullptr : &*(after - 1);
}

} // namespace video
} // namespace host
