// The key frames of a transport stream, learned from the access units the
// page reads: where each lies, and how far the stream is known to hold no
// other key frame after it (from units read on from it in one run). A seek
// then starts at the last key frame at or before its target.
export class KeyIndex {
  constructor() {
    this.keys = []; // { pts, dts, pos, nextPts, coveredTo }, by pts
    this.run = null; // the key last read in this run
    this.spacing = 0; // the widest gap seen between two keys that follow each other
  }

  static covers(k, ts) {
    return (k.nextPts !== null && ts < k.nextPts) || ts < k.coveredTo;
  }

  breakRun() {
    this.run = null;
  }

  key(pts, dts, pos) {
    let lo = 0;
    let hi = this.keys.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.keys[mid].pts < pts) lo = mid + 1;
      else hi = mid;
    }
    let k = this.keys[lo];
    if (!k || k.pts !== pts) {
      k = { pts, dts, pos, nextPts: null, coveredTo: -Infinity };
      this.keys.splice(lo, 0, k);
    }
    if (this.run && this.run !== k && this.run.pts < pts) {
      this.run.nextPts = pts;
      this.spacing = Math.max(this.spacing, pts - this.run.pts);
    }
    this.run = k;
    this.unit(dts);
  }

  // A unit read after the run's key (its dts).
  unit(dts) {
    if (this.run) this.run.coveredTo = Math.max(this.run.coveredTo, dts);
  }

  endOfStream() {
    if (this.run) this.run.coveredTo = Infinity;
  }

  lastAtOrBefore(ts) {
    let lo = 0;
    let hi = this.keys.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.keys[mid].pts <= ts) lo = mid + 1;
      else hi = mid;
    }
    return lo > 0 ? this.keys[lo - 1] : null;
  }

  first() {
    return this.keys.length ? this.keys[0] : null;
  }
}
