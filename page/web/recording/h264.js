// What the page reads of H.264 itself: the NAL units of an access unit in
// Annex B form (start codes), whether it starts a picture that can be
// decoded on its own, and the codec string WebCodecs configures by.

// The NAL units of bytes in Annex B form: [start, end) of each, the start
// after its start code.
export function annexBUnits(bytes) {
  const units = [];
  let start = -1;
  const n = bytes.length;
  for (let i = 0; i + 2 < n; i++) {
    if (bytes[i] === 0 && bytes[i + 1] === 0 && bytes[i + 2] === 1) {
      if (start >= 0) units.push([start, i > 0 && bytes[i - 1] === 0 ? i - 1 : i]);
      start = i + 3;
      i += 2;
    }
  }
  if (start >= 0 && start < n) units.push([start, n]);
  return units;
}

// An access unit that a decoder can start at: an IDR picture, or one that
// an SEI message marks as a recovery point. Only the units up to the first
// slice are looked at.
export function isKeyUnit(bytes) {
  const n = bytes.length;
  for (let i = 0; i + 4 < n; i++) {
    if (bytes[i] !== 0 || bytes[i + 1] !== 0 || bytes[i + 2] !== 1) continue;
    const type = bytes[i + 3] & 0x1f;
    if (type === 5) return true;
    if (type === 6 && bytes[i + 4] === 6) return true; // recovery point SEI
    if (type === 1) return false; // a slice of another kind came first
    i += 2;
  }
  return false;
}

const hex2 = (v) => v.toString(16).padStart(2, '0');

// "avc1.PPCCLL" from the sequence parameter set of an access unit, or "".
export function codecOfUnit(bytes) {
  for (const [s, e] of annexBUnits(bytes)) {
    if ((bytes[s] & 0x1f) === 7 && e - s >= 4)
      return 'avc1.' + hex2(bytes[s + 1]) + hex2(bytes[s + 2]) + hex2(bytes[s + 3]);
  }
  return '';
}

// The same from an MP4's avcC record.
export function codecOfAvcC(avcC) {
  return avcC.length >= 4 ? 'avc1.' + hex2(avcC[1]) + hex2(avcC[2]) + hex2(avcC[3]) : '';
}
