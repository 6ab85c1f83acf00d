// A transport stream (188-byte packets, or 192 with a 4-byte time code
// before each) read for its video: the programme's tables (PAT, PMT), the
// video's PES packets as access units with their timestamps, unwrapped
// across the 33-bit wrap relative to the stream's first timestamp (any
// recording shorter than 13 hours is on one axis). Every read is bounded.
import { KeyIndex } from './key_index.js';
import { codecOfUnit, isKeyUnit } from './h264.js';
import { isMpeg2Key, sizeOfSequence } from './mpeg2.js';

const WRAP = 2 ** 33;
const kProbe = 1 << 20;
const kLook = 64 << 10;
const kTableBytes = 16 << 20; // where the tables must be found
const kFirstKeyBytes = 64 << 20; // where the first key frame must be found
const kMaxUnit = 16 << 20; // an access unit larger than this is damage
export const kSeekBytes = 512 << 20; // read at most this much for one picture

// The stream types of a PMT that are video, by name.
const videoTypes = {
  0x01: 'MPEG-1 video', 0x02: 'MPEG-2 video', 0x10: 'MPEG-4 part 2 video', 0x1b: 'H.264',
  0x24: 'HEVC (H.265)', 0x42: 'AVS video', 0xd1: 'Dirac video', 0xea: 'VC-1 video',
};

export class RecordingError extends Error {}

// Where the packets lie: { size, offset } (the sync byte of packet k is at
// offset + k * size), or null when the bytes are no transport stream.
export function packetGrid(bytes) {
  for (const size of [188, 192]) {
    const lead = size - 188;
    for (let o = lead; o < lead + size && o + 7 * size < bytes.length; o++) {
      let k = 0;
      while (k < 8 && bytes[o + k * size] === 0x47) k++;
      if (k === 8) return { size, offset: o };
    }
  }
  return null;
}

function sectionOf(payload, pusi) {
  if (!pusi || payload.length < 1) return null;
  const at = 1 + payload[0];
  return at + 3 <= payload.length ? payload.subarray(at) : null;
}

function pesTime(b, at) {
  return (b[at] & 0x0e) * 2 ** 29 + b[at + 1] * 2 ** 22 + (b[at + 2] & 0xfe) * 2 ** 14 +
    b[at + 3] * 2 ** 7 + (b[at + 4] >> 1);
}

export class TransportStream {
  constructor(source, grid) {
    this.source = source;
    this.grid = grid;
    this.base = null; // the first timestamp read: the unwrapping's reference
    this.videoPid = -1;
    this.index = new KeyIndex();
    this.timebase = 90000;
    this.isKey = isKeyUnit;
  }

  unwrap(raw) {
    if (this.base === null) this.base = raw;
    let d = (raw - this.base) % WRAP;
    if (d < 0) d += WRAP;
    if (d >= WRAP / 2) d -= WRAP;
    return this.base + d;
  }

  // The packet boundary at or after pos.
  align(pos) {
    const { size, offset } = this.grid;
    return pos <= offset ? offset : offset + Math.ceil((pos - offset) / size) * size;
  }

  // Calls visit(pid, payload, pusi, scrambling, pos, afc) for each packet
  // from byte from up to byte to; visit returns false to stop. A lost sync
  // byte is searched for again.
  // Looks (look true) read small blocks past the kept chunks.
  async packets(from, to, visit, look = false) {
    const { size } = this.grid;
    const lead = size - 188;
    let pos = this.align(from);
    to = Math.min(to, this.source.size);
    while (pos + size <= to) {
      const block = look ? await this.source.peek(pos, Math.min(kLook, to - pos))
        : await this.source.read(pos, Math.min(kProbe, to - pos));
      let at = 0;
      while (at + size <= block.length) {
        const p = at + lead;
        if (block[p] !== 0x47) { // resynchronise on the next sync byte
          let next = p + 1;
          while (next < block.length && block[next] !== 0x47) next++;
          at = next - lead;
          continue;
        }
        const pid = ((block[p + 1] & 0x1f) << 8) | block[p + 2];
        const pusi = (block[p + 1] & 0x40) !== 0;
        const scrambling = block[p + 3] >> 6;
        const afc = (block[p + 3] >> 4) & 3;
        let start = p + 4;
        if (afc & 2) start += 1 + block[p + 4];
        const payload = (afc & 1) && start < p + 188 ? block.subarray(start, p + 188)
          : block.subarray(0, 0);
        if (visit(pid, payload, pusi, scrambling, pos + at) === false) return;
        at += size;
      }
      if (at === 0) break;
      pos += at;
    }
  }

  // The programme's video stream from the tables: sets videoPid and
  // returns its type's name.
  async readTables() {
    let pmtPid = -1;
    let found = null;
    let audio = false;
    await this.packets(0, kTableBytes, (pid, payload, pusi) => {
      if (pid === 0 && pmtPid < 0) {
        const s = sectionOf(payload, pusi);
        if (!s || s[0] !== 0x00) return true;
        const length = ((s[1] & 0x0f) << 8) | s[2];
        for (let at = 8; at + 4 <= Math.min(s.length, 3 + length - 4); at += 4) {
          const program = (s[at] << 8) | s[at + 1];
          if (program !== 0) {
            pmtPid = ((s[at + 2] & 0x1f) << 8) | s[at + 3];
            break;
          }
        }
      } else if (pid === pmtPid) {
        const s = sectionOf(payload, pusi);
        if (!s || s[0] !== 0x02) return true;
        const length = ((s[1] & 0x0f) << 8) | s[2];
        const end = Math.min(s.length, 3 + length - 4);
        let at = 12 + (((s[10] & 0x0f) << 8) | s[11]);
        while (at + 5 <= end) {
          const type = s[at];
          const esPid = ((s[at + 1] & 0x1f) << 8) | s[at + 2];
          if (videoTypes[type] && !found) found = { pid: esPid, type };
          if ([0x03, 0x04, 0x0f, 0x11, 0x81].includes(type)) audio = true;
          at += 5 + (((s[at + 3] & 0x0f) << 8) | s[at + 4]);
        }
        return false;
      }
      return true;
    });
    if (pmtPid < 0) throw new RecordingError('a transport stream without its programme table ' +
      '(PAT): damaged, or cut from the middle of a recording');
    if (!found) {
      throw new RecordingError(audio ? 'a transport stream of sound only: it holds no video'
        : 'a transport stream without video, or its programme map (PMT) is damaged');
    }
    this.videoPid = found.pid;
    return videoTypes[found.type];
  }

  // Calls take(unit) for each access unit of the video (one PES packet)
  // whose first packet lies from byte from on, up to byte to; take
  // returns false to stop. A unit: { pos, pts, dts, key, data }. Units
  // reaching past to are not read whole; with data false they carry
  // only their first bytes.
  async units(from, to, take, look = false) {
    let parts = null;
    let length = 0;
    let pos = 0;
    let stopped = false;
    let scrambled = false;
    const finish = () => {
      if (!parts) return true;
      const bytes = parts.length === 1 ? parts[0].slice() : new Uint8Array(length);
      if (parts.length > 1) {
        let at = 0;
        for (const p of parts) { bytes.set(p, at); at += p.length; }
      }
      parts = null;
      if (bytes.length < 9 || bytes[0] !== 0 || bytes[1] !== 0 || bytes[2] !== 1) return true;
      if (bytes[6] & 0x30) scrambled = true;
      const flags = bytes[7] >> 6;
      if (!(flags & 2) || bytes.length < 14) return true;
      const pts = this.unwrap(pesTime(bytes, 9));
      const dts = (flags & 1) && bytes.length >= 19 ? this.unwrap(pesTime(bytes, 14)) : pts;
      const data = bytes.subarray(9 + bytes[8]);
      return take({ pos, pts, dts, key: this.isKey(data), data });
    };
    await this.packets(from, to, (pid, payload, pusi, scrambling, at) => {
      if (pid !== this.videoPid) return true;
      if (scrambling) scrambled = true;
      if (scrambled) return false;
      if (pusi) {
        if (finish() === false) { stopped = true; return false; }
        parts = [];
        length = 0;
        pos = at;
      }
      if (parts) {
        length += payload.length;
        if (length > kMaxUnit) throw new RecordingError('damaged: a video packet of more than ' +
          (kMaxUnit >> 20) + ' MiB');
        parts.push(payload);
      }
      return true;
    }, look);
    if (scrambled) throw new RecordingError('encrypted: its video is scrambled, as a pay ' +
      'channel\'s recording is; only the receiver that recorded it can play it');
    if (!stopped && parts && from < to) {
      // The unit the range ends in: whole only at the end of the file.
      if (to >= this.source.size) finish();
    }
  }

  // Opens the stream for its video: the tables, the first key frame (the
  // time axis's start), the end of the last frame, the codec.
  async open() {
    const kind = await this.readTables();
    const mpeg = kind === 'MPEG-2 video' || kind === 'MPEG-1 video';
    if (kind !== 'H.264' && !mpeg) return { kind };
    if (mpeg) this.isKey = isMpeg2Key;
    let first = null;
    await this.units(0, kFirstKeyBytes, (u) => {
      if (!u.key) return true;
      first = u;
      return false;
    });
    if (!first) throw new RecordingError('damaged: no picture to start from (key frame) in ' +
      'its first ' + (kFirstKeyBytes >> 20) + ' MiB');
    this.index.key(first.pts, first.dts, first.pos);
    this.index.breakRun();
    this.firstKey = { pts: first.pts, dts: first.dts, pos: first.pos };
    const codec = mpeg ? sizeOfSequence(first.data) : codecOfUnit(first.data);
    if (!codec) throw new RecordingError('damaged: its first key frame carries no sequence ' +
      (mpeg ? 'header' : 'parameter set'));
    // The last frame: from further back until a unit with a timestamp comes.
    let end = null;
    for (let back = 1 << 20; end === null; back *= 4) {
      const from = Math.max(first.pos, this.source.size - back);
      const times = [];
      await this.units(from, this.source.size, (u) => { times.push(u.pts); return true; });
      if (times.length) {
        times.sort((a, b) => a - b);
        let frame = 0;
        for (let i = 1; i < times.length; i++) {
          const d = times[i] - times[i - 1];
          if (d > 0 && (frame === 0 || d < frame)) frame = d;
        }
        end = times[times.length - 1] + (frame || 3600);
      }
      if (from === first.pos) break;
    }
    if (end === null || end <= first.pts) throw new RecordingError('damaged: no video found ' +
      'near its end, so its length is not known');
    this.end = end;
    return { kind, codec, description: null, start: first.pts, end, timebase: this.timebase };
  }

  // The timestamp (dts) of the first video unit starting from byte pos,
  // with that unit's byte; null when none starts within a read.
  async firstTimeFrom(pos) {
    let found = null;
    await this.units(pos, Math.min(this.source.size, pos + (4 << 20)), (u) => {
      found = u;
      return false;
    }, true);
    return found;
  }

  // A byte at or after the first key frame from which the first unit's
  // dts is at or before ts, and less than a second before it where the
  // file allows: interpolation between the bytes and times known on either
  // side, every other step a halving, so that it ends in few looks.
  async byteBefore(ts) {
    const { size } = this.grid;
    let lo = { pos: this.firstKey.pos, t: this.firstKey.dts };
    let hi = { pos: this.source.size, t: this.end };
    for (let step = 0; hi.pos - lo.pos > 64 * size && ts - lo.t > this.timebase; step++) {
      let f = 0.5;
      if (step % 2 === 0 && hi.t > lo.t) f = Math.min(0.95, Math.max(0.05, (ts - lo.t) / (hi.t - lo.t)));
      const mid = this.align(lo.pos + Math.floor(f * (hi.pos - lo.pos)));
      if (mid >= hi.pos) break;
      const u = await this.firstTimeFrom(mid);
      if (u && u.dts <= ts) lo = { pos: u.pos, t: u.dts };
      else hi = { pos: mid, t: u ? u.dts : hi.t };
    }
    return lo.pos;
  }

  // Reads units from pos to learn the key frames up to ts (a run), or up to
  // byte until; the bytes read are bounded. The dts the run stopped at
  // (after ts), or null when it did not get past ts.
  async learn(pos, ts, until = Infinity) {
    this.index.breakRun();
    let read = false;
    let past = null;
    const to = Math.min(this.source.size, pos + kSeekBytes, until);
    await this.units(pos, to, (u) => {
      read = true;
      if (u.key) this.index.key(u.pts, u.dts, u.pos);
      else this.index.unit(u.dts);
      if (u.dts > ts) { past = u.dts; return false; }
      return true;
    });
    if (past === null && read && to >= this.source.size) this.index.endOfStream();
    this.index.breakRun();
    return past;
  }

  // The key frame to decode from for the frame shown at ts: the last one
  // whose pts is at or before it (the first key frame for a time before it).
  // Reads back from a spacing and a quarter before ts, then from twice as
  // far each time, each read ending a little after where the one before began.
  async keyFor(ts) {
    let k = this.index.lastAtOrBefore(ts);
    const gap = this.index.spacing;
    // Known to be the last one, or nearer than any spacing seen: decoding
    // from it costs less than reading back for a later one (and decoding
    // from an earlier key frame shows the same frame).
    if (k && (KeyIndex.covers(k, ts) || ts - k.pts < gap)) return k;
    let margin = gap > 0 ? gap + gap / 4 : this.timebase;
    let begun = null; // the byte the reads so far began at: none lies from it to ts
    let past = null; // the dts the first read stopped at
    for (;;) {
      const from = ts - margin;
      const pos = from <= this.firstKey.pts ? this.firstKey.pos : await this.byteBefore(from);
      margin *= 2;
      if (begun !== null && pos >= begun) continue;
      // On past the byte the last read began at, so that a unit it cut is read whole.
      const stopped = await this.learn(pos, ts, begun === null ? Infinity : begun + (4 << 20));
      k = this.index.lastAtOrBefore(ts);
      if (k && KeyIndex.covers(k, ts)) return k;
      if (begun === null) past = stopped;
      // A key frame in this read, none after it up to ts: the last one.
      if (k && past !== null && k.pos >= pos) {
        k.coveredTo = Math.max(k.coveredTo, past);
        return k;
      }
      if (past === null || pos <= this.firstKey.pos) return k || this.index.first();
      begun = pos;
    }
  }

  // Calls take(unit) with the units from the key frame k on, whole, in
  // decoding order; take returns false to stop.
  async unitsFrom(k, take) {
    await this.units(k.pos, Math.min(this.source.size, k.pos + kSeekBytes), take);
  }
}
