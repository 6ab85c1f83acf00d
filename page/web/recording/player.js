// The owner's recording in the page: opened from a File (never uploaded:
// read in slices), its video's time axis (from its first key frame to the
// end of its last frame, as the receiver's host measures it), and the
// picture at a time: the last frame whose presentation time is not after
// it, decoded from the last key frame at or before it by WebCodecs.
import { FileSource } from './source.js';
import { Mp4File, looksLikeMp4 } from './mp4.js';
import { RecordingError, TransportStream, packetGrid } from './ts.js';

export const W = 720;
export const H = 576;

// Milliseconds on the time axis as the stream's own ticks, rounded to the
// nearest (as the host's time conversion rounds).
const ticksOf = (ms, timebase) => Math.floor((ms * timebase + 500) / 1000);
const msOf = (ticks, timebase) => Math.floor((ticks * 1000 + Math.floor(timebase / 2)) / timebase);

function unsupported(kind) {
  if (/MPEG-2|MPEG-1/.test(kind))
    return 'standard-definition (MPEG-2) video, which browsers cannot decode: try this ' +
      'recording in the receiver emulator on a PC (scripts/emulator --recordings, see the guide)';
  return kind + ', which this page does not decode (it plays H.264 recordings: ' +
    'high-definition channels and most downloads)';
}

export class Recording {
  // Opens file; throws a RecordingError with the reason when it cannot be
  // played.
  static async open(file) {
    const r = new Recording();
    r.name = file.name;
    r.source = new FileSource(file);
    const head = await r.source.read(0, 1 << 20);
    let demux = null;
    if (looksLikeMp4(head)) {
      demux = new Mp4File(r.source);
    } else {
      const grid = packetGrid(head);
      if (!grid) throw new RecordingError('neither a transport stream (188-byte packets) nor ' +
        'an MP4 file: not a recording, or damaged at its start');
      demux = new TransportStream(r.source, grid);
    }
    const info = await demux.open();
    if (info.kind !== 'H.264') throw new RecordingError(unsupported(info.kind));
    if (typeof VideoDecoder === 'undefined')
      throw new RecordingError('this browser has no video decoder for pages (WebCodecs): use ' +
        'a current Chrome, Edge, Safari or Firefox');
    const config = { codec: info.codec, optimizeForLatency: true };
    if (info.description) config.description = info.description;
    const support = await VideoDecoder.isConfigSupported(config).catch(() => ({ supported: false }));
    if (!support.supported)
      throw new RecordingError('H.264 of the profile ' + info.codec + ', which this browser ' +
        'cannot decode');
    r.demux = demux;
    r.config = config;
    r.info = info;
    r.durationMs = msOf(info.end - info.start, info.timebase);
    if (r.durationMs <= 0) throw new RecordingError('damaged: its length is not known');
    r.canvas = new OffscreenCanvas(W, H);
    r.ctx = r.canvas.getContext('2d', { willReadFrequently: true });
    return r;
  }

  // The stream's time for ms from the first key frame.
  tsOf(ms) {
    return this.info.start + ticksOf(Math.max(0, ms), this.info.timebase);
  }

  // The 720 x 576 RGBA pixels of the frame shown at ms.
  async pictureAt(ms) {
    const target = this.tsOf(ms);
    const demux = this.demux;
    const k = await demux.keyFor(target);
    let best = null;
    let error = null;
    const decoder = new VideoDecoder({
      output: (frame) => {
        const t = frame.timestamp;
        const better = best === null ? true
          : t <= target ? best.timestamp > target || t > best.timestamp
            : best.timestamp > target && t < best.timestamp;
        if (better) {
          if (best) best.close();
          best = frame;
        } else {
          frame.close();
        }
      },
      error: (e) => { error = e; },
    });
    try {
      decoder.configure(this.config);
      let first = true;
      await demux.unitsFrom(k, (u) => {
        if (u.dts > target && !first) return false;
        if (error) return false;
        decoder.decode(new EncodedVideoChunk({ type: first ? 'key' : (u.key ? 'key' : 'delta'),
          timestamp: u.pts, data: u.data }));
        first = false;
        return true;
      });
      if (!error) await decoder.flush().catch((e) => { error = error || e; });
      if (!best) throw new RecordingError('damaged: its video cannot be decoded here (' +
        (error ? error.message : 'no picture came out') + ')');
      this.ctx.drawImage(best, 0, 0, W, H);
      return this.ctx.getImageData(0, 0, W, H).data;
    } finally {
      if (best) best.close();
      if (decoder.state !== 'closed') decoder.close();
    }
  }
}
