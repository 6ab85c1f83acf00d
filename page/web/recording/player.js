// The owner's recording in the page: opened from a File (never uploaded:
// read in slices), its video's time axis (from its first key frame to the
// end of its last frame, as the receiver's host measures it), and the
// picture at a time: the last frame whose presentation time is not after
// it, decoded from the last key frame at or before it: H.264 by WebCodecs,
// MPEG-2 by the page's own decoder (libmpeg2 in WebAssembly, the script
// Mpeg2Wasm, where the page was built with it).
import { FileSource } from './source.js';
import { Mp4File, looksLikeMp4 } from './mp4.js';
import { RecordingError, TransportStream, packetGrid } from './ts.js';

export const W = 720;
export const H = 576;

// Milliseconds on the time axis as the stream's own ticks, rounded to the
// nearest (as the host's time conversion rounds).
const ticksOf = (ms, timebase) => Math.floor((ms * timebase + 500) / 1000);
const msOf = (ticks, timebase) => Math.floor((ticks * 1000 + Math.floor(timebase / 2)) / timebase);

// The page's MPEG-2 decoder, made on first use; null when the page was
// built without it.
let mpeg2 = null;
function mpeg2Decoder() {
  const make = globalThis.Mpeg2Wasm;
  if (typeof make !== 'function') return null;
  if (!mpeg2) {
    mpeg2 = make().then((m) => {
      const d = m._m2_open();
      if (!d) throw new RecordingError('out of memory for its decoder');
      return { m, d, buffer: 0, size: 0 };
    });
  }
  return mpeg2;
}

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
    if (/MPEG-2|MPEG-1/.test(info.kind) && demux instanceof TransportStream && mpeg2Decoder()) {
      r.mpeg2 = await mpeg2Decoder();
      r.describe = info.kind.replace(' video', '') + ' (' + info.codec + ')';
      return r.ready(demux, info);
    }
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
    r.config = config;
    r.describe = 'H.264 (' + config.codec + ')';
    return r.ready(demux, info);
  }

  // The recording's time axis and the canvas its pictures are drawn on.
  ready(demux, info) {
    const r = this;
    r.demux = demux;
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
    if (this.mpeg2) return this.mpeg2PictureAt(target, k);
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

  // The same by the page's MPEG-2 decoder: the pictures from the key frame
  // k on, up to the first whose decoding time is after the target, then
  // the end of the stream, so that the last reference picture comes out.
  async mpeg2PictureAt(target, k) {
    const dec = this.mpeg2;
    const { m, d } = dec;
    m._m2_start(d, k.pts, target);
    let first = true;
    await this.demux.unitsFrom(k, (u) => {
      if (u.dts > target && !first) return false;
      if (u.data.length > dec.size) {
        if (dec.buffer) m._free(dec.buffer);
        dec.size = 0;
        dec.buffer = m._malloc(u.data.length * 2);
        if (!dec.buffer) throw new RecordingError('out of memory for a picture');
        dec.size = u.data.length * 2;
      }
      m.HEAPU8.set(u.data, dec.buffer);
      m._m2_feed(d, dec.buffer, u.data.length, u.pts);
      first = false;
      return true;
    });
    m._m2_finish(d);
    const at = m._m2_rgba(d);
    if (!at) throw new RecordingError('damaged: its video cannot be decoded here (no picture ' +
      'came out)');
    const w = m._m2_width(d);
    const h = m._m2_height(d);
    if (!this.frame || this.frame.width !== w || this.frame.height !== h) {
      this.frame = new OffscreenCanvas(w, h);
      this.frameCtx = this.frame.getContext('2d');
    }
    const pixels = new ImageData(new Uint8ClampedArray(m.HEAPU8.buffer, at, w * h * 4).slice(), w, h);
    this.frameCtx.putImageData(pixels, 0, 0);
    this.ctx.drawImage(this.frame, 0, 0, W, H);
    return this.ctx.getImageData(0, 0, W, H).data;
  }
}
