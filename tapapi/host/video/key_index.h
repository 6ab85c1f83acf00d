// The key frames of one file, learned from the packets the decoder reads:
// where each lies, and how far the stream is known to hold no other key
// frame after it. A seek then starts at the last key frame at or before
// its target, and decodes only from there.
#ifndef TAPAPI_HOST_VIDEO_KEY_INDEX_H
#define TAPAPI_HOST_VIDEO_KEY_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host
{
namespace video
{

struct Key {
    int64_t pts, dts, pos; // pos: the packet's byte in the file, or -1
    // Known from packets read after this key in one run: the next key's
    // pts, or the greatest dts read before any next key.
    bool has_next;
    int64_t next_pts;
    int64_t covered_to;
};

class KeyIndex
{
  public:
    // Packets of the video stream in the order read; a seek ends the run
    // (what follows is not known to follow on).
    void key(int64_t pts, int64_t dts, int64_t pos);
    void packet(int64_t dts);
    // The stream ended after the run's packets: no key frame follows.
    void end_of_stream();
    void break_run()
    {
        run_ = -1;
    }
    // The last key frame whose pts is at or before ts, or null.
    const Key *last_at_or_before(int64_t ts) const;
    // No key frame lies after k and at or before ts.
    static bool covers(const Key &k, int64_t ts)
    {
        return (k.has_next && ts < k.next_pts) || ts < k.covered_to;
    }
    // The widest gap seen between two key frames that follow each other,
    // or 0.
    int64_t spacing() const
    {
        return spacing_;
    }
    const Key *first() const
    {
        return keys_.empty() ? nullptr : &keys_.front();
    }
    size_t size() const
    {
        return keys_.size();
    }

  private:
    std::vector<Key> keys_; // by pts
    long run_ = -1;         // the entry of the last key read in this run
    int64_t spacing_ = 0;
};

} // namespace video
} // namespace host

#endif
