// An MP4 (or QuickTime) file read for its video track: the boxes of its
// movie header (moov, wherever it lies), the sample tables (every
// sample's byte, size, decoding and presentation time, and which are key
// frames) and the decoder's configuration (avcC). Fragmented files and
// encrypted tracks are named as such.
import { codecOfAvcC } from './h264.js';
import { RecordingError } from './ts.js';

const kMaxMoov = 64 << 20;
const kMaxSamples = 8 << 20;

const fourcc = (b, at) => String.fromCharCode(b[at], b[at + 1], b[at + 2], b[at + 3]);
const u32 = (b, at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
const i32 = (b, at) => (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
const u64 = (b, at) => u32(b, at) * 2 ** 32 + u32(b, at + 4);

// The MP4 signature: a box "ftyp" (or a movie box) first.
export function looksLikeMp4(bytes) {
  if (bytes.length < 12) return false;
  return ['ftyp', 'moov', 'mdat', 'free', 'skip', 'wide'].includes(fourcc(bytes, 4));
}

// The child boxes of b[from, to): { type, start (of the content), end }.
function boxes(b, from, to) {
  const out = [];
  let at = from;
  while (at + 8 <= to) {
    let size = u32(b, at);
    let head = 8;
    if (size === 1 && at + 16 <= to) { size = u64(b, at + 8); head = 16; }
    if (size === 0) size = to - at;
    if (size < head || at + size > to) break; // damaged: stop at what reads
    out.push({ type: fourcc(b, at + 4), start: at + head, end: at + size });
    at += size;
  }
  return out;
}

const child = (b, box, type) => boxes(b, box.start, box.end).find((c) => c.type === type);

function trackOf(b, trak) {
  const mdia = child(b, trak, 'mdia');
  const hdlr = mdia && child(b, mdia, 'hdlr');
  if (!hdlr || fourcc(b, hdlr.start + 8) !== 'vide') return null;
  const mdhd = child(b, mdia, 'mdhd');
  const timescale = b[mdhd.start] === 1 ? u32(b, mdhd.start + 20) : u32(b, mdhd.start + 12);
  const minf = child(b, mdia, 'minf');
  const stbl = minf && child(b, minf, 'stbl');
  if (!stbl || !timescale) throw new RecordingError('damaged: its video track has no sample table');
  const t = {};
  for (const c of boxes(b, stbl.start, stbl.end)) t[c.type] = c;
  return { b, timescale, t };
}

function sampleEntry(b, stsd) {
  const entry = boxes(b, stsd.start + 8, stsd.end)[0];
  if (!entry) throw new RecordingError('damaged: its video track names no format');
  const inner = boxes(b, entry.start + 78, entry.end); // after the visual sample entry's fields
  return { type: entry.type, inner };
}

const formats = {
  avc1: 'H.264', avc3: 'H.264', hvc1: 'HEVC (H.265)', hev1: 'HEVC (H.265)', mp4v: 'MPEG-4 part 2 video',
  av01: 'AV1', vp09: 'VP9', mp2v: 'MPEG-2 video', m2v1: 'MPEG-2 video', jpeg: 'Motion JPEG',
};

export class Mp4File {
  constructor(source) {
    this.source = source;
  }

  async findMoov() {
    let at = 0;
    let fragmented = false;
    while (at + 8 <= this.source.size) {
      const head = await this.source.read(at, 16);
      let size = u32(head, 0);
      const type = fourcc(head, 4);
      if (size === 1) size = u64(head, 8);
      if (size === 0) size = this.source.size - at;
      if (size < 8) break;
      if (type === 'moof') fragmented = true;
      if (type === 'moov') {
        if (size > kMaxMoov) throw new RecordingError('its movie header is larger than ' +
          (kMaxMoov >> 20) + ' MiB: damaged, or longer than this page can index');
        return { bytes: await this.source.read(at, size), fragmented };
      }
      at += size;
    }
    throw new RecordingError('damaged or incomplete: an MP4 file without its movie header ' +
      '(moov), as when a download or a copy stopped early');
  }

  async open() {
    const { bytes: b, fragmented } = await this.findMoov();
    const moov = { start: 8, end: b.length };
    let track = null;
    for (const trak of boxes(b, moov.start, moov.end).filter((c) => c.type === 'trak')) {
      track = trackOf(b, trak);
      if (track) break;
    }
    if (!track) throw new RecordingError('an MP4 file without video');
    const { t, timescale } = track;
    if (!t.stsd) throw new RecordingError('damaged: its video track names no format');
    const entry = sampleEntry(b, t.stsd);
    if (entry.type === 'encv' || entry.inner.some((c) => c.type === 'sinf'))
      throw new RecordingError('encrypted: its video is protected (DRM) and cannot be played here');
    const kind = formats[entry.type] || 'video of the format "' + entry.type + '"';
    if (kind !== 'H.264') return { kind };
    const avcC = entry.inner.find((c) => c.type === 'avcC');
    if (!avcC) throw new RecordingError('damaged: its H.264 track has no decoder configuration');
    const description = b.slice(avcC.start, avcC.end);
    this.samples(b, t, fragmented);
    if (!this.count) throw new RecordingError('an MP4 file whose video track has no samples' +
      (fragmented ? ' in its header (a fragmented file, which this page does not read)' : ''));
    let firstKey = -1;
    let end = -Infinity;
    for (let i = 0; i < this.count; i++) {
      if (firstKey < 0 && this.key[i]) firstKey = i;
      end = Math.max(end, this.pts[i] + this.dur[i]);
    }
    if (firstKey < 0) throw new RecordingError('damaged: no key frame in its video track');
    this.firstKey = firstKey;
    return { kind, codec: codecOfAvcC(description), description, start: this.pts[firstKey], end,
      timebase: timescale };
  }

  // The sample tables, flattened into arrays by sample.
  samples(b, t) {
    const need = (name) => {
      if (!t[name]) throw new RecordingError('damaged: its video track lacks the table ' + name);
      return t[name].start;
    };
    const stsz = need('stsz');
    const uniform = u32(b, stsz + 4);
    const count = u32(b, stsz + 8);
    if (count > kMaxSamples) throw new RecordingError('more than ' + kMaxSamples + ' frames');
    this.count = count;
    this.size = new Float64Array(count);
    for (let i = 0; i < count; i++) this.size[i] = uniform || u32(b, stsz + 12 + 4 * i);
    // Chunks: their bytes, and the samples each holds.
    const co = t.stco ? t.stco.start : t.co64 ? t.co64.start : need('stco');
    const chunks = u32(b, co + 4);
    const chunkAt = (k) => (t.stco ? u32(b, co + 8 + 4 * k) : u64(b, co + 8 + 8 * k));
    const stsc = need('stsc');
    const runs = u32(b, stsc + 4);
    this.offset = new Float64Array(count);
    let s = 0;
    for (let r = 0; r < runs && s < count; r++) {
      const first = u32(b, stsc + 8 + 12 * r) - 1;
      const per = u32(b, stsc + 12 + 12 * r);
      const last = r + 1 < runs ? u32(b, stsc + 8 + 12 * (r + 1)) - 1 : chunks;
      for (let c = first; c < last && s < count; c++) {
        let at = chunkAt(c);
        for (let k = 0; k < per && s < count; k++, s++) {
          this.offset[s] = at;
          at += this.size[s];
        }
      }
    }
    // Times: decoding from stts, presentation from ctts.
    const stts = need('stts');
    this.dts = new Float64Array(count);
    this.dur = new Float64Array(count);
    let time = 0;
    s = 0;
    for (let e = 0, n = u32(b, stts + 4); e < n && s < count; e++) {
      const samples = u32(b, stts + 8 + 8 * e);
      const delta = u32(b, stts + 12 + 8 * e);
      for (let k = 0; k < samples && s < count; k++, s++) {
        this.dts[s] = time;
        this.dur[s] = delta;
        time += delta;
      }
    }
    this.pts = Float64Array.from(this.dts);
    if (t.ctts) {
      const c = t.ctts.start;
      const signed = b[c] === 1;
      s = 0;
      for (let e = 0, n = u32(b, c + 4); e < n && s < count; e++) {
        const samples = u32(b, c + 8 + 8 * e);
        const off = signed ? i32(b, c + 12 + 8 * e) : u32(b, c + 12 + 8 * e);
        for (let k = 0; k < samples && s < count; k++, s++) this.pts[s] += off;
      }
    }
    this.key = new Uint8Array(count).fill(t.stss ? 0 : 1);
    if (t.stss) {
      const c = t.stss.start;
      for (let e = 0, n = u32(b, c + 4); e < n; e++) {
        const k = u32(b, c + 8 + 4 * e) - 1;
        if (k < count) this.key[k] = 1;
      }
    }
  }

  // The key sample to decode from for the frame shown at ts: the last in
  // decoding order whose pts is at or before it (the first key sample for
  // a time before it).
  keyFor(ts) {
    let best = this.firstKey;
    for (let i = this.firstKey; i < this.count; i++) {
      if (this.dts[i] > ts) break;
      if (this.key[i] && this.pts[i] <= ts) best = i;
    }
    return best;
  }

  // Calls take(unit) for the samples from sample k on, in decoding order;
  // take returns false to stop.
  async unitsFrom(k, take) {
    for (let i = k; i < this.count; i++) {
      const data = await this.source.read(this.offset[i], this.size[i]);
      if (data.length !== this.size[i])
        throw new RecordingError('damaged: a frame lies beyond the end of the file');
      const u = { pos: this.offset[i], pts: this.pts[i], dts: this.dts[i], key: !!this.key[i],
        data };
      if (take(u) === false) return;
    }
  }
}
